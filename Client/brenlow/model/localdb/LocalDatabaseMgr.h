// The local databases: the per-user "user.db", the read-only "app.db" of the
// install folder and the address cache "kestroAddress.db". The manager opens
// them after the login (InitLocalDatabase(1), which the folder manager's
// Init(1) reaches through the registry's store seam), owns one table object
// a table and closes everything at unload. A manager is the registry's
// store from its construction to its destruction; the store counts as open
// while user.db and its setting table are.
//
// Threads: the host calls from any thread and the geocoding worker writes
// into the address cache. Two locks guard the table slots: the user lock
// (user.db and its tables) and the address lock (the address-cache slot);
// every operation holds its lock while it uses its table, so Init, a change
// of user and MA_ChangeMapType never free a table in use. Address lookups
// share the address lock, each on a read connection of its own from a small
// pool; everything else takes it alone (writers first). Settings and
// folders are read before a lock is taken, so the configuration registry
// (which calls US_GetSetting under its own lock) never waits on us while we
// wait on it. Order when both are held: user lock, then address lock.
#pragma once
#include <memory>
#include <vector>

#include "Client/brenlow/brenlow_api.h"
#include "Client/brenlow/config/UserSettingStore.h"
#include "Client/brenlow/model/localdb/AdminRegionTable.h"
#include "Client/brenlow/model/localdb/AlarmLinkage.h"
#include "Client/brenlow/model/localdb/LocalDatabaseTables.h"
#include "base/MutexLock.h"
#include "base/StaticObject.h"

class LocalDatabaseMgrTestPeer;
class CAdministrativeRegion;

class BRENLOW_API CLocalDatabaseMgr : public CStaticObject<CLocalDatabaseMgr> {
public:
    // Row limits of the image and history tables (smaller ones in tests).
    struct Limits {
        int clientImages = 10000;
        int serverImages = 1000000;
        int history = 200;
    };
    CLocalDatabaseMgr() : CLocalDatabaseMgr(Limits()) {}
    explicit CLocalDatabaseMgr(const Limits& limits);
    virtual ~CLocalDatabaseMgr();
    CLocalDatabaseMgr(const CLocalDatabaseMgr&) = delete;
    CLocalDatabaseMgr& operator=(const CLocalDatabaseMgr&) = delete;

    // Nothing for 0; else opens and attaches what is missing. A per-user
    // folder other than the open user.db's closes that one first.
    void InitLocalDatabase(int login);
    // Rebuilds the address-cache table for the current map type; 1.
    int MA_ChangeMapType();

    // Client images.
    int CI_InsertData(const _tagCaptureImage_S& image);
    int CI_UpdateData(const WCHAR* path, const WCHAR* note);
    int CI_DeleteData(const WCHAR* path);
    // "group|devIDNO|channel|unionMode|date|firstSecond|lastSecond|unionType";
    // always 1. *rows is a BrenlowAllocArray freed with BRENLOW_Release.
    int CI_SearchData(const WCHAR* query, _tagCaptureImage_S** rows, int& count);
    // Server images: 1 and nothing stored without a vehicle of the device.
    int SI_InsertData(const _tagGPSFile& file, const WCHAR* path);

    // Settings.
    CString US_GetSetting(const WCHAR* key, const WCHAR* defaultValue);
    int US_SetSetting(const WCHAR* key, const WCHAR* value);
    // True while user.db and its setting table are there.
    bool IsUserDatabaseOpen();
    CString US_GetWndCtrlData(const WCHAR* name, int a, int b);
    int US_SetWndCtrlData(const WCHAR* name, int a, int b, const WCHAR* value);

    // Common texts.
    int CT_GetCount();
    int CT_GetText(int index, CString& text);
    int CT_SetText(int index, const WCHAR* text);

    // Text-message history. The list belongs to the library and is refilled
    // (and earlier records invalidated) by every call; always 1.
    int JTST_InsertData(_tagQueryJTSendTextTask_S& task);
    int JTST_GetAllData(_tagQueryJTSendTextTask_S** rows, int& count);

    // Alarm actions: one row a vehicle and alarm type (vehicle -1: default).
    int LAL_InsertData(const _tagAlarmBaseAction& action);
    // No fallback to the default row: a caller wanting it asks for -1.
    int LAL_FindData(_tagAlarmBaseAction& action);
    int LAL_DeleteData(const _tagAlarmBaseAction& action);
    int LAL_Begin();
    int LAL_Commit();

    // Address cache.
    int MA_InsertData(int lng, int lat, const WCHAR* address, const WCHAR* city);
    int MA_BetchInsert(_tagGPSAddressInfoEx_S** items, int count);
    int MA_FindAddressCity(int lng, int lat, CString& address, CString& city);
    CString MA_FindAddress(int lng, int lat);
    CString MA_FindCity(int lng, int lat);

protected:
    // Administrative regions of "app.db": 0 when it or the region object is
    // missing, else 1 whatever was found. Maps are emptied, then filled
    // (id to itself, or id to name); a text is left as it was without a row.
    friend class CAdministrativeRegion;
    int AR_GetProvinceData(std::map<int, CString>& out);
    int AR_GetProvinceIDData(std::map<int, int>& out);
    int AR_GetCityData(int provinceId, std::map<int, CString>& out);
    int AR_GetCityIDData(int provinceId, std::map<int, int>& out);
    int AR_GetDistrictIDFromProvinceID(int provinceId, std::map<int, int>& out);
    int AR_GetDistrictIDFromCityID(int cityId, std::map<int, int>& out);
    int AR_GetName(int districtId, CString& text);
    int AR_GetAreaName(int districtId, CString& text);
    int AR_GetJingDu(int id, CString& text);
    int AR_GetWeiDu(int id, CString& text);
    int AR_GetSelCityID(CString& text);
    int AR_SetSelCityID(const WCHAR* text);

private:
    friend class CStaticObject<CLocalDatabaseMgr>;
    friend class LocalDatabaseMgrTestPeer;
class CAdministrativeRegion;
    struct Private;

    // What the configuration registry is given: the setting table.
    class FLEET_HIDDEN Store : public IUserSettingStore {
    public:
        explicit Store(CLocalDatabaseMgr& mgr) : m_mgr(mgr) {}
        bool IsUserDatabaseOpen() override { return m_mgr.IsUserDatabaseOpen(); }
        CString US_GetSetting(const WCHAR* name, const WCHAR* defaultText) override {
            return m_mgr.US_GetSetting(name, defaultText);
        }
        int US_SetSetting(const WCHAR* name, const WCHAR* value) override { return m_mgr.US_SetSetting(name, value); }
        void InitLocalDatabase(int login) override { m_mgr.InitLocalDatabase(login); }

    private:
        CLocalDatabaseMgr& m_mgr;
    };
    // Tests only: the handle of user.db (0), kestroAddress.db (1), app.db (2).
    FLEET_HIDDEN sqlite3* HandleForTests(int which);
    FLEET_HIDDEN bool AttachTable(sqlite3* db, CLocalDatabaseBase* table);
    FLEET_HIDDEN void CloseUserDatabase(bool withAddressCache);
    // The default alarm actions of the customer build, once per user.
    FLEET_HIDDEN void SeedAlarmActions();
    FLEET_HIDDEN void CloseAll();
    class AddressWrite;

    Private* m_p;
    Limits m_limits;
    Store m_store{*this};
    CMutexLock m_userLock;
};

STATIC_OBJECT_DECLARE(BRENLOW_API, CLocalDatabaseMgr);
