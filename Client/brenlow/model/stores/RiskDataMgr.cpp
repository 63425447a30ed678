/*
 * Holds each vehicle's risk record in a map by id, with sets of ids per level and per event level
 * as indexes for counting and listing. File builds all of these from a download in a separate Data
 * that UpdateRiskInfo swaps in whole, and ChangeVehicleRisk then edits a record and its sets
 * together under the lock. Level and event sets are independent, so a vehicle can have events at a
 * level it is not in.
 */
#include "Client/brenlow/model/stores/RiskDataMgr.h"

#include <utility>

#include "Client/brenlow/config/MapKeys.h"

namespace {

// The first three double as indexes into the levels and events arrays, so kNone must be ruled out
// before indexing.
constexpr int kHigh = 0, kMid = 1, kLow = 2, kNone = -1;

int SlotOfLevel(int level) { return level >= 3 ? kHigh : level == 2 ? kMid : level == 1 ? kLow : kNone; }

int EventCount(const _tagRiskVehicleInfo& info, int slot) {
    switch (slot) {
    case kHigh: return info.GetHighEvents();
    case kMid: return info.GetMidEvents();
    default: return info.GetLowEvents();
    }
}

void SetEventCount(_tagRiskVehicleInfo& info, int slot, int count) {
    switch (slot) {
    case kHigh: info.SetHighEvents(count); break;
    case kMid: info.SetMidEvents(count); break;
    default: info.SetLowEvents(count); break;
    }
}

}  // namespace

CRiskDataMgr::CRiskDataMgr() : m_private(new Private) {}

CRiskDataMgr::~CRiskDataMgr() { delete m_private; }

void CRiskDataMgr::File(Data& data, const _tagRiskVehicleInfo& info) {
    const int id = info.GetVehicleId();
    // A download naming a vehicle twice: the first record counts, so the
    // vehicle sits in one level set and a level change moves it cleanly.
    if (!data.vehicles.emplace(id, info).second) return;
    // A record of level 1 with HighEvents 2 and LowEvents 0 joins events[0] and levels[2], but not
    // events[2].
    for (int slot = kHigh; slot <= kLow; ++slot)
        if (EventCount(info, slot) > 0) data.events[slot].insert(id);
    const int slot = SlotOfLevel(info.GetLevel());
    // A vehicle at no level still stays in the map, so ChangeVehicleRisk can find and raise it
    // later.
    if (slot != kNone) data.levels[slot].insert(id);
}

void CRiskDataMgr::UpdateRiskInfo(_tagRiskVehicleInfo* infos, int count) {
    // With a null array or a count of 0 this stays empty, and the swap then clears the stored
    // data.
    Data fresh;
    if (infos)
        for (int i = 0; i < count; ++i) File(fresh, infos[i]);
    {
        CAutoLock lock(&m_private->lock);
        std::swap(m_private->data, fresh);
    }
    // The old data goes with `fresh`, outside the lock.
}

void CRiskDataMgr::ChangeVehicleRisk(int vehicleId, int level) {
    CAutoLock lock(&m_private->lock);
    Data& data = m_private->data;
    auto it = data.vehicles.find(vehicleId);
    if (it == data.vehicles.end() || it->second.GetLevel() == level) return;
    const int oldSlot = SlotOfLevel(it->second.GetLevel());
    // Only the level set lets go; the event sets keep the vehicle. From level 1 to 2 with
    // MidEvents 0, it moves from levels[2] to levels[1], MidEvents becomes 1 and events[1] gains
    // it; a return to level 1 leaves it in events[1].
    if (oldSlot != kNone) data.levels[oldSlot].erase(vehicleId);
    it->second.SetLevel(level);
    const int slot = SlotOfLevel(level);
    if (slot == kNone) return;
    data.levels[slot].insert(vehicleId);
    if (EventCount(it->second, slot) == 0) {
        SetEventCount(it->second, slot, 1);
        data.events[slot].insert(vehicleId);
    }
}

std::set<int>& CRiskDataMgr::GetHighRiskObj(int events) {
    return events ? m_private->data.events[kHigh] : m_private->data.levels[kHigh];
}
std::set<int>& CRiskDataMgr::GetMidRiskObj(int events) {
    return events ? m_private->data.events[kMid] : m_private->data.levels[kMid];
}
std::set<int>& CRiskDataMgr::GetLowRiskObj(int events) {
    return events ? m_private->data.events[kLow] : m_private->data.levels[kLow];
}

int CRiskDataMgr::CountOf(int slot, int events) {
    CAutoLock lock(&m_private->lock);
    const Data& data = m_private->data;
    return static_cast<int>((events ? data.events[slot] : data.levels[slot]).size());
}

void CRiskDataMgr::VehiclesOf(int slot, int** out, int& count, int events) {
    std::set<int> ids;
    {
        CAutoLock lock(&m_private->lock);
        const Data& data = m_private->data;
        // Copied so that the count and the array come from one snapshot, while the array is built
        // without holding the lock.
        ids = events ? data.events[slot] : data.levels[slot];
    }
    MapKeysToArray(count, ids, out);
}

int CRiskDataMgr::GetHighRiskCount(int events) { return CountOf(kHigh, events); }
int CRiskDataMgr::GetMidRiskCount(int events) { return CountOf(kMid, events); }
int CRiskDataMgr::GetLowRiskCount(int events) { return CountOf(kLow, events); }
void CRiskDataMgr::GetHighRiskVehicle(int** out, int& count, int events) { VehiclesOf(kHigh, out, count, events); }
void CRiskDataMgr::GetMidRiskVehicle(int** out, int& count, int events) { VehiclesOf(kMid, out, count, events); }
void CRiskDataMgr::GetLowRiskVehicle(int** out, int& count, int events) { VehiclesOf(kLow, out, count, events); }
