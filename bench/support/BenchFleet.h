// Vehicles, devices and groups for the model benchmarks, made through the
// factory as the host makes them: the client record with its id and name or
// IDNO, then whatever the benchmark sets in more().
#pragma once
#include <string>

#include "Client/brenlow/model/objects/Factory.h"

namespace benchfleet {

template <class More>
CDevBase* Device(int id, const std::string& idno, More&& more) {
    CDevBase* d = CFactory::GetInstance()->CreateDeviceObject(0);
    _tagGPSDeviceClient c;
    InitDeviceClient(&c);
    c.nID = id;
    SetLongText(c.szDevIDNO, idno);
    more(c);
    d->SetDeviceClient(&c);
    return d;
}
inline CDevBase* Device(int id, const std::string& idno) {
    return Device(id, idno, [](_tagGPSDeviceClient&) {});
}

template <class More>
CVehicleBase* Vehicle(int id, const std::string& name, More&& more) {
    CVehicleBase* v = CFactory::GetInstance()->CreateVehicleObject();
    _tagGPSDevInfoClient info;
    InitDevInfoClient(&info);
    info.nID = id;
    SetLongText(info.szVehiName, name);
    more(info);
    v->SetDevInfoClient(&info);
    return v;
}
inline CVehicleBase* Vehicle(int id, const std::string& name) {
    return Vehicle(id, name, [](_tagGPSDevInfoClient&) {});
}

// A group record: id, name, parent, level 1.
inline CDevGroup* Group(int id, const CString& name, int parent) {
    CDevGroup* grp = CFactory::GetInstance()->CreateGroupObject();
    _tagGPSDEVGroupClient info;
    info.nID = id;
    info.strName = name;
    info.nParentID = parent;
    info.nLevel = 1;
    grp->SetGroupClientInfo(&info);
    return grp;
}

}  // namespace benchfleet
