// The change lists of the fleet registry's hand-overs: after each
// UpdateVehiAndGroupInfo either a full rebuild is asked for (states 1 to 3)
// or the change list names every group and vehicle touched (state 0); the
// added list names the vehicles the update brought in. One object for the
// library, the last of its singletons.
//
// Lock order: the registry's group or vehicle lock before the tracker's;
// the tracker's is held for one append or copy only, never while a vehicle
// is read.
#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

#include "Client/brenlow/model/registry/VehicleBaseMgr.h"
#include "base/MutexLock.h"
#include "base/StaticObject.h"
#include "platform/export.h"

class CDevGroup;
class CVehicleBase;
class CVehicleBaseMgrImpl;

class ChangeTracker : public CStaticObject<ChangeTracker> {
public:
    enum State : int32_t {
        kIncremental = 0,   // the change list describes the last update
        kNoGroups = 1,      // the registry had no group before it
        kGroupMissing = 2,  // a registered group is not in it
        kTreeChanged = 3,   // a group changed parent, or a new one's parent is unknown
    };
    enum Flags : uint32_t {
        kGroupAdded = 0x21,
        kGroupRenamed = 0x41,
        kVehicleRemoved = 0x12,
        kVehicleAdded = 0x22,
        kVehicleChanged = 0x02,
        kDisplayName = 0x40,
        kChannels = 0x80,
        kGroup = 0x100,
        kIconType = 0x400,
        kOnline = 0x800,
        kUseStatus = 0x1000,
    };

    // Called first by UpdateVehiAndGroupInfo.
    void Reset();
    // Called with the registry's group lock held, before anything changes.
    void TrackGroupChanges(CVehicleBaseMgrImpl& registry, const std::map<int, CDevGroup*>& groups);
    // Called with the registry's vehicle lock held, before anything changes.
    void TrackVehicleChanges(CVehicleBaseMgrImpl& registry, const std::map<int, CVehicleBase*>& vehicles);

    int GetChangeInfo(_tagChangeInfo_S** out, int& count);
    int GetAddVehicle(int** out, int& count);
    int GetState() const { return m_nState.load(std::memory_order_acquire); }
    // Test view: the change list whatever the state.
    std::vector<_tagChangeInfo_S> CopyChanges();

private:
    void SetState(int32_t state) { m_nState.store(state, std::memory_order_release); }
    void Append(uint32_t flags, int id);
    static uint32_t CompareVehicleChange(CVehicleBase* registered, CVehicleBase* incoming);

    // Written during the merges, read by GetChangeInfo without the lock.
    std::atomic<int32_t> m_nState{kIncremental};
    CMutexLock m_lock;
    std::vector<_tagChangeInfo_S> m_changes;  // in the order the entries were made
    std::vector<int32_t> m_added;             // ascending vehicle id
};

STATIC_OBJECT_DECLARE(FLEET_HIDDEN, ChangeTracker);
