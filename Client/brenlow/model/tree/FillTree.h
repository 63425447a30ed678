// Filling the host's tree controls with the fleet (groups nested by parent,
// their vehicles, a lazily expanded channel level) or with the push-to-talk
// groups and their members, and sorting a level again. The fill runs on the
// thread that owns the control; m_bCancel may be set from another thread.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Client/brenlow/brenlow_api.h"
#include "platform/ui.h"

class CTreeCtrl;

// Called by the host to pick a channel's icon; the library never calls it.
typedef int (*FUNTreeChnIconCB)(void* vehicle, int channel, void* user);

// The host fills it and the library reads it by layout. The two pointers are
// 8 bytes on 64-bit, so the 32-bit build's 244 bytes grow to 256:
//   0 m_hTree, 8 m_szRootName (WCHAR[64]), 136 m_bShowVehicle,
//   140 m_bShowChannel, 144 m_nOnlineMask, 148 m_nFilterReserved,
//   152 m_nStatusMask, 156 m_nRequireInt[4], 172 (8 unread),
//   180 m_bNoCheckBox, 184 m_bShowCity, 188 m_nTreeMode, 192 (44 unread),
//   236 m_bCancel, 240 m_bNoAutoExpand, 244 (padding), 248 m_pfnChnIcon.
// Copied by assignment; m_bCancel is read atomically (FillCancelled).
struct _tagFillTreeParamEx_S {
    CTreeCtrl* m_hTree;
    WCHAR m_szRootName[64];
    int32_t m_bShowVehicle;
    int32_t m_bShowChannel;
    int32_t m_nOnlineMask;
    int32_t m_nFilterReserved;
    int32_t m_nStatusMask;
    int32_t m_nRequireInt[4];
    int32_t m_nReserved1[2];
    int32_t m_bNoCheckBox;
    int32_t m_bShowCity;
    int32_t m_nTreeMode;
    int32_t m_nReserved2[11];
    int32_t m_bCancel;
    int32_t m_bNoAutoExpand;
    FUNTreeChnIconCB m_pfnChnIcon;
};
static_assert(offsetof(_tagFillTreeParamEx_S, m_szRootName) == 8, "layout");
static_assert(offsetof(_tagFillTreeParamEx_S, m_bShowVehicle) == 136, "layout");
static_assert(offsetof(_tagFillTreeParamEx_S, m_nStatusMask) == 152, "layout");
static_assert(offsetof(_tagFillTreeParamEx_S, m_nRequireInt) == 156, "layout");
static_assert(offsetof(_tagFillTreeParamEx_S, m_bNoCheckBox) == 180, "layout");
static_assert(offsetof(_tagFillTreeParamEx_S, m_bShowCity) == 184, "layout");
static_assert(offsetof(_tagFillTreeParamEx_S, m_nTreeMode) == 188, "layout");
static_assert(offsetof(_tagFillTreeParamEx_S, m_bCancel) == 236, "layout");
static_assert(offsetof(_tagFillTreeParamEx_S, m_bNoAutoExpand) == 240, "layout");
static_assert(offsetof(_tagFillTreeParamEx_S, m_pfnChnIcon) == 248, "layout");
static_assert(sizeof(_tagFillTreeParamEx_S) == 256, "layout");

// Builds the fleet tree or the push-to-talk tree in param->m_hTree; nothing
// for a null param or control.
BRENLOW_API void FillCtrlVehicleInfo(_tagFillTreeParamEx_S* param);
// Sorts parent's children (groups by name, other items, online then offline
// vehicles); 0 for a null control.
BRENLOW_API int SortDevTreeCtrl(CTreeCtrl* tree, HTREEITEM parent);

namespace filltree {
// The host may set m_bCancel from another thread while the fill reads it.
inline bool FillCancelled(const _tagFillTreeParamEx_S& param) {
    return __atomic_load_n(&param.m_bCancel, __ATOMIC_ACQUIRE) != 0;
}
// The push-to-talk tree (FillTreePtt.cpp); param and its control are set.
void FillPttTree(const _tagFillTreeParamEx_S& param);
// Sends the sort of parent's children with compare and lParamSort; FALSE
// for a null control or comparator.
BOOL SortTreeItemChildren(CTreeCtrl* tree, PFNTVCOMPARE compare, HTREEITEM parent, LPARAM lParamSort);

// What both fills do to the control. An item goes in with its text and one
// image for both image fields, after the parent's last child.
HTREEITEM InsertTreeItem(CTreeCtrl* tree, const CString& text, int image, HTREEITEM parent);
void ClearItemStateImage(CTreeCtrl* tree, HTREEITEM item);
void SetItemParam(CTreeCtrl* tree, HTREEITEM item, LPARAM data);
// The host's root text, read no further than its field (it may lack its
// terminator); empty when none is given.
CString RootName(const _tagFillTreeParamEx_S& param);
// Drops the control's item maps and every item.
void ClearTreeControl(CTreeCtrl* tree);
}  // namespace filltree
