// The one maker and destroyer of devices, vehicles and groups, so the host,
// the registry and the plug-ins share one allocator and one release rule
// across the library boundary.
//
// An object starts with one reference, the caller's. Every further holder
// adds one and gives it back through the matching Delete: a null pointer
// does nothing; a count above 0 is decremented, and the value the
// interlocked decrement returned decides; at 0 (or when the count was
// already 0) the object is destroyed and the caller's pointer nulled,
// otherwise the pointer stays. No lock: counts are interlocked.
#pragma once
#include "Client/brenlow/brenlow_api.h"
#include "Client/brenlow/model/objects/DevBase.h"
#include "Client/brenlow/model/objects/DevGroup.h"
#include "Client/brenlow/model/objects/VehicleBase.h"
#include "base/StaticObject.h"

class BRENLOW_API CFactory : public CStaticObject<CFactory> {
public:
    CFactory();
    virtual ~CFactory();

    // Type 3: the DVS kind; any other type: the ordinary device. Null when
    // memory runs out.
    CDevBase* CreateDeviceObject(int type);
    CVehicleBase* CreateVehicleObject();
    CDevGroup* CreateGroupObject();
    void DeleteDeviceObject(CDevBase*& p);
    void DeleteVehicleObject(CVehicleBase*& p);
    void DeleteGroupObject(CDevGroup*& p);

private:
    template <class T>
    FLEET_HIDDEN static CDevBase* MadeDevice();
};

STATIC_OBJECT_DECLARE(BRENLOW_API, CFactory);
