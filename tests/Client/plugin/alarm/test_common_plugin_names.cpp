// libzephtal_common.so as the host loads it, with the "L<n>" language file
// and vehicles in brenlow's registry: alarm names, the choice between two
// alarms, the handling export and the two lists of alarm types.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "AlarmPluginFixture.h"
#include "Client/brenlow/model/text/LanguageTexts.h"
#include "PluginFleet.h"
#include "PluginHarness.h"

namespace {

// Checks the common alarm plug-in through its exported functions, looked up by name in the shared
// object the harness opens. The fixture first fills the host's side with texts and two vehicles,
// then writes the language file, opens the library and sets it up in English. The tests hand it
// alarm records or codes and compare names, end flags, handling categories and list entries. The
// list exports answer through plain callbacks, which find their log through a global pointer set
// just for the call. Version value and vehicles sit in singletons, and a changed version value
// shows in the next result.
constexpr int kIoVehicle = 1, kIoDevice = 501;
constexpr int kPersonVehicle = 2, kPersonDevice = 502;
// Longer than the language table reads (258 characters): 639's display name
// is those and " L10007".
const std::string kLongText(300, 'w');
// The part of kLongText that survives the table's limit, kept apart so that expected names can be
// built from it.
const std::u16string kLong258(258, u'w');

class CommonPluginNames : public AlarmPluginFixture {
protected:
    // The order matters: texts and vehicles belong to the host and are in place before the plug-in
    // is opened. A failed ASSERT here makes gtest skip the test body, so no test runs on half a
    // setup.
    void SetUp() override {
        AlarmPluginFixture::SetUp();
        Conditions(1, 1, 1);
        // brenlow's own table names the term of type 49.
        BrenlowTexts({{u"30056", u"brenlow term"}, {u"63043", u"Disk fault"}});
        // The three type 49 rows that expect "brenlow term" or its fallback mean nothing unless
        // the host itself resolves the term first.
        ASSERT_EQ(GetLanguageStr(14), CString(u"brenlow term"));

        // Index 0 is left empty on purpose of the "input without its name" row, and index 1 is
        // Door. The loop adds In3 to In10, which makes ten names with input n at index n - 1.
        std::vector<CString> inputs = {u"", u"Door"};
        for (int i = 3; i <= 10; ++i) {
            CString n;
            n.Format(u"In%d", i);
            inputs.push_back(n);
        }
        // The first vehicle carries the ten names. The second has one named input, Gate, which
        // must not turn up in its link list.
        HandOverPluginVehicles({{kIoVehicle, kIoDevice, inputs}, {kPersonVehicle, kPersonDevice, {u"Gate"}, u"4"}});

        h.reset(new PluginHarness(ZEPHTAL_COMMON_SO, {}));
        // The harness supplies the path, so it has to exist first; the file is written before the
        // library is opened and set up with this language.
        WriteIdLanguage(h->LanguagePath("english"), {{31288, kLongText}});
        ASSERT_TRUE(h->Open());
        int r[3];
        h->SetUp(u"english", r);
        ASSERT_EQ(r[2], 0);
    }
    void TearDown() override {
        // Reverse of SetUp: the plug-in goes before the host data it was opened over.
        h.reset();
        AlarmPluginFixture::TearDown();
    }
    // A pointer, because the harness can be built only after the host data is ready and has to go
    // before the base fixture's TearDown.
    std::unique_ptr<PluginHarness> h;
};

TEST_F(CommonPluginNames, NamesAndEndFlags) {
    auto format = h->Fn<PFN_PA_FormatAlarmString>("PA_FormatAlarmString");
    // Uncut, the name would have 258 + 1 + 6 = 265 characters. At 259 the separating space is the
    // last one left and nothing of L10007 remains.
    const std::u16string cut259 = kLong258 + u" ";
    // info, p0 and p2 are the alarm's info value and its parameters 0 and 2. isEndBefore is what
    // the host left in the record: -1 survives even for end code 51, which otherwise yields 1,
    // while the 7 given with type 999 is replaced by 0.
    struct Case {
        const char* what;
        int16_t r, info;
        int32_t p0, p2;
        int devId;
        int32_t isEndBefore;
        std::u16string name;
        int32_t isEnd;
    } cases[] = {
        {"start code", 1, 0, 0, 0, 0, 0, u"L31003", 0},
        {"end code", 51, 0, 0, 0, 0, 0, u"L31003", 1},
        {"host's -1 kept", 51, 0, 0, 0, 0, -1, u"L31003", -1},
        {"unknown type", 999, 0, 0, 0, 0, 7, u"L31001(999)", 0},
        {"-100", -100, 0, 0, 0, 0, 0, u"L31283", 0},
        {"robbery once", 2, 0, 1, 0, 0, 0, u"L310041L64008", 0},
        {"robbery five times", 2, 0, 5, 0, 0, 0, u"L310045L64008", 0},
        {"robbery, other count", 2, 0, 3, 0, 0, 0, u"L31004", 0},
        {"robbery end has no count", 52, 0, 5, 0, 0, 0, u"L31004", 1},
        // Parameter 2 at 6: the status parser's storage-fault text.
        {"storage, disk fault", 10, 0, 0, 6, 0, 0, u"Disk fault", 0},
        {"storage", 10, 0, 0, 0, 0, 0, u"L31012", 0},
        {"storage end", 60, 0, 0, 6, 0, 0, u"Disk fault", 1},
        {"overspeed 0", 11, 0, 0, 0, 0, 0, u"L31067", 0},
        {"overspeed 1", 11, 1, 0, 0, 0, 0, u"L31026", 0},
        {"overspeed 2", 11, 2, 0, 0, 0, 0, u"L31053", 0},
        {"overspeed 3", 11, 3, 0, 0, 0, 0, u"L31054", 0},
        {"overspeed 4", 11, 4, 0, 0, 0, 0, u"L31001(11)", 0},
        {"input without its name", 19, 0, 0, 0, kIoDevice, 0, u"IO_ 1", 0},
        {"named input", 20, 0, 0, 0, kIoDevice, 0, u"Door", 0},
        {"named input, end", 70, 0, 0, 0, kIoDevice, 0, u"Door", 1},
        {"input, no vehicle", 19, 0, 0, 0, 0, 0, u"IO_ 1", 0},
        {"input, unknown device", 20, 0, 0, 0, 4242, 0, u"IO_ 2", 0},
        {"input 12, no vehicle", 44, 0, 0, 0, 0, 0, u"IO_12", 0},
        {"input 9 of the vehicle", 41, 0, 0, 0, kIoDevice, 0, u"In9", 0},
        {"term by 1078", 49, 1078, 0, 0, 0, 0, u"brenlow term", 0},
        {"term by parameter", 49, 0, 1, 0, 0, 0, u"brenlow term", 0},
        {"term type, neither", 49, 0, -1, 0, 0, 0, u"L31072", 0},
        {"110 by 1", 110, 0, 1, 0, 0, 0, u"L31085", 0},
        {"110 by 2", 110, 0, 2, 0, 0, 0, u"L31086", 0},
        {"110 by 3", 110, 0, 3, 0, 0, 0, u"L31096", 0},
        {"110 by 4", 110, 0, 4, 0, 0, 0, u"L31097", 0},
        {"110 by 5", 110, 0, 5, 0, 0, 0, u"L31099", 0},
        {"110 by 6", 110, 0, 6, 0, 0, 0, u"L31100", 0},
        {"110 by 7", 110, 0, 7, 0, 0, 0, u"L31001(110)", 0},
        {"153", 153, 0, 0, 0, 0, 0, u"L30049", 0},
        {"153 end", 154, 0, 0, 0, 0, 0, u"L30049", 1},
        {"196", 196, 0, 0, 0, 0, 0, u"L31206", 0},
        {"636 by 1", 636, 1, 0, 0, 0, 0, u"L31343", 0},
        {"636 by 0", 636, 0, 0, 0, 0, 0, u"L31344", 0},
        {"686 by 1", 686, 1, 0, 0, 0, 0, u"L31346", 0},
        {"686 by 0", 686, 0, 0, 0, 0, 0, u"L31347", 0},
        {"level 1", 600, 0, 0, 0, 0, 0, u"L31260 L10007", 0},
        {"level 2", 601, 0, 0, 0, 0, 0, u"L31260 L10008", 0},
        {"level 2 end, base name", 651, 4111, 0, 0, 0, 0, u"L31260", 1},
        {"empty registry name", 48, 0, 0, 0, 0, 0, u"L31001(48)", 0},
        {"cut to 259", 639, 0, 0, 0, 0, 0, cut259, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Zeroed for each row, so a parameter the row doesn't set can't select a different name.
        _tagGPSAlarmInfo a{};
        a.SetAlarmType(c.r);
        a.SetInfo(c.info);
        a.SetParam(0, c.p0);
        a.SetParam(2, c.p2);
        AlarmNameOut out;
        // Filled with a non-zero pattern, so the name compares equal only if the plug-in writes
        // both the text and its terminator. The preset end flag has to follow, since this would
        // overwrite it.
        std::memset(&out, 0xAB, sizeof out);
        out.SetIsEnd(c.isEndBefore);
        ASSERT_EQ(format(&a, c.devId, &out, nullptr, 0), 0);
        EXPECT_EQ(std::u16string(out.name), c.name);
        EXPECT_EQ(out.GetIsEnd(), c.isEnd);
    }
}

// Returns by value with just the type set. Tests that compare addresses must keep the result in a
// variable of their own.
_GPSVehicleAlarm VehicleAlarm(int16_t type) {
    _GPSVehicleAlarm a{};
    a.Alarm.SetAlarmType(type);
    return a;
}

// The export picks one of the two pointers it is given, so the rows compare addresses, not
// contents. Types 213, 14 and 16 in first place give way to the second alarm, even if that one is
// itself such a type: 14 against 213 yields 213. Types 1 and 15 in first place are kept.
TEST_F(CommonPluginNames, ChoiceBetweenTwoAlarms) {
    auto analy = h->Fn<PFN_PA_AnalyMultiAlarm>("PA_AnalyMultiAlarm");
    const _GPSVehicleAlarm a213 = VehicleAlarm(213), a1 = VehicleAlarm(1), a14 = VehicleAlarm(14),
                           a16 = VehicleAlarm(16), a15 = VehicleAlarm(15);
    const _GPSVehicleAlarm* const untouched = &a15;
    struct Case {
        const char* what;
        const _GPSVehicleAlarm *first, *second, *chosen;
        int result;
    } cases[] = {
        {"213 yields", &a213, &a1, &a1, 0},    {"1 first", &a1, &a213, &a1, 0},
        {"14 yields", &a14, &a213, &a213, 0},  {"16 yields", &a16, &a1, &a1, 0},
        {"15 stays", &a15, &a14, &a15, 0},     {"first only", &a213, nullptr, &a213, 0},
        {"second only", nullptr, &a1, &a1, 0}, {"neither", nullptr, nullptr, untouched, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set again for each row, so an earlier answer can't stand in for a missing one. With two
        // null alarms the result is 1 and this pointer must be left as it is.
        const _GPSVehicleAlarm* chosen = untouched;
        EXPECT_EQ(analy(c.first, c.second, &chosen), c.result);
        EXPECT_EQ(chosen, c.chosen);
    }
    // The output pointer may be null; the call still reports 0.
    EXPECT_EQ(analy(&a1, &a213, nullptr), 0);
}

TEST_F(CommonPluginNames, HandlingThroughTheExport) {
    auto handle = h->Fn<PFN_PA_GetAlarmHandle>("PA_GetAlarmHandle");
    const _GPSVehicleAlarm a1 = VehicleAlarm(1), a17 = VehicleAlarm(17), a5000 = VehicleAlarm(5000),
                           a18 = VehicleAlarm(18), a636 = VehicleAlarm(636);
    // The version value lives in a singleton shared by the whole process, so the test sets its own
    // starting point.
    CVersionsMgr::GetInstance()->SetVersionValue(0);
    EXPECT_EQ(handle(&a17), 1);
    EXPECT_EQ(handle(&a1), 9);
    EXPECT_EQ(handle(&a18), 9);
    EXPECT_EQ(handle(&a5000), 14);
    // No safety monitor on this client.
    EXPECT_EQ(handle(&a636), 17);
    // A null alarm gets the same category that type 5000 gets at version value 0.
    EXPECT_EQ(handle(nullptr), 14);
    // The edition is read at each call.
    CVersionsMgr::GetInstance()->SetVersionValue(1);
    EXPECT_EQ(handle(&a18), 4);
    // With bit 13 set, type 5000 moves from category 14 to 8.
    CVersionsMgr::GetInstance()->SetVersionValue(1 << 13);
    EXPECT_EQ(handle(&a5000), 8);
    // Put back for later tests. The checks above are EXPECTs, which don't return early, so this
    // line is reached even after a mismatch.
    CVersionsMgr::GetInstance()->SetVersionValue(0);
}

// --- the lists -------------------------------------------------------------

struct ShieldLog {
    // Copies, so the records can be examined after the export has returned.
    std::vector<AlarmShieldRecord> records;
    int wrongUser = 0;
};
// The callback's second way to the log. It is dereferenced without a null check, so it must be set
// before PA_GetAlarmShield is called with OnShield.
ShieldLog* g_shieldLog = nullptr;
void OnShield(AlarmShieldRecord* record, void* user) {
    // The list callbacks take their arguments in opposite orders, record first here and user first
    // in OnLink. Swapped arguments would make user differ from the log. The miss is counted
    // through the global, because user may then not point to a log at all.
    if (user != g_shieldLog || static_cast<void*>(record) == user) {
        ++g_shieldLog->wrongUser;
        return;
    }
    g_shieldLog->records.push_back(*record);
}

// The map keeps one name per code, so a repeated code raises calls but not the map's size; Links
// compares the two.
struct LinkLog {
    std::map<int32_t, std::u16string> names;
    int calls = 0, wrongUser = 0, wrongAlarm = 0;
};
LinkLog* g_linkLog = nullptr;
void OnLink(void* user, AlarmLinkRecord* record) {
    if (user != g_linkLog || static_cast<void*>(record) == user) {
        ++g_linkLog->wrongUser;
        return;
    }
    ++g_linkLog->calls;
    // The record's alarm must be all zero except for its type, the low 16 bits of the code. For
    // code -100 those are 0xFF9C, which reads as -100 again in 16 bits.
    _tagGPSAlarmInfo want{};
    want.SetAlarmType(static_cast<int16_t>(record->GetCode() & 0xFFFF));
    if (std::memcmp(&record->alarm, &want, sizeof want) != 0) ++g_linkLog->wrongAlarm;
    g_linkLog->names[record->GetCode()] = record->name;
}

// Uses EXPECT throughout because gtest's ASSERT macros can't be used in a function that returns a
// value. The global is cleared before returning, as it points to a local log.
LinkLog Links(const PluginHarness& h, int vehiId) {
    LinkLog log;
    g_linkLog = &log;
    EXPECT_EQ(h.Fn<PFN_PA_GetAlarmLinkInfo>("PA_GetAlarmLinkInfo")(vehiId, &log, OnLink), 0);
    g_linkLog = nullptr;
    EXPECT_EQ(log.wrongUser, 0);
    EXPECT_EQ(log.wrongAlarm, 0);
    EXPECT_EQ(static_cast<size_t>(log.calls), log.names.size()) << "a code sent twice";
    return log;
}

// Code by code, so a difference names its code.
void ExpectSameLinks(const std::map<int32_t, std::u16string>& got, const std::map<int32_t, std::u16string>& want) {
    // Two passes: this one finds missing codes and changed names, the next one finds codes that
    // weren't expected.
    for (const auto& kv : want) {
        auto it = got.find(kv.first);
        if (it == got.end()) ADD_FAILURE() << "missing " << kv.first;
        else EXPECT_EQ(it->second, kv.second) << kv.first;
    }
    for (const auto& kv : got)
        if (!want.count(kv.first)) ADD_FAILURE() << "extra " << kv.first;
}

TEST_F(CommonPluginNames, ShieldList) {
    ShieldLog log;
    g_shieldLog = &log;
    EXPECT_EQ(h->Fn<PFN_PA_GetAlarmShield>("PA_GetAlarmShield")(&log, OnShield), 0);
    g_shieldLog = nullptr;
    EXPECT_EQ(log.wrongUser, 0);
    ASSERT_EQ(log.records.size(), 293u);
    // Points into log.records, which must not grow from here on or the pointers would dangle.
    std::map<int32_t, const AlarmShieldRecord*> byType;
    for (size_t i = 0; i < log.records.size(); ++i) {
        const AlarmShieldRecord& r = log.records[i];
        if (i > 0) {
            EXPECT_LT(log.records[i - 1].GetType(), r.GetType()) << "ascending, once each";
        }
        byType[r.GetType()] = &r;
        // Zero after the name, only bit 0 of the flags.
        const size_t len = std::u16string(r.name).size();
        for (size_t k = len; k < AlarmShieldRecord::kNameChars; ++k) EXPECT_EQ(r.name[k], 0) << r.GetType();
        EXPECT_EQ(r.GetFlags() & ~1u, 0u);
    }
    // End codes have no entry of their own; 51 and 650 appear as the end codes of 1 and 600.
    for (int32_t end : {51, 650, 152}) EXPECT_EQ(byType.count(end), 0u) << end;
    // An end type of -1 means the type has no end code. Names here hold at most 62 characters, so
    // 639 shows 62 of its w's. Type 110 has no name and is still listed, unlike in the link list.
    struct Want {
        int32_t type, endType;
        std::u16string name;
        uint16_t flags;
    } wants[] = {
        {-100, -1, u"L31283", 0}, {1, 51, u"L31003", 0},     {639, 689, std::u16string(62, u'w'), 0},
        {109, -1, u"L31127", 1},  {110, -1, u"", 1},          {600, 650, u"L31260 L10007", 0},
        {45, 85, u"L30053", 0},   {153, 154, u"L30049", 0},   {443, -1, u"L84221", 1},
    };
    for (const Want& w : wants) {
        SCOPED_TRACE(w.type);
        ASSERT_EQ(byType.count(w.type), 1u);
        const AlarmShieldRecord& r = *byType[w.type];
        EXPECT_EQ(r.GetEndType(), w.endType);
        EXPECT_EQ(std::u16string(r.name), w.name);
        EXPECT_EQ(r.GetFlags(), w.flags);
    }
    // A null callback is accepted with 0 here, whereas PA_GetAlarmLinkInfo answers 1 to it.
    EXPECT_EQ(h->Fn<PFN_PA_GetAlarmShield>("PA_GetAlarmShield")(&log, nullptr), 0);
}

// A lookup by end code returns the start type's record, so 650 finds 600. Bit 0 of the flags is
// set when the type has it and otherwise left alone: 109 turns 0x8000 into 0x8001, but 0xFFFF
// stays 0xFFFF for type 1. An unknown code leaves the whole record as it was.
TEST_F(CommonPluginNames, FindShieldKeepsTheHostsBits) {
    auto find = h->Fn<PFN_PA_FindAlarmShield>("PA_FindAlarmShield");
    struct Case {
        int code;
        uint16_t flagsBefore;
        int result;
        int32_t type, endType;
        std::u16string name;
        uint16_t flagsAfter;
    } cases[] = {
        {51, 0xFFFE, 1, 1, 51, u"L31003", 0xFFFE},   {51, 0xFFFF, 1, 1, 51, u"L31003", 0xFFFF},
        {1, 0x0000, 1, 1, 51, u"L31003", 0x0000},    {109, 0x8000, 1, 109, -1, u"L31127", 0x8001},
        {650, 0x0002, 1, 600, 650, u"L31260 L10007", 0x0002},
        {999, 0x1234, 0, 0x7A7A7A7A, 0x7A7A7A7A, u"", 0x1234},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        AlarmShieldRecord r;
        // The fill makes untouched fields recognisable, 0x7A7A7A7A in a 32-bit field and 0x7A7A in
        // a character. The flags are set afterwards, or it would overwrite them.
        std::memset(&r, 0x7A, sizeof r);
        r.SetFlags(c.flagsBefore);
        EXPECT_EQ(find(c.code, &r), c.result);
        EXPECT_EQ(r.GetType(), c.type);
        EXPECT_EQ(r.GetEndType(), c.endType);
        EXPECT_EQ(r.GetFlags(), c.flagsAfter);
        if (c.result) {
            EXPECT_EQ(std::u16string(r.name), c.name);
            for (size_t k = c.name.size(); k < AlarmShieldRecord::kNameChars; ++k) EXPECT_EQ(r.name[k], 0) << k;
        } else {
            EXPECT_EQ(r.name[0], 0x7A7A);
        }
    }
    // Without a record the call just tells whether the code is known.
    EXPECT_EQ(find(51, nullptr), 1);
    EXPECT_EQ(find(999, nullptr), 0);
}

TEST_F(CommonPluginNames, LinkListOfAVehicleWithTenInputs) {
    const LinkLog log = Links(*h, kIoVehicle);
    CVehicleFunc vehicle = CVehicleBaseMgr::GetInstance()->FindVehicleByID(kIoVehicle);
    ASSERT_TRUE(vehicle.IsValid());
    // The loop below runs over ten inputs, so a vehicle with a different number would make its
    // expectations wrong.
    ASSERT_EQ(vehicle.GetDevInt(7), 10);
    // The codes aren't contiguous: inputs 1 to 8 are 19 to 26, and input 9 continues at 41.
    const int ioCodes[] = {19, 20, 21, 22, 23, 24, 25, 26, 41, 42};
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(ioCodes[i]);
        CString want;
        want.Format(u"IO_%d(%s)", i + 1, vehicle.GetDevStr(6, i).GetString());
        // Fatal, because at() below would throw for a code that isn't there.
        ASSERT_EQ(log.names.count(ioCodes[i]), 1u);
        EXPECT_EQ(log.names.at(ioCodes[i]), want.Str());
    }
    EXPECT_EQ(log.names.at(20), u"IO_2(Door)");
    // Inputs the vehicle lacks keep the registry's names.
    EXPECT_EQ(log.names.at(43), u"IO_11");
    EXPECT_EQ(log.names.at(44), u"IO_12");
    // Every start code with a name, flag B and C types too; no end codes.
    EXPECT_EQ(log.names.at(-100), u"L31283");
    EXPECT_EQ(log.names.at(109), u"L31127");
    EXPECT_EQ(log.names.at(639), kLong258 + u" ");
    // 51 and 650 are end codes; 48 and 110 have no registry name.
    for (int code : {51, 650, 48, 110}) EXPECT_EQ(log.names.count(code), 0u) << code;
}

TEST_F(CommonPluginNames, LinkListOfAPersonTerminal) {
    const LinkLog log = Links(*h, kPersonVehicle);
    std::set<int32_t> codes;
    for (const auto& kv : log.names) codes.insert(kv.first);
    // Flag A types with a name (127 and 129 have none); no IO input.
    EXPECT_EQ(codes, (std::set<int32_t>{2, 17, 67, 150, 211, 302}));
}

TEST_F(CommonPluginNames, LinkListWithoutAVehicle) {
    ShieldLog shields;
    g_shieldLog = &shields;
    h->Fn<PFN_PA_GetAlarmShield>("PA_GetAlarmShield")(&shields, OnShield);
    g_shieldLog = nullptr;
    // The shield list less flag B (bit 0), flag C (-100, 39, 40) and the
    // types without a name.
    std::map<int32_t, std::u16string> want;
    for (const AlarmShieldRecord& r : shields.records)
        if (!(r.GetFlags() & 1) && r.name[0] && r.GetType() != -100 && r.GetType() != 39 && r.GetType() != 40)
            want[r.GetType()] = r.name;
    // The shield list holds these two names cut to 62 characters, but link names run to 259, so
    // both are put back in the longer form.
    want[639] = want[640] = kLong258 + u" ";
    // Neither id was handed over in SetUp: 0 stands for no vehicle, 4242 for an unknown one, and
    // both must give the same list.
    for (int vehiId : {0, 4242}) {
        SCOPED_TRACE(vehiId);
        const LinkLog log = Links(*h, vehiId);
        ExpectSameLinks(log.names, want);
        for (int code : {-100, 39, 40, 109, 443, 51, 48}) EXPECT_EQ(log.names.count(code), 0u) << code;
        // The registry's name with its padding space, not the IO_1 form with a bracketed input
        // name that a vehicle with inputs gives.
        EXPECT_EQ(log.names.at(19), u"IO_ 1");
    }
    EXPECT_EQ(h->Fn<PFN_PA_GetAlarmLinkInfo>("PA_GetAlarmLinkInfo")(kIoVehicle, nullptr, nullptr), 1);
}

}  // namespace
