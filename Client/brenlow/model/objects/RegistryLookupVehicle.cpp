// Until the registry answers it: no vehicle holds any device.
#include "Client/brenlow/model/objects/RegistryLookup.h"
#include "Client/brenlow/model/objects/VehicleFunc.h"

namespace registrylookup {
CVehicleFunc VehicleFromDev(const char*) { return CVehicleFunc(); }
}  // namespace registrylookup
