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
