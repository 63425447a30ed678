/*
 * Keeps the regions a user has picked and serves them to a virtual list view and a tree. Two sets
 * share one lock: m_cities holds the picked cities and is written back to the database after a
 * change, while m_districts holds the districts under the picks and is copied into m_list for
 * access by index. Init loads the stored cities and expands them into districts. After that
 * AddSelID and DelSelID change only the districts, AddSelCityID and DelSelCityID only the cities,
 * so a caller that wants both in step has to call both.
 */
#include "Client/brenlow/model/map/AdministrativeRegion.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "Client/brenlow/config/ConfigPlenvoINI.h"
#include "Client/brenlow/config/LangMgr.h"
#include "Client/brenlow/model/localdb/LocalDatabaseMgr.h"
#include "base/LogWriter.h"
#include "platform/string.h"

namespace {
constexpr int kRegionShowSetting = 900;
// A state image index: INDEXTOSTATEIMAGEMASK shifts it into bits 12 to 15 of the item state, so 3
// becomes 0x3000.
constexpr UINT kPickedState = 3;
constexpr UINT kMixedState = 2;
}  // namespace

CAdministrativeRegion::CAdministrativeRegion(CLocalDatabaseMgr* db) : m_db(db) {}
CAdministrativeRegion::~CAdministrativeRegion() = default;

CLocalDatabaseMgr* CAdministrativeRegion::Db() { return m_db ? m_db : CLocalDatabaseMgr::GetInstance(); }

void CAdministrativeRegion::Init() {
    // Settings and the language first: the registry takes locks of its own.
    const CString language = CLangMgr::GetInstance()->GetCurrentLangFile();
    const bool chinese = language.CompareNoCase(u"chinese") == 0 || language.CompareNoCase(u"chinese traditional") == 0;
    // Chinese turns the regions on by itself, English only with a nonzero setting; another
    // language leaves them off.
    const bool shown = chinese || (language.CompareNoCase(u"english") == 0 &&
                                   CConfigPlenvoINI::GetInstance()->ReadIniInt(kRegionShowSetting) != 0);
    CAutoLock lock(&m_lock);
    // A repeated call does nothing while enabled. A failed read sets m_enabled back to 0, so a
    // later call tries again.
    if (m_enabled || !shown) return;
    m_enabled = 1;
    ReadSelCityID();
}

void CAdministrativeRegion::UnInit() {}

int CAdministrativeRegion::IsEnabled() {
    CAutoLock lock(&m_lock);
    return m_enabled;
}

void CAdministrativeRegion::ReadSelCityID() {
    CString text;
    if (Db()->AR_GetSelCityID(text) == 0) {
        WriteLog(GetLogWriter(), 2, u"%s Fail!", u"CAdministrativeRegion::ReadSelCityID");
        m_enabled = 0;
        return;
    }
    int start = 0;
    // The stored text ends in a comma: "3,17," splits into "3", "17" and an empty last piece,
    // which is skipped so that it does not enter the set as a city.
    for (;;) {
        int comma = text.Find(u',', start);
        CString piece = comma < 0 ? text.Mid(start) : text.Mid(start, comma - start);
        if (!piece.IsEmpty()) m_cities.insert(Wtoi(piece));
        if (comma < 0) break;
        start = comma + 1;
    }
    // AddSelID takes m_lock, which Init already holds here, so the lock has to let the same thread
    // in again.
    for (int city : std::set<int>(m_cities)) AddSelID(city);
}

void CAdministrativeRegion::WriteSelCityID() {
    CString text;
    // Ascending ids, each with its own comma: the set {3, 17} becomes "3,17,", and an empty set
    // becomes an empty text.
    for (int city : m_cities) text.AppendFormat(u"%d,", city);
    Db()->AR_SetSelCityID(text);
}

// Has to follow a change of m_districts, or the list view would go on reading old ids by index.
// The set's order makes the list ascending and free of duplicates.
void CAdministrativeRegion::RebuildList() { m_list.assign(m_districts.begin(), m_districts.end()); }

int CAdministrativeRegion::AddSelID(int id) {
    CAutoLock lock(&m_lock);
    std::map<int, int> found;
    // Id 0 replaces the whole set; a province or a city is merged into what is already there.
    if (id == 0) {
        Db()->AR_GetDistrictIDFromProvinceID(0, found);
        m_districts.clear();
    } else if (IsProvince(id)) {
        Db()->AR_GetDistrictIDFromProvinceID(id, found);
    } else {
        Db()->AR_GetDistrictIDFromCityID(id, found);
    }
    for (const auto& kv : found) m_districts.insert(kv.first);
    RebuildList();
    return static_cast<int>(m_list.size());
}

int CAdministrativeRegion::DelSelID(int id) {
    CAutoLock lock(&m_lock);
    if (id == 0) {
        m_districts.clear();
    } else {
        std::map<int, int> found;
        if (IsProvince(id))
            Db()->AR_GetDistrictIDFromProvinceID(id, found);
        else
            Db()->AR_GetDistrictIDFromCityID(id, found);
        // Ids that are not in the set are passed over, so a city can be taken out of a picked
        // province while the province's other districts stay.
        for (const auto& kv : found) m_districts.erase(kv.first);
    }
    RebuildList();
    return static_cast<int>(m_list.size());
}

void CAdministrativeRegion::AddSelCityID(int id) {
    CAutoLock lock(&m_lock);
    if (id == 0 || IsProvince(id)) {
        std::map<int, int> cities;
        Db()->AR_GetCityIDData(id, cities);
        // The set is emptied only for id 0; a province's cities join the earlier picks.
        if (id == 0) m_cities.clear();
        for (const auto& kv : cities) m_cities.insert(kv.first);
    } else {
        m_cities.insert(id);
    }
    WriteSelCityID();
}

void CAdministrativeRegion::DelSelCityID(int id) {
    CAutoLock lock(&m_lock);
    if (id == 0) {
        m_cities.clear();
    } else if (IsProvince(id)) {
        std::map<int, int> cities;
        Db()->AR_GetCityIDData(id, cities);
        for (const auto& kv : cities) m_cities.erase(kv.first);
    } else {
        m_cities.erase(id);
    }
    WriteSelCityID();
}

int CAdministrativeRegion::IsSelCity(int cityId) {
    CAutoLock lock(&m_lock);
    return m_cities.count(cityId) ? 1 : 0;
}

int CAdministrativeRegion::GetSelIDCount() {
    CAutoLock lock(&m_lock);
    return static_cast<int>(m_list.size());
}

int CAdministrativeRegion::GetAreaIDFromSelID(int index) {
    CAutoLock lock(&m_lock);
    if (index < 0 || static_cast<size_t>(index) >= m_list.size()) return -1;
    return m_list[index];
}

CString CAdministrativeRegion::GetName(int districtId) {
    CString text;
    Db()->AR_GetName(districtId, text);
    return text;
}

CString CAdministrativeRegion::GetAreaName(int districtId) {
    CString text;
    Db()->AR_GetAreaName(districtId, text);
    return text;
}

int CAdministrativeRegion::GetJingDu(int id, CString& text) { return Db()->AR_GetJingDu(id, text); }
int CAdministrativeRegion::GetWeiDu(int id, CString& text) { return Db()->AR_GetWeiDu(id, text); }

void CAdministrativeRegion::Getdispinfo(LVITEMW& item) {
    // No buffer, or no room even for the terminator: nothing is written.
    if (!(item.mask & LVIF_TEXT) || !item.pszText || item.cchTextMax <= 0) return;
    // The lock is released again when this returns, and the texts below are read without it. An
    // index that no longer exists gives -1 and leaves the buffer untouched.
    int id = GetAreaIDFromSelID(item.iItem);
    if (id <= 0) return;
    CString text;
    switch (item.iSubItem) {
        case 0:
            text.Format(u"%d", id);
            break;
        case 1:
            text = GetName(id);
            break;
        case 2:
            GetJingDu(id, text);
            break;
        case 3:
            GetWeiDu(id, text);
            break;
        default:
            return;
    }
    // Cuts the text to leave room for the terminator: with cchTextMax 10, a text of 14 units is
    // copied as 9 and the 0 goes to index 9.
    int n = std::min(text.GetLength(), item.cchTextMax - 1);
    std::memcpy(item.pszText, text.GetString(), static_cast<size_t>(n) * sizeof(WCHAR));
    item.pszText[n] = 0;
}

void CAdministrativeRegion::InitTreeCtrlItem(CTreeCtrl& tree) {
    std::map<int, CString> provinces;
    CLocalDatabaseMgr* db = Db();
    // The items' lParam carries the id that the AddSel and DelSel methods take: 0 on the root for
    // everything, then the province and city ids.
    HTREEITEM root = tree.InsertItem(TVIF_TEXT | TVIF_PARAM, u"CHINA", 0, 0, 0, 0, 0, TVI_ROOT, TVI_LAST);
    db->AR_GetProvinceData(provinces);
    // Held through the loop so that the marks come from one state of m_cities; the city queries
    // inside it keep the order of this lock before the database manager's.
    CAutoLock lock(&m_lock);
    UINT r = 0;
    for (const auto& province : provinces) {
        std::map<int, CString> cities;
        db->AR_GetCityData(province.first, cities);
        HTREEITEM pItem = tree.InsertItem(TVIF_TEXT | TVIF_PARAM, province.second, 0, 0, 0, 0, province.first, root,
                                          TVI_LAST);
        UINT p = 0;
        for (const auto& city : cities) {
            HTREEITEM cItem =
                tree.InsertItem(TVIF_TEXT | TVIF_PARAM, city.second, 0, 0, 0, 0, city.first, pItem, TVI_LAST);
            if (m_cities.count(city.first)) {
                // The mask limits the change to the state image bits; the item's other state
                // stays.
                tree.SetItem(cItem, TVIF_STATE, nullptr, 0, 0, INDEXTOSTATEIMAGEMASK(kPickedState), TVIS_STATEIMAGEMASK, 0);
                if (p == 0) p = kPickedState;
            } else if (p != 0) {
                p = kMixedState;
            }
        }
        if (p != 0) tree.SetItem(pItem, TVIF_STATE, nullptr, 0, 0, INDEXTOSTATEIMAGEMASK(p), TVIS_STATEIMAGEMASK, 0);
        if (r == kMixedState) {
        } else if (r == 0) {
            r = p;
        } else if (r != p) {
            r = kMixedState;
        }
    }
    if (r != 0) tree.SetItem(root, TVIF_STATE, nullptr, 0, 0, INDEXTOSTATEIMAGEMASK(r), TVIS_STATEIMAGEMASK, 0);
    tree.Expand(root, TVE_EXPAND);
}
