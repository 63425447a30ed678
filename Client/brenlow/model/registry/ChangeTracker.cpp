#include "Client/brenlow/model/registry/ChangeTracker.h"

namespace changetracker {
void Reset() {}
void TrackGroupChanges(CVehicleBaseMgrImpl&, const std::map<int, CDevGroup*>&) {}
void TrackVehicleChanges(CVehicleBaseMgrImpl&, const std::map<int, CVehicleBase*>&) {}
}  // namespace changetracker
