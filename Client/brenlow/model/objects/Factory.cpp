#include "Client/brenlow/model/objects/Factory.h"

#include <new>
#include <type_traits>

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

// Neither kind overrides IsAbility0, so routing may take its answer
// without the virtual call.
static_assert(std::is_same_v<decltype(&CDevMDVR::IsAbility0), bool (CDevBase::*)()>, "CDevMDVR's own IsAbility0");
static_assert(std::is_same_v<decltype(&CDevDvs::IsAbility0), bool (CDevBase::*)()>, "CDevDvs's own IsAbility0");

template <class T>
CDevBase* CFactory::MadeDevice() {
    T* d = new (std::nothrow) T;
    if (d) d->m_baseAbility0 = true;
    return Created<CDevBase>(d);
}

CFactory::CFactory() = default;
CFactory::~CFactory() = default;

CDevBase* CFactory::CreateDeviceObject(int type) {
    if (type == 3) return MadeDevice<CDevDvs>();
    return MadeDevice<CDevMDVR>();
}

CVehicleBase* CFactory::CreateVehicleObject() { return Created(new (std::nothrow) CVehicleBase); }
CDevGroup* CFactory::CreateGroupObject() { return Created(new (std::nothrow) CDevGroup); }
void CFactory::DeleteDeviceObject(CDevBase*& p) { Released(p); }
void CFactory::DeleteVehicleObject(CVehicleBase*& p) { Released(p); }
void CFactory::DeleteGroupObject(CDevGroup*& p) { Released(p); }
