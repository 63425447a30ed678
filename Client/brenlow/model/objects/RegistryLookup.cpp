/*
 * Answers registry questions with empty texts or 0, and its updates do nothing. Only the two
 * vehicle finders do any work, through replaceable function pointers that start null, so they give
 * an empty handle until SetTestVehicleFinder installs them.
 */
#include "Client/brenlow/model/objects/RegistryLookup.h"

// The registry is not there yet: nothing is found, nothing is counted.
namespace registrylookup {
CString ChnName(int, int) { return CString(); }
CString IOInName(int, int) { return CString(); }
CString SensorName(int, int) { return CString(); }
CString ShowName(const char*) { return CString(); }
int IsPeopleKind5(const char*) { return 0; }
CString GroupName(int) { return CString(); }
void UpdateOnlineStatisticsByDevID(int) {}
}  // namespace registrylookup

namespace registrylookup {
void UpdateVehiStatistics(CVehicleBase*) {}
}  // namespace registrylookup

namespace registrylookup {
CString CompanyGroupName(int) { return CString(); }
CString DvsGroupName(int) { return CString(); }
void UpdateUseStatusStatistics(CVehicleBase*) {}
}  // namespace registrylookup

namespace registrylookup {
int IsDvsDeviceByIDNO(const char*) { return 0; }
}  // namespace registrylookup

#include <atomic>

#include "Client/brenlow/model/objects/VehicleFunc.h"

namespace registrylookup {
namespace {
std::atomic<FindByDevIdnoFn> g_byIdno{nullptr};
std::atomic<FindByDevIdFn> g_byId{nullptr};
}  // namespace

CVehicleFunc FindVehicleFromDev(const char* devIdno) {
    // Loaded once, so the null test and the call use the same pointer even if another thread swaps
    // it in between. A null IDNO never reaches the finder.
    FindByDevIdnoFn fn = g_byIdno.load();
    return CVehicleFunc(fn && devIdno ? fn(devIdno) : nullptr);
}

CVehicleFunc FindVehicleFromDevID(int devId) {
    // No id is filtered here: 0 and negative values reach the finder too.
    FindByDevIdFn fn = g_byId.load();
    return CVehicleFunc(fn ? fn(devId) : nullptr);
}

void SetTestVehicleFinder(FindByDevIdnoFn byIdno, FindByDevIdFn byId) {
    g_byIdno.store(byIdno);
    g_byId.store(byId);
}
}  // namespace registrylookup
