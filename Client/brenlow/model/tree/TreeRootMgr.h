// Item maps of the host's tree controls: for each filled control, the items
// of groups, vehicles, custom groups and push-to-talk groups and their ids,
// both ways, so the host finds the item of a changed vehicle or what stands
// behind a clicked item. CTreeRootMgr keeps one CTreeRootData per control
// and hands it out counted; its forwarders work through the control alone.
#pragma once
#include <atomic>
#include <cstdint>
#include <cstddef>
#include <map>
#include <utility>

#include "Client/brenlow/brenlow_api.h"
#include "Client/brenlow/model/objects/VehicleFunc.h"
#include "Client/brenlow/model/registry/FlatIndex.h"
#include "base/MutexLock.h"
#include "base/StaticObject.h"
#include "platform/ui.h"

class CDevGroup;

// Items ordered as unsigned values.
struct TreeItemLess {
    bool operator()(HTREEITEM a, HTREEITEM b) const {
        return reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b);
    }
};
using TreeIdItemMap = std::map<int, HTREEITEM>;
using TreeItemIdMap = std::map<HTREEITEM, int, TreeItemLess>;

// One custom group or push-to-talk group: its item and its members' items.
struct CustomGroupNode {
    int id = 0;
    HTREEITEM item = nullptr;
    TreeIdItemMap members;
    TreeItemIdMap items;
};

// The fleet's vehicle items both ways, for a large fleet's refill: hashed,
// so setting 100,000 pairs allocates nothing per pair and clearing frees
// two arrays; an ordered map made a node a pair and walked them all again
// to free them. The ids go out sorted when asked for.
struct TreeVehicleItems {
    FlatIndex<int, HTREEITEM> items;  // by vehicle id
    FlatIndex<uintptr_t, int> ids;    // by item
};

struct CTreeRootDataImpl {
    std::atomic<HTREEITEM> root{nullptr};
    std::atomic<HTREEITEM> pttRoot{nullptr};
    CMutexLock groupLock;
    TreeIdItemMap groupItems;
    TreeItemIdMap itemGroups;
    CMutexLock vehicleLock;
    TreeVehicleItems vehicles;
    CMutexLock customLock;
    std::map<int, CustomGroupNode*> customGroups;
    CMutexLock pttLock;
    std::map<int, CustomGroupNode*> pttGroups;
};

class BRENLOW_API CTreeRootData {
public:
    CTreeRootData(const CTreeRootData&) = delete;
    CTreeRootData& operator=(const CTreeRootData&) = delete;

    void SetRootItem(HTREEITEM item);
    void SetPttRootItem(HTREEITEM item);
    // A null item erases the id's entries; a new item replaces the id's old
    // one and takes the item from any id that had it.
    void SetGroupItem(int id, HTREEITEM item);
    void SetVehicleItem(int id, HTREEITEM item);
    // As SetVehicleItem for each pair in order, under one lock.
    void SetVehicleItems(const std::pair<int, HTREEITEM>* pairs, size_t n);
    // A null item drops the group with its members; id -1 is no custom group.
    void SetCustomGroupItem(int id, HTREEITEM item);
    void SetPttGroupItem(int id, HTREEITEM item);
    // Only for a group that has its node; replaces as SetVehicleItem does.
    void SetCustomGroupVehicleItem(int groupId, int vehicleId, HTREEITEM item);
    void SetPttMemberItem(int groupId, int memberId, HTREEITEM item);

    int IsRootItem(HTREEITEM item);
    int IsPttRootItem(HTREEITEM item);
    int IsGroupItem(HTREEITEM item);
    int IsVehicleItem(HTREEITEM item);
    // A vehicle item of the fleet or of any custom group.
    int IsVehicleItemEx(HTREEITEM item);
    // groupId -1: of any custom group.
    int IsCustomGroupItem(HTREEITEM item, int groupId = -1);
    int IsCustomGroupVehicleItem(HTREEITEM item, int groupId = -1);
    int IsPttGroupItem(HTREEITEM item);
    int IsPttMemberItem(HTREEITEM item);
    // 1 root, 2 group, 3 vehicle (of the fleet or a custom group), 4 custom
    // group; -1 anything else.
    int GetItemType(HTREEITEM item);

    HTREEITEM FindRootItem();
    HTREEITEM FindPttRootItem();
    HTREEITEM FindGroupItem(int id);
    HTREEITEM FindVehicleItem(int id);
    HTREEITEM FindCustomGroupItem(int id);
    // groupId -1: from the custom group of lowest id that has the vehicle.
    HTREEITEM FindCustomGroupVehicleItem(int groupId, int vehicleId);
    HTREEITEM FindPttGroupItem(int id);
    HTREEITEM FindPttMemberItem(int groupId, int memberId);

    // 0 when the item is none of these.
    int GetItemVehiID(HTREEITEM item);
    int GetCustomItemVehiID(HTREEITEM item, int groupId = -1);
    int GetItemVehiIDEx(HTREEITEM item);
    int GetGroupID(HTREEITEM item);

    // Ascending ids; count is set, *out gets a new array (freed with
    // BRENLOW_Release) when there are ids and out is given. A group id
    // without a node leaves both.
    void GetAllGroupID(int** out, int& count);
    void GetAllVehicleID(int** out, int& count);
    void GetAllCustomGroupID(int** out, int& count);
    void GetAllCustomGroupVehicleID(int groupId, int** out, int& count);
    void GetAllPttGroupID(int** out, int& count);
    void GetAllPttMemberID(int groupId, int** out, int& count);

private:
    friend class CTreeRootMgr;
    friend struct TreeRootDataAccess;  // tests
    CTreeRootData();
    ~CTreeRootData();
    // Empties the group, vehicle and custom-group maps; the push-to-talk
    // maps and the root items stay.
    void ClearAllData();

    std::atomic<int32_t> m_refCount{0};
    CTreeRootDataImpl* m_impl;
};

class BRENLOW_API CTreeRootMgr : public CStaticObject<CTreeRootMgr> {
public:
    CTreeRootMgr();
    virtual ~CTreeRootMgr();
    CTreeRootMgr(const CTreeRootMgr&) = delete;
    CTreeRootMgr& operator=(const CTreeRootMgr&) = delete;

    // 1 when made and registered; 0 (logged) when the control has one.
    int CreateTreeRootData(CTreeCtrl* tree);
    // Gives back the manager's reference; holders keep theirs.
    void DeleteTreeRootData(CTreeCtrl* tree);
    // With one more reference, ended by FindUseFinish; null when none.
    CTreeRootData* FindTreeRootData(CTreeCtrl* tree);
    // The last reference frees the data and nulls the pointer.
    void FindUseFinish(CTreeRootData*& data);

    void SetRootItem(CTreeCtrl* tree, HTREEITEM item);
    void SetGroupItem(CTreeCtrl* tree, int id, HTREEITEM item);
    void SetVehicleItem(CTreeCtrl* tree, int id, HTREEITEM item);
    void SetCustomGroupItem(CTreeCtrl* tree, int id, HTREEITEM item);
    void SetCustomGroupVehicleItem(CTreeCtrl* tree, int groupId, int vehicleId, HTREEITEM item);
    void SetPttRootItem(CTreeCtrl* tree, HTREEITEM item);
    void SetPttGroupItem(CTreeCtrl* tree, int id, HTREEITEM item);
    void SetPttMemberItem(CTreeCtrl* tree, int groupId, int memberId, HTREEITEM item);
    int IsRootItem(CTreeCtrl* tree, HTREEITEM item);
    int IsGroupItem(CTreeCtrl* tree, HTREEITEM item);
    int IsVehicleItem(CTreeCtrl* tree, HTREEITEM item);
    int IsVehicleItemEx(CTreeCtrl* tree, HTREEITEM item);
    int IsCustomGroupItem(CTreeCtrl* tree, HTREEITEM item, int groupId = -1);
    int IsCustomGroupVehicleItem(CTreeCtrl* tree, HTREEITEM item, int groupId = -1);
    int IsPttRootItem(CTreeCtrl* tree, HTREEITEM item);
    int IsPttGroupItem(CTreeCtrl* tree, HTREEITEM item);
    int IsPttMemberItem(CTreeCtrl* tree, HTREEITEM item);
    int GetItemType(CTreeCtrl* tree, HTREEITEM item);
    HTREEITEM FindRootItem(CTreeCtrl* tree);
    HTREEITEM FindGroupItem(CTreeCtrl* tree, int id);
    HTREEITEM FindVehicleItem(CTreeCtrl* tree, int id);
    HTREEITEM FindCustomGroupItem(CTreeCtrl* tree, int id);
    HTREEITEM FindCustomGroupVehicleItem(CTreeCtrl* tree, int groupId, int vehicleId);
    HTREEITEM FindPttRootItem(CTreeCtrl* tree);
    HTREEITEM FindPttGroupItem(CTreeCtrl* tree, int id);
    HTREEITEM FindPttMemberItem(CTreeCtrl* tree, int groupId, int memberId);
    void GetAllGroupID(CTreeCtrl* tree, int** out, int& count);
    void GetAllVehicleID(CTreeCtrl* tree, int** out, int& count);
    void GetAllCustomGroupID(CTreeCtrl* tree, int** out, int& count);
    void GetAllCustomGroupVehicleID(CTreeCtrl* tree, int groupId, int** out, int& count);
    void GetAllPttGroupID(CTreeCtrl* tree, int** out, int& count);
    void GetAllPttMemberID(CTreeCtrl* tree, int groupId, int** out, int& count);

    // The vehicle of a vehicle or push-to-talk member item.
    CVehicleFunc GetVehicle(CTreeCtrl* tree, HTREEITEM item);
    // Of a channel item: its parent's vehicle, channel the item's data
    // (-1 and an empty handle for any other item).
    CVehicleFunc GetVehicleChn(CTreeCtrl* tree, HTREEITEM item, int& channel);
    // A vehicle or member item as GetVehicle (channel -1), else a channel.
    CVehicleFunc GetVehicleChnFromItem(CTreeCtrl* tree, HTREEITEM item, int& channel);
    CDevGroup* GetGroup(CTreeCtrl* tree, HTREEITEM item);

private:
    struct Block;
    template <class R, class F>
    FLEET_HIDDEN R Forward(CTreeCtrl* tree, R none, F&& call);
    template <class F>
    FLEET_HIDDEN void Forward(CTreeCtrl* tree, F&& call);
    // The vehicle id of the item and whether it is a push-to-talk member.
    FLEET_HIDDEN int ItemVehicle(CTreeCtrl* tree, HTREEITEM item, bool& pttMember);
    Block* m_block;
};
STATIC_OBJECT_DECLARE(BRENLOW_API, CTreeRootMgr);
