#include "Client/brenlow/model/objects/Factory.h"

#include <new>

namespace {

template <class T>
T* Created(T* p) {
    if (p) p->AddRef();
    return p;
}

template <class T>
void Released(T*& p) {
    if (!p) return;
    // A count already at 0 destroys at once; otherwise the decrement's own
    // result decides, so two last releases on two threads destroy once.
    if (p->ReleaseKeeps()) return;
    delete p;
    p = nullptr;
}

}  // namespace

CFactory::CFactory() = default;
CFactory::~CFactory() = default;

CDevBase* CFactory::CreateDeviceObject(int type) {
    if (type == 3) return Created<CDevBase>(new (std::nothrow) CDevDvs);
    return Created<CDevBase>(new (std::nothrow) CDevMDVR);
}

CVehicleBase* CFactory::CreateVehicleObject() { return Created(new (std::nothrow) CVehicleBase); }
CDevGroup* CFactory::CreateGroupObject() { return Created(new (std::nothrow) CDevGroup); }
void CFactory::DeleteDeviceObject(CDevBase*& p) { Released(p); }
void CFactory::DeleteVehicleObject(CVehicleBase*& p) { Released(p); }
void CFactory::DeleteGroupObject(CDevGroup*& p) { Released(p); }
