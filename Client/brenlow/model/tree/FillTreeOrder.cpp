/*
 * Orders the children of one fleet tree item. The control's item data are looked up in the fleet
 * and push-to-talk registries, each known object leaves a key in FleetLevelKeys, and Finish turns
 * the keys into a table that the sort callback reads by datum. A caller that already has finished
 * keys passes them in and skips the lookup. The keys must be finished before the sort starts and
 * stay alive until it returns, because the control only carries their address.
 */
#include "Client/brenlow/model/tree/FillTreeOrder.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "Client/brenlow/model/registry/VehicleBaseMgr.h"
#include "Client/brenlow/model/registry/VehicleBaseMgrImpl.h"

namespace {

using filltree::FleetLevelKeys;

// lParamSort is the address of the level's keys. Without keys the answer is 1 for any pair.
int CompareTreeItems(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort) {
    const FleetLevelKeys* level = reinterpret_cast<const FleetLevelKeys*>(lParamSort);
    return level ? level->CompareData(lParam1, lParam2) : 1;
}

// Vehicles of the fleet, then of the push-to-talk registry; then groups.
// Each vehicle is read through a handle holding its reference.
void Classify(const std::vector<const void*>& data, FleetLevelKeys& level) {
    CVehicleBaseMgr* mgr = CVehicleBaseMgr::GetInstance();
    // Entries are nulled as they are recognised but never removed, so index i means the same item
    // in every pass and a later registry is not asked again about a settled address.
    std::vector<const void*> left = data;
    for (CVehicleBaseMgrImpl* reg : {mgr->GetFleetRegistry(), mgr->GetPttRegistry()}) {
        std::vector<CVehicleFunc> found(left.size());
        reg->FindVehiclesByAddress(left.data(), left.size(), found.data());
        for (size_t i = 0; i < left.size(); ++i) {
            if (!found[i].IsValid()) continue;
            // The name stays alive in this local until SetVehicle has copied its units into the
            // level's text buffer.
            const CString name = found[i].GetDevStr(27, 0);
            level.SetVehicle(reinterpret_cast<LPARAM>(left[i]), found[i].GetDevInt(17), found[i].GetDevInt(3),
                             name.GetString(), static_cast<size_t>(name.GetLength()));
            left[i] = nullptr;
        }
    }
    // What is still left after both group passes gets no key, and CompareData then treats it as
    // other.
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

// With the low unit first, the lowest differing bit of two words belongs to the earliest differing
// unit. Compare relies on this when it counts trailing zeros.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the name compare reads units low first");

// By doubling: a level may take the vehicles of several groups.
void FleetLevelKeys::Reserve(size_t n) {
    // With room for 100 keys, asking for 110 reserves 200 and asking for 500 reserves 500, so many
    // small requests do not each move the array.
    if (n > m_keys.capacity()) m_keys.reserve(std::max(n, 2 * m_keys.capacity()));
}

void FleetLevelKeys::Add(LPARAM datum, Kind kind, bool online, int type, const WCHAR* name, size_t length) {
    // The text size before the insert is where this name will start. An offset is kept rather than
    // a pointer because m_text may move when it grows.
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
    // The enum values are the order: groups 0, other 1, vehicles 2. Only vehicles go on to online
    // state and type.
    if (a.kind != b.kind) return a.kind < b.kind ? -1 : 1;
    if (a.kind == kVehicle) {
        if (a.online != b.online) return a.online ? -1 : 1;
        if (a.type != b.type) return a.type < b.type ? -1 : 1;
    }
    // By character code, a prefix first; four units a step, the first that
    // differs found in the differing word.
    const WCHAR* x = m_text.data() + a.name;
    const WCHAR* y = m_text.data() + b.name;
    const uint32_t n = std::min(a.length, b.length);
    uint32_t k = 0;
    for (; k + 4 <= n; k += 4) {
        uint64_t wx, wy;
        // Copied instead of read through a cast, since a name may start at an offset that is not
        // aligned for 64 bits.
        std::memcpy(&wx, x + k, sizeof wx);
        std::memcpy(&wy, y + k, sizeof wy);
        if (wx != wy) {
            // For "Car1" and "Cat1" the units r (0x72) and t (0x74) differ in unit 2. The lowest
            // set bit of the XOR is 33, 33 / 16 gives 2, and r < t returns -1.
            k += static_cast<uint32_t>(__builtin_ctzll(wx ^ wy)) / 16;  // units lie low first
            return x[k] < y[k] ? -1 : 1;
        }
    }
    // At most three units remain here, or the whole shorter name when it has fewer than four.
    for (; k < n; ++k)
        if (x[k] != y[k]) return x[k] < y[k] ? -1 : 1;
    return a.length < b.length ? -1 : (a.length > b.length ? 1 : 0);
}

// Kind takes bits 62 and 63, offline bit 61, type bits 29 to 60, so an online vehicle of type 100
// goes before an offline one of type 1. Flipping the type's sign bit makes unsigned order match
// signed order: -1 becomes 0x7FFFFFFF and 0 becomes 0x80000000.
uint64_t FleetLevelKeys::FieldsWord(const Key& k) {
    const uint64_t offline = k.kind == kVehicle && !k.online ? 1 : 0;
    const uint64_t type = k.kind == kVehicle ? static_cast<uint32_t>(k.type) ^ 0x80000000u : 0;
    return (static_cast<uint64_t>(k.kind) << 62) | (offline << 61) | (type << 29);
}

// With "Bus7" and "Bus12" the common prefix is 3, giving 0x0037000000000000 and
// 0x0031003200000000, so "Bus12" goes first.
uint64_t FleetLevelKeys::NameWord(const Key& k, uint32_t at) const {
    uint64_t word = 0;
    for (uint32_t u = 0; u < 4; ++u) {
        const uint64_t unit = at + u < k.length ? m_text[k.name + at + u] : 0;
        word |= unit << (48 - 16 * u);
    }
    return word;
}

void FleetLevelKeys::Finish() {
    const size_t n = m_keys.size();
    // The level's common name prefix: the second word reads past it.
    uint32_t common = n ? m_keys[0].length : 0;
    // The prefix can only shrink, so comparing each name with the first one is enough, and the
    // loop stops once it reaches 0.
    for (size_t i = 1; i < n && common > 0; ++i) {
        const WCHAR* x = m_text.data() + m_keys[0].name;
        const WCHAR* y = m_text.data() + m_keys[i].name;
        uint32_t k = 0;
        const uint32_t limit = std::min(common, m_keys[i].length);
        while (k < limit && x[k] == y[k]) ++k;
        common = k;
    }
    // A power of two lets the mask replace a division, and at most half the slots are used, so a
    // probe always meets a free one. 20 keys give 64 slots, 8 keys give 16.
    size_t size = 16;
    while (size < 2 * n) size *= 2;
    // Assigning afresh drops the slots of an earlier Finish.
    m_table.assign(size, Slot{0, {0, 0}, 0, 0, false});
    m_mask = size - 1;
    for (size_t i = 0; i < n; ++i) {
        const Key& k = m_keys[i];
        // A datum given twice keeps its last key, as a map would.
        size_t at = Hash(k.datum) & m_mask;
        while (m_table[at].used && m_table[at].datum != k.datum) at = (at + 1) & m_mask;
        // Names equal up to common: the first word orders by the fields,
        // the second by the units that follow.
        m_table[at] = Slot{k.datum, {FieldsWord(k), NameWord(k, common)}, static_cast<uint32_t>(i),
                           static_cast<uint8_t>(k.kind), true};
    }
}

// The address of keys is used only while the control sorts, within this call.
BOOL SortFleetLevel(CTreeCtrl* tree, HTREEITEM parent, const FleetLevelKeys& keys) {
    return SortTreeItemChildren(tree, CompareTreeItems, parent, reinterpret_cast<LPARAM>(&keys));
}

BOOL SortFleetLevel(CTreeCtrl* tree, HTREEITEM parent) {
    if (!tree) return FALSE;
    std::vector<const void*> data;
    // Items with zero data are left out here but still take part in the sort, as other.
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
