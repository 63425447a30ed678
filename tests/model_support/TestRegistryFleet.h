// A small fleet handed to the registry as the host does: groups and vehicles
// built through CFactory from specs, handed over, then freed at once.
#pragma once
#include <vector>

#include "Client/brenlow/model/registry/VehicleBaseMgr.h"
#include "model_support/TestFleet.h"

// Specs describe groups and vehicles as plain data. MakeGroup and MakeRegistryVehicle turn them
// into CFactory objects, and HandOver passes the pointers to the registry call that its kind
// selects. HandOver deletes the objects as soon as that call returns, so a registry that held on
// to one of the pointers would be left with a dangling one.
struct GroupSpec {
    int id;
    const char16_t* name;
    int parent = 0;
    int level = 1;
};

// The group field holds a GroupSpec id, not a position in the group list.
struct VehicleSpec {
    int id;
    const char* idno;
    int group;
    std::vector<DevSpec> devices;
    const char16_t* name = u"";
};

// The caller owns the result and gives it back through DeleteGroupObject.
inline CDevGroup* MakeGroup(const GroupSpec& s) {
    CDevGroup* g = CFactory::GetInstance()->CreateGroupObject();
    _tagGPSDEVGroupClient info;
    info.nID = s.id;
    info.strName = s.name;
    info.nParentID = s.parent;
    info.nLevel = s.level;
    g->SetGroupClientInfo(&info);
    return g;
}

inline CVehicleBase* MakeRegistryVehicle(const VehicleSpec& s) {
    CVehicleBase* v = CFactory::GetInstance()->CreateVehicleObject();
    _tagGPSDevInfoClient info;
    InitDevInfoClient(&info);
    info.nID = s.id;
    SetLongText(info.szVehiName, s.idno);
    info.nGroupID = s.group;
    info.strVehiName = s.name;
    v->SetDevInfoClient(&info);
    for (const DevSpec& d : s.devices) v->AddDevice(MakeDevice(d));
    return v;
}

enum class HandOverKind { Fleet, PttUpdate, PttAppend };

// Builds the host's objects, hands them over and frees them right after.
inline void HandOver(const std::vector<VehicleSpec>& vehicles, const std::vector<GroupSpec>& groups,
                     HandOverKind kind = HandOverKind::Fleet) {
    std::vector<CVehicleBase*> vs;
    std::vector<CDevGroup*> gs;
    for (const VehicleSpec& s : vehicles) vs.push_back(MakeRegistryVehicle(s));
    for (const GroupSpec& s : groups) gs.push_back(MakeGroup(s));
    CVehicleBaseMgr* mgr = CVehicleBaseMgr::GetInstance();
    // An empty list goes over as count 0, with a data pointer that may be null.
    const int nv = static_cast<int>(vs.size()), ng = static_cast<int>(gs.size());
    switch (kind) {
    case HandOverKind::Fleet: mgr->UpdateVehiAndGroupInfo(vs.data(), nv, gs.data(), ng); break;
    case HandOverKind::PttUpdate: mgr->UpdatePttVehiAndGroupInfo(vs.data(), nv, gs.data(), ng); break;
    case HandOverKind::PttAppend: mgr->AppendPttVehiAndGroupInfo(vs.data(), nv, gs.data(), ng); break;
    }
    for (CVehicleBase* v : vs) CFactory::GetInstance()->DeleteVehicleObject(v);
    for (CDevGroup* g : gs) CFactory::GetInstance()->DeleteGroupObject(g);
}

// Three groups (3 nested in 1), three vehicles with one or two devices.
inline std::vector<GroupSpec> FleetGroups() {
    // Parent 0 stands for a top-level group here; Depot has parent 1 and therefore level 2, one
    // below North.
    return {{1, u"North", 0, 1}, {2, u"South", 0, 1}, {3, u"Depot", 1, 2}};
}

inline std::vector<VehicleSpec> FleetVehicles() {
    DevSpec d1{"D1"}, d2{"D2"}, d3{"Dv3"}, d4{"d4"};
    d1.id = 101;
    d1.online = 1;
    d2.id = 201;
    d2.main = 1;
    d3.id = 202;
    d4.id = 301;
    // V20 sits in the nested Depot and holds two devices, of which D2 (201) is marked main; D1 is
    // the one device set online.
    return {{10, "V10", 1, {d1}}, {20, "V20", 3, {d2, d3}}, {30, "V30", 2, {d4}}};
}

inline int LiveGroups() { return modelcounts::Live(modelcounts::kGroup); }
