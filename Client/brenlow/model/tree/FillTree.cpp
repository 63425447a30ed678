#include "Client/brenlow/model/tree/FillTree.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

#include "Client/Network/quorlin/quorlin_api.h"
#include "Client/brenlow/config/HostCallbackTable.h"
#include "Client/brenlow/config/MgrAppInfo.h"
#include "Client/brenlow/config/SvrVer.h"
#include "Client/brenlow/model/registry/VehicleBaseMgr.h"
#include "Client/brenlow/model/registry/VehicleBaseMgrImpl.h"
#include "Client/brenlow/model/status/MgrDevImg.h"
#include "Client/brenlow/model/text/LanguageTexts.h"
#include "Client/brenlow/model/tree/FillTreeOrder.h"
#include "Client/brenlow/model/tree/TreeRootMgr.h"
#include "base/Language.h"

namespace {

constexpr int kTxtNoPosition = 20085;

using filltree::ClearItemStateImage;
using filltree::ClearTreeControl;
using filltree::InsertTreeItem;
using filltree::SetItemParam;

std::atomic<int> g_touchSink{0};  // keeps the touching loads

// Cache hints for every line of a state (the icon reads its fields).
void PrefetchStatus(const CDevStatus& s) {
    const char* status = reinterpret_cast<const char*>(&s);
    for (size_t at = 0; at < sizeof(CDevStatus); at += 64) __builtin_prefetch(status + at);
}

// Cache hints for what the fill reads of a vehicle: the record's name,
// channel and icon fields, the locks, the device list and its own state.
// They read nothing.
void PrefetchVehicle(CVehicleBase* v) {
    v->PrefetchFillReads();
    __builtin_prefetch(&v->GetDevInfoClient()->cIconType);
    PrefetchStatus(v->GetStatus());
}

// A large fleet's vehicles lie on pages the address cache no longer holds,
// and a cache hint that misses it comes to little here. Plain loads of
// words that are never written or are atomics, in a short loop of their
// own, take the pages of several vehicles at once; the hints follow. The
// device lock's and id words are loaded too: their lines' hints came to
// nothing as often as not, and the lock then waited for its line.
void TouchVehicles(const std::vector<CVehicleFunc>& vehicles, size_t from, size_t to) {
    to = std::min(to, vehicles.size());
    int sum = 0;
    for (size_t i = from; i < to; ++i) {
        CVehicleBase* v = vehicles[i].GetData();
        sum += v->GetRefCount() + static_cast<int>(v->TouchFillWords());
    }
    g_touchSink.store(sum, std::memory_order_relaxed);
    for (size_t i = from; i < to; ++i) PrefetchVehicle(vehicles[i].GetData());
}

// The same for the vehicle's devices (online, type and main fields, the
// state), walked under the device-list lock.
void PrefetchDevices(CVehicleBase* v) {
    v->FindFirst([](CDevBase* d) {
        const _tagGPSDeviceClient* c = d->GetDeviceClient();
        __builtin_prefetch(&c->nOnline);
        __builtin_prefetch(&c->nDevType);
        __builtin_prefetch(&c->cMainDev);
        PrefetchStatus(d->GetStatus());
        return false;
    });
}

// One fleet fill over a snapshot of the group tree. The groups' records are
// copied under the registry's group lock; vehicles are used through handles
// holding their reference, so a hand-over on another thread frees nothing
// the fill reads. The item data stay the raw addresses.
class FleetFill {
public:
    FleetFill(const _tagFillTreeParamEx_S& param, CTreeRootData* data)
        : m_param(param), m_tree(param.m_hTree), m_data(data) {}

    void Fill(HTREEITEM root) {
        TakeGroups();
        // Top-level groups get no item for a user who is not an administrator
        // on a V7 server: their content sits under the parent.
        m_topGroupItems = IsSvrVerV6() || CMgrAppInfo::GetInstance()->IsAdmin();
        m_noCity = GetLanguageInstance()->GetString(kTxtNoPosition);
        FillGroupItems(root);
        // The vehicles' item pairs go in at once, sorted: one walk of the
        // id map per vehicle cost a miss per level of a large fleet's map.
        m_data->SetVehicleItems(m_vehicleItems.data(), m_vehicleItems.size());
        m_vehicleItems.clear();
    }

    // The root's level, after the fill.
    void SortRoot(HTREEITEM root) { SortLevel(root); }

private:
    struct Group {
        CDevGroup* group;
        _tagGPSDEVGroupClient info;
        int image;
    };
    // A level being filled: its item, its group id, the next child group.
    struct Level {
        HTREEITEM parent;
        int groupId;
        size_t next;
        bool expandNext;
        HTREEITEM sortWhenDone;  // the item whose children this level filled
    };

    bool Cancelled() const { return filltree::FillCancelled(m_param); }

    // Each level is sorted on the keys read while its items went in: the
    // objects are read once, and nothing is read through the data later.
    void SortLevel(HTREEITEM parent) {
        filltree::FleetLevelKeys& keys = m_keys[parent];
        keys.Finish();
        filltree::SortFleetLevel(m_tree, parent, keys);
        if (parent != m_root) m_keys.erase(parent);  // filled: nothing more goes in
    }
    bool AutoExpand() const { return m_param.m_bNoAutoExpand == 0; }

    void TakeGroups() {
        CDevGroup** array = nullptr;
        int count = 0;
        CVehicleBaseMgr::GetInstance()->GetGroup(&array, count);
        if (count <= 0) return;
        std::vector<const void*> addresses(array, array + count);
        BRENLOW_Release(array);
        std::vector<CVehicleBaseMgrImpl::GroupCopy> copies(addresses.size());
        CVehicleBaseMgr::GetInstance()->GetFleetRegistry()->FindGroupsByAddress(addresses.data(), addresses.size(),
                                                                               copies.data());
        for (size_t i = 0; i < copies.size(); ++i) {
            if (!copies[i].found) continue;  // gone in a hand-over since
            m_byParent[copies[i].info.nParentID].push_back(m_groups.size());
            m_groups.push_back(Group{static_cast<CDevGroup*>(const_cast<void*>(addresses[i])), copies[i].info,
                                     copies[i].image});
        }
    }

    // Depth first without recursion (a deep server tree cannot exhaust the
    // stack), in the order of the recursive walk: each child group's item,
    // its content, then its sort; the level's vehicles last. A group is
    // filled once: one whose id is already being or was filled (its own
    // parent, id 0 under 0, a cycle) gets its item and nothing below it.
    void FillGroupItems(HTREEITEM root) {
        m_root = root;
        std::vector<Level> stack{Level{root, 0, 0, AutoExpand(), nullptr}};
        m_filled.insert(0);
        while (!stack.empty()) {
            Level& level = stack.back();
            auto kids = m_byParent.find(level.groupId);
            if (!Cancelled() && kids != m_byParent.end() && level.next < kids->second.size()) {
                const Group& g = m_groups[kids->second[level.next++]];
                HTREEITEM item = level.parent;
                if (level.groupId != 0 || m_topGroupItems) {
                    item = InsertTreeItem(m_tree, g.info.strName, g.image, level.parent);
                    if (!item) continue;
                    if (m_param.m_bNoCheckBox) ClearItemStateImage(m_tree, item);
                    SetItemParam(m_tree, item, reinterpret_cast<LPARAM>(g.group));
                    m_keys[level.parent].SetGroup(reinterpret_cast<LPARAM>(g.group), g.info.strName.GetString(),
                                                  static_cast<size_t>(g.info.strName.GetLength()));
                    if (level.expandNext || level.groupId == 0) {
                        m_tree->Expand(level.parent, TVE_EXPAND);
                        level.expandNext = false;
                    }
                    m_data->SetGroupItem(g.info.nID, item);
                }
                if (m_filled.insert(g.info.nID).second)
                    stack.push_back(Level{item, g.info.nID, 0, AutoExpand(), item});  // level is stale now
                continue;
            }
            if (!Cancelled() && m_param.m_bShowVehicle) FillVehicleItems(level.parent, level.groupId);
            const HTREEITEM sort = level.sortWhenDone;
            stack.pop_back();
            if (sort && !Cancelled()) SortLevel(sort);
        }
    }

    void FillVehicleItems(HTREEITEM parent, int groupId) {
        bool expandNext = AutoExpand();
        // Handles holding their references: a hand-over frees nothing read here.
        std::vector<CVehicleFunc> vehicles = CVehicleBaseMgr::GetInstance()->GetGroupDevHandles(
            groupId, m_param.m_nOnlineMask, m_param.m_nFilterReserved, m_param.m_nStatusMask);
        if (vehicles.empty()) return;
        filltree::FleetLevelKeys& keys = m_keys[parent];
        keys.Reserve(keys.Size() + vehicles.size());
        // Grown by doubling: an exact reserve per level moved every pair so far.
        if (m_vehicleItems.size() + vehicles.size() > m_vehicleItems.capacity())
            m_vehicleItems.reserve(std::max(2 * m_vehicleItems.capacity(), m_vehicleItems.size() + vehicles.size()));
        // A large fleet's vehicles are cache and page misses. Every kBatch
        // vehicles, the pages and lines of those two batches on are taken
        // (TouchVehicles); while one goes in, the device array and name of
        // the vehicle kMid on and the devices of the one kNear on are asked
        // for (each step's pointers are in by then).
        constexpr size_t kBatch = 16, kMid = 8, kNear = 4;
        const size_t n = vehicles.size();
        TouchVehicles(vehicles, 0, 2 * kBatch);
        for (size_t i = 0; i < n && i < kMid; ++i) vehicles[i].GetData()->PrefetchFillPointers();
        for (size_t i = 0; i < n && i < kNear; ++i) PrefetchDevices(vehicles[i].GetData());
        for (size_t i = 0; i < n; ++i) {
            if (i % kBatch == 0) TouchVehicles(vehicles, i + 2 * kBatch, i + 3 * kBatch);
            if (i + kMid < n) vehicles[i + kMid].GetData()->PrefetchFillPointers();
            if (i + kNear < n) PrefetchDevices(vehicles[i + kNear].GetData());
            CVehicleFunc& v = vehicles[i];
            if (Cancelled()) break;
            if (v.CheckMutliParamExistZero(m_param.m_nRequireInt, 4) == 0) {
                InsertVehicleItem(v, parent, expandNext, keys);
                expandNext = false;
            }
            // Let go while its line is in; at the level's end it would be a miss again.
            v.ReleaseData();
        }
    }

    void InsertVehicleItem(CVehicleFunc& v, HTREEITEM parent, bool expand, filltree::FleetLevelKeys& keys) {
        const int image = CMgrDevImg::GetInstance()->GetVehiIcon(v.GetData());
        const CString name = v.GetDevStr(27, 0);
        CString withCity;  // made only when shown: a copy per vehicle otherwise
        if (m_param.m_bShowCity) {
            const CString city = v.GetDevStr(12, 0);
            if (city != m_noCity) {
                withCity = name;
                withCity += u"(";
                withCity += city;
                withCity += u")";
            }
        }
        HTREEITEM item = InsertTreeItem(m_tree, withCity.IsEmpty() ? name : withCity, image, parent);
        if (!item) return;
        if (expand) m_tree->Expand(parent, TVE_EXPAND);
        SetItemParam(m_tree, item, reinterpret_cast<LPARAM>(v.GetData()));
        keys.SetVehicle(reinterpret_cast<LPARAM>(v.GetData()), v.GetDevInt(17), v.GetDevInt(3), name.GetString(),
                        static_cast<size_t>(name.GetLength()));
        m_vehicleItems.emplace_back(v.GetID(), item);
        if (m_param.m_bShowChannel && v.GetDevInt(2) > 0) {
            HTREEITEM placeholder = InsertTreeItem(m_tree, CString(u"EXP"), 0, item);
            if (!placeholder) return;
            ClearItemStateImage(m_tree, placeholder);
            SetItemParam(m_tree, placeholder, static_cast<LPARAM>(-1));
        }
    }

    const _tagFillTreeParamEx_S& m_param;
    CTreeCtrl* m_tree;
    CTreeRootData* m_data;
    std::vector<Group> m_groups;                   // ascending id
    std::map<int, std::vector<size_t>> m_byParent;  // parent id to m_groups indexes
    std::set<int> m_filled;
    HTREEITEM m_root = nullptr;
    std::unordered_map<HTREEITEM, filltree::FleetLevelKeys> m_keys;  // by parent item
    std::vector<std::pair<int, HTREEITEM>> m_vehicleItems;          // set when the walk ends
    bool m_topGroupItems = true;
    CString m_noCity;
};

void FillVehicleTree(const _tagFillTreeParamEx_S& param) {
    CTreeCtrl* tree = param.m_hTree;
    const int mode = param.m_nTreeMode;
    if (mode == 2 || (mode == 0 && IsOnlySupportSvrPeople() && QUORLIN_IsDispatch())) {
        filltree::FillPttTree(param);
        return;
    }
    ClearTreeControl(tree);
    CString rootText = filltree::RootName(param);
    if (rootText.IsEmpty()) rootText = GetLanguageStr(15);
    if (filltree::FillCancelled(param)) return;
    HTREEITEM root = InsertTreeItem(tree, rootText, 0, TVI_ROOT);
    if (!root) return;
    if (param.m_bNoCheckBox) ClearItemStateImage(tree, root);
    CTreeRootMgr* mgr = CTreeRootMgr::GetInstance();
    if (!mgr->CreateTreeRootData(tree)) return;
    CTreeRootData* data = mgr->FindTreeRootData(tree);
    if (!data) return;
    data->SetRootItem(root);
    if (!filltree::FillCancelled(param)) {
        FleetFill fill(param, data);
        fill.Fill(root);
        if (!filltree::FillCancelled(param)) {
            fill.SortRoot(root);
            tree->SelectItem(root);
        }
    }
    mgr->FindUseFinish(data);
}

}  // namespace

void FillCtrlVehicleInfo(_tagFillTreeParamEx_S* param) {
    if (!param || !param->m_hTree) return;
    FillVehicleTree(*param);
}
