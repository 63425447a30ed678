#include "Client/brenlow/model/tree/FillTreeOrder.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "Client/brenlow/model/registry/VehicleBaseMgr.h"
#include "Client/brenlow/model/registry/VehicleBaseMgrImpl.h"

namespace {

enum ItemKind { kGroup, kOther, kVehicle };

struct ItemKey {
    ItemKind kind = kOther;
    int online = 0;
    int type = 0;
    std::u16string name;
};

// The keys of one level by item datum, passed to the comparator through
// lParamSort.
struct LevelKeys {
    std::unordered_map<LPARAM, ItemKey> keys;
    const ItemKey& Get(LPARAM datum) const {
        static const ItemKey other;
        auto it = keys.find(datum);
        return it == keys.end() ? other : it->second;
    }
};

int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// Negative when the first goes first. Other against other is +1 both ways,
// which a stable sort reads as equal.
int CompareTreeItems(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort) {
    const LevelKeys* level = reinterpret_cast<const LevelKeys*>(lParamSort);
    static const ItemKey other;
    const ItemKey& a = level ? level->Get(lParam1) : other;
    const ItemKey& b = level ? level->Get(lParam2) : other;
    if (a.kind == kVehicle && b.kind == kVehicle) {
        if ((a.online != 0) != (b.online != 0)) return a.online ? -1 : 1;
        if (a.type != b.type) return a.type < b.type ? -1 : 1;
        return Sign(a.name.compare(b.name));
    }
    if (a.kind == kVehicle) return 1;
    if (b.kind == kVehicle) return -1;
    if (a.kind == kGroup && b.kind == kGroup) return Sign(a.name.compare(b.name));
    return a.kind == kGroup ? -1 : 1;
}

// Vehicles of the fleet, then of the push-to-talk registry; then groups.
// Each vehicle is read through a handle holding its reference.
void Classify(const std::vector<const void*>& data, LevelKeys& level) {
    CVehicleBaseMgr* mgr = CVehicleBaseMgr::GetInstance();
    std::vector<const void*> left = data;
    for (CVehicleBaseMgrImpl* reg : {mgr->GetFleetRegistry(), mgr->GetPttRegistry()}) {
        std::vector<CVehicleFunc> found(left.size());
        reg->FindVehiclesByAddress(left.data(), left.size(), found.data());
        for (size_t i = 0; i < left.size(); ++i) {
            if (!found[i].IsValid()) continue;
            ItemKey& key = level.keys[reinterpret_cast<LPARAM>(left[i])];
            key.kind = kVehicle;
            key.online = found[i].GetDevInt(17);
            key.type = found[i].GetDevInt(3);
            key.name = found[i].GetDevStr(27, 0).Str();
            left[i] = nullptr;
        }
    }
    for (CVehicleBaseMgrImpl* reg : {mgr->GetFleetRegistry(), mgr->GetPttRegistry()}) {
        std::vector<CVehicleBaseMgrImpl::GroupCopy> found(left.size());
        reg->FindGroupsByAddress(left.data(), left.size(), found.data());
        for (size_t i = 0; i < left.size(); ++i) {
            if (!found[i].found) continue;
            ItemKey& key = level.keys[reinterpret_cast<LPARAM>(left[i])];
            key.kind = kGroup;
            key.name = found[i].info.strName.Str();
            left[i] = nullptr;
        }
    }
}

}  // namespace

namespace filltree {

BOOL SortFleetLevel(CTreeCtrl* tree, HTREEITEM parent) {
    if (!tree) return FALSE;
    std::vector<const void*> data;
    for (HTREEITEM child = tree->GetChildItem(parent); child; child = tree->GetNextSiblingItem(child))
        if (const LPARAM d = static_cast<LPARAM>(tree->GetItemData(child))) data.push_back(reinterpret_cast<const void*>(d));
    LevelKeys level;
    level.keys.reserve(data.size());
    Classify(data, level);
    return SortTreeItemChildren(tree, CompareTreeItems, parent, reinterpret_cast<LPARAM>(&level));
}

}  // namespace filltree

int SortDevTreeCtrl(CTreeCtrl* tree, HTREEITEM parent) { return filltree::SortFleetLevel(tree, parent); }
