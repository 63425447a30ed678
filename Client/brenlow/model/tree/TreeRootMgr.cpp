/*
 * Keeps, for each tree control, the links between tree items and the ids they stand for, and turns
 * an item back into its vehicle, channel or group. CTreeRootMgr holds one reference-counted
 * CTreeRootData per control; Forward finds it and runs a method on it under the manager lock.
 * Inside the data, groups, vehicles, custom groups and push-to-talk groups have a lock each, taken
 * after the manager's. A control needs CreateTreeRootData before its setters store anything, and
 * each successful FindTreeRootData needs a matching FindUseFinish.
 */
#include "Client/brenlow/model/tree/TreeRootMgr.h"

#include <algorithm>
#include <iterator>
#include <vector>
#include <new>

#include "Client/brenlow/config/MapKeys.h"
#include "Client/brenlow/model/registry/VehicleBaseMgr.h"
#include "Client/brenlow/model/stores/DispatchBaseMgr.h"
#include "base/LogWriter.h"

namespace {

// Keeps the two maps inverse to each other: the id's old item and the
// item's old id lose their entries before the new pair goes in.
// Where key goes in the map: past the last key straight away (a fill's new
// items always, its ids often), else one walk.
template <class Map, class Key>
typename Map::iterator Place(Map& map, const Key& key) {
    // The result serves both as the place to look for an equal key and as the hint for inserting a
    // new one. The end iterator means the key is absent.
    if (map.empty() || map.key_comp()(std::prev(map.end())->first, key)) return map.end();
    return map.lower_bound(key);
}

// One walk of each map at most: a fill sets many new pairs.
void SetPair(TreeIdItemMap& ids, TreeItemIdMap& items, int id, HTREEITEM item) {
    // Moving id 5 from item A to item B adds B with 5, then finds 5 still at A, erases A from
    // items and points 5 at B.
    auto byItem = Place(items, item);
    if (byItem != items.end() && byItem->first == item) {
        if (byItem->second == id) return;  // the pair is there, so is its inverse
        // The item stood for another id, whose entry would otherwise still lead to it.
        ids.erase(byItem->second);
        byItem->second = id;
    } else {
        byItem = items.emplace_hint(byItem, item, id);
    }
    // Looked up only now, because the erase above could have removed the entry this iterator would
    // point to.
    auto byId = Place(ids, id);
    if (byId != ids.end() && byId->first == id) {
        if (byId->second != item) items.erase(byId->second);
        byId->second = item;
    } else {
        ids.emplace_hint(byId, id, item);
    }
}

void ErasePair(TreeIdItemMap& ids, TreeItemIdMap& items, int id) {
    auto it = ids.find(id);
    if (it == ids.end()) return;
    // The item side goes first, while the iterator that supplies its key is still valid.
    items.erase(it->second);
    ids.erase(it);
}

// A null item means removal, which is how the setters take an id out of the maps.
void SetOrErase(TreeIdItemMap& ids, TreeItemIdMap& items, int id, HTREEITEM item) {
    if (item)
        SetPair(ids, items, id, item);
    else
        ErasePair(ids, items, id);
}

uintptr_t ItemKey(HTREEITEM item) { return reinterpret_cast<uintptr_t>(item); }

// As SetOrErase on the ordered maps.
void SetOrErase(TreeVehicleItems& v, int id, HTREEITEM item) {
    if (item) {
        // The item's former id is dropped first, the id's former item next. After both steps
        // neither key is in either table, so the inserts cannot meet an existing entry.
        if (const int* old = v.ids.Find(ItemKey(item))) {
            if (*old == id) return;  // the pair is there, so is its inverse
            // The old id is read through the pointer before the entry it points into is erased.
            v.items.Erase(*old);
            v.ids.Erase(ItemKey(item));
        }
    }
    // This also serves removal: with a null item both sides of the id's pair go and nothing is
    // inserted.
    if (const HTREEITEM* old = v.items.Find(id)) {
        v.ids.Erase(ItemKey(*old));
        v.items.Erase(id);
    }
    if (!item) return;
    v.items.Insert(id, item);
    v.ids.Insert(ItemKey(item), id);
}

HTREEITEM ItemOf(const TreeIdItemMap& ids, int id) {
    auto it = ids.find(id);
    return it == ids.end() ? nullptr : it->second;
}

int IdOf(const TreeItemIdMap& items, HTREEITEM item) {
    auto it = items.find(item);
    // 0 stands for not found, so an item stored under id 0 cannot be told from an unknown one.
    return it == items.end() ? 0 : it->second;
}

CustomGroupNode* NodeOf(const std::map<int, CustomGroupNode*>& nodes, int id) {
    auto it = nodes.find(id);
    return it == nodes.end() ? nullptr : it->second;
}

HTREEITEM NodeItem(const std::map<int, CustomGroupNode*>& nodes, int id) {
    CustomGroupNode* node = NodeOf(nodes, id);
    return node ? node->item : nullptr;
}

// Creates the group's node on first use and only changes the item of an existing node, so its
// members survive. A null item deletes the node together with its member maps.
void SetNodeItem(std::map<int, CustomGroupNode*>& nodes, int id, HTREEITEM item) {
    auto it = nodes.find(id);
    if (!item) {
        if (it == nodes.end()) return;
        delete it->second;
        nodes.erase(it);
        return;
    }
    if (it == nodes.end()) {
        it = nodes.emplace(id, new CustomGroupNode).first;
        it->second->id = id;
    }
    it->second->item = item;
}

void DropNodes(std::map<int, CustomGroupNode*>& nodes) {
    // The map owns its nodes through plain pointers, so each is deleted before the entries are
    // cleared.
    for (auto& kv : nodes) delete kv.second;
    nodes.clear();
}

void SetMember(std::map<int, CustomGroupNode*>& nodes, int groupId, int memberId, HTREEITEM item) {
    // Without a node for the group the member is dropped silently; the group's item has to be set
    // first.
    if (CustomGroupNode* node = NodeOf(nodes, groupId)) SetOrErase(node->members, node->items, memberId, item);
}

HTREEITEM MemberItem(const std::map<int, CustomGroupNode*>& nodes, int groupId, int memberId) {
    CustomGroupNode* node = NodeOf(nodes, groupId);
    return node ? ItemOf(node->members, memberId) : nullptr;
}

// Nodes have no map from item to group, so this walks all of them; the caller holds the lock that
// guards them.
bool AnyNodeItem(const std::map<int, CustomGroupNode*>& nodes, HTREEITEM item) {
    for (const auto& kv : nodes)
        if (kv.second->item == item) return true;
    return false;
}

// One lookup per group, since each node keeps its own map from item to member.
bool AnyMemberItem(const std::map<int, CustomGroupNode*>& nodes, HTREEITEM item) {
    for (const auto& kv : nodes)
        if (kv.second->items.count(item)) return true;
    return false;
}

void NodeMembers(const std::map<int, CustomGroupNode*>& nodes, int groupId, int** out, int& count) {
    // For an unknown group out and count keep the values the caller gave them.
    if (CustomGroupNode* node = NodeOf(nodes, groupId)) MapKeysToArray(count, node->members, out);
}

}  // namespace

CTreeRootData::CTreeRootData() : m_impl(new CTreeRootDataImpl) {}

CTreeRootData::~CTreeRootData() {
    // The nodes are reached through m_impl, so they go before it.
    DropNodes(m_impl->customGroups);
    DropNodes(m_impl->pttGroups);
    delete m_impl;
}

void CTreeRootData::SetRootItem(HTREEITEM item) { m_impl->root = item; }
void CTreeRootData::SetPttRootItem(HTREEITEM item) { m_impl->pttRoot = item; }

void CTreeRootData::SetGroupItem(int id, HTREEITEM item) {
    // A root item is never recorded as a group, so setting one here has no effect. The roots are
    // read before the group lock is taken and are not guarded by it.
    if (item && (item == m_impl->root.load() || item == m_impl->pttRoot.load())) return;
    CAutoLock guard(&m_impl->groupLock);
    SetOrErase(m_impl->groupItems, m_impl->itemGroups, id, item);
}

void CTreeRootData::SetVehicleItem(int id, HTREEITEM item) {
    CAutoLock guard(&m_impl->vehicleLock);
    SetOrErase(m_impl->vehicles, id, item);
}

void CTreeRootData::SetVehicleItems(const std::pair<int, HTREEITEM>* pairs, size_t n) {
    if (!pairs || n == 0) return;
    CAutoLock guard(&m_impl->vehicleLock);
    TreeVehicleItems& v = m_impl->vehicles;
    // Both tables get room for the case that every pair is new, and the whole batch goes in under
    // one hold of the lock.
    v.items.Reserve(v.items.Size() + n);
    v.ids.Reserve(v.ids.Size() + n);
    for (size_t i = 0; i < n; ++i) SetOrErase(v, pairs[i].first, pairs[i].second);
}

void CTreeRootData::SetCustomGroupItem(int id, HTREEITEM item) {
    // -1 means any group in the custom group queries, so it cannot be a group's own id.
    if (id == -1) return;
    CAutoLock guard(&m_impl->customLock);
    SetNodeItem(m_impl->customGroups, id, item);
}

void CTreeRootData::SetPttGroupItem(int id, HTREEITEM item) {
    CAutoLock guard(&m_impl->pttLock);
    SetNodeItem(m_impl->pttGroups, id, item);
}

void CTreeRootData::SetCustomGroupVehicleItem(int groupId, int vehicleId, HTREEITEM item) {
    if (groupId == -1) return;
    CAutoLock guard(&m_impl->customLock);
    SetMember(m_impl->customGroups, groupId, vehicleId, item);
}

void CTreeRootData::SetPttMemberItem(int groupId, int memberId, HTREEITEM item) {
    CAutoLock guard(&m_impl->pttLock);
    SetMember(m_impl->pttGroups, groupId, memberId, item);
}

// A null item is never the root, even before one is set.
int CTreeRootData::IsRootItem(HTREEITEM item) { return item && item == m_impl->root.load() ? 1 : 0; }
int CTreeRootData::IsPttRootItem(HTREEITEM item) { return item && item == m_impl->pttRoot.load() ? 1 : 0; }

int CTreeRootData::IsGroupItem(HTREEITEM item) {
    CAutoLock guard(&m_impl->groupLock);
    return m_impl->itemGroups.count(item) ? 1 : 0;
}

int CTreeRootData::IsVehicleItem(HTREEITEM item) {
    CAutoLock guard(&m_impl->vehicleLock);
    return m_impl->vehicles.ids.Find(ItemKey(item)) ? 1 : 0;
}

int CTreeRootData::IsVehicleItemEx(HTREEITEM item) {
    // The locks for the two tests are taken one after the other, never together.
    return IsVehicleItem(item) || IsCustomGroupVehicleItem(item, -1) ? 1 : 0;
}

int CTreeRootData::IsCustomGroupItem(HTREEITEM item, int groupId) {
    if (!item) return 0;
    CAutoLock guard(&m_impl->customLock);
    // With -1 the item may belong to any custom group; otherwise only the named group's node is
    // compared.
    if (groupId == -1) return AnyNodeItem(m_impl->customGroups, item) ? 1 : 0;
    CustomGroupNode* node = NodeOf(m_impl->customGroups, groupId);
    return node && node->item == item ? 1 : 0;
}

int CTreeRootData::IsCustomGroupVehicleItem(HTREEITEM item, int groupId) {
    if (!item) return 0;
    CAutoLock guard(&m_impl->customLock);
    // With -1 the members of every custom group are searched.
    if (groupId == -1) return AnyMemberItem(m_impl->customGroups, item) ? 1 : 0;
    CustomGroupNode* node = NodeOf(m_impl->customGroups, groupId);
    return node && node->items.count(item) ? 1 : 0;
}

int CTreeRootData::IsPttGroupItem(HTREEITEM item) {
    if (!item) return 0;
    CAutoLock guard(&m_impl->pttLock);
    return AnyNodeItem(m_impl->pttGroups, item) ? 1 : 0;
}

int CTreeRootData::IsPttMemberItem(HTREEITEM item) {
    if (!item) return 0;
    CAutoLock guard(&m_impl->pttLock);
    return AnyMemberItem(m_impl->pttGroups, item) ? 1 : 0;
}

// Returns 1 for the root, 2 for a group, 3 for a vehicle, also one inside a custom group, and 4
// for a custom group. Anything else gives -1, push-to-talk items included. Each test locks on its
// own, so the answer is not one snapshot of all the maps.
int CTreeRootData::GetItemType(HTREEITEM item) {
    if (IsRootItem(item)) return 1;
    if (IsGroupItem(item)) return 2;
    if (IsVehicleItem(item)) return 3;
    if (IsCustomGroupItem(item, -1)) return 4;
    if (IsCustomGroupVehicleItem(item, -1)) return 3;
    return -1;
}

HTREEITEM CTreeRootData::FindRootItem() { return m_impl->root; }
HTREEITEM CTreeRootData::FindPttRootItem() { return m_impl->pttRoot; }

HTREEITEM CTreeRootData::FindGroupItem(int id) {
    CAutoLock guard(&m_impl->groupLock);
    return ItemOf(m_impl->groupItems, id);
}

HTREEITEM CTreeRootData::FindVehicleItem(int id) {
    CAutoLock guard(&m_impl->vehicleLock);
    const HTREEITEM* item = m_impl->vehicles.items.Find(id);
    return item ? *item : nullptr;
}

HTREEITEM CTreeRootData::FindCustomGroupItem(int id) {
    CAutoLock guard(&m_impl->customLock);
    return NodeItem(m_impl->customGroups, id);
}

HTREEITEM CTreeRootData::FindCustomGroupVehicleItem(int groupId, int vehicleId) {
    CAutoLock guard(&m_impl->customLock);
    if (groupId != -1) return MemberItem(m_impl->customGroups, groupId, vehicleId);
    // With -1 the groups are tried in ascending id, so a vehicle in groups 2 and 7 gives its item
    // under 2.
    for (const auto& kv : m_impl->customGroups)
        if (HTREEITEM item = ItemOf(kv.second->members, vehicleId)) return item;
    return nullptr;
}

HTREEITEM CTreeRootData::FindPttGroupItem(int id) {
    CAutoLock guard(&m_impl->pttLock);
    return NodeItem(m_impl->pttGroups, id);
}

HTREEITEM CTreeRootData::FindPttMemberItem(int groupId, int memberId) {
    CAutoLock guard(&m_impl->pttLock);
    return MemberItem(m_impl->pttGroups, groupId, memberId);
}

int CTreeRootData::GetItemVehiID(HTREEITEM item) {
    CAutoLock guard(&m_impl->vehicleLock);
    const int* id = m_impl->vehicles.ids.Find(ItemKey(item));
    return id ? *id : 0;
}

int CTreeRootData::GetCustomItemVehiID(HTREEITEM item, int groupId) {
    if (!item) return 0;
    CAutoLock guard(&m_impl->customLock);
    if (groupId != -1) {
        CustomGroupNode* node = NodeOf(m_impl->customGroups, groupId);
        return node ? IdOf(node->items, item) : 0;
    }
    for (const auto& kv : m_impl->customGroups) {
        // Uses the iterator instead of IdOf, so a member stored with id 0 ends the search as a
        // match.
        auto it = kv.second->items.find(item);
        if (it != kv.second->items.end()) return it->second;
    }
    return 0;
}

int CTreeRootData::GetItemVehiIDEx(HTREEITEM item) {
    int id = GetItemVehiID(item);
    // The ordinary vehicle items are asked first; 0 there leads on to the custom groups.
    return id ? id : GetCustomItemVehiID(item, -1);
}

int CTreeRootData::GetGroupID(HTREEITEM item) {
    CAutoLock guard(&m_impl->groupLock);
    return IdOf(m_impl->itemGroups, item);
}

void CTreeRootData::GetAllGroupID(int** out, int& count) {
    CAutoLock guard(&m_impl->groupLock);
    MapKeysToArray(count, m_impl->groupItems, out);
}

void CTreeRootData::GetAllVehicleID(int** out, int& count) {
    std::vector<int> ids;
    {
        // The lock covers only the copying. Sorting and building the caller's array work on the
        // copy.
        CAutoLock guard(&m_impl->vehicleLock);
        ids.reserve(m_impl->vehicles.items.Size());
        m_impl->vehicles.items.ForEach([&](int id, HTREEITEM) { ids.push_back(id); });
    }
    std::sort(ids.begin(), ids.end());
    SortedKeysToArray(count, ids, out);
}

void CTreeRootData::GetAllCustomGroupID(int** out, int& count) {
    CAutoLock guard(&m_impl->customLock);
    MapKeysToArray(count, m_impl->customGroups, out);
}

void CTreeRootData::GetAllCustomGroupVehicleID(int groupId, int** out, int& count) {
    CAutoLock guard(&m_impl->customLock);
    NodeMembers(m_impl->customGroups, groupId, out, count);
}

void CTreeRootData::GetAllPttGroupID(int** out, int& count) {
    CAutoLock guard(&m_impl->pttLock);
    MapKeysToArray(count, m_impl->pttGroups, out);
}

void CTreeRootData::GetAllPttMemberID(int groupId, int** out, int& count) {
    CAutoLock guard(&m_impl->pttLock);
    NodeMembers(m_impl->pttGroups, groupId, out, count);
}

// Empties groups, vehicles and custom groups, each under its own lock. The root items and the
// push-to-talk groups stay.
void CTreeRootData::ClearAllData() {
    {
        CAutoLock guard(&m_impl->groupLock);
        m_impl->groupItems.clear();
        m_impl->itemGroups.clear();
    }
    {
        CAutoLock guard(&m_impl->vehicleLock);
        m_impl->vehicles.items.Clear();
        m_impl->vehicles.ids.Clear();
    }
    CAutoLock guard(&m_impl->customLock);
    DropNodes(m_impl->customGroups);
}

// The manager's private state. Find takes no lock itself, so callers hold the block's lock around
// it and for as long as they use the result without a reference.
struct CTreeRootMgr::Block {
    CMutexLock lock;
    std::map<CTreeCtrl*, CTreeRootData*> trees;

    CTreeRootData* Find(CTreeCtrl* tree) const {
        auto it = trees.find(tree);
        return it == trees.end() ? nullptr : it->second;
    }
};

CTreeRootMgr::CTreeRootMgr() : m_block(new Block) {}

CTreeRootMgr::~CTreeRootMgr() {
    // Gives up the map's own reference to each control's data. Data that a FindTreeRootData caller
    // still holds lives on until that caller finishes.
    for (auto& kv : m_block->trees) FindUseFinish(kv.second);
    delete m_block;
}

int CTreeRootMgr::CreateTreeRootData(CTreeCtrl* tree) {
    CAutoLock guard(&m_block->lock);
    // A control that already has data is refused and logged just like a failed allocation; its
    // existing maps are left untouched.
    if (!m_block->Find(tree)) {
        CTreeRootData* data = new (std::nothrow) CTreeRootData;
        if (data) {
            // This first reference belongs to the map.
            data->m_refCount = 1;
            m_block->trees[tree] = data;
            return 1;
        }
    }
    WriteLog(GetLogWriter(), 2, u"%s ret:false", u"CTreeRootMgr::CreateTreeRootData");
    return 0;
}

void CTreeRootMgr::DeleteTreeRootData(CTreeCtrl* tree) {
    CAutoLock guard(&m_block->lock);
    auto it = m_block->trees.find(tree);
    if (it == m_block->trees.end()) return;
    CTreeRootData* data = it->second;
    // Out of the map before the reference is dropped, so no new lookup can find the data. The
    // count was 2 if a fill holds it too: it falls to 1 here and the fill's FindUseFinish frees
    // it.
    m_block->trees.erase(it);
    FindUseFinish(data);
}

CTreeRootData* CTreeRootMgr::FindTreeRootData(CTreeCtrl* tree) {
    CAutoLock guard(&m_block->lock);
    CTreeRootData* data = m_block->Find(tree);
    // Counted under the manager lock, so DeleteTreeRootData cannot free the data between the
    // lookup and the increment.
    if (data) data->m_refCount.fetch_add(1);
    return data;
}

void CTreeRootMgr::FindUseFinish(CTreeRootData*& data) {
    if (!data) return;
    // fetch_sub returns the count before the subtraction, so 1 marks the last holder. The caller's
    // pointer is nulled only in that case; otherwise it keeps its value but no longer stands for a
    // reference.
    if (data->m_refCount.fetch_sub(1) == 1) {
        delete data;
        data = nullptr;
    }
}

template <class R, class F>
R CTreeRootMgr::Forward(CTreeCtrl* tree, R none, F&& call) {
    // Holding the manager lock for the whole call keeps the data alive without a reference. The
    // call must not come back into the manager for the lock order to stay manager first, then
    // data.
    CAutoLock guard(&m_block->lock);
    CTreeRootData* data = m_block->Find(tree);
    return data ? call(*data) : none;
}

template <class F>
void CTreeRootMgr::Forward(CTreeCtrl* tree, F&& call) {
    CAutoLock guard(&m_block->lock);
    // For a control without data nothing runs, so output arguments stay as they were.
    if (CTreeRootData* data = m_block->Find(tree)) call(*data);
}

// Defines a manager method that passes its arguments to the CTreeRootData method of the same name.
#define TREE_SET(name, params, args)                                                              \
    void CTreeRootMgr::name(CTreeCtrl* tree, params) {                                            \
        Forward(tree, [&](CTreeRootData& d) { d.name args; });                                   \
    }
// The cast makes the fallback the method's own return type, so Forward deduces HTREEITEM and not
// the type of nullptr.
#define TREE_ASK(type, none, name, params, args)                                                  \
    type CTreeRootMgr::name(CTreeCtrl* tree, params) {                                            \
        return Forward(tree, static_cast<type>(none), [&](CTreeRootData& d) { return d.name args; }); \
    }
// A separate form for methods with no argument after the control, where an empty params would
// leave a trailing comma.
#define TREE_ASK0(type, none, name)                                                               \
    type CTreeRootMgr::name(CTreeCtrl* tree) {                                                    \
        return Forward(tree, static_cast<type>(none), [&](CTreeRootData& d) { return d.name(); }); \
    }
// Wraps a parameter list that contains commas, so the macros take it as one argument.
#define P(...) __VA_ARGS__

// For a control without data the setters do nothing, the queries return the listed fallback, and
// the GetAll methods leave out and count unchanged.
TREE_SET(SetRootItem, HTREEITEM item, (item))
TREE_SET(SetGroupItem, P(int id, HTREEITEM item), (id, item))
TREE_SET(SetVehicleItem, P(int id, HTREEITEM item), (id, item))
TREE_SET(SetCustomGroupItem, P(int id, HTREEITEM item), (id, item))
TREE_SET(SetCustomGroupVehicleItem, P(int groupId, int vehicleId, HTREEITEM item), (groupId, vehicleId, item))
TREE_SET(SetPttRootItem, HTREEITEM item, (item))
TREE_SET(SetPttGroupItem, P(int id, HTREEITEM item), (id, item))
TREE_SET(SetPttMemberItem, P(int groupId, int memberId, HTREEITEM item), (groupId, memberId, item))
TREE_ASK(int, 0, IsRootItem, HTREEITEM item, (item))
TREE_ASK(int, 0, IsGroupItem, HTREEITEM item, (item))
TREE_ASK(int, 0, IsVehicleItem, HTREEITEM item, (item))
TREE_ASK(int, 0, IsVehicleItemEx, HTREEITEM item, (item))
TREE_ASK(int, 0, IsCustomGroupItem, P(HTREEITEM item, int groupId), (item, groupId))
TREE_ASK(int, 0, IsCustomGroupVehicleItem, P(HTREEITEM item, int groupId), (item, groupId))
TREE_ASK(int, 0, IsPttRootItem, HTREEITEM item, (item))
TREE_ASK(int, 0, IsPttGroupItem, HTREEITEM item, (item))
TREE_ASK(int, 0, IsPttMemberItem, HTREEITEM item, (item))
TREE_ASK(int, -1, GetItemType, HTREEITEM item, (item))
TREE_ASK0(HTREEITEM, nullptr, FindRootItem)
TREE_ASK(HTREEITEM, nullptr, FindGroupItem, int id, (id))
TREE_ASK(HTREEITEM, nullptr, FindVehicleItem, int id, (id))
TREE_ASK(HTREEITEM, nullptr, FindCustomGroupItem, int id, (id))
TREE_ASK(HTREEITEM, nullptr, FindCustomGroupVehicleItem, P(int groupId, int vehicleId), (groupId, vehicleId))
TREE_ASK0(HTREEITEM, nullptr, FindPttRootItem)
TREE_ASK(HTREEITEM, nullptr, FindPttGroupItem, int id, (id))
TREE_ASK(HTREEITEM, nullptr, FindPttMemberItem, P(int groupId, int memberId), (groupId, memberId))
TREE_SET(GetAllGroupID, P(int** out, int& count), (out, count))
TREE_SET(GetAllVehicleID, P(int** out, int& count), (out, count))
TREE_SET(GetAllCustomGroupID, P(int** out, int& count), (out, count))
TREE_SET(GetAllCustomGroupVehicleID, P(int groupId, int** out, int& count), (groupId, out, count))
TREE_SET(GetAllPttGroupID, P(int** out, int& count), (out, count))
TREE_SET(GetAllPttMemberID, P(int groupId, int** out, int& count), (groupId, out, count))

#undef TREE_SET
#undef TREE_ASK
#undef TREE_ASK0
#undef P

int CTreeRootMgr::ItemVehicle(CTreeCtrl* tree, HTREEITEM item, bool& pttMember) {
    // Set only when the item has no vehicle id, so callers test the id first and then this flag.
    // Both answers come from one hold of the manager lock.
    pttMember = false;
    return Forward(tree, 0, [&](CTreeRootData& d) {
        int id = d.GetItemVehiIDEx(item);
        if (!id) pttMember = d.IsPttMemberItem(item) != 0;
        return id;
    });
}

// The registry and the dispatch manager are asked with the manager lock
// released: they take locks of their own.
CVehicleFunc CTreeRootMgr::GetVehicle(CTreeCtrl* tree, HTREEITEM item) {
    bool ptt = false;
    const int id = ItemVehicle(tree, item, ptt);
    if (id) return CVehicleBaseMgr::GetInstance()->FindVehicleByID(id);
    if (ptt) {
        // The fill stores the member id in the member's item and the group id in its parent, so
        // both are read from the control.
        const int group = static_cast<int>(tree->GetItemData(tree->GetParentItem(item)));
        return CDispatchBaseMgr::GetInstance()->GetVehicle(group, static_cast<int>(tree->GetItemData(item)));
    }
    return CVehicleFunc();
}

CVehicleFunc CTreeRootMgr::GetVehicleChn(CTreeCtrl* tree, HTREEITEM item, int& channel) {
    channel = -1;
    // Tested here because the control itself is asked for the parent before any map lookup could
    // fail.
    if (!tree) return CVehicleFunc();
    HTREEITEM parent = tree->GetNextItem(item, TVGN_PARENT);
    bool ptt = false;
    // The parent decides: a channel sits directly under a vehicle or a member. A top-level item
    // has no parent and yields an empty handle with channel -1.
    const int id = parent ? ItemVehicle(tree, parent, ptt) : 0;
    if (id) {
        channel = static_cast<int>(tree->GetItemData(item));
        return CVehicleBaseMgr::GetInstance()->FindVehicleByID(id);
    }
    if (ptt) {
        channel = static_cast<int>(tree->GetItemData(item));
        // Three levels are involved here: the channel is the item, the member its parent, the
        // group its grandparent.
        const int group = static_cast<int>(tree->GetItemData(tree->GetNextItem(parent, TVGN_PARENT)));
        return CDispatchBaseMgr::GetInstance()->GetVehicle(group, static_cast<int>(tree->GetItemData(parent)));
    }
    return CVehicleFunc();
}

CVehicleFunc CTreeRootMgr::GetVehicleChnFromItem(CTreeCtrl* tree, HTREEITEM item, int& channel) {
    channel = -1;
    bool ptt = false;
    // A vehicle or member item answers for itself and leaves channel at -1; any other item is
    // tried as a channel of its parent.
    if (ItemVehicle(tree, item, ptt) || ptt) return GetVehicle(tree, item);
    return GetVehicleChn(tree, item, channel);
}

CDevGroup* CTreeRootMgr::GetGroup(CTreeCtrl* tree, HTREEITEM item) {
    // Only the id is read under the manager lock; the registry is asked after it is released.
    const int id = Forward(tree, 0, [&](CTreeRootData& d) { return d.GetGroupID(item); });
    return id ? CVehicleBaseMgr::GetInstance()->FindDvsGroupByID(id) : nullptr;
}
