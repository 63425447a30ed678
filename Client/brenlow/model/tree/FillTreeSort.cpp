/*
 * Small control operations shared by the fleet and push-to-talk fills, covering insertion, item
 * state and data, sorting and clearing. They keep no state of their own, and apart from the sort
 * they expect a valid control.
 */
#include "Client/brenlow/model/tree/FillTree.h"

#include "Client/brenlow/model/tree/TreeRootMgr.h"

namespace filltree {

BOOL SortTreeItemChildren(CTreeCtrl* tree, PFNTVCOMPARE compare, HTREEITEM parent, LPARAM lParamSort) {
    if (tree == nullptr || compare == nullptr) return FALSE;
    TVSORTCB sort{parent, compare, lParamSort};
    return tree->SortChildrenCB(&sort);
}

HTREEITEM InsertTreeItem(CTreeCtrl* tree, const CString& text, int image, HTREEITEM parent) {
    return tree->InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE, text.GetString(), image, image, 0, 0, 0,
                            parent, TVI_LAST);
}

void ClearItemStateImage(CTreeCtrl* tree, HTREEITEM item) {
    // Only the state image bits are in the mask, so selection and expansion stay as they are;
    // index 0 means no image.
    tree->SetItem(item, TVIF_STATE, nullptr, 0, 0, 0, TVIS_STATEIMAGEMASK, 0);
}

void SetItemParam(CTreeCtrl* tree, HTREEITEM item, LPARAM data) {
    tree->SetItem(item, TVIF_PARAM, nullptr, 0, 0, 0, 0, data);
}

CString RootName(const _tagFillTreeParamEx_S& param) {
    // A field filled with 64 units and no terminator yields all 64.
    const int max = static_cast<int>(sizeof param.m_szRootName / sizeof param.m_szRootName[0]);
    int length = 0;
    while (length < max && param.m_szRootName[length] != 0) ++length;
    return CString(param.m_szRootName, length);
}

void ClearTreeControl(CTreeCtrl* tree) {
    // The maps go before the items, so no lookup through the manager returns a handle that was
    // just deleted.
    CTreeRootMgr::GetInstance()->DeleteTreeRootData(tree);
    tree->DeleteItem(TVI_ROOT);
}

}  // namespace filltree
