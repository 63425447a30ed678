// Lookups by name, filtered lists and searches of the registry. Work on a
// map runs on a copy taken under its lock whose elements hold references,
// so a concurrent hand-over frees nothing being read; the arrays handed out
// hold raw pointers.
#include <atomic>
#include <map>
#include <set>

#include "Client/Network/quorlin/quorlin_api.h"
#include "Client/brenlow/config/HostCallbackTable.h"
#include "Client/brenlow/config/MgrAppInfo.h"
#include "Client/brenlow/config/SvrVer.h"
#include "Client/brenlow/model/objects/Factory.h"
#include "Client/brenlow/model/registry/HandOut.h"
#include "Client/brenlow/model/registry/VehicleBaseMgr.h"
#include "Client/brenlow/model/registry/VehicleBaseMgrImpl.h"
#include "platform/string.h"

namespace {

// All three values must be -1 to switch filtering off. With only some at -1 the rules still run,
// and a -1 there simply has every bit set.
bool NoFilter(int a, int b, int c) { return a == -1 && b == -1 && c == -1; }

// One bit of a admits online items and another offline ones: 0x1 takes the online only, 0x10 the
// offline only, 0x11 both, and 0 neither.
bool OnlineRule(int online, int a) { return online ? (a & 0x1) != 0 : (a & 0x10) != 0; }

// The online rule comes first and then one test of c, whose form depends on the server version. b
// takes part only in the no-filter check, so any value of b other than -1 turns filtering on
// without narrowing the result itself.
bool VehiclePasses(CVehicleFunc& v, int a, int b, int c) {
    if (NoFilter(a, b, c)) return true;
    if (!OnlineRule(v.GetDevInt(17), a)) return false;
    if (IsSvrVerV7()) {
        // Each of the four values has its own bit in c, so c = 0x201 admits the values 0 and 1. A
        // value outside 0 to 3 fails whatever c holds.
        switch (v.GetDevInt(58)) {
        case 0: return (c & 0x1) != 0;
        case 1: return (c & 0x200) != 0;
        case 2: return (c & 0x400) != 0;
        case 3: return (c & 0x800) != 0;
        default: return false;
        }
    }
    // One shared bit is enough. A vehicle whose value is 0 shares none and fails even when c is
    // -1.
    return (c & v.GetDevInt(10)) != 0;
}

// There is no shortcut for -1 here: a device with a status of 0 is left out even when a and c have
// every bit set.
bool DevicePasses(CDevFunc& d, int a, int c) {
    CDevBase* dev = d.GetData();
    return OnlineRule(dev->GetOnline(), a) && (c & dev->GetConstsStatus()) != 0;
}

// cap > 0 stops once that many passed.
void FilterInto(std::vector<CVehicleFunc>& from, int cap, int a, int b, int c, std::set<int>& ids,
                std::vector<CVehicleBase*>& out) {
    // The cap is measured against out, not against this call's additions, so results already in
    // out count towards it. ids is shared between calls in the same way: a vehicle whose id came
    // from an earlier list is dropped, and the first one stays.
    for (CVehicleFunc& v : from) {
        if (cap > 0 && static_cast<int>(out.size()) >= cap) break;
        if (!VehiclePasses(v, a, b, c)) continue;
        if (ids.insert(v.GetID()).second) out.push_back(v.GetData());
    }
}

// Those of distinct vehicles that pass the filter, in order.
std::vector<CVehicleBase*> Passing(std::vector<CVehicleFunc>& from, int a, int b, int c) {
    std::vector<CVehicleBase*> out;
    out.reserve(from.size());
    for (CVehicleFunc& v : from)
        if (VehiclePasses(v, a, b, c)) out.push_back(v.GetData());
    return out;
}

// Takes no references of its own: the pointers hold only as long as the handles in v, or something
// else, keep the vehicles alive.
std::vector<CVehicleBase*> Raw(const std::vector<CVehicleFunc>& v) {
    std::vector<CVehicleBase*> out;
    out.reserve(v.size());
    for (const CVehicleFunc& h : v) out.push_back(h.GetData());
    return out;
}

std::vector<_tagGPSDeviceIDNO> IdnoRecords(const std::vector<std::string>& keys) {
    std::vector<_tagGPSDeviceIDNO> out(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) out[i].Set(keys[i].c_str(), keys[i].size());
    return out;
}

// A null text becomes an empty string, which the searches below treat as no condition.
CString Lower(const WCHAR* text) {
    CString s(text ? text : u"");
    s.MakeLower();
    return s;
}

// Gives back the references that came with TakeTreeGroups. Call it after the last use of the
// pointers, since a group may be freed here.
void ReleaseGroups(std::vector<CDevGroup*>& groups) {
    for (CDevGroup* g : groups) CFactory::GetInstance()->DeleteGroupObject(g);
}

}  // namespace

int CVehicleBaseMgr::CheckGroupID(int id) { return FindDvsGroupByID(id) ? 1 : 0; }

// The fleet is asked first and the push-to-talk registry only when the fleet has no answer, so the
// fleet wins for an id known to both. The name lookups below follow the same order.
CDevGroup* CVehicleBaseMgr::FindCompanyGroupByID(int id) {
    CDevGroup* g = m_pFleet->FindCompanyGroup(id);
    return g ? g : m_pPtt->FindCompanyGroup(id);
}

CDevGroup* CVehicleBaseMgr::FindGroupByName(const WCHAR* name) {
    CDevGroup* g = m_pFleet->FindGroupByName(name);
    return g ? g : m_pPtt->FindGroupByName(name);
}

// The device index is keyed by narrow strings, so the text is converted before the lookup. Only
// the fleet is searched.
CDevFunc CVehicleBaseMgr::FindDvsDeviceByIDNO(const CString& idno) {
    const std::string ansi = Utf16ToAnsi(std::u16string_view(idno.GetString(), idno.GetLength()));
    return m_pFleet->FindDeviceByIDNO(ansi.c_str());
}

CDevFunc CVehicleBaseMgr::FindDevByVehicleID(int id) { return FindVehicleByID(id).GetDevInfo(1, 0); }

CVehicleFunc CVehicleBaseMgr::FindDevByName(const CString& name) {
    CVehicleFunc v = m_pFleet->FindByNameRule(name, 1);
    return v.IsValid() ? v : m_pPtt->FindByNameRule(name, 1);
}

// The same search as FindDevByName with rule code 27 in place of 1.
CVehicleFunc CVehicleBaseMgr::FindDevByNameAndPlate(const CString& name) {
    CVehicleFunc v = m_pFleet->FindByNameRule(name, 27);
    return v.IsValid() ? v : m_pPtt->FindByNameRule(name, 27);
}

// The first non-zero answer of the climb is kept for the life of the process. 0 means no groups
// yet and isn't kept, so the climb is tried again on the next call. An administrator gets -1
// before the kept value is looked at or set.
int CVehicleBaseMgr::GetLoginCompanyID() {
    static std::atomic<int> kept{0};
    if (CMgrAppInfo::GetInstance()->IsAdmin()) return -1;
    if (int id = kept.load()) return id;
    const int result = m_pFleet->LoginCompanyClimb();
    if (result != 0) {
        int expected = 0;
        // Two threads may both have climbed. Only the first stores its result, and the reload
        // makes both return that same value.
        kept.compare_exchange_strong(expected, result);
        return kept.load();
    }
    return 0;
}

int CVehicleBaseMgr::GetGroup(CDevGroup*** out, int& count) {
    std::vector<CDevGroup*> groups = m_pFleet->TakeTreeGroups();
    const int n = HandOut(groups, out, count);
    // Only after HandOut has read the pointers, as these references may be the last on a group
    // that a hand-over has dropped.
    ReleaseGroups(groups);
    return n;
}

// A group's copy holds each id once (one id map): no set to keep them apart.
void CVehicleBaseMgr::GetGroupDevID(int groupId, CVehicleBase*** out, int& count, int a, int b, int c) {
    const std::vector<CVehicleFunc> kept = GetGroupDevHandles(groupId, a, b, c);  // held until handed out
    HandOut(Raw(kept), out, count);
}

// Filters in place and keeps the order: if items 0, 2 and 3 of four pass, they end up in slots 0,
// 1 and 2 and the list is cut to 3. The handles returned keep their references, so the result
// stays usable after a hand-over.
std::vector<CVehicleFunc> CVehicleBaseMgr::GetGroupDevHandles(int groupId, int a, int b, int c) {
    std::vector<CVehicleFunc> all = m_pFleet->CopyGroupVehicles(groupId, false);
    if (NoFilter(a, b, c)) return all;
    size_t kept = 0;
    for (size_t i = 0; i < all.size(); ++i)
        if (VehiclePasses(all[i], a, b, c)) {
            // Until the first item is dropped, both positions are equal and the copy, with its
            // reference counting, is skipped.
            if (kept != i) all[kept] = all[i];
            ++kept;
        }
    all.resize(kept);
    return all;
}

void CVehicleBaseMgr::GetGroupAllDevID(int groupId, CVehicleBase*** out, int& count, int a, int b, int c) {
    std::vector<CVehicleFunc> all = m_pFleet->CopyGroupVehicles(groupId, true);  // held until handed out
    HandOut(Passing(all, a, b, c), out, count);
}

int CVehicleBaseMgr::GetAllVehiMap(CVehicleBase*** out, int& count, int a, int b, int c) {
    // count comes in as the cap and goes out through HandOut, so it is read before anything else.
    const int cap = count;
    std::vector<CVehicleFunc> fleet = m_pFleet->CopyVehicles();
    std::set<int> ids;
    std::vector<CVehicleBase*> kept;
    FilterInto(fleet, cap, a, b, c, ids, kept);
    std::vector<CVehicleFunc> ptt;  // its references live until the array is made
    // Only a cap of exactly 0 brings in the push-to-talk vehicles; with any other value the result
    // comes from the fleet alone.
    if (cap == 0) {
        ptt = m_pPtt->CopyVehicles();
        FilterInto(ptt, 0, a, b, c, ids, kept);
        // Ids in ascending order across both registries.
        std::map<int, CVehicleBase*> byId;
        // FilterInto has already dropped repeated ids, so no emplace is refused and the map only
        // sorts.
        for (CVehicleBase* v : kept) byId.emplace(v->GetID(), v);
        kept.clear();
        for (const auto& [id, v] : byId) kept.push_back(v);
    }
    return HandOut(kept, out, count);
}

int CVehicleBaseMgr::GetAllPttVehiMap(CVehicleBase*** out, int& count, int a, int b, int c) {
    std::vector<CVehicleFunc> all = m_pPtt->CopyVehicles();
    std::set<int> ids;
    std::vector<CVehicleBase*> kept;
    FilterInto(all, count, a, b, c, ids, kept);
    return HandOut(kept, out, count);
}

int CVehicleBaseMgr::GetAllVehiIDMap(CVehicleBase*** out, int& count) {
    // The copied handles are a temporary that lives to the end of the full expression, so the
    // references hold while HandOut reads the raw pointers.
    return HandOut(Raw(m_pFleet->CopyVehicles()), out, count);
}

int CVehicleBaseMgr::GetAllPttVehiIDMap(CVehicleBase*** out, int& count) {
    return HandOut(Raw(m_pPtt->CopyVehicles()), out, count);
}

namespace {
int DeviceList(CVehicleBaseMgrImpl* reg, CDevBase*** out, int& count, int a, int c) {
    std::vector<CDevFunc> all = reg->CopyDevices();
    std::vector<CDevBase*> kept;
    for (CDevFunc& d : all)
        if (DevicePasses(d, a, c)) kept.push_back(d.GetData());
    return HandOut(kept, out, count);
}
}  // namespace

// The unnamed argument is accepted but has no effect on which devices are listed.
int CVehicleBaseMgr::GetAllDevMap(CDevBase*** out, int& count, int a, int, int c) {
    return DeviceList(m_pFleet, out, count, a, c);
}

int CVehicleBaseMgr::GetAllPttDevMap(CDevBase*** out, int& count, int a, int, int c) {
    return DeviceList(m_pPtt, out, count, a, c);
}

int CVehicleBaseMgr::GetAllGPSDeviceIDNO(_tagGPSDeviceIDNO** out, int& count) {
    return HandOut(IdnoRecords(m_pFleet->CopyDeviceIDNOs()), out, count);
}

int CVehicleBaseMgr::GetAllPttGPSDeviceIDNO(_tagGPSDeviceIDNO** out, int& count) {
    return HandOut(IdnoRecords(m_pPtt->CopyDeviceIDNOs()), out, count);
}

int CVehicleBaseMgr::GetExistGPSDeviceIDNO(_tagGPSDeviceIDNO** out, int& count) {
    // The set joins both registries: an IDNO found in both is listed once, and the result is in
    // ascending byte order.
    std::set<std::string> all;
    for (CVehicleBaseMgrImpl* reg : {m_pFleet, m_pPtt})
        for (std::string& key : reg->CopyDeviceIDNOs()) all.insert(std::move(key));
    return HandOut(IdnoRecords(std::vector<std::string>(all.begin(), all.end())), out, count);
}

namespace {

// The push-to-talk registry is searched only when both conditions hold; otherwise the searches run
// on the fleet.
CVehicleBaseMgrImpl* SearchRegistry(CVehicleBaseMgr* mgr) {
    return IsOnlySupportSvrPeople() && QUORLIN_IsDispatch() ? mgr->GetPttRegistry() : mgr->GetFleetRegistry();
}

// Matches in IDNO order, a second vehicle of one IDNO dropped; stops once
// cap (> 0) results are found.
template <class Match>
void Search(CVehicleBaseMgrImpl* reg, CVehicleBase*** out, int& count, Match match) {
    const int cap = count;
    std::vector<CVehicleFunc> all = reg->CopyVehicles();
    std::map<std::string, CVehicleBase*> found;
    for (CVehicleFunc& v : all) {
        // The vehicles come in ascending id and emplace keeps the first, so of two matches with
        // one IDNO the lower id stays.
        if (match(v)) found.emplace(v.GetData()->CopyVehiIDNO(), v.GetData());
        // The cap picks by id and the map then orders by IDNO: with a cap of 2, the two matching
        // vehicles of lowest id with different IDNOs are returned, sorted by IDNO. A dropped
        // duplicate doesn't use up the cap.
        if (cap > 0 && static_cast<int>(found.size()) >= cap) break;
    }
    std::vector<CVehicleBase*> kept;
    for (const auto& [key, v] : found) kept.push_back(v);
    HandOut(kept, out, count);
}

}  // namespace

void CVehicleBaseMgr::SearchDevice(const CString& key, CVehicleBase*** out, int& count) {
    const CString k = Lower(key.GetString());
    static const int kCodes[] = {4, 51, 31, 32, 1, 2, 44, 45};
    // One key against eight texts of the vehicle: a hit in any of them is enough, and an empty key
    // matches every vehicle.
    Search(SearchRegistry(this), out, count, [&](CVehicleFunc& v) {
        if (k.IsEmpty()) return true;
        for (int code : kCodes)
            if (v.GetDevStr(code, 0).MakeLower().Find(k.GetString()) >= 0) return true;
        return false;
    });
}

void CVehicleBaseMgr::SearchDevice(const WCHAR* k1, const WCHAR* k2, const WCHAR* k3, const WCHAR* k4,
                                   const WCHAR* k5, const WCHAR* k6, const WCHAR* k7, CVehicleBase*** out,
                                   int& count) {
    const CString keys[7] = {Lower(k1), Lower(k2), Lower(k3), Lower(k4), Lower(k5), Lower(k6), Lower(k7)};
    const bool checkMode = IsCheckMode() != 0;
    static const int kCodes[7] = {4, 51, 31, 1, 32, 44, 45};
    // Here the keys are joined by "and": each key that isn't empty must be found in the text of
    // its own code, so one miss rejects the vehicle. With all seven empty, every vehicle matches.
    Search(SearchRegistry(this), out, count, [&](CVehicleFunc& v) {
        for (int i = 0; i < 7; ++i) {
            if (keys[i].IsEmpty()) continue;
            bool in = v.GetDevStr(kCodes[i], 0).MakeLower().Find(keys[i].GetString()) >= 0;
            // The fourth key gets a second try against code 2 outside check mode, so it may match
            // either of two texts.
            if (!in && i == 3 && !checkMode) in = v.GetDevStr(2, 0).MakeLower().Find(keys[i].GetString()) >= 0;
            if (!in) return false;
        }
        return true;
    });
}

void CVehicleBaseMgr::SearchGroup(const CString& key, CDevGroup*** out, int& count) {
    const int cap = count;
    const CString k = Lower(key.GetString());
    std::vector<CString> names;
    // names[i] belongs to groups[i]. The names were copied under the group lock, so the comparison
    // below never reads a group's own text.
    std::vector<CDevGroup*> groups = m_pFleet->TakeTreeGroups(&names);
    std::vector<CDevGroup*> kept;
    for (size_t i = 0; i < groups.size(); ++i) {
        if (cap > 0 && static_cast<int>(kept.size()) >= cap) break;
        if (k.IsEmpty() || names[i].MakeLower().Find(k.GetString()) >= 0) kept.push_back(groups[i]);
    }
    HandOut(kept, out, count);
    // Covers all groups taken, not only those kept, and has to follow HandOut because kept points
    // into the same objects.
    ReleaseGroups(groups);
}

void CVehicleBaseMgr::SearchCompany(const CString&, CDevGroup***, int&) {}

// Narrows an array handed out earlier. Without a non-zero code, or without an array, nothing is
// touched and count is returned as it came.
int CVehicleBaseMgr::VehicleAgainFilter(CVehicleBase*** array, int& count, int* codes, int n) {
    bool any = false;
    for (int i = 0; codes && i < n; ++i) any = any || codes[i] != 0;
    if (!any || !array) return count;
    std::vector<CVehicleBase*> kept;
    for (int i = 0; *array && i < count; ++i) {
        CVehicleFunc v((*array)[i]);
        if (v.IsValid() && !v.CheckMutliParamExistZero(codes, n)) kept.push_back(v.GetData());
    }
    // The array is replaced only when something was dropped; otherwise the caller keeps the same
    // one.
    if (static_cast<int>(kept.size()) != count) {
        // kept has its own copies of the pointers, so the old array can go before the new one is
        // made.
        BRENLOW_Release(*array);
        *array = nullptr;
        HandOut(kept, array, count);
    }
    return count;
}

// Applies the list filter to a single vehicle. An invalid handle fails before anything is read
// from it.
bool VehiclePassesFilter(CVehicleFunc& vehicle, int a, int c) {
    // b is never -1 here, so the no-filter shortcut does not apply.
    return vehicle.IsValid() && VehiclePasses(vehicle, a, 0, c);
}
