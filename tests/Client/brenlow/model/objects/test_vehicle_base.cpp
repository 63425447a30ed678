// The vehicle core: its device list, device choices, routing of running
// states, the combined state and the disk-alarm delay.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include "Client/brenlow/config/ConfigPlenvoINI.h"
#include "Client/brenlow/config/SvrVer.h"
#include "Client/brenlow/model/objects/DevFunc.h"
#include "Client/brenlow/model/text/DisplayFormat.h"
#include "platform/time.h"
#include "model_support/TestDispatch.h"
#include "model_support/TestFleet.h"
#include "model_support/TestLanguage.h"
#include "model_support/TestStates.h"
#include "support/U16Printers.h"

namespace {

// Tests build vehicles with one or two devices and feed them running-state records.
// UpdateVehiRunning offers a record to the vehicle's own status and to the device whose IDNO
// matches, and may advance the disk timer; GetVehiRunning then picks the record that stands for
// the whole vehicle. The other tests cover device references, device choices, capability bits and
// copying between vehicles. Settings, server version and tick offset are process-wide, so the
// fixture sets them up and puts the version and offset back. The last two tests run routing
// against list changes and readers on other threads.
CFactory* F() { return CFactory::GetInstance(); }

// Entry 904 is set to 180, the delay in seconds that the disk-alarm cases count with. TearDown
// compares the live counts with those from SetUp, so each test must delete every vehicle and
// device it made or it fails there.
class Vehicle : public ::testing::Test {
protected:
    void SetUp() override {
        CConfigPlenvoINI::GetInstance()->Init();
        ASSERT_EQ(CConfigPlenvoINI::GetInstance()->UpdateIniInt(904, 180), 1);
        CSvrVer::GetInstance()->SetSvrVer(2);  // capability bits count
        m_dev0 = LiveDevices();
        m_veh0 = LiveVehicles();
    }
    void TearDown() override {
        CSvrVer::GetInstance()->SetSvrVer(0);
        SetTickTestOffset(0);
        EXPECT_EQ(LiveDevices(), m_dev0);
        EXPECT_EQ(LiveVehicles(), m_veh0);
    }
    int m_dev0 = 0, m_veh0 = 0;
    TestLanguage lang{{10004}};
};

// Adds status word 1 to a record with marker 1. The disk-timer test sets its alarm bits in this
// word, and the combined-state test uses bit 0 for a valid record.
_GPSVehicleState StateFor(const char* idno, const _tagGPSTime& t, bool longForm = false, uint32_t status1 = 0) {
    _GPSVehicleState st = MakeState(t, longForm, 1, idno);
    st.GetGps().SetStatusWord(1, status1);
    return st;
}

TEST_F(Vehicle, StartValues) {
    CVehicleBase* v = F()->CreateVehicleObject();
    EXPECT_EQ(v->GetRefCount(), 1);
    EXPECT_EQ(v->GetDevCount(), 0);
    EXPECT_EQ(v->FindMainDevice(), nullptr);
    EXPECT_EQ(v->GetOnline(), 0);
    EXPECT_EQ(v->IsAllDevLost(), 1);
    EXPECT_EQ(v->GetMainDevID(), 0);
    EXPECT_EQ(v->GetMainDevIDNO(), nullptr);
    EXPECT_EQ(v->GetMainDevIDNOStr(), u"");
    EXPECT_EQ(v->GetDevType(), 0);
    // With no state counted yet the answer is 1, whereas a vehicle whose count has begun has to
    // wait for the delay.
    EXPECT_EQ(v->IsDiskAlarmTimeUp(), 1);
    EXPECT_EQ(v->GetConstsStatus(), 1);
    // Without devices the vehicle's own record stands in for the combined one, so the pointer is
    // not null.
    EXPECT_EQ(v->GetVehiRunning(), v->GetVehiInitialStatus());
    _tagGPSTime t;
    int seconds = -3;
    // On a return of 0 the seconds are left unwritten and keep -3; a caller must test the result
    // before using them.
    EXPECT_EQ(v->GetLostInfoEx(t, seconds, 1), 0);
    EXPECT_EQ(seconds, -3);
    int reason = 0;
    EXPECT_EQ(v->IsEnableOpenVedio(reason), 0);
    EXPECT_EQ(reason, 1);
    EXPECT_STREQ(v->GetRuntimeClass()->m_lpszClassName, "CVehicleBase");
    v->SetOnline(1);  // no device: nothing happens
    F()->DeleteVehicleObject(v);
    EXPECT_EQ(v, nullptr);
}

TEST_F(Vehicle, ListReferences) {
    CVehicleBase* v = F()->CreateVehicleObject();
    CDevBase* a = MakeDevice({"A"});
    CDevBase* b = MakeDevice({"B"});
    v->AddDevice(a);  // takes over the creator's reference
    v->AddDevice(b);
    // A null device is ignored and leaves the count at 2.
    v->AddDevice(nullptr);
    EXPECT_EQ(v->GetDevCount(), 2);
    // A listed device counts 2, and ClearDevice gives both references back: b falls from 3 to 1,
    // the one held by the handle, while a falls from 2 to 0 and is destroyed.
    EXPECT_EQ(a->GetRefCount(), 2);
    CDevFunc handle(b);
    EXPECT_EQ(b->GetRefCount(), 3);

    // SetDevList copies and changes no count.
    const CVehicleBase::DevList list = v->CopyDevList();
    v->SetDevList(list);
    EXPECT_EQ(a->GetRefCount(), 2);
    EXPECT_EQ(b->GetRefCount(), 3);
    EXPECT_TRUE(v->HoldsDevice(b));
    CDevBase* stranger = MakeDevice({"C"});
    EXPECT_FALSE(v->HoldsDevice(stranger));
    F()->DeleteDeviceObject(stranger);

    const int live = LiveDevices();
    v->ClearDevice();
    EXPECT_EQ(v->GetDevCount(), 0);
    EXPECT_EQ(LiveDevices(), live - 1);  // a went, b lives on in the handle
    EXPECT_EQ(b->GetRefCount(), 1);
    handle.ReleaseData();

    // Destroying the vehicle clears its list.
    v->AddDevice(MakeDevice({"D"}));
    CDevBase* e = MakeDevice({"E"});
    v->AddDevice(e);
    // This handle keeps e alive past the vehicle. It goes out of scope at the end of the test
    // body, before TearDown compares the live counts.
    CDevFunc keep(e);
    F()->DeleteVehicleObject(v);
    EXPECT_EQ(e->GetRefCount(), 1);
    EXPECT_STREQ(keep.GetIDNOForChar(), "E");
}

// The DevSpec values stand for IDNO, capability bits, main flag, channel list, online state,
// device type and id. So B here is the main device, has the video bit, serves channel 1, is online
// and has id 2.
TEST_F(Vehicle, Choices) {
    // Main flag on the second device.
    CVehicleBase* v = MakeVehicle(DevSpec{"A", 0, 0, u"2", 0, 0, 1}, DevSpec{"B", 1, 1, u"1", 1, 0, 2});
    CDevBase* a = v->FindDeviceByIndex(1);
    CDevBase* b = v->FindDeviceByIndex(2);
    // Indexes count from 1, so 0 and one past the end both give null.
    EXPECT_EQ(v->FindDeviceByIndex(0), nullptr);
    EXPECT_EQ(v->FindDeviceByIndex(3), nullptr);
    EXPECT_EQ(v->FindMainDevice(), b);
    EXPECT_EQ(v->GetMainDevID(), 2);
    EXPECT_STREQ(v->GetMainDevIDNO(), "B");
    EXPECT_EQ(v->GetMainDevIDNOStr(), u"B");
    EXPECT_EQ(v->FindVideoDevice(), b);
    EXPECT_EQ(v->FindNonVideoDevice(), a);
    EXPECT_EQ(v->FindNonVideoDeviceOrFirst(), a);
    EXPECT_EQ(v->GetOtherInTwoDev(a), b);
    EXPECT_EQ(v->GetOtherInTwoDev(b), a);
    // Null is neither of the two devices, and the first one is returned.
    EXPECT_EQ(v->GetOtherInTwoDev(nullptr), a);
    EXPECT_EQ(v->FindChnDevice(0), b);  // channel 1 is in {1}
    EXPECT_EQ(v->FindChnDevice(1), a);
    EXPECT_EQ(v->FindChnDevice(5), nullptr);
    EXPECT_EQ(v->FindDeviceByID(1), a);
    EXPECT_EQ(v->FindDeviceByIDNO("B"), b);
    // This lookup is exact about letter case, unlike the routing of records, which ignores it.
    EXPECT_EQ(v->FindDeviceByIDNO("b"), nullptr);
    EXPECT_EQ(v->FindDeviceByIDNO(nullptr), nullptr);
    EXPECT_EQ(v->IsSameVideoCapability(), 0);
    EXPECT_EQ(v->IsExistMoudleChn(2), 1);  // two devices, whatever the channels
    EXPECT_EQ(v->IsExistMoudleChn(3), 0);
    EXPECT_EQ(v->IsExistMoudleChn(0), 0);
    EXPECT_EQ(v->IsExistVideoDevice(), 1);
    EXPECT_EQ(v->GetOnline(), 1);
    EXPECT_EQ(v->GetDevIDNOList(), u"A,B");
    EXPECT_EQ(v->FindProtocol6Device(), nullptr);
    // Neither device has protocol 6, so the search for one without it stops at the first in the
    // list.
    EXPECT_EQ(v->FindNonProtocol6Device(), a);
    F()->DeleteVehicleObject(v);

    // No main flag: the first device; one device agrees with itself.
    v = MakeVehicle(DevSpec{"A"}, DevSpec{"B"});
    EXPECT_EQ(v->FindMainDevice(), v->FindDeviceByIndex(1));
    EXPECT_EQ(v->FindVideoDevice(), nullptr);
    EXPECT_EQ(v->FindNonVideoDeviceOrFirst(), v->FindDeviceByIndex(1));
    EXPECT_EQ(v->IsSameVideoCapability(), 1);
    EXPECT_EQ(v->IsExistVideoDevice(), 0);
    EXPECT_EQ(v->GetOnline(), 0);
    F()->DeleteVehicleObject(v);
    v = MakeVehicle(DevSpec{"A", 1});
    EXPECT_EQ(v->IsSameVideoCapability(), 1);
    F()->DeleteVehicleObject(v);
}

TEST_F(Vehicle, AnyDeviceCapabilitiesOnV7AndOlder) {
    // Bit 3 on the second device only; bit 6 on none.
    CVehicleBase* v = MakeVehicle(DevSpec{"A"}, DevSpec{"B", 1 << 3});
    CDevBase* b = v->FindDeviceByIndex(2);
    EXPECT_EQ(v->GetAbility3Dev(), b);
    EXPECT_EQ(v->IsExistAbility3(), 1);
    EXPECT_EQ(v->GetAbility6Dev(), nullptr);
    EXPECT_EQ(v->IsExistAbility6(), 0);
    EXPECT_EQ(v->GetAbility0Dev(), nullptr);
    // The devices stay the same and only the version changes. Ability 6, which no device had under
    // version 2, is now answered by the first device, while ability 7 is still missing.
    CSvrVer::GetInstance()->SetSvrVer(0);
    // Older servers: the first tests answer 1 on every device.
    EXPECT_EQ(v->GetAbility6Dev(), v->FindDeviceByIndex(1));
    EXPECT_EQ(v->GetAbility0Dev(), v->FindDeviceByIndex(1));
    EXPECT_EQ(v->IsExistAbility3(), 1);
    EXPECT_EQ(v->IsExistAbility7(), 0);
    F()->DeleteVehicleObject(v);
}

TEST_F(Vehicle, Routing) {
    const _tagGPSTime t1 = GpsTime(2026, 4, 1, 8, 0, 0), t0 = GpsTime(2026, 4, 1, 7, 0, 0);
    // Routed by IDNO ignoring letter case.
    CVehicleBase* v = MakeVehicle(DevSpec{"Dev-Ab", 1});
    CDevBase* d = v->FindDeviceByIndex(1);
    _GPSVehicleState st = StateFor("dEV-aB", t1);
    // A result of 1 means that a device with this IDNO was found, not that it stored the record:
    // the older record further down also returns 1 and changes nothing.
    EXPECT_EQ(v->UpdateVehiRunning(&st, 1), 1);
    EXPECT_EQ(d->GetVehiRunning()->GetGps().Time.GetWord(), t1.GetWord());
    // The vehicle's own status takes the record as well as the device, and it does so before it is
    // known whether any device matches, as the unknown IDNO below shows.
    EXPECT_EQ(v->GetVehiInitialStatus()->GetGps().Time.GetWord(), t1.GetWord());
    EXPECT_EQ(v->GetDiskTimerCount(), 1);
    // A prefix of the IDNO is not the IDNO.
    _GPSVehicleState prefix = StateFor("Dev-A", t1);
    EXPECT_EQ(v->UpdateVehiRunning(&prefix, 0), 0);

    // An IDNO no device has: 0, but the vehicle's own status took it.
    const _GPSVehicleState other = StateFor("nobody", GpsTime(2026, 4, 2));
    EXPECT_EQ(v->UpdateVehiRunning(&other, 1), 0);
    EXPECT_EQ(v->GetVehiInitialStatus()->GetGps().Time.GetWord(), GpsTime(2026, 4, 2).GetWord());
    EXPECT_EQ(d->GetVehiRunning()->GetGps().Time.GetWord(), t1.GetWord());

    // A short record the device ignores (older): still 1, timer untouched.
    const _GPSVehicleState older = StateFor("Dev-Ab", t0);
    EXPECT_EQ(v->UpdateVehiRunning(&older, 1), 1);
    EXPECT_EQ(d->GetVehiRunning()->GetGps().Time.GetWord(), t1.GetWord());
    EXPECT_EQ(v->GetDiskTimerCount(), 1);

    // A short buffer marked long is refused by both.
    const _GPSVehicleState longOne = StateFor("Dev-Ab", GpsTime(2026, 5, 1), true);
    EXPECT_EQ(v->UpdateVehiRunning(&longOne, _GPSVehicleState::kShortSize, 0), 0);
    EXPECT_EQ(d->GetVehiRunning()->GetGps().Time.GetWord(), t1.GetWord());
    F()->DeleteVehicleObject(v);
}

TEST_F(Vehicle, DiskTimer) {
    CVehicleBase* v = MakeVehicle(DevSpec{"V", 1});
    int second = 0;
    auto route = [&](uint32_t status1) {
        // Every call uses a later second. With the time check on, an older short record would be
        // ignored by the device and would not be counted.
        const _GPSVehicleState st = StateFor("V", GpsTime(2026, 4, 1, 8, 0, ++second), false, status1);
        return v->UpdateVehiRunning(&st, 1);
    };
    ASSERT_EQ(route(0), 1);
    ASSERT_EQ(route(0), 1);
    EXPECT_NE(v->GetDiskTimerStart(), 0u);
    EXPECT_EQ(v->GetDiskTimerCount(), 2);
    // Any one of these bits in status word 1 sets both the start and the count back to 0. The next
    // record without them starts again at 1, which also gives the following round something to
    // clear.
    for (uint32_t bit : {1u << 8, 1u << 9, 1u << 28, 1u << 31}) {
        ASSERT_EQ(route(bit), 1);
        EXPECT_EQ(v->GetDiskTimerStart(), 0u) << bit;
        EXPECT_EQ(v->GetDiskTimerCount(), 0) << bit;
        ASSERT_EQ(route(1u << 10), 1);  // another bit: counted
        EXPECT_EQ(v->GetDiskTimerCount(), 1);
    }
    F()->DeleteVehicleObject(v);

    // Two devices: a state for the device without video leaves the timer.
    v = MakeVehicle(DevSpec{"VID", 1}, DevSpec{"GPS", 0});
    const _GPSVehicleState gps = StateFor("GPS", GpsTime(2026, 4, 1));
    // The record is routed and returns 1, but only records for the video device drive the timer.
    EXPECT_EQ(v->UpdateVehiRunning(&gps, 1), 1);
    EXPECT_EQ(v->GetDiskTimerStart(), 0u);
    EXPECT_EQ(v->GetDiskTimerCount(), 0);
    const _GPSVehicleState vid = StateFor("VID", GpsTime(2026, 4, 1));
    EXPECT_EQ(v->UpdateVehiRunning(&vid, 1), 1);
    EXPECT_EQ(v->GetDiskTimerCount(), 1);
    F()->DeleteVehicleObject(v);
}

TEST_F(Vehicle, DiskAlarmTimeUp) {
    // At a setting of 180 seconds both conditions must hold: 3 states after 200 seconds are too
    // few, 4 after 179 seconds are too early, and 4 after 181 seconds are enough. A setting of 0
    // answers 1 from the first state on, without any wait.
    struct Case {
        int setting;
        int count;
        int elapsedMs;
        int up;
    } cases[] = {
        {180, 3, 200000, 0}, {180, 4, 179000, 0}, {180, 4, 181000, 1}, {180, 3, 100, 0},
        {0, 1, 0, 1},        {0, 2, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.setting << "/" << c.count << "/" << c.elapsedMs);
        ASSERT_EQ(CConfigPlenvoINI::GetInstance()->UpdateIniInt(904, c.setting), 1);
        // The offset is cleared before routing, so the timer starts at the plain tick and only the
        // step below moves time on.
        SetTickTestOffset(0);
        CVehicleBase* v = MakeVehicle(DevSpec{"V", 1});
        for (int i = 0; i < c.count; ++i) {
            const _GPSVehicleState st = StateFor("V", GpsTime(2026, 4, 1, 8, 0, i + 1));
            ASSERT_EQ(v->UpdateVehiRunning(&st, 1), 1);
        }
        // Moves the tick instead of waiting. The second of margin below 180 leaves room for the
        // real time that routing takes.
        AddTickTestOffset(c.elapsedMs);
        EXPECT_EQ(v->IsDiskAlarmTimeUp(), c.up);
        F()->DeleteVehicleObject(v);
    }
}

// A the video device, B the other.
TEST_F(Vehicle, CombinedState) {
    const _tagGPSTime early = GpsTime(2026, 4, 1, 8, 0, 0), late = GpsTime(2026, 4, 1, 9, 0, 0);
    enum Pick { kOwn, kA, kB };
    struct Side {
        int online;
        bool valid;
        const _tagGPSTime* time;
    };
    struct Case {
        const char* name;
        Side a, b;
        Pick pick;
    } cases[] = {
        {"same state, only A valid", {1, true, &early}, {1, false, &late}, kA},
        {"same state, only B valid", {0, false, &late}, {0, true, &early}, kB},
        {"same state, both valid, B later", {1, true, &early}, {1, true, &late}, kB},
        {"same state, both valid, same time", {1, true, &early}, {1, true, &early}, kB},
        {"same state, both valid, A later", {1, true, &late}, {1, true, &early}, kA},
        {"same state, neither valid, B later", {0, false, &early}, {0, false, &late}, kB},
        {"A online and valid", {1, true, &early}, {0, true, &late}, kA},
        {"only B online and valid", {0, false, &late}, {1, true, &early}, kB},
        {"A valid, online B not", {0, true, &early}, {1, false, &late}, kA},
        {"B valid, online A not", {1, false, &early}, {0, true, &late}, kB},
        {"neither valid", {1, false, &early}, {0, false, &late}, kOwn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // B is first in the list, so the roles of A and B have to come from the video bit and not
        // from the position.
        CVehicleBase* v = MakeVehicle(DevSpec{"B", 0, 0, u"", c.b.online}, DevSpec{"A", 1, 0, u"", c.a.online});
        CDevBase* a = v->FindDeviceByIDNO("A");
        CDevBase* b = v->FindDeviceByIDNO("B");
        // Writes to the device directly and with the time check off, so the vehicle's own record
        // stays untouched and can be told apart. An invalid side gets longitude 0 and a zero
        // status word.
        auto put = [](CDevBase* d, const Side& s, const char* idno) {
            _GPSVehicleState st = StateFor(idno, *s.time, false, s.valid ? 1u : 0u);
            st.GetGps().SetLongitude(s.valid ? 114000000 : 0);
            st.GetGps().SetLatitude(22000000);
            ASSERT_EQ(d->UpdateVehiRunning(&st, 0), 1);
        };
        put(a, c.a, "A");
        put(b, c.b, "B");
        const _GPSVehicleState* want = c.pick == kA ? a->GetVehiRunning()
                                       : c.pick == kB ? b->GetVehiRunning()
                                                      : v->GetVehiInitialStatus();
        // The pointers are compared, so the result has to be the chosen record itself.
        // CopyVehiRunning must then give the same bytes.
        EXPECT_EQ(v->GetVehiRunning(), want);
        EXPECT_EQ(reinterpret_cast<const void*>(v->GetVehiGps()), reinterpret_cast<const void*>(&want->Gps));
        _GPSVehicleState copy;
        v->CopyVehiRunning(&copy);
        EXPECT_EQ(std::memcmp(&copy, want, sizeof copy), 0);
        F()->DeleteVehicleObject(v);
    }
    // One device: the vehicle's own record, whatever the device holds.
    CVehicleBase* v = MakeVehicle(DevSpec{"A", 1, 0, u"", 1});
    const _GPSVehicleState st = StateFor("A", late, false, 1);
    ASSERT_EQ(v->FindDeviceByIndex(1)->UpdateVehiRunning(&st, 0), 1);
    EXPECT_EQ(v->GetVehiRunning(), v->GetVehiInitialStatus());
    F()->DeleteVehicleObject(v);
}

TEST_F(Vehicle, TimesAndMapRunning) {
    CVehicleBase* v = MakeVehicle(DevSpec{"A", 1});
    EXPECT_EQ(v->IsVehiTimeValid(), 0);
    EXPECT_EQ(v->GetVehiTimeStr(), u"");
    _GPSVehicleState st = StateFor("A", GpsTime(2026, 4, 1, 8, 9, 10), true);
    ASSERT_EQ(v->UpdateVehiRunning(&st, 0), 1);
    EXPECT_EQ(v->IsVehiTimeValid(), 1);
    EXPECT_EQ(v->GetVehiTimeStr(), FormatGpsTime(st.GetGps().Time));
    EXPECT_EQ(v->GetVehiTime().GetWord(), st.GetGps().Time.GetWord());
    _GPSVehicleState out;
    // The fill value shows how far the call writes. The stored record is long, yet byte 150 keeps
    // 0xAB because the output is cut to the short form.
    std::memset(&out, 0xAB, sizeof out);
    EXPECT_EQ(v->GetVehiMapRunning(&out), 1);
    EXPECT_EQ(std::memcmp(&out, &st, _GPSVehicleState::kShortSize), 0);
    EXPECT_EQ(StateByte(out, 150), 0xAB);  // only 104 bytes are written
    EXPECT_EQ(v->GetVehiMapRunning(nullptr), 0);
    F()->DeleteVehicleObject(v);
}

TEST_F(Vehicle, MainDeviceRowsAndCopy) {
    CVehicleBase* v = MakeVehicle(DevSpec{"A", 1, 0, u"1,2", 0, 5, 9});
    _tagGPSDevInfoClient info;
    InitDevInfoClient(&info);
    info.nID = 300;
    info.nGroupID = 4;
    info.cChnCount = 2;
    info.cIconType = 3;
    SetLongText(info.szVehiName, "plate-1");
    info.cUseStatus = 1;
    v->SetDevInfoClient(&info);
    EXPECT_EQ(v->GetConstsStatus(), 256);  // V7 and a use status
    EXPECT_EQ(v->GetID(), 300);
    EXPECT_EQ(v->GetGroup(), 4);
    EXPECT_EQ(v->GetChnCount(), 2);
    EXPECT_EQ(v->IsExistChn(), 1);
    EXPECT_EQ(v->GetVehiByteA(), 3);
    EXPECT_STREQ(v->GetVehicleIDNOForChar(), "plate-1");
    EXPECT_EQ(v->GetDevType(), 5);
    EXPECT_EQ(v->IsFactory1(), 0);
    // The vehicle passes the state on to its device, where the next line finds it. On a vehicle
    // without devices the same call has no effect.
    v->SetOnline(1);
    EXPECT_EQ(v->FindDeviceByIndex(1)->GetOnline(), 1);
    EXPECT_EQ(v->GetOnline(), 1);
    // A result of 1 is therefore no proof that the channel exists.
    EXPECT_EQ(v->IsChannelStatus(7), 1);  // no device with that channel

    const _GPSVehicleState st = StateFor("A", GpsTime(2026, 4, 1, 8, 0, 0));
    ASSERT_EQ(v->UpdateVehiRunning(&st, 1), 1);
    // The target has a device of its own with the same IDNO. The copy fills that device's record
    // rather than taking over the source's device, so both vehicles are deleted separately.
    CVehicleBase* w = MakeVehicle(DevSpec{"A", 1});
    w->CopyVehicleState(v);
    EXPECT_EQ(w->GetID(), 300);
    EXPECT_EQ(w->GetOnline(), 1);
    EXPECT_EQ(w->FindDeviceByIndex(1)->GetVehiRunning()->GetGps().Time.GetWord(), st.GetGps().Time.GetWord());
    EXPECT_EQ(w->GetDiskTimerStart(), v->GetDiskTimerStart());
    EXPECT_EQ(w->GetDiskTimerCount(), v->GetDiskTimerCount());  // the source's count replaces its own
    F()->DeleteVehicleObject(w);
    F()->DeleteVehicleObject(v);
}

// The IDNO match: ASCII letters in either case, every other byte exact,
// the record's 32 bytes terminated or not.
TEST_F(Vehicle, RoutingIdnoMatch) {
    const struct {
        const char* device;
        const char* record;
        int routed;
    } cases[] = {
        {"Dev-01", "dEV-01", 1},
        {"ABCDEFGH", "abcdefgh", 1},  // the terminator in the next eight bytes
        {"A@", "A`", 0},              // 0x40 and 0x60 are no letters
        {"X[", "X{", 0},
        {"A-", "A\r", 0},  // 0x2D and 0x0D differ in the case bit only
        {"\xC1Q", "\xE1q", 0},  // bytes from 0x80 exact
        {"Dev-0", "Dev-01", 0},
        {"Dev-012", "Dev-01", 0},
        {"0123456789abcdefghij", "0123456789ABCDEFGHIJ", 1},  // on into the second sixteen bytes
        {"0123456789abcdefghij", "0123456789ABCDEFGHIK", 0},
        {"0123456789abcdef", "0123456789ABCDEF", 1},  // the terminator is the seventeenth byte
        {"0123456789abcdefX", "0123456789ABCDEF", 0},
        {"0123456789abcdefghijklmnopqrstuv", "0123456789ABCDEFGHIJKLMNOPQRSTUV", 1},  // 32 bytes, no terminator
        {"0123456789abcdefghijklmnopqrstuvw", "0123456789abcdefghijklmnopqrstuv", 0},
    };
    for (const auto& c : cases) {
        CVehicleBase* v = MakeVehicle(DevSpec{c.device});
        // The record starts with an empty IDNO and the bytes are copied in by hand, because a
        // 32-byte IDNO has to fill the field without a terminator.
        _GPSVehicleState st = StateFor("", GpsTime(2026, 4, 1, 8));
        std::memcpy(st.DevIDNO, c.record, std::min<size_t>(std::strlen(c.record), sizeof st.DevIDNO));
        // The device in the last row has 33 characters, so it must not match although all 32 bytes
        // of the record agree with its beginning.
        EXPECT_EQ(v->UpdateVehiRunning(&st, 1), c.routed) << c.device << " / " << c.record;
        F()->DeleteVehicleObject(v);
    }
}

// Routing on two threads into one vehicle while a third adds and clears its
// devices: no race, nothing leaked (checked by the fixture's live counts).
TEST_F(Vehicle, RoutingWhileTheListChanges) {
    CVehicleBase* v = MakeVehicle(DevSpec{"A", 1}, DevSpec{"B"});
    std::atomic<bool> stop{false};
    auto router = [&](const char* idno) {
        for (int i = 0; i < 3000 && !stop; ++i) {
            // Long and short records alternate, so the extension is filled and cleared while the
            // list changes.
            const _GPSVehicleState st = StateFor(idno, GpsTime(2026, 4, 1, 8, i / 60 % 60, i % 60), i % 2 == 0);
            // The result can be 0 here, because between ClearDevice and AddDevice the list may
            // hold no device with this IDNO.
            v->UpdateVehiRunning(&st, 1);
            _GPSVehicleState copy;
            v->CopyVehiRunning(&copy);
        }
    };
    std::thread r1(router, "A"), r2(router, "B");
    std::thread changer([&] {
        for (int i = 0; i < 300; ++i) {
            // Gives up the list's references while a router may be working on one of these
            // devices. Each round ends with two devices again, which the final count relies on.
            v->ClearDevice();
            v->AddDevice(MakeDevice({"A", 1}));
            v->AddDevice(MakeDevice({"B"}));
        }
    });
    changer.join();
    // Set only after the list changes are done, so the routers keep running alongside them unless
    // they reach their 3000 rounds first.
    stop = true;
    r1.join();
    r2.join();
    EXPECT_EQ(v->GetDevCount(), 2);
    F()->DeleteVehicleObject(v);
}

// Readers on two threads copy the combined state, the vehicle's own record
// and a device's record while routing replaces them with long and short
// records: each copy is one whole record (run under ThreadSanitizer too).
TEST_F(Vehicle, RoutingRacingReaders) {
    CVehicleBase* v = MakeVehicle(DevSpec{"A", 1}, DevSpec{"B"});
    const _tagGPSTime t1 = GpsTime(2026, 4, 1, 8), t2 = GpsTime(2026, 4, 1, 9);
    // The time and the extension change together between the two forms, so a copy that mixes them
    // breaks the pairing tested in whole. The lower-case IDNOs also take the route that ignores
    // letter case.
    const _GPSVehicleState longA = StateFor("a", t1, true), shortA = StateFor("A", t2);
    const _GPSVehicleState longB = StateFor("B", t1, true), shortB = StateFor("b", t2);
    // The long form carries marker 1 at 60 and 150 and time t1; the short
    // one marker 1 at 60, zero at 150 and time t2; before any, all zero.
    auto whole = [&](const _GPSVehicleState& c) {
        const uint32_t t = c.GetGps().Time.GetWord();
        if (StateByte(c, 60) == 0) return t == 0 && StateByte(c, 150) == 0;
        if (StateByte(c, 150) == 1) return t == t1.GetWord() && c.IsLongForm();
        return StateByte(c, 150) == 0 && t == t2.GetWord() && !c.IsLongForm();
    };
    std::atomic<bool> stop{false};
    std::thread router([&] {
        for (int i = 0; i < 4000; ++i) {
            // The time check is off, so each record replaces the one before. Odd rounds send the
            // long record to A; the last round is 3999, which is odd, so A must end with longA.
            v->UpdateVehiRunning(i % 2 ? &longA : &shortA, 0);
            v->UpdateVehiRunning(i % 2 ? &shortB : &longB, 0);
        }
        stop = true;
    });
    // The list does not change in this test, so the plain pointer stays good for both readers
    // until the vehicle is deleted.
    CDevBase* a = v->FindDeviceByIndex(1);
    std::atomic<int> torn{0}, reads{0};
    auto reader = [&] {
        // The body runs before stop is tested, so each reader makes at least one pass even if the
        // router has already finished, and reads ends above 0.
        do {
            _GPSVehicleState c;
            v->CopyVehiRunning(&c);
            if (!whole(c)) ++torn;
            v->GetStatus().CopyVehiRunning(&c);
            if (!whole(c)) ++torn;
            a->CopyVehiRunning(&c);
            if (!whole(c)) ++torn;
            // These two results are not checked; the calls add further reads that run against the
            // router.
            v->IsVehiRunningValid();
            v->GetVehiTime();
            ++reads;
        } while (!stop);
    };
    std::thread r1(reader), r2(reader);
    router.join();
    r1.join();
    r2.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_GT(reads.load(), 0);
    _GPSVehicleState c;
    a->CopyVehiRunning(&c);
    EXPECT_EQ(std::memcmp(&c, &longA, sizeof c), 0);  // the last one routed to A
    F()->DeleteVehicleObject(v);
}

}  // namespace
