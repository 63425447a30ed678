// Empty until the dispatch manager is here; then this becomes its
// GetVehicle(groupId, memberId).
#include "Client/brenlow/model/tree/TreePttSeam.h"

CVehicleFunc TreePttMemberVehicle(int /*groupId*/, int /*memberId*/) { return CVehicleFunc(); }
