// Live model objects of each kind, for tests (leaks, double destruction).
// Not exported.
#pragma once
#include "platform/export.h"

namespace modelcounts {
enum Kind { kDevice, kVehicle, kGroup, kKinds };
FLEET_HIDDEN void Add(Kind kind, int delta);
FLEET_HIDDEN int Live(Kind kind);
}  // namespace modelcounts
