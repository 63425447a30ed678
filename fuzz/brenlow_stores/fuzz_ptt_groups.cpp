// Group and member records from outside through the push-to-talk store: any
// counts, texts without a zero, unknown group ids; first as a whole
// download, then appended, then every name, status and icon getter over a
// registry holding one vehicle. Nothing may crash or read past a record.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "Client/brenlow/brenlow_api.h"
#include "Client/brenlow/model/objects/Factory.h"
#include "Client/brenlow/model/records/ClientRecords.h"
#include "Client/brenlow/model/registry/VehicleBaseMgr.h"
#include "Client/brenlow/model/stores/DispatchBaseMgr.h"

namespace {

// Puts one vehicle carrying one device into the registry, both with ID 1, so that lookups from the
// group store have something to find.
struct Fleet {
    Fleet() {
        CDevBase* dev = CFactory::GetInstance()->CreateDeviceObject(0);
        _tagGPSDeviceClient c;
        InitDeviceClient(&c);
        c.nID = 1;
        c.nOnline = 1;
        SetLongText(c.szDevIDNO, "D1");
        dev->SetDeviceClient(&c);
        CVehicleBase* v = CFactory::GetInstance()->CreateVehicleObject();
        _tagGPSDevInfoClient info;
        InitDevInfoClient(&info);
        info.nID = 1;
        SetLongText(info.szVehiName, "V1");
        v->SetDevInfoClient(&info);
        // The device gets its record before it is attached, and the vehicle is complete before the
        // registry sees it.
        v->AddDevice(dev);
        CVehicleBaseMgr::GetInstance()->UpdateVehiAndGroupInfo(&v, 1, nullptr, 0);
        // The vehicle object is deleted as soon as the registry update returns, so no later step
        // here may use v.
        CFactory::GetInstance()->DeleteVehicleObject(v);
    }
};

// Exactly sized copies, so a read past the last record is caught.
template <class T>
std::unique_ptr<T[]> Records(const uint8_t*& data, size_t& size, size_t count) {
    // A count of zero yields a null pointer, so the store is also called with null and 0.
    if (count == 0) return nullptr;
    std::unique_ptr<T[]> out(new T[count]);
    std::memcpy(out.get(), data, count * sizeof(T));
    // Both parameters are references: moving them on makes the next call start right behind these
    // records and see only the bytes that are left.
    data += count * sizeof(T);
    size -= count * sizeof(T);
    return out;
}

// Queries the store by what it reports itself: each listed group leads to its members and
// vehicles, and their ids feed the remaining getters. It runs after the first load and again after
// the append, and results are dropped because only the calls matter.
void AskAbout(CDispatchBaseMgr* mgr) {
    _tagVornPttGroupInfo* groups = nullptr;
    int groupCount = 0;
    mgr->GetAllGroupInfo(&groups, groupCount);
    for (int i = 0; i < groupCount; ++i) {
        const int id = groups[i].GetGroupId();
        mgr->GetPttGroupName(id);
        // The name is asked for both by id and by record, since these are separate overloads.
        mgr->GetPttGroupName(groups[i]);
        _tagVornPttGroupMember* members = nullptr;
        int memberCount = 0;
        mgr->GetAllGroupMember(id, &members, memberCount);
        for (int j = 0; j < memberCount; ++j) {
            const _tagVornPttGroupMember& m = members[j];
            mgr->GetPttMemberName(m);
            mgr->GetPttMemberName(id, m.GetMemberId());
            mgr->GetPttMemberStatus(m);
            mgr->GetPttMemberImg(m);
            mgr->IsSupportDispatchOper(m);
            mgr->FindMemberIDFromDevIDNO(m.GetDevIdno().c_str());
            _tagVornPttGroupInfo info;
            mgr->FindDefaultGroupInfo(m.GetMemberId(), info);
        }
        // The member array is fetched anew for each group, so it is released within the loop;
        // otherwise every turn would leak one.
        BRENLOW_Release(members);
        CVehicleBase** vehicles = nullptr;
        int vehicleCount = 0;
        mgr->GetGroupAllVehicle(id, &vehicles, vehicleCount);
        BRENLOW_Release(vehicles);
    }
    // Released last, because the loop reads groups[i] on every turn.
    BRENLOW_Release(groups);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Built on the first call only; the vehicle then stays registered for all later inputs.
    static Fleet fleet;
    if (size < 2) return 0;
    // Two counts, then the records; as many as the bytes hold.
    size_t groupCount = data[0] % 8, memberCount = data[1] % 16;
    data += 2;
    size -= 2;
    // The count byte asks for 0 to 7 groups, but only whole records are taken: if five are asked
    // for and the bytes hold two and a half, two are used.
    if (groupCount * sizeof(_tagVornPttGroupInfo) > size) groupCount = size / sizeof(_tagVornPttGroupInfo);
    auto groups = Records<_tagVornPttGroupInfo>(data, size, groupCount);
    // This has to follow the group copy, which has already reduced size to what is left for
    // members.
    if (memberCount * sizeof(_tagVornPttGroupMember) > size) memberCount = size / sizeof(_tagVornPttGroupMember);
    auto members = Records<_tagVornPttGroupMember>(data, size, memberCount);

    CDispatchBaseMgr* mgr = CDispatchBaseMgr::GetInstance();
    mgr->InitGroupInfo(groups.get(), static_cast<int>(groupCount), members.get(), static_cast<int>(memberCount));
    AskAbout(mgr);
    // The same records go in a second time, so the append meets group and member ids that the
    // first load already brought.
    mgr->AppendGroupInfo(groups.get(), static_cast<int>(groupCount), members.get(), static_cast<int>(memberCount));
    if (memberCount > 0) {
        const _tagVornPttGroupMember& m = members[0];
        // Ids come from the first member record, so they may name groups that were never loaded;
        // the target is that record's group id plus one.
        mgr->AddMemberToTempGroup(m.GetGroupId() + 1, m.GetGroupId(), m.GetMemberId());
        mgr->ChangeDefaultGroup(m.GetMemberId(), m.GetGroupId(), m.GetMark());
    }
    AskAbout(mgr);
    // The store is a singleton that outlives this call, so its groups are released before the next
    // input begins.
    mgr->ReleaseAllGroup();
    return 0;
}
