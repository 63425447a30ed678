#include "Client/brenlow/model/tree/FillTreeOrder.h"

#include <utility>
#include <vector>

#include "Client/brenlow/model/registry/VehicleBaseMgr.h"
#include "Client/brenlow/model/registry/VehicleBaseMgrImpl.h"

namespace {

using filltree::FleetItemKey;
using filltree::FleetLevelKeys;

int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// Negative when the first goes first. Other against other is +1 both ways,
// which a stable sort reads as equal.
int CompareTreeItems(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort) {
    const FleetLevelKeys* level = reinterpret_cast<const FleetLevelKeys*>(lParamSort);
    static const FleetItemKey other;
    const FleetItemKey& a = level ? level->Get(lParam1) : other;
    const FleetItemKey& b = level ? level->Get(lParam2) : other;
    if (a.kind == FleetItemKey::kVehicle && b.kind == FleetItemKey::kVehicle) {
        if ((a.online != 0) != (b.online != 0)) return a.online ? -1 : 1;
        if (a.type != b.type) return a.type < b.type ? -1 : 1;
        return Sign(a.name.compare(b.name));
    }
    if (a.kind == FleetItemKey::kVehicle) return 1;
    if (b.kind == FleetItemKey::kVehicle) return -1;
    if (a.kind == FleetItemKey::kGroup && b.kind == FleetItemKey::kGroup) return Sign(a.name.compare(b.name));
    return a.kind == FleetItemKey::kGroup ? -1 : 1;
}

// Vehicles of the fleet, then of the push-to-talk registry; then groups.
// Each vehicle is read through a handle holding its reference.
void Classify(const std::vector<const void*>& data, FleetLevelKeys& level) {
    CVehicleBaseMgr* mgr = CVehicleBaseMgr::GetInstance();
    std::vector<const void*> left = data;
    for (CVehicleBaseMgrImpl* reg : {mgr->GetFleetRegistry(), mgr->GetPttRegistry()}) {
        std::vector<CVehicleFunc> found(left.size());
        reg->FindVehiclesByAddress(left.data(), left.size(), found.data());
        for (size_t i = 0; i < left.size(); ++i) {
            if (!found[i].IsValid()) continue;
            level.SetVehicle(reinterpret_cast<LPARAM>(left[i]), found[i].GetDevInt(17), found[i].GetDevInt(3),
                             found[i].GetDevStr(27, 0).Str());
            left[i] = nullptr;
        }
    }
    for (CVehicleBaseMgrImpl* reg : {mgr->GetFleetRegistry(), mgr->GetPttRegistry()}) {
        std::vector<CVehicleBaseMgrImpl::GroupCopy> found(left.size());
        reg->FindGroupsByAddress(left.data(), left.size(), found.data());
        for (size_t i = 0; i < left.size(); ++i) {
            if (!found[i].found) continue;
            level.SetGroup(reinterpret_cast<LPARAM>(left[i]), found[i].info.strName.Str());
            left[i] = nullptr;
        }
    }
}

}  // namespace

namespace filltree {

void FleetLevelKeys::SetVehicle(LPARAM datum, int online, int type, std::u16string name) {
    FleetItemKey& key = m_keys[datum];
    key.kind = FleetItemKey::kVehicle;
    key.online = online;
    key.type = type;
    key.name = std::move(name);
}

void FleetLevelKeys::SetGroup(LPARAM datum, std::u16string name) {
    FleetItemKey& key = m_keys[datum];
    key.kind = FleetItemKey::kGroup;
    key.name = std::move(name);
}

const FleetItemKey& FleetLevelKeys::Get(LPARAM datum) const {
    static const FleetItemKey other;
    auto it = m_keys.find(datum);
    return it == m_keys.end() ? other : it->second;
}

BOOL SortFleetLevel(CTreeCtrl* tree, HTREEITEM parent, const FleetLevelKeys& keys) {
    return SortTreeItemChildren(tree, CompareTreeItems, parent, reinterpret_cast<LPARAM>(&keys));
}

BOOL SortFleetLevel(CTreeCtrl* tree, HTREEITEM parent) {
    if (!tree) return FALSE;
    std::vector<const void*> data;
    for (HTREEITEM child = tree->GetChildItem(parent); child; child = tree->GetNextSiblingItem(child))
        if (const LPARAM d = static_cast<LPARAM>(tree->GetItemData(child))) data.push_back(reinterpret_cast<const void*>(d));
    FleetLevelKeys level;
    level.Reserve(data.size());
    Classify(data, level);
    return SortFleetLevel(tree, parent, level);
}

}  // namespace filltree

int SortDevTreeCtrl(CTreeCtrl* tree, HTREEITEM parent) { return filltree::SortFleetLevel(tree, parent); }
