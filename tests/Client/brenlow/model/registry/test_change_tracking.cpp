// The change lists of the fleet hand-overs: one table of updates on a small
// fleet, each with the state, change list and added list it must leave.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Client/brenlow/brenlow_api.h"
#include "Client/brenlow/config/SvrVer.h"
#include "Client/brenlow/model/registry/ChangeTracker.h"
#include "model_support/TestRegistryFleet.h"

namespace {

// Hands a small fleet to the registry, edits the fleet description, hands it over again, and
// compares what the change tracker then reports with fixed expectations. Fleet is a plain
// description held by the test; HandOverFleet turns it into real objects for the manager, and the
// read helpers bring the answers back as vectors. Results are read both from the tracker and
// through the manager's calls. The manager and tracker are singletons, so the fixture empties the
// registry around each test, and a test must make its own hand-overs before reading any list.
CVehicleBaseMgr* Mgr() { return CVehicleBaseMgr::GetInstance(); }

struct TrackedVehicle {
    VehicleSpec spec;
    std::vector<const char16_t*> channels;
    int icon = 0;
    int useStatus = 0;
};

struct Fleet {
    std::vector<GroupSpec> groups;
    std::vector<TrackedVehicle> vehicles;
    void Add(const VehicleSpec& spec) {
        TrackedVehicle t;
        t.spec = spec;
        vehicles.push_back(t);
    }
    // Throws for an unknown id, so a row with a mistyped vehicle fails instead of silently editing
    // nothing. Drop, by contrast, ignores an id that is not there.
    TrackedVehicle& Vehicle(int id) {
        for (TrackedVehicle& v : vehicles)
            if (v.spec.id == id) return v;
        throw std::out_of_range("no such vehicle");
    }
    void Drop(int id) {
        for (auto it = vehicles.begin(); it != vehicles.end(); ++it)
            if (it->spec.id == id) return void(vehicles.erase(it));
    }
};

// Groups 1, 2 and 3 (in 1); vehicles 10 (group 1, online, two named
// channels), 20 (group 3) and 30 (group 2).
Fleet BaseFleet() {
    Fleet f;
    f.groups = FleetGroups();
    for (const VehicleSpec& s : FleetVehicles()) f.Add(s);
    // The indexes rely on FleetVehicles listing 10, 20 and 30 in that order; rows look vehicles up
    // by id instead.
    f.vehicles[0].spec.name = u"Truck 10";
    f.vehicles[0].channels = {u"Front", u"Rear"};
    f.vehicles[1].spec.name = u"Truck 20";
    f.vehicles[2].spec.name = u"Truck 30";
    return f;
}

void HandOverFleet(const Fleet& f) {
    std::vector<CVehicleBase*> vs;
    std::vector<CDevGroup*> gs;
    for (const TrackedVehicle& t : f.vehicles) {
        CVehicleBase* v = MakeRegistryVehicle(t.spec);
        // The info is edited in a local copy and set back before the hand-over, so the registry
        // sees channels, icon and use status together with the spec.
        _tagGPSDevInfoClient info = *v->GetDevInfoClient();
        info.cChnCount = static_cast<uint8_t>(t.channels.size());
        for (size_t i = 0; i < t.channels.size(); ++i) info.strChnName[i] = t.channels[i];
        info.cIconType = static_cast<uint8_t>(t.icon);
        info.cUseStatus = static_cast<uint8_t>(t.useStatus);
        v->SetDevInfoClient(&info);
        vs.push_back(v);
    }
    for (const GroupSpec& s : f.groups) gs.push_back(MakeGroup(s));
    Mgr()->UpdateVehiAndGroupInfo(vs.data(), static_cast<int>(vs.size()), gs.data(), static_cast<int>(gs.size()));
    // The objects made here stay the test's to delete, and only after the update, which reads them
    // through the pointer arrays. TearDown compares the live counts.
    for (CVehicleBase* v : vs) CFactory::GetInstance()->DeleteVehicleObject(v);
    for (CDevGroup* g : gs) CFactory::GetInstance()->DeleteGroupObject(g);
}

using Changes = std::vector<std::pair<uint32_t, int>>;

// GetChangeInfo's answer as pairs; the array checked and released.
Changes ReadChanges(int& result) {
    _tagChangeInfo_S* out = nullptr;
    // No real count is negative, so -7 shows whether the call wrote to it: a result of 0 must
    // leave both count and pointer alone.
    int count = -7;
    result = Mgr()->GetChangeInfo(&out, count);
    Changes got;
    if (result == 0) {
        EXPECT_EQ(count, -7);
        EXPECT_EQ(out, nullptr);
        return got;
    }
    EXPECT_GE(count, 0);
    // An answer without entries has a count of 0 and a null array, never an empty allocation.
    EXPECT_EQ(out == nullptr, count == 0);
    for (int i = 0; out && i < count; ++i) got.emplace_back(out[i].nFlags, out[i].nID);
    BRENLOW_Release(out);
    return got;
}

std::vector<int> ReadAdded(int& result) {
    int* out = nullptr;
    int count = -7;
    result = Mgr()->GetAddVehicle(&out, count);
    // Unlike GetChangeInfo, the result here tells whether there are any added vehicles. The count
    // must be written even when there are none: a leftover -7 with a null pointer fails the next
    // check.
    EXPECT_EQ(result, count > 0 ? 1 : 0);
    EXPECT_EQ(out == nullptr, count == 0);
    std::vector<int> got(out, out + (out ? count : 0));
    BRENLOW_Release(out);
    return got;
}

Changes TrackerChanges() {
    Changes got;
    for (const _tagChangeInfo_S& c : ChangeTracker::GetInstance()->CopyChanges()) got.emplace_back(c.nFlags, c.nID);
    return got;
}

// What happens ahead of the hand-over under test: no earlier one, one with the unedited fleet, or
// one followed by FreeDevInfo.
enum class Before { Nothing, Fill, FillThenFree };

struct Row {
    const char* name;
    Before before;
    // Runs after any preparing hand-over, so its edits are exactly the difference the last
    // hand-over brings. Null means the same fleet again.
    std::function<void(Fleet&)> edit;
    int state;
    // Pairs of flags and id, compared in order. Empty whenever the expected state is not 0.
    Changes changes;
    std::vector<int> added;
    bool v7 = false;
};

// googletest finds this by argument lookup and prints the row's name for the parameter, where it
// would otherwise dump the bytes of the struct.
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

class TrackerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Emptying the registry before the counts are taken keeps vehicles left by an earlier test
        // out of the baseline.
        Mgr()->FreeDevInfo();
        veh0 = LiveVehicles();
        grp0 = LiveGroups();
    }
    void TearDown() override {
        Mgr()->FreeDevInfo();
        CSvrVer::GetInstance()->SetSvrVer(0);
        EXPECT_EQ(LiveVehicles(), veh0);
        EXPECT_EQ(LiveGroups(), grp0);
    }
    int veh0 = 0, grp0 = 0;
};

class ChangeTracking : public TrackerTest, public ::testing::WithParamInterface<Row> {};

TEST_P(ChangeTracking, UpdateLeavesStateAndLists) {
    const Row& row = GetParam();
    CSvrVer::GetInstance()->SetSvrVer(row.v7 ? 2 : 1);
    Fleet fleet = BaseFleet();
    if (row.before != Before::Nothing) HandOverFleet(fleet);
    if (row.before == Before::FillThenFree) Mgr()->FreeDevInfo();
    if (row.edit) row.edit(fleet);
    HandOverFleet(fleet);

    EXPECT_EQ(ChangeTracker::GetInstance()->GetState(), row.state);
    EXPECT_EQ(TrackerChanges(), row.changes);
    for (int call = 0; call < 2; ++call) {  // only reads: the same answer again
        int result = -1;
        EXPECT_EQ(ReadChanges(result), row.changes);
        // GetChangeInfo answers 1 only in state 0; in states 1, 2 and 3 it gives 0 and no list.
        // The added list below is still expected in those states.
        EXPECT_EQ(result, row.state == 0 ? 1 : 0);
        EXPECT_EQ(ReadAdded(result), row.added);
    }
}

const Changes kNone;
const std::vector<int> kAll{10, 20, 30};

// The flags combine by bit: group entries carry 0x1 and vehicle entries 0x2. A rename adds 0x40 to
// either, so a vehicle both moved and renamed gives 0x100 + 0x40 + 0x2 = 0x142.
INSTANTIATE_TEST_SUITE_P(
    HandOvers, ChangeTracking,
    ::testing::Values(
        Row{"FirstAfterLoad", Before::Nothing, nullptr, 1, kNone, kAll},
        Row{"FirstAfterFree", Before::FillThenFree, nullptr, 1, kNone, kAll},
        Row{"NothingChanged", Before::Fill, nullptr, 0, kNone, {}},
        Row{"GroupRenamed", Before::Fill, [](Fleet& f) { f.groups[1].name = u"South Yard"; }, 0, {{0x41, 2}}, {}},
        Row{"GroupRenameIsCaseSensitive", Before::Fill, [](Fleet& f) { f.groups[0].name = u"NORTH"; }, 0,
            {{0x41, 1}}, {}},
        Row{"GroupAddedUnderRegisteredParent", Before::Fill,
            [](Fleet& f) { f.groups.push_back({4, u"Yard", 2, 2}); }, 0, {{0x21, 4}}, {}},
        Row{"NewTopLevelGroup", Before::Fill, [](Fleet& f) { f.groups.push_back({5, u"East", 0, 1}); }, 3, kNone,
            {}},
        Row{"NewGroupUnderNewGroup", Before::Fill,
            [](Fleet& f) {
                // The child comes before its parent in the list, and the parent 7 is itself new
                // although it sits under registered group 1. That gives state 3, not an entry per
                // group.
                f.groups.push_back({6, u"Bay", 7, 2});
                f.groups.push_back({7, u"Hall", 1, 2});
            },
            3, kNone, {}},
        Row{"RegisteredGroupMissing", Before::Fill,
            [](Fleet& f) {
                // Takes out group 2. The rename and the new vehicle that follow show that state 2
                // suppresses change entries but not the added list, which still holds 40.
                f.groups.erase(f.groups.begin() + 1);
                f.groups[0].name = u"Renamed too";
                f.Add({40, "V40", 1, {DevSpec{"D40"}}});
            },
            2, kNone, {40}},
        Row{"NoGroupsAtAll", Before::Fill, [](Fleet& f) { f.groups.clear(); }, 2, kNone, {}},
        Row{"GroupParentChanged", Before::Fill,
            [](Fleet& f) {
                // Group 3 moves from parent 1 to 2. Both groups were already registered, yet a
                // changed parent gives state 3 instead of an entry.
                f.groups[2].parent = 2;
                f.Add({40, "V40", 1, {DevSpec{"D40"}}});
            },
            3, kNone, {40}},
        Row{"VehicleWentOnline", Before::Fill, [](Fleet& f) { f.Vehicle(30).spec.devices[0].online = 1; }, 0,
            {{0x802, 30}}, {}},
        Row{"VehicleMovedAndRenamed", Before::Fill,
            [](Fleet& f) {
                f.Vehicle(20).spec.group = 2;
                f.Vehicle(20).spec.name = u"Tanker 20";
            },
            0, {{0x142, 20}}, {}},
        Row{"ChannelCountChanged", Before::Fill, [](Fleet& f) { f.Vehicle(10).channels.push_back(u"Cab"); }, 0,
            {{0x82, 10}}, {}},
        Row{"ChannelNameChanged", Before::Fill, [](Fleet& f) { f.Vehicle(10).channels[1] = u"Back"; }, 0,
            {{0x82, 10}}, {}},
        Row{"IconTypeChanged", Before::Fill, [](Fleet& f) { f.Vehicle(30).icon = 3; }, 0, {{0x402, 30}}, {}},
        Row{"UseStatusOnV7", Before::Fill, [](Fleet& f) { f.Vehicle(20).useStatus = 2; }, 0, {{0x1002, 20}}, {},
            true},
        Row{"UseStatusBeforeV7", Before::Fill, [](Fleet& f) { f.Vehicle(20).useStatus = 2; }, 0, kNone, {}},
        Row{"VehicleRemoved", Before::Fill, [](Fleet& f) { f.Drop(30); }, 0, {{0x12, 30}}, {}},
        Row{"VehicleAdded", Before::Fill, [](Fleet& f) { f.Add({40, "V40", 2, {DevSpec{"D40"}}}); },
            0, {{0x22, 40}}, {40}},
        // The merge leaves out a vehicle whose IDNO a lower id claims.
        Row{"ClaimedIdnoLeftOut", Before::Fill,
            [](Fleet& f) { f.Add({40, "V10", 2, {DevSpec{"D40"}}}); }, 0, kNone, {}},
        // Groups first (ascending id), then registered vehicles, then new ones.
        Row{"EntriesInOrder", Before::Fill,
            [](Fleet& f) {
                f.groups.push_back({4, u"Yard", 1, 2});
                // Index 1 is still group 2, since the new group was appended at the end.
                f.groups[1].name = u"South Yard";
                // Vehicle 15 joins group 4, which arrives in the same hand-over. Its entry comes
                // after that of 30 despite the lower id, because new vehicles are listed last.
                f.Add({15, "V15", 4, {DevSpec{"D15"}}});
                f.Drop(10);
                f.Vehicle(30).spec.devices[0].online = 1;
                // Both edits of vehicle 30 share one entry: 0x800 for going online, 0x400 for the
                // icon and 0x2 give 0xC02.
                f.Vehicle(30).icon = 1;
            },
            0, {{0x41, 2}, {0x21, 4}, {0x12, 10}, {0xC02, 30}, {0x22, 15}}, {15}}),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

using ChangeTrackingCalls = TrackerTest;

TEST_F(ChangeTrackingCalls, StateZeroWithoutEntriesLeavesThePointer) {
    HandOverFleet(BaseFleet());
    // The second, identical hand-over brings state 0; after the first alone the state would be 1
    // and GetChangeInfo would answer 0.
    HandOverFleet(BaseFleet());
    _tagChangeInfo_S sentinel{};
    _tagChangeInfo_S* out = &sentinel;
    int count = -7;
    EXPECT_EQ(Mgr()->GetChangeInfo(&out, count), 1);
    EXPECT_EQ(count, 0);
    // A count of 0 is written but the caller's pointer is not, so callers must set it to null
    // themselves before the call.
    EXPECT_EQ(out, &sentinel);
    // Without an out pointer the count is still given.
    Fleet f = BaseFleet();
    f.Drop(20);
    HandOverFleet(f);
    EXPECT_EQ(Mgr()->GetChangeInfo(nullptr, count), 1);
    EXPECT_EQ(count, 1);
    int added = -7;
    // Dropping 20 is a change but adds no vehicle, hence one change entry above and an added count
    // of 0 here.
    EXPECT_EQ(Mgr()->GetAddVehicle(nullptr, added), 0);
    EXPECT_EQ(added, 0);
}

TEST_F(ChangeTrackingCalls, PushToTalkHandOversAndFreeRecordNothing) {
    HandOverFleet(BaseFleet());
    Fleet f = BaseFleet();
    f.Drop(30);
    f.Add({40, "V40", 2, {DevSpec{"D40"}}});
    HandOverFleet(f);
    const Changes changes{{0x12, 30}, {0x22, 40}};
    const std::vector<int> added{40};

    const std::vector<VehicleSpec> ptt{{70, "P70", 9, {DevSpec{"P70D"}}}};
    const std::vector<GroupSpec> pttGroups{{9, u"Talk", 0, 1}};
    HandOver(ptt, pttGroups, HandOverKind::PttUpdate);
    HandOver({{71, "P71", 9, {DevSpec{"P71D"}}}}, pttGroups, HandOverKind::PttAppend);
    // An empty push-to-talk update drops vehicles from that registry, and this must not appear as
    // removals in the fleet's lists either.
    HandOver({}, {}, HandOverKind::PttUpdate);
    // Freeing empties the registry but keeps the last lists and state readable. The next fleet
    // hand-over then counts as a first one, as the FirstAfterFree row expects.
    Mgr()->FreeDevInfo();

    int result = -1;
    EXPECT_EQ(ChangeTracker::GetInstance()->GetState(), 0);
    EXPECT_EQ(ReadChanges(result), changes);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(ReadAdded(result), added);
}

}  // namespace
