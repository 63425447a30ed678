// What the local databases ask of the rest of the library, behind two small
// interfaces so the database layer stands apart from the folder set-up and
// the vehicle registry: the folders (nothing installed: the folder
// manager's, CMgrConfig; tests install their own) and the two vehicle
// lookups of the image tables (for the vehicle registry to install; nothing
// installed: no vehicle is found).
#pragma once
#include <vector>

#include "platform/cstring.h"

class ILocalDbFolders {
public:
    // The per-user folder (user.db), the install folder ending in '/'
    // (app.db) and the application-data folder (kestroAddress.db).
    virtual CString GetUserAppDataPath() = 0;
    virtual CString GetAppPath() = 0;
    virtual CString GetAppDataPath() = 0;

protected:
    ~ILocalDbFolders() = default;
};

class ILocalDbVehicleLookup {
public:
    // The id of the vehicle that holds the device IDNO; false when none.
    virtual bool FindVehicleIdFromDev(const char* devIdno, int& vehicleId) = 0;
    // The ids of every vehicle of the group (no filter).
    virtual std::vector<int> GetGroupAllVehicleIds(int groupId) = 0;

protected:
    ~ILocalDbVehicleLookup() = default;
};

// The installer keeps the object alive until it installs null.
void SetLocalDbFolders(ILocalDbFolders* folders);
ILocalDbFolders* GetLocalDbFolders();
void SetLocalDbVehicleLookup(ILocalDbVehicleLookup* lookup);
ILocalDbVehicleLookup* GetLocalDbVehicleLookup();
