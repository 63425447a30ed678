// One registry of vehicles, devices and groups (the fleet, or the
// push-to-talk view): clones of the host's objects indexed by id, IDNO and
// group, the status masks and their counters.
//
// Lock order: m_lockGroup before m_lockGroupTree; m_lockVehicle before
// m_lockGroupTree, m_lockDevice, m_lockStatistics and a vehicle's
// device-list lock. Routing holds a vehicle's device-list lock while it
// takes m_lockStatistics or m_lockDevice, so neither of those is ever held
// while a device-list lock is taken: device lists are copied first. A
// vehicle's record lock comes after every one of them, and nothing is
// taken while it is held. The index locks come right after m_lockVehicle
// and m_lockDevice (their writers hold those); their readers, the exact
// lookups, take nothing else.
#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "Client/brenlow/model/objects/DevFunc.h"
#include "Client/brenlow/model/objects/DevGroup.h"
#include "Client/brenlow/model/objects/VehicleFunc.h"
#include "Client/brenlow/model/registry/FlatIndex.h"
#include "Client/brenlow/model/registry/NodePool.h"
#include "base/MutexLock.h"
#include "base/ReadWriteLock.h"

// The vehicles filed under one group, by id. Beside the map, the same
// vehicles in one array, made again on the first read after a change: a
// refill of a large fleet's tree reads each group's vehicles in order, and
// the map's walk is a dependent miss a node where the array is one
// sequential read. Guarded by the registry's group-tree lock.
class GroupVehicles {
public:
    void Set(int id, CVehicleBase* v) {
        m_byId[id] = v;
        m_stale = true;
    }
    // Only when id is filed with v.
    void Erase(int id, CVehicleBase* v) {
        auto it = m_byId.find(id);
        if (it == m_byId.end() || it->second != v) return;
        m_byId.erase(it);
        m_stale = true;
    }
    bool empty() const { return m_byId.empty(); }
    // Pooled nodes: a hand-over files in id order, so a merge's walk stays
    // within the pool's pages rather than between the vehicles' clones.
    const PooledMap<int, CVehicleBase*>& ById() const { return m_byId; }
    // Id order.
    const std::vector<CVehicleBase*>& InOrder() {
        if (m_stale) {
            m_inOrder.clear();
            m_inOrder.reserve(m_byId.size());
            for (const auto& [id, v] : m_byId) m_inOrder.push_back(v);
            m_stale = false;
        }
        return m_inOrder;
    }

private:
    PooledMap<int, CVehicleBase*> m_byId;
    std::vector<CVehicleBase*> m_inOrder;
    bool m_stale = false;
};

struct GroupTreeNode {
    CDevGroup* group = nullptr;  // one reference, or null while only others refer to the id
    GroupVehicles vehicles;
    std::map<int, GroupTreeNode*> children;
};

class CVehicleBaseMgrImpl {
public:
    explicit CVehicleBaseMgrImpl(int trackChange);
    ~CVehicleBaseMgrImpl();
    CVehicleBaseMgrImpl(const CVehicleBaseMgrImpl&) = delete;
    CVehicleBaseMgrImpl& operator=(const CVehicleBaseMgrImpl&) = delete;

    void MergeGroups(const std::map<int, CDevGroup*>& groups, bool append);
    void MergeVehicles(std::map<int, CVehicleBase*> vehicles, bool append);
    void ClearRegistry();

    CVehicleFunc FindVehicleByID(int id);
    CVehicleFunc FindVehicleByIDNO(const char* idno);
    CDevGroup* FindGroupByID(int id);
    CDevFunc FindDeviceByID(int id);
    CDevFunc FindDeviceByIDNO(const char* idno);
    CVehicleFunc FindVehicleFromDev(const char* devIdno);
    CVehicleFunc FindVehicleFromDevID(int devId);
    // The group's name copied under the group lock; empty when absent.
    CString GroupName(int id);
    // The nearest group of a level other than 2 and 3 at or above id; null
    // when none, or when the climb comes back to a group it passed.
    CDevGroup* FindCompanyGroup(int id);
    // The name of the company group above `id`, read under the group lock: a
    // hand-over may free the group as soon as the lock is let go.
    CString CompanyGroupName(int id);

    // Copies taken under the map's lock, each element holding a reference.
    std::vector<CVehicleFunc> CopyVehicles();                        // ascending id
    std::vector<CVehicleFunc> CopyGroupVehicles(int groupId, bool subtree);
    std::vector<CDevFunc> CopyDevices();                             // ascending device id
    std::vector<std::string> CopyDeviceIDNOs();                      // ascending byte order
    // Groups of the tree (nodes with a group), ascending id, each with a
    // reference the caller gives back through CFactory; names, when asked,
    // their names in the same order, copied under the group lock.
    std::vector<CDevGroup*> TakeTreeGroups(std::vector<CString>* names = nullptr);
    CDevGroup* FindGroupByName(const WCHAR* name);
    // From the lowest group up through the company groups of the parents,
    // under the group lock: the last id reached, the one before a repeat,
    // or -1 when a group of id -1 is reached; 0 without groups.
    int LoginCompanyClimb();
    CVehicleFunc FindByNameRule(const CString& name, int code);

    // Reclassifies a registered vehicle (this very object); 1 when it is.
    int Reclassify(CVehicleBase* vehicle);
    // 1 when the vehicle is registered here and its online bit differs.
    int OnlineDiffers(CVehicleBase* vehicle);
    // 1 when registered here and use status 1 or 2 differs from bit 12 or 13.
    int UseStatusDiffers(CVehicleBase* vehicle);
    int Counter(int bit);
    int StatusMask(int vehicleId);
    void CopyCounters(int32_t out[32]);
    // The sweeps; stop may be null, else read atomically between vehicles.
    int SweepLost(int includeLost);
    int SweepAlarm(const int* stop);
    int SweepVehicles(const int* stop);
    // Fills the 36 counted bytes of the status record (the rest untouched).
    void CountStatus(int32_t out[9]);
    int VehicleNum();
    int Count(int type);
    int GroupCount(int groupId, int type);

    // Registered objects by address, never reading what an address holds
    // (a tree's item data may outlive a hand-over). Vehicles: a handle with
    // its reference for each address, empty when none is registered there.
    // Groups: the record copied under the group lock and the group's image.
    void FindVehiclesByAddress(const void* const* addresses, size_t n, CVehicleFunc* out);
    struct GroupCopy {
        bool found = false;
        _tagGPSDEVGroupClient info;
        int image = 0;
    };
    void FindGroupsByAddress(const void* const* addresses, size_t n, GroupCopy* out);

    // Test views: sizes of the maps, and the vehicles filed under a group's
    // node and under its whole subtree (each once, cycles end).
    struct Sizes {
        size_t vehicleIdno, vehicle, devIdno, device, devLower, groups, nodes, masks;
    };
    Sizes GetSizes();
    std::vector<int> NodeVehicles(int groupId, bool subtree);
    std::vector<int> NodeChildren(int groupId);
    bool HasNode(int groupId);

private:
    struct DevEntry {
        CDevBase* dev;
        CVehicleBase* vehicle;
    };
    struct StatusEntry {
        uint32_t mask;
        CVehicleBase* vehicle;
    };
    // A vehicle of the mask map with the reference a sweep holds on it.
    struct MaskedVehicle {
        CVehicleFunc vehicle;
        StatusEntry* entry;  // while m_maskErasures is unchanged
        int id;
    };
    // The vehicles whose masks hold every bit of need and none of without,
    // in id order, referenced under m_lockStatistics in one pass; erasures
    // (may be null) gets m_maskErasures as it was then.
    std::vector<MaskedVehicle> MaskVehicles(uint32_t need, uint32_t without, const int* stop, bool* stopped,
                                            uint64_t* erasures = nullptr);

    void RemoveAbsentVehicles(const std::map<int, CVehicleBase*>& vehicles);
    CVehicleBase* CloneVehicle(CVehicleBase* host);
    static CDevBase* CloneDevice(CDevBase* host);
    void ReplaceDevices(CVehicleBase* reg, CVehicleBase* host);
    void IndexDevices(CVehicleBase* v);
    // Takes the vehicle's devices out of the index; the list stays.
    void UnindexDevices(CVehicleBase* v);
    void FileGroup(CDevGroup* g);
    void UnfileGroup(CDevGroup* g);
    void RelinkGroup(int id, int oldParent, int newParent);
    void FileVehicle(CVehicleBase* v);
    void UnfileVehicle(CVehicleBase* v);
    GroupTreeNode* TakeNode(int id);
    void DropNodeIfEmpty(int id);
    void ClassifyVehicleStatus(CVehicleBase* v);
    // The mask of steps 1 to 5, read without the statistics lock.
    static uint32_t ComputeStatusMask(CVehicleBase* v);
    void StoreMask(CVehicleBase* v, uint32_t mask, bool mayAdd);
    void RemoveStatusMask(int vehicleId);
    // Exact, else the alias; under m_lockDeviceIndex (either side).
    const DevEntry* FindIndexedIDNO(const char* idno) const;

public:
    int m_bTrackChange;

    CMutexLock m_lockGroup;
    std::map<int, CDevGroup*> m_mapGroup;
    std::unordered_set<const void*> m_groupAddresses;  // of m_mapGroup

    CMutexLock m_lockVehicle;
    // The lookup maps take their nodes from pools (NodePool.h).
    PooledMap<std::string, CVehicleBase*> m_mapVehicleIDNO;  // the registry's reference
    PooledMap<int, CVehicleBase*> m_mapVehicle;
    std::unordered_set<const void*> m_vehicleAddresses;  // of m_mapVehicle
    // Hash indexes of the two maps for the exact lookups, read under the
    // shared side of m_lockVehicleIndex; a merge holds it exclusively
    // throughout, so a lookup sees a merge whole, as under m_lockVehicle.
    CReadWriteLock m_lockVehicleIndex;
    FlatIndex<std::string, CVehicleBase*> m_idxVehicleIDNO;
    FlatIndex<int, CVehicleBase*> m_idxVehicle;

    // The device index: IDNO and id to device and owner; lower-case IDNO to
    // the IDNO's entry for IDNOs that change when lower-cased (an alias goes
    // with the entry it points to, so it never dangles). The index holds one
    // reference on each device of m_indexed.
    CMutexLock m_lockDevice;
    using DevIdnoMap = PooledMap<std::string, DevEntry>;
    DevIdnoMap m_mapDevIDNO;
    PooledMap<int, DevEntry> m_mapDevice;
    PooledMap<std::string, DevIdnoMap::iterator> m_mapDevIDNOLower;
    std::set<CDevBase*> m_indexed;
    // Hash indexes of the three maps (an alias's value is its entry's),
    // changed under m_lockDevice and m_lockDeviceIndex exclusively.
    CReadWriteLock m_lockDeviceIndex;
    FlatIndex<std::string, DevEntry> m_idxDevIDNO;
    FlatIndex<int, DevEntry> m_idxDevice;
    FlatIndex<std::string, DevEntry> m_idxDevIDNOLower;

    CMutexLock m_lockGroupTree;
    std::map<int, GroupTreeNode*> m_mapGroupTree;
    std::atomic<int32_t> m_touchSink{0};  // keeps CopyGroupVehicles' touching loads

    CMutexLock m_lockStatistics;
    PooledMap<int, StatusEntry> m_mapStatusMask;
    uint64_t m_maskErasures = 0;  // entries erased so far (a map node stays put until then)
    int32_t m_nStatistics[32] = {};
};

// The exact lookups read the hash indexes under their shared locks; the
// handle takes its reference before the lock goes, so a hand-over on
// another thread never frees what was found. Inline, so the registry's
// front is the only call.
inline CVehicleFunc CVehicleBaseMgrImpl::FindVehicleByID(int id) {
    CSharedLock hold(m_lockVehicleIndex);
    CVehicleBase* const* v = m_idxVehicle.Find(id);
    return CVehicleFunc(v ? *v : nullptr);
}

inline CVehicleFunc CVehicleBaseMgrImpl::FindVehicleByIDNO(const char* idno) {
    if (!idno) return CVehicleFunc();
    CSharedLock hold(m_lockVehicleIndex);
    CVehicleBase* const* v = m_idxVehicleIDNO.Find(idno);
    return CVehicleFunc(v ? *v : nullptr);
}

inline CDevFunc CVehicleBaseMgrImpl::FindDeviceByID(int id) {
    CSharedLock hold(m_lockDeviceIndex);
    const DevEntry* e = m_idxDevice.Find(id);
    return CDevFunc(e ? e->dev : nullptr);
}

inline CDevFunc CVehicleBaseMgrImpl::FindDeviceByIDNO(const char* idno) {
    CSharedLock hold(m_lockDeviceIndex);
    const DevEntry* e = FindIndexedIDNO(idno);
    return CDevFunc(e ? e->dev : nullptr);
}

inline CVehicleFunc CVehicleBaseMgrImpl::FindVehicleFromDev(const char* devIdno) {
    CSharedLock hold(m_lockDeviceIndex);
    const DevEntry* e = FindIndexedIDNO(devIdno);
    return CVehicleFunc(e ? e->vehicle : nullptr);
}

inline CVehicleFunc CVehicleBaseMgrImpl::FindVehicleFromDevID(int devId) {
    CSharedLock hold(m_lockDeviceIndex);
    const DevEntry* e = m_idxDevice.Find(devId);
    return CVehicleFunc(e ? e->vehicle : nullptr);
}
