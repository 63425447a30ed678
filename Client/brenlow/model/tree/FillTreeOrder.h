// The sibling order of the fleet tree: groups by name, other items, then the
// online and the offline vehicles, each by device type and display name.
// Item data count as a group or a vehicle only when the registry holds an
// object at that address; nothing is read through the data themselves.
#pragma once
#include "Client/brenlow/model/tree/FillTree.h"

#include <string>
#include <unordered_map>

namespace filltree {

// What the order reads of one item, taken once before a sort.
struct FleetItemKey {
    enum Kind { kGroup, kOther, kVehicle } kind = kOther;
    int online = 0;
    int type = 0;
    std::u16string name;
};

// The keys of one level by item datum; data without a key are other.
class FleetLevelKeys {
public:
    void SetVehicle(LPARAM datum, int online, int type, std::u16string name);
    void SetGroup(LPARAM datum, std::u16string name);
    const FleetItemKey& Get(LPARAM datum) const;
    void Reserve(size_t n) { m_keys.reserve(n); }
    size_t Size() const { return m_keys.size(); }

private:
    std::unordered_map<LPARAM, FleetItemKey> m_keys;
};

// Classifies parent's children once through the registry, then sorts them;
// FALSE for a null control or an unknown parent.
BOOL SortFleetLevel(CTreeCtrl* tree, HTREEITEM parent);
// Sorts with keys the caller took (a fill, from the objects it inserted).
BOOL SortFleetLevel(CTreeCtrl* tree, HTREEITEM parent, const FleetLevelKeys& keys);

}  // namespace filltree
