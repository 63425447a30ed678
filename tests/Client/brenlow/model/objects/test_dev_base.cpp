// The device object: names, the lost test, capabilities, channels and PTZ,
// video opening and the factory predicates.
#include <gtest/gtest.h>

#include <memory>

#include "Client/brenlow/config/ConfigPlenvoINI.h"
#include "Client/brenlow/config/SvrVer.h"
#include "Client/brenlow/model/objects/DevBase.h"
#include "Client/brenlow/model/objects/Factory.h"
#include "model_support/TestClock.h"
#include "model_support/TestDispatch.h"
#include "model_support/TestLanguage.h"
#include "model_support/TestStates.h"
#include "support/TimeZone.h"
#include "support/U16Printers.h"

namespace {

// Looks a text up by id, so the expectations compare with the language table in use and not with
// fixed wording.
CString L(int id) { return TestLanguage::L(id); }

// Stores one setting and requires the update to report 1. A failed ASSERT inside a helper leaves
// only the helper, so the calling test runs on; the id in the message tells which setting was
// refused.
void SetSetting(int id, int value) { ASSERT_EQ(CConfigPlenvoINI::GetInstance()->UpdateIniInt(id, value), 1) << id; }

// The settings, server version, version value and dispatch mode live outside the device objects,
// so a value set by one test would still be there for the next. SetUp therefore puts them to a
// known start before each test, and TearDown takes back the server version and dispatch mode.
class DevBase : public ::testing::Test {
protected:
    void SetUp() override {
        CConfigPlenvoINI::GetInstance()->Init();
        SetSetting(433, 72);
        SetSetting(653, 1);
        CSvrVer::GetInstance()->SetSvrVer(0);
        CVersionsMgr::GetInstance()->SetVersionValue(0);
        TestDispatchMode() = 0;
    }
    void TearDown() override {
        CSvrVer::GetInstance()->SetSvrVer(0);
        TestDispatchMode() = 0;
    }
    // The tests use server version 2 for V7 and 0 for an older server.
    static void SetV7(bool on) { CSvrVer::GetInstance()->SetSvrVer(on ? 2 : 0); }

    // The text ids that the expectations below look up through L().
    TestLanguage lang{{10004, 39600, 20012, 19994, 11017, 11018, 11019, 31001}};
};

// Builds a client record with the three bytes the predicates depend on. The record is initialised
// first so that this step cannot overwrite them. Each int is narrowed to a byte, so values must
// stay within 0 to 255.
_tagGPSDeviceClient Client(int protocol, int factory, int factoryDev = 0) {
    _tagGPSDeviceClient c;
    InitDeviceClient(&c);
    c.cProtocol = static_cast<uint8_t>(protocol);
    c.cFactoryType = static_cast<uint8_t>(factory);
    c.cFactoryDevType = static_cast<uint8_t>(factoryDev);
    return c;
}

TEST_F(DevBase, StartsEmpty) {
    CDevMDVR d;
    // A device built directly holds no reference. One made by the factory starts with its
    // creator's reference.
    EXPECT_EQ(d.GetRefCount(), 0);
    EXPECT_EQ(d.GetID(), 0);
    EXPECT_EQ(d.GetChnCount(), 0);
    EXPECT_EQ(d.GetDevIDNO(), u"");
    EXPECT_EQ(d.GetIP(), u"");
    EXPECT_EQ(d.GetDevVehicleHandle(), nullptr);
    EXPECT_EQ(d.GetConstsStatus(), 1);
    EXPECT_EQ(d.IsVehiRunningValid(), 0);
    EXPECT_STREQ(d.GetRuntimeClass()->m_lpszClassName, "CDevMDVR");
    CDevDvs v;
    EXPECT_STREQ(v.GetRuntimeClass()->m_lpszClassName, "CDevDvs");
}

TEST_F(DevBase, NamesAndTheirFallbacks) {
    CDevMDVR d;
    CDevDvs v;
    // Indexes count from 0 but the shown names count from 1, so channel 0 ends in "1" and input 2
    // in "3".
    EXPECT_EQ(d.GetChnName(0), L(10004) + u"1");
    EXPECT_EQ(d.GetIOInName(2), u"IO_ 3");
    EXPECT_EQ(d.GetIOName(2), u"IO_ 3");
    // The two kinds differ here: CDevDvs writes no space after the underscore in GetIOName, while
    // its GetIOInName keeps the space that CDevMDVR uses in both.
    EXPECT_EQ(v.GetIOName(2), u"IO_3");
    EXPECT_EQ(v.GetIOInName(2), u"IO_ 3");
    EXPECT_EQ(d.GetSensorName(1), L(39600) + u"2");
    EXPECT_EQ(v.GetSensorName(5), L(39600) + u"6");
    EXPECT_EQ(d.GetIOInName(INT32_MAX), u"IO_ -2147483648");  // wraps, never overflows
    EXPECT_EQ(d.GetExtStr1(), u"");
    EXPECT_EQ(d.GetExtStr6(), u"");
    EXPECT_EQ(d.GetVehiShowName(), u"");
    EXPECT_EQ(d.GetOnlineStr(), L(19994));
    d.SetOnline(1);
    EXPECT_EQ(d.GetOnlineStr(), L(20012));
}

TEST_F(DevBase, ClientRecordAndNumberSets) {
    CDevMDVR d;
    _tagGPSDeviceClient c = Client(1, 2);
    c.nID = 77;
    c.nDevType = 5;
    SetLongText(c.szDevIDNO, "dev-1");
    // Empty pieces between commas are dropped, so this list gives {1, 3} and no channel 0.
    c.strChnList = u"1,,3,";
    // The repeated 2 collapses in the set, and the piece that is no number is kept as 0. The
    // result is {0, 2}, with a count of 2.
    c.strIoInList = u"2,2,x";
    c.strIoOutList = u"";
    c.strTextR1 = u"R1";
    d.SetDeviceClient(&c);
    d.SetDeviceClient(&c);  // twice gives the same sets
    EXPECT_EQ(d.GetID(), 77);
    EXPECT_EQ(d.GetDevIDNO(), u"dev-1");
    EXPECT_STREQ(d.GetIDNOForChar(), "dev-1");
    EXPECT_EQ(d.GetRelationText1(), u"R1");
    EXPECT_EQ(d.GetChnSet(), (std::set<int>{1, 3}));
    EXPECT_EQ(d.GetIOInSet(), (std::set<int>{0, 2}));
    EXPECT_EQ(d.GetChnCount(), 2);
    EXPECT_EQ(d.GetIOInCount(), 2);
    EXPECT_EQ(d.GetIOCount(), 2);
    EXPECT_TRUE(d.IsExistMoudleChn(3));
    EXPECT_FALSE(d.IsExistMoudleChn(2));
    // This is -1 seen as unsigned; it must miss the set like any other absent number.
    EXPECT_FALSE(d.IsExistMoudleChn(0xFFFFFFFFu));
    EXPECT_TRUE(d.IsExistMoudleIOIn(2));
    EXPECT_FALSE(d.IsExistMoudleIOOut(0));
    // GetRealChn gives the channel back when it is in the set and -1 otherwise, negative input
    // included.
    EXPECT_EQ(d.GetRealChn(3), 3);
    EXPECT_EQ(d.GetRealChn(2), -1);
    EXPECT_EQ(d.GetRealChn(-1), -1);
    EXPECT_EQ(d.GetDevType(), 5);
    // A null record is ignored, so the device keeps id 77 from the last good one.
    d.SetDeviceClient(nullptr);
    EXPECT_EQ(d.GetID(), 77);
}

TEST_F(DevBase, DispatchModeNamesTypeEleven) {
    CDevMDVR d;
    _tagGPSDeviceClient c = Client(1, 0);
    c.nDevType = 3;
    d.SetDeviceClient(&c);
    // Type 3 has no text of its own here and takes text 31001 after its number in brackets.
    EXPECT_EQ(d.GetDevTypeText(), u"(3)" + L(31001));
    EXPECT_EQ(d.IsDvsDevice(), 1);
    // The mode is read at each call: without a new client record, the stored type 3 is now
    // answered as 11, and the predicates built on the type change with it.
    TestDispatchMode() = 1;
    EXPECT_EQ(d.GetDevType(), 11);
    EXPECT_EQ(d.GetDevTypeText(), u"(11)" + L(11019));
    EXPECT_EQ(d.IsDvsDevice(), 0);
    EXPECT_EQ(d.IsDevType10Or11(), 1);
    TestDispatchMode() = 0;
    // Types 9, 10 and 11 have their own texts, and 0 falls back to 31001 as type 3 did. Dispatch
    // mode has to be off again, or each row would answer as type 11.
    for (auto [type, id] : {std::pair<int, int>{9, 11017}, {10, 11018}, {11, 11019}, {0, 31001}}) {
        c.nDevType = type;
        d.SetDeviceClient(&c);
        CString want;
        want.Format(u"(%d)", type);
        EXPECT_EQ(d.GetDevTypeText(), want + L(id)) << type;
    }
}

TEST_F(DevBase, LostTable) {
    // This zone is eight hours ahead of UTC. It is set before any time is built, because
    // LocalGpsTime turns the clock value into local time and the lost test has to turn it back by
    // the same rule.
    ZoneScope zone("CST-8");
    const int64_t now = 1772000000;  // 2026-02-25
    FixedClock clock(now);
    // The setting is in hours and the age in seconds before now. The last two rows stand one
    // second on either side of 72 h, that is 259201 s and 259199 s.
    struct Case {
        const char* name;
        int online;
        bool record;
        int setting;
        int64_t age;
        int lost;
    } cases[] = {
        {"online", 1, true, 72, 100 * 3600, 0},
        {"no valid record", 0, false, 72, 100 * 3600, 0},
        {"test off", 0, true, 0, 100 * 3600, 0},
        {"72 h + 1 s", 0, true, 72, 72 * 3600 + 1, 1},
        {"72 h - 1 s", 0, true, 72, 72 * 3600 - 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetSetting(433, c.setting);
        CDevMDVR d;
        d.SetOnline(c.online);
        if (c.record) {
            const _GPSVehicleState st = MakeState(LocalGpsTime(now - c.age), false, 1);
            ASSERT_EQ(d.UpdateVehiRunning(&st, 1), 1);
        }
        EXPECT_EQ(d.IsDevLost(), c.lost);
        _tagGPSTime t;
        // -5 is a marker no real answer gives. It must survive for a device that is online or has
        // no record, since GetLostInfo leaves its outputs alone then.
        int seconds = -5;
        EXPECT_EQ(d.GetLostInfo(t, seconds), c.lost);
        if (c.online || !c.record) {
            EXPECT_EQ(seconds, -5);
        }
    }
    SetSetting(433, 72);
    // Minutes 0: never lost, but the outputs are filled for an offline device.
    CDevMDVR d;
    // Two hours back, so the elapsed time is 7200 s or exactly 120 minutes.
    const _tagGPSTime at = LocalGpsTime(now - 7200);
    const _GPSVehicleState st = MakeState(at, false, 1);
    ASSERT_EQ(d.UpdateVehiRunning(&st, 1), 1);
    _tagGPSTime t;
    t.SetWord(0);
    int seconds = -1;
    EXPECT_EQ(d.GetLostInfoEx(t, seconds, 0), 0);
    EXPECT_EQ(t.GetWord(), at.GetWord());
    EXPECT_EQ(seconds, 7200);
    // The limit must be exceeded, not just reached: 120 minutes elapsed is lost against 119 but
    // not against 120.
    EXPECT_EQ(d.GetLostInfoEx(t, seconds, 119), 1);
    EXPECT_EQ(d.GetLostInfoEx(t, seconds, 120), 0);
    // A record from the future counts as no time elapsed.
    CDevMDVR f;
    // Ten minutes ahead of the clock. The difference would be -600 s, but it is reported as 0 and
    // so stays below even a one-minute limit.
    const _GPSVehicleState later = MakeState(LocalGpsTime(now + 600), false, 1);
    ASSERT_EQ(f.UpdateVehiRunning(&later, 1), 1);
    EXPECT_EQ(f.GetLostInfoEx(t, seconds, 1), 0);
    EXPECT_EQ(seconds, 0);
}

TEST_F(DevBase, TodayAndMonth) {
    // With UTC the clock reads 06:13:20 on 25 February, so a record one minute old falls on the
    // same day.
    ZoneScope zone("UTC0");
    const int64_t now = 1772000000;
    FixedClock clock(now);
    CDevMDVR d;
    // Without a record there is no date to compare, and the answer is 0.
    EXPECT_EQ(d.IsGPSToday(), 0);
    const _GPSVehicleState today = MakeState(LocalGpsTime(now - 60), false, 1);
    d.UpdateVehiRunning(&today, 0);
    EXPECT_EQ(d.IsGPSToday(), 1);
    EXPECT_EQ(d.IsGPSMonth(), 1);
    // Forty days back is 16 January, which is outside both the day and the month.
    const _GPSVehicleState lastMonth = MakeState(LocalGpsTime(now - 40 * 86400), false, 1);
    d.UpdateVehiRunning(&lastMonth, 0);
    EXPECT_EQ(d.IsGPSToday(), 0);
    EXPECT_EQ(d.IsGPSMonth(), 0);
    // Being online decides both answers by itself; the record is still the one from January.
    d.SetOnline(1);
    EXPECT_EQ(d.IsGPSToday(), 1);
    EXPECT_EQ(d.IsGPSMonth(), 1);
}

TEST_F(DevBase, CapabilitiesOnV7AndOlderServers) {
    using Test = bool (CDevBase::*)();
    // Each row gives a capability mask and the answer expected from a V7 and from an older server.
    // Ability 0 follows its bit on V7 but is true on an older server even with the bit clear.
    // Ability 7 reads different bits: mask 1 gives false on V7 and true on the older one, and mask
    // 1 << 7 gives the reverse.
    struct Case {
        const char* name;
        Test test;
        int mask;
        bool v7;
        bool older;
    } cases[] = {
        {"ability 0, bit clear", &CDevBase::IsAbility0, 0, false, true},
        {"ability 0, bit set", &CDevBase::IsAbility0, 1 << 0, true, true},
        {"ability 5, bit clear", &CDevBase::IsAbility5, 0, false, true},
        {"ability 6, bit clear", &CDevBase::IsAbility6, 0, false, true},
        {"ability 8, bit set", &CDevBase::IsAbility8, 1 << 8, true, true},
        {"ability 7 on bit 0", &CDevBase::IsAbility7, 1 << 0, false, true},
        {"ability 7 on bit 7", &CDevBase::IsAbility7, 1 << 7, true, false},
        {"ability 3 on bit 3", &CDevBase::IsAbility3, 1 << 3, true, true},
        {"ability 3 clear", &CDevBase::IsAbility3, ~(1 << 3), false, false},
        {"ability 10", &CDevBase::IsAbility10, 1 << 10, true, true},
        {"ability 15", &CDevBase::IsAbility15, 1 << 15, true, true},
        {"oil expand on bit 14", &CDevBase::IsExistMoudleOilExpand100, 1 << 14, true, true},
        {"oil expand clear", &CDevBase::IsExistMoudleOilExpand100, 1 << 13, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDevMDVR d;
        _tagGPSDeviceClient cl = Client(1, 0);
        cl.nCapability = c.mask;
        d.SetDeviceClient(&cl);
        // The same device is asked under both versions without a new record, so the version has to
        // be looked up at the call and not stored when the record is set.
        SetV7(true);
        EXPECT_EQ((d.*c.test)(), c.v7);
        SetV7(false);
        EXPECT_EQ((d.*c.test)(), c.older);
    }
}

// Routing's form of the video capability answers as IsAbility0 does: read
// directly for the kinds the factory makes, through the virtual call for any
// other (here a kind that overrides it).
TEST_F(DevBase, DirectVideoCapabilityFollowsIsAbility0) {
    struct NoVideo : CDevMDVR {
        bool IsAbility0() override { return false; }
    };
    NoVideo own;
    // The first two belong to the factory and must go back to it; the third lives on the stack and
    // must never be passed to DeleteDeviceObject.
    CDevBase* made[] = {CFactory::GetInstance()->CreateDeviceObject(0), CFactory::GetInstance()->CreateDeviceObject(3),
                        &own};
    // Bit 0 clear, bit 0 alone, and all bits except bit 0, so neighbouring bits cannot stand in
    // for it.
    for (int mask : {0, 1, ~1}) {
        for (bool v7 : {true, false}) {
            SetV7(v7);
            for (CDevBase* d : made) {
                _tagGPSDeviceClient cl = Client(1, 0);
                cl.nCapability = mask;
                d->SetDeviceClient(&cl);
                EXPECT_EQ(d->IsAbility0Direct(), d->IsAbility0()) << mask << " " << v7;
            }
        }
    }
    // The loops end with mask ~1 on an older server. There the override still answers false, while
    // the factory's device answers true although its bit 0 is clear.
    EXPECT_FALSE(own.IsAbility0Direct());
    EXPECT_TRUE(made[0]->IsAbility0Direct());  // older server: always
    CFactory::GetInstance()->DeleteDeviceObject(made[0]);
    CFactory::GetInstance()->DeleteDeviceObject(made[1]);
}

TEST_F(DevBase, ChannelsAndPtz) {
    CDevMDVR d;
    _tagGPSDeviceClient cl = Client(1, 0);
    // A set bit closes a channel: 0x8001 closes channels 0 and 15, and the PTZ mask 0x0002 closes
    // PTZ on channel 1 only.
    cl.usChnClosedMask = 0x8001;
    cl.usChnPtzClosedMask = 0x0002;
    d.SetDeviceClient(&cl);
    SetV7(false);
    EXPECT_EQ(d.IsChannelStatus(0), 1);  // older servers close no channel
    SetV7(true);
    // The masks hold 16 bits, so -1, 16 and 33 lie outside them and count as open. Channel 33
    // would reach bit 1 if the shift wrapped at 32, and would then wrongly show PTZ as closed.
    struct Case {
        int ch;
        int open;
        int ptzOpen;
    } cases[] = {{0, 0, 1}, {1, 1, 0}, {15, 0, 1}, {-1, 1, 1}, {16, 1, 1}, {33, 1, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(d.IsChannelStatus(c.ch), c.open) << c.ch;
        EXPECT_EQ(d.IsChannelPTZStatus(c.ch), c.ptzOpen) << c.ch;
    }
    // The bit index is taken modulo 32, so 33 means bit 1 and mask A becomes 2. Code 14 sets a bit
    // in mask A and 15 clears it; 16 and 17 do the same for mask B.
    d.SetPTZStatus(14, 33);
    EXPECT_EQ(d.GetPTZMaskA(), 2u);
    // Reading reduces the index in the same way, so 33 and 1 give the same bit. The first argument
    // picks mask A with 0 and mask B with 1.
    EXPECT_EQ(d.GetPTZStatus(0, 33), 1);
    EXPECT_EQ(d.GetPTZStatus(0, 1), 1);
    EXPECT_EQ(d.GetPTZStatus(1, 1), 0);
    // Index -1 wraps to bit 31, the top bit of mask B.
    d.SetPTZStatus(16, -1);
    EXPECT_EQ(d.GetPTZMaskB(), 0x80000000u);
    EXPECT_EQ(d.GetPTZStatus(1, 31), 1);
    d.SetPTZStatus(17, 31);
    d.SetPTZStatus(15, 1);
    // Code 18 changes neither mask, so both remain 0 after the two clears before it.
    d.SetPTZStatus(18, 3);
    EXPECT_EQ(d.GetPTZMaskA(), 0u);
    EXPECT_EQ(d.GetPTZMaskB(), 0u);
    // There is no mask for selector 2, and the answer is 0.
    EXPECT_EQ(d.GetPTZStatus(2, 0), 0);
}

TEST_F(DevBase, OpeningVideo) {
    SetV7(true);
    CDevMDVR d;
    _tagGPSDeviceClient cl = Client(1, 0);
    d.SetDeviceClient(&cl);
    int reason = 0;
    // On V7 a clear capability bit 0 means no video, which is reported as reason 1.
    EXPECT_EQ(d.IsEnableOpenVedio(reason), 0);
    EXPECT_EQ(reason, 1);

    cl.nCapability = 1;
    d.SetDeviceClient(&cl);
    _GPSVehicleState st = MakeState(GpsTime(2026, 1, 1), false, 1);
    // The capability is now there, so the refusal comes from the state: network type 3, bit 11 of
    // status word 2 and setting 653 at 1 from SetUp give reason 2.
    st.GetGps().SetNetworkType(3);
    st.GetGps().SetStatusWord(2, 1u << 11);
    d.UpdateVehiRunning(&st, 0);
    reason = 0;
    EXPECT_EQ(d.IsEnableOpenVedio(reason), 0);
    EXPECT_EQ(reason, 2);

    // Each row is allowed because of the condition in its name: the network type, the setting, or
    // a status word with neither bit 9 nor bit 11.
    struct Case {
        const char* name;
        uint32_t network;
        uint32_t status2;
        int setting;
    } open[] = {
        {"network not metered", 2, 1u << 9, 1},
        {"setting off", 0, 1u << 9, 0},
        {"no flow-alarm bit", 0, 1u << 10, 1},
    };
    for (const Case& c : open) {
        SCOPED_TRACE(c.name);
        SetSetting(653, c.setting);
        st.GetGps().SetNetworkType(c.network);
        st.GetGps().SetStatusWord(2, c.status2);
        d.UpdateVehiRunning(&st, 0);
        // The reason is written only on a refusal, so the 7 must still be there after an allowed
        // opening.
        reason = 7;
        EXPECT_EQ(d.IsEnableOpenVedio(reason), 1);
        EXPECT_EQ(reason, 7);
    }
}

TEST_F(DevBase, FactoryPredicates) {
    using Test = int (CDevBase::*)();
    // Types 15, 19 and 23 have no row here; 23 has its own predicate for protocol 6, tested below.
    const struct {
        int n;
        Test test;
    } factories[] = {
        {1, &CDevBase::IsFactory1},   {2, &CDevBase::IsFactory2},   {3, &CDevBase::IsFactory3},
        {4, &CDevBase::IsFactory4},   {5, &CDevBase::IsFactory5},   {6, &CDevBase::IsFactory6},
        {7, &CDevBase::IsFactory7},   {8, &CDevBase::IsFactory8},   {9, &CDevBase::IsFactory9},
        {10, &CDevBase::IsFactory10}, {11, &CDevBase::IsFactory11}, {12, &CDevBase::IsFactory12},
        {13, &CDevBase::IsFactory13}, {14, &CDevBase::IsFactory14}, {16, &CDevBase::IsFactory16},
        {17, &CDevBase::IsFactory17}, {18, &CDevBase::IsFactory18}, {20, &CDevBase::IsFactory20},
        {21, &CDevBase::IsFactory21}, {22, &CDevBase::IsFactory22}, {24, &CDevBase::IsFactory24},
    };
    // Each IsFactoryN answers 1 for protocol 1 with factory type N only.
    for (int protocol : {1, 6}) {
        // Every type from 0 to 30 is tried against all 21 predicates under both protocols. This
        // shows that a predicate accepts its own number and also that it refuses the others.
        for (int type = 0; type <= 30; ++type) {
            CDevMDVR d;
            _tagGPSDeviceClient cl = Client(protocol, type);
            d.SetDeviceClient(&cl);
            for (const auto& f : factories)
                EXPECT_EQ((d.*f.test)(), protocol == 1 && type == f.n ? 1 : 0) << protocol << " " << type << " " << f.n;
        }
    }
    // The groups depend on protocol and factory type together: type 9 is in group B under protocol
    // 1 but not under 2, while 27 is in it under 2. Neither group contains the other: 1/3 is only
    // in group C and 6/5 only in group B.
    struct Case {
        int protocol, factory, factoryDev, capability;
        int set, dev3, f23, groupB, groupC;
    } cases[] = {
        {6, 6, 0, 1, 1, 0, 0, 1, 1},     {6, 21, 3, 1, 1, 1, 0, 1, 1},  {6, 23, 0, 1, 1, 0, 1, 1, 1},
        {6, 26, 0, 0, 1, 0, 0, 1, 0},    {6, 27, 0, 1, 1, 0, 0, 1, 0},  {6, 20, 0, 1, 0, 0, 0, 1, 1},
        {6, 5, 0, 1, 0, 0, 0, 1, 0},     {1, 9, 0, 0, 0, 0, 0, 1, 1},   {1, 16, 0, 0, 0, 0, 0, 1, 1},
        {1, 3, 0, 0, 0, 0, 0, 0, 1},     {2, 27, 0, 0, 0, 0, 0, 1, 0},  {2, 9, 0, 0, 0, 0, 0, 0, 0},
        {1, 24, 0, 0, 0, 0, 0, 1, 1},    {6, 24, 3, 1, 0, 1, 0, 1, 1},
    };
    SetV7(true);  // IsAbility0 follows capability bit 0
    for (const Case& c : cases) {
        CDevMDVR d;
        _tagGPSDeviceClient cl = Client(c.protocol, c.factory, c.factoryDev);
        cl.nCapability = c.capability;
        d.SetDeviceClient(&cl);
        SCOPED_TRACE(testing::Message() << c.protocol << "/" << c.factory << "/" << c.factoryDev);
        EXPECT_EQ(d.IsProtocol6FactorySet(), c.set);
        EXPECT_EQ(d.IsProtocol6FactoryDev3(), c.dev3);
        EXPECT_EQ(d.IsProtocol6Factory23(), c.f23);
        EXPECT_EQ(d.IsFactoryGroupB(), c.groupB);
        EXPECT_EQ(d.IsFactoryGroupC(), c.groupC);
        EXPECT_EQ(d.IsProtocol1(), c.protocol == 1 ? 1 : 0);
        EXPECT_EQ(d.IsProtocol6(), c.protocol == 6 ? 1 : 0);
    }
    CDevMDVR d;
    // The byte must keep its bits on the way through: 0xF0 is 240, which reads as -16 in a signed
    // char.
    d.SetFactoryType(static_cast<char>(0xF0));
    EXPECT_EQ(d.GetFactoryType(), static_cast<char>(-16));
    // The setters alone are enough for the predicate; this device never gets a client record.
    d.SetFactoryDevType(3);
    d.SetProtocol(6);
    EXPECT_EQ(d.IsProtocol6FactoryDev3(), 1);
}

TEST_F(DevBase, KindsAndFilter) {
    CDevMDVR d;
    _tagGPSDeviceClient cl = Client(2, 0);
    cl.nDevType = 2;
    d.SetDeviceClient(&cl);
    EXPECT_EQ(d.IsMobileDevice(), 1);
    EXPECT_EQ(d.IsMDVRDevice(), 1);  // dispatch support makes every device one
    // With bit 11 of the version value set, a type 2 device is no longer counted as an MDVR
    // device.
    CVersionsMgr::GetInstance()->SetVersionValue(1 << 11);
    EXPECT_EQ(d.IsMDVRDevice(), 0);
    cl.cProtocol = 1;
    d.SetDeviceClient(&cl);
    EXPECT_EQ(d.IsMobileDevice(), 1);
    CVersionsMgr::GetInstance()->SetVersionValue(0);
    // Under protocol 1 this type 2 device is mobile only while bit 11 is set. Under protocol 2 it
    // was mobile with the value at 0.
    EXPECT_EQ(d.IsMobileDevice(), 0);
    cl.nDevType = 4;
    d.SetDeviceClient(&cl);
    EXPECT_EQ(d.IsDevType4(), 1);

    // Online devices pass with flag bit 0, offline ones with bit 4; the mask
    // must share a bit with the fee status (1 at start).
    EXPECT_EQ(d.MatchStatusFilter(0x10, 1), 1);
    EXPECT_EQ(d.MatchStatusFilter(0x01, 1), 0);
    // The offline flag fits, but 256 and status 1 share no bit, so the device is filtered out.
    // Both conditions have to hold.
    EXPECT_EQ(d.MatchStatusFilter(0x10, 256), 0);
    d.SetOnline(1);
    EXPECT_EQ(d.MatchStatusFilter(0x01, 0x111), 1);
    EXPECT_EQ(d.MatchStatusFilter(0x10, 1), 0);
}

TEST_F(DevBase, AddressPortAndStatusBits) {
    CDevMDVR d;
    // The lowest byte comes first in the text: C0 is 192, A8 is 168, then 0 and 1.
    d.SetIPPort(0x0100A8C0u, 6605);  // 192.168.0.1 in network byte order
    EXPECT_EQ(d.GetIP(), u"192.168.0.1");
    EXPECT_EQ(d.GetPort(), 6605);
    EXPECT_EQ(d.IsStatusBit9Or11(), 0);
    _GPSVehicleState st = MakeState(GpsTime(2026, 1, 1), false, 1);
    // Bit 9 alone is enough; without a record the answer above was 0.
    st.GetGps().SetStatusWord(2, 1u << 9);
    d.UpdateVehiRunning(&st, 0);
    EXPECT_EQ(d.IsStatusBit9Or11(), 1);
    CString text = u"kept";
    // An answer of 0 leaves the caller's text untouched.
    EXPECT_EQ(d.IsDiskAlarm(text), 0);
    EXPECT_EQ(text, u"kept");
    d.SetAlarm(5);
    EXPECT_EQ(d.GetAlarm(), 5);
    d.SetFlowStatus(3);
    EXPECT_EQ(d.GetFlowStatus(), 3);
    EXPECT_EQ(d.GetVehiInitialStatus(), d.GetVehiRunning());
    // Dispatch support is on with the version value at 0, which SetUp has put there.
    EXPECT_EQ(IsSupportDispatch(), 1);
}

}  // namespace
