// Headless stand-ins for the host's controls: the libraries fill them, the
// host (or a test) reads them back. No window, no drawing.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/cstring.h"
#include "platform/export.h"
#include "platform/wintypes.h"

#ifndef CB_ERR
#define CB_ERR (-1)
#endif

// A combo box's list: texts with one data value each and the selection.
class WINPORT_API CComboBox {
public:
    void ResetContent();
    // -1 (or any negative index) appends; an index past the count is CB_ERR.
    // Returns the index of the new item.
    int InsertString(int index, const WCHAR* text);
    int AddString(const WCHAR* text);
    int SetItemData(int index, DWORD_PTR data);
    DWORD_PTR GetItemData(int index) const;  // CB_ERR for a bad index
    int GetCount() const;
    // A bad index clears the selection and returns CB_ERR.
    int SetCurSel(int index);
    int GetCurSel() const;
    // The item's text into rText; CB_ERR (rText left empty) for a bad index.
    int GetLBText(int index, CString& rText) const;

private:
    struct FLEET_HIDDEN Item {
        CString text;
        DWORD_PTR data = 0;
    };
    FLEET_HIDDEN bool Valid(int index) const;
    std::vector<Item> m_items;
    int m_cur = CB_ERR;
};

// Tree items are opaque ids, never reused in the process, so an item of
// another control is unknown to this one; the special values are those of
// the Windows header.
typedef struct _TREEITEM* HTREEITEM;
#define TVI_ROOT (reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0x10000)))
#define TVI_FIRST (reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0xFFFF)))
#define TVI_LAST (reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0xFFFE)))
#define TVIF_TEXT 0x0001
#define TVIF_IMAGE 0x0002
#define TVIF_PARAM 0x0004
#define TVIF_STATE 0x0008
#define TVIF_HANDLE 0x0010
#define TVIF_SELECTEDIMAGE 0x0020
#define TVIS_EXPANDED 0x0020
#define TVIS_STATEIMAGEMASK 0xF000
#define TVE_EXPAND 0x0002
#define INDEXTOSTATEIMAGEMASK(i) ((i) << 12)
#define TVGN_ROOT 0x0000
#define TVGN_NEXT 0x0001
#define TVGN_PARENT 0x0003
#define TVGN_CHILD 0x0004
#define TVGN_CARET 0x0009

// Sorts the children of hParent (TVI_ROOT or null: the top level); the
// comparator gets both items' data and lParam.
typedef int (*PFNTVCOMPARE)(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort);
struct TVSORTCB {
    HTREEITEM hParent;
    PFNTVCOMPARE lpfnCompare;
    LPARAM lParam;
};

// A tree control's items: text, images, data, state and ordered children.
class WINPORT_API CTreeCtrl {
public:
    // Under parent (TVI_ROOT or null: the top level), at the end (TVI_LAST or
    // any other value). Null for a deleted or foreign parent.
    HTREEITEM InsertItem(UINT mask, const WCHAR* text, int image, int selectedImage, UINT state, UINT stateMask,
                         LPARAM data, HTREEITEM parent, HTREEITEM after);
    HTREEITEM InsertItem(const WCHAR* text, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST);
    // The fields mask names (TVIF_TEXT, TVIF_IMAGE, TVIF_SELECTEDIMAGE,
    // TVIF_PARAM, TVIF_STATE: the bits of stateMask from state); FALSE for a
    // deleted or foreign item.
    BOOL SetItem(HTREEITEM item, UINT mask, const WCHAR* text, int image, int selectedImage, UINT state,
                 UINT stateMask, LPARAM data);
    BOOL SetItemState(HTREEITEM item, UINT state, UINT stateMask);
    BOOL SetItemData(HTREEITEM item, DWORD_PTR data);
    DWORD_PTR GetItemData(HTREEITEM item) const;  // 0 for a bad item
    BOOL Expand(HTREEITEM item, UINT code);
    BOOL DeleteAllItems();
    // The item and its subtree; TVI_ROOT deletes every item.
    BOOL DeleteItem(HTREEITEM item);
    // Null clears the selection.
    BOOL SelectItem(HTREEITEM item);
    // Stable: items the comparator finds equal keep their order.
    BOOL SortChildrenCB(const TVSORTCB* sort);
    // Called after each insertion with the new item.
    void SetInsertObserver(std::function<void(CTreeCtrl*, HTREEITEM)> observer);

    // Readers.
    HTREEITEM GetRootItem() const;
    HTREEITEM GetChildItem(HTREEITEM item) const;
    HTREEITEM GetNextSiblingItem(HTREEITEM item) const;
    HTREEITEM GetParentItem(HTREEITEM item) const;
    CString GetItemText(HTREEITEM item) const;
    UINT GetItemState(HTREEITEM item, UINT stateMask) const;
    UINT GetCount() const;
    // TVGN_ROOT, TVGN_NEXT, TVGN_PARENT, TVGN_CHILD, TVGN_CARET.
    HTREEITEM GetNextItem(HTREEITEM item, UINT code) const;
    HTREEITEM GetSelectedItem() const;
    BOOL GetItemImage(HTREEITEM item, int& image, int& selectedImage) const;

private:
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    // Items sit in one array, linked to their parent and siblings by place;
    // a deleted item's place is taken again by a later one (with a new id).
    struct FLEET_HIDDEN Node {
        intptr_t id = 0;  // 0: a free place
        LPARAM data = 0;
        uint32_t text = 0;  // in m_text
        uint32_t textLength = 0;
        int image = 0;
        int selectedImage = 0;
        UINT state = 0;
        uint32_t parent = kNone;  // kNone: the top level
        uint32_t first = kNone;
        uint32_t last = kNone;
        uint32_t prev = kNone;
        uint32_t next = kNone;
    };
    // Item id to place, open-addressed: ids are handed out in runs, so the
    // ids of one fill take neighbouring entries.
    struct FLEET_HIDDEN IndexEntry {
        intptr_t id;  // 0: empty
        uint32_t place;
    };
    FLEET_HIDDEN uint32_t Place(HTREEITEM item) const;
    FLEET_HIDDEN void IndexAdd(intptr_t id, uint32_t place);
    FLEET_HIDDEN void IndexErase(intptr_t id);
    FLEET_HIDDEN void SetText(Node& n, const WCHAR* text);
    FLEET_HIDDEN void Unlink(uint32_t place);
    FLEET_HIDDEN void Free(uint32_t place);
    FLEET_HIDDEN intptr_t NextId();
    std::vector<Node> m_nodes;
    std::vector<uint32_t> m_free;
    std::vector<IndexEntry> m_index;
    size_t m_indexCount = 0;
    std::vector<WCHAR> m_text;  // every item's text, end to end
    size_t m_textDead = 0;      // units of replaced and deleted texts
    uint32_t m_topFirst = kNone;
    uint32_t m_topLast = kNone;
    size_t m_count = 0;
    intptr_t m_nextId = 0;  // the rest of this control's run of ids
    intptr_t m_idsLeft = 0;
    intptr_t m_selected = 0;
    std::function<void(CTreeCtrl*, HTREEITEM)> m_onInsert;
};

// A list-view item as a virtual list asks for its text.
#define LVIF_TEXT 0x0001
struct LVITEMW {
    UINT mask;
    int iItem;
    int iSubItem;
    UINT state;
    UINT stateMask;
    WCHAR* pszText;
    int cchTextMax;
    int iImage;
    LPARAM lParam;
};

#include "platform/gdi.h"

// A bitmap object owned by its holder; freed with it.
class WINPORT_API CBitmap {
public:
    CBitmap() = default;
    ~CBitmap();
    CBitmap(const CBitmap&) = delete;
    CBitmap& operator=(const CBitmap&) = delete;
    // FALSE for null or while one is held.
    BOOL Attach(HBITMAP bitmap);
    HBITMAP Detach();
    // FALSE when none is held.
    BOOL DeleteObject();
    HBITMAP GetSafeHandle() const { return m_bitmap; }
    operator HBITMAP() const { return m_bitmap; }

private:
    HBITMAP m_bitmap = nullptr;
};

// An image list: the images in order, each as the bitmap it came from (file
// name and size) and its transparent colour. It keeps no bitmap: the caller
// frees what it added.
class WINPORT_API CImageList {
public:
    struct Image {
        CString file;
        int width;
        int height;
        COLORREF mask;
    };
    // The new image's index; -1 for a null bitmap or one holding nothing.
    int Add(CBitmap* bitmap, COLORREF mask);
    int GetImageCount() const { return static_cast<int>(m_images.size()); }
    // Null past the end.
    const Image* GetImage(int index) const;

private:
    std::vector<Image> m_images;
};
