// One vehicle: its client record, its own status, and the devices mounted
// in it. Made and destroyed only by CFactory.
#pragma once
#include "Client/brenlow/brenlow_api.h"
#include "base/RefCount.h"
#include "platform/object.h"

class BRENLOW_API CVehicleBase : public CObject, public CRefCount {
    DECLARE_DYNAMIC(CVehicleBase);

public:
    CVehicleBase();
    ~CVehicleBase() override;
    CVehicleBase(const CVehicleBase&) = delete;
    CVehicleBase& operator=(const CVehicleBase&) = delete;
};
