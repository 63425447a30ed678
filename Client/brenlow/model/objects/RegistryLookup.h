// What the model objects ask of the vehicle registry: a device's vehicle
// found by the device's id or IDNO, a group by its id, and the online
// statistics (answered by model/registry). While the registry holds no such
// vehicle or group, a question answers empty (or 0) and an update does
// nothing, so the objects fall back to their own forms.
#pragma once
#include "platform/cstring.h"

namespace registrylookup {
// By device id: the vehicle's channel, IO-input and sensor name i.
CString ChnName(int devId, int i);
CString IOInName(int devId, int i);
CString SensorName(int devId, int i);
// By device IDNO: the vehicle's shown name and its people-kind-5 test.
CString ShowName(const char* devIdno);
int IsPeopleKind5(const char* devIdno);
// The name of the group with this id.
CString GroupName(int groupId);
// The online statistics of the vehicle holding this device id.
void UpdateOnlineStatisticsByDevID(int devId);
}  // namespace registrylookup

class CVehicleBase;
namespace registrylookup {
// The registry reclassifies the vehicle after a running state was routed.
// Called with the vehicle's device-list lock held.
void UpdateVehiStatistics(CVehicleBase* vehicle);
}  // namespace registrylookup

namespace registrylookup {
// Group names by id: the company group above it, and the group itself;
// empty when the registry holds none.
CString CompanyGroupName(int groupId);
CString DvsGroupName(int groupId);
// The registry recounts the use-status statistics of the vehicle.
void UpdateUseStatusStatistics(CVehicleBase* vehicle);
}  // namespace registrylookup

class CVehicleFunc;
namespace registrylookup {
// 1 when the registry's device of this IDNO (FindDvsDeviceByIDNO) is a DVS
// device; 0 when it is another kind or not found.
int IsDvsDeviceByIDNO(const char* devIdno);
}  // namespace registrylookup

class CVehicleFunc;
namespace registrylookup {
// The vehicle holding the device with this IDNO or this id, as a handle
// with its own reference; empty when none does.
CVehicleFunc FindVehicleFromDev(const char* devIdno);
CVehicleFunc FindVehicleFromDevID(int devId);
// Tests: these two answer the lookups above (null: nothing is found). The
// vehicles they return stay owned by the test.
typedef CVehicleBase* (*FindByDevIdnoFn)(const char* devIdno);
typedef CVehicleBase* (*FindByDevIdFn)(int devId);
void SetTestVehicleFinder(FindByDevIdnoFn byIdno, FindByDevIdFn byId);
}  // namespace registrylookup
