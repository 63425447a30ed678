// The sibling order of the fleet tree: groups by name, other items, then the
// online and the offline vehicles, each by device type and display name.
// Item data count as a group or a vehicle only when the registry holds an
// object at that address; nothing is read through the data themselves.
#pragma once
#include "Client/brenlow/model/tree/FillTree.h"

namespace filltree {
// Classifies parent's children once, then sorts them; FALSE for a null
// control or an unknown parent.
BOOL SortFleetLevel(CTreeCtrl* tree, HTREEITEM parent);
}  // namespace filltree
