#include "platform/ui.h"

#include <algorithm>
#include <atomic>

bool CComboBox::Valid(int index) const { return index >= 0 && static_cast<size_t>(index) < m_items.size(); }

void CComboBox::ResetContent() {
    m_items.clear();
    m_cur = CB_ERR;
}

int CComboBox::InsertString(int index, const WCHAR* text) {
    if (index < 0) index = static_cast<int>(m_items.size());
    if (static_cast<size_t>(index) > m_items.size()) return CB_ERR;
    m_items.insert(m_items.begin() + index, Item{CString(text), 0});
    if (m_cur >= index) ++m_cur;
    return index;
}

int CComboBox::AddString(const WCHAR* text) { return InsertString(-1, text); }

int CComboBox::SetItemData(int index, DWORD_PTR data) {
    if (!Valid(index)) return CB_ERR;
    m_items[static_cast<size_t>(index)].data = data;
    return 0;
}

DWORD_PTR CComboBox::GetItemData(int index) const {
    return Valid(index) ? m_items[static_cast<size_t>(index)].data : static_cast<DWORD_PTR>(CB_ERR);
}

int CComboBox::GetCount() const { return static_cast<int>(m_items.size()); }

int CComboBox::SetCurSel(int index) {
    if (!Valid(index)) {
        m_cur = CB_ERR;
        return CB_ERR;
    }
    m_cur = index;
    return index;
}

int CComboBox::GetCurSel() const { return m_cur; }

int CComboBox::GetLBText(int index, CString& rText) const {
    if (!Valid(index)) {
        rText.Empty();
        return CB_ERR;
    }
    rText = m_items[static_cast<size_t>(index)].text;
    return rText.GetLength();
}

namespace {
intptr_t Id(HTREEITEM item) { return reinterpret_cast<intptr_t>(item); }
HTREEITEM Item(intptr_t id) { return reinterpret_cast<HTREEITEM>(id); }
std::atomic<intptr_t> g_nextTreeItem{1};
}  // namespace

const CTreeCtrl::Node* CTreeCtrl::Find(HTREEITEM item) const {
    auto it = m_nodes.find(Id(item));
    return it == m_nodes.end() ? nullptr : &it->second;
}

CTreeCtrl::Node* CTreeCtrl::Find(HTREEITEM item) {
    auto it = m_nodes.find(Id(item));
    return it == m_nodes.end() ? nullptr : &it->second;
}

HTREEITEM CTreeCtrl::InsertItem(UINT mask, const WCHAR* text, int image, int selectedImage, UINT state,
                                UINT stateMask, LPARAM data, HTREEITEM parent, HTREEITEM /*after*/) {
    std::vector<intptr_t>* list = &m_top;
    intptr_t parentId = 0;
    if (parent && parent != TVI_ROOT) {
        Node* p = Find(parent);
        if (!p) return nullptr;
        list = &p->children;
        parentId = Id(parent);
    }
    Node n;
    if (mask & TVIF_TEXT) n.text = CString(text);
    if (mask & TVIF_IMAGE) n.image = image;
    if (mask & TVIF_SELECTEDIMAGE) n.selectedImage = selectedImage;
    if (mask & TVIF_STATE) n.state = state & stateMask;
    if (mask & TVIF_PARAM) n.data = data;
    n.parent = parentId;
    n.index = list->size();
    intptr_t id = g_nextTreeItem.fetch_add(1);
    list->push_back(id);
    m_nodes.emplace(id, std::move(n));
    if (m_onInsert) m_onInsert(this, Item(id));
    return Item(id);
}

HTREEITEM CTreeCtrl::InsertItem(const WCHAR* text, HTREEITEM parent, HTREEITEM after) {
    return InsertItem(TVIF_TEXT, text, 0, 0, 0, 0, 0, parent, after);
}

BOOL CTreeCtrl::SetItem(HTREEITEM item, UINT mask, const WCHAR* text, int image, int selectedImage, UINT state,
                        UINT stateMask, LPARAM data) {
    Node* n = Find(item);
    if (!n) return FALSE;
    if (mask & TVIF_TEXT) n->text = CString(text);
    if (mask & TVIF_IMAGE) n->image = image;
    if (mask & TVIF_SELECTEDIMAGE) n->selectedImage = selectedImage;
    if (mask & TVIF_STATE) n->state = (n->state & ~stateMask) | (state & stateMask);
    if (mask & TVIF_PARAM) n->data = data;
    return TRUE;
}

BOOL CTreeCtrl::SetItemState(HTREEITEM item, UINT state, UINT stateMask) {
    return SetItem(item, TVIF_STATE, nullptr, 0, 0, state, stateMask, 0);
}

BOOL CTreeCtrl::SetItemData(HTREEITEM item, DWORD_PTR data) {
    Node* n = Find(item);
    if (!n) return FALSE;
    n->data = static_cast<LPARAM>(data);
    return TRUE;
}

DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM item) const {
    const Node* n = Find(item);
    return n ? static_cast<DWORD_PTR>(n->data) : 0;
}

BOOL CTreeCtrl::Expand(HTREEITEM item, UINT code) {
    Node* n = Find(item);
    if (!n || code != TVE_EXPAND) return FALSE;
    n->state |= TVIS_EXPANDED;
    return TRUE;
}

BOOL CTreeCtrl::DeleteAllItems() {
    m_nodes.clear();
    m_top.clear();
    m_selected = 0;
    return TRUE;
}

void CTreeCtrl::Erase(intptr_t id) {
    auto it = m_nodes.find(id);
    if (it == m_nodes.end()) return;
    std::vector<intptr_t> children = std::move(it->second.children);
    m_nodes.erase(it);
    if (m_selected == id) m_selected = 0;
    for (intptr_t c : children) Erase(c);
}

BOOL CTreeCtrl::DeleteItem(HTREEITEM item) {
    if (item == TVI_ROOT) return DeleteAllItems();
    Node* n = Find(item);
    if (!n) return FALSE;
    std::vector<intptr_t>* list = &m_top;
    if (n->parent) list = &Find(Item(n->parent))->children;
    const size_t at = n->index;
    list->erase(list->begin() + static_cast<std::ptrdiff_t>(at));
    Erase(Id(item));
    Reindex(*list, at);
    return TRUE;
}

BOOL CTreeCtrl::SelectItem(HTREEITEM item) {
    if (!item) {
        m_selected = 0;
        return TRUE;
    }
    if (!Find(item)) return FALSE;
    m_selected = Id(item);
    return TRUE;
}

BOOL CTreeCtrl::SortChildrenCB(const TVSORTCB* sort) {
    if (!sort || !sort->lpfnCompare) return FALSE;
    std::vector<intptr_t>* list = &m_top;
    if (sort->hParent && sort->hParent != TVI_ROOT) {
        Node* p = Find(sort->hParent);
        if (!p) return FALSE;
        list = &p->children;
    }
    std::vector<std::pair<intptr_t, LPARAM>> keyed;
    keyed.reserve(list->size());
    for (intptr_t id : *list) keyed.emplace_back(id, m_nodes.at(id).data);
    std::stable_sort(keyed.begin(), keyed.end(), [sort](const auto& a, const auto& b) {
        return sort->lpfnCompare(a.second, b.second, sort->lParam) < 0;
    });
    for (size_t i = 0; i < keyed.size(); ++i) (*list)[i] = keyed[i].first;
    Reindex(*list, 0);
    return TRUE;
}

void CTreeCtrl::SetInsertObserver(std::function<void(CTreeCtrl*, HTREEITEM)> observer) {
    m_onInsert = std::move(observer);
}

HTREEITEM CTreeCtrl::GetRootItem() const { return m_top.empty() ? nullptr : Item(m_top.front()); }

HTREEITEM CTreeCtrl::GetChildItem(HTREEITEM item) const {
    const std::vector<intptr_t>* list = &m_top;
    if (item && item != TVI_ROOT) {
        const Node* n = Find(item);
        if (!n) return nullptr;
        list = &n->children;
    }
    return list->empty() ? nullptr : Item(list->front());
}

void CTreeCtrl::Reindex(const std::vector<intptr_t>& list, size_t from) {
    for (size_t i = from; i < list.size(); ++i) m_nodes.find(list[i])->second.index = i;
}

HTREEITEM CTreeCtrl::GetNextSiblingItem(HTREEITEM item) const {
    const Node* n = Find(item);
    if (!n) return nullptr;
    const std::vector<intptr_t>* list = &m_top;
    if (n->parent != 0) {
        const Node* p = Find(Item(n->parent));
        if (!p) return nullptr;
        list = &p->children;
    }
    return n->index + 1 < list->size() ? Item((*list)[n->index + 1]) : nullptr;
}

HTREEITEM CTreeCtrl::GetParentItem(HTREEITEM item) const {
    const Node* n = Find(item);
    return n && n->parent ? Item(n->parent) : nullptr;
}

CString CTreeCtrl::GetItemText(HTREEITEM item) const {
    const Node* n = Find(item);
    return n ? n->text : CString();
}

UINT CTreeCtrl::GetItemState(HTREEITEM item, UINT stateMask) const {
    const Node* n = Find(item);
    return n ? (n->state & stateMask) : 0;
}

UINT CTreeCtrl::GetCount() const { return static_cast<UINT>(m_nodes.size()); }

HTREEITEM CTreeCtrl::GetNextItem(HTREEITEM item, UINT code) const {
    switch (code) {
    case TVGN_ROOT: return GetRootItem();
    case TVGN_NEXT: return GetNextSiblingItem(item);
    case TVGN_PARENT: return GetParentItem(item);
    case TVGN_CHILD: return GetChildItem(item);
    case TVGN_CARET: return GetSelectedItem();
    default: return nullptr;
    }
}

HTREEITEM CTreeCtrl::GetSelectedItem() const { return m_selected ? Item(m_selected) : nullptr; }

BOOL CTreeCtrl::GetItemImage(HTREEITEM item, int& image, int& selectedImage) const {
    const Node* n = Find(item);
    if (!n) return FALSE;
    image = n->image;
    selectedImage = n->selectedImage;
    return TRUE;
}

// --- bitmaps and image lists ----------------------------------------------------

CBitmap::~CBitmap() { DeleteObject(); }

BOOL CBitmap::Attach(HBITMAP bitmap) {
    if (!bitmap || m_bitmap) return FALSE;
    m_bitmap = bitmap;
    return TRUE;
}

HBITMAP CBitmap::Detach() {
    HBITMAP b = m_bitmap;
    m_bitmap = nullptr;
    return b;
}

BOOL CBitmap::DeleteObject() {
    if (!m_bitmap) return FALSE;
    ::DeleteObject(Detach());
    return TRUE;
}

int CImageList::Add(CBitmap* bitmap, COLORREF mask) {
    const HBITMAP b = bitmap ? bitmap->GetSafeHandle() : nullptr;
    if (!b) return -1;
    m_images.push_back(Image{b->file, b->width, b->height, mask});
    return static_cast<int>(m_images.size()) - 1;
}

const CImageList::Image* CImageList::GetImage(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= m_images.size()) return nullptr;
    return &m_images[static_cast<size_t>(index)];
}
