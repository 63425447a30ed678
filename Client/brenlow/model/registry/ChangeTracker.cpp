/*
 * Compares an incoming hand-over with what the registry still holds and records the differences
 * for the host. Reset opens an update, the group pass settles the state, and the vehicle pass
 * reads that state to decide whether to make change entries. Added ids are gathered in either
 * case. Readers get copies made under the lock.
 */
#include "Client/brenlow/model/registry/ChangeTracker.h"

#include "Client/brenlow/config/SvrVer.h"
#include "Client/brenlow/model/objects/VehicleFunc.h"
#include "Client/brenlow/model/registry/HandOut.h"
#include "Client/brenlow/model/registry/VehicleBaseMgrImpl.h"

void ChangeTracker::Reset() {
    SetState(kIncremental);
    CAutoLock hold(&m_lock);
    m_changes.clear();
}

void ChangeTracker::Append(uint32_t flags, int id) {
    CAutoLock hold(&m_lock);
    m_changes.push_back(_tagChangeInfo_S{flags, id});
}

void ChangeTracker::TrackGroupChanges(CVehicleBaseMgrImpl& registry, const std::map<int, CDevGroup*>& groups) {
    const std::map<int, CDevGroup*>& registered = registry.m_mapGroup;
    if (registered.empty()) {
        SetState(kNoGroups);
        return;
    }
    int32_t state = kIncremental;
    for (const auto& [id, old] : registered) {
        auto it = groups.find(id);
        // The flags have no value for a removed group, so a missing one can be reported only as a
        // rebuild.
        if (it == groups.end()) {
            state = kGroupMissing;
            break;
        }
        if (old->GetGroupClientInfo()->nParentID != it->second->GetGroupClientInfo()->nParentID) {
            state = kTreeChanged;
            break;
        }
    }
    if (state == kIncremental) {
        for (const auto& [id, incoming] : groups) {
            const _tagGPSDEVGroupClient* info = incoming->GetGroupClientInfo();
            auto it = registered.find(id);
            if (it == registered.end()) {
                // No group has id 0, so a new top-level group asks for a rebuild.
                if (!CVehicleBaseMgr::GetInstance()->FindDvsGroupByID(info->nParentID)) {
                    // The lookup sees the groups as they stand before the merge. With 10
                    // registered, and 20 (parent 10) and 30 (parent 20) new, 20 gets an entry,
                    // then 30 finds no parent and forces the rebuild.
                    state = kTreeChanged;
                    break;
                }
                Append(kGroupAdded, id);
            } else if (it->second->GetGroupClientInfo()->strName != info->strName) {
                Append(kGroupRenamed, id);
            }
        }
    }
    SetState(state);
    // Entries made before the rebuild was decided, such as 20's above, describe half an update and
    // are dropped.
    if (state != kIncremental) {
        CAutoLock hold(&m_lock);
        m_changes.clear();
    }
}

uint32_t ChangeTracker::CompareVehicleChange(CVehicleBase* registered, CVehicleBase* incoming) {
    CVehicleFunc o(registered), n(incoming);
    // This base value doubles as the answer for no difference, which the caller tests for. A
    // vehicle that changed group and online state gives 0x02 | 0x100 | 0x800 = 0x902.
    uint32_t flags = kVehicleChanged;
    if (o.GetDevStr(27, 0) != n.GetDevStr(27, 0)) flags |= kDisplayName;
    const int channels = o.GetDevInt(2);
    if (channels != n.GetDevInt(2)) {
        flags |= kChannels;
    } else {
        // Names are compared once the counts agree, so i is a channel of both vehicles.
        for (int i = 0; i < channels; ++i) {
            if (o.GetDevStr(3, i) != n.GetDevStr(3, i)) {
                flags |= kChannels;
                break;
            }
        }
    }
    if (o.GetDevInt(6) != n.GetDevInt(6)) flags |= kGroup;
    if (o.GetDevInt(5) != n.GetDevInt(5)) flags |= kIconType;
    if (o.GetDevInt(17) != n.GetDevInt(17)) flags |= kOnline;
    if (IsSvrVerV7() && o.GetDevInt(58) != n.GetDevInt(58)) flags |= kUseStatus;
    return flags;
}

void ChangeTracker::TrackVehicleChanges(CVehicleBaseMgrImpl& registry,
                                        const std::map<int, CVehicleBase*>& vehicles) {
    {
        CAutoLock hold(&m_lock);
        m_added.clear();
    }
    const auto& registered = registry.m_mapVehicle;
    const bool incremental = GetState() == kIncremental;
    if (incremental) {
        // Registered {1, 2} against incoming {2, 3} lists 1 as removed, then 2 if it differs; the
        // loop below adds 3.
        for (const auto& [id, old] : registered) {
            auto it = vehicles.find(id);
            if (it == vehicles.end()) {
                Append(kVehicleRemoved, id);
                continue;
            }
            const uint32_t flags = CompareVehicleChange(old, it->second);
            if (flags != kVehicleChanged) Append(flags, id);
        }
    }
    for (const auto& [id, incoming] : vehicles) {
        (void)incoming;
        if (registered.count(id)) continue;
        {
            CAutoLock hold(&m_lock);
            m_added.push_back(id);
        }
        if (incremental) Append(kVehicleAdded, id);
    }
}

int ChangeTracker::GetChangeInfo(_tagChangeInfo_S** out, int& count) {
    // On a rebuild neither out nor count is written. A return of 1 can still come with a count of
    // 0 and no array.
    if (GetState() != kIncremental) return 0;
    CAutoLock hold(&m_lock);
    HandOut(m_changes, out, count);
    return 1;
}

int ChangeTracker::GetAddVehicle(int** out, int& count) {
    CAutoLock hold(&m_lock);
    HandOut(m_added, out, count);
    return m_added.empty() ? 0 : 1;
}

std::vector<_tagChangeInfo_S> ChangeTracker::CopyChanges() {
    CAutoLock hold(&m_lock);
    return m_changes;
}
