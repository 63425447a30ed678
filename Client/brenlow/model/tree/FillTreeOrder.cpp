#include "Client/brenlow/model/tree/FillTreeOrder.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "Client/brenlow/model/registry/VehicleBaseMgr.h"
#include "Client/brenlow/model/registry/VehicleBaseMgrImpl.h"

namespace {

using filltree::FleetLevelKeys;

// Negative when the first goes first. Other against other is +1 both ways,
// which a stable sort reads as equal.
int CompareTreeItems(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort) {
    const FleetLevelKeys* level = reinterpret_cast<const FleetLevelKeys*>(lParamSort);
    if (!level) return 1;
    const FleetLevelKeys::Place a = level->Get(lParam1);
    const FleetLevelKeys::Place b = level->Get(lParam2);
    if (a.kind != b.kind) return a.kind < b.kind ? -1 : 1;
    if (a.kind == FleetLevelKeys::kOther) return 1;
    return level->Compare(a.index, b.index);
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
            const CString name = found[i].GetDevStr(27, 0);
            level.SetVehicle(reinterpret_cast<LPARAM>(left[i]), found[i].GetDevInt(17), found[i].GetDevInt(3),
                             name.GetString(), static_cast<size_t>(name.GetLength()));
            left[i] = nullptr;
        }
    }
    for (CVehicleBaseMgrImpl* reg : {mgr->GetFleetRegistry(), mgr->GetPttRegistry()}) {
        std::vector<CVehicleBaseMgrImpl::GroupCopy> found(left.size());
        reg->FindGroupsByAddress(left.data(), left.size(), found.data());
        for (size_t i = 0; i < left.size(); ++i) {
            if (!found[i].found) continue;
            const CString& name = found[i].info.strName;
            level.SetGroup(reinterpret_cast<LPARAM>(left[i]), name.GetString(), static_cast<size_t>(name.GetLength()));
            left[i] = nullptr;
        }
    }
}

}  // namespace

namespace filltree {

// By doubling: a level may take the vehicles of several groups.
void FleetLevelKeys::Reserve(size_t n) {
    if (n > m_keys.capacity()) m_keys.reserve(std::max(n, 2 * m_keys.capacity()));
}

void FleetLevelKeys::Add(LPARAM datum, Kind kind, bool online, int type, const WCHAR* name, size_t length) {
    m_keys.push_back(Key{datum, kind, online, type, static_cast<uint32_t>(m_text.size()), static_cast<uint32_t>(length)});
    m_text.insert(m_text.end(), name, name + length);
}

void FleetLevelKeys::SetVehicle(LPARAM datum, int online, int type, const WCHAR* name, size_t length) {
    Add(datum, kVehicle, online != 0, type, name, length);
}

void FleetLevelKeys::SetGroup(LPARAM datum, const WCHAR* name, size_t length) {
    Add(datum, kGroup, false, 0, name, length);
}

int FleetLevelKeys::Compare(uint32_t i, uint32_t j) const {
    const Key& a = m_keys[i];
    const Key& b = m_keys[j];
    if (a.kind != b.kind) return a.kind < b.kind ? -1 : 1;
    if (a.kind == kVehicle) {
        if (a.online != b.online) return a.online ? -1 : 1;
        if (a.type != b.type) return a.type < b.type ? -1 : 1;
    }
    // By character code, a prefix first.
    const WCHAR* x = m_text.data() + a.name;
    const WCHAR* y = m_text.data() + b.name;
    const uint32_t n = std::min(a.length, b.length);
    for (uint32_t k = 0; k < n; ++k)
        if (x[k] != y[k]) return x[k] < y[k] ? -1 : 1;
    return a.length < b.length ? -1 : (a.length > b.length ? 1 : 0);
}

void FleetLevelKeys::Finish() {
    const size_t n = m_keys.size();
    size_t size = 16;
    while (size < 2 * n) size *= 2;
    m_table.assign(size, Slot{0, 0, 0, false});
    m_mask = size - 1;
    for (size_t i = 0; i < n; ++i) {
        const Key& k = m_keys[i];
        // A datum given twice keeps its last key, as a map would.
        size_t at = Hash(k.datum) & m_mask;
        while (m_table[at].used && m_table[at].datum != k.datum) at = (at + 1) & m_mask;
        m_table[at] = Slot{k.datum, static_cast<uint32_t>(i), static_cast<uint8_t>(k.kind), true};
    }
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
    level.Finish();
    return SortFleetLevel(tree, parent, level);
}

}  // namespace filltree

int SortDevTreeCtrl(CTreeCtrl* tree, HTREEITEM parent) { return filltree::SortFleetLevel(tree, parent); }
