/*
 * Routes the host's calls to two registries of one class, fleet and push-to-talk, and to the
 * change tracker. A hand-over is indexed by id, then merged, groups before vehicles. Lookups go on
 * to push-to-talk when the fleet finds nothing, so an id known to both gives the fleet's object.
 */
#include "Client/brenlow/model/registry/VehicleBaseMgr.h"

#include <map>

#include "Client/brenlow/model/registry/ChangeTracker.h"
#include "Client/brenlow/model/registry/VehicleBaseMgrImpl.h"

namespace {

// The first object of each id, in array order.
template <class T, class IdOf>
std::map<int, T*> ById(T** items, int count, IdOf idOf) {
    // The pointers stay the host's. emplace ignores an id already present: ids 7, 5, 7 give 5 and
    // the first 7, in ascending order.
    std::map<int, T*> out;
    if (!items) return out;
    for (int i = 0; i < count; ++i)
        if (items[i]) out.emplace(idOf(items[i]), items[i]);
    return out;
}

void HandOver(CVehicleBaseMgrImpl* reg, CVehicleBase** vehicles, int vehicleCount, CDevGroup** groups,
              int groupCount, bool append) {
    // Groups go first because their pass settles the tracker's state, which the vehicle pass
    // reads; swapped, vehicles would be compared under the state Reset left.
    reg->MergeGroups(ById(groups, groupCount, [](CDevGroup* g) { return g->GetGroupClientInfo()->nID; }), append);
    reg->MergeVehicles(ById(vehicles, vehicleCount, [](CVehicleBase* v) { return v->GetID(); }), append);
}

}  // namespace

CVehicleBaseMgr::CVehicleBaseMgr() : m_pFleet(new CVehicleBaseMgrImpl(1)), m_pPtt(new CVehicleBaseMgrImpl(0)) {}

CVehicleBaseMgr::~CVehicleBaseMgr() {
    delete m_pFleet;  // each empties itself as FreeDevInfo does
    delete m_pPtt;
}

void CVehicleBaseMgr::UpdateVehiAndGroupInfo(CVehicleBase** vehicles, int vehicleCount, CDevGroup** groups,
                                             int groupCount) {
    // Must come before the merges, or the last update's entries would be reported again with the
    // new ones.
    ChangeTracker::GetInstance()->Reset();
    HandOver(m_pFleet, vehicles, vehicleCount, groups, groupCount, false);
}

void CVehicleBaseMgr::UpdatePttVehiAndGroupInfo(CVehicleBase** vehicles, int vehicleCount, CDevGroup** groups,
                                                int groupCount) {
    // No Reset here: the tracker speaks for the fleet's last update, which the host may not have
    // read yet.
    HandOver(m_pPtt, vehicles, vehicleCount, groups, groupCount, false);
}

void CVehicleBaseMgr::AppendPttVehiAndGroupInfo(CVehicleBase** vehicles, int vehicleCount, CDevGroup** groups,
                                                int groupCount) {
    HandOver(m_pPtt, vehicles, vehicleCount, groups, groupCount, true);
}

void CVehicleBaseMgr::FreeDevInfo() {
    m_pFleet->ClearRegistry();
    m_pPtt->ClearRegistry();
}

// One named result returned on every path, so it is built in place: a
// copy of the handle would cost two more atomics on the vehicle.
#define FLEET_THEN_PTT(call)                           \
    do {                                               \
        auto found = m_pFleet->call;                   \
        if (!found.IsValid()) found = m_pPtt->call;    \
        return found;                                  \
    } while (0)

CVehicleFunc CVehicleBaseMgr::FindVehicleByID(int id) { FLEET_THEN_PTT(FindVehicleByID(id)); }
CVehicleFunc CVehicleBaseMgr::FindVehicleByIDNO(const char* idno) { FLEET_THEN_PTT(FindVehicleByIDNO(idno)); }
CDevFunc CVehicleBaseMgr::FindDvsDeviceByID(int id) { FLEET_THEN_PTT(FindDeviceByID(id)); }
// Whatever match the fleet has ends the search; a push-to-talk device is not weighed against it.
CDevFunc CVehicleBaseMgr::FindDvsDeviceByIDNO(const char* idno) { FLEET_THEN_PTT(FindDeviceByIDNO(idno)); }
CVehicleFunc CVehicleBaseMgr::FindVehicleFromDev(const char* devIdno) { FLEET_THEN_PTT(FindVehicleFromDev(devIdno)); }
CVehicleFunc CVehicleBaseMgr::FindVechicleFromDevID(int devId) { FLEET_THEN_PTT(FindVehicleFromDevID(devId)); }

#undef FLEET_THEN_PTT

// Groups come as raw pointers that hold no reference, so a null test replaces the handle check
// used above.
CDevGroup* CVehicleBaseMgr::FindDvsGroupByID(int id) {
    CDevGroup* g = m_pFleet->FindGroupByID(id);
    return g ? g : m_pPtt->FindGroupByID(id);
}

int CVehicleBaseMgr::GetChangeInfo(_tagChangeInfo_S** out, int& count) {
    return ChangeTracker::GetInstance()->GetChangeInfo(out, count);
}

// Still gives the added vehicles after a rebuild, when GetChangeInfo gives 0.
int CVehicleBaseMgr::GetAddVehicle(int** out, int& count) {
    return ChangeTracker::GetInstance()->GetAddVehicle(out, count);
}
