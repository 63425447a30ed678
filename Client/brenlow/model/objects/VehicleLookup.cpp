#include "Client/brenlow/model/objects/VehicleLookup.h"

// The registry is not there yet: no vehicle is found.
namespace vehiclelookup {
CString ChnName(int, int) { return CString(); }
CString IOInName(int, int) { return CString(); }
CString SensorName(int, int) { return CString(); }
CString ShowName(const char*) { return CString(); }
int IsPeopleKind5(const char*) { return 0; }
}  // namespace vehiclelookup
