// The change lists of the fleet registry's hand-overs. Called at the points
// where changes are recorded; records nothing until the tracker is built.
#pragma once
#include <map>

class CDevGroup;
class CVehicleBase;
class CVehicleBaseMgrImpl;

namespace changetracker {
void Reset();
// Called with the registry's group lock held, before anything changes.
void TrackGroupChanges(CVehicleBaseMgrImpl& registry, const std::map<int, CDevGroup*>& groups);
// Called with the registry's vehicle lock held, before anything changes.
void TrackVehicleChanges(CVehicleBaseMgrImpl& registry, const std::map<int, CVehicleBase*>& vehicles);
}  // namespace changetracker
