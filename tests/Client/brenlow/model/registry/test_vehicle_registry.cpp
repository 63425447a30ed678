// The registry's hand-over, merge, release and single lookups on a small
// fleet, with live-object counts.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "Client/brenlow/model/registry/VehicleBaseMgrImpl.h"
#include "model_support/TestRegistryFleet.h"
#include "model_support/TestStates.h"
#include "support/U16Printers.h"

namespace {

CVehicleBaseMgr* Mgr() { return CVehicleBaseMgr::GetInstance(); }
CVehicleBaseMgrImpl* Fleet() { return Mgr()->GetFleetRegistry(); }

// The manager is a singleton, so what one test registers would still be there for the next. The
// fixture therefore notes the live-object counts at the start and expects the same counts after a
// release at the end. Only differences are compared, so objects alive before the test do no harm.
class Registry : public ::testing::Test {
protected:
    void SetUp() override {
        dev0 = LiveDevices();
        veh0 = LiveVehicles();
        grp0 = LiveGroups();
    }
    void TearDown() override {
        // This has to come before the counts are read, because the registry's own clones count as
        // live. Handles local to a test body are gone by now, so a count that is still too high
        // means a reference that was taken and not given back.
        Mgr()->FreeDevInfo();
        EXPECT_EQ(LiveDevices(), dev0);
        EXPECT_EQ(LiveVehicles(), veh0);
        EXPECT_EQ(LiveGroups(), grp0);
    }
    // Both vehicle maps hold the same vehicles, each under its own IDNO.
    static void ExpectConsistent(CVehicleBaseMgrImpl* reg) {
        // The lock stays held over the call to ExpectIndexesMirrorMaps(), which takes it again on
        // the same thread, so m_lockVehicle has to be a lock that its owner can enter twice.
        CAutoLock hold(&reg->m_lockVehicle);
        // Each IDNO key equals its vehicle's own IDNO, so two keys cannot lead to one vehicle.
        // With equal sizes, finding every one of these vehicles by id also proves that no id entry
        // lacks an IDNO entry. A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_EQ(reg->m_mapVehicleIDNO.size(), reg->m_mapVehicle.size());
        for (const auto& [key, v] : reg->m_mapVehicleIDNO) {
            EXPECT_EQ(key, v->GetDevInfoClient()->GetVehiName());
            auto it = reg->m_mapVehicle.find(v->GetID());
            ASSERT_NE(it, reg->m_mapVehicle.end());
            EXPECT_EQ(it->second, v);
        }
        ExpectIndexesMirrorMaps(reg);
    }
    // The exact lookups' hash indexes hold what the ordered maps hold.
    static void ExpectIndexesMirrorMaps(CVehicleBaseMgrImpl* reg) {
        CAutoLock hold(&reg->m_lockVehicle);
        // The loops below look from map to index only. A stale key that an index kept after its
        // map dropped it would show up in these size checks alone.
        EXPECT_EQ(reg->m_idxVehicle.Size(), reg->m_mapVehicle.size());
        EXPECT_EQ(reg->m_idxVehicleIDNO.Size(), reg->m_mapVehicleIDNO.size());
        for (const auto& [id, v] : reg->m_mapVehicle) {
            CVehicleBase* const* found = reg->m_idxVehicle.Find(id);
            ASSERT_NE(found, nullptr) << id;
            EXPECT_EQ(*found, v);
        }
        for (const auto& [key, v] : reg->m_mapVehicleIDNO) {
            CVehicleBase* const* found = reg->m_idxVehicleIDNO.Find(key);
            ASSERT_NE(found, nullptr) << key;
            EXPECT_EQ(*found, v);
        }
        // Taken while m_lockVehicle is still held, so the order is vehicle lock first, device lock
        // second. Code that nests them the other way round could deadlock with this.
        CAutoLock dev(&reg->m_lockDevice);
        EXPECT_EQ(reg->m_idxDevIDNO.Size(), reg->m_mapDevIDNO.size());
        EXPECT_EQ(reg->m_idxDevice.Size(), reg->m_mapDevice.size());
        EXPECT_EQ(reg->m_idxDevIDNOLower.Size(), reg->m_mapDevIDNOLower.size());
        for (const auto& [key, e] : reg->m_mapDevIDNO) {
            const auto* found = reg->m_idxDevIDNO.Find(key);
            ASSERT_NE(found, nullptr) << key;
            EXPECT_EQ(found->dev, e.dev);
            EXPECT_EQ(found->vehicle, e.vehicle);
        }
        for (const auto& [id, e] : reg->m_mapDevice) {
            const auto* found = reg->m_idxDevice.Find(id);
            ASSERT_NE(found, nullptr) << id;
            EXPECT_EQ(found->dev, e.dev);
            EXPECT_EQ(found->vehicle, e.vehicle);
        }
        // The values of this map lead to a key and value pair held elsewhere, hence entry->second,
        // while the index gives the device and vehicle directly.
        for (const auto& [key, entry] : reg->m_mapDevIDNOLower) {
            const auto* found = reg->m_idxDevIDNOLower.Find(key);
            ASSERT_NE(found, nullptr) << key;
            EXPECT_EQ(found->dev, entry->second.dev);
            EXPECT_EQ(found->vehicle, entry->second.vehicle);
        }
    }
    int dev0 = 0, veh0 = 0, grp0 = 0;
};

TEST_F(Registry, FirstFillKeepsClonesAndReferences) {
    HandOver(FleetVehicles(), FleetGroups());
    // The host's objects are gone; the registry's clones live.
    EXPECT_EQ(LiveVehicles(), veh0 + 3);
    EXPECT_EQ(LiveDevices(), dev0 + 4);
    EXPECT_EQ(LiveGroups(), grp0 + 3);

    CVehicleFunc v = Mgr()->FindVehicleByID(20);
    ASSERT_TRUE(v.IsValid());
    EXPECT_STREQ(v.GetVehicleIDNOForChar(), "V20");
    EXPECT_EQ(v.GetData()->GetRefCount(), 2);  // the IDNO map's and this handle's
    EXPECT_EQ(Mgr()->FindVehicleByIDNO("V20").GetData(), v.GetData());
    EXPECT_EQ(Mgr()->FindVehicleFromDev("Dv3").GetData(), v.GetData());
    EXPECT_EQ(Mgr()->FindVechicleFromDevID(202).GetData(), v.GetData());

    // The handle is a temporary that ends with this statement, so the raw pointer holds no
    // reference of its own and the count of 3 below is the registry's alone.
    CDevBase* dev = Mgr()->FindDvsDeviceByID(202).GetData();
    ASSERT_NE(dev, nullptr);
    EXPECT_EQ(dev->GetRefCount(), 3);  // the index's one, the vehicle list's two
    EXPECT_EQ(Mgr()->FindDvsDeviceByIDNO("Dv3").GetData(), dev);

    CDevGroup* g = Mgr()->FindDvsGroupByID(3);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->GetGroupName(), u"Depot");
    EXPECT_EQ(g->GetRefCount(), 2);  // the group map's and the node's
    EXPECT_EQ(v.GetData()->GetGroupName(), u"Depot");
    // With true the subgroups count too: vehicle 10 sits in group 1 itself, and vehicle 20 in
    // Depot, which is the child of group 1.
    EXPECT_EQ(Fleet()->NodeVehicles(1, true), (std::vector<int>{10, 20}));
    EXPECT_EQ(Fleet()->NodeChildren(1), std::vector<int>{3});

    EXPECT_EQ(Fleet()->Counter(0), 3);
    EXPECT_EQ(Fleet()->Counter(1), 1);  // V10's D1 is online
    EXPECT_EQ(Fleet()->Counter(2), 2);
    // For the online vehicle 10, bits 0 and 1 are set and bit 2 is clear. This agrees with the
    // counters above, where it is part of the total of 3 and of the single online vehicle.
    EXPECT_EQ(Fleet()->StatusMask(10) & 0x7, 0x3);
}

// A device whose own IDNO has a capital letter is found in any case: "d1" finds D1 and "DV3" finds
// Dv3. One written all in lower case is found by its exact form only, so "D4" does not find d4.
TEST_F(Registry, DeviceIdnoCaseRule) {
    HandOver(FleetVehicles(), FleetGroups());
    struct Case {
        const char* query;
        int devId;  // 0: not found
    } cases[] = {{"D1", 101}, {"d1", 101}, {"dv3", 202}, {"DV3", 202}, {"d4", 301}, {"D4", 0}, {"X", 0}};
    for (const Case& c : cases) {
        CDevFunc d = Mgr()->FindDvsDeviceByIDNO(c.query);
        EXPECT_EQ(d.IsValid() ? d.GetID() : 0, c.devId) << c.query;
    }
    // Vehicle IDNOs have no such second chance: "v10" does not find V10.
    EXPECT_FALSE(Mgr()->FindVehicleByIDNO("v10").IsValid());
}

// One table of second updates on the fleet.
TEST_F(Registry, SecondUpdates) {
    // Each case edits fresh copies of the fleet's specs before the second hand-over, then checks
    // the merged result. The lambdas turn into these plain function pointers only because they
    // capture nothing, so a case cannot use fixture members such as veh0.
    struct Case {
        const char* name;
        void (*change)(std::vector<VehicleSpec>&, std::vector<GroupSpec>&);
        void (*check)(CVehicleBaseMgrImpl*);
    } cases[] = {
        {"IDNO change", [](auto& v, auto&) { v[0].idno = "V10new"; },
         [](CVehicleBaseMgrImpl*) {
             EXPECT_EQ(Mgr()->FindVehicleByIDNO("V10new").GetID(), 10);
             EXPECT_FALSE(Mgr()->FindVehicleByIDNO("V10").IsValid());
         }},
        {"group change", [](auto& v, auto&) { v[0].group = 2; },
         [](CVehicleBaseMgrImpl* r) {
             // Vehicle 10 was the only one directly in group 1, so its old node must end up empty
             // and not still list it.
             EXPECT_EQ(r->NodeVehicles(1, false), std::vector<int>{});
             EXPECT_EQ(r->NodeVehicles(2, false), (std::vector<int>{10, 30}));
         }},
        {"vehicle left out", [](auto& v, auto&) { v.erase(v.begin() + 1); },
         [](CVehicleBaseMgrImpl* r) {
             EXPECT_FALSE(Mgr()->FindVehicleByID(20).IsValid());
             EXPECT_FALSE(Mgr()->FindVehicleByIDNO("V20").IsValid());
             EXPECT_FALSE(Mgr()->FindVehicleFromDev("D2").IsValid());
             EXPECT_FALSE(Mgr()->FindDvsDeviceByID(201).IsValid());
             EXPECT_EQ(r->NodeVehicles(3, false), std::vector<int>{});
             // Vehicle 20 was one of the two vehicles in counter 2, so the total falls from 3 to 2
             // and counter 2 from 2 to 1.
             EXPECT_EQ(r->Counter(0), 2);
             EXPECT_EQ(r->Counter(2), 1);
         }},
        {"two vehicles of one id", [](auto& v, auto&) { v.push_back({10, "Other", 2, {}}); },
         [](CVehicleBaseMgrImpl* r) {
             // The first vehicle in the list keeps the id. The later one is dropped whole, so its
             // IDNO is not registered either and the total stays 3.
             EXPECT_STREQ(Mgr()->FindVehicleByID(10).GetVehicleIDNOForChar(), "V10");
             EXPECT_FALSE(Mgr()->FindVehicleByIDNO("Other").IsValid());
             EXPECT_EQ(r->Counter(0), 3);
         }},
        {"empty update", [](auto& v, auto& g) { v.clear(), g.clear(); },
         [](CVehicleBaseMgrImpl* r) {
             EXPECT_FALSE(Mgr()->FindVehicleByID(10).IsValid());
             EXPECT_EQ(Mgr()->FindDvsGroupByID(1), nullptr);
             const auto s = r->GetSizes();
             // None of these counts can be negative, so a sum of 0 means that each one is 0.
             EXPECT_EQ(s.vehicle + s.vehicleIdno + s.device + s.devIdno + s.devLower + s.groups + s.nodes + s.masks,
                       0u);
             for (int i = 0; i < 32; ++i) EXPECT_EQ(r->Counter(i), 0) << i;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HandOver(FleetVehicles(), FleetGroups());
        // Taken between the two hand-overs, so the merge has to cope with a vehicle that someone
        // outside the registry still refers to, even in the cases that remove it.
        CVehicleFunc held = Mgr()->FindVehicleByID(20);
        auto v = FleetVehicles();
        auto g = FleetGroups();
        c.change(v, g);
        HandOver(v, g);
        c.check(Fleet());
        ExpectConsistent(Fleet());
        EXPECT_STREQ(held.GetVehicleIDNOForChar(), "V20");  // a handle taken before still works
        // The handle has to go before the counts are compared. Still held, it would keep vehicle
        // 20 and its two devices alive after FreeDevInfo() and the checks below would fail.
        held.ReleaseData();
        Mgr()->FreeDevInfo();
        EXPECT_EQ(LiveVehicles(), veh0);
        EXPECT_EQ(LiveDevices(), dev0);
    }
}

TEST_F(Registry, AppendRemovesNothing) {
    HandOver(FleetVehicles(), FleetGroups(), HandOverKind::PttUpdate);
    HandOver({{40, "V40", 2, {}}, {41, "V10", 2, {}}}, {{4, u"West"}}, HandOverKind::PttAppend);
    CVehicleBaseMgrImpl* ptt = Mgr()->GetPttRegistry();
    EXPECT_EQ(ptt->GetSizes().vehicle, 4u);  // V41 claims V10's IDNO: not registered
    // The three groups of the first hand-over plus West. The vehicles also come to 4: the first
    // three plus V40.
    EXPECT_EQ(ptt->GetSizes().groups, 4u);
    EXPECT_EQ(Mgr()->FindVehicleByIDNO("V10").GetID(), 10);  // found in the push-to-talk registry
    EXPECT_FALSE(Mgr()->FindVehicleByID(41).IsValid());
    ExpectConsistent(ptt);
}

TEST_F(Registry, NewerDeviceStateKeptAgainstOlder) {
    HandOver(FleetVehicles(), FleetGroups());
    // The marks 0x77 and 0x11 come back at byte 60 of the stored state, so the last check can tell
    // which of the two records survived the merge.
    _GPSVehicleState newer = MakeState(GpsTime(2026, 5, 2, 12), false, 0x77, "D1");
    Mgr()->FindVehicleFromDev("D1").UpdateVehiRunning(&newer, 1);
    // The update's copy of vehicle 10 carries an older state for D1.
    std::vector<CVehicleBase*> vs;
    for (const VehicleSpec& s : FleetVehicles()) vs.push_back(MakeRegistryVehicle(s));
    _GPSVehicleState older = MakeState(GpsTime(2026, 5, 1, 12), false, 0x11, "D1");
    vs[0]->UpdateVehiRunning(&older, 1);
    Mgr()->UpdateVehiAndGroupInfo(vs.data(), 3, nullptr, 0);
    // The update leaves the host's objects with the caller, who deletes them here. The lookup
    // after this can therefore only work on what the registry keeps itself.
    for (CVehicleBase* v : vs) CFactory::GetInstance()->DeleteVehicleObject(v);
    CDevFunc d = Mgr()->FindDvsDeviceByIDNO("D1");
    ASSERT_TRUE(d.IsValid());
    EXPECT_EQ(StateByte(*d.GetVehiRunning(), 60), 0x77);
}

TEST_F(Registry, FreeDevInfoLeavesOnlyHeldObjects) {
    HandOver(FleetVehicles(), FleetGroups());
    CVehicleFunc held = Mgr()->FindVehicleByID(20);
    Mgr()->FreeDevInfo();
    EXPECT_FALSE(Mgr()->FindVehicleByID(10).IsValid());
    EXPECT_FALSE(Mgr()->FindDvsDeviceByIDNO("D1").IsValid());
    EXPECT_FALSE(Mgr()->FindVehicleFromDev("D2").IsValid());
    EXPECT_EQ(Mgr()->FindDvsGroupByID(1), nullptr);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(Fleet()->Counter(i), 0);
    // Only vehicle 20 outlives the release, through the handle. It goes when the handle does at
    // the end of the body, in time for the counts in TearDown().
    EXPECT_EQ(LiveVehicles(), veh0 + 1);
    EXPECT_EQ(LiveDevices(), dev0 + 2);  // the held vehicle's own two
    EXPECT_EQ(LiveGroups(), grp0);
    EXPECT_EQ(held.GetData()->GetDevCount(), 2);
}

TEST_F(Registry, MovedDeviceFoundUnderNewVehicleAndRouted) {
    HandOver(FleetVehicles(), FleetGroups());
    auto v = FleetVehicles();
    // The copy has to come before pop_back() destroys its source. Vehicle 10 gains the device in
    // the same update in which vehicle 20 loses it, so taking it from 20 must not remove the
    // entries that now lead to 10.
    v[0].devices.push_back(v[1].devices[1]);  // Dv3 moves from vehicle 20 to 10
    v[1].devices.pop_back();
    HandOver(v, FleetGroups());
    EXPECT_EQ(Mgr()->FindVehicleFromDev("Dv3").GetID(), 10);
    EXPECT_EQ(Mgr()->FindVechicleFromDevID(202).GetID(), 10);
    _GPSVehicleState st = MakeState(GpsTime(2026, 5, 3), false, 0x42, "Dv3");
    EXPECT_EQ(Mgr()->FindVehicleFromDev("Dv3").UpdateVehiRunning(&st, 1), 1);
    EXPECT_EQ(StateByte(*Mgr()->FindDvsDeviceByIDNO("Dv3").GetVehiRunning(), 60), 0x42);
    // Still four devices: the moved one was not registered a second time.
    EXPECT_EQ(Fleet()->GetSizes().device, 4u);
}

TEST_F(Registry, MovedGroupKeepsVehiclesAndSubgroups) {
    HandOver(FleetVehicles(), FleetGroups());
    auto g = FleetGroups();
    g[0].parent = 2;  // North (with Depot below it) moves under South
    HandOver(FleetVehicles(), g);
    EXPECT_EQ(Fleet()->NodeChildren(2), std::vector<int>{1});
    EXPECT_EQ(Fleet()->NodeChildren(1), std::vector<int>{3});
    // South now reaches its own vehicle 30, vehicle 10 in North and, two levels down, vehicle 20
    // in Depot.
    EXPECT_EQ(Fleet()->NodeVehicles(2, true), (std::vector<int>{10, 20, 30}));
    EXPECT_TRUE(Fleet()->HasNode(3));
    // A removed group lets its children keep their nodes.
    g.erase(g.begin());
    HandOver(FleetVehicles(), g);
    // Group 3 still names group 1 as its parent although that group has left the list. It keeps
    // its node and its vehicle all the same.
    EXPECT_TRUE(Fleet()->HasNode(3));
    EXPECT_EQ(Fleet()->NodeVehicles(3, false), std::vector<int>{20});
}

TEST_F(Registry, IdnoSwapAndCollision) {
    HandOver(FleetVehicles(), FleetGroups());
    auto v = FleetVehicles();
    // When this update arrives, each new IDNO still belongs to the other vehicle. Renaming one
    // vehicle at a time would meet a collision that the finished update does not have.
    std::swap(v[0].idno, v[1].idno);
    HandOver(v, FleetGroups());
    EXPECT_EQ(Mgr()->FindVehicleByIDNO("V20").GetID(), 10);
    EXPECT_EQ(Mgr()->FindVehicleByIDNO("V10").GetID(), 20);
    ExpectConsistent(Fleet());
    // Vehicle 30 claims the IDNO of the lower id 10: it is left out.
    v[2].idno = v[0].idno;
    HandOver(v, FleetGroups());
    // v[0] carries "V20" since the swap. Vehicle 30 was registered until now, so the collision has
    // to take out an existing vehicle, and the total falls from 3 to 2.
    EXPECT_FALSE(Mgr()->FindVehicleByID(30).IsValid());
    EXPECT_EQ(Mgr()->FindVehicleByIDNO("V20").GetID(), 10);
    EXPECT_EQ(Fleet()->Counter(0), 2);
    ExpectConsistent(Fleet());
}

TEST_F(Registry, DuplicateDeviceIdsLeakNothing) {
    auto v = FleetVehicles();
    v[2].devices[0].id = 101;  // d4 shares D1's id
    HandOver(v, FleetGroups());
    EXPECT_EQ(Mgr()->FindVechicleFromDevID(101).GetID(), 10);  // the first keeps the key
    EXPECT_EQ(Mgr()->FindVehicleFromDev("d4").GetID(), 30);
    HandOver(v, FleetGroups());
    v.erase(v.begin());
    // With vehicle 10 gone, D1 gives up the key 101, and d4, passed over for that key until now,
    // has to take it.
    HandOver(v, FleetGroups());
    EXPECT_EQ(Mgr()->FindVechicleFromDevID(101).GetID(), 30);  // re-indexed by the update
    // The temporary handle lives to the end of the whole expression, which makes 4 and not the 3
    // seen for a device without a handle. A higher number would mean that re-indexing took a
    // reference too many.
    EXPECT_EQ(Mgr()->FindDvsDeviceByIDNO("d4").GetData()->GetRefCount(), 4);  // index, list (2), handle
}

TEST_F(Registry, GroupCyclesEnd) {
    // Group 1 is its own parent, and groups 2 and 3 are each other's. A walk that followed these
    // links without a stop would never end.
    HandOver(FleetVehicles(), {{1, u"Self", 1, 2}, {2, u"A", 3, 2}, {3, u"B", 2, 3}});
    EXPECT_EQ(Fleet()->NodeVehicles(1, true), std::vector<int>{10});
    // The walk from 2 passes through 3 and comes back to 2, yet each vehicle is listed once.
    EXPECT_EQ(Fleet()->NodeVehicles(2, true), (std::vector<int>{20, 30}));
    EXPECT_EQ(Mgr()->GetFleetRegistry()->FindCompanyGroup(2), nullptr);
    EXPECT_EQ(Mgr()->GetFleetRegistry()->FindCompanyGroup(1), nullptr);
    HandOver(FleetVehicles(), {{1, u"Self", 0, 1}});  // the cycle leaves
    EXPECT_EQ(Fleet()->GetSizes().groups, 1u);
}

// One thread routes states while the other merges updates that move
// devices and change IDNOs and groups; a watchdog fails rather than hangs.
TEST_F(Registry, RoutingDuringMergesStress) {
    HandOver(FleetVehicles(), FleetGroups());
    std::atomic<bool> stop{false};
    // The future is kept in a variable because one from std::async waits in its destructor for its
    // thread. Dropped here, it would wait for a loop that nothing has told to stop yet.
    auto router = std::async(std::launch::async, [&] {
        int n = 0;
        while (!stop.load()) {
            for (const char* idno : {"D1", "D2", "Dv3", "d4"}) {
                _GPSVehicleState st = MakeState(GpsTime(2026, 6, 1, 0, 0, n % 60), false, 1, idno);
                CVehicleFunc v = Mgr()->FindVehicleFromDev(idno);
                // A merge may move the device to another vehicle between the lookup and this call,
                // so the result is not checked.
                if (v.IsValid()) v.UpdateVehiRunning(&st, 1);
            }
            ++n;
        }
    });
    auto merger = std::async(std::launch::async, [&] {
        for (int round = 0; round < 200; ++round) {
            auto v = FleetVehicles();
            auto g = FleetGroups();
            // Odd rounds hand over the changed fleet and even rounds the plain one, so each merge
            // undoes the moves of the one before.
            if (round & 1) {
                v[0].devices.push_back(v[1].devices[1]);
                v[1].devices.pop_back();
                std::swap(v[0].idno, v[2].idno);
                g[2].parent = 2;
                v[1].group = 2;
            }
            HandOver(v, g);
        }
        stop.store(true);
    });
    // The merger is waited for first because it alone sets the stop flag that ends the router's
    // loop.
    ASSERT_EQ(merger.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "merge hung";
    ASSERT_EQ(router.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "routing hung";
    ExpectConsistent(Fleet());
}

TEST_F(Registry, LookupsDuringFreeDevInfo) {
    std::atomic<bool> stop{false};
    auto reader = std::async(std::launch::async, [&] {
        CVehicleFunc held;  // kept across a release of the registry
        while (!stop.load()) {
            CVehicleFunc v = Mgr()->FindVehicleFromDev("Dv3");
            // Between a release and the next hand-over there is nothing to find, so an invalid
            // handle is a correct answer. A valid one must be the right vehicle.
            if (v.IsValid()) {
                EXPECT_EQ(v.GetID(), 20);
            }
            for (CVehicleFunc w : {Mgr()->FindVehicleByID(20), Mgr()->FindVehicleByIDNO("V20"),
                                   Mgr()->FindVechicleFromDevID(202)})
                if (w.IsValid()) {
                    EXPECT_EQ(w.GetID(), 20);
                    // The copy holds a reference, so the vehicle can still be read on later turns
                    // of the loop, when FreeDevInfo() may have emptied the registry.
                    held = w;
                }
            if (held.IsValid()) {
                EXPECT_EQ(held.GetData()->CopyVehiIDNO(), "V20");
            }
            CDevFunc d = Mgr()->FindDvsDeviceByIDNO("d1");
            if (d.IsValid()) {
                EXPECT_EQ(d.GetID(), 101);
            }
        }
    });
    for (int round = 0; round < 100; ++round) {
        HandOver(FleetVehicles(), FleetGroups());
        Mgr()->FreeDevInfo();
    }
    stop.store(true);
    ASSERT_EQ(reader.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    // The last round ended with FreeDevInfo() and the reader is done, so the size checks show that
    // the indexes were emptied along with the maps.
    ExpectIndexesMirrorMaps(Fleet());
}

}  // namespace
