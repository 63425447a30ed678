// The user's picked regions: the picked cities (kept per user), the
// districts under the picked regions as a sorted list for a virtual list
// view, and the region tree with check states. The queries run through the
// local database manager's region operations; without "app.db" the object
// stays disabled and empty. One lock guards the sets (taken before the
// database manager's).
#pragma once
#include <set>
#include <vector>

#include "Client/brenlow/brenlow_api.h"
#include "base/MutexLock.h"
#include "base/StaticObject.h"
#include "platform/cstring.h"
#include "platform/ui.h"

class CLocalDatabaseMgr;

class BRENLOW_API CAdministrativeRegion : public CStaticObject<CAdministrativeRegion> {
public:
    // db null: the library's database manager.
    explicit CAdministrativeRegion(CLocalDatabaseMgr* db = nullptr);
    virtual ~CAdministrativeRegion();
    CAdministrativeRegion(const CAdministrativeRegion&) = delete;
    CAdministrativeRegion& operator=(const CAdministrativeRegion&) = delete;

    void Init();
    void UnInit();
    int IsEnabled();
    // 0: every district; a city id (below 100001) or a province id. The
    // district list's new length.
    int AddSelID(int id);
    int DelSelID(int id);
    // The picked cities (0: every city; a province: its cities); stored.
    void AddSelCityID(int id);
    void DelSelCityID(int id);
    int IsSelCity(int cityId);
    int GetSelIDCount();
    // -1 for an index outside the list.
    int GetAreaIDFromSelID(int index);
    CString GetName(int districtId);
    CString GetAreaName(int districtId);
    int GetJingDu(int id, CString& text);
    int GetWeiDu(int id, CString& text);
    // Sub-items 0 id, 1 name, 2 longitude, 3 latitude of the list's item.
    void Getdispinfo(LVITEMW& item);
    void InitTreeCtrlItem(CTreeCtrl& tree);

private:
    FLEET_HIDDEN CLocalDatabaseMgr* Db();
    FLEET_HIDDEN void ReadSelCityID();
    FLEET_HIDDEN void WriteSelCityID();
    FLEET_HIDDEN void RebuildList();
    FLEET_HIDDEN static bool IsProvince(int id) { return id >= 100001; }

    CLocalDatabaseMgr* m_db;
    CMutexLock m_lock;
    int m_enabled = 0;
    std::set<int> m_districts;
    std::vector<int> m_list;
    std::set<int> m_cities;
};

STATIC_OBJECT_DECLARE(BRENLOW_API, CAdministrativeRegion);
