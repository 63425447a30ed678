// Where the registry keeps the settings flagged as user-database settings:
// the setting table of the per-user database. The local database manager
// installs itself here once it exists; until then (and whenever nothing is
// installed) the database counts as not open.
#pragma once
#include "Client/brenlow/brenlow_api.h"
#include "platform/cstring.h"

class IUserSettingStore {
public:
    // True once the per-user database is open (after the login). Reads made
    // while it is closed give the default and are not kept as loaded, so the
    // stored value is what a read gives once it opens.
    virtual bool IsUserDatabaseOpen() = 0;
    // The Value of the row whose Key is name, or defaultText (empty for null)
    // when the database is closed, the query fails or no single row matches.
    virtual CString US_GetSetting(const WCHAR* name, const WCHAR* defaultText) = 0;
    // Stores value under name, replacing a row; a null value deletes the row.
    // 1 on success, 0 when the database is closed or the statement fails.
    virtual int US_SetSetting(const WCHAR* name, const WCHAR* value) = 0;
    // The last step of CMgrConfig::Init: 0 does nothing, otherwise the
    // per-user and shared databases open (the per-user one in
    // CMgrConfig::GetUserAppDataPath()). A store that opens nothing keeps
    // this default.
    virtual void InitLocalDatabase(int login) { (void)login; }

protected:
    ~IUserSettingStore() = default;
};

// The store the registry uses; null uninstalls. The caller keeps it alive
// until it uninstalls it. Inside the library only (not exported).
void SetUserSettingStore(IUserSettingStore* store);
IUserSettingStore* GetUserSettingStore();
// Hands the login flag to the installed store; nothing installed: nothing.
void InitLocalDatabase(int login);
