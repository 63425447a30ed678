// libzephtal_common.so as the host loads it, with the "L<n>" language file
// and two registered vehicles: the detail half of PA_FormatAlarmString, row
// family by row family, the dispatcher, the active-safety details and the
// host's buffer. Texts of brenlow's own functions are taken from brenlow.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "AlarmPluginFixture.h"
#include "Client/brenlow/config/MgrAppInfo.h"
#include "Client/brenlow/model/text/DisplayFormat.h"
#include "Client/brenlow/model/text/FormatStringMgr.h"
#include "Client/brenlow/model/text/MgrJTT.h"
#include "PluginFleet.h"
#include "PluginHarness.h"
#include "support/TimeZone.h"

namespace {
namespace fsm = FormatStringMgr;

// Both ids are registered by MakeVehicles. Cases that need an unknown device use 9999, which is
// never registered here.
constexpr int kDev6 = 601, kDev1 = 602;  // protocol 6 and protocol 1
// The expected label stays Chinese although the language is english, so it does not come from the
// "L<n>" file.
const char16_t kTestLabel[] = u"报警标识号[测试IP显示]:";

// brenlow's texts, joined as the plug-in joins them.
std::u16string Join(const std::vector<CString>& parts, const char16_t* sep) {
    // Uses brenlow's own AddStringStatus, so separators in the expected text follow that
    // function's rules and not a second set written here.
    CString out;
    for (const CString& p : parts) AddStringStatus(out, p, sep);
    return std::u16string(out.GetString());
}
std::u16string S(const CString& s) { return std::u16string(s.GetString()); }
std::u16string Speed(double v) { return S(FormatSpeedToString(static_cast<float>(v))); }
std::u16string Secs(unsigned v) { return S(FormatSecondEx(v)); }

// Looks the device up in the process-wide registry, so MakeVehicles must have run first. The
// fixture's SetUp sees to that.
CDevFunc Device(int devId) {
    CVehicleFunc v = CVehicleBaseMgr::GetInstance()->FindVechicleFromDevID(devId);
    return v.GetDevInfo(1, 0);
}

// Cases fill this by position, as in {4, 0x0001, 0x0004, 0, 0, 0, "", "", 0, kDev6}, so a new
// member must go at the end or every case shifts. A case that stops early keeps the defaults,
// among them device kDev1.
struct Alarm {
    int16_t r = 0, info = 0;
    int32_t p0 = 0, p1 = 0, p2 = 0, p3 = 0;
    const char* text1 = "";
    const char* text2 = "";
    uint32_t speedWord = 0;
    int devId = kDev1;
};

// Starts from a zeroed record and sets only what Alarm carries. The two times and the second code
// stay zero, so tests that need them set them on the returned record.
_tagGPSAlarmInfo Record(const Alarm& c) {
    _tagGPSAlarmInfo a{};
    a.SetAlarmType(c.r);
    a.SetInfo(c.info);
    const int32_t p[] = {c.p0, c.p1, c.p2, c.p3};
    for (int k = 0; k < 4; ++k) a.SetParam(k, p[k]);
    a.SetText1(c.text1);
    a.SetText2(c.text2);
    // The whole word is stored. The speed cases show that the low 14 bits are the speed in tenths
    // of km/h: 905 and 0xFFFFC000 | 905 both read as 90 km/h.
    a.Gps.SetSpeedFuelWord(c.speedWord);
    return a;
}

// The detail is compared as a whole string, so blanks, commas and their order are part of each
// expectation.
struct Case {
    const char* what;
    Alarm alarm;
    std::u16string detail;
};

// Loads the plug-in anew for each test and registers the vehicles through brenlow's shared
// registry, where the plug-in finds them by device id. Tests describe alarms as Case rows; Run
// turns each into a record with Record, formats it through Detail and compares the text.
class CommonPluginDetails : public AlarmPluginFixture {
protected:
    // The order matters: the library's folder exists once the harness is built, the language file
    // must be in it before h->SetUp selects "english", and the exported function can be looked up
    // only after Open.
    void SetUp() override {
        AlarmPluginFixture::SetUp();
        Conditions(1, 1, 1);
        MakeVehicles();
        h.reset(new PluginHarness(ZEPHTAL_COMMON_SO, {}));
        std::map<int, std::string> extra;
        // Each text is its own id, so an expected string shows directly which id the plug-in asked
        // for. Ids outside this map, such as 31146 or 84157, are not supplied here but also read
        // as "L<n>" in the results.
        for (int id : {10004, 10005, 10006, 20001, 27022, 27064, 35212, 69202}) extra[id] = "L" + std::to_string(id);
        for (int id = 32100; id <= 32311; ++id) extra[id] = "L" + std::to_string(id);
        for (int id = 39772; id <= 39803; ++id) extra[id] = "L" + std::to_string(id);
        for (int id = 63005; id <= 63118; ++id) extra[id] = "L" + std::to_string(id);
        for (int id = 64009; id <= 64010; ++id) extra[id] = "L" + std::to_string(id);
        WriteIdLanguage(h->LanguagePath("english"), extra);
        ASSERT_TRUE(h->Open());
        int r[3];
        h->SetUp(u"english", r);
        // The harness reports three results; without the third being 0 the details would not have
        // their texts, so the test stops here.
        ASSERT_EQ(r[2], 0);
        format = h->Fn<PFN_PA_FormatAlarmString>("PA_FormatAlarmString");
    }
    // The harness goes first, while the base fixture's state is still in place. The format pointer
    // leads into the library and must not be called after this.
    void TearDown() override {
        h.reset();
        AlarmPluginFixture::TearDown();
    }
    // Both vehicles get the same four channels and two sensors. They differ in protocol and in the
    // speed limit set below, which is what row 11 tells apart.
    static void MakeVehicles() {
        DevSpec d6{"D6"}, d1{"D1"};
        d6.id = kDev6;
        d6.protocol = 6;
        d1.id = kDev1;
        CVehicleBase* v6 = MakeRegistryVehicle({61, "V61", 0, {d6}});
        CVehicleBase* v1 = MakeRegistryVehicle({62, "V62", 0, {d1}});
        VehicleInfoSpec info;
        info.chnCount = 4;
        info.chnNames = {u"Cam1", u"Cam2", u"Cam3", u"Cam4"};
        info.sensorCount = 2;
        info.sensorNames = {u"Oil", u"Temp"};
        ApplyVehicleInfo(v6, info);
        ApplyVehicleInfo(v1, info);
        // The client info is copied, changed and written back. The 80 is the limit that row 11
        // shows as L32101 for the protocol 6 device; the other vehicle does not get it.
        _tagGPSDevInfoClient c = *v6->GetDevInfoClient();
        c.sShortA = 80;
        v6->SetDevInfoClient(&c);
        CVehicleBase* vs[] = {v6, v1};
        // The local objects are deleted straight after the registry update, so later code must
        // reach the vehicles through the manager and never through v6 or v1.
        CVehicleBaseMgr::GetInstance()->UpdateVehiAndGroupInfo(vs, 2, nullptr, 0);
        for (CVehicleBase* v : vs) CFactory::GetInstance()->DeleteVehicleObject(v);
    }
    // Needs len of at least 1, because the result is read up to the first zero. isEndBefore is the
    // value the host leaves in the name record before the call; only the row 61 test changes it.
    std::u16string Detail(const _tagGPSAlarmInfo& a, int devId, int len = 1024, int32_t isEndBefore = 0) {
        AlarmNameOut name{};
        name.SetIsEnd(isEndBefore);
        // The filler makes a written zero visible: with length 1 an empty result can come only
        // from a zero stored at index 0.
        std::vector<WCHAR> buf(static_cast<size_t>(len), u'#');
        EXPECT_EQ(format(&a, devId, &name, buf.data(), len), 0);
        return std::u16string(buf.data());
    }
    // EXPECT and the trace let every row report on its own, so one wrong text does not hide the
    // ones after it.
    void Run(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(Detail(Record(c.alarm), c.alarm.devId), c.detail);
        }
    }
    std::unique_ptr<PluginHarness> h;
    PFN_PA_FormatAlarmString format = nullptr;
};

TEST_F(CommonPluginDetails, BitsAndChannels) {
    CDevFunc dev = Device(kDev6);
    std::vector<CString> all;
    // The info field has 16 bits, so -1 reaches bits 16 to 31 only by sign extension. Listing all
    // 32 names proves that it happens.
    for (int b = 0; b < 32; ++b) all.push_back(dev.GetDevStr(3, b));
    // In row 3, 0x2009 sets bits 0, 3 and 13: X, then L84158, and nothing for 13. Bit 3 gives
    // 84158 but bit 12 gives 84169, so ids do not follow the bit number by a fixed offset. Row 4
    // combines both masks: 1 | 4 is 5, channels 0 and 2, hence Cam1 and Cam3. Row 196 names bits 0
    // to 2 and prints the whole value in hex when none of them is set.
    Run({
        {"3: axes", {3, 0x0007}, u"XYZ L84157"},
        {"3: two flags", {3, 0x0018}, u"L84158,L84159"},
        {"3: axis and flag, bit 13 ignored", {3, 0x2009}, u"X L84157,L84158"},
        {"3: bit 12", {3, 0x1000}, u"L84169"},
        {"4: I or P0", {4, 0x0001, 0x0004, 0, 0, 0, "", "", 0, kDev6}, u"Cam1,Cam3"},
        {"5: sign-extended I names all 32", {5, -1, 0, 0, 0, 0, "", "", 0, kDev6}, Join(all, u",")},
        {"15: end code 65", {65, 0, 0x000A, 0, 0, 0, "", "", 0, kDev6}, u"Cam2,Cam4"},
        {"4: no device", {4, 1, 0, 0, 0, 0, "", "", 0, 9999}, u""},
        {"196: bits", {196, 0, 5}, u"L32200:L32201,L32203"},
        {"196: none of bits 0 to 2", {196, 0, 0x30}, u"L32200:L32204(30)"},
        {"196: negative", {196, 0, -8}, u"L32200:L32204(FFFFFFF8)"},
        {"16", {16}, u"L31019"},
        {"16 end 66", {66}, u"L31020"},
        {"13", {13, 1, 1}, u""},
        {"145", {145, 1, 1}, u""},
    });
}

TEST_F(CommonPluginDetails, StorageAndDisks) {
    CMgrJTT jtt;
    // Both texts are built from the same full word, so 0x10003 is passed unsplit and each jtt
    // function picks its own bits.
    auto storages = [&](uint32_t m) { return std::vector<CString>{jtt.GetMainStorage(m), jtt.GetDisasterRecoveryStorage(m)}; };
    std::vector<CString> withState = {u"L31146(L63028)"};
    for (const CString& s : storages(0x10003)) withState.push_back(s);
    // In rows 157 and 162 the info value is a zero-based disk number shown from 1, and P0 0 and 1
    // share the state L63033. For a P0 without a state, row 157 drops the comma and the item,
    // while row 162 keeps an empty place between two commas.
    Run({
        {"10: P1 0", {10, 2, 0x10003, 0}, Join(withState, u"   ")},
        {"10: P1 5", {10, 1, 0, 5}, u"L31146(L63033 5)" + Join(storages(0), u"   ")},
        {"10: no state", {10, 7, 0x10003, 5}, Join(storages(0x10003), u"   ")},
        {"384", {384, 3, 0, 0}, u"L31146(L63034)"},
        {"157: P0 0", {157, 0, 0, 50}, u"L63028 1 , L31146(L63033) L31147(50 L63036)"},
        {"157: P0 1", {157, 1, 1, 50}, u"L63028 2 , L31146(L63033) L31147(50 L63036)"},
        {"157: P0 2", {157, 0, 2, 50}, u"L63028 1 , L31146(L63028) L31147(50 L63036)"},
        {"157: P0 3", {157, 0, 3, 50}, u"L63028 1 , L31146(L63034) L31147(50 L63036)"},
        {"157: P0 4", {157, 0, 4, 50}, u"L63028 1  L31147(50 L63036)"},
        {"157: P0 -1 is above 3", {157, 0, -1, 50}, u"L63028 1  L31147(50 L63036)"},
        {"162: P0 0", {162, 0, 0, 100, 20}, u"L630281,L31146(L63033),L39799(100MB),L39800(20MB)"},
        {"162: P0 1", {162, 1, 1, 100, 20}, u"L630282,L31146(L63033),L39799(100MB),L39800(20MB)"},
        {"162: P0 2", {162, 0, 2, 100, 20}, u"L630281,L31146(L63028),L39799(100MB),L39800(20MB)"},
        {"162: P0 3", {162, 0, 3, 100, 20}, u"L630281,L31146(L63034),L39799(100MB),L39800(20MB)"},
        {"162: P0 4", {162, 0, 4, 100, 20}, u"L630281,,L39799(100MB),L39800(20MB)"},
        {"137", {137, 2, 100, 0, 0, 0, "disk"}, u"L31209:2,L31210:disk,L31211:100 (MB)"},
        {"161: 1", {161, 1}, u"L63100"},
        {"161: 6", {161, 6}, u"L63105"},
        {"161: 7", {161, 7}, u""},
    });
}

TEST_F(CommonPluginDetails, Speeds) {
    // Row 178 reads P0 in hundredths, so 1250 is 12.5; row 180 reads 5 as 0.05 the same way.
    const std::u16string s125 = Speed(12.5);
    // The pair rows cut the tenths off and do not round: 905 gives 90, 9 gives 0 and 0x3fff, which
    // is 16383, gives 1638. In row 311, index 3 has a text of its own, L32106, while 11 and -1
    // fall back to L35212 followed by the number.
    Run({
        {"11: protocol 6 with the vehicle's limit", {11, 0, 1250, 0, 0, 0, "", "", 0, kDev6},
         u"L31110: " + s125 + u",L32101: " + Speed(80)},
        {"11: otherwise as 178", {11, 0, 1250}, s125},
        {"178", {178, 0, 1250}, s125},
        {"178 end 179", {179, 0, 1250}, s125},
        {"180", {180, 0, 5}, Speed(0.05)},
        {"151: speed pair", {151, 0, 80, 0, 0, 0, "", "", 905}, u"L32101(80km/h), L32100(90km/h)"},
        {"151: speed word's fuel bits ignored", {151, 0, 80, 0, 0, 0, "", "", 0xFFFFC000u | 905},
         u"L32101(80km/h), L32100(90km/h)"},
        {"220", {220, 0, 60, 0, 0, 0, "", "", 9}, u"L32101(60km/h), L32100(0km/h)"},
        {"304", {304, 0, 60, 0, 0, 0, "", "", 600}, u"L32101(60km/h), L32100(60km/h)"},
        {"314", {314, 0, 40, 0, 0, 0, "", "", 0x3fff}, u"L32101(40km/h), L32100(1638km/h)"},
        {"311: index 3", {311, 0, 3, 0, 60, 0, "", "", 805}, u"L32102(L32106), L32101(60km/h), L32100(80km/h)"},
        {"311: index 11", {311, 0, 11, 0, 60, 0, "", "", 805}, u"L32102(L3521211), L32101(60km/h), L32100(80km/h)"},
        {"311: index -1", {311, 0, -1, 0, 60}, u"L32102(L35212-1), L32101(60km/h), L32100(0km/h)"},
    });
    // Row 61 (the end of 11) hides the speed when the name half found the
    // end code, not when the host's -1 kept the flag.
    const _tagGPSAlarmInfo a61 = Record({61, 0, 1250});
    EXPECT_EQ(Detail(a61, kDev1, 1024, 0), u"");
    EXPECT_EQ(Detail(a61, kDev1, 1024, -1), s125);
}

TEST_F(CommonPluginDetails, CountsTimesAndFiles) {
    // Rows 327 and 328 turn minutes into seconds in more than 32 bits: 2147483647 * 60 is
    // 128849018820. Row 168 shows tenths, so 125 is 12.5, and its last value 13 becomes L63118
    // with 3, that is 13 less 10, while 27 stays a plain number. Rows 134 and 119 use the on and
    // off ids in opposite senses: P1 1 gives L10006 in 134 but L10005 in 119. Rows 200 and 211 mix
    // language ids with fixed Chinese texts, depending on P0.
    Run({
        {"12: I 1", {12, 1, 7}, u"L31115, L31116: 7"},
        {"12: I 0", {12, 0, 7}, u"L31114, L31116: 7"},
        {"14: P0 0 keeps the blank", {14, 30, 0, 0}, u"L63005(" + Secs(30) + u") "},
        {"14: P1 and P0", {14, 30, 90, 60}, u"L63005(" + Secs(60) + u") L63006(" + Secs(90) + u")"},
        {"49: P0 0", {49, 2, 0}, u"L31074"},
        {"49: P0 3", {49, 3, 3}, u"L31075, L31216:3"},
        {"49: no state", {49, 0, 3}, u"L31216:3"},
        {"136", {136, 0, 600, 15}, u"L32300:" + Secs(600) + u",L32301:15 m"},
        {"150", {150, 0, 1205, 1200}, u"L64009:12.05% L64010:12%"},
        {"150: negative shows one sign", {150, 0, -1205, -5}, u"L64009:-12.05% L64010:-0.05%"},
        {"153: start", {153, 0, 7, 2}, u"L31113(7L64008),L30050(2)"},
        {"153: start, P0 0", {153, 0, 0, 2}, u""},
        {"153: end", {154, 0, 7, 2}, u"L31113(7L64008)"},
        {"153: end, P0 0", {154, 0, 0, 2}, u""},
        {"327", {327, 0, 2}, u"L31113:120L64008"},
        {"328", {328, 0, 3}, u"L32302:180L64008"},
        {"327: no overflow", {327, 0, 2147483647}, u"L31113:128849018820L64008"},
        {"436", {436, 0, 3}, u"L32310 3"},
        {"436: 0", {436, 0, 0}, u""},
        {"438", {438, 0, -1}, u"L32311 -1"},
        {"438: 0", {438}, u""},
        {"125: 2", {125, 2}, u"L31062"},
        {"125: other", {125, 9}, u"9"},
        {"134: on", {134, 0, 0, 1}, u"L10006"},
        {"134: off", {134}, u"L10005"},
        {"331: on", {331, 1}, u"L31316"},
        {"331: off", {331, 0}, u"L31315"},
        {"332", {332, 0, 250, 1500}, u"L32114:1.500 T,L32115:0.250 T"},
        {"168: 13", {168, 0, 125, 30, 120, 13}, u"L63110(12.5 L69202),L63115(3.0 P),L63116(12.0 V),L63111(L631183)"},
        {"168: 5", {168, 0, 0, 0, 0, 5}, u"L63110(0.0 L69202),L63115(0.0 P),L63116(0.0 V),L63111(L631175)"},
        {"168: 27", {168, 0, 0, 0, 0, 27}, u"L63110(0.0 L69202),L63115(0.0 P),L63116(0.0 V),L63111(27)"},
        {"9", {9, 1, 1, 1234, 0, 0, "", "", 0, kDev6}, u"L63110:12.34 L69202,L63111:Temp,L63112:L63114"},
        {"9: P0 0", {9, 0, 0, 5, 0, 0, "", "", 0, kDev6}, u"L63110:0.05 L69202,L63111:Oil,L63112:L63113"},
        {"119", {119, 0, 1, 1, 0, 0, "", "", 0, kDev6}, u"L10004: Cam2, L32205: L10005"},
        {"119: off, no vehicle", {119, 0, 1, 0, 0, 0, "", "", 0, 9999}, u"L10004: , L32205: L10006"},
        {"213: P2 0", {213, 0, 5, 2, 0}, u"L84122(5),L20001(2)L64008,L84133"},
        {"213: P2 1", {213, 0, 5, 2, 1}, u"L84122(5),L20001(2)L64008,L84113"},
        {"213: P2 2", {213, 0, 5, 2, 2}, u"L84122(5),L20001(2)L64008,"},
        {"200: P0 6, P1 12", {200, 0, 6, 12}, u"L84121(12),L84120(二级区域)"},
        {"200: P0 2", {200, 0, 2, 1}, u"L84121(1),L84120(L84125)"},
        {"200: P0 0, P1 4", {200, 0, 0, 4}, u"L84121(4)"},
        {"200: both 0", {200}, u""},
        {"200: P0 9", {200, 0, 9, 0}, u""},
        {"211: P2 0", {211, 0, 1, 3, 0}, u"L84121(3),L84120(L84124),L84130(L84131)"},
        {"211: P2 1", {211, 0, 8, 3, 1}, u"L84121(3),L84120(绿色围栏),L84130(L84132)"},
        {"211: P2 2", {211, 0, 1, 3, 2}, u"L84121(3),L84120(L84124)"},
        {"212: empty has no direction", {212, 0, 0, 0, 0}, u""},
    });
    CDevFunc dev = Device(kDev6);
    // The size is P0 and the name TEXT1 here; row 130 below takes the size from P1 and the name
    // from TEXT2.
    const std::u16string file109 = u"L27064:" + S(fsm::GetGpsFileTypeStr(1)) + u"(" + S(fsm::GetRecTypeStr(1)) +
                                   u"),L27022:" + S(GetFileSize(1048576)) + u",L10004:Cam1,L39772:file.mp4";
    // The texts appear in reverse: TEXT2 under L31079 first, then TEXT1 under L31098. BSM shows
    // P1, L31081 comes from P3 and the info value 3 closes the line.
    const std::u16string station = u"L31079(t2), L31098(t1), BSM(5), " + S(fsm::GetRunDir(0)) + u", L31081(" +
                                   S(fsm::GetAutoStation(1)) + u"), L31082(3)";
    // The change sits in the signed 16-bit info field and is widened before formatting, so -20
    // must be expected as the unsigned 4294967276.
    unsigned oil = 100, change = static_cast<unsigned>(-20);
    // Asks the same device the alarm names, so the expected fuel text uses the same scale as the
    // plug-in.
    const int whole = dev.IsExistMoudleOilExpand100() ? 1 : 0;
    const std::u16string fuel = S(FormatYouliang2String(oil, whole)), fuelChange = S(FormatYouliang2String(change, whole));
    Run({
        {"109", {109, 1, 1048576, 1, 0, 0, "file.mp4", "", 0, kDev6}, file109},
        {"110", {110, 3, 0, 5, 0, 1, "t1", "t2"}, station},
        {"46", {46, -20, 100, 0, 0, 0, "", "", 0, kDev6}, u"L31070:" + fuel + u", L31068:" + fuelChange},
        {"47 end 87", {87, -20, 100, 0, 0, 0, "", "", 0, kDev6}, u"L31070:" + fuel + u", L31069:" + fuelChange},
        {"198", {198, 1}, S(fsm::FormatTlCoverStatus(1))},
        {"248", {248, 0, 0x12, 7}, S(CMgrJTT().GetAbnormalDrive(0x12, 7))},
        {"249", {249, 0, 0x12, 7}, S(CMgrJTT().GetAbnormalDrive(0, 7))},
    });
    // Row 130 takes the file type from the second code at 388.
    _tagGPSAlarmInfo a130 = Record({130, 0, 1, 2048, 1, 0, "", "b.avi", 0, kDev6});
    // Alarm has no member for the second code, so this record is completed by hand and checked
    // outside Run.
    a130.SetSecondCode(2);
    EXPECT_EQ(Detail(a130, kDev6), u"L27064:" + S(fsm::GetGpsFileTypeStr(2)) + u"(" + S(fsm::GetRecTypeStr(1)) +
                                       u"),L27022:" + S(GetFileSize(2048)) + u",L10004:Cam2,L39772:b.avi");
}

TEST_F(CommonPluginDetails, TimesOfRecords) {
    // The rows that show seconds since 1970 print local time, so the zone is fixed. In this POSIX
    // form "CST-8" means eight hours ahead of UTC.
    ZoneScope zone("CST-8");
    _tagGPSTime from;
    from.Set(2024, 1, 1, 0, 0, 0);
    // Despite its name, tail opens the expected text. P0 1 lets P1 choose between L39775 and
    // L39776, P0 3 and 4 choose them directly, and P0 2 gives neither.
    struct Span {
        const char* what;
        int y, mo, d, hh, mm, ss;
        int32_t p0, p1;
        std::u16string tail;
    } spans[] = {
        {"90000 seconds", 2024, 1, 2, 1, 0, 0, 1, 1, u"L39775,"},
        {"86400 seconds", 2024, 1, 2, 0, 0, 0, 1, 2, u"L39776,"},
        {"3599 seconds", 2024, 1, 1, 0, 59, 59, 3, 0, u"L39775,"},
        {"earlier, no sign", 2023, 12, 30, 23, 0, 0, 4, 0, u"L39776,"},
        {"no state", 2024, 1, 1, 0, 0, 0, 2, 1, u""},
    };
    // Matched to spans by index, so both lists must keep the same length and order. 90000 seconds
    // is 86400 + 3600, one day and one hour; exactly 86400 drops the hours; 3599 rounds down to
    // 0(h). The fourth span runs 25 hours backwards and shows the same text as the first, without
    // a sign.
    const std::u16string lasting[] = {u"1(d) 1(h)", u"1(d)", u"0(h)", u"1(d) 1(h)", u"0(h)"};
    for (size_t k = 0; k < sizeof spans / sizeof spans[0]; ++k) {
        const Span& s = spans[k];
        SCOPED_TRACE(s.what);
        _tagGPSAlarmInfo a = Record({140, 0, s.p0, s.p1});
        // SecondTime is the start that is printed under L39773 and AlarmTime the end; the duration
        // is their difference.
        a.SecondTime = from;
        a.AlarmTime.Set(s.y, s.mo, s.d, s.hh, s.mm, s.ss);
        EXPECT_EQ(Detail(a, kDev1), s.tail + u"L39773:2024-01-01 00:00:00,L39774:" + lasting[k]);
    }
    // Uses the same two times as row 140 but prints both, without a duration.
    _tagGPSAlarmInfo a135 = Record({135, 0, 1, 2});
    a135.SecondTime = from;
    a135.AlarmTime.Set(2024, 1, 1, 8, 0, 0);
    EXPECT_EQ(Detail(a135, kDev1), u"L31217:1 L31218:2 L31219:2024-01-01 00:00:00 - 2024-01-01 08:00:00");
    // P2 of row 326 and P1 of row 335 count seconds from 1970 in UTC, so 0 prints as 08:00 and
    // -86400 as 08:00 on the day before. An unknown code in row 335 leaves the name empty but
    // keeps the comma.
    Run({
        {"326 in UTC+8", {326, 0, 2, 60, 0}, u"L39777:1970-01-01 08:00:00 L31113:120L64008 L32101:60 km/h"},
        {"326: before 1970", {326, 0, 1, 50, -86400}, u"L39777:1969-12-31 08:00:00 L31113:60L64008 L32101:50 km/h"},
        // Code 1's registry name.
        {"335", {335, 0, 1, 3600}, u"L31003,L20001:1970-01-01 09:00:00"},
        {"335: unknown code", {335, 0, 5000, 0}, u",L20001:1970-01-01 08:00:00"},
    });
}

TEST_F(CommonPluginDetails, SplitTextsAndDriverMatch) {
    // Row 329 needs two bars in TEXT1, otherwise it shows nothing. The third item is read as a
    // number up to the first other character: "12x" gives 12, nothing gives 0, and a value below
    // the 32-bit range stops at -2147483648. In the driver rows a score follows for info 0 and 1,
    // even when it is 0, but not for 3 or -2.
    Run({
        {"329: two bars, nothing after", {329, 0, 4, 0, 0, 0, "a|b|"}, u"L39803:a L39801:4 L39802:b_0"},
        {"329: third item read", {329, 0, 4, 0, 0, 0, "a|b|12x|9"}, u"L39803:a L39801:4 L39802:b_12"},
        {"329: negative, huge", {329, 0, 0, 0, 0, 0, "||-99999999999"}, u"L39803: L39801:0 L39802:_-2147483648"},
        {"329: one bar", {329, 0, 4, 0, 0, 0, "a|b"}, u""},
        {"329: empty", {329, 0, 4}, u""},
        {"636: I 3 has no score", {636, 3, 9050}, S(fsm::FormatSBDriverIdentificationType(3))},
        {"636: I -2 has no score", {636, -2, 9050}, S(fsm::FormatSBDriverIdentificationType(-2))},
        {"636: I 1", {636, 1, 9050},
         Join({fsm::FormatSBDriverIdentificationType(1), fsm::FormatSBSimilscore(9050)}, u",")},
        {"648", {648, 0, 100}, Join({fsm::FormatSBDriverIdentificationType(0), fsm::FormatSBSimilscore(100)}, u",")},
        {"686", {686, 1, 0}, Join({fsm::FormatSBDriverIdentificationType(1), fsm::FormatSBSimilscore(0)}, u",")},
    });
}

TEST_F(CommonPluginDetails, BuffersAndUnterminatedTexts) {
    const _tagGPSAlarmInfo a = Record({12, 1, 7});  // "L31115, L31116: 7", 17 characters
    // 18 is the 17 characters and the closing zero. One less costs the last character, the 7, and
    // never the zero.
    EXPECT_EQ(Detail(a, kDev1, 18), u"L31115, L31116: 7");
    EXPECT_EQ(Detail(a, kDev1, 17), u"L31115, L31116: ");
    EXPECT_EQ(Detail(a, kDev1, 1), u"");
    // Neither text field holds a zero: each is read to its field's end.
    _tagGPSAlarmInfo b = Record({110});
    // With no zero in either field, exactly 256 letters of each must come out; more would mean
    // that reading ran on past the field. The larger buffer below leaves room for both.
    std::memset(b.Text1, 'a', sizeof b.Text1);
    std::memset(b.Text2, 'b', sizeof b.Text2);
    const std::u16string d = Detail(b, kDev1, 2048);
    EXPECT_NE(d.find(u"L31079(" + std::u16string(256, u'b') + u"), L31098(" + std::u16string(256, u'a') + u")"),
              std::u16string::npos);
    // A negative length and a null buffer write nothing.
    AlarmNameOut name{};
    // The call must still return 0 for both odd arguments, and the '#' must survive the negative
    // length.
    WCHAR one[2] = {u'#', u'#'};
    EXPECT_EQ(format(&a, kDev1, &name, one, -1), 0);
    EXPECT_EQ(format(&a, kDev1, &name, nullptr, 10), 0);
    EXPECT_EQ(one[0], u'#');
}

// The production-server cases first: the test-server answer is kept once
// known, for the whole process.
TEST_F(CommonPluginDetails, ActiveSafetyAndTheDispatcher) {
    // On a test server the TEXT1 label would be added to the details below and their expected
    // texts would not match, so the test stops unless the answer is 0.
    ASSERT_EQ(CMgrAppInfo::GetInstance()->IsTestIP(), 0);
    // The fatigue item alone; the driver list below starts with the same item and adds the five
    // taken from the bytes of P1 and P2.
    const std::u16string fatigue = S(fsm::FormatSBFatigueDegree(2));
    const std::u16string driver =
        Join({fsm::FormatSBFatigueDegree(2), fsm::FormatCloseEyeTime(3), fsm::FormatYawnNum(4),
              fsm::FormatConsecutiveNum(5), fsm::FormatDriverBlood(200), fsm::FormatDriverHeart(90)},
             u",");
    // B120 3, B121 4, B122 5, B123 bit 0; B124 200, B125 90.
    const int32_t p1Bytes = 0x01050403, p2Bytes = 0x00005AC8;
    // The parameter bytes count from the lowest: 0x01050403 holds 3, 4, 5 and 1, and 0x5AC8 holds
    // 200 and 90. Masking with 0x00FFFFFF clears the 1 and with it all driver items. Halves are
    // unsigned, so 0x90008001 gives 0x8001 and 0x9000, not negative numbers. Items appear only
    // when TEXT1 carries SBAC= in either letter case, and zero parameters are still formatted. End
    // codes lie 50 above their start, but 668 shows the driver and 618 does not.
    Run({
        {"600, zero parameters", {600, 0, 0, 0, 0, 0, "SBAC=1"},
         Join({fsm::FormatSBRoadFlagData(0), fsm::FormatSBFrontVehiSpeed(0), fsm::FormatSBFrontVehiDistince(0)}, u",")},
        {"sbac= passes", {601, 0, 1, 2, 3, 0, "sbac=x"},
         Join({fsm::FormatSBRoadFlagData(1), fsm::FormatSBFrontVehiSpeed(2), fsm::FormatSBFrontVehiDistince(3)}, u",")},
        {"SBA does not", {600, 0, 1, 2, 3, 0, "SBA"}, u""},
        {"empty TEXT1 does not", {600, 0, 1, 2, 3}, u""},
        {"end 650 as 600", {650, 0, 1, 2, 3, 0, "SbAc=9"},
         Join({fsm::FormatSBRoadFlagData(1), fsm::FormatSBFrontVehiSpeed(2), fsm::FormatSBFrontVehiDistince(3)}, u",")},
        {"602: halves of P1, non-negative", {602, 0, 7, static_cast<int32_t>(0x90008001u), 1, 0, "SBAC="},
         Join({fsm::FormatSBRoadFlagData(7), fsm::FormatSBFrontVehiSpeed(0x8001), fsm::FormatSBFrontVehiDistince(0x9000),
               fsm::FormatSBDeviationType(1)},
              u",")},
        {"606", {606, 0, 1, 2, 0, 0, "SBAC="}, Join({fsm::FormatSBRoadFlagData(1), fsm::FormatSBFrontVehiDistince(2)}, u",")},
        {"610", {610, 0, 1, 2, 0, 0, "SBAC="}, Join({fsm::FormatSBRoadFlagData(1), fsm::FormatSBRoadFlagType(2)}, u",")},
        {"616", {616, 0, 4, 2, 0, 0, "SBAC="}, S(fsm::FormatSBRoadFlagData(4))},
        {"618 start never shows the driver", {618, 0, 2, p1Bytes, p2Bytes, 0, "SBAC="}, fatigue},
        {"668 with bit 0 of B123", {668, 0, 2, p1Bytes, p2Bytes, 0, "SBAC="}, driver},
        {"668 without it", {668, 0, 2, p1Bytes & 0x00FFFFFF, p2Bytes, 0, "SBAC="}, fatigue},
        {"632", {632, 3, 250, static_cast<int32_t>(0x0050FFFFu), 1, 0, "SBAC="},
         Join({fsm::FormatSBTirePos(1), fsm::FormatSBTireAlarmType(3), fsm::FormatSBTirePressure(250),
               fsm::FormatSBTireTemperature(0xFFFF), fsm::FormatSBBatteryPower(0x50)},
              u",")},
        {"720: kind 1", {720, 0, 10, 20, 30, 0, "SBAC="},
         Join({fsm::FormatChuanTimeThreshold(10), fsm::FormatChuanAlramThreshold1(20, 1),
               fsm::FormatChuanAlramThreshold2(30, 1)},
              u",")},
        {"723: kind 4", {723, 0, 10, 20, 30, 0, "SBAC="},
         Join({fsm::FormatChuanTimeThreshold(10), fsm::FormatChuanAlramThreshold1(20, 4),
               fsm::FormatChuanAlramThreshold2(30, 4)},
              u",")},
        {"727", {727, 0, 3, 0, 0, 0, "SBAC=", "", 0xC000u | 905}, S(fsm::FormatSbOverSpeed(905, 1, 3, 0))},
        {"744 ends with the index", {744, 0, 3, 0, 0, 0, "SBAC=", "", 905},
         Join({fsm::FormatSbOverSpeed(905, 2, 3, 0), u"L32116(L32106)"}, u",")},
        {"620 has no items", {620, 0, 1, 1, 1, 0, "SBAC="}, u""},
        {"700 on a production server", {700, 0, 1, 1, 1, 0, "SBAC=ab"}, u""},
        {"638 has no row", {638, 0, 1, 1, 1, 0, "SBAC="}, u""},
        {"745 has no row", {745, 0, 1, 1, 1, 0, "SBAC="}, u""},
        {"900 has no row", {900, 0, 1, 1, 1, 0, "SBAC="}, u""},
        {"599 has no row", {599, 0, 1, 1, 1, 0, "SBAC="}, u""},
    });

    // A one- or two-digit display address is a test server.
    CMgrAppInfo::GetInstance()->SetLoginInfo(u"127.0.0.1", 6605, u"c", u"u", u"p", u"12");
    // The rows below expect the label, which appears only once this answer has become 1.
    ASSERT_EQ(CMgrAppInfo::GetInstance()->IsTestIP(), 1);
    // The label brings the whole TEXT1 with it and does not depend on the SBAC= check: "id-1"
    // shows no items but still gets its label. With items present it comes last, after a comma.
    // Type 636 is formatted by its own row, outside the active-safety path, and gets none.
    Run({
        {"700 on a test server", {700, 0, 1, 1, 1, 0, "SBAC=ab"}, std::u16string(kTestLabel) + u"SBAC=ab"},
        {"without the gate too", {616, 0, 4, 0, 0, 0, "id-1"}, std::u16string(kTestLabel) + u"id-1"},
        {"after the items", {616, 0, 4, 0, 0, 0, "SBAC=7"},
         Join({fsm::FormatSBRoadFlagData(4), CString(kTestLabel) + u"SBAC=7"}, u",")},
        {"a row of its own has no label", {636, 3, 0, 0, 0, 0, "SBAC="}, S(fsm::FormatSBDriverIdentificationType(3))},
    });
}
}  // namespace
