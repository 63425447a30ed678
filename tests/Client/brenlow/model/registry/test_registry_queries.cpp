// Lookups by name and case, filtered lists, searches and the re-filter of
// the registry.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <tuple>

#include "Client/brenlow/brenlow_api.h"
#include "Client/brenlow/config/ConfigPlenvoINI.h"
#include "Client/brenlow/config/MgrAppInfo.h"
#include "Client/brenlow/config/SvrVer.h"
#include "Client/brenlow/model/registry/VehicleBaseMgrImpl.h"
#include "model_support/TestDispatch.h"
#include "model_support/TestOverrides.h"
#include "model_support/TestRegistryFleet.h"
#include "support/U16Printers.h"

namespace {

CVehicleBaseMgr* Mgr() { return CVehicleBaseMgr::GetInstance(); }

class Queries : public ::testing::Test {
protected:
    void SetUp() override {
        dev0 = LiveDevices();
        veh0 = LiveVehicles();
    }
    void TearDown() override {
        Mgr()->FreeDevInfo();
        CSvrVer::GetInstance()->TestReset();
        TestDispatchMode() = 0;
        EXPECT_EQ(LiveDevices(), dev0);
        EXPECT_EQ(LiveVehicles(), veh0);
    }
    int dev0 = 0, veh0 = 0;
};

template <class T>
std::vector<int> Ids(T** array, int count) {
    std::vector<int> out;
    for (int i = 0; i < count; ++i) out.push_back(array[i]->GetID());
    return out;
}

// Vehicles 10 (online), 20 and 30 (offline), and their lists.
std::vector<int> AllVehi(int cap, int a, int b, int c, bool ptt = false) {
    CVehicleBase** out = nullptr;
    int count = cap;
    if (ptt)
        Mgr()->GetAllPttVehiMap(&out, count, a, b, c);
    else
        Mgr()->GetAllVehiMap(&out, count, a, b, c);
    std::vector<int> ids = Ids(out, count);
    BRENLOW_Release(out);
    return ids;
}

TEST_F(Queries, DeviceIdnoCaseRuleAndRegistries) {
    DevSpec a{"ABC1"}, b{"abc2"}, c{"Ab3"};
    a.id = 1, b.id = 2, c.id = 3;
    HandOver({{10, "V10", 1, {a, b, c}}}, {});
    DevSpec p{"Ptt1"};
    p.id = 9;
    HandOver({{90, "P90", 1, {p}}}, {}, HandOverKind::PttUpdate);
    struct Case {
        const char* query;
        int id;
    } cases[] = {{"ABC1", 1}, {"abc1", 1}, {"Abc1", 1}, {"abc2", 2}, {"ABC2", 0}, {"Abc2", 0},
                 {"Ab3", 3},  {"ab3", 3},  {"AB3", 3},  {"Ptt1", 9}, {"ptt1", 9}};
    for (const Case& k : cases) {
        CDevFunc d = Mgr()->FindDvsDeviceByIDNO(k.query);
        EXPECT_EQ(d.IsValid() ? d.GetID() : 0, k.id) << k.query;
    }
    // The CString form asks the fleet only.
    EXPECT_EQ(Mgr()->FindDvsDeviceByIDNO(CString(u"abc1")).GetID(), 1);
    EXPECT_FALSE(Mgr()->FindDvsDeviceByIDNO(CString(u"Ptt1")).IsValid());
    EXPECT_TRUE(Mgr()->FindVehicleByIDNO("V10").IsValid());
    EXPECT_FALSE(Mgr()->FindVehicleByIDNO("v10").IsValid());
    // Fleet, then push-to-talk.
    EXPECT_EQ(Mgr()->FindVehicleByID(90).GetID(), 90);
    EXPECT_EQ(Mgr()->FindVehicleFromDev("Ptt1").GetID(), 90);
    EXPECT_EQ(Mgr()->FindVechicleFromDevID(9).GetID(), 90);
    EXPECT_EQ(Mgr()->FindDevByVehicleID(90).GetID(), 9);
}

// The lower-case aliases follow the entries they point to through
// hand-overs that move, duplicate and drop devices.
TEST_F(Queries, LowerCaseAliasesThroughHandOvers) {
    auto dev = [](const char* idno, int id) {
        DevSpec d{idno};
        d.id = id;
        return d;
    };
    struct Step {
        std::vector<VehicleSpec> fleet;
        // (query, device id, owner id) expected after the hand-over; 0 for none.
        std::vector<std::tuple<const char*, int, int>> finds;
        size_t aliases;
    } steps[] = {
        {{{10, "V10", 1, {dev("DA1", 1)}}, {20, "V20", 1, {dev("DUP", 2)}}, {30, "V30", 1, {dev("DUP", 3)}}},
         {{"da1", 1, 10}, {"DA1", 1, 10}, {"dup", 2, 20}, {"Dup", 2, 20}},
         2},
        // DA1 moves to 20 and the first DUP's vehicle stays: the second DUP
        // is still not indexed by IDNO.
        {{{20, "V20", 1, {dev("DA1", 1), dev("DUP", 2)}}, {30, "V30", 1, {dev("DUP", 3)}}},
         {{"da1", 1, 20}, {"dup", 2, 20}},
         2},
        {{{30, "V30", 1, {dev("DUP", 3)}}}, {{"da1", 0, 0}, {"DA1", 0, 0}, {"dup", 3, 30}}, 1},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        HandOver(steps[i].fleet, {});
        for (const auto& [query, devId, owner] : steps[i].finds) {
            CDevFunc d = Mgr()->FindDvsDeviceByIDNO(query);
            EXPECT_EQ(d.IsValid() ? d.GetID() : 0, devId) << "step " << i << ", " << query;
            CVehicleFunc v = Mgr()->FindVehicleFromDev(query);
            EXPECT_EQ(v.IsValid() ? v.GetID() : 0, owner) << "step " << i << ", " << query;
        }
        EXPECT_EQ(Mgr()->GetFleetRegistry()->GetSizes().devLower, steps[i].aliases) << "step " << i;
    }
}

TEST_F(Queries, AllVehiMapCapsFiltersAndPtt) {
    HandOver(FleetVehicles(), FleetGroups());
    const int fees = 1 | 16 | 256;
    EXPECT_EQ(AllVehi(2, -1, -1, -1), (std::vector<int>{10, 20}));
    EXPECT_EQ(AllVehi(-1, -1, -1, -1), (std::vector<int>{10, 20, 30}));
    EXPECT_EQ(AllVehi(-1, 1, 0, fees), std::vector<int>{10});
    EXPECT_EQ(AllVehi(-1, 0x10, 0, fees), (std::vector<int>{20, 30}));
    EXPECT_EQ(AllVehi(-1, 0x11, 0, 0), std::vector<int>{});
    // Input 0 adds the push-to-talk vehicles, an id in both once.
    HandOver({{30, "V30", 2, {}}, {40, "P40", 2, {}}}, {}, HandOverKind::PttUpdate);
    EXPECT_EQ(AllVehi(0, -1, -1, -1), (std::vector<int>{10, 20, 30, 40}));
    EXPECT_EQ(AllVehi(-1, -1, -1, -1), (std::vector<int>{10, 20, 30}));
    EXPECT_EQ(AllVehi(-1, -1, -1, -1, true), (std::vector<int>{30, 40}));
    // V7: the use status decides, not the fee.
    CSvrVer::GetInstance()->SetSvrVer(2);
    Mgr()->FindVehicleByID(20).SetUseStatus(1);
    Mgr()->FindVehicleByID(30).SetUseStatus(4);
    EXPECT_EQ(AllVehi(-1, 0x11, 0, 0x1), std::vector<int>{10});
    EXPECT_EQ(AllVehi(-1, 0x11, 0, 0x200), std::vector<int>{20});
    EXPECT_EQ(AllVehi(-1, 0x11, 0, 0xE01), (std::vector<int>{10, 20}));  // status 4 never passes
    // Devices: the online rule and the fee, even for three -1.
    CDevBase** devs = nullptr;
    int n = 0;
    Mgr()->GetAllDevMap(&devs, n, 1, 0, fees);
    EXPECT_EQ(Ids(devs, n), std::vector<int>{101});
    BRENLOW_Release(devs);
    devs = nullptr;
    EXPECT_EQ(Mgr()->GetAllDevMap(&devs, n, 0, 0, fees), 0);
    EXPECT_EQ(devs, nullptr);  // no array for a count of 0
}

TEST_F(Queries, DeviceIdnoLists) {
    const std::string idno31(31, 'a'), idno40(40, 'b');
    DevSpec a{idno31.c_str()}, b{idno40.c_str()}, c{"Shared"};
    a.id = 1, b.id = 2, c.id = 3;
    HandOver({{10, "V10", 1, {a, b, c}}}, {});
    HandOver({{20, "V20", 1, {c}}}, {}, HandOverKind::PttUpdate);
    _tagGPSDeviceIDNO* out = nullptr;
    int n = 0;
    ASSERT_EQ(Mgr()->GetAllGPSDeviceIDNO(&out, n), 3);
    EXPECT_EQ(std::string(out[0].szDevIDNO), "Shared");
    EXPECT_EQ(std::string(out[1].szDevIDNO), idno31);
    EXPECT_EQ(std::string(out[2].szDevIDNO), idno40.substr(0, 31));
    EXPECT_EQ(out[2].szDevIDNO[31], 0);
    BRENLOW_Release(out);
    ASSERT_EQ(Mgr()->GetExistGPSDeviceIDNO(&out, n), 3);
    BRENLOW_Release(out);
}

// Searches: IDNO order, the fields, the cap, the registry choice.
std::vector<int> Search(const char16_t* key, int cap) {
    CVehicleBase** out = nullptr;
    int count = cap;
    Mgr()->SearchDevice(CString(key), &out, count);
    std::vector<int> ids = Ids(out, count);
    BRENLOW_Release(out);
    return ids;
}

TEST_F(Queries, SearchDevice) {
    auto v = FleetVehicles();
    v[0].idno = "Zed";  // vehicle 10 sorts last by IDNO
    v[0].name = u"Truck Alpha";
    v[1].name = u"van beta";
    HandOver(v, FleetGroups());
    EXPECT_EQ(Search(u"", 0), (std::vector<int>{20, 30, 10}));
    EXPECT_EQ(Search(u"", 2), (std::vector<int>{20, 10}));  // the first two by id, listed by IDNO
    EXPECT_EQ(Search(u"ALPHA", 0), std::vector<int>{10});    // name, upper-case key
    EXPECT_EQ(Search(u"depot", 0), std::vector<int>{20});    // group name
    EXPECT_EQ(Search(u"D4", 0), std::vector<int>{30});       // main device IDNO "d4"
    EXPECT_EQ(Search(u"nothing", 0), std::vector<int>{});
    // Seven keys: every non-empty key must match; k3 the company, k4 the
    // name or, outside check mode only, the main device's IDNO; k5 the group.
    struct SevenCase {
        const char16_t *k3, *k4, *k5;
        std::vector<int> off, on;  // check mode off, on
    } sevenCases[] = {
        {u"", u"beta", u"DEPOT", {20}, {20}},
        {u"", u"beta", u"south", {}, {}},
        {u"", u"d2", u"", {20}, {}},          // the main device IDNO
        {u"", u"D4", u"", {30}, {}},          // an upper-case key, device "d4"
        {u"", u"d2", u"depot", {20}, {}},
        {u"", u"dv3", u"", {}, {}},           // not the main device
        {u"NORTH", u"", u"", {20, 10}, {20, 10}},  // company above both groups, IDNO order
        {u"north", u"zz", u"", {}, {}},
    };
    CConfigPlenvoINI::GetInstance()->Init();  // check mode is a setting
    for (int check : {0, 1}) {
        ScopedCheckMode mode(check);
        for (const SevenCase& k : sevenCases) {
            CVehicleBase** out = nullptr;
            int count = 0;
            Mgr()->SearchDevice(u"", u"", k.k3, k.k4, k.k5, u"", u"", &out, count);
            EXPECT_EQ(Ids(out, count), check ? k.on : k.off)
                << "check mode " << check << ", keys " << ::testing::PrintToString(std::u16string(k.k3)) << " "
                << ::testing::PrintToString(std::u16string(k.k4)) << " " << ::testing::PrintToString(std::u16string(k.k5));
            BRENLOW_Release(out);
        }
    }
    // A people-only server in dispatch mode searches the push-to-talk registry.
    HandOver({{50, "P50", 2, {}}}, {}, HandOverKind::PttUpdate);
    CSvrVer::GetInstance()->SetSvrMode(1001);
    TestDispatchMode() = 1;
    EXPECT_EQ(Search(u"", 0), std::vector<int>{50});
    TestDispatchMode() = 0;
    EXPECT_EQ(Search(u"", 0).size(), 3u);
}

TEST_F(Queries, GroupsByNameAndCompany) {
    HandOver(FleetVehicles(), {{1, u"North Fleet", 0, 1}, {2, u"Branch", 1, 2}, {3, u"Team", 2, 3}, {4, u"Other", 0, 1}});
    CDevGroup** out = nullptr;
    int n = 0;
    Mgr()->SearchGroup(CString(u"FLEET"), &out, n);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(out[0]->GetGroupClientInfo()->nID, 1);
    BRENLOW_Release(out);
    n = 0;
    EXPECT_EQ(Mgr()->GetGroup(&out, n), 4);
    BRENLOW_Release(out);
    EXPECT_EQ(Mgr()->FindGroupByName(u"north fleet")->GetGroupClientInfo()->nID, 1);
    EXPECT_EQ(Mgr()->FindGroupByName(u"North"), nullptr);
    EXPECT_EQ(Mgr()->FindCompanyGroupByID(3)->GetGroupClientInfo()->nID, 1);  // climbs levels 3 and 2
    EXPECT_EQ(Mgr()->FindCompanyGroupByID(4)->GetGroupClientInfo()->nID, 4);
    EXPECT_EQ(Mgr()->FindCompanyGroupByID(9), nullptr);
    EXPECT_EQ(Mgr()->CheckGroupID(2), 1);
    EXPECT_EQ(Mgr()->CheckGroupID(9), 0);
    // The objects' company and group names come from the registry.
    EXPECT_EQ(Mgr()->FindVehicleByID(20).GetData()->GetCompanyName(), u"North Fleet");
    EXPECT_EQ(Mgr()->FindVehicleByID(20).GetData()->GetGroupName(), u"Team");
    EXPECT_EQ(Mgr()->FindVehicleByID(10).GetData()->GetCompanyName(), u"North Fleet");
}

TEST_F(Queries, CyclesEnd) {
    // 1 is its own parent; 2 and 3 are each other's.
    HandOver(FleetVehicles(), {{1, u"Self", 1, 2}, {2, u"A", 3, 2}, {3, u"B", 2, 3}});
    EXPECT_EQ(Mgr()->FindCompanyGroupByID(1), nullptr);
    EXPECT_EQ(Mgr()->FindCompanyGroupByID(3), nullptr);
    CVehicleBase** out = nullptr;
    int n = 0;
    Mgr()->GetGroupAllDevID(2, &out, n, -1, -1, -1);
    EXPECT_EQ(Ids(out, n), (std::vector<int>{20, 30}));
    BRENLOW_Release(out);
    n = 0;
    Mgr()->GetGroupDevID(3, &out, n, -1, -1, -1);
    EXPECT_EQ(Ids(out, n), std::vector<int>{20});
    BRENLOW_Release(out);
}

// The fill's form of a group's list: the same vehicles, filter and order,
// each handle holding a reference.
TEST_F(Queries, GroupHandlesAreTheGroupListWithReferences) {
    DevSpec on{"D11"}, off{"D12"}, off2{"D13"};
    on.id = 1, off.id = 2, off2.id = 3;
    on.online = 1;
    HandOver({{13, "V13", 5, {off2}}, {11, "V11", 5, {on}}, {12, "V12", 5, {off}}, {14, "V14", 6, {}}},
             {{5, u"G", 0, 1}, {6, u"H", 0, 1}});
    const int fees = 1 | 16 | 256;
    struct Case {
        int a, b, c;
        std::vector<int> ids;
    } cases[] = {{-1, -1, -1, {11, 12, 13}}, {1, 0, fees, {11}}, {0x10, 0, fees, {12, 13}}, {0x11, 0, 0, {}}};
    for (const Case& k : cases) {
        CVehicleBase** out = nullptr;
        int n = 0;
        Mgr()->GetGroupDevID(5, &out, n, k.a, k.b, k.c);
        EXPECT_EQ(Ids(out, n), k.ids) << k.a;
        if (n > 0) BRENLOW_Release(out);
        const std::vector<CVehicleFunc> handles = Mgr()->GetGroupDevHandles(5, k.a, k.b, k.c);
        std::vector<int> ids;
        for (const CVehicleFunc& h : handles) {
            ids.push_back(h.GetData()->GetID());
            EXPECT_GE(h.GetData()->GetRefCount(), 2);  // the registry's and the handle's
        }
        EXPECT_EQ(ids, k.ids) << k.a;
    }
}

// A group's list read once is not kept past a change: a vehicle moved out,
// one added and one removed show in the next read.
TEST_F(Queries, GroupListFollowsEveryHandOver) {
    const auto groupIds = [](int group) {
        std::vector<int> ids;
        for (const CVehicleFunc& h : Mgr()->GetGroupDevHandles(group, -1, -1, -1)) ids.push_back(h.GetData()->GetID());
        return ids;
    };
    const std::vector<GroupSpec> groups = {{5, u"G", 0, 1}, {6, u"H", 0, 1}};
    HandOver({{11, "V11", 5, {}}, {12, "V12", 5, {}}, {13, "V13", 5, {}}}, groups);
    EXPECT_EQ(groupIds(5), (std::vector<int>{11, 12, 13}));
    HandOver({{12, "V12", 6, {}}, {13, "V13", 5, {}}, {15, "V15", 5, {}}}, groups);
    EXPECT_EQ(groupIds(5), (std::vector<int>{13, 15}));
    EXPECT_EQ(groupIds(6), std::vector<int>{12});
    HandOver({}, groups);
    EXPECT_TRUE(groupIds(5).empty());
}

TEST_F(Queries, LoginCompanyId) {
    CMgrAppInfo::GetInstance()->SetLoginInfo(u"", 0, u"", u"Keeper", u"", u"");
    EXPECT_EQ(Mgr()->GetLoginCompanyID(), -1);
    CMgrAppInfo::GetInstance()->SetLoginInfo(u"", 0, u"", u"user", u"", u"");
    EXPECT_EQ(Mgr()->GetLoginCompanyID(), 0);  // no group: computed again next time
    // A cycle in the climb ends with the last id before the repeat.
    HandOver({}, {{1, u"A", 2, 2}, {2, u"B", 1, 1}});
    EXPECT_EQ(Mgr()->GetLoginCompanyID(), 2);
    Mgr()->FreeDevInfo();
    HandOver({}, {{5, u"C", 0, 1}});
    EXPECT_EQ(Mgr()->GetLoginCompanyID(), 2);  // the first answer is kept
}

TEST_F(Queries, VehicleAgainFilter) {
    HandOver(FleetVehicles(), FleetGroups());
    auto all = [] {
        CVehicleBase** out = nullptr;
        int count = 0;
        Mgr()->GetAllVehiIDMap(&out, count);
        return std::make_pair(out, count);
    };
    auto [array, count] = all();
    CVehicleBase** const before = array;
    int zeros[] = {0, 0};
    EXPECT_EQ(Mgr()->VehicleAgainFilter(&array, count, zeros, 2), 3);
    EXPECT_EQ(array, before);
    int online[] = {0, 17};
    EXPECT_EQ(Mgr()->VehicleAgainFilter(&array, count, online, 2), 1);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array[0]->GetID(), 10);
    BRENLOW_Release(array);
    std::tie(array, count) = all();
    int lost[] = {17, 999};  // code 999 gives 0 for every vehicle
    EXPECT_EQ(Mgr()->VehicleAgainFilter(&array, count, lost, 2), 0);
    EXPECT_EQ(array, nullptr);
    EXPECT_EQ(count, 0);
}

// Queries on one thread while another hands over updates that drop the
// vehicles being read.
TEST_F(Queries, QueriesDuringHandOvers) {
    HandOver(FleetVehicles(), FleetGroups());
    std::atomic<bool> stop{false};
    auto reader = std::async(std::launch::async, [&] {
        while (!stop.load()) {
            CVehicleBase** out = nullptr;
            int n = 0;
            Mgr()->SearchDevice(CString(u"v"), &out, n);
            BRENLOW_Release(out);
            out = nullptr;
            n = 0;
            Mgr()->GetAllVehiMap(&out, n, 0x11, 0, 0x111);
            BRENLOW_Release(out);
            out = nullptr;
            n = 0;
            Mgr()->GetGroupAllDevID(1, &out, n, 0x11, 0, 0x111);
            BRENLOW_Release(out);
            CDevGroup** groups = nullptr;
            n = 0;
            Mgr()->SearchGroup(CString(u"o"), &groups, n);
            BRENLOW_Release(groups);
        }
    });
    for (int round = 0; round < 200; ++round) {
        auto v = FleetVehicles();
        if (round & 1) v.erase(v.begin(), v.begin() + 2);
        HandOver(v, round % 3 ? FleetGroups() : std::vector<GroupSpec>{});
    }
    stop.store(true);
    ASSERT_EQ(reader.wait_for(std::chrono::seconds(30)), std::future_status::ready);
}

}  // namespace
