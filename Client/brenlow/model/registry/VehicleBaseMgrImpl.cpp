/*
 * Keeps the registered copies of vehicles, devices and groups in step with update maps handed in
 * by the host, and answers lookups on them. A merge matches records by id, updates what is
 * registered, clones what is new and, unless it appends, removes what the update lacks. Every
 * vehicle and group is also filed in a tree of nodes keyed by group id, which the group queries
 * walk. The vehicle lock is taken before the device, tree and statistics locks, and the group lock
 * before the tree lock; new code must keep that order. Queries copy handles or values while they
 * hold the lock.
 */
#include "Client/brenlow/model/registry/VehicleBaseMgrImpl.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "Client/brenlow/model/objects/Factory.h"
#include "Client/brenlow/model/registry/ChangeTracker.h"
#include "platform/debug.h"
#include "platform/string.h"

namespace {

CFactory* Factory() { return CFactory::GetInstance(); }

std::string VehicleKey(CVehicleBase* v) { return v->CopyVehiIDNO(); }
std::string DeviceKey(CDevBase* d) { return d->GetDeviceClient()->GetDevIDNO(); }

// Only the bytes A to Z change, so the result does not depend on the locale and the bytes of
// multi-byte characters stay as they are.
std::string AsciiLower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

void Log(const char* what, int id, const std::string& idno) {
    char line[256];
    // At most 95 bytes of the IDNO are printed, and snprintf cuts the line to the buffer and ends
    // it with a zero.
    std::snprintf(line, sizeof line, "vehicle registry: %s (id %d, IDNO \"%.95s\")", what, id, idno.c_str());
    OutputDebugStringA(line);
}

void ReleaseVehicle(CVehicleBase* v) { Factory()->DeleteVehicleObject(v); }
void ReleaseDevice(CDevBase* d) { Factory()->DeleteDeviceObject(d); }
// One call gives back one reference. A registered group is released twice in its life: once for
// its tree node, which took a reference in FileGroup, and once for m_mapGroup.
void ReleaseGroup(CDevGroup* g) { Factory()->DeleteGroupObject(g); }

}  // namespace

CVehicleBaseMgrImpl::CVehicleBaseMgrImpl(int trackChange) : m_bTrackChange(trackChange) {}

CVehicleBaseMgrImpl::~CVehicleBaseMgrImpl() { ClearRegistry(); }

// --- groups and the group tree ---------------------------------------------

void CVehicleBaseMgrImpl::MergeGroups(const std::map<int, CDevGroup*>& groups, bool append) {
    CAutoLock hold(&m_lockGroup);
    // Tracked before the loop below, while the registry still holds the old groups to compare
    // with. An appending merge is not tracked.
    if (!append && m_bTrackChange) ChangeTracker::GetInstance()->TrackGroupChanges(*this, groups);
    for (const auto& [id, incoming] : groups) {
        _tagGPSDEVGroupClient* info = incoming->GetGroupClientInfo();
        auto it = m_mapGroup.find(id);
        if (it == m_mapGroup.end()) {
            CDevGroup* g = Factory()->CreateGroupObject();
            // Without an object the id stays unregistered, so a later merge that carries it takes
            // this branch again.
            if (!g) continue;
            g->SetGroupClientInfo(info);
            m_mapGroup.emplace(id, g);
            m_groupAddresses.insert(g);
            FileGroup(g);
            continue;
        }
        CDevGroup* g = it->second;
        // Read before SetGroupClientInfo replaces the record, since RelinkGroup needs the old
        // parent to find the child map the node is in.
        const int oldParent = g->GetGroupClientInfo()->nParentID;
        g->SetGroupClientInfo(info);
        // A moved group keeps its node, so its vehicles and subgroups move along.
        if (oldParent != info->nParentID) RelinkGroup(id, oldParent, info->nParentID);
    }
    if (append) return;
    // A full update is the whole truth: a group whose id it lacks goes. UnfileGroup comes first
    // because it reads the id and the parent from the group, and the address leaves the set before
    // the release so that FindGroupsByAddress cannot match it.
    for (auto it = m_mapGroup.begin(); it != m_mapGroup.end();) {
        if (groups.count(it->first)) {
            ++it;
            continue;
        }
        UnfileGroup(it->second);
        m_groupAddresses.erase(it->second);
        ReleaseGroup(it->second);
        it = m_mapGroup.erase(it);
    }
}

// Creates the node on first use, so things can be filed in any order. If group 2 names parent 5,
// it is merged first and makes node 5 without a group; FileGroup fills that node when group 5
// arrives. The caller holds m_lockGroupTree.
GroupTreeNode* CVehicleBaseMgrImpl::TakeNode(int id) {
    GroupTreeNode*& node = m_mapGroupTree[id];
    if (!node) node = new GroupTreeNode;
    return node;
}

// A node without group is in no child map, so it may go once nothing is
// filed under it.
void CVehicleBaseMgrImpl::DropNodeIfEmpty(int id) {
    // Looked up afresh by id, so a call for a node that is already gone does nothing. Callers hold
    // the tree lock and must not use a node pointer for this id afterwards.
    auto it = m_mapGroupTree.find(id);
    if (it == m_mapGroupTree.end()) return;
    GroupTreeNode* node = it->second;
    if (node->group || !node->vehicles.empty() || !node->children.empty()) return;
    delete node;
    m_mapGroupTree.erase(it);
}

void CVehicleBaseMgrImpl::FileGroup(CDevGroup* g) {
    CAutoLock hold(&m_lockGroupTree);
    const _tagGPSDEVGroupClient* info = g->GetGroupClientInfo();
    GroupTreeNode* node = TakeNode(info->nID);
    // The node takes one reference for itself, and only when it is empty, so filing the same group
    // again does not count twice.
    if (!node->group) {
        g->AddRef();
        node->group = g;
    }
    // A group naming itself as parent is kept out of its own child map.
    if (info->nParentID > 0 && info->nParentID != info->nID) TakeNode(info->nParentID)->children[info->nID] = node;
}

// The node keeps what is filed under it (vehicles, child groups), without
// its group, until it is empty.
void CVehicleBaseMgrImpl::UnfileGroup(CDevGroup* g) {
    CAutoLock hold(&m_lockGroupTree);
    const _tagGPSDEVGroupClient* info = g->GetGroupClientInfo();
    auto parent = m_mapGroupTree.find(info->nParentID);
    // The same self-parent test as in FileGroup. The child entry is erased before the parent is
    // checked, or the parent would never count as empty.
    if (parent != m_mapGroupTree.end() && info->nParentID != info->nID) {
        parent->second->children.erase(info->nID);
        DropNodeIfEmpty(info->nParentID);
    }
    auto it = m_mapGroupTree.find(info->nID);
    if (it == m_mapGroupTree.end()) return;
    if (CDevGroup* held = it->second->group) {
        // Only the node's reference ends here. MergeGroups still holds the one of m_mapGroup,
        // which keeps the group and its record readable for the last line of this method.
        it->second->group = nullptr;
        ReleaseGroup(held);
    }
    DropNodeIfEmpty(info->nID);
}

// Moves the node from one child map to another without touching its contents. With group 7 moving
// from parent 3 to 4, 7 leaves the children of 3, node 3 is deleted if nothing else is in it, and
// node 4 is created if needed. A parent of 0 or less means no child map.
void CVehicleBaseMgrImpl::RelinkGroup(int id, int oldParent, int newParent) {
    CAutoLock hold(&m_lockGroupTree);
    GroupTreeNode* node = TakeNode(id);
    if (oldParent > 0 && oldParent != id) {
        auto parent = m_mapGroupTree.find(oldParent);
        if (parent != m_mapGroupTree.end()) {
            parent->second->children.erase(id);
            DropNodeIfEmpty(oldParent);
        }
    }
    if (newParent > 0 && newParent != id) TakeNode(newParent)->children[id] = node;
}

// Files under the group id the vehicle carries now, whether or not such a group is registered. A
// vehicle may thus sit in a node without a group, where NodeVehicles lists it although HasNode
// says false.
void CVehicleBaseMgrImpl::FileVehicle(CVehicleBase* v) {
    CAutoLock hold(&m_lockGroupTree);
    TakeNode(v->GetGroup())->vehicles.Set(v->GetID(), v);
}

// Finds the node through the vehicle's current group, so it has to run before the group in the
// record changes; otherwise the old node would keep the pointer.
void CVehicleBaseMgrImpl::UnfileVehicle(CVehicleBase* v) {
    CAutoLock hold(&m_lockGroupTree);
    auto it = m_mapGroupTree.find(v->GetGroup());
    if (it == m_mapGroupTree.end()) return;
    it->second->vehicles.Erase(v->GetID(), v);
    DropNodeIfEmpty(v->GetGroup());
}

// --- vehicles ----------------------------------------------------------------

void CVehicleBaseMgrImpl::MergeVehicles(std::map<int, CVehicleBase*> vehicles, bool append) {
    CAutoLock hold(&m_lockVehicle);
    // Held to the end of the merge, so lookups through the vehicle index wait and never see a
    // half-merged registry. The map was passed by value, so dropping entries below leaves the
    // caller's map alone.
    CExclusiveLock index(m_lockVehicleIndex);

    // One vehicle per IDNO: the lowest id of the array keeps it. In append
    // mode a vehicle that stays registered keeps its IDNO too.
    std::set<std::string> claimed;
    for (auto it = vehicles.begin(); it != vehicles.end();) {
        const std::string key = VehicleKey(it->second);
        // The map is in id order, so the first claim is the lowest id. If 5 and 9 both bring "X",
        // 5 keeps it and 9 is left out.
        bool drop = !claimed.insert(key).second;
        if (drop) {
            Log("IDNO already claimed in the update, vehicle left out", it->first, key);
        } else if (append) {
            auto holder = m_mapVehicleIDNO.find(key);
            // A holder that is itself in the update does not block the newcomer, as it may be
            // about to give up this IDNO.
            if (holder != m_mapVehicleIDNO.end() && holder->second->GetID() != it->first &&
                !vehicles.count(holder->second->GetID())) {
                Log("IDNO held by a registered vehicle, not registered", it->first, key);
                drop = true;
            }
        }
        it = drop ? vehicles.erase(it) : std::next(it);
    }

    // Tracked once the update holds what will be registered, before the
    // registry changes: a vehicle left out is not reported as added.
    if (!append && m_bTrackChange) ChangeTracker::GetInstance()->TrackVehicleChanges(*this, vehicles);
    // A vehicle dropped above as a duplicate counts as absent here, so a full update removes it if
    // it was registered.
    if (!append) RemoveAbsentVehicles(vehicles);

    // All old keys go before new ones come, so two vehicles may swap IDNOs;
    // all devices leave the index before any enter, so a device moved
    // between vehicles is indexed under its new vehicle.
    std::vector<std::pair<CVehicleBase*, CVehicleBase*>> updated;  // registry, host
    // First pass, taking old keys and devices out. If 1 has "A" and 2 has "B" and they swap, both
    // keys go here, and the second pass enters "B" for 1 and "A" for 2. In one pass, "B" would
    // still belong to 2 when 1 asks for it.
    for (const auto& [id, host] : vehicles) {
        auto it = m_mapVehicle.find(id);
        if (it == m_mapVehicle.end()) continue;
        CVehicleBase* reg = it->second;
        updated.emplace_back(reg, host);
        const std::string oldKey = VehicleKey(reg);
        if (oldKey != VehicleKey(host)) {
            auto entry = m_mapVehicleIDNO.find(oldKey);
            // The entry is erased only if it is this vehicle's own, so another vehicle's key
            // survives.
            if (entry != m_mapVehicleIDNO.end() && entry->second == reg) {
                m_idxVehicleIDNO.Erase(oldKey);
                m_mapVehicleIDNO.erase(entry);
            }
        }
        UnindexDevices(reg);
    }

    // Both passes walk the same sorted map, so the updated pairs come up in order and one counter
    // replaces a second lookup by id.
    size_t next = 0;
    for (const auto& [id, host] : vehicles) {
        if (next < updated.size() && updated[next].second == host) {
            CVehicleBase* reg = updated[next++].first;
            const std::string key = VehicleKey(host);
            // The registered vehicle still has its old record at this point. The comparison has to
            // come before SetDevInfoClientFrom, and it matches the one in the first pass that
            // decided whether the old key was erased.
            if (key != VehicleKey(reg)) {
                const auto [entry, added] = m_mapVehicleIDNO.emplace(key, reg);
                if (added)
                    m_idxVehicleIDNO.Insert(entry->first, reg);
                else
                    Log("IDNO taken while merging", id, key);  // cannot happen after the checks above
            }
            if (reg->GetGroup() != host->GetGroup()) {
                // Unfiled under the old group, filed under the new one, with the record replaced
                // in between, because both calls read the group from the vehicle.
                UnfileVehicle(reg);
                reg->SetDevInfoClientFrom(host);
                FileVehicle(reg);
            } else {
                reg->SetDevInfoClientFrom(host);
            }
            _GPSVehicleState st;
            host->CopyVehiRunning(&st);
            reg->UpdateVehiRunning(&st, 1);
            reg->SetOnline(host->GetOnline());
            ReplaceDevices(reg, host);
            // Comes after ReplaceDevices so that the new clones are indexed; the old devices left
            // the index in the first pass.
            IndexDevices(reg);
            ClassifyVehicleStatus(reg);
            continue;
        }
        CVehicleBase* clone = CloneVehicle(host);
        if (!clone) continue;
        const std::string key = VehicleKey(clone);
        const auto [entry, added] = m_mapVehicleIDNO.emplace(key, clone);
        if (!added) {
            Log("IDNO held by another vehicle, not registered", id, key);
            // The refused clone is in no map, index or tree node yet, so releasing it is all the
            // cleanup needed.
            ReleaseVehicle(clone);
            continue;
        }
        m_idxVehicleIDNO.Insert(entry->first, clone);
        // id is not registered (updated vehicles took the branch above).
        m_mapVehicle[id] = clone;
        m_idxVehicle.Erase(id);
        m_idxVehicle.Insert(id, clone);
        // From here on FindVehiclesByAddress accepts the address. RemoveAbsentVehicles and
        // ClearRegistry take it out again before they release the vehicle.
        m_vehicleAddresses.insert(clone);
        FileVehicle(clone);
        IndexDevices(clone);
        ClassifyVehicleStatus(clone);
    }
}

// Walks the IDNO map, through which registered vehicles are released. The caller holds the vehicle
// lock and the exclusive index lock. The order matters: UnindexDevices needs the device list,
// UnfileVehicle needs the group and id, and the release comes last.
void CVehicleBaseMgrImpl::RemoveAbsentVehicles(const std::map<int, CVehicleBase*>& vehicles) {
    for (auto it = m_mapVehicleIDNO.begin(); it != m_mapVehicleIDNO.end();) {
        CVehicleBase* v = it->second;
        const int id = v->GetID();
        if (vehicles.count(id)) {
            ++it;
            continue;
        }
        UnindexDevices(v);
        if (m_mapVehicle.erase(id)) m_idxVehicle.Erase(id);
        m_vehicleAddresses.erase(v);
        UnfileVehicle(v);
        RemoveStatusMask(id);
        // The index entry goes first, while the key string it was made from still exists in the
        // map.
        m_idxVehicleIDNO.Erase(it->first);
        it = m_mapVehicleIDNO.erase(it);
        v->ClearDevice();  // after the index let go, outside its lock
        ReleaseVehicle(v);
    }
}

// Returns null when the factory gives no vehicle, and the merge then skips that id. A device that
// cannot be created is left out without stopping the rest.
CVehicleBase* CVehicleBaseMgrImpl::CloneVehicle(CVehicleBase* host) {
    CVehicleBase* c = Factory()->CreateVehicleObject();
    if (!c) return nullptr;
    c->CopyVehicleState(host);
    for (CDevBase* d : host->CopyDevList())
        if (CDevBase* nd = CloneDevice(d)) c->AddDevice(nd);
    return c;
}

CDevBase* CVehicleBaseMgrImpl::CloneDevice(CDevBase* host) {
    // The record's own type: the kind does not follow the dispatch mode.
    CDevBase* d = Factory()->CreateDeviceObject(host->GetDeviceClient()->nDevType);
    if (!d) return nullptr;
    d->SetDeviceClient(host->GetDeviceClient());
    d->SetOnline(host->GetOnline());
    _GPSVehicleState st;
    host->CopyVehiRunning(&st);
    d->UpdateVehiRunning(&st, 1);
    return d;
}

// Builds all clones before ClearDevice, since the old devices must still be readable for their
// state. Only a list of one or two old devices is matched by id; with three or more, the clones
// keep just the host's state. The caller takes the old devices out of the index beforehand.
void CVehicleBaseMgrImpl::ReplaceDevices(CVehicleBase* reg, CVehicleBase* host) {
    const CVehicleBase::DevList old = reg->CopyDevList();
    std::vector<CDevBase*> clones;
    for (CDevBase* d : host->CopyDevList()) {
        CDevBase* nd = CloneDevice(d);
        if (!nd) continue;
        // The state of the device it replaces, when newer (one or two devices).
        if (old.size() == 1 || old.size() == 2) {
            for (CDevBase* o : old)
                if (o && o->GetID() == d->GetID()) {
                    _GPSVehicleState st;
                    o->CopyVehiRunning(&st);
                    nd->UpdateVehiRunning(&st, 1);
                    break;
                }
        }
        clones.push_back(nd);
    }
    reg->ClearDevice();
    for (CDevBase* nd : clones) reg->AddDevice(nd);
}

// --- the device index -------------------------------------------------------

void CVehicleBaseMgrImpl::IndexDevices(CVehicleBase* v) {
    const CVehicleBase::DevList list = v->CopyDevList();  // before the index lock
    CAutoLock hold(&m_lockDevice);
    CExclusiveLock index(m_lockDeviceIndex);
    for (CDevBase* d : list) {
        if (!d) continue;
        // One reference per device, however many of the three maps hold it. The insert succeeds
        // only the first time, so indexing a device again adds none.
        if (m_indexed.insert(d).second) d->AddRef();
        const std::string key = DeviceKey(d);
        // A second device of one IDNO leaves the first one's entry (and alias).
        const auto [entry, added] = m_mapDevIDNO.emplace(key, DevEntry{d, v});
        if (added) m_idxDevIDNO.Insert(entry->first, entry->second);
        // The two maps are filled independently. If devices 4 and 5 both have IDNO "A", "A" leads
        // to 4, while ids 4 and 5 each lead to their own device.
        const auto [byId, addedId] = m_mapDevice.emplace(d->GetID(), DevEntry{d, v});
        if (addedId) m_idxDevice.Insert(byId->first, byId->second);
        std::string lower = AsciiLower(key);
        if (lower == key) continue;
        // The alias stores the iterator of the main entry. When "AB1" and "Ab1" are both indexed,
        // the alias "ab1" stays with whichever came first.
        const auto [alias, addedAlias] = m_mapDevIDNOLower.emplace(std::move(lower), entry);
        if (addedAlias) m_idxDevIDNOLower.Insert(alias->first, entry->second);
    }
}

void CVehicleBaseMgrImpl::UnindexDevices(CVehicleBase* v) {
    const CVehicleBase::DevList list = v->CopyDevList();
    std::vector<CDevBase*> release;
    {
        CAutoLock hold(&m_lockDevice);
        CExclusiveLock index(m_lockDeviceIndex);
        for (CDevBase* d : list) {
            if (!d) continue;
            const std::string key = DeviceKey(d);
            auto byIdno = m_mapDevIDNO.find(key);
            // An entry is erased only if it names this very device. A second device with the same
            // IDNO never owned the entry, and removing it must leave the first one reachable.
            if (byIdno != m_mapDevIDNO.end() && byIdno->second.dev == d) {
                auto lower = m_mapDevIDNOLower.find(AsciiLower(key));
                // The alias goes before the main entry: it holds that entry's iterator, which this
                // comparison needs and which the erase below makes invalid.
                if (lower != m_mapDevIDNOLower.end() && lower->second == byIdno) {
                    m_idxDevIDNOLower.Erase(lower->first);
                    m_mapDevIDNOLower.erase(lower);
                }
                m_idxDevIDNO.Erase(key);
                m_mapDevIDNO.erase(byIdno);
            }
            auto byId = m_mapDevice.find(d->GetID());
            if (byId != m_mapDevice.end() && byId->second.dev == d) {
                m_idxDevice.Erase(byId->first);
                m_mapDevice.erase(byId);
            }
            // Devices whose reference was taken in IndexDevices are collected here and released
            // after the block, so no release runs under the device locks.
            if (m_indexed.erase(d)) release.push_back(d);
        }
    }
    for (CDevBase* d : release) ReleaseDevice(d);
}

// Tries the exact spelling, then the lower-case alias. With "Ab12" indexed, "Ab12" hits at once,
// while "AB12" and "ab12" both reach it through the alias "ab12". Takes no lock itself, so the
// caller must hold the device index lock while it searches and reads the entry.
const CVehicleBaseMgrImpl::DevEntry* CVehicleBaseMgrImpl::FindIndexedIDNO(const char* idno) const {
    if (!idno) return nullptr;
    const std::string_view key(idno);
    if (const DevEntry* e = m_idxDevIDNO.Find(key)) return e;
    // Only IDNOs that change when lower-cased have an alias: a key without
    // upper-case letters skips the copy.
    bool upper = false;
    for (char c : key) upper |= c >= 'A' && c <= 'Z';
    if (!upper) return m_idxDevIDNOLower.Find(key);
    return m_idxDevIDNOLower.Find(AsciiLower(std::string(key)));
}

// --- release of everything --------------------------------------------------

void CVehicleBaseMgrImpl::ClearRegistry() {
    {
        CAutoLock hold(&m_lockVehicle);
        CExclusiveLock index(m_lockVehicleIndex);
        decltype(m_mapVehicleIDNO) vehicles;
        m_idxVehicleIDNO.Clear();  // before the keys it points to
        m_idxVehicle.Clear();
        // Swapping moves the vehicles to a local map that keeps them until the devices, tree nodes
        // and status masks are gone; they are released at the end of the block.
        vehicles.swap(m_mapVehicleIDNO);
        m_mapVehicle.clear();
        m_vehicleAddresses.clear();
        // The index goes before the vehicles, so no lookup reaches a freed one.
        std::set<CDevBase*> indexed;
        {
            CAutoLock dev(&m_lockDevice);
            CExclusiveLock devIndex(m_lockDeviceIndex);
            m_idxDevIDNOLower.Clear();
            m_idxDevIDNO.Clear();
            m_idxDevice.Clear();
            m_mapDevIDNOLower.clear();  // before the entries its aliases point to
            m_mapDevIDNO.clear();
            m_mapDevice.clear();
            indexed.swap(m_indexed);
        }
        for (CDevBase* d : indexed) ReleaseDevice(d);
        std::map<int, GroupTreeNode*> nodes;
        {
            CAutoLock tree(&m_lockGroupTree);
            nodes.swap(m_mapGroupTree);
        }
        for (auto& [id, node] : nodes) {
            // Gives back the reference from FileGroup. The one that belongs to m_mapGroup follows
            // in the loop at the end.
            if (node->group) ReleaseGroup(node->group);
            delete node;
        }
        {
            CAutoLock stats(&m_lockStatistics);
            m_mapStatusMask.clear();
            ++m_maskErasures;
            for (int32_t& n : m_nStatistics) n = 0;
        }
        for (auto& [key, v] : vehicles) ReleaseVehicle(v);
    }
    // Taken only after the vehicle lock is released, so the two are never held together here.
    CAutoLock hold(&m_lockGroup);
    for (auto& [id, g] : m_mapGroup) ReleaseGroup(g);
    m_mapGroup.clear();
    m_groupAddresses.clear();
}

// --- single lookups -----------------------------------------------------------

CDevGroup* CVehicleBaseMgrImpl::FindGroupByID(int id) {
    CAutoLock hold(&m_lockGroup);
    auto it = m_mapGroup.find(id);
    return it == m_mapGroup.end() ? nullptr : it->second;
}

CString CVehicleBaseMgrImpl::GroupName(int id) {
    CAutoLock hold(&m_lockGroup);
    auto it = m_mapGroup.find(id);
    return it == m_mapGroup.end() ? CString() : it->second->GetGroupName();
}

// Climbs from the given group, itself included, to the first one for which IsLevelNot2Or3 is true.
// If 12 and its parent 4 fail the test and 4's parent 1 passes, the result is 1. Returns null when
// an id is not registered or comes up twice, which ends a cycle of parents.
CDevGroup* CVehicleBaseMgrImpl::FindCompanyGroup(int id) {
    CAutoLock hold(&m_lockGroup);
    std::set<int> passed;
    for (;;) {
        auto it = m_mapGroup.find(id);
        if (it == m_mapGroup.end() || !passed.insert(id).second) return nullptr;
        if (it->second->IsLevelNot2Or3()) return it->second;
        id = it->second->GetGroupClientInfo()->nParentID;
    }
}

CString CVehicleBaseMgrImpl::CompanyGroupName(int id) {
    // Both calls below take this lock again on the same thread, so it must be a lock that allows
    // re-entry. Holding it across them keeps the group registered between the two.
    CAutoLock hold(&m_lockGroup);
    CDevGroup* g = FindCompanyGroup(id);
    return g ? GroupName(g->GetGroupClientInfo()->nID) : CString();
}

// --- test views --------------------------------------------------------------

CVehicleBaseMgrImpl::Sizes CVehicleBaseMgrImpl::GetSizes() {
    Sizes s{};
    {
        CAutoLock hold(&m_lockVehicle);
        s.vehicleIdno = m_mapVehicleIDNO.size();
        s.vehicle = m_mapVehicle.size();
    }
    {
        CAutoLock hold(&m_lockDevice);
        s.devIdno = m_mapDevIDNO.size();
        s.device = m_mapDevice.size();
        s.devLower = m_mapDevIDNOLower.size();
    }
    {
        CAutoLock hold(&m_lockGroup);
        s.groups = m_mapGroup.size();
    }
    {
        CAutoLock hold(&m_lockGroupTree);
        s.nodes = m_mapGroupTree.size();
    }
    CAutoLock hold(&m_lockStatistics);
    s.masks = m_mapStatusMask.size();
    return s;
}

std::vector<int> CVehicleBaseMgrImpl::NodeVehicles(int groupId, bool subtree) {
    std::vector<int> ids;
    for (CVehicleFunc& v : CopyGroupVehicles(groupId, subtree)) ids.push_back(v.GetID());
    return ids;
}

std::vector<int> CVehicleBaseMgrImpl::NodeChildren(int groupId) {
    CAutoLock hold(&m_lockGroupTree);
    std::vector<int> out;
    auto it = m_mapGroupTree.find(groupId);
    if (it != m_mapGroupTree.end())
        for (const auto& [id, child] : it->second->children) out.push_back(id);
    return out;
}

bool CVehicleBaseMgrImpl::HasNode(int groupId) {
    CAutoLock hold(&m_lockGroupTree);
    auto it = m_mapGroupTree.find(groupId);
    return it != m_mapGroupTree.end() && it->second->group;
}

// --- lookups by address ---------------------------------------------------------

void CVehicleBaseMgrImpl::FindVehiclesByAddress(const void* const* addresses, size_t n, CVehicleFunc* out) {
    CAutoLock hold(&m_lockVehicle);
    for (size_t i = 0; i < n; ++i)
        if (m_vehicleAddresses.count(addresses[i]))
            out[i] = static_cast<CVehicleBase*>(const_cast<void*>(addresses[i]));
}

void CVehicleBaseMgrImpl::FindGroupsByAddress(const void* const* addresses, size_t n, GroupCopy* out) {
    CAutoLock hold(&m_lockGroup);
    for (size_t i = 0; i < n; ++i) {
        if (!m_groupAddresses.count(addresses[i])) continue;
        CDevGroup* g = static_cast<CDevGroup*>(const_cast<void*>(addresses[i]));
        out[i].found = true;
        // Copied under the lock, so the caller can read the record after the group has changed or
        // gone; found tells a filled entry from an untouched one.
        out[i].info = *g->GetGroupClientInfo();
        out[i].image = COMMONGROUP_GetGroupImage(g);
    }
}

// --- copies for the queries ----------------------------------------------------

std::vector<CVehicleFunc> CVehicleBaseMgrImpl::CopyVehicles() {
    CAutoLock hold(&m_lockVehicle);
    std::vector<CVehicleFunc> out;
    out.reserve(m_mapVehicle.size());
    // The handles are made while the lock is held, so no vehicle can be removed between being read
    // from the map and being referenced.
    for (const auto& [id, v] : m_mapVehicle) out.emplace_back(v);
    return out;
}

std::vector<CVehicleFunc> CVehicleBaseMgrImpl::CopyGroupVehicles(int groupId, bool subtree) {
    CAutoLock hold(&m_lockGroupTree);
    auto it = m_mapGroupTree.find(groupId);
    if (!subtree) {
        // One node's map is in id order already: no merge to make.
        std::vector<CVehicleFunc> out;
        if (it == m_mapGroupTree.end()) return out;
        // The array first, then the references. A large fleet's vehicles lie
        // on pages the address cache no longer holds, and each reference is
        // a locked write that waits for its page alone: plain loads of the
        // counts of a batch, in a loop of their own, take the pages at once.
        const std::vector<CVehicleBase*>& raw = it->second->vehicles.InOrder();
        constexpr size_t kBatch = 16;
        out.reserve(raw.size());
        int32_t counts = 0;
        for (size_t i = 0; i < raw.size(); i += kBatch) {
            const size_t end = std::min(raw.size(), i + kBatch);
            // With 40 vehicles the batches are 0 to 15, 16 to 31 and 32 to 39; min shortens the
            // last one.
            for (size_t k = i; k < end; ++k) counts += raw[k]->GetRefCount();
            for (size_t k = i; k < end; ++k) out.emplace_back(raw[k]);
        }
        // The sum itself is of no interest. Storing it gives the loads above a visible use, so the
        // compiler cannot drop them.
        m_touchSink.store(counts, std::memory_order_relaxed);
        return out;
    }
    // Keyed by id, so vehicles from many nodes come out in one id order and an id found in two
    // nodes appears once.
    std::map<int, CVehicleBase*> found;
    std::set<const GroupTreeNode*> seen;
    std::vector<const GroupTreeNode*> todo;
    if (it != m_mapGroupTree.end()) todo.push_back(it->second);
    while (!todo.empty()) {
        const GroupTreeNode* node = todo.back();
        todo.pop_back();
        if (!seen.insert(node).second) continue;  // cycles in the server's data end here
        found.insert(node->vehicles.ById().begin(), node->vehicles.ById().end());
        // Pushed in reverse because the stack hands out the last one first: children 3 and 5 are
        // pushed as 5, 3 and visited as 3, 5. The visiting order decides which vehicle stays if
        // two nodes hold the same id.
        for (auto child = node->children.rbegin(); child != node->children.rend(); ++child)
            todo.push_back(child->second);
    }
    std::vector<CVehicleFunc> out;
    out.reserve(found.size());
    for (const auto& [id, v] : found) out.emplace_back(v);
    return out;
}

std::vector<CDevFunc> CVehicleBaseMgrImpl::CopyDevices() {
    CAutoLock hold(&m_lockDevice);
    std::vector<CDevFunc> out;
    out.reserve(m_mapDevice.size());
    for (const auto& [id, e] : m_mapDevice) out.emplace_back(e.dev);
    return out;
}

std::vector<std::string> CVehicleBaseMgrImpl::CopyDeviceIDNOs() {
    CAutoLock hold(&m_lockDevice);
    std::vector<std::string> out;
    out.reserve(m_mapDevIDNO.size());
    for (const auto& [key, e] : m_mapDevIDNO) out.push_back(key);
    return out;
}

// Each group returned carries a reference that the caller has to release. The names, if asked for,
// are in the same order as the groups.
std::vector<CDevGroup*> CVehicleBaseMgrImpl::TakeTreeGroups(std::vector<CString>* names) {
    // A merge rewrites a group's record under the group lock: names are
    // copied under it.
    CAutoLock group(&m_lockGroup);
    CAutoLock hold(&m_lockGroupTree);
    std::vector<CDevGroup*> out;
    for (const auto& [id, node] : m_mapGroupTree)
        if (node->group) {
            node->group->AddRef();
            out.push_back(node->group);
            if (names) names->push_back(node->group->GetGroupName());
        }
    return out;
}

// Scans in id order, so of several groups whose names differ only in case the lowest id wins.
CDevGroup* CVehicleBaseMgrImpl::FindGroupByName(const WCHAR* name) {
    if (!name) return nullptr;
    CAutoLock hold(&m_lockGroup);
    for (const auto& [id, g] : m_mapGroup)
        if (g->GetGroupName().CompareNoCase(name) == 0) return g;
    return nullptr;
}

// Starts at the lowest registered id and jumps from company group to company group until there is
// no higher one. If 5 has parent 8, 8 fails the level test and has parent 9, and 9 passes with no
// registered parent, result goes from 5 to 9. An empty registry gives 0, and a group with id -1
// ends the climb.
int CVehicleBaseMgrImpl::LoginCompanyClimb() {
    CAutoLock hold(&m_lockGroup);
    int result = 0;
    std::set<int> passed;
    for (CDevGroup* g = m_mapGroup.empty() ? nullptr : m_mapGroup.begin()->second; g;) {
        const _tagGPSDEVGroupClient* info = g->GetGroupClientInfo();
        if (!passed.insert(info->nID).second) break;  // a cycle: the last id before the repeat
        result = info->nID;
        if (result == -1) break;
        g = FindCompanyGroup(info->nParentID);
    }
    return result;
}

CVehicleFunc CVehicleBaseMgrImpl::FindByNameRule(const CString& name, int code) {
    const std::string key = Utf16ToUtf8(std::u16string_view(name.GetString(), name.GetLength()));
    CVehicleFunc v;
    {
        CAutoLock hold(&m_lockVehicle);
        // Finds the first key not less than the name, and only that one vehicle is tested. For
        // "A1" with keys "A10" and "B2", it is the vehicle of "A10", returned only if its
        // GetDevStr text equals "A1" exactly. The keys are narrow strings, hence the conversion to
        // UTF-8 first.
        auto it = m_mapVehicleIDNO.lower_bound(key);
        if (it == m_mapVehicleIDNO.end()) return CVehicleFunc();
        v = it->second;
    }
    // The name is read on the handle, outside the lock.
    return v.GetDevStr(code, 0).Compare(name) == 0 ? v : CVehicleFunc();
}
