// The library's registry of the vehicles, devices and groups the user may
// see: the fleet registry (change-tracked) and the push-to-talk registry.
// The host hands over its own objects; the registry keeps clones, so the
// host may free its objects right after the call. Any thread may call.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Client/brenlow/brenlow_api.h"
#include "Client/brenlow/model/objects/DevFunc.h"
#include "Client/brenlow/model/objects/DevGroup.h"
#include "Client/brenlow/model/objects/VehicleFunc.h"
#include "Client/brenlow/model/records/DevRecords.h"
#include "base/StaticObject.h"

class CVehicleBaseMgrImpl;

// One entry of the change list, handed to the host by layout. flags: bit 0 a
// group, bit 1 a vehicle; 0x10 removed, 0x20 added, 0x40 renamed; a changed
// vehicle is 0x02 with 0x40 display name, 0x80 channels, 0x100 group, 0x400
// icon type, 0x800 online, 0x1000 use status (V7 servers).
struct _tagChangeInfo_S {
    uint32_t nFlags;
    int32_t nID;
};
static_assert(sizeof(_tagChangeInfo_S) == 8, "change entry is 8 bytes");
static_assert(offsetof(_tagChangeInfo_S, nFlags) == 0 && offsetof(_tagChangeInfo_S, nID) == 4,
              "change entry layout");

// The 32 status counters, read by the host by layout: the value at offset
// 4*i is the number of vehicles whose status mask has bit i.
struct _tagVehicleStatistics_S {
    int32_t nCount[32];
};
static_assert(sizeof(_tagVehicleStatistics_S) == 128, "status counters are 128 bytes");

// Fleet properties counted afresh, read by the host by layout.
struct _tagStatusStatistics_S {
    int32_t nVehicle;      // registered
    int32_t nOnline;       // online
    int32_t nOnlineToday;  // online, or a device reported today
    int32_t nLost;         // a device lost
    int32_t nDiskAlarm;    // online with a disk alarm text
    int32_t nUseStatus1;   // use status 1 (servers with the 2048 extension)
    int32_t nUseStatus2;   // use status 2 (same)
    int32_t nNoRecord;     // online without recording
    int32_t nMonthOnline;  // online, month-online status 1 or online today
    int32_t nReserved[23];
};
static_assert(sizeof(_tagStatusStatistics_S) == 128, "status statistics are 128 bytes");
static_assert(offsetof(_tagStatusStatistics_S, nVehicle) == 0 && offsetof(_tagStatusStatistics_S, nOnline) == 4 &&
                  offsetof(_tagStatusStatistics_S, nOnlineToday) == 8 &&
                  offsetof(_tagStatusStatistics_S, nLost) == 12 &&
                  offsetof(_tagStatusStatistics_S, nDiskAlarm) == 16 &&
                  offsetof(_tagStatusStatistics_S, nUseStatus1) == 20 &&
                  offsetof(_tagStatusStatistics_S, nUseStatus2) == 24 &&
                  offsetof(_tagStatusStatistics_S, nNoRecord) == 28 &&
                  offsetof(_tagStatusStatistics_S, nMonthOnline) == 32 &&
                  offsetof(_tagStatusStatistics_S, nReserved) == 36,
              "status statistics layout");

class BRENLOW_API CVehicleBaseMgr : public CStaticObject<CVehicleBaseMgr> {
public:
    CVehicleBaseMgr();
    virtual ~CVehicleBaseMgr();
    CVehicleBaseMgr(const CVehicleBaseMgr&) = delete;
    CVehicleBaseMgr& operator=(const CVehicleBaseMgr&) = delete;

    // Each array holds count non-null objects (null entries are skipped; a
    // null array counts as empty).
    void UpdateVehiAndGroupInfo(CVehicleBase** vehicles, int vehicleCount, CDevGroup** groups, int groupCount);
    void UpdatePttVehiAndGroupInfo(CVehicleBase** vehicles, int vehicleCount, CDevGroup** groups, int groupCount);
    void AppendPttVehiAndGroupInfo(CVehicleBase** vehicles, int vehicleCount, CDevGroup** groups, int groupCount);
    void FreeDevInfo();

    // Fleet first, then push-to-talk; handles hold their own reference,
    // groups are raw pointers valid while registered.
    CVehicleFunc FindVehicleByID(int id);
    CVehicleFunc FindVehicleByIDNO(const char* idno);
    CDevGroup* FindDvsGroupByID(int id);
    CDevFunc FindDvsDeviceByID(int id);
    // Exact, else through the lower-case form of registered IDNOs.
    CDevFunc FindDvsDeviceByIDNO(const char* idno);
    CVehicleFunc FindVehicleFromDev(const char* devIdno);
    CVehicleFunc FindVechicleFromDevID(int devId);

    int CheckGroupID(int id);
    // The nearest group of a level other than 2 and 3 at or above id.
    CDevGroup* FindCompanyGroupByID(int id);
    // The first group (ascending id) of this name, ignoring case.
    CDevGroup* FindGroupByName(const WCHAR* name);
    // Fleet only; the text in the ANSI code page.
    CDevFunc FindDvsDeviceByIDNO(const CString& idno);
    CDevFunc FindDevByVehicleID(int id);
    // The first vehicle whose IDNO is not below the (UTF-8) name, when its
    // name (display name) is the given name.
    CVehicleFunc FindDevByName(const CString& name);
    CVehicleFunc FindDevByNameAndPlate(const CString& name);
    // -1 for the administrator; the first non-zero answer is kept.
    int GetLoginCompanyID();

    // Arrays from BrenlowAllocArray, freed with BRENLOW_Release, holding raw
    // pointers valid until the next hand-over or FreeDevInfo. The count is
    // always written, the array only for a positive count. Filters (a, b,
    // c): all -1 for none; a bit 0 online, bit 4 offline; c the use status
    // (V7) or fee mask; b unused.
    int GetGroup(CDevGroup*** out, int& count);
    void GetGroupDevID(int groupId, CVehicleBase*** out, int& count, int a, int b, int c);
    void GetGroupAllDevID(int groupId, CVehicleBase*** out, int& count, int a, int b, int c);
    // GetGroupDevID's vehicles as handles holding their references, in the
    // same order: no array and no second lookup for a caller reading them.
    std::vector<CVehicleFunc> GetGroupDevHandles(int groupId, int a, int b, int c);
    // count on input is a cap (0 or less: none); an input of 0 adds the
    // push-to-talk vehicles.
    int GetAllVehiMap(CVehicleBase*** out, int& count, int a, int b, int c);
    int GetAllPttVehiMap(CVehicleBase*** out, int& count, int a, int b, int c);
    int GetAllVehiIDMap(CVehicleBase*** out, int& count);
    int GetAllPttVehiIDMap(CVehicleBase*** out, int& count);
    int GetAllDevMap(CDevBase*** out, int& count, int a, int b, int c);
    int GetAllPttDevMap(CDevBase*** out, int& count, int a, int b, int c);
    int GetAllGPSDeviceIDNO(_tagGPSDeviceIDNO** out, int& count);
    int GetAllPttGPSDeviceIDNO(_tagGPSDeviceIDNO** out, int& count);
    int GetExistGPSDeviceIDNO(_tagGPSDeviceIDNO** out, int& count);
    // Vehicles in IDNO order; count on input is a cap.
    void SearchDevice(const CString& key, CVehicleBase*** out, int& count);
    void SearchDevice(const WCHAR* k1, const WCHAR* k2, const WCHAR* k3, const WCHAR* k4, const WCHAR* k5,
                      const WCHAR* k6, const WCHAR* k7, CVehicleBase*** out, int& count);
    void SearchGroup(const CString& key, CDevGroup*** out, int& count);
    void SearchCompany(const CString& key, CDevGroup*** out, int& count);
    // Keeps the vehicles for which every non-zero code gives a non-zero
    // GetDevInt; a changed array is freed as BRENLOW_Release frees it.
    int VehicleAgainFilter(CVehicleBase*** array, int& count, int* codes, int n);

    // The fleet's last UpdateVehiAndGroupInfo. GetChangeInfo: 0 (nothing
    // written) when the host must rebuild its views; else 1 with the entries
    // in the order they were made. GetAddVehicle: the ids the update brought
    // in, 1 when there is any. Arrays as above.
    int GetChangeInfo(_tagChangeInfo_S** out, int& count);
    int GetAddVehicle(int** out, int& count);

    // Reclassification of a registered vehicle, in each registry holding
    // this very object (the objects call the first three). 1 when a
    // registry reclassified.
    void UpdateVehiStatistics(CVehicleBase* vehicle);
    int UpdateOnlineStatistics(CVehicleBase* vehicle);
    int UpdateUseStatusStatistics(CVehicleBase* vehicle);
    int UpdateAlarmStatistics(CVehicleBase* vehicle);
    // Sweeps over both registries. The lost sweep looks at offline vehicles
    // (with includeLost 0 only those not yet lost) and flips bit 10; it gives
    // 1 when a bit changed. The others reclassify every vehicle; the first
    // argument is unused; stop, shared with another thread and read
    // atomically between vehicles, ends them early.
    int UpdateAllLostStatistics(int includeLost);
    int UpdateAllAlarmStatistics(int unused, int* stop);
    int UpdateAllVehiStatistics(int unused, int* stop);
    // The fleet's counters; the push-to-talk registry's with no fleet vehicle.
    void GetVehicleStatistics(_tagVehicleStatistics_S* out);
    void GetStaticsInfo(_tagStatusStatistics_S* out);
    int GetVehicleNum();
    // Fleet: 1 vehicles, 2 online, 3 offline, 4 with a lost device, 5 with a
    // disk alarm text, 6 indexed devices; else 0.
    int GetCount(int type);
    // Fleet group: 1 vehicles directly under it, 2 in its subtree (each
    // once), 3 and 4 the online ones of those; else, or without a node, 0.
    int GetCount(int groupId, int type);

    CVehicleBaseMgrImpl* GetFleetRegistry() { return m_pFleet; }
    CVehicleBaseMgrImpl* GetPttRegistry() { return m_pPtt; }

private:
    CVehicleBaseMgrImpl* m_pFleet;
    CVehicleBaseMgrImpl* m_pPtt;
};

STATIC_OBJECT_DECLARE(BRENLOW_API, CVehicleBaseMgr);

// One vehicle against the list filters a and c, always applied (three -1
// are no shortcut here); false for an empty handle. Inside the library.
bool VehiclePassesFilter(CVehicleFunc& vehicle, int a, int c);
