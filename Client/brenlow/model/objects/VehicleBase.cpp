#include "Client/brenlow/model/objects/VehicleBase.h"

#include "Client/brenlow/model/objects/ModelCounts.h"

IMPLEMENT_DYNAMIC(CVehicleBase);

CVehicleBase::CVehicleBase() { modelcounts::Add(modelcounts::kVehicle, 1); }
CVehicleBase::~CVehicleBase() { modelcounts::Add(modelcounts::kVehicle, -1); }
