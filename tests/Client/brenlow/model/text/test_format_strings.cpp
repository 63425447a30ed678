// The code-to-text formatters against a language file whose texts name
// their ids.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "Client/brenlow/config/ConfigPlenvoINI.h"
#include "Client/brenlow/model/text/DisplayFormat.h"
#include "Client/brenlow/model/text/FormatStringMgr.h"
#include "model_support/TestLanguage.h"
#include "model_support/TestRegistryFleet.h"
#include "support/U16Printers.h"

namespace {

using namespace FormatStringMgr;

CString L(int id) { return TestLanguage::L(id); }

// UpdateIniInt must answer 1. ASSERT_EQ returns from this helper only, so a refused setting marks
// the test as failed, with the id in the message, while the calling test goes on.
void SetSetting(int id, int value) { ASSERT_EQ(CConfigPlenvoINI::GetInstance()->UpdateIniInt(id, value), 1) << id; }

// Every id the formatters read, each reading "L<id>".
std::map<int, CString> AllTexts() {
    std::map<int, CString> m;
    // Both ends are included, so range(32100, 32100) adds exactly one id and range(35220, 35222)
    // adds three.
    auto range = [&m](int from, int to) {
        for (int id = from; id <= to; ++id) m[id] = L(id);
    };
    range(32401, 32460);
    range(32100, 32100);
    range(35220, 35222);
    range(39560, 39561);
    range(62201, 62209);
    range(31092, 31095);
    range(31013, 31013);
    range(27001, 27002);
    range(27065, 27066);
    range(27113, 27113);
    range(33023, 33023);
    range(84257, 84257);
    range(84263, 84276);
    range(84505, 84507);
    range(80103, 80109);
    range(33242, 33258);
    range(16070, 16082);
    range(64100, 64109);
    range(39079, 39080);
    range(20036, 20036);
    range(82051, 82052);
    range(39033, 39037);  // km/h and km
    range(80050, 80053);  // duration units
    return m;
}

class FormatStrings : public ::testing::Test {
protected:
    void SetUp() override {
        CConfigPlenvoINI::GetInstance()->Init();
        // The settings object is a singleton shared by the tests, so the value is put in place
        // again before each of them. The expected speed texts below hold with 512 at 0.
        SetSetting(512, 0);
    }
    // As a member it is built before SetUp runs and goes away after TearDown, so the texts are
    // there for the whole of each test.
    TestLanguage lang{{}, AllTexts()};
};

TEST_F(FormatStrings, CodesAndValuesGiveTheirTexts) {
    // The blank belongs to the unit text, so 60 reads "60.00 L39033" after its label.
    const CString kmh = u" " + L(39033);
    // The expected texts show the scale of each input. A distance of 15 becomes 1500, and
    // INT32_MAX becomes 214748364700, which needs a product wider than 32 bits. The first
    // over-speed argument is in tenths, 905 giving 90.50, while the limit 80 is shown unscaled as
    // 80.00. A similarity of 9050 and a threshold of 150 in G are in hundredths, giving 90.50% and
    // 1.50.
    struct Case {
        const char* what;
        // The formatter runs only when the loop below calls it. The expected text is built
        // together with the table, and so is the FormatSecondEx(90u) inside one of them.
        std::function<CString()> call;
        // Some codes are bit sets. The tire alarm 0x105 has bits 0, 2 and 8: the first two give
        // L32416 and L32418 joined by a comma, and bit 8 adds nothing, as the case 0x100 shows
        // alone. The over-speed kind works alike: 1 adds the L32458 part, 2 the L32460 part, and 3
        // both in that order.
        CString want;
    } cases[] = {
        {"distance", [] { return FormatSBFrontVehiDistince(15); }, u"L32403:1500 (ms)"},
        {"distance max", [] { return FormatSBFrontVehiDistince(INT32_MAX); }, u"L32403:214748364700 (ms)"},
        {"road flag data", [] { return FormatSBRoadFlagData(-3); }, u"L32401:-3"},
        {"front speed", [] { return FormatSBFrontVehiSpeed(60); }, u"L32402:60.00" + kmh},
        {"side 2", [] { return FormatSBDeviationType(2); }, u"L32404:L32415"},
        {"side 3", [] { return FormatSBDeviationType(3); }, u"L32404:Unknown[3]"},
        {"sign 3", [] { return FormatSBRoadFlagType(3); }, u"L32405:L35222"},
        {"sign 0", [] { return FormatSBRoadFlagType(0); }, u"L32405:Unknown[0]"},
        {"battery", [] { return FormatSBBatteryPower(80); }, u"L32412:80%"},
        {"tire alarms", [] { return FormatSBTireAlarmType(0x105); }, u"L32416,L32418"},
        {"tire alarm bit 7", [] { return FormatSBTireAlarmType(0x80); }, u"L32423"},
        {"tire alarm bit 8", [] { return FormatSBTireAlarmType(0x100); }, u""},
        {"tire alarm none", [] { return FormatSBTireAlarmType(0); }, u""},
        {"pressure", [] { return FormatSBTirePressure(250); }, u"L32430:250 (Kpa)"},
        {"temperature", [] { return FormatSBTireTemperature(-5); }, u"L32431:-5 (℃)"},
        {"driver id 0", [] { return FormatSBDriverIdentificationType(0); }, u"L32426"},
        {"driver id 5", [] { return FormatSBDriverIdentificationType(5); }, u"L32427"},
        {"similarity", [] { return FormatSBSimilscore(9050); }, u"L32429:90.50%"},
        {"blood 0", [] { return FormatDriverBlood(0); }, u""},
        {"blood", [] { return FormatDriverBlood(97); }, u"L32435:97%"},
        {"heart 0", [] { return FormatDriverHeart(0); }, u""},
        {"heart", [] { return FormatDriverHeart(72); }, u"L32436:72"},
        {"cover 0", [] { return FormatTlCoverStatus(0); }, u"L39561"},
        {"cover 1", [] { return FormatTlCoverStatus(1); }, u"L39560"},
        {"cover 2", [] { return FormatTlCoverStatus(2); }, u""},
        {"time threshold", [] { return FormatChuanTimeThreshold(90); }, u"L32453:" + FormatSecondEx(90u)},
        {"threshold G", [] { return FormatChuanAlramThreshold1(150, 2); }, u"L32454:1.50 G"},
        {"threshold speed", [] { return FormatChuanAlramThreshold1(150, 3); }, u"L32455:150.00" + kmh},
        {"rpm kind 2", [] { return FormatChuanAlramThreshold2(3000, 2); }, u""},
        {"rpm kind 3", [] { return FormatChuanAlramThreshold2(3000, 3); }, u"L32456:3000 RPM"},
        {"over speed 0", [] { return FormatSbOverSpeed(905, 0, 80, 7); }, u"L32100:90.50" + kmh},
        {"over speed 1", [] { return FormatSbOverSpeed(905, 1, 80, 7); },
         u"L32100:90.50" + kmh + u",L32458:80.00" + kmh},
        {"over speed 2", [] { return FormatSbOverSpeed(905, 2, 80, 7); },
         u"L32100:90.50" + kmh + u",L32460:80.00" + kmh},
        {"over speed 3", [] { return FormatSbOverSpeed(905, 3, 80, 7); },
         u"L32100:90.50" + kmh + u",L32458:80.00" + kmh + u",L32460:80.00" + kmh},
        {"road 0", [] { return FormatRoadType(0); }, u""},
        {"road 1", [] { return FormatRoadType(1); }, u"L62201:L62203"},
        {"road 7", [] { return FormatRoadType(7); }, u"L62201:L62209"},
        {"road 8", [] { return FormatRoadType(8); }, u""},
        {"rec 1", [] { return FormatRecFormat(1); }, u"mp4"},
        {"rec 2", [] { return FormatRecFormat(2); }, u"grec"},
        {"run dir", [] { return GetRunDir(0) + GetRunDir(-1); }, u"L31092L31093"},
        {"station", [] { return GetAutoStation(0) + GetAutoStation(9); }, u"L31094L31095"},
        {"rec type", [] { return GetRecTypeStr(1) + GetRecTypeStr(0); }, u"L27002L27001"},
        {"gps file 5", [] { return GetGpsFileTypeStr(5); }, u"L84257"},
        {"gps file 3", [] { return GetGpsFileTypeStr(3); }, u"Type:3"},
        {"network 3", [] { return GetNetWorkStatus(3); }, u"L84506"},
        {"network 4", [] { return GetNetWorkStatus(4); }, u"unknow net type"},
        {"week 7", [] { return FormatWeekString(7); }, u"L80109"},
        {"week 0", [] { return FormatWeekString(0); }, u"L80109"},
        {"week 13", [] { return FormatWeekString(13); }, u"L80108"},
        {"week -1", [] { return FormatWeekString(-1); }, u""},
        {"week -8", [] { return FormatWeekString(-8); }, u""},
        {"week -7", [] { return FormatWeekString(-7); }, u"L80109"},
        {"colour 7", [] { return GetColorByIndex(7); }, u"L84263"},
        {"colour 95", [] { return GetColorByIndex(95); }, u"L84263"},
        {"colour 91", [] { return GetColorByIndex(91); }, u"L84271"},
        {"colour 225", [] { return GetColorByIndex(225); }, u"L84276"},
        {"colour 2", [] { return GetColorByIndex(2); }, u"L84264"},
        {"warn src", [] { return GetWarnSrc(3) + GetWarnSrc(4); }, u"L33244L84263"},
        {"warn type 1", [] { return GetWarnType(1); }, u"L31013"},
        {"warn type 2", [] { return GetWarnType(2); }, u"L33245"},
        {"warn type 13", [] { return GetWarnType(13); }, u"L33256"},
        {"warn type 14", [] { return GetWarnType(14); }, u"L84263"},
        {"warn class", [] { return GetWarnClass(0) + GetWarnClass(1) + GetWarnClass(2); }, u"L33257L33258"},
        {"ctrl 14", [] { return GetDevCtrlTypeStr(14, 2); }, u"L64108 3"},
        {"ctrl 14 max", [] { return GetDevCtrlTypeStr(14, INT32_MAX); }, u"L64108 2147483648"},
        {"ctrl 13 off", [] { return GetDevCtrlTypeStr(13, 0); }, u"L64105"},
        {"ctrl 13 on", [] { return GetDevCtrlTypeStr(13, 1); }, u"L64104"},
        {"ctrl 1", [] { return GetDevCtrlTypeStr(1, 0); }, u"L16070"},
        {"ctrl 10", [] { return GetDevCtrlTypeStr(10, 0); }, u"L64103"},
        {"ctrl 23", [] { return GetDevCtrlTypeStr(23, 0); }, u"L16082"},
        {"video reason", [] { return GetEnableVideoReason(1) + GetEnableVideoReason(2) + GetEnableVideoReason(3); },
         u"L82052L82051"},
    };
    // The week cases follow the C++ remainder by 7, which keeps the sign: 13 leaves 6 and reads
    // L80108, -7 leaves 0 and reads L80109, but -1 and -8 both leave -1 and have no text. Control
    // type 14 shows its parameter plus one, so INT32_MAX must read 2147483648 and the sum may not
    // be done in a 32-bit int.
    for (const Case& c : cases) EXPECT_EQ(c.call(), c.want) << c.what;
    // These types lie in the gaps between and around the ones that have a text. The parameter is 1
    // to show that it does not bring a text on its own.
    for (int type : {0, 11, 12, 19, 20, 21, 22, 24})
        EXPECT_EQ(GetDevCtrlTypeStr(type, 1), u"") << type;
}

// Checks the tables behind the formatters directly, then compares two of them with what the
// formatters return, so a row that is lost, doubled or given the wrong id is noticed even if no
// case above uses it.
TEST_F(FormatStrings, EveryFamilyListsEachCodeOnce) {
    size_t count = 0;
    const CodeTextFamily* families = formattext::Families(count);
    // Stops the test when the list is too short, since the loop below would pass without checking
    // anything on an empty one.
    ASSERT_GT(count, 10u);
    std::map<std::string, size_t> sizes;
    for (size_t f = 0; f < count; ++f) {
        std::set<int> codes;
        // insert reports false in its second member when the code is already in the set, so a
        // repeated code is named together with its family. The set is new for each family, because
        // different families may use the same code.
        for (size_t i = 0; i < families[f].count; ++i)
            EXPECT_TRUE(codes.insert(families[f].rows[i].code).second)
                << families[f].name << " repeats " << families[f].rows[i].code;
        sizes[families[f].name] = families[f].count;
    }
    // Reading a name that is not in the map yields 0, so a family that was renamed or removed
    // fails here as well.
    EXPECT_EQ(sizes["kPlateColors"], 13u);
    EXPECT_EQ(sizes["kMarkerTypes"], 12u);
    EXPECT_EQ(sizes["kWeekDays"], 7u);
    // The ids run in step with the type: 2 gives 33245 and 13 gives 33256. Type 1 is left out
    // because its text, L31013, lies outside this run.
    for (int n = 2; n <= 13; ++n) EXPECT_EQ(GetWarnType(n), L(33243 + n)) << n;
    // Exactly the listed colour codes have a text other than the unknown one.
    int known = 0;
    // The comparison counts as 0 or 1. The total of 13 equals the row count of kPlateColors
    // checked above, so a listed colour that read like the unknown one would lower it.
    for (int code = -1; code <= 300; ++code) known += GetColorByIndex(code) != L(84263);
    EXPECT_EQ(known, 13);
}

// The setting is changed between the two calls without a new Init, so the format has to be looked
// up at each call and not remembered.
TEST_F(FormatStrings, RecordFormatFollowsItsSetting) {
    SetSetting(477, 1);
    EXPECT_EQ(GetCurrRecFormat(), u"mp4");
    SetSetting(477, 0);
    EXPECT_EQ(GetCurrRecFormat(), u"grec");
}

TEST_F(FormatStrings, PlateColourOfAnUnknownDeviceIsEmpty) {
    EXPECT_EQ(GetColorByDevIDNO("no-such-device"), u"");
    EXPECT_EQ(GetColorByDevIDNO(""), u"");
}

// The colour travels from the device info to the vehicle, from there into the manager, and is then
// found by the id of the device, not by the vehicle name CAR7.
TEST_F(FormatStrings, PlateColourOfARegisteredDeviceIsItsVehicles) {
    CVehicleBase* v = CFactory::GetInstance()->CreateVehicleObject();
    _tagGPSDevInfoClient info;
    InitDevInfoClient(&info);
    info.nID = 7;
    SetLongText(info.szVehiName, "CAR7");
    info.cColorIndex = 2;
    v->SetDevInfoClient(&info);
    DevSpec d{"CLR7"};
    d.id = 701;
    v->AddDevice(MakeDevice(d));
    CVehicleBaseMgr* mgr = CVehicleBaseMgr::GetInstance();
    mgr->UpdateVehiAndGroupInfo(&v, 1, nullptr, 0);
    // The vehicle is given up before the lookups, so the colour they find must come from what the
    // manager keeps for itself.
    CFactory::GetInstance()->DeleteVehicleObject(v);
    EXPECT_EQ(GetColorByDevIDNO("CLR7"), GetColorByIndex(2));
    // Without this check the line above would also pass if both of its sides were empty.
    EXPECT_NE(GetColorByDevIDNO("CLR7"), u"");
    EXPECT_EQ(GetColorByDevIDNO("CLR8"), u"");
    // The manager is a singleton, so emptying it keeps CLR7 out of later tests. The last lookup
    // shows that a freed device no longer has a colour.
    mgr->FreeDevInfo();
    EXPECT_EQ(GetColorByDevIDNO("CLR7"), u"");
}

}  // namespace
