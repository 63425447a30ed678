// The alarm analysis of the status words: the step table against the facts
// stated of it, each step's action, order, the insertion rule, the marker M,
// stop-at-first and the details read from the vehicle's state-ex data.
#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <set>
#include <vector>

#include "Client/brenlow/config/ConfigPlenvoINI.h"
#include "Client/brenlow/model/status/AlarmStatusSteps.h"
#include "Client/brenlow/model/status/GPSStatusParse.h"
#include "model_support/TestAlarmText.h"
#include "model_support/TestDecodeFleet.h"
#include "model_support/TestGpsRecord.h"
#include "model_support/TestLanguage.h"
#include "model_support/TestLanguageIds.h"
#include "model_support/TestOverrides.h"
#include "support/U16Printers.h"

using namespace alarmsteps;

// The parser's insertion rule, reached as a friend.
struct AlarmInsertProbe {
    static void Insert(int code, CString& status, CString& alarms, const CString& item, int force, int suffix) {
        // The cast picks the constructor that takes a record pointer. No record is needed here,
        // because the code, the item and both texts come in as arguments.
        CGPSStatusParse p(static_cast<const _tagGPSVehicleGps*>(nullptr));
        p.InsertAlarmStatusEx(code, status, alarms, item, force, suffix);
    }
};

namespace {

// The rows are pulled in as the initializer list, so the array's length follows the included
// table. A row added there makes the count of 38 in the table test fail until that number is
// changed too.
const Step kRows[] = {
#include "Client/brenlow/model/status/AlarmStatusSteps.inc"
};

CString L(int id) { return TestLanguage::L(id); }
// The host's test text for a code is the letter A and the number, as in "A205", which is why some
// rows below spell it as a literal.
CString A(int code) { return ScopedAlarmText::Expected(code); }

// The texts of this analysis beside the model's own.
std::map<int, CString> AlarmTexts(std::set<int> missing = {}) {
    std::map<int, CString> texts;
    for (int id : {20046, 31150, 31164, 31166, 31167, 31176, 84113, 84120, 84121, 84122, 84124, 84125, 84126, 84127,
                   84130, 84131, 84132, 84133, 84154})
        if (!missing.count(id)) texts[id] = L(id);
    return texts;
}

struct ConfigReady {
    ConfigReady() { CConfigPlenvoINI::GetInstance()->Init(); }
};

struct Texts {
    CString status, alarms;
};

// Starts from two empty strings on every call, so an earlier result can't leak into a comparison.
// The record is a named local that lives until the parser is done. By default there is no device,
// so no details, and the analysis runs through to the end.
Texts Analyse(const GpsRecordBuilder& b, CDevBase* device = nullptr, int stopAtFirst = 0) {
    const _tagGPSVehicleGps rec = b.Short();
    Texts t;
    CGPSStatusParse(rec).AnalyseAlarmStatus(device, t.status, t.alarms, stopAtFirst);
    return t;
}

// Bit 12 of status word 2 is what makes a record version 1. It yields no item itself, so a test
// that adds one more bit sees that bit alone.
GpsRecordBuilder Version1() {
    GpsRecordBuilder b;
    b.StatusBit(2, 12);
    return b;
}

class AlarmAnalysis : public ::testing::Test {
protected:
    // Members are built in this order and destroyed in reverse, so the configuration is
    // initialised before a scoped setting touches it. A test overrides one of these defaults by
    // declaring its own scoped object, which ends with its block.
    ConfigReady m_config;
    TestLanguage m_lang{ModelLanguageIds(), AlarmTexts()};
    ScopedServer m_server{0, 0};
    ScopedEdition m_edition{0};
    ScopedSetting m_drop{1110, 0};
    ScopedSetting m_deviation{170, 0};
};

// --- the step table ---------------------------------------------------------

TEST(AlarmSteps, TableHoldsWhatIsStatedApartFromItsRows) {
    ASSERT_EQ(std::size(kRows), 38u);
    std::set<std::pair<int, int>> handled;
    std::set<int> v1Steps, detailCodes, suffixCodes;
    // A multiset keeps repeats: 302 and 308 are each used by two rows, and a plain set would let
    // one of the two disappear unnoticed.
    std::multiset<int> insertCodes;
    std::map<int, std::set<int>> insertTexts;
    for (size_t i = 0; i < std::size(kRows); ++i) {
        const Step& s = kRows[i];
        EXPECT_EQ(s.step, static_cast<int>(i) + 1);
        EXPECT_GE(BitCount(s), 1) << "step " << s.step;
        for (int b = 0; b < BitCount(s); ++b) {
            EXPECT_TRUE(s.bits[b] >= 0 && s.bits[b] < 32) << "step " << s.step;
            EXPECT_TRUE(handled.insert({s.word, s.bits[b]}).second)
                << "word " << s.word << " bit " << s.bits[b] << " twice";
            if (s.action == kAddDetail) detailCodes.insert(s.codes[b]);
            if (s.suffixM) suffixCodes.insert(s.codes[b]);
            if (s.action == kInsertLang) {
                insertCodes.insert(s.codes[b]);
                insertTexts[s.codes[b]].insert(s.arg);
            }
        }
        if (s.v1Only) v1Steps.insert(s.step);
    }
    EXPECT_EQ(v1Steps, (std::set<int>{1, 2, 14, 15, 16}));
    EXPECT_EQ(insertCodes, (std::multiset<int>{302, 302, 308, 308}));
    EXPECT_EQ(insertTexts[302], (std::set<int>{31150, 31166}));
    EXPECT_EQ(insertTexts[308], (std::set<int>{31164, 31167}));
    EXPECT_EQ(detailCodes, (std::set<int>{200, 211, 212, 213, 214}));
    EXPECT_EQ(suffixCodes, (std::set<int>{200, 309, 311}));

    // Status word 4 in one view: every bit, 0 to 2 on version-1 records only.
    const std::map<int, int> word4 = {
        {0, 428},  {1, 429},  {2, 430},  {3, 2},    {4, 200},  {5, 49},   {6, 201},  {7, 202},
        {8, 203},  {9, 204},  {10, 207}, {11, 208}, {12, 209}, {13, 210}, {14, 14},  {15, 211},
        {16, 212}, {17, 213}, {18, 214}, {19, 215}, {20, 216}, {21, 217}, {22, 8},   {23, 218},
        {24, 219}, {25, 307}, {26, 308}, {27, 309}, {28, 310}, {29, 311}, {30, 302}, {31, 308},
    };
    std::map<int, int> seen;
    for (const Step& s : kRows) {
        if (s.word != 4) continue;
        for (int b = 0; b < BitCount(s); ++b) {
            seen[s.bits[b]] = s.codes[b];
            EXPECT_EQ(s.v1Only, s.bits[b] <= 2) << "bit " << s.bits[b];
        }
    }
    EXPECT_EQ(seen, word4);
}

// Every bit of every row alone, unmasked: its own item in the alarm text,
// and nothing from a version-1 row on a later record.
TEST_F(AlarmAnalysis, EachBitGivesItsStepsItem) {
    ScopedAlarmText texts;
    for (const Step& s : kRows) {
        for (int b = 0; b < BitCount(s); ++b) {
            // A version-1 row stays silent unless the record carries the version bit, so the bit
            // under test is set on top of Version1() there.
            GpsRecordBuilder rec = s.v1Only ? Version1() : GpsRecordBuilder();
            rec.StatusBit(s.word, static_cast<unsigned>(s.bits[b]));
            const int code = s.codes[b];
            // Insert rows take their item from the language text in arg and not from the host's
            // text. Code 308 appears with text 31164 in one row and 31167 in another, so the code
            // alone would not tell them apart.
            const CString expected = s.action == kInsertLang ? L(s.arg) : A(code);
            const Texts t = Analyse(rec);
            EXPECT_EQ(t.alarms, expected) << "step " << s.step << " bit " << s.bits[b];
            EXPECT_EQ(t.status, CString()) << "step " << s.step;
            if (s.v1Only) {
                GpsRecordBuilder later;
                later.StatusBit(s.word, static_cast<unsigned>(s.bits[b]));
                EXPECT_EQ(Analyse(later).alarms, CString()) << "step " << s.step << " on a later record";
            }
        }
    }
}

// Items of both texts in step order, each joined with ", ".
TEST_F(AlarmAnalysis, ItemsFollowTheStepOrder) {
    ScopedAlarmText texts;
    ScopedAlarmMasks masks({306, 49});
    GpsRecordBuilder rec;
    // The bits are set in an order unlike the expected one: word 4 bit 25 comes first here, yet
    // its item 307 ends the alarm list, and word 2 bit 6 comes fifth, but its 246 leads.
    rec.StatusBit(4, 25).StatusBit(4, 5).StatusBit(4, 3).StatusBit(2, 31).StatusBit(2, 6).StatusBit(4, 7);
    const Texts t = Analyse(rec);
    EXPECT_EQ(t.alarms, A(246) + u", " + A(2) + u", " + A(202) + u", " + A(307));
    EXPECT_EQ(t.status, A(306) + u", " + A(49));
}

// --- the insertion rule -----------------------------------------------------

TEST_F(AlarmAnalysis, InsertionRule) {
    // Code 2 has status item 278; code 999 none.
    const struct {
        // Unmasked and unforced items go to the alarms. A masked or forced one goes to the status
        // text unless setting 1110 is on; a masked one is also dropped when its status item is
        // shielded. Code 999 has no such item, so shielding 278 can't stop it.
        const char* name;
        int code;
        bool masked, shielded, drop;
        int force;
        bool toStatus, toAlarms;
    } cases[] = {
        {"unmasked", 2, false, false, false, 0, false, true},
        {"masked, item not shielded", 2, true, false, false, 0, true, false},
        {"masked, item shielded", 2, true, true, false, 0, false, false},
        {"masked, setting 1110 on", 2, true, false, true, 0, false, false},
        {"masked, no status item", 999, true, true, false, 0, true, false},
        {"forced", 2, false, false, false, 1, true, false},
        {"forced, setting 1110 on", 2, false, false, true, 1, false, false},
    };
    for (const auto& c : cases) {
        ScopedAlarmMasks masks(c.masked ? std::vector<int>{c.code} : std::vector<int>{});
        ScopedStatusShields shields(c.shielded ? std::vector<int>{278} : std::vector<int>{});
        ScopedSetting drop(1110, c.drop ? 1 : 0);
        // Both texts start non-empty so that the separator shows: an item that lands turns "S"
        // into "S, item", and one that is dropped leaves "S" as it was.
        CString status = u"S", alarms = u"X";
        AlarmInsertProbe::Insert(c.code, status, alarms, u"item", c.force, 0);
        EXPECT_EQ(status, c.toStatus ? CString(u"S, item") : CString(u"S")) << c.name;
        EXPECT_EQ(alarms, c.toAlarms ? CString(u"X, item") : CString(u"X")) << c.name;
    }
    // An empty item adds neither a separator nor the suffix.
    CString status, alarms = u"X";
    AlarmInsertProbe::Insert(2, status, alarms, CString(), 0, 1);
    EXPECT_EQ(alarms, CString(u"X"));
    AlarmInsertProbe::Insert(2, status, alarms, u"item", 0, 1);
    EXPECT_EQ(alarms, CString(u"X, item(") + L(20046) + u")");
}

// --- codes with language texts, no host text --------------------------------

TEST_F(AlarmAnalysis, InsertedCodesCarryTheirOwnTexts) {
    GpsRecordBuilder rec;
    rec.StatusBit(2, 27).StatusBit(4, 26).StatusBit(4, 30).StatusBit(4, 31);
    {
        ScopedAlarmText texts;
        EXPECT_EQ(Analyse(rec).alarms, L(31150) + u", " + L(31164) + u", " + L(31166) + u", " + L(31167));
    }
    {
        // The host gives no text for 302, and both 302 items go although their words come from the
        // language. The host's answer therefore decides whether an item appears; the two 308 items
        // stay.
        ScopedAlarmText texts({302});
        const Texts t = Analyse(rec);
        EXPECT_EQ(t.alarms, L(31164) + u", " + L(31167));
        EXPECT_EQ(t.status, CString());
    }
}

TEST_F(AlarmAnalysis, WithoutAlarmTextCallbackOnlyThePeopleTextStays) {
    ScopedNoAlarmText none;
    GpsRecordBuilder rec;
    // Word 2 has bits 12 and 13 clear and the rest set. Bit 12 would make the record version 1,
    // and step 5 gives no people text for those. Bit 15, which step 5 reads, is set.
    rec.StatusWord(2, 0xFFFFCFFFu).StatusWord(4, 0xFFFFFFFFu).StatusBit(1, 2).StatusBit(1, 17);
    const Texts vehicles = Analyse(rec);
    EXPECT_EQ(vehicles.alarms, CString());
    EXPECT_EQ(vehicles.status, CString());
    ScopedServer people(0, 1001);
    const Texts t = Analyse(rec);
    EXPECT_EQ(t.alarms, L(31176));
    EXPECT_EQ(t.status, CString());
}

// --- step 5 -----------------------------------------------------------------

TEST_F(AlarmAnalysis, PeopleServerNamesBit15OfWord2) {
    ScopedAlarmText texts;
    // 205 masked throughout: the people text is not subject to the mask.
    ScopedAlarmMasks masks({205});
    // Bit 6 supplies A246 so that the joining is visible. The people text follows with a bare
    // comma, unlike the comma and space used elsewhere. On a version-1 record, or on a server with
    // mode 0, bit 15 falls back to code 205, which the mask sends to the status text.
    const struct {
        const char* name;
        bool v1;
        int mode;
        CString alarms, status;
    } cases[] = {
        {"version 1 on a people server", true, 1001, u"A246", u"A205"},
        {"people server", false, 1001, CString(u"A246,") + L(31176), u""},
        {"vehicles and people", false, 1002, CString(u"A246,") + L(31176), u""},
        {"vehicle server", false, 0, u"A246", u"A205"},
    };
    for (const auto& c : cases) {
        ScopedServer server(0, c.mode);
        GpsRecordBuilder rec = c.v1 ? Version1() : GpsRecordBuilder();
        rec.StatusBit(2, 15).StatusBit(2, 6);
        const Texts t = Analyse(rec);
        EXPECT_EQ(t.alarms, c.alarms) << c.name;
        EXPECT_EQ(t.status, c.status) << c.name;
    }
}

// --- the marker M -----------------------------------------------------------

TEST_F(AlarmAnalysis, MarkerTurns304Into314) {
    ScopedAlarmText texts;
    GpsRecordBuilder rec;
    rec.StatusBit(2, 29);
    EXPECT_EQ(Analyse(rec).alarms, A(304));
    rec.StatusBit(1, 17);
    EXPECT_EQ(Analyse(rec).alarms, A(314));
}

TEST_F(AlarmAnalysis, MarkerSuffixFollowsOnlyAlarmItems) {
    ScopedAlarmText texts;
    const CString suffix = CString(u"(") + L(20046) + u")";
    GpsRecordBuilder rec;
    rec.StatusBit(4, 4).StatusBit(4, 27).StatusBit(4, 29);
    EXPECT_EQ(Analyse(rec).alarms, A(200) + u", " + A(309) + u", " + A(311));
    rec.StatusBit(1, 17);
    EXPECT_EQ(Analyse(rec).alarms, A(200) + suffix + u", " + A(309) + suffix + u", " + A(311) + suffix);

    // Masked 200: a status item, no suffix, and stop-at-first finds no alarm.
    GpsRecordBuilder masked;
    masked.StatusBit(4, 4).StatusBit(1, 17);
    {
        ScopedAlarmMasks masks({200});
        // With 200 in the status text there is no alarm to stop at, so the analysis runs to its
        // end. The marker is set, yet the status item is the bare text.
        const Texts t = Analyse(masked, nullptr, 1);
        EXPECT_EQ(t.alarms, CString());
        EXPECT_EQ(t.status, A(200));
    }
    // An empty language text: no suffix.
    {
        TestLanguage noSuffix(ModelLanguageIds(), AlarmTexts({20046}));
        EXPECT_EQ(Analyse(masked).alarms, A(200));
    }
    // The host cannot name 200: nothing, suffix included.
    ScopedAlarmText silent({200});
    EXPECT_EQ(Analyse(masked).alarms, CString());
}

// --- stop-at-first ----------------------------------------------------------

TEST_F(AlarmAnalysis, StopAtFirstEndsAfterTheFirstAlarm) {
    ScopedAlarmText texts;
    GpsRecordBuilder rec = Version1();
    rec.StatusBit(1, 26).StatusBit(4, 3).StatusBit(4, 5);
    Texts t = Analyse(rec, nullptr, 1);
    EXPECT_EQ(t.alarms, A(431));
    EXPECT_EQ(t.status, CString());
    {
        ScopedAlarmMasks masks({431});
        // A masked code doesn't count as the first alarm. 431 lands in the status text, the run
        // goes on, and code 2 ends it before 49 is reached.
        t = Analyse(rec, nullptr, 1);
        EXPECT_EQ(t.alarms, A(2));
        EXPECT_EQ(t.status, A(431));
    }
    // Several bits of one step: checked after each.
    GpsRecordBuilder multi;
    multi.StatusBit(4, 6).StatusBit(4, 7);
    EXPECT_EQ(Analyse(multi, nullptr, 1).alarms, A(201));
    EXPECT_EQ(Analyse(multi).alarms, A(201) + u", " + A(202));
    EXPECT_EQ(Analyse(rec).alarms, A(431) + u", " + A(2) + u", " + A(49));
}

// --- details from the state-ex data -----------------------------------------

class AlarmDetails : public AlarmAnalysis {
protected:
    static constexpr int kDevId = 7301;
    // Two device objects share one id: the registry's, whose vehicle holds the state-ex data, and
    // m_device, which the tests hand to the analysis. The id links them; with an unregistered id
    // the details are not found.
    void SetUp() override {
        DecodeVehicleSpec spec;
        DevSpec dev{"DA1"};
        dev.id = kDevId;
        spec.base = {73, "VA", 0, {dev}};
        HandOverDecodeFleet({spec}, {});
        DevSpec own{"DA1"};
        own.id = kDevId;
        m_device = MakeDevice(own);
    }
    void TearDown() override {
        CFactory::GetInstance()->DeleteDeviceObject(m_device);
        CVehicleBaseMgr::GetInstance()->FreeDevInfo();
    }
    // The registered vehicle's state-ex data: 32-bit words at their offsets.
    void StateEx(std::initializer_list<std::pair<size_t, uint32_t>> words) {
        // The image must be at least as large as ex.Data, because the copy below takes sizeof
        // ex.Data bytes from it.
        Image img(_tagGPSVehicleStateExDataAlarm::kSize);
        for (const auto& w : words) img.u32(w.first, w.second);
        _tagGPSVehicleStateExDataAlarm ex;
        std::memcpy(ex.Data, img.data(), sizeof ex.Data);
        CVehicleFunc v = CVehicleBaseMgr::GetInstance()->FindVechicleFromDevID(kDevId);
        // A failed assertion leaves this helper but not the calling test, which would then run on
        // without the new state-ex data.
        ASSERT_TRUE(v.IsValid());
        v.SetGPSVehicleStateExData(ex);
    }
    CString Alarm(unsigned word4Bit, CDevBase* device) {
        GpsRecordBuilder rec;
        rec.StatusBit(4, word4Bit);
        return Analyse(rec, device).alarms;
    }
    CString Alarm(unsigned word4Bit) { return Alarm(word4Bit, m_device); }

    ScopedAlarmText m_texts;
    CDevBase* m_device = nullptr;
};

TEST_F(AlarmDetails, OverSpeedNamesItsPosition) {
    const struct {
        uint32_t type;
        CString text;
    } cases[] = {{1, L(84124)}, {2, L(84125)}, {3, L(84126)}, {4, L(84127)}, {9, u"9"}};
    for (const auto& c : cases) {
        // Bit 0 of the first word announces the over-speed data; offset 4 holds the type and
        // offset 8 the number shown. Type 1 gives A200 with text 84124 and 77, while type 9 has no
        // name and prints as 9.
        StateEx({{0, 0x1}, {4, c.type}, {8, 77}});
        EXPECT_EQ(Alarm(4), A(200) + u"(" + L(84120) + u":" + c.text + u", " + L(84121) + u":77)") << c.type;
    }
    StateEx({{0, 0x2}, {4, 1}, {8, 77}});
    EXPECT_EQ(Alarm(4), A(200));
}

TEST_F(AlarmDetails, AreaEnteringAndLeaving) {
    // Bit 1 announces the area data, with type, number and direction at offsets 20, 24 and 28.
    // Type 2 reads as text 84125 and direction 0 as 84131.
    const CString head = CString(u"(") + L(84120) + u":" + L(84125) + u", " + L(84121) + u":5, " + L(84130) + u":";
    StateEx({{0, 0x2}, {20, 2}, {24, 5}, {28, 0}});
    EXPECT_EQ(Alarm(15), A(211) + head + L(84131) + u")");
    StateEx({{0, 0x2}, {20, 2}, {24, 5}, {28, 1}});
    EXPECT_EQ(Alarm(16), A(212) + head + L(84132) + u")");
    // An unnamed type prints as its number, and direction 3 reads like 1: both give 84132.
    StateEx({{0, 0x2}, {20, 7}, {24, 5}, {28, 3}});
    EXPECT_EQ(Alarm(16), A(212) + u"(" + L(84120) + u":7, " + L(84121) + u":5, " + L(84130) + u":" + L(84132) + u")");
    StateEx({{0, 0x1}, {20, 2}, {24, 5}});
    EXPECT_EQ(Alarm(15), A(211));
}

TEST_F(AlarmDetails, DeriveResults) {
    // Announced by bit 2. The result picks the label of the same 45 seconds: 84133 for 0 and 84113
    // for 1. With 2 the whole bracket goes, not just the label.
    const struct {
        uint32_t result;
        CString alarm;
    } cases[] = {
        {0, A(213) + u"(" + L(84122) + u":3, " + L(84133) + u":45s)"},
        {1, A(213) + u"(" + L(84122) + u":3, " + L(84113) + u":45s)"},
        {2, A(213)},
    };
    for (const auto& c : cases) {
        StateEx({{0, 0x4}, {36, 3}, {40, 45}, {44, c.result}});
        EXPECT_EQ(Alarm(17), c.alarm) << c.result;
    }
}

TEST_F(AlarmDetails, LineDeviationFrom300WithSetting170) {
    // The limit is inclusive: 300 adds text 84154 and 299 does not, and setting 170 must be on as
    // well. The text is appended straight to the item, without brackets.
    const struct {
        uint32_t value;
        int setting;
        CString alarm;
    } cases[] = {
        {299, 1, A(214)},
        {300, 1, A(214) + L(84154)},
        {300, 0, A(214)},
        {299, 0, A(214)},
    };
    for (const auto& c : cases) {
        ScopedSetting deviation(170, c.setting);
        StateEx({{0, 0x20}, {84, c.value}});
        EXPECT_EQ(Alarm(18), c.alarm) << c.value << " setting " << c.setting;
    }
    ScopedSetting deviation(170, 1);
    // 0x1F sets bits 0 to 4 and leaves out bit 5, the flag of the deviation data, so a value of
    // 300 alone isn't enough.
    StateEx({{0, 0x1F}, {84, 300}});
    EXPECT_EQ(Alarm(18), A(214));
}

TEST_F(AlarmDetails, NoVehicleOrNoHostText) {
    // 0x27 sets bits 0, 1, 2 and 5, the flags of the four detail kinds, and the fields qualify
    // too. The registered device therefore gets details for the bits in the loop, as the last
    // check there confirms.
    StateEx({{0, 0x27}, {4, 1}, {20, 1}, {44, 0}, {84, 400}});
    ScopedSetting deviation(170, 1);
    DevSpec stray{"DX9"};
    stray.id = 7399;
    CDevBase* alone = MakeDevice(stray);
    for (unsigned bit : {4u, 15u, 17u, 18u}) {
        const CString bare = Alarm(bit, alone);
        EXPECT_EQ(bare, Alarm(bit, nullptr)) << bit;
        EXPECT_EQ(bare.GetLength(), 4) << bit;  // "A2xx", no detail
        EXPECT_GT(Alarm(bit).GetLength(), 4) << bit;
    }
    CFactory::GetInstance()->DeleteDeviceObject(alone);
    ScopedAlarmText silent({211, 213});
    GpsRecordBuilder rec;
    rec.StatusBit(4, 15).StatusBit(4, 17);
    const Texts t = Analyse(rec, m_device);
    EXPECT_EQ(t.alarms, CString());
    EXPECT_EQ(t.status, CString());
}

}  // namespace
