// The status masks of the registered vehicles and the fleet statistics.
//
// A classification reads the vehicle (its device-list lock, its record lock)
// before the statistics lock and only stores the mask under it: routing holds
// the device-list lock when it asks for a reclassification, so the statistics
// lock never comes before a device-list lock.
#include <cstring>
#include <map>

#include "Client/brenlow/config/MgrAppInfo.h"
#include "Client/brenlow/model/registry/VehicleBaseMgr.h"
#include "Client/brenlow/model/registry/VehicleBaseMgrImpl.h"
#include "Client/brenlow/model/status/GPSStatusParse.h"
#include "base/TimeHelpers.h"
#include "platform/thread.h"
#include "platform/time.h"

namespace {

// The bit's position is also the index of its counter in m_nStatistics: kAllLost is 0x400, bit 10,
// and is counted in m_nStatistics[10]. Changing a value here therefore moves its counter too,
// including the index written out in SweepLost and what callers of Counter ask for.
enum : uint32_t {
    kCounted = 0x1,
    kOnline = 0x2,
    kOffline = 0x4,
    kAlarm = 0x8,
    kStopAccOn = 0x10,
    kStopAccOff = 0x20,
    kInvalidGps = 0x40,
    kToday = 0x100,
    kMonthOnline = 0x200,
    kAllLost = 0x400,
    kDiskAlarm = 0x800,
    kUseStatus1 = 0x1000,
    kUseStatus2 = 0x2000,
    kNoRecord = 0x4000,
    kExtended = 0x8000,
    kExtendedOnline = 0x10000,
};

// Length of a stretch of work between two pauses of a sweep.
constexpr DWORD kSliceMs = 100;
// How far ahead of the vehicle worked on its lines are fetched, and how many
// vehicles' outcomes are stored under one statistics lock.
constexpr size_t kAhead = 8;
// A larger batch takes the lock less often but holds it longer, and keeps its vehicles referenced
// longer.
constexpr size_t kBatch = 16;

// The second argument announces a write, since the vehicles' reference counts and the mask entries
// are about to be changed.
void Prefetch(const void* p) { __builtin_prefetch(p, 1); }

// What the lost question reads of a device: its status (record lock and
// record) and its online field. Only hints: a device freed meanwhile is
// never read.
void PrefetchDevice(CDevBase* d) {
    const char* status = reinterpret_cast<const char*>(&d->GetStatus());
    // One hint for every 64 bytes, so that a status record spanning several cache lines is fetched
    // whole.
    for (size_t at = 0; at < sizeof(CDevStatus); at += 64) __builtin_prefetch(status + at);
    __builtin_prefetch(&d->GetDeviceClient()->nOnline);
}

void PrefetchDevices(CVehicleBase* v) {
    // Answering false for each device means none counts as found, so the walk isn't cut short.
    v->FindFirst([](CDevBase* d) {
        PrefetchDevice(d);
        return false;
    });
}

// A null stop means the work can't be interrupted. The flag is set by another thread while a sweep
// runs, hence the atomic read.
bool StopSet(const int* stop) { return stop && __atomic_load_n(stop, __ATOMIC_ACQUIRE) != 0; }

// Gives up the processor for 1 ms after each 100 ms of work.
class Pace {
public:
    void Step() {
        if (!IsTickElapsed(m_tick, kSliceMs)) return;
        Sleep(1);
        // Restarted after the sleep, so the pause isn't counted as work of the next slice.
        m_tick = GetTickCount();
    }

private:
    DWORD m_tick = GetTickCount();
};

// Both are needed: a positive answer and a text that isn't empty.
bool DiskAlarm(CVehicleBase* v) {
    CString text;
    return v->IsDiskAlarm(text) && !text.IsEmpty();
}

bool NoRecord(CVehicleBase* v) {
    CString text;
    return v->IsNoRecord(text) != 0;
}

}  // namespace

// --- classification ------------------------------------------------------------

uint32_t CVehicleBaseMgrImpl::ComputeStatusMask(CVehicleBase* v) {
    // Builds the whole mask from the vehicle's present state and stores nothing. For example, an
    // online vehicle with a valid position, stopped with ACC off and with nothing else set, gives
    // 0x1 + 0x2 + 0x20 + 0x100 + 0x200 = 0x323.
    CVehicleFunc vehicle(v);
    // Read once and used throughout, so that a change halfway can't produce a mask with both or
    // neither of the online and offline bits.
    const bool online = v->GetOnline() != 0;
    uint32_t mask = online ? (kCounted | kOnline) : (kCounted | kOffline);
    if (online) {
        _GPSVehicleState st;
        // Works on a copy, so the checks below all judge the same running state.
        v->CopyVehiRunning(&st);
        CGPSStatusParse parse(st.GetGps());
        CDevFunc main = vehicle.GetDevInfo(1, 0);
        // The alarm check needs the main device; without a valid one the alarm bit stays clear.
        if (main.IsValid() && parse.IsAlarmStatus(main.GetData())) mask |= kAlarm;
        // The stop bits are considered only for a valid position. Otherwise the invalid bit is set
        // instead, so at most one of the three appears in a mask.
        if (parse.RegetValidStatus()) {
            if (parse.IsStopAndAccOff())
                mask |= kStopAccOff;
            else if (parse.IsStopAndAccOn())
                mask |= kStopAccOn;
        } else {
            mask |= kInvalidGps;
        }
        // Being online now counts as seen today and this month, without asking the vehicle.
        mask |= kToday | kMonthOnline;
    } else {
        const bool today = v->IsGPSToday() != 0;
        if (today) mask |= kToday;
        // Today implies this month, which keeps the month count from falling below the day count.
        if (today || v->IsMonthOnline()) mask |= kMonthOnline;
    }
    if (v->IsAllDevLost()) mask |= kAllLost;
    // Asked only when the alarm bit is set. That bit comes from the online branch, so an offline
    // vehicle never gets kDiskAlarm.
    if ((mask & kAlarm) && DiskAlarm(v)) mask |= kDiskAlarm;
    const int use = v->GetUseStatus();
    if (use == 1) mask |= kUseStatus1;
    if (use == 2) mask |= kUseStatus2;
    if (NoRecord(v)) mask |= kNoRecord;
    if (vehicle.GetDevInt(74) || v->GetInstallFlag()) mask |= kExtended;
    // Always a subset of kExtended and of kOnline.
    if ((mask & kExtended) && online) mask |= kExtendedOnline;
    return mask;
}

void CVehicleBaseMgrImpl::ClassifyVehicleStatus(CVehicleBase* v) {
    v->SetClassifiedByRegistry();  // before the mask reads the record
    StoreMask(v, ComputeStatusMask(v), true);
}

// Moves the counters by the difference between the stored mask and the new one, so they stay equal
// to the sum over all entries. With mayAdd false it changes an existing entry of this very object
// and nothing else.
void CVehicleBaseMgrImpl::StoreMask(CVehicleBase* v, uint32_t mask, bool mayAdd) {
    CAutoLock hold(&m_lockStatistics);
    auto it = m_mapStatusMask.find(v->GetID());
    if (it == m_mapStatusMask.end()) {
        // The statistics lock isn't held while a mask is worked out, so the entry may have been
        // removed meanwhile. Adding it again would count a vehicle that has left the registry.
        if (!mayAdd) return;
        for (int i = 0; i < 32; ++i)
            if (mask & (1u << i)) ++m_nStatistics[i];
        m_mapStatusMask.emplace(v->GetID(), StatusEntry{mask, v});
        return;
    }
    // Only the registered object itself moves the counters.
    if (it->second.vehicle != v) {
        if (!mayAdd) return;
        // The id now stands for another object. The old mask stays for the moment, because the
        // difference below must be taken against what the counters already hold.
        it->second.vehicle = v;
    }
    // Going from online 0x3 to offline 0x5 gives a difference of 0x6: counter 1 drops by one,
    // counter 2 rises by one, and counter 0 isn't touched.
    const uint32_t diff = it->second.mask ^ mask;
    for (int i = 0; i < 32; ++i)
        if (diff & (1u << i)) m_nStatistics[i] += (mask & (1u << i)) ? 1 : -1;
    it->second.mask = mask;
}

void CVehicleBaseMgrImpl::RemoveStatusMask(int vehicleId) {
    CAutoLock hold(&m_lockStatistics);
    auto it = m_mapStatusMask.find(vehicleId);
    if (it == m_mapStatusMask.end()) return;
    // Takes back exactly what the entry added, before the mask is lost with it.
    for (int i = 0; i < 32; ++i)
        if (it->second.mask & (1u << i)) --m_nStatistics[i];
    m_mapStatusMask.erase(it);
    // Tells a running SweepLost that the entry pointers it saved may no longer be valid.
    ++m_maskErasures;
}

// Runs in two steps: membership is checked under the lock, then the mask is worked out without it,
// since that takes the device-list lock. StoreMask checks again, so a removal in between changes
// nothing, though the result is still 1. The caller must keep the vehicle alive throughout.
int CVehicleBaseMgrImpl::Reclassify(CVehicleBase* vehicle) {
    if (!vehicle) return 0;
    {
        CAutoLock hold(&m_lockStatistics);
        auto it = m_mapStatusMask.find(vehicle->GetID());
        // An id match isn't enough: a different object with the same id, such as the other
        // registry's clone, is refused.
        if (it == m_mapStatusMask.end() || it->second.vehicle != vehicle) return 0;
    }
    StoreMask(vehicle, ComputeStatusMask(vehicle), false);
    return 1;
}

// A cheap test that spares a full classification when the online state is still the one in the
// stored mask. The live value is read before the statistics lock is taken.
int CVehicleBaseMgrImpl::OnlineDiffers(CVehicleBase* vehicle) {
    if (!vehicle) return 0;
    const bool online = vehicle->GetOnline() != 0;
    CAutoLock hold(&m_lockStatistics);
    auto it = m_mapStatusMask.find(vehicle->GetID());
    if (it == m_mapStatusMask.end() || it->second.vehicle != vehicle) return 0;
    return ((it->second.mask & kOnline) != 0) != online ? 1 : 0;
}

int CVehicleBaseMgrImpl::UseStatusDiffers(CVehicleBase* vehicle) {
    if (!vehicle) return 0;
    const int use = vehicle->GetUseStatus();
    CAutoLock hold(&m_lockStatistics);
    auto it = m_mapStatusMask.find(vehicle->GetID());
    if (it == m_mapStatusMask.end() || it->second.vehicle != vehicle) return 0;
    const uint32_t m = it->second.mask;
    // Both bits are compared, so a change from 1 to 2 or from 1 to 0 is seen, while a change
    // between two values other than 1 and 2 makes no difference.
    return ((use == 1) != ((m & kUseStatus1) != 0) || (use == 2) != ((m & kUseStatus2) != 0)) ? 1 : 0;
}

int CVehicleBaseMgrImpl::Counter(int bit) {
    if (bit < 0 || bit >= 32) return 0;
    CAutoLock hold(&m_lockStatistics);
    return m_nStatistics[bit];
}

int CVehicleBaseMgrImpl::StatusMask(int vehicleId) {
    CAutoLock hold(&m_lockStatistics);
    auto it = m_mapStatusMask.find(vehicleId);
    // 0 stands for no entry; a mask from ComputeStatusMask is never 0, as it has kCounted set.
    return it == m_mapStatusMask.end() ? 0 : static_cast<int>(it->second.mask);
}

void CVehicleBaseMgrImpl::CopyCounters(int32_t out[32]) {
    // One lock for the whole copy, so the 32 values belong to the same moment.
    CAutoLock hold(&m_lockStatistics);
    std::memcpy(out, m_nStatistics, sizeof m_nStatistics);
}

// --- sweeps ----------------------------------------------------------------------

std::vector<CVehicleBaseMgrImpl::MaskedVehicle> CVehicleBaseMgrImpl::MaskVehicles(uint32_t need, uint32_t without,
                                                                             const int* stop, bool* stopped,
                                                                             uint64_t* erasures) {
    std::vector<MaskedVehicle> out;
    // A mask entry's vehicle is alive while the entry is there (it leaves
    // before the registry lets the vehicle go), so it may be referenced
    // under the lock. The reference trails the walk by kAhead entries, so
    // the vehicle's first line has been fetched by then.
    CVehicleBase* pending[kAhead] = {};
    {
        CAutoLock hold(&m_lockStatistics);
        // Read under the same lock as the entry pointers, so an unchanged number later proves that
        // those pointers still hold.
        if (erasures) *erasures = m_maskErasures;
        out.reserve(m_mapStatusMask.size());
        for (auto& [id, entry] : m_mapStatusMask) {
            // The stop flag is looked at only when the caller passed stopped; otherwise the walk
            // always completes.
            if (stopped && StopSet(stop)) {
                *stopped = true;
                break;
            }
            // The map fills in id order, so its pooled nodes lie side by
            // side (NodePool.h): those ahead in the walk are ahead in memory.
            __builtin_prefetch(reinterpret_cast<const char*>(&entry) + 1024);
            if ((entry.mask & need) != need || (entry.mask & without)) continue;
            const size_t k = out.size();
            Prefetch(entry.vehicle);
            // pending is a ring of kAhead slots. At k = 8, out[0] takes the vehicle waiting in
            // slot 0, and the next line then reuses that slot for vehicle 8.
            if (k >= kAhead) out[k - kAhead].vehicle = pending[k % kAhead];
            pending[k % kAhead] = entry.vehicle;
            out.push_back(MaskedVehicle{CVehicleFunc(), &entry, id});
        }
        // The last kAhead vehicles are still waiting when the walk ends. With 10 vehicles, the
        // walk served 0 and 1, and this loop serves 2 to 9; with fewer than 8 it serves them all.
        for (size_t k = out.size() > kAhead ? out.size() - kAhead : 0; k < out.size(); ++k)
            out[k].vehicle = pending[k % kAhead];
    }
    // A partial list is thrown away. This happens after the lock is released, because dropping a
    // last reference frees a vehicle.
    if (stopped && *stopped) out.clear();
    return out;
}

// Renews only the all-lost bit, and only for vehicles marked offline. With includeLost 0 those
// already marked lost are skipped, so the sweep can set the bit but not clear it; any other value
// lets it do both. Returns 1 when at least one bit changed.
int CVehicleBaseMgrImpl::SweepLost(int includeLost) {
    uint64_t erasures = 0;
    std::vector<MaskedVehicle> vehicles =
        MaskVehicles(kOffline, includeLost ? 0u : kAllLost, nullptr, nullptr, &erasures);
    const size_t n = vehicles.size();
    int changed = 0;
    Pace pace;
    bool lost[kBatch];
    for (size_t first = 0; first < n; first += kBatch) {
        // The last batch may be short: 40 vehicles run as 0 to 15, 16 to 31 and 32 to 39.
        const size_t end = first + kBatch < n ? first + kBatch : n;
        // Worked out before the statistics lock: it takes the device-list
        // lock. Meanwhile the lists of the vehicles 2 * kAhead on are
        // fetched, and the devices and entries of those kAhead on.
        for (size_t i = first; i < end; ++i) {
            if (i + 2 * kAhead < n) {
                CVehicleBase* ahead = vehicles[i + 2 * kAhead].vehicle.GetData();
                Prefetch(ahead);
                ahead->PrefetchDevList();
            }
            if (i + kAhead < n) {
                PrefetchDevices(vehicles[i + kAhead].vehicle.GetData());
                // The entry may have been erased by now, but this is a hint and reads nothing
                // through the pointer.
                Prefetch(vehicles[i + kAhead].entry);
            }
            lost[i - first] = vehicles[i].vehicle.GetData()->IsAllDevLost() != 0;
        }
        {
            CAutoLock hold(&m_lockStatistics);
            // No entry erased since the copy: each is where it was.
            const bool inPlace = m_maskErasures == erasures;
            for (size_t i = first; i < end; ++i) {
                StatusEntry* entry = vehicles[i].entry;
                // After any erasure the saved pointers aren't used again: the number never returns
                // to its old value, so this and all later batches look the entry up by id.
                if (!inPlace) {
                    auto it = m_mapStatusMask.find(vehicles[i].id);
                    if (it == m_mapStatusMask.end()) continue;
                    entry = &it->second;
                }
                // Between the copy and this lock the id may have been given to another object, to
                // which the answer worked out above doesn't apply.
                if (entry->vehicle != vehicles[i].vehicle.GetData()) continue;
                const bool now = lost[i - first];
                if (((entry->mask & kAllLost) != 0) == now) continue;
                // The bit is known to differ here, so toggling sets it to the new value. Counter
                // 10 is the one of kAllLost and has to move with it under the same lock.
                entry->mask ^= kAllLost;
                m_nStatistics[10] += now ? 1 : -1;
                changed = 1;
            }
        }
        // Outside the lock: a last reference frees its vehicle.
        for (size_t i = first; i < end; ++i) vehicles[i].vehicle.ReleaseData();
        // Once per batch and with no lock held, so others can get in during the sleep.
        pace.Step();
    }
    return changed;
}

// Both masks are 0, so every entry qualifies. Returns 1 once at least one vehicle was
// reclassified, also when stopped later, and 0 when stopped while the list was being made.
int CVehicleBaseMgrImpl::SweepAlarm(const int* stop) {
    bool stopped = false;
    std::vector<MaskedVehicle> vehicles = MaskVehicles(0, 0, stop, &stopped);
    if (stopped) return 0;
    int done = 0;
    Pace pace;
    for (MaskedVehicle& v : vehicles) {
        if (StopSet(stop)) return done;
        done |= Reclassify(v.vehicle.GetData());
        // Given back at once, so a vehicle that has left the registry isn't kept alive until the
        // sweep ends.
        v.vehicle.ReleaseData();
        pace.Step();
    }
    return done;
}

// Walks the registry's vehicles rather than the mask entries; Reclassify passes over those without
// one. The result is 1 even after a stop.
int CVehicleBaseMgrImpl::SweepVehicles(const int* stop) {
    std::vector<CVehicleFunc> vehicles = CopyVehicles();
    Pace pace;
    for (CVehicleFunc& v : vehicles) {
        if (StopSet(stop)) return 1;
        Reclassify(v.GetData());
        v.ReleaseData();
        pace.Step();
    }
    return 1;
}

// --- counts ------------------------------------------------------------------------

void CVehicleBaseMgrImpl::CountStatus(int32_t out[9]) {
    const bool useStatus = CMgrAppInfo::GetInstance()->IsVersionExTrans2048() != 0;
    for (CVehicleFunc& handle : CopyVehicles()) {
        CVehicleBase* v = handle.GetData();
        const bool online = v->GetOnline() != 0;
        const bool today = v->IsGPSToday() != 0;
        ++out[0];
        // Disk alarm and no record are counted for online vehicles only, whereas the mask may also
        // carry kNoRecord for an offline one.
        if (online) {
            ++out[1];
            if (DiskAlarm(v)) ++out[4];
            if (NoRecord(v)) ++out[7];
        }
        // Online counts as today, and today as this month, so out[1] <= out[2] <= out[8].
        if (online || today) ++out[2];
        if (online || today || v->IsMonthOnline()) ++out[8];
        if (v->IsDevLost()) ++out[3];
        if (useStatus) {
            const int use = v->GetUseStatus();
            if (use == 1) ++out[5];
            if (use == 2) ++out[6];
        }
    }
}

int CVehicleBaseMgrImpl::VehicleNum() {
    CAutoLock hold(&m_lockVehicle);
    return static_cast<int>(m_mapVehicle.size());
}

int CVehicleBaseMgrImpl::Count(int type) {
    // Counts the IDNOs of the device index, not vehicles, and so needs the device lock instead of
    // a copy.
    if (type == 6) {
        CAutoLock hold(&m_lockDevice);
        return static_cast<int>(m_mapDevIDNO.size());
    }
    if (type < 1 || type > 5) return 0;
    if (type == 1) return VehicleNum();
    // The remaining types ask the vehicles themselves, so they work on a referenced copy with the
    // vehicle lock already released.
    int n = 0;
    for (CVehicleFunc& handle : CopyVehicles()) {
        CVehicleBase* v = handle.GetData();
        switch (type) {
        case 2: n += v->GetOnline() ? 1 : 0; break;
        case 3: n += v->GetOnline() ? 0 : 1; break;
        case 4: n += v->IsDevLost() ? 1 : 0; break;
        case 5: n += DiskAlarm(v) ? 1 : 0; break;
        }
    }
    return n;
}

int CVehicleBaseMgrImpl::GroupCount(int groupId, int type) {
    if (type < 1 || type > 4) return 0;
    // Even types take in the groups below, odd ones the group alone. Types 1 and 2 count all
    // vehicles, 3 and 4 only the online ones.
    const bool subtree = type == 2 || type == 4;
    const std::vector<CVehicleFunc> vehicles = CopyGroupVehicles(groupId, subtree);
    if (type <= 2) return static_cast<int>(vehicles.size());
    int n = 0;
    for (const CVehicleFunc& handle : vehicles) n += handle.GetData()->GetOnline() ? 1 : 0;
    return n;
}

// --- the manager's entry points ------------------------------------------------

void CVehicleBaseMgr::UpdateVehiStatistics(CVehicleBase* vehicle) {
    // Both registries are tried without asking which one owns the object, since Reclassify ignores
    // a vehicle that isn't registered there.
    m_pFleet->Reclassify(vehicle);
    m_pPtt->Reclassify(vehicle);
}

int CVehicleBaseMgr::UpdateOnlineStatistics(CVehicleBase* vehicle) {
    int done = 0;
    for (CVehicleBaseMgrImpl* reg : {m_pFleet, m_pPtt})
        if (reg->OnlineDiffers(vehicle)) done |= reg->Reclassify(vehicle);
    return done;
}

int CVehicleBaseMgr::UpdateUseStatusStatistics(CVehicleBase* vehicle) {
    int done = 0;
    for (CVehicleBaseMgrImpl* reg : {m_pFleet, m_pPtt})
        if (reg->UseStatusDiffers(vehicle)) done |= reg->Reclassify(vehicle);
    return done;
}

int CVehicleBaseMgr::UpdateAlarmStatistics(CVehicleBase* vehicle) {
    int done = m_pFleet->Reclassify(vehicle);
    // A separate statement with |= makes the second registry run whatever the first returned; a
    // short-circuiting || would skip it.
    done |= m_pPtt->Reclassify(vehicle);
    return done;
}

int CVehicleBaseMgr::UpdateAllLostStatistics(int includeLost) {
    int changed = m_pFleet->SweepLost(includeLost);
    changed |= m_pPtt->SweepLost(includeLost);
    return changed;
}

int CVehicleBaseMgr::UpdateAllAlarmStatistics(int, int* stop) {
    int done = m_pFleet->SweepAlarm(stop);
    // The same flag serves both sweeps, so if it is still set after the fleet's was stopped, this
    // one ends early too.
    done |= m_pPtt->SweepAlarm(stop);
    return done;
}

int CVehicleBaseMgr::UpdateAllVehiStatistics(int, int* stop) {
    int done = m_pFleet->SweepVehicles(stop);
    done |= m_pPtt->SweepVehicles(stop);
    return done;
}

void CVehicleBaseMgr::GetVehicleStatistics(_tagVehicleStatistics_S* out) {
    if (!out) return;
    m_pFleet->CopyCounters(out->nCount);
    // Counter 0 counts every classified vehicle, so 0 means the fleet has none. The push-to-talk
    // counters then replace all 32 values; the two sets are never added together.
    if (out->nCount[0] == 0) m_pPtt->CopyCounters(out->nCount);
}

void CVehicleBaseMgr::GetStaticsInfo(_tagStatusStatistics_S* out) {
    if (!out) return;
    // The first registry with vehicles supplies the whole record. With both empty, the caller gets
    // the record cleared to zeros.
    for (CVehicleBaseMgrImpl* reg : {m_pFleet, m_pPtt}) {
        std::memset(out, 0, sizeof *out);
        // Cleared for each registry, because CountStatus only adds.
        int32_t counts[9] = {};
        reg->CountStatus(counts);
        out->nVehicle = counts[0];
        out->nOnline = counts[1];
        out->nOnlineToday = counts[2];
        out->nLost = counts[3];
        out->nDiskAlarm = counts[4];
        out->nUseStatus1 = counts[5];
        out->nUseStatus2 = counts[6];
        out->nNoRecord = counts[7];
        out->nMonthOnline = counts[8];
        if (out->nVehicle != 0) return;
    }
}

// These three answer for the fleet alone; push-to-talk vehicles aren't included.
int CVehicleBaseMgr::GetVehicleNum() { return m_pFleet->VehicleNum(); }
int CVehicleBaseMgr::GetCount(int type) { return m_pFleet->Count(type); }
int CVehicleBaseMgr::GetCount(int groupId, int type) { return m_pFleet->GroupCount(groupId, type); }
