// What the model objects ask of the registry, answered by CVehicleBaseMgr.
#include "Client/brenlow/model/objects/RegistryLookup.h"

#include "Client/brenlow/model/registry/VehicleBaseMgr.h"
#include "Client/brenlow/model/registry/VehicleBaseMgrImpl.h"

#include <atomic>

namespace {
CVehicleBaseMgr* Mgr() { return CVehicleBaseMgr::GetInstance(); }

CString GroupNameIn(int groupId) {
    CString name = Mgr()->GetFleetRegistry()->GroupName(groupId);
    // An empty name counts as not found, so a fleet group without a name also falls through to
    // push-to-talk.
    if (name.IsEmpty()) name = Mgr()->GetPttRegistry()->GroupName(groupId);
    return name;
}
}  // namespace

namespace registrylookup {
CString ChnName(int devId, int i) {
    // The handle keeps the vehicle alive while the name is read. A negative i is refused before
    // the cast, which would turn -1 into 4294967295.
    CVehicleFunc v = Mgr()->FindVechicleFromDevID(devId);
    return v.IsValid() && i >= 0 ? v.GetData()->GetChnName(static_cast<unsigned>(i)) : CString();
}
CString IOInName(int devId, int i) {
    CVehicleFunc v = Mgr()->FindVechicleFromDevID(devId);
    return v.IsValid() && i >= 0 ? v.GetData()->GetIOInName(static_cast<unsigned>(i)) : CString();
}
CString SensorName(int devId, int i) {
    CVehicleFunc v = Mgr()->FindVechicleFromDevID(devId);
    return v.IsValid() && i >= 0 ? v.GetData()->GetSensorName(static_cast<unsigned>(i)) : CString();
}
CString ShowName(const char* devIdno) {
    CVehicleFunc v = Mgr()->FindVehicleFromDev(devIdno);
    return v.IsValid() ? v.GetData()->GetShowName() : CString();
}
int IsPeopleKind5(const char* devIdno) {
    CVehicleFunc v = Mgr()->FindVehicleFromDev(devIdno);
    return v.IsValid() ? v.GetData()->IsPeopleKind5() : 0;
}
CString GroupName(int groupId) { return GroupNameIn(groupId); }
void UpdateOnlineStatisticsByDevID(int devId) {
    // The device id leads to its vehicle, which is then reclassified; an unknown id changes
    // nothing.
    CVehicleFunc v = Mgr()->FindVechicleFromDevID(devId);
    if (v.IsValid()) Mgr()->UpdateOnlineStatistics(v.GetData());
}
void UpdateVehiStatistics(CVehicleBase* vehicle) { Mgr()->UpdateVehiStatistics(vehicle); }
CString CompanyGroupName(int groupId) {
    // The fleet's company name wins; push-to-talk is asked when that is empty.
    for (CVehicleBaseMgrImpl* reg : {Mgr()->GetFleetRegistry(), Mgr()->GetPttRegistry()}) {
        CString name = reg->CompanyGroupName(groupId);
        if (!name.IsEmpty()) return name;
    }
    return CString();
}
CString DvsGroupName(int groupId) { return GroupNameIn(groupId); }
void UpdateUseStatusStatistics(CVehicleBase* vehicle) { Mgr()->UpdateUseStatusStatistics(vehicle); }
int IsDvsDeviceByIDNO(const char* devIdno) {
    if (!devIdno) return 0;
    // The const char* argument selects the lookup that also tries push-to-talk; the CString
    // overload searches the fleet alone.
    CDevFunc d = Mgr()->FindDvsDeviceByIDNO(devIdno);
    // An answer of 0 covers a null, an unknown device and one of another kind alike.
    return d.IsValid() && d.GetData()->IsDvsDevice() ? 1 : 0;
}
}  // namespace registrylookup

namespace registrylookup {
namespace {
std::atomic<FindByDevIdnoFn> g_byIdno{nullptr};
std::atomic<FindByDevIdFn> g_byId{nullptr};
}  // namespace

// A test finder, when one is set, answers in place of the registry.
CVehicleFunc FindVehicleFromDev(const char* devIdno) {
    // Null is answered before the finder is consulted, so a test finder never sees it.
    if (!devIdno) return CVehicleFunc();
    if (FindByDevIdnoFn fn = g_byIdno.load()) return CVehicleFunc(fn(devIdno));
    return Mgr()->FindVehicleFromDev(devIdno);
}

CVehicleFunc FindVehicleFromDevID(int devId) {
    if (FindByDevIdFn fn = g_byId.load()) return CVehicleFunc(fn(devId));
    return Mgr()->FindVechicleFromDevID(devId);
}

// The two finders are independent: a null puts that lookup back on the registry while the other
// may stay replaced.
void SetTestVehicleFinder(FindByDevIdnoFn byIdno, FindByDevIdFn byId) {
    g_byIdno.store(byIdno);
    g_byId.store(byId);
}
}  // namespace registrylookup
