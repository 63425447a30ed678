// The status masks, their counters, the sweeps and the fleet counts, on a
// small fleet with records written by the decoding fixtures.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <chrono>
#include <cstddef>
#include <functional>
#include <future>
#include <thread>

#include "Client/brenlow/config/ConfigPlenvoINI.h"
#include "Client/brenlow/config/MgrAppInfo.h"
#include "Client/brenlow/model/objects/PendingServices.h"
#include "Client/brenlow/model/registry/VehicleBaseMgrImpl.h"
#include "model_support/TestAlarmText.h"
#include "model_support/TestClock.h"
#include "model_support/TestGpsRecord.h"
#include "model_support/TestOverrides.h"
#include "model_support/TestRegistryFleet.h"

namespace {

CVehicleBaseMgr* Mgr() { return CVehicleBaseMgr::GetInstance(); }
CVehicleBaseMgrImpl* Fleet() { return Mgr()->GetFleetRegistry(); }

constexpr int64_t kNow = 1781524800;  // a Monday noon, UTC
// With a limit of 24 hours, the two standard records fall on either side of it: Today() is 60
// seconds old, LongAgo() is 240 hours old.
constexpr int kLostHours = 24;
constexpr int32_t kLng = 113000000, kLat = 22000000;

// The builder takes calendar fields, not a time value, so the time goes through the local-time
// conversion first. The default device "D1" suits vehicle 10; for another vehicle the caller sets
// Idno to that vehicle's own device.
GpsRecordBuilder At(int64_t t, const char* idno = "D1") {
    SYSTEMTIME st{};
    Time64ToLocalSystemTime(t, &st);
    return GpsRecordBuilder().Idno(idno).Time(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
}
GpsRecordBuilder Today() { return At(kNow - 60); }
GpsRecordBuilder LongAgo() { return At(kNow - 10 * 86400); }
// Takes a non-const reference, which a temporary cannot bind to, so callers first put the builder
// into a named variable. Lambdas that return Fix(b) still hand back a copy, because their deduced
// return type drops the reference.
GpsRecordBuilder& Fix(GpsRecordBuilder& b) { return b.Position(kLng, kLat).StatusBit(1, 0); }

// Sends one record to a vehicle that must already be in the registry. The ASSERT macros only leave
// this helper: after a failure here the calling test runs on.
void Route(int vehicleId, const GpsRecordBuilder& b) {
    _GPSVehicleState st = b.State();
    CVehicleFunc v = Mgr()->FindVehicleByID(vehicleId);
    ASSERT_TRUE(v.IsValid());
    ASSERT_EQ(v.UpdateVehiRunning(&st, 0), 1);
}

// Builds a vehicle with a single device marked as main. Vehicle-wide answers such as "all devices
// lost" then rest on that one device, and its record is the vehicle's record.
VehicleSpec OneDevice(int id, const char* idno, const char* dev, int devId, int online, int group = 0) {
    DevSpec d{dev};
    d.id = devId;
    d.online = online;
    d.capability = 1;
    d.main = 1;
    return {id, idno, group, {d}};
}

// Replaces the whole application info with a fresh one that has only the level set. The object is
// a singleton that the fixture does not restore, so a test that raises the level has to set it
// back to 0 itself.
void FeatureLevel(int level) {
    _tagGPSAppInfo info{};
    info.SetFeatureLevel(static_cast<int8_t>(level));
    CMgrAppInfo::GetInstance()->SetAppInfo(info);
}

// "V<i>" and "D<i>" for i = 1..50, at index i - 1.
const std::array<std::array<std::array<char, 8>, 2>, 50>& Names() {
    // The static table is built once and lives until the program ends, so the character pointers
    // that NumberedFleet puts into the specs stay valid. Eight bytes are enough, as the longest
    // name, "V50", needs four with its terminator.
    static const auto names = [] {
        std::array<std::array<std::array<char, 8>, 2>, 50> n{};
        for (int i = 1; i <= 50; ++i) {
            std::snprintf(n[size_t(i - 1)][0].data(), 8, "V%d", i);
            std::snprintf(n[size_t(i - 1)][1].data(), 8, "D%d", i);
        }
        return n;
    }();
    return names;
}

// Vehicles 1..n (n up to 50), device 100 + i each, online as chosen.
std::vector<VehicleSpec> NumberedFleet(int n, int (*online)(int)) {
    std::vector<VehicleSpec> fleet;
    // The index i - 1 has to stay inside the 50 names. For i = 7 this gives vehicle 7, "V7", with
    // device "D7" and device ID 107.
    for (int i = 1; i <= n; ++i)
        fleet.push_back(OneDevice(i, Names()[size_t(i - 1)][0].data(), Names()[size_t(i - 1)][1].data(), 100 + i,
                                  online(i)));
    return fleet;
}

// Copies all 32 counters through the manager's public call, so two moments can be compared as a
// whole. Fleet()->Counter asks the registry itself; the push-to-talk test needs this path, since
// there the manager chooses whose numbers to report.
std::array<int32_t, 32> Counters() {
    _tagVehicleStatistics_S s;
    Mgr()->GetVehicleStatistics(&s);
    std::array<int32_t, 32> out{};
    for (int i = 0; i < 32; ++i) out[size_t(i)] = s.nCount[i];
    return out;
}

// The settings registry is filled before any override reads it.
struct ConfigReady {
    ConfigReady() { CConfigPlenvoINI::GetInstance()->Init(); }
};

// The alarm-text callback has no context argument, so the flag it should raise is reached through
// this global. While it is null, the callback only returns its text.
int* g_stopOnAlarmText = nullptr;
CString StopOnAlarmText(int, int, int) {
    if (g_stopOnAlarmText) __atomic_store_n(g_stopOnAlarmText, 1, __ATOMIC_RELEASE);
    return u"alarm";
}

class Statistics : public ::testing::Test {
protected:
    // The live object counts are taken before the test creates anything, and TearDown expects
    // exactly these again. Handles that are locals of the test body are already gone by then.
    void SetUp() override {
        dev0 = LiveDevices();
        veh0 = LiveVehicles();
        grp0 = LiveGroups();
    }
    void TearDown() override {
        // The registry is emptied first, so each counter must come back to 0. A bit that was
        // counted twice, or not taken off when its vehicle left, shows up here in every test.
        Mgr()->FreeDevInfo();
        for (int i = 0; i < 32; ++i) EXPECT_EQ(Fleet()->Counter(i), 0) << i;
        EXPECT_EQ(LiveDevices(), dev0);
        EXPECT_EQ(LiveVehicles(), veh0);
        EXPECT_EQ(LiveGroups(), grp0);
    }
    // Must stay the first member: members are built in declaration order, and the setting override
    // below needs the registry filled. They are destroyed in reverse order, after TearDown.
    ConfigReady config;
    FixedClock clock{kNow};
    ScopedSetting lost{433, kLostHours};
    ScopedAlarmText alarmText;
    ScopedServer server{2, 0};
    int dev0 = 0, veh0 = 0, grp0 = 0;
};

static_assert(offsetof(_tagVehicleStatistics_S, nCount) == 0, "counters first");

// One case of the table. Bits in set must all be present and bits in clear must all be absent; a
// bit in neither is left open, as 0x400 is in the month-online row.
struct ClassifyRow {
    const char* name;
    int online;
    std::function<GpsRecordBuilder()> record;
    // Runs after the record has been routed and before the forced reclassification, so it may
    // write raw fields that nothing else reports to the registry.
    std::function<void(CVehicleFunc&)> after;  // may be empty
    int mode;                                  // server mode
    int stopIsAccOff;                          // setting 1101
    uint32_t set, clear;
};

TEST_F(Statistics, ClassificationTable) {
    // The three bits for an online vehicle that is not plainly moving: 0x10 stopped with ACC on,
    // 0x20 stopped with ACC off, 0x40 no current position. The moving row expects none of them.
    const uint32_t kMotion = 0x10 | 0x20 | 0x40;
    // Neighbouring rows differ in one input to show what decides. A stopped vehicle with ACC on
    // gets 0x10, but server mode 1001 or setting 1101 turns the same record into 0x20, and layout
    // bit 7 leaves all three motion bits clear. The month-online row has an old record, so it gets
    // 0x200 without 0x100.
    const ClassifyRow rows[] = {
        {"offline, all devices lost", 0, [] { auto b = LongAgo(); return Fix(b); }, nullptr, 0, 0, 0x1 | 0x4 | 0x400,
         0x2 | 0x8 | kMotion | 0x100 | 0x200 | 0x10000},
        {"offline, reported today", 0, [] { auto b = Today(); return Fix(b); }, nullptr, 0, 0, 0x5 | 0x300,
         0x2 | 0x400 | kMotion},
        {"offline, month-online status 1", 0, [] { auto b = LongAgo(); return Fix(b); },
         [](CVehicleFunc& v) { v.SetMonthOnlineStatus(1); }, 0, 0, 0x5 | 0x200, 0x100},
        {"online, stopped, ACC off", 1, [] { auto b = Today(); return Fix(b).StatusBit(1, 13); }, nullptr, 0, 0,
         0x3 | 0x20 | 0x300, 0x4 | 0x10 | 0x40 | 0x400},
        {"online, stopped, ACC on, people-only server", 1,
         [] { auto b = Today(); return Fix(b).StatusBit(1, 13).StatusBit(1, 1); }, nullptr, 1001, 0, 0x3 | 0x20,
         0x10 | 0x40},
        {"online, stopped, ACC on, setting 1101", 1,
         [] { auto b = Today(); return Fix(b).StatusBit(1, 13).StatusBit(1, 1); }, nullptr, 0, 1, 0x3 | 0x20,
         0x10 | 0x40},
        {"online, stopped, ACC on", 1, [] { auto b = Today(); return Fix(b).StatusBit(1, 13).StatusBit(1, 1); },
         nullptr, 0, 0, 0x3 | 0x10, 0x20 | 0x40},
        {"online, stopped, ACC on, layout bit 7", 1,
         [] { auto b = Today(); return Fix(b).StatusBit(1, 13).StatusBit(1, 1).LayoutBit(7); }, nullptr, 0, 0, 0x3,
         kMotion},
        {"online, moving", 1, [] { auto b = Today(); return Fix(b).StatusBit(1, 1); }, nullptr, 0, 0, 0x3 | 0x300,
         kMotion},
        {"online, last-known position", 1, [] { auto b = Today(); return Fix(b).StatusBit(2, 18).StatusBit(1, 13); },
         nullptr, 0, 0, 0x3 | 0x40, 0x10 | 0x20},
        {"online, no fix", 1, [] { return Today().StatusBit(1, 13); }, nullptr, 0, 0, 0x3 | 0x40, 0x10 | 0x20},
        {"online, alarm, valid fix", 1, [] { auto b = Today(); return Fix(b).StatusBit(2, 6); }, nullptr, 0, 0,
         0x3, 0x40},
        {"online, alarm, no fix", 1, [] { return Today().StatusBit(2, 6); }, nullptr, 0, 0, 0x3 | 0x40, 0},
        {"offline, alarm", 0, [] { auto b = Today(); return Fix(b).StatusBit(2, 6); }, nullptr, 0, 0, 0x5,
         0x8 | 0x800},
        {"use status 1", 1, [] { auto b = Today(); return Fix(b); }, [](CVehicleFunc& v) { v.SetUseStatus(1); }, 0, 0,
         0x1000, 0x2000},
        {"use status 2", 0, [] { auto b = Today(); return Fix(b); }, [](CVehicleFunc& v) { v.SetUseStatus(2); }, 0, 0,
         0x2000, 0x1000},
        {"install flag, offline", 0, [] { auto b = Today(); return Fix(b); },
         [](CVehicleFunc& v) { v.SetInstallFlag(1); }, 0, 0, 0x8000, 0x10000},
        {"install flag, online", 1, [] { auto b = Today(); return Fix(b); },
         [](CVehicleFunc& v) { v.SetInstallFlag(3); }, 0, 0, 0x18000, 0},
        {"extended protocol, online", 1, [] { auto b = Today(); return Fix(b); },
         [](CVehicleFunc& v) { v.GetDevInfo(1, 0).GetData()->GetDeviceClient()->cExtProtocol = 2; }, 0, 0, 0x18000,
         0},
        {"extended protocol, offline", 0, [] { auto b = Today(); return Fix(b); },
         [](CVehicleFunc& v) { v.GetDevInfo(1, 0).GetData()->GetDeviceClient()->cExtProtocol = 1; }, 0, 0, 0x8000,
         0x10000},
        {"online, channel not recording", 1, [] { auto b = Today(); return Fix(b).StatusBit(2, 14); },
         [](CVehicleFunc& v) { ApplyVehicleInfo(v.GetData(), VehicleInfoSpec{1, 0, 0, {u"CH1"}, {}, {}, {}}); }, 0, 0,
         0x3 | 0x4000, 0},
        {"online, channel recording", 1, [] { auto b = Today(); return Fix(b).StatusBit(2, 14).StatusBit(3, 8); },
         [](CVehicleFunc& v) { ApplyVehicleInfo(v.GetData(), VehicleInfoSpec{1, 0, 0, {u"CH1"}, {}, {}, {}}); }, 0, 0,
         0x3, 0x4000},
    };
    for (const ClassifyRow& r : rows) {
        SCOPED_TRACE(r.name);
        // Both overrides are in place before the hand-over, so every classification of this row
        // sees them, and they end with the iteration so the next row starts from the fixture's
        // values.
        ScopedServer mode(2, r.mode);
        ScopedSetting stopIsAccOff(1101, r.stopIsAccOff);
        HandOver({OneDevice(10, "V10", "D1", 101, r.online)}, {});
        Route(10, r.record());
        CVehicleFunc v = Mgr()->FindVehicleByID(10);
        if (r.after) r.after(v);
        // Some after steps write straight into the device data, for example cExtProtocol, which
        // does not touch the mask. This call makes the registry read the vehicle again.
        Mgr()->UpdateAlarmStatistics(v.GetData());
        const uint32_t mask = static_cast<uint32_t>(Fleet()->StatusMask(10));
        // For "offline, reported today", set is 0x5 | 0x300 = 0x305, so bits 0, 2, 8 and 9 must
        // all be there whatever else the mask holds.
        EXPECT_EQ(mask & r.set, r.set) << std::hex << mask;
        EXPECT_EQ(mask & r.clear, 0u) << std::hex << mask;
        EXPECT_EQ(mask & 0xFFFE0080u, 0u) << "bits 7 and 17 to 31 are never set";
        // Bit 3 follows the parser's alarm answer for the main device (one
        // device: its record is the vehicle's), online only.
        CDevFunc main = v.GetDevInfo(1, 0);
        EXPECT_EQ((mask & 0x8) != 0, r.online && pendingservices::IsAlarmStatus(main.GetData()));
        main.ReleaseData();
        // Bit 11 follows the vehicle's disk-alarm answer, under bit 3 only.
        CString disk;
        const bool diskAlarm = v.IsDiskAlarm(disk) && !disk.IsEmpty();
        EXPECT_EQ((mask & 0x800) != 0, (mask & 0x8) != 0 && diskAlarm);
        // Every counter counts this one vehicle's bits.
        for (int i = 0; i < 32; ++i) EXPECT_EQ(Fleet()->Counter(i), (mask >> i) & 1u) << i;
        // The handles are let go before FreeDevInfo empties the registry; leaving it to the end of
        // the scope would come after that call.
        v.ReleaseData();
        Mgr()->FreeDevInfo();
    }
}

TEST_F(Statistics, VehicleWithoutDevicesIsAllLost) {
    HandOver({{10, "V10", 0, {}}}, {});
    // 0x407 picks out bits 0, 1, 2 and 10. The expected 0x405 means counted, offline and lost,
    // with online clear: with no devices, "all devices are lost" holds trivially.
    EXPECT_EQ(Fleet()->StatusMask(10) & 0x407, 0x405);
}

TEST_F(Statistics, CountersMoveOnlyForChangedBits) {
    HandOver({OneDevice(10, "V10", "D1", 101, 1), OneDevice(20, "V20", "D2", 201, 0)}, {});
    {
        auto b = Today();
        Route(10, Fix(b).StatusBit(1, 13).StatusBit(1, 1));
    }
    // The later step expects counter 4 to fall and counter 5 to rise, which only makes sense if
    // vehicle 10 starts with 0x10 set and 0x20 clear.
    ASSERT_EQ(Fleet()->StatusMask(10) & 0x30, 0x10);
    const auto before = Counters();
    // The same state again: nothing moves.
    CVehicleFunc v10 = Mgr()->FindVehicleByID(10);
    // Returns 1 for a vehicle the registry holds even when no bit changes, unlike the online and
    // use-status updates below, which return 0 when there is nothing to do.
    EXPECT_EQ(Mgr()->UpdateAlarmStatistics(v10.GetData()), 1);
    EXPECT_EQ(Counters(), before);
    // ACC goes off: counters 4 and 5 only.
    {
        // Thirty seconds newer than the first record, with the ACC bit left out, so 0x10 gives way
        // to 0x20 and the other bits stay as they were.
        auto b = At(kNow - 30);
        Route(10, Fix(b).StatusBit(1, 13));
    }
    auto after = Counters();
    for (int i = 0; i < 32; ++i) {
        const int expected = before[size_t(i)] + (i == 4 ? -1 : i == 5 ? 1 : 0);
        EXPECT_EQ(after[size_t(i)], expected) << i;
    }

    // Online changes through the device handle reclassify once.
    CVehicleFunc v20 = Mgr()->FindVehicleByID(20);
    const int online = after[1];
    // Setting the state through the handle already updates the registry, taking counter 1 from 1
    // to 2. The explicit update after it therefore finds nothing left and returns 0.
    v20.GetDevInfo(1, 0).SetOnline(1);
    EXPECT_EQ(Fleet()->Counter(1), online + 1);
    EXPECT_EQ(Mgr()->UpdateOnlineStatistics(v20.GetData()), 0);
    // A flag set behind the registry's back: the first call catches up.
    v20.GetDevInfo(1, 0).GetData()->SetOnline(0);
    EXPECT_EQ(Mgr()->UpdateOnlineStatistics(v20.GetData()), 1);
    EXPECT_EQ(Mgr()->UpdateOnlineStatistics(v20.GetData()), 0);
    EXPECT_EQ(Fleet()->Counter(1), online);

    // Use status the same way.
    v20.SetUseStatus(1);
    EXPECT_EQ(Fleet()->Counter(12), 1);
    EXPECT_EQ(Mgr()->UpdateUseStatusStatistics(v20.GetData()), 0);
    // Written to the vehicle object directly, so the mask still says status 1 until the next
    // update moves the vehicle from counter 12 to counter 13.
    v20.GetData()->SetUseStatus(2);
    EXPECT_EQ(Mgr()->UpdateUseStatusStatistics(v20.GetData()), 1);
    EXPECT_EQ(Mgr()->UpdateUseStatusStatistics(v20.GetData()), 0);
    EXPECT_EQ(Fleet()->Counter(12), 0);
    EXPECT_EQ(Fleet()->Counter(13), 1);

    // A vehicle the registry does not hold is ignored.
    CVehicleBase* loose = MakeRegistryVehicle(OneDevice(10, "V10", "D1", 101, 0));
    // The loose vehicle has the same ID, 10, as one the registry holds. Being ignored means the
    // registry goes by the object and not just by its ID; otherwise vehicle 10's bits would be
    // overwritten with offline ones.
    EXPECT_EQ(Mgr()->UpdateAlarmStatistics(loose), 0);
    EXPECT_EQ(Mgr()->UpdateOnlineStatistics(loose), 0);
    EXPECT_EQ(Mgr()->UpdateUseStatusStatistics(loose), 0);
    Mgr()->UpdateVehiStatistics(loose);
    // The registry did not take this vehicle over, so the test has to delete it, or the live
    // object counts in TearDown would not match.
    CFactory::GetInstance()->DeleteVehicleObject(loose);
    EXPECT_EQ(Fleet()->Counter(1), online);

    // Removed by an update: exactly its bits go.
    const uint32_t mask20 = static_cast<uint32_t>(Fleet()->StatusMask(20));
    const auto withBoth = Counters();
    v20.ReleaseData();
    v10.ReleaseData();
    // Vehicle 10 is handed over again and must keep its bits: the loop below lets each counter
    // drop only by vehicle 20's bit, so any change to vehicle 10 would show as a difference.
    HandOver({OneDevice(10, "V10", "D1", 101, 1)}, {});
    const auto withOne = Counters();
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(withOne[size_t(i)], withBoth[size_t(i)] - int((mask20 >> i) & 1u)) << i;
    // An ID that is not held reads as mask 0. The concurrent test relies on this when it adds up
    // masks over a fixed range of IDs.
    EXPECT_EQ(Fleet()->StatusMask(20), 0);
}

TEST_F(Statistics, PushToTalkFallbackAndStatusRecord) {
    HandOver({OneDevice(30, "P30", "PD30", 301, 1), OneDevice(40, "P40", "PD40", 401, 0)}, {},
             HandOverKind::PttUpdate);
    Mgr()->FindVehicleByID(30).SetUseStatus(1);
    Mgr()->FindVehicleByID(40).SetUseStatus(2);
    {
        auto b = Today();
        Route(30, Fix(b.Idno("PD30")));
    }
    // The fleet has no vehicles at this point, so the manager reports the push-to-talk ones: two
    // in all, one online and one offline.
    auto counters = Counters();
    EXPECT_EQ(counters[0], 2);
    EXPECT_EQ(counters[1], 1);
    EXPECT_EQ(counters[2], 1);

    _tagStatusStatistics_S s;
    // Filled with a non-zero pattern, so a field that GetStaticsInfo leaves unwritten, the
    // reserved ones included, cannot pass as 0 by luck.
    std::memset(&s, 0x5A, sizeof s);
    // The use-status counts depend on the feature level: at level 5 both read 0, at level 6 each
    // reads 1 for the same two vehicles. The other numbers do not change.
    for (int trans2048 : {0, 1}) {
        SCOPED_TRACE(trans2048);
        FeatureLevel(trans2048 ? 6 : 5);
        Mgr()->GetStaticsInfo(&s);
        EXPECT_EQ(s.nVehicle, 2);
        EXPECT_EQ(s.nOnline, 1);
        EXPECT_EQ(s.nOnlineToday, 1);
        EXPECT_EQ(s.nMonthOnline, 1);
        EXPECT_EQ(s.nLost, 0);
        EXPECT_EQ(s.nUseStatus1, trans2048);
        EXPECT_EQ(s.nUseStatus2, trans2048);
        for (int32_t r : s.nReserved) EXPECT_EQ(r, 0);
    }
    FeatureLevel(0);

    // With fleet vehicles, the fleet's numbers.
    HandOver({OneDevice(10, "V10", "D1", 101, 0)}, {});
    counters = Counters();
    EXPECT_EQ(counters[0], 1);
    EXPECT_EQ(counters[1], 0);
    Mgr()->GetStaticsInfo(&s);
    // One fleet vehicle is enough to replace the push-to-talk numbers; they are not added
    // together, which would give 3.
    EXPECT_EQ(s.nVehicle, 1);
    EXPECT_EQ(s.nOnline, 0);
    EXPECT_EQ(Mgr()->GetVehicleNum(), 1);
}

// Argument 0 sweeps the vehicles not marked lost and argument 1 includes the lost ones. The result
// is 1 if some vehicle changed and 0 if none did, so the first two calls, made right after
// routing, return 0.
TEST_F(Statistics, LostSweep) {
    HandOver({OneDevice(10, "V10", "D1", 101, 0), OneDevice(20, "V20", "D2", 201, 0)}, {});
    {
        auto b = LongAgo();
        Route(10, Fix(b));
    }
    {
        auto b = Today();
        Route(20, Fix(b.Idno("D2")));
    }
    ASSERT_EQ(Fleet()->StatusMask(10) & 0x400, 0x400);
    ASSERT_EQ(Fleet()->StatusMask(20) & 0x400, 0);
    EXPECT_EQ(Mgr()->UpdateAllLostStatistics(0), 0);
    EXPECT_EQ(Mgr()->UpdateAllLostStatistics(1), 0);
    {
        // No lost time: no device is lost any more.
        ScopedSetting off(433, 0);
        EXPECT_EQ(Mgr()->UpdateAllLostStatistics(0), 0) << "lost vehicles are left out";
        EXPECT_EQ(Fleet()->StatusMask(10) & 0x400, 0x400);
        // With the limit at 0, vehicle 10 no longer counts as lost, but only the sweep that
        // includes lost vehicles visits it and clears the bit. When the override ends, the 24
        // hours apply again and the next sweep with 0 marks it once more.
        EXPECT_EQ(Mgr()->UpdateAllLostStatistics(1), 1);
        EXPECT_EQ(Fleet()->StatusMask(10) & 0x400, 0);
        EXPECT_EQ(Fleet()->Counter(10), 0);
    }
    // Lost again, found by the sweep over vehicles not yet lost.
    EXPECT_EQ(Mgr()->UpdateAllLostStatistics(0), 1);
    EXPECT_EQ(Fleet()->StatusMask(10) & 0x400, 0x400);
    EXPECT_EQ(Fleet()->Counter(10), 1);
}

// Fleets below, at and past the sweep's batch and look-ahead: every offline
// vehicle is flipped, no online one, and the counter follows.
TEST_F(Statistics, LostSweepOverFleetsOfEverySize) {
    for (int n : {1, 2, 8, 15, 16, 17, 24, 25, 33, 50}) {
        SCOPED_TRACE(n);
        // Every third vehicle is online. With n = 8, vehicles 3 and 6 are online and the other six
        // are offline, so counter 10 must read 6 while they are lost.
        HandOver(NumberedFleet(n, [](int i) { return i % 3 == 0 ? 1 : 0; }), {});
        int offline = 0;
        for (int i = 1; i <= n; ++i) {
            auto b = LongAgo();
            Route(i, Fix(b.Idno(Names()[size_t(i - 1)][1].data())));
            offline += i % 3 != 0;
        }
        // Checks each vehicle as well as the total, so one vehicle skipped and another counted
        // twice cannot cancel out. Online vehicles must stay clear in both states.
        auto lostMatchesOffline = [&](bool lost) {
            for (int i = 1; i <= n; ++i)
                EXPECT_EQ((Fleet()->StatusMask(i) & 0x400) != 0, lost && i % 3 != 0) << i;
            EXPECT_EQ(Fleet()->Counter(10), lost ? offline : 0);
        };
        lostMatchesOffline(true);
        {
            ScopedSetting off(433, 0);
            EXPECT_EQ(Mgr()->UpdateAllLostStatistics(0), 0);
            lostMatchesOffline(true);
            EXPECT_EQ(Mgr()->UpdateAllLostStatistics(1), offline ? 1 : 0);
            lostMatchesOffline(false);
        }
        EXPECT_EQ(Mgr()->UpdateAllLostStatistics(0), offline ? 1 : 0);
        lostMatchesOffline(true);
        EXPECT_EQ(Mgr()->UpdateAllLostStatistics(1), 0);
        // Empties the registry so that the next size starts from nothing and not as an update of
        // this fleet.
        Mgr()->FreeDevInfo();
    }
}

TEST_F(Statistics, SweepsAndStopFlag) {
    HandOver(NumberedFleet(50, [](int) { return 0; }), {});
    const auto& names = Names();
    int stop = 0;
    EXPECT_EQ(Mgr()->UpdateAllAlarmStatistics(0, &stop), 1);
    EXPECT_EQ(Mgr()->UpdateAllAlarmStatistics(0, nullptr), 1);
    EXPECT_EQ(Mgr()->UpdateAllVehiStatistics(0, nullptr), 1);
    stop = 1;
    // With the flag already set, the alarm sweep reports 0 for an unfinished run, while the full
    // vehicle sweep below still returns 1. A null flag means there is nothing to stop for, and the
    // sweep runs through.
    EXPECT_EQ(Mgr()->UpdateAllAlarmStatistics(0, &stop), 0);
    EXPECT_EQ(Mgr()->UpdateAllVehiStatistics(0, &stop), 1);

    // Records of a channel not recording while offline; then online unseen.
    // The sweep is stopped by the host's alarm-text callback, called while
    // the first vehicle is reclassified, so it ends after that vehicle.
    for (int i = 1; i <= 50; ++i) {
        auto b = Today();
        b.Idno(names[size_t(i - 1)][1].data());
        Route(i, Fix(b).StatusBit(2, 14));
        ApplyVehicleInfo(Mgr()->FindVehicleByID(i).GetData(), VehicleInfoSpec{1, 0, 0, {u"CH1"}, {}, {}, {}});
    }
    // The flag is set on the device objects themselves, so the registry does not notice. The sweep
    // then has an online change to find on all 50 vehicles, and counter 1 shows how many it
    // reached.
    for (int i = 1; i <= 50; ++i) Mgr()->FindVehicleByID(i).GetDevInfo(1, 0).GetData()->SetOnline(1);
    ASSERT_EQ(Fleet()->Counter(1), 0);
    stop = 0;
    g_stopOnAlarmText = &stop;
    SetFormatAlarmString(&StopOnAlarmText);
    EXPECT_EQ(Mgr()->UpdateAllVehiStatistics(0, &stop), 1);
    // stop is a local variable, so the global must not keep pointing at it after the test.
    g_stopOnAlarmText = nullptr;
    SetFormatAlarmString(nullptr);
    EXPECT_EQ(Fleet()->Counter(1), 1) << "only the first vehicle";
    // 0x4002 is online plus a channel not recording: vehicle 1 was fully reclassified before the
    // sweep ended, while vehicle 2 was not reached.
    EXPECT_EQ(Fleet()->StatusMask(1) & 0x4002, 0x4002);
    EXPECT_EQ(Fleet()->StatusMask(2) & 0x2, 0);
}

TEST_F(Statistics, CountsForFleetAndGroups) {
    HandOver({OneDevice(10, "V10", "D1", 101, 1, 1), OneDevice(20, "V20", "D2", 201, 0, 3),
              OneDevice(30, "V30", "D3", 301, 1, 3), OneDevice(40, "V40", "D4", 401, 0, 2)},
             FleetGroups());
    {
        auto b = LongAgo();
        Route(20, Fix(b.Idno("D2")));
    }
    struct Row {
        int type, expected;
    } rows[] = {{1, 4}, {2, 2}, {3, 2}, {4, 1}, {5, 0}, {6, 4}, {0, 0}, {7, 0}, {-1, 0}};
    // The fleet-wide count takes only a type, and its numbers mean something else than in the
    // group overload below. Types 0, 7 and -1 are outside the range and give 0.
    for (const Row& r : rows) EXPECT_EQ(Mgr()->GetCount(r.type), r.expected) << r.type;

    // For a group, types 1 and 2 count vehicles and types 3 and 4 count online ones; the even
    // types include subgroups. Group 1 holds vehicle 10 itself and has group 3 below it with 20
    // and 30, so its counts are 1, 3, 1 and 2. Unknown types and groups give 0.
    struct GroupRow {
        int group, type, expected;
    } groups[] = {
        {1, 1, 1}, {1, 2, 3}, {1, 3, 1}, {1, 4, 2}, {3, 1, 2}, {3, 2, 2}, {3, 3, 1},
        {3, 4, 1}, {2, 2, 1}, {2, 4, 0}, {1, 5, 0}, {99, 1, 0}, {99, 2, 0},
    };
    for (const GroupRow& g : groups) EXPECT_EQ(Mgr()->GetCount(g.group, g.type), g.expected) << g.group << "/" << g.type;

    // Two groups naming each other as parents: the walks end, each vehicle once.
    HandOver({OneDevice(10, "V10", "D1", 101, 1, 5), OneDevice(20, "V20", "D2", 201, 1, 6)},
             {{5, u"A", 6, 1}, {6, u"B", 5, 1}});
    // Starting from group 5, the walk adds vehicle 10, goes on to group 6 for vehicle 20 and meets
    // group 5 again, which must not be counted a second time.
    EXPECT_EQ(Mgr()->GetCount(5, 2), 2);
    EXPECT_EQ(Mgr()->GetCount(6, 4), 2);
    EXPECT_EQ(Mgr()->GetCount(5, 1), 1);
}

// Routing, sweeps and hand-overs at once: no deadlock, counters consistent.
TEST_F(Statistics, ConcurrentRoutingSweepsAndHandOvers) {
    const std::vector<VehicleSpec> fleet = NumberedFleet(40, [](int i) { return i % 2; });
    HandOver(fleet, {});
    const auto& names = Names();
    std::atomic<bool> done{false};
    auto work = std::async(std::launch::async, [&] {
        std::thread router([&] {
            for (int n = 0; n < 400; ++n) {
                // Goes round the 40 vehicles, so each gets ten records. Times rise by a second per
                // step, up to kNow - 1, so a vehicle's records are 40 seconds apart and in order.
                const int id = 1 + n % 40;
                auto b = At(kNow - 400 + n, names[size_t(id - 1)][1].data());
                // The ACC bit is set on every third record. As 40 is not a multiple of 3, each
                // vehicle gets it on some of its records and not on others, so the online ones
                // keep moving between counters 4 and 5.
                Fix(b).StatusBit(1, 13).StatusBit(1, n % 3 == 0 ? 1 : 2);
                _GPSVehicleState st = b.State();
                CVehicleFunc v = Mgr()->FindVehicleByID(id);
                // The hand-over thread may have removed this vehicle just now, so a missing one is
                // normal here. That is why Route, which asserts that the vehicle exists, is not
                // used.
                if (v.IsValid()) v.UpdateVehiRunning(&st, 0);
            }
        });
        std::thread sweeper([&] {
            int stop = 0;
            for (int n = 0; n < 20; ++n) {
                Mgr()->UpdateAllLostStatistics(n % 2);
                Mgr()->UpdateAllAlarmStatistics(0, &stop);
            }
        });
        std::thread handOver([&] {
            // Shrinking and growing by turns, so vehicles leave during the sweeps.
            for (int n = 0; n < 10; ++n) {
                // The sizes run 20, 40, 22, 40 and so on up to 28, 40. Vehicles 29 to 40 leave and
                // return in each round, and the last hand-over restores all 40.
                std::vector<VehicleSpec> part(fleet.begin(), fleet.begin() + (n % 2 ? 40 : 20 + n));
                HandOver(part, {});
            }
        });
        router.join();
        sweeper.join();
        handOver.join();
        done = true;
    });
    ASSERT_EQ(work.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "deadlock";
    ASSERT_TRUE(done);
    CVehicleBaseMgrImpl::Sizes sizes = Fleet()->GetSizes();
    // All three threads have been joined, so the registry is at rest. A mask left behind by a
    // removed vehicle would make the two sizes differ.
    EXPECT_EQ(sizes.masks, sizes.vehicle);
    EXPECT_EQ(Fleet()->Counter(0), static_cast<int>(sizes.vehicle));
    for (int bit = 0; bit < 32; ++bit) {
        int n = 0;
        // Recounts each bit from the masks themselves. An update lost or applied twice between
        // threads would leave the counter different from this sum.
        for (int i = 1; i <= 40; ++i) n += (Fleet()->StatusMask(i) >> bit) & 1;
        EXPECT_EQ(Fleet()->Counter(bit), n) << bit;
    }
}

}  // namespace
