#include "Client/brenlow/model/tree/FillTree.h"

namespace filltree {

BOOL SortTreeItemChildren(CTreeCtrl* tree, PFNTVCOMPARE compare, HTREEITEM parent, LPARAM lParamSort) {
    if (tree == nullptr || compare == nullptr) return FALSE;
    TVSORTCB sort{parent, compare, lParamSort};
    return tree->SortChildrenCB(&sort);
}

}  // namespace filltree
