// The library's registry of the vehicles, devices and groups the user may
// see: the fleet registry (change-tracked) and the push-to-talk registry.
// The host hands over its own objects; the registry keeps clones, so the
// host may free its objects right after the call. Any thread may call.
#pragma once
#include "Client/brenlow/brenlow_api.h"
#include "Client/brenlow/model/objects/DevFunc.h"
#include "Client/brenlow/model/objects/DevGroup.h"
#include "Client/brenlow/model/objects/VehicleFunc.h"
#include "base/StaticObject.h"

class CVehicleBaseMgrImpl;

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

    // Reclassification of a registered vehicle (the objects call these).
    void UpdateVehiStatistics(CVehicleBase* vehicle);
    int UpdateOnlineStatistics(CVehicleBase* vehicle);
    int UpdateUseStatusStatistics(CVehicleBase* vehicle);

    CVehicleBaseMgrImpl* GetFleetRegistry() { return m_pFleet; }
    CVehicleBaseMgrImpl* GetPttRegistry() { return m_pPtt; }

private:
    CVehicleBaseMgrImpl* m_pFleet;
    CVehicleBaseMgrImpl* m_pPtt;
};

STATIC_OBJECT_DECLARE(BRENLOW_API, CVehicleBaseMgr);
