// Display states, icon indexes and image lists of the fleet and dispatch
// trees, over records written by the decoding fixtures and a theme folder
// of the test's own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Client/brenlow/config/ConfigPlenvoINI.h"
#include "Client/brenlow/config/PathManager.h"
#include "Client/brenlow/model/status/GPSStatusParse.h"
#include "Client/brenlow/model/status/MgrDevImg.h"
#include "model_support/TestAlarmText.h"
#include "model_support/TestDispatch.h"
#include "model_support/TestGpsRecord.h"
#include "model_support/TestOverrides.h"
#include "model_support/TestRegistryFleet.h"
#include "platform/string.h"
#include "support/TempDir.h"
#include "support/U16Printers.h"
#include "tests/platform/BmpFiles.h"

class MgrDevImgTestPeer {
public:
    // The type count is read once a process; tests start it afresh.
    static void Forget() { CMgrDevImg::GetInstance()->m_typeCount.store(0); }
    // It is 0 after Forget(), and holds the value of setting 909 once something that needs the
    // number of types has been asked for.
    static int Count() { return CMgrDevImg::GetInstance()->m_typeCount.load(); }
    static int MapImg(int state) { return CMgrDevImg::GetInstance()->ConvertState2MapImg(state); }
};

namespace {

CMgrDevImg* Img() { return CMgrDevImg::GetInstance(); }

struct ConfigReady {
    ConfigReady() { CConfigPlenvoINI::GetInstance()->Init(); }
};

// The image manager, the dispatch mode and the registry outlive a test. The cached type count is
// dropped on both sides of each test, so that a count read under one test's settings does not
// shape the indexes of the next.
class MgrDevImg : public ::testing::Test {
protected:
    void SetUp() override { MgrDevImgTestPeer::Forget(); }
    void TearDown() override {
        MgrDevImgTestPeer::Forget();
        TestDispatchMode() = 0;
        CVehicleBaseMgr::GetInstance()->FreeDevInfo();
    }
    // Members are built in the order they are declared, so Init() has run before the server and
    // edition below are set, and before a derived fixture applies its own settings.
    ConfigReady m_config;
    ScopedServer m_server{0, 0};
    ScopedEdition m_edition{0};
};

// A fix at a real position, moving.
GpsRecordBuilder Fix() {
    GpsRecordBuilder b;
    // Bit 0 of word 1 marks the position as valid. Without it, or with it but at 0,0, the tables
    // below expect state 3, so both parts are needed for a moving vehicle.
    b.Idno("D1").StatusBit(1, 0).Position(114057000, 22543000);
    return b;
}

struct VehicleOpts {
    bool online = true;
    // Icon type n uses image set n - 1. The default of 3 gives set 2, so an online vehicle gets
    // the index 2 + 10 x 2 + 15 = 37.
    int iconType = 3;
    const char16_t* kind = u"";  // text 3 of the vehicle ("5": people kind 5)
    int loginType = 0;
};

// A vehicle of one device "D1" (id 101) holding the record, freed at the
// end of the scope.
struct TestVehicle {
    TestVehicle(const GpsRecordBuilder& rec, const VehicleOpts& o = {}) {
        DevSpec d{"D1"};
        d.id = 101;
        d.online = o.online ? 1 : 0;
        v = MakeVehicle(d);
        // The client info is copied, changed and set again as a whole, so the vehicle takes the
        // new icon type and text through its own setter.
        _tagGPSDevInfoClient info = *v->GetDevInfoClient();
        info.cIconType = static_cast<uint8_t>(o.iconType);
        info.strText[2] = o.kind;
        v->SetDevInfoClient(&info);
        dev = v->FindMainDevice();
        dev->GetDeviceClient()->cLoginType = static_cast<uint8_t>(o.loginType);
        const _GPSVehicleState st = rec.State();
        // EXPECT and not ASSERT, because ASSERT returns from the function and cannot be used in a
        // constructor. The 1 says that the record reached the vehicle's one device.
        EXPECT_EQ(v->UpdateVehiRunning(&st, 0), 1);
    }
    ~TestVehicle() { CFactory::GetInstance()->DeleteVehicleObject(v); }
    // v belongs to this object, while dev is only found in it and is not deleted separately. A
    // copy of a TestVehicle would delete v a second time, so keep it as a plain local.
    CVehicleBase* v;
    CDevBase* dev;
};

// --- states ----------------------------------------------------------------------

struct StateCase {
    const char* what;
    // A function and not a finished builder, so that each record is built when its case runs.
    std::function<GpsRecordBuilder()> record;
    bool online;
    int ioAlarm;     // the vehicle's IO status alarm
    int serverMode;  // 1001: people only
    int stopIsAccOff;
    int vehicle;  // GetVehiCurState
    int device;   // GetDevCurState (no IO-alarm rule)
};

// The first rule that fits decides: offline 1, IO status 6, no position 3, IO status alarm 0,
// stopped 4 or 5, otherwise 2. The device form skips the IO alarm rule, so a stopped vehicle with
// that alarm is 0 while its device is 4. ACC on turns a stop into 5, but bit 7 makes that 2, and a
// people-only server or setting 1101 makes it 4.
TEST_F(MgrDevImg, StateRulesInOrder) {
    ScopedSetting io(435, 1);  // IO status names on
    const StateCase cases[] = {
        {"offline", [] { return Fix(); }, false, 0, 0, 0, 1, 1},
        {"offline with an IO alarm", [] { return Fix(); }, false, 1, 0, 0, 1, 1},
        {"online, moving", [] { return Fix(); }, true, 0, 0, 0, 2, 2},
        {"IO status", [] { return Fix().StatusBit(1, 21); }, true, 1, 0, 0, 6, 6},
        {"IO status of word 3", [] { return Fix().StatusBit(3, 16); }, true, 0, 0, 0, 6, 6},
        {"IO status before no position", [] { return GpsRecordBuilder().Idno("D1").StatusBit(1, 20); }, true, 0,
         0, 0, 6, 6},
        {"no valid position", [] { return GpsRecordBuilder().Idno("D1").Position(1, 1); }, true, 1, 0, 0, 3, 3},
        {"valid bit at 0,0", [] { return GpsRecordBuilder().Idno("D1").StatusBit(1, 0); }, true, 0, 0, 0, 3, 3},
        {"last known position", [] { return Fix().StatusBit(2, 18); }, true, 0, 0, 0, 3, 3},
        {"IO status alarm", [] { return Fix(); }, true, 1, 0, 0, 0, 2},
        {"IO status alarm before the stop", [] { return Fix().StatusBit(1, 13); }, true, 1, 0, 0, 0, 4},
        {"stopped, ACC off", [] { return Fix().StatusBit(1, 13); }, true, 0, 0, 0, 4, 4},
        {"stopped, ACC on", [] { return Fix().StatusBit(1, 13).StatusBit(1, 1); }, true, 0, 0, 0, 5, 5},
        {"stopped, ACC on, bit 7", [] { return Fix().StatusBit(1, 13).StatusBit(1, 1).LayoutBit(7); }, true, 0,
         0, 0, 2, 2},
        {"stopped, ACC off, bit 7", [] { return Fix().StatusBit(1, 13).LayoutBit(7); }, true, 0, 0, 0, 4, 4},
        {"stopped, ACC on, people-only server", [] { return Fix().StatusBit(1, 13).StatusBit(1, 1); }, true, 0,
         1001, 0, 4, 4},
        {"stopped, ACC on, 1101 on", [] { return Fix().StatusBit(1, 13).StatusBit(1, 1); }, true, 0, 0, 1, 4, 4},
        {"ACC on, moving, 1101 on", [] { return Fix().StatusBit(1, 1); }, true, 0, 1002, 1, 2, 2},
    };
    for (const StateCase& c : cases) {
        ScopedServer server(0, c.serverMode);
        ScopedSetting stop(1101, c.stopIsAccOff);
        TestVehicle t(c.record());
        t.v->SetIOStatusAlarm(c.ioAlarm);
        // The vehicle was built online and took its record that way. Only now does it go offline,
        // so the offline rows have a good record that the state must not be read from.
        t.dev->SetOnline(c.online ? 1 : 0);
        // No rule gives 99, so finding the expected state stored afterwards proves that the call
        // wrote it.
        t.v->SetVehiState(99);
        EXPECT_EQ(Img()->GetVehiCurState(t.v), c.vehicle) << c.what;
        EXPECT_EQ(t.v->GetVehiState(), c.vehicle) << c.what << ": stored";
        EXPECT_EQ(Img()->GetDevCurState(t.dev), c.device) << c.what;
        // Rows where the two columns differ carry this check: with an IO status alarm while
        // moving, the device form returns 2 and the vehicle must still hold 0.
        EXPECT_EQ(t.v->GetVehiState(), c.vehicle) << c.what << ": the device form stores nothing";
    }
    // A null vehicle or device counts as offline.
    EXPECT_EQ(Img()->GetVehiCurState(nullptr), 1);
    EXPECT_EQ(Img()->GetDevCurState(nullptr), 1);
}

// An alarm the parser finds in the main device's record: status word 4
// bit 3 (alarm type 2), named by the host; status-word alarms are read on
// V7 servers.
TEST_F(MgrDevImg, AlarmOfTheMainDevice) {
    ScopedAlarmText texts;
    ScopedServer v7(2, 0);
    TestVehicle t(Fix().StatusBit(4, 3).StatusBit(1, 13));
    _GPSVehicleState st;
    t.dev->CopyVehiRunning(&st);
    // Makes sure first that the parser itself sees the alarm. Otherwise a wrong state below could
    // come from the record and not from the state rules.
    ASSERT_TRUE(CGPSStatusParse(st.GetGps()).IsAlarmStatus(t.dev));
    EXPECT_EQ(Img()->GetVehiCurState(t.v), 0);
    EXPECT_EQ(Img()->GetDevCurState(t.dev), 0);
    // The list form gives every state that applies and not just the first: online 2, alarm 0,
    // stopped with ACC off 4. The single form above stops at the 0.
    int states[5] = {99, 99, 99, 99, 99};
    Img()->GetVehiCurState(t.v, states);
    EXPECT_EQ(std::vector<int>(states, states + 5), (std::vector<int>{2, 0, 4, 99, 99}));
}

TEST_F(MgrDevImg, Edition18KeepsTheStoredStateWithoutPosition) {
    const GpsRecordBuilder noFix = GpsRecordBuilder().Idno("D1");
    const struct {
        // A set of bits, one for each edition. Only bit 18 together with setting 915 keeps the
        // stored 5; with either one missing, the lack of a position gives 3.
        int editions;
        int noGps;
        int expected;
    } cases[] = {{1 << 18, 1, 5}, {1 << 18, 0, 3}, {0, 1, 3}};
    for (const auto& c : cases) {
        ScopedEdition edition(c.editions);
        ScopedSetting keep(915, c.noGps);
        TestVehicle t(noFix);
        t.v->SetVehiState(5);
        EXPECT_EQ(Img()->GetVehiCurState(t.v), c.expected) << c.editions << "/" << c.noGps;
        EXPECT_EQ(t.v->GetVehiState(), c.expected);
        EXPECT_EQ(Img()->GetDevCurState(t.dev), 3) << "no edition rule for a device";
    }
    // Other states are not kept.
    ScopedEdition edition(1 << 18);
    ScopedSetting keep(915, 1);
    // With a valid position the rule does not apply, even with both the edition and the setting
    // on, and the stored 5 gives way to 2.
    TestVehicle t(Fix());
    t.v->SetVehiState(5);
    EXPECT_EQ(Img()->GetVehiCurState(t.v), 2);
}

TEST_F(MgrDevImg, StateListsWriteAtMostFourEntries) {
    ScopedSetting io(435, 1);
    const struct {
        const char* what;
        std::function<GpsRecordBuilder()> record;
        bool online;
        int ioAlarm;
        // The first entry is 2 or 1 for online or offline; then come 6, 3, 0 and 4 or 5 as they
        // apply. A 3 ends the list, so at most four entries are written, as in 2, 6, 0, 4. Nothing
        // marks the end: a caller needs room for four and must fill the array beforehand to see
        // where the list stops. Unlike the single form, being offline does not hide the later
        // states.
        std::vector<int> vehicle, device;  // six entries, pre-filled with 99
    } cases[] = {
        {"moving", [] { return Fix(); }, true, 0, {2, 99, 99, 99, 99, 99}, {2, 99, 99, 99, 99, 99}},
        {"offline, last record moving", [] { return Fix(); }, false, 0, {1, 99, 99, 99, 99, 99},
         {1, 99, 99, 99, 99, 99}},
        {"no position ends the list", [] { return GpsRecordBuilder().Idno("D1").StatusBit(1, 13); }, true, 1,
         {2, 3, 99, 99, 99, 99}, {2, 3, 99, 99, 99, 99}},
        {"IO status, no position", [] { return GpsRecordBuilder().Idno("D1").StatusBit(1, 22); }, false, 0,
         {1, 6, 3, 99, 99, 99}, {1, 6, 3, 99, 99, 99}},
        {"IO status, IO alarm, stopped", [] { return Fix().StatusBit(1, 20).StatusBit(1, 13); }, true, 1,
         {2, 6, 0, 4, 99, 99}, {2, 6, 4, 99, 99, 99}},
        {"stopped, ACC on", [] { return Fix().StatusBit(1, 13).StatusBit(1, 1); }, true, 0,
         {2, 5, 99, 99, 99, 99}, {2, 5, 99, 99, 99, 99}},
        {"stopped, ACC on, bit 7", [] { return Fix().StatusBit(1, 13).StatusBit(1, 1).LayoutBit(7); }, true, 1,
         {2, 0, 99, 99, 99, 99}, {2, 99, 99, 99, 99, 99}},
    };
    for (const auto& c : cases) {
        TestVehicle t(c.record());
        t.v->SetIOStatusAlarm(c.ioAlarm);
        t.dev->SetOnline(c.online ? 1 : 0);
        std::vector<int> v(6, 99), d(6, 99);
        Img()->GetVehiCurState(t.v, v.data());
        Img()->GetDevCurState(t.dev, d.data());
        EXPECT_EQ(v, c.vehicle) << c.what;
        EXPECT_EQ(d, c.device) << c.what;
    }
    std::vector<int> untouched(4, 99);
    // For null not even the first entry is written, while the single form returns 1.
    Img()->GetVehiCurState(nullptr, untouched.data());
    Img()->GetDevCurState(nullptr, untouched.data());
    EXPECT_EQ(untouched, std::vector<int>(4, 99));
}

// --- indexes ---------------------------------------------------------------------

TEST_F(MgrDevImg, TreeIndexes) {
    // The expected set numbers below rest on 19 types, as the sets of the login types begin right
    // after those of the icon types. Another value would make them all wrong, so the test stops
    // here.
    ASSERT_EQ(CConfigPlenvoINI::GetInstance()->ReadIniInt(909), 19);
    {
        TestVehicle t(Fix());
        EXPECT_EQ(Img()->GetVehiIcon(t.v), 37) << "state 2 + 10 x set 2 + 15";
        // A device's icon depends on the vehicle that the registry finds for it. This vehicle was
        // never handed over, so the index falls back to 0.
        EXPECT_EQ(Img()->GetDevIcon(t.dev), 0) << "a device the registry does not know";
        EXPECT_EQ(Img()->GetVehiMapImg(t.v), 0);
        EXPECT_EQ(Img()->GetDevMapImg(t.dev), 0);
    }
    ScopedServer people(0, 1002);
    const struct {
        int login;
        int set;
    } ptt[] = {{0, 19}, {1, 19}, {2, 20}, {3, 21}, {4, 22}, {5, 2}, {7, 2}};
    // For people of kind 5, login types 1 to 4 pick the sets 19 to 22, and 0 counts as 1. Anything
    // else falls back to the icon type's set 2. Login type 2 gives 2 + 10 x 20 + 15 = 217.
    for (const auto& c : ptt) {
        VehicleOpts o;
        o.kind = u"5";
        o.loginType = c.login;
        TestVehicle t(Fix(), o);
        EXPECT_EQ(Img()->GetVehiIcon(t.v), 2 + 10 * c.set + 15) << "login type " << c.login;
    }
    EXPECT_EQ(MgrDevImgTestPeer::Count(), 19);
    {
        VehicleOpts o;
        o.kind = u"4";
        o.loginType = 3;
        TestVehicle t(Fix().StatusBit(1, 13), o);
        EXPECT_EQ(Img()->GetVehiIcon(t.v), 4 + 20 + 15) << "not kind 5: the icon type's set";
    }
    // A null vehicle is drawn as offline in the first set: 1 + 15 = 16.
    EXPECT_EQ(Img()->GetVehiIcon(nullptr), 1 + 15);
    EXPECT_EQ(Img()->GetDevIcon(nullptr), 0);
    EXPECT_EQ(Img()->GetVehiMapImg(nullptr), 1);
    EXPECT_EQ(Img()->GetDevMapImg(nullptr), 1);
}

TEST_F(MgrDevImg, DeviceIconThroughTheRegistry) {
    CVehicleBase* v = MakeRegistryVehicle({10, "V10", 0, {DevSpec{"D1", 0, 0, u"", 1, 0, 101}}});
    _tagGPSDevInfoClient info = *v->GetDevInfoClient();
    info.cIconType = 4;
    v->SetDevInfoClient(&info);
    CVehicleBaseMgr::GetInstance()->UpdateVehiAndGroupInfo(&v, 1, nullptr, 0);
    // The registry works on its own copy, so the original can go at once. The record and the
    // online flag below must be set on the registered vehicle, which is the one GetDevIcon()
    // reaches.
    CFactory::GetInstance()->DeleteVehicleObject(v);
    CVehicleFunc registered = CVehicleBaseMgr::GetInstance()->FindVechicleFromDevID(101);
    ASSERT_TRUE(registered.IsValid());
    const _GPSVehicleState st = Fix().StatusBit(1, 13).StatusBit(1, 1).State();
    ASSERT_EQ(registered.UpdateVehiRunning(&st, 0), 1);
    CDevBase* dev = registered.GetData()->FindDeviceByID(101);
    ASSERT_NE(dev, nullptr);
    // Stopped with ACC on is state 5, and icon type 4 is set 3, which gives 5 + 30 + 15 = 50.
    EXPECT_EQ(Img()->GetDevIcon(dev), 5 + 30 + 15);
    // State 5 has map image 9, as in the table of map images below.
    EXPECT_EQ(Img()->GetDevMapImg(dev), 9);
    dev->SetOnline(0);
    EXPECT_EQ(Img()->GetDevIcon(dev), 1 + 30 + 15);
}

TEST_F(MgrDevImg, ChannelMapAndUserImages) {
    // When a is 0, c alone chooses between 5 and 8 and b is ignored. When a is not 0, b alone
    // chooses between 9 and 7 and c is ignored. Any value other than 0 counts as set, even -1. In
    // the fleet list these are the normal, videoing, failed-record and recording images.
    const struct {
        int a, b, c, index;
    } chn[] = {{0, 0, 0, 5}, {0, 1, 0, 5}, {0, 0, 1, 8}, {0, 1, 1, 8}, {1, 0, 0, 9},
               {1, 1, 0, 7}, {-1, 0, 1, 9}, {2, 3, 4, 7}};
    for (const auto& c : chn) EXPECT_EQ(Img()->GetChnIcon(c.a, c.b, c.c), c.index) << c.a << c.b << c.c;
    // Only the states 0 to 6 have a map image; any other number gives -1.
    const int map[][2] = {{0, 3}, {1, 1}, {2, 0}, {3, 2}, {4, 10}, {5, 9}, {6, 11}, {7, -1}, {-1, -1}, {99, -1}};
    for (const auto& m : map) EXPECT_EQ(MgrDevImgTestPeer::MapImg(m[0]), m[1]) << "state " << m[0];
    // These are positions in the user tree's list: 2 is chuan_user.bmp and 3 is
    // chuan_user_online.bmp.
    EXPECT_EQ(Img()->GetChuanUserImg(0), 2);
    EXPECT_EQ(Img()->GetChuanUserImg(1), 3);
    EXPECT_EQ(Img()->GetChuanUserImg(-1), 3);
}

// Kind 12 uses blocks of seven images, the one for type b starting at 7 x b + 14. State 0 of type
// 1 is the second image of its block, 22, and a state without an image of its own, such as 7,
// takes the first. Kinds 11, 13, 10 and 14 start at 5, 9, 13 and 17 and add a - 100. Kinds 200 to
// 203 follow the last type: 7 x 19 + 21 = 154. Other kinds give 0.
TEST_F(MgrDevImg, DispatchIndexes) {
    const struct {
        int kind, a, b, index;
    } cases[] = {
        {12, 0, 1, 22},   {12, 2, 1, 21},   {12, 1, 1, 26},   {12, 3, 1, 25},  {12, 4, 1, 24},  {12, 5, 1, 23},
        {12, 6, 1, 27},   {12, 7, 1, 21},   {12, 101, 19, 148}, {1, 9, 9, 1},  {2, 0, 0, 2},    {3, 0, 0, 3},
        {4, 0, 0, 4},     {11, 100, 0, 5},  {11, 101, 0, 6},  {11, 102, 0, 7}, {11, 103, 0, 8}, {13, 100, 0, 9},
        {13, 102, 0, 11}, {10, 101, 0, 14}, {14, 103, 0, 20}, {200, 0, 0, 154}, {201, 0, 0, 155},
        {202, 0, 0, 156}, {203, 0, 0, 157}, {0, 0, 0, 0},    {5, 0, 0, 0},    {15, 0, 0, 0},   {204, 0, 0, 0},
        {199, 0, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Img()->GetDispatchImg(c.kind, c.a, c.b), c.index) << c.kind << "," << c.a << "," << c.b;
    // The group images are 1 to 4; the root at 0 is not one of them.
    const int group[][2] = {{0, 0}, {1, 1}, {4, 1}, {5, 0}, {-1, 0}};
    for (const auto& g : group) EXPECT_EQ(Img()->IsDispatchGroupImg(g[0]), g[1]) << g[0];
    // Members run from 5 to the last image of the last type, 7 x 19 + 20 = 153. The channel images
    // start at 154, so this upper end moves with the type count.
    const int member[][2] = {{4, 0}, {5, 1}, {153, 1}, {154, 0}, {-5, 0}};
    for (const auto& m : member) EXPECT_EQ(Img()->IsDispatchMemberImg(m[0]), m[1]) << m[0];
}

TEST_F(MgrDevImg, TypeCountIsReadOnceAndKept) {
    ScopedSetting first(909, 13);
    EXPECT_EQ(Img()->GetDispatchImg(200, 0, 0), 7 * 13 + 21);
    // The new setting has no effect while a count is cached: the index stays 7 x 13 + 21 = 112.
    // Only after Forget() does it become 7 x 30 + 21 = 231.
    ScopedSetting later(909, 30);
    EXPECT_EQ(Img()->GetDispatchImg(200, 0, 0), 7 * 13 + 21);
    EXPECT_EQ(Img()->IsDispatchMemberImg(7 * 13 + 20), 1);
    EXPECT_EQ(Img()->IsDispatchMemberImg(7 * 13 + 21), 0);
    MgrDevImgTestPeer::Forget();
    EXPECT_EQ(Img()->GetDispatchImg(200, 0, 0), 7 * 30 + 21);
}

// --- image lists -----------------------------------------------------------------

// A theme folder holding every file of the lists (type count 13).
class ImageLists : public MgrDevImg {
protected:
    void SetUp() override {
        // The base comes first because it drops the cached type count. The setting m_types is
        // already in force by then, so the lists are built for 13 types.
        MgrDevImg::SetUp();
        m_common = m_dir.path() + "/Theme/Common/";
        std::filesystem::create_directories(m_common);
        g_PathManager.TestReload(CString(Utf8ToUtf16(m_dir.path() + "/").c_str()));
        // The names repeat where an image fills several places; writing such a file again does no
        // harm.
        for (const std::string& n : FleetNames()) Put(n);
        for (const std::string& n : DispatchNames()) Put(n);
        for (const char* n : {"chuan_user.bmp", "chuan_user_online.bmp"}) Put(n);
    }
    void TearDown() override {
        // The path manager outlives the test, so the redirection to this test's folder is taken
        // back here.
        g_PathManager.TestReload(nullptr);
        MgrDevImg::TearDown();
    }
    void Put(const std::string& name) { WriteFile(m_common + name, MakeBmp({16, 16, 24})); }
    // Checked, because with a misspelt name nothing would be removed and a test of missing files
    // would run with all of them in place.
    void Remove(const std::string& name) { ASSERT_EQ(unlink((m_common + name).c_str()), 0) << name; }

    static constexpr int kTypes = 13;
    // The fleet list as written out in the description of the list.
    static std::vector<std::string> FleetNames() {
        std::vector<std::string> n = {"root.bmp", "group.bmp", "team.bmp", "group.bmp", "group.bmp",
                                      "chn_normal.bmp", "chn_alarm.bmp", "chn_recording.bmp", "chn_videoing.bmp"};
        // These six fill the places 9 to 14, so the first set of state images starts at 15, the
        // offset used in the tree indexes.
        for (int i = 0; i < 6; ++i) n.push_back("chn_record_faild.bmp");
        // The order is that of the state numbers, 0 for alarm up to 6 for IOName, so a state can
        // be added straight to the start of its set.
        const char* states[] = {"_alarm", "_offline", "_online", "_parkaccon", "_stopaccoff", "_stopaccon", "_IOName"};
        for (int t = 1; t <= kTypes; ++t) {
            for (const char* s : states) n.push_back(std::to_string(t) + s + ".bmp");
            // Seven states and three fillers make ten images, the width of a set that the index
            // formula counts on.
            for (int k = 0; k < 3; ++k) n.push_back(std::to_string(t) + "_stopaccon.bmp");
        }
        for (const char* p : {"ptt_pc", "ptt_web", "ptt_android", "ptt_ios"}) {
            // These sets have images for the states 0 to 4 only. The five fillers put the ACC-off
            // image in the place of state 5 as well.
            for (int s = 0; s < 5; ++s) n.push_back(std::string(p) + states[s] + ".bmp");
            for (int k = 0; k < 5; ++k) n.push_back(std::string(p) + "_stopaccoff.bmp");
        }
        return n;
    }
    static std::vector<std::string> DispatchNames() {
        std::vector<std::string> n = {"root.bmp", "group.bmp", "group.bmp", "group.bmp", "group.bmp"};
        // Four images for each client type, starting at 5, 9, 13 and 17. With the five before them
        // they bring the first vehicle type to 21.
        for (const char* t : {"PC", "WEB", "Android", "IOS"})
            for (const char* s : {"_online", "_in_group", "_offline", "_talking"}) n.push_back(std::string(t) + s + ".bmp");
        for (int t = 1; t <= kTypes; ++t)
            for (const char* s : {"_online", "_alarm", "_stopaccon", "_stopaccoff", "_parkaccon", "_offline", "_IOName"})
                n.push_back(std::to_string(t) + s + ".bmp");
        for (const char* c : {"chn_normal.bmp", "chn_alarm.bmp", "chn_recording.bmp", "chn_videoing.bmp"}) n.push_back(c);
        return n;
    }
    // The list's file names without the folder.
    std::vector<std::string> Names(const CImageList& list) {
        std::vector<std::string> n;
        for (int i = 0; i < list.GetImageCount(); ++i) {
            const CImageList::Image* img = list.GetImage(i);
            const std::string path = Utf16ToUtf8(std::u16string(img->file.GetString()));
            // With a start position of 0, rfind() can only match at the very beginning, so this is
            // a test for the prefix.
            EXPECT_EQ(path.rfind(m_common, 0), 0u) << path;
            EXPECT_EQ(img->mask, 0xFFFFFFu);
            n.push_back(path.substr(m_common.size()));
        }
        return n;
    }

    TempDir m_dir;
    std::string m_common;
    ScopedSetting m_types{909, kTypes};
};

TEST_F(ImageLists, FleetListInItsOrder) {
    const int64_t alive = GetGdiCounts().bitmapsAlive;
    CImageList list;
    Img()->InitDevStateImgList(list, 0);
    const std::vector<std::string> names = Names(list);
    ASSERT_EQ(names, FleetNames());
    // 15 + 10 x 17 = 185 images: one set for each of the 13 types and four for the client types.
    ASSERT_EQ(names.size(), size_t(15 + 10 * (kTypes + 4)));
    EXPECT_EQ(names[15 + 10 * 2 + 2], "3_online.bmp") << "set i - 1 starts at 15 + 10 (i - 1)";
    EXPECT_EQ(names[15 + 10 * (kTypes + 2)], "ptt_android_alarm.bmp");
    EXPECT_EQ(GetGdiCounts().bitmapsAlive, alive) << "every bitmap released after adding";
    // A second build appends.
    Img()->InitDevStateImgList(list, 0);
    // The method does not clear the list first. The old indexes stay right after a second build,
    // but the list doubles from 185 to 370 images.
    EXPECT_EQ(list.GetImageCount(), int(2 * names.size()));
}

TEST_F(ImageLists, FallbacksAndMissingFiles) {
    Remove("team.bmp");
    Remove("3_online.bmp");
    Remove("ptt_ios_offline.bmp");
    Remove("chn_alarm.bmp");
    CImageList list;
    Img()->InitDevStateImgList(list, 0);
    std::vector<std::string> expected = FleetNames();
    // The three replacements are made before the erase below, while the positions still follow the
    // plain formula. A missing type or client image falls back to the same state of type 1, and
    // team.bmp to group.bmp.
    expected[2] = "group.bmp";
    expected[15 + 20 + 2] = "1_online.bmp";
    expected[15 + 10 * (kTypes + 3) + 1] = "1_offline.bmp";
    expected.erase(expected.begin() + 6);  // no fallback: every later image one down
    EXPECT_EQ(Names(list), expected);
    // A missing image of type 1 has no other file to fall back on, nor has
    // one whose fallback is missing too.
    Remove("1_alarm.bmp");
    Remove("5_alarm.bmp");
    CImageList again;
    Img()->InitDevStateImgList(again, 0);
    // Both positions are one lower than the formula because chn_alarm.bmp is already out. The
    // later one goes first, 54 before 14, so that it does not shift.
    expected.erase(expected.begin() + 15 + 10 * 4 - 1);
    expected.erase(expected.begin() + 15 - 1);
    EXPECT_EQ(Names(again), expected);
}

TEST_F(ImageLists, DispatchList) {
    CImageList list;
    Img()->InitDispatchImgList(list);
    const std::vector<std::string> names = Names(list);
    ASSERT_EQ(names, DispatchNames());
    EXPECT_EQ(names[5], "PC_online.bmp");
    EXPECT_EQ(names[9], "WEB_online.bmp");
    EXPECT_EQ(names[13], "Android_online.bmp");
    EXPECT_EQ(names[17], "IOS_online.bmp");
    // The block of type i starts at 7 x i + 14: type 1 at 21, type 13 at 105.
    for (int i = 1; i <= kTypes; ++i) EXPECT_EQ(names[size_t(7 * i + 14)], std::to_string(i) + "_online.bmp");
    EXPECT_EQ(names[7 * kTypes + 21], "chn_normal.bmp");
    // The indexes handed out land on the images they name.
    EXPECT_EQ(names[size_t(Img()->GetDispatchImg(12, 0, 4))], "4_alarm.bmp");
    // 7 x 13 + 14 = 105 is the start of type 13, and the offline image is five further on, at 110.
    EXPECT_EQ(names[size_t(Img()->GetDispatchImg(12, 1, 13))], "13_offline.bmp");
    EXPECT_EQ(names[size_t(Img()->GetDispatchImg(12, 3, 2))], "2_parkaccon.bmp");
    EXPECT_EQ(names[size_t(Img()->GetDispatchImg(10, 103, 0))], "Android_talking.bmp");
    EXPECT_EQ(names[size_t(Img()->GetDispatchImg(203, 0, 0))], "chn_videoing.bmp");
    // No fallbacks here.
    Remove("PC_in_group.bmp");
    CImageList missing;
    Img()->InitDispatchImgList(missing);
    // A missing file just shortens the list, so every image after it moves down by one and the
    // indexes handed out no longer match.
    EXPECT_EQ(missing.GetImageCount(), int(names.size()) - 1);
}

TEST_F(ImageLists, DispatchModeOfAPeopleOnlyServer) {
    // The dispatch list needs all three: mode 1, server 1001 and dispatch mode 1. Each of the
    // other rows breaks one of them and gets the fleet list.
    const struct {
        int mode, server, dispatch;
        bool dispatchList;
    } cases[] = {{1, 1001, 1, true}, {0, 1001, 1, false}, {1, 1002, 1, false}, {1, 1001, 0, false}};
    for (const auto& c : cases) {
        ScopedServer server(0, c.server);
        // This sets a process-wide value that no scoped object restores; the base TearDown() puts
        // it back to 0.
        TestDispatchMode() = c.dispatch;
        CImageList list;
        Img()->InitDevStateImgList(list, c.mode);
        EXPECT_EQ(Names(list), c.dispatchList ? DispatchNames() : FleetNames())
            << c.mode << "/" << c.server << "/" << c.dispatch;
    }
}

TEST_F(ImageLists, UserTreeAndAddBmp) {
    CImageList list;
    Img()->InitChuanTreeImgList(list);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"root.bmp", "group.bmp", "chuan_user.bmp", "chuan_user_online.bmp"}));
    // This file exists but holds no image, so AddBmp() has to fail at reading it and not at
    // finding it.
    WriteFile(m_common + "text.bmp", {'h', 'e', 'l', 'l', 'o'});
    const int64_t alive = GetGdiCounts().bitmapsAlive;
    const struct {
        const char* name;
        int added;
    } cases[] = {{"root.bmp", 1}, {"nothing.bmp", 0}, {"text.bmp", 0}, {"", 0}};
    // The four cases are a good image, a missing file, a file that is no image and, with the empty
    // name, the folder itself. AddBmp() returns 1 when it added an image and 0 otherwise.
    for (const auto& c : cases) {
        CImageList one;
        CString file(Utf8ToUtf16(m_common + c.name).c_str());
        EXPECT_EQ(Img()->AddBmp(file, 0x123456, one), c.added) << c.name;
        // ASSERT, because GetImage(0) below needs the image to be there.
        ASSERT_EQ(one.GetImageCount(), c.added) << c.name;
        if (c.added) {
            EXPECT_EQ(one.GetImage(0)->mask, 0x123456u);
        }
    }
    // Checked after all four cases, so neither a success nor a failed load may leave a bitmap
    // behind.
    EXPECT_EQ(GetGdiCounts().bitmapsAlive, alive);
}

}  // namespace
