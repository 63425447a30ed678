// The push-to-talk member's vehicle, as the dispatch manager answers it.
#pragma once
#include "Client/brenlow/model/objects/VehicleFunc.h"

CVehicleFunc TreePttMemberVehicle(int groupId, int memberId);
