// The video alarm, active-safety and long-record extension lists of the
// status parser over records made by the test builder, through the parser's
// alarm insertion rule with a host that names each code, and the constant
// tables behind them against facts stated apart from their rows.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Client/brenlow/config/AlarmClientTests.h"
#include "Client/brenlow/config/ConfigPlenvoINI.h"
#include "Client/brenlow/config/GPSStatusShieldMgr.h"
#include "Client/brenlow/model/status/GPSStatusParse.h"
#include "Client/brenlow/model/status/SafetyTables.h"
#include "Client/brenlow/model/text/DisplayFormat.h"
#include "Client/brenlow/model/text/FormatStringMgr.h"
#include "model_support/TestAlarmText.h"
#include "model_support/TestGpsRecord.h"
#include "model_support/TestLanguage.h"
#include "model_support/TestOverrides.h"
#include "support/TempDir.h"
#include "support/U16Printers.h"

namespace {

using safetytables::Table;

// Text of id in the language the tests install. Tests that declare "using L =
// _tagGPSVehicleLongGps" hide this name, so inside them it has to be written ::L.
CString L(int id) { return TestLanguage::L(id); }
CString U(const char16_t* s) { return CString(s); }

// 35223 has a text so that state 3 would show one if it were looked up.
std::initializer_list<int> LongIds() {
    // The static is needed: the array behind an initializer_list lives only as long as the list
    // object it was made for, so a copy of a local non-static list would point at a dead array
    // after the return.
    static const std::initializer_list<int> ids = {
        10004, 20085, 32401, 32402, 32403, 32414, 32415, 35220, 35221, 35222, 35223, 39033, 62058,
        62059, 62060, 62061, 62062, 62063, 62064, 62065, 62066, 62067, 62068, 62069, 62070, 62071,
        62072, 62073, 62074, 62075, 62076, 62078, 62079, 62080, 62081, 62082, 62083, 62084, 62085,
        62086, 62087, 62200, 62201, 62202, 62203, 63043, 63179, 63180, 63181, 63182, 63183,
    };
    return ids;
}

// What one alarm puts into the alarm text through the insertion rule, with
// the host naming code n "A<n>": the code's text and its detail (Add), or
// the item (Insert).
struct Call {
    CString text;
};
// The detail follows the code's text with nothing between them, so a detail has to bring its own
// brackets: Add(4, "(x)") expects the text of code 4 directly followed by "(x)".
Call Add(int code, const CString& detail = CString()) { return {ScopedAlarmText::Expected(code) + detail}; }
// The code is not used. It stands in the case tables to tell the reader which alarm the item
// belongs to; the expected text is the item alone, without the code's own text.
Call Insert(int, const CString& item) { return {item}; }

// The alarm text of these alarms in this order.
CString Alarms(const std::vector<Call>& calls) {
    // Joined by the same AddStringStatus that the tests include from the client, with ", " between
    // alarms. Status items are joined by a plain "," instead, which is why their expected texts
    // are spelled out by hand.
    CString text;
    for (const Call& c : calls) AddStringStatus(text, c.text, u", ");
    return text;
}

// Runs the configuration's Init from a constructor, so a fixture can order it against its other
// members by declaring it first.
struct ConfigReady {
    ConfigReady() { CConfigPlenvoINI::GetInstance()->Init(); }
};

// The language file of these tests ("L<n>" for each id of LongIds()),
// written once: every key written rewrites the whole file.
const CString& LongLanguageFile() {
    // Both statics are made at the first call. The directory must come first: the path is built
    // from it, and at exit the statics are destroyed in reverse order. Being static, it also needs
    // no capture in the lambda.
    static TempDir dir;
    static const CString path = [] {
        CString p;
        p.Format(u"%s/long.ini", dir.path().c_str());
        for (int id : LongIds()) {
            CString key;
            key.Format(u"%d", id);
            // EXPECT and not ASSERT, because a fatal assertion returns without a value and this
            // lambda returns the path. A failed write shows here and then again in SetUp.
            EXPECT_TRUE(WritePrivateProfileStringW(u"STRING", key.GetString(), L(id).GetString(), p.GetString()));
        }
        return p;
    }();
    return path;
}

class StatusLong : public ::testing::Test {
protected:
    void SetUp() override {
        // 0 when it is the present file already.
        GetLanguageInstance()->SetFile(LongLanguageFile().GetString());
        // Proves that the language file is really in use. A fatal failure in SetUp keeps the test
        // body from running, so a missing file does not turn up as dozens of wrong texts.
        ASSERT_EQ(GetLanguageInstance()->GetString(20085), L(20085));
    }

    // Members are constructed in the order of declaration, so the configuration is initialised
    // before the scoped overrides below it, and these are undone in reverse order after each test.
    ConfigReady m_config;
    ScopedAlarmText m_alarmText;
    ScopedServer m_server{0, 0};
    ScopedCheckMode m_check{0};
};

// Builder for a short record of sub-type 3, the one whose ADAS and DSM words the short
// active-safety tests fill.
GpsRecordBuilder Sub3() {
    GpsRecordBuilder b;
    b.SubType(3);
    return b;
}
// Builder for a record whose form bits say long. The sub-type is left alone, and the extension
// tables and items stay off until their mask bits are set.
GpsRecordBuilder LongRec() {
    GpsRecordBuilder b;
    b.Form(2);
    return b;
}

// --- the tables ------------------------------------------------------------

TEST(SafetyTables, ShortTablesHaveTheRowsOfTheirWordBits) {
    const struct {
        Table table;
        size_t rows;  // level-1 bits 0 .. rows-1 of the word
    } cases[] = {{Table::ShortAdas, 7}, {Table::ShortDsm, 5}};
    for (const auto& c : cases) {
        const safetytables::Rows rows = safetytables::RowsOf(c.table);
        ASSERT_EQ(rows.size(), c.rows);
        uint16_t bit = 0;
        for (const safetytables::Row& r : rows) {
            // Rows must stand in bit order without a gap. In the word the level-2 bits follow the
            // level-1 bits, so with 7 ADAS rows row 2 has bits 2 and 9, and with 5 DSM rows row 0
            // has bits 0 and 5.
            EXPECT_EQ(r.bit, bit++);
            EXPECT_EQ(r.reserved, 0);
            // Short tables store the level-2 code, and it has to be the next number: row 0 of ADAS
            // gives 600 at level 1 and 601 at level 2. The long tables leave this column 0.
            EXPECT_EQ(r.codeB, r.codeA + 1) << r.codeA;
        }
    }
}

TEST(SafetyTables, LongTablesHaveDistinctBitsAndNoCodeOnAnothersLevel2) {
    for (Table t : {Table::LongAdas, Table::LongDsm, Table::Byte1, Table::Byte2, Table::Byte3}) {
        std::set<int> bits;
        for (const safetytables::Row& r : safetytables::RowsOf(t)) {
            // insert() reports false in second when the bit is already in the set, so this catches
            // two rows of one table that would answer to the same bit.
            EXPECT_TRUE(bits.insert(r.bit).second) << "bit " << r.bit;
            EXPECT_EQ(r.codeB, 0);
            EXPECT_EQ(r.reserved, 0);
        }
    }
    // In these tables level 2 is codeA + 1, so two rows with neighbouring codes would make one
    // row's level 2 look like the other's level 1. Byte1 and Byte2 are left out: they hold
    // neighbouring codes such as 720 and 721 and have no level 2.
    for (Table t : {Table::LongAdas, Table::LongDsm, Table::Byte3}) {
        const safetytables::Rows rows = safetytables::RowsOf(t);
        for (const safetytables::Row& a : rows)
            for (const safetytables::Row& b : rows) EXPECT_NE(a.codeA, b.codeA + 1) << a.codeA;
    }
    // The sizes are pinned so that a row added or dropped has to be changed here too; the checks
    // above would pass on a table with a row missing.
    EXPECT_EQ(safetytables::RowsOf(Table::LongAdas).size(), 12u);
    EXPECT_EQ(safetytables::RowsOf(Table::LongDsm).size(), 16u);
    EXPECT_EQ(safetytables::RowsOf(Table::Byte1).size(), 3u);
    EXPECT_EQ(safetytables::RowsOf(Table::Byte2).size(), 7u);
    EXPECT_EQ(safetytables::RowsOf(Table::Byte3).size(), 2u);
}

TEST(SafetyTables, EveryCodeIsAnActiveSafetyStartCode) {
    // Byte1 and Byte2 are absent because their rows have one level. Asking for codeA + 1 there
    // would test a code that the row does not give.
    const std::set<Table> withLevel2 = {Table::ShortAdas, Table::ShortDsm, Table::LongAdas, Table::LongDsm,
                                        Table::Byte3};
    for (const safetytables::Row& r : safetytables::kRows) {
        EXPECT_EQ(IsSubiaoBeginAlarmClient(r.codeA), 1) << r.codeA;
        if (withLevel2.count(r.table)) {
            EXPECT_EQ(IsSubiaoBeginAlarmClient(r.Level2Code()), 1) << r.Level2Code();
        }
    }
}

TEST(SafetyTables, TyreGroupsFillTheTyreBlockExactly) {
    // The block can be read as words or as bytes, and each group belongs to one of the two
    // readings. The counts are therefore summed apart: 14 words of 2 bytes and 28 single bytes
    // cover the same 28 bytes.
    int words = 0, bytes = 0;
    for (const safetytables::TyreGroup& g : safetytables::kTyreGroups) {
        EXPECT_GE(g.count, 1);
        (g.form == safetytables::TyreForm::Word ? words : bytes) += g.count;
    }
    EXPECT_EQ(words, 14);
    EXPECT_EQ(bytes, 28);
    EXPECT_EQ(sizeof(_tagGPSVehicleLongGps::Tyre), 28u);
    EXPECT_EQ(words * 2, 28);
}

// --- short active safety ---------------------------------------------------

TEST_F(StatusLong, ShortActiveSafetyCodes) {
    // ADAS word: bits 0-6 level 1, 7-13 level 2, 14-15 state. 0x0204 has bits 2 and 9, both of row
    // 2, and gives 604 alone. DSM word: bits 0-4 level 1, 5-9 level 2, bit 10 code 637, bits 11-14
    // a value. 0x0210 has bits 4 and 9, both of row 4, and gives 626. Byte 71 is reported before
    // byte 70.
    const struct {
        const char* name;
        uint16_t adas, dsm;
        uint8_t b70, b71;
        std::vector<Call> calls;
    } cases[] = {
        {"level 1 wins over level 2 of the same row", 0x0204, 0, 0, 0, {Add(604)}},
        {"a level-2 bit alone", 0x0200, 0, 0, 0, {Add(605)}},
        {"rows in order, row 6 by both groups once", 0x2041, 0, 0, 0, {Add(600), Add(612)}},
        {"DSM level 2 of row 0", 0, 0x0020, 0, 0, {Add(619)}},
        {"DSM bit 4 and level-2 bit 9", 0, 0x0210, 0, 0, {Add(626)}},
        {"word 68 bit 10", 0, 0x0400, 0, 0, {Add(637)}},
        {"bytes 71 and 70", 0, 0, 0x03, 0x07, {Add(633), Add(634), Add(635), Add(641), Add(642)}},
        {"ADAS, DSM, then the extra codes", 0x0001, 0x0401, 0x01, 0x00, {Add(600), Add(618), Add(637), Add(641)}},
        {"state bits alone add nothing", 0xC000, 0x7800, 0, 0, {}},
    };
    for (const auto& c : cases) {
        const _tagGPSVehicleGps rec = Sub3().AdasWord(c.adas).DsmWord(c.dsm).Byte70(c.b70).Byte71(c.b71).Short();
        CString status, alarms;
        // The last argument 0 asks for all alarms; 1 stops the search at the first one that
        // reaches the alarm text.
        CGPSStatusParse(rec).GetSB1078Status(status, alarms, 0);
        EXPECT_EQ(alarms, Alarms(c.calls)) << c.name;
    }
}

TEST_F(StatusLong, ShortAdasStatusItems) {
    // Expected texts for AdasEvent(60, 12, lane, 7): speed 60 is shown as it is, 12 becomes 1200
    // ms, and 7 is the value that leads the items whenever a row was hit.
    const CString speed = FormatSpeedToString(60.0f);
    const CString head = L(32401) + u":7";
    const CString withSpeed = head + u"," + L(32402) + u":" + speed + u"," + L(32403) + u":1200 (ms)";
    // The rows hit choose the items. Rows 0 and 1 bring speed and duration, row 3 the duration
    // alone, row 1 also the lane text and row 5 the state text. The state is bits 14-15: 0x402B is
    // state 1 with rows 0, 1, 3 and 5. With no row hit the state bits give nothing.
    const struct {
        const char* name;
        uint16_t adas;
        bool laneSecond;
        CString status;
    } cases[] = {
        {"rows 0, 1, 3, 5 and state 0", 0x002B, false, withSpeed + u"," + L(32414) + u"," + L(35220)},
        {"state 1, lane second state", 0x402B, true, withSpeed + u"," + L(32415) + u"," + L(35221)},
        {"state 2", 0x802B, false, withSpeed + u"," + L(32414) + u"," + L(35222)},
        {"state 3 adds no state text", 0xC02B, false, withSpeed + u"," + L(32414)},
        {"row 0 by level 2", 0x0080, false, withSpeed},
        {"row 3 alone: duration without speed", 0x0008, false, head + u"," + L(32403) + u":1200 (ms)"},
        {"row 5 alone", 0x4020, false, head + u"," + L(35221)},
        {"row 2 alone: only the value", 0x0004, false, head},
        {"no row hit, state bits set", 0xC000, true, CString()},
    };
    for (const auto& c : cases) {
        const _tagGPSVehicleGps rec = Sub3().AdasWord(c.adas).AdasEvent(60, 12, c.laneSecond, 7).Short();
        CString status, alarms;
        CGPSStatusParse(rec).GetSB1078Status(status, alarms, 0);
        EXPECT_EQ(status, c.status) << c.name;
    }
}

TEST_F(StatusLong, ShortDsmValueItem) {
    // The value sits in bits 11-14, so 9 << 11 is 0x4800 and the word is 0x4801. It is shown
    // because bit 0, row 0 of the DSM table, is set as well.
    const _tagGPSVehicleGps rec = Sub3().DsmWord(uint16_t(0x0001 | 9 << 11)).Short();
    CString status, alarms;
    CGPSStatusParse(rec).GetSB1078Status(status, alarms, 0);
    EXPECT_EQ(status, L(63181) + u":9");
    EXPECT_EQ(alarms, Alarms(std::vector<Call>{Add(618)}));
    // Row 1 of the table is not row 0: no value item.
    status.Empty();
    // The parser appends to the text it is given, hence the Empty() before. The record made inside
    // this statement lives until the statement ends, which covers the call; a parser kept in a
    // variable would need a named record.
    CGPSStatusParse(Sub3().DsmWord(uint16_t(0x0002 | 9 << 11)).Short()).GetSB1078Status(status, alarms, 0);
    EXPECT_EQ(status, CString());
}

TEST_F(StatusLong, MaskedCodeWithShieldedItemAddsNothing) {
    ScopedAlarmMasks masks({600, 602, 637});
    ScopedStatusShields shields({GetGPSStatusType(600), GetGPSStatusType(637)});
    // The test rests on this: if both codes had the same status item, shielding the item of 600
    // would hide 602 as well and the status expected below could not appear.
    ASSERT_NE(GetGPSStatusType(600), GetGPSStatusType(602));
    const _tagGPSVehicleGps rec = Sub3().AdasWord(0x0003).DsmWord(0x0400).AdasEvent(60, 12, false, 7).Short();
    CString status, alarms;
    CGPSStatusParse(rec).GetSB1078Status(status, alarms, 0);
    // 600: masked and shielded, no row hit; 602: masked with its item shown,
    // so it shows as status and row 1 is hit; 637 is the rule's alone.
    EXPECT_EQ(alarms, CString());
    const CString speed = FormatSpeedToString(60.0f);
    // The text of 602 comes first because it is added while the codes are walked; the items follow
    // once the rows hit are known. Row 1 accounts for all of them: value, speed, duration and lane
    // text.
    EXPECT_EQ(status, ScopedAlarmText::Expected(602) + u"," + L(32401) + u":7," + L(32402) + u":" + speed + u"," +
                          L(32403) + u":1200 (ms)," + L(32414));

    // Row 0 alone, masked and shielded: no alarm, no status item.
    status.Empty();
    CGPSStatusParse(Sub3().AdasWord(0x0001).AdasEvent(60, 12, false, 7).Short()).GetSB1078Status(status, alarms, 0);
    EXPECT_EQ(alarms, CString());
    EXPECT_EQ(status, CString());
}

TEST_F(StatusLong, StopAtFirstEndsAfterTheFirstAlarmAndSkipsItems) {
    const _tagGPSVehicleGps rec = Sub3().AdasWord(0x0003).DsmWord(0x0401).Byte71(1).AdasEvent(60, 12, false, 7).Short();
    CString status, alarms;
    // The record holds 600, 602, 618, 637 and 633 in that order. Stopping after 600 also leaves
    // out the speed, duration and lane items that rows 0 and 1 would bring.
    CGPSStatusParse(rec).GetSB1078Status(status, alarms, 1);
    EXPECT_EQ(alarms, Alarms(std::vector<Call>{Add(600)}));
    EXPECT_EQ(status, CString());
    // Masked codes and codes the host cannot name leave the alarm text
    // empty, so the search goes on past them.
    ScopedAlarmText silent({600, 618});
    ScopedAlarmMasks masks({602});
    alarms.Empty();
    // Trace: 600 has no name, 602 is masked and goes to the status text, 618 has no name, and 637
    // is the first to fill the alarm text. The search ends there, before 633 of byte 71.
    CGPSStatusParse(rec).GetSB1078Status(status, alarms, 1);
    EXPECT_EQ(alarms, Alarms(std::vector<Call>{Add(637)}));
    EXPECT_EQ(status, ScopedAlarmText::Expected(602));
}

// --- long active safety ----------------------------------------------------

TEST_F(StatusLong, LongActiveSafetyCodes) {
    using L = _tagGPSVehicleLongGps;
    // Each ADAS and DSM table has a level-1 word and a level-2 word that share bit numbers: bit 11
    // in the second ADAS word alone gives 732 + 1 = 733. In byte 105 bits 4-5 are level 1 and 6-7
    // level 2, so 0x90 gives 740 and 742 + 1 = 743, while 0x50 has both levels of one row and
    // gives 740.
    const struct {
        const char* name;
        std::vector<unsigned> mask;
        uint16_t adas1, adas2, dsm1, dsm2;
        uint8_t b100, b101, b105;
        std::vector<Call> calls;
    } cases[] = {
        {"ADAS level 1", {L::EXT_ADAS}, 0x0080, 0, 0, 0, 0, 0, 0, {Add(700)}},
        {"ADAS level 2 is code + 1", {L::EXT_ADAS}, 0, 0x0800, 0, 0, 0, 0, 0, {Add(733)}},
        {"ADAS level 1 wins", {L::EXT_ADAS}, 0x0100, 0x0100, 0, 0, 0, 0, 0, {Add(715)}},
        {"DSM", {L::EXT_DSM}, 0, 0, 0x0400, 0x0800, 0, 0, 0, {Add(641), Add(640)}},
        {"byte 105 bit 3 whatever the mask", {}, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFF, 0xFF, 0x08, {Add(637)}},
        {"byte 1", {L::EXT_SAFETY1}, 0, 0, 0, 0, 0x05, 0, 0, {Add(633), Add(635)}},
        {"byte 2", {L::EXT_SAFETY2}, 0, 0, 0, 0, 0, 0x41, 0, {Add(720), Add(726)}},
        {"byte 3 level 1 and level 2", {L::EXT_SAFETY3}, 0, 0, 0, 0, 0, 0, 0x90, {Add(740), Add(743)}},
        {"byte 3 level 1 wins", {L::EXT_SAFETY3}, 0, 0, 0, 0, 0, 0, 0x50, {Add(740)}},
        {"the high bits", {L::EXT_SAFETY_HIGH_BITS}, 0, 0, 0, 0, 0x08, 0x80, 0, {Add(727), Add(744)}},
        {"high bits are not the low tables'", {L::EXT_SAFETY1, L::EXT_SAFETY2}, 0, 0, 0, 0, 0x08, 0x80, 0, {}},
        {"all in order",
         {L::EXT_ADAS, L::EXT_DSM, L::EXT_SAFETY1, L::EXT_SAFETY2, L::EXT_SAFETY3, L::EXT_SAFETY_HIGH_BITS},
         0x0001, 0, 0x0001, 0, 0x09, 0x81, 0x18,
         {Add(600), Add(618), Add(637), Add(633), Add(720), Add(740), Add(727), Add(744)}},
    };
    for (const auto& c : cases) {
        GpsRecordBuilder b = LongRec();
        // A table is read only when its mask bit is set. Code 637 from byte 105 bit 3 is the
        // exception, as the case with an empty mask and all words full shows.
        for (unsigned bit : c.mask) b.ExtMaskBit(bit);
        b.Adas(c.adas1, c.adas2).Dsm(c.dsm1, c.dsm2).SafetyBytes(c.b100, c.b101, c.b105);
        // The parser gets the address of the short part inside this record and goes on past its
        // end when the form bits say long, so the whole long record has to outlive the parser.
        const _tagGPSVehicleLongGps rec = b.Long();
        CString status, alarms;
        // A long record of sub-type 0 goes from the short builder to the long.
        CGPSStatusParse(&rec.Gps).GetSB1078Status(status, alarms, 0);
        EXPECT_EQ(alarms, Alarms(c.calls)) << c.name;
        EXPECT_EQ(status, CString()) << c.name;
    }
}

TEST_F(StatusLong, LongMaskTestAndStopAtFirst) {
    using L = _tagGPSVehicleLongGps;
    ScopedAlarmMasks masks({740});
    ScopedStatusShields shields({GetGPSStatusType(740)});
    const _tagGPSVehicleLongGps rec =
        LongRec().ExtMaskBit(L::EXT_SAFETY3).ExtMaskBit(L::EXT_SAFETY2).SafetyBytes(0, 0x03, 0x38).Long();
    CString status, alarms;
    // Calls the long builder directly. Byte 105 is 0x38: bit 3 gives 637, bit 4 gives 740, which
    // is masked and shielded and leaves no trace, and bit 5 gives 742. The order is the parser's:
    // 720 and 721 come before 742 although the mask bits were set the other way round.
    CGPSStatusParse(&rec.Gps).GetSB1078StatusLong(status, alarms, 0);
    EXPECT_EQ(alarms, Alarms(std::vector<Call>{Add(637), Add(720), Add(721), Add(742)}));
    alarms.Empty();
    CGPSStatusParse(&rec.Gps).GetSB1078StatusLong(status, alarms, 1);
    EXPECT_EQ(alarms, Alarms(std::vector<Call>{Add(637)}));
}

// Everything past byte 71 of a record that is, or may only be viewed as,
// short: no code, no item.
TEST_F(StatusLong, ShortRecordsGiveNothingOfTheExtension) {
    GpsRecordBuilder b;
    // Sets mask bits 0 to 12, so the extension's tables and items are all enabled and an empty
    // result cannot come from a clear mask bit.
    for (unsigned bit = 0; bit < 13; ++bit) b.ExtMaskBit(bit);
    b.Adas(0xFFFF, 0xFFFF).Dsm(0xFFFF, 0xFFFF).SafetyBytes(0xFF, 0xFF, 0xFF).ValueA(5).TwoFlags(3).Flags15(0x7FFF);
    b.Ad(1, 2).ExtSpeed(90).Road(1, 80).DriverId(77);
    // Check mode is on because the analog inputs show only there; without it their absence would
    // prove nothing about the record's length.
    ScopedCheckMode check(1);
    const struct {
        const char* name;
        std::string bytes;
        // A known size overrules long form bits. 143 is well past the 72 bytes of a short record
        // and still gives nothing: an extension that is not known in full is treated as absent.
        size_t known;  // 0: as the form bits say
    } cases[] = {
        {"short form bits", GpsRecordBuilder(b).Form(1).LongBytes(), 0},
        {"long form bits, 72 bytes known", GpsRecordBuilder(b).Form(2).LongBytes(), 72},
        {"long form bits, 143 bytes known", GpsRecordBuilder(b).Form(2).LongBytes(), 143},
    };
    for (const auto& c : cases) {
        // The parser reads these bytes in place, so the string in the case table must outlive it.
        const auto* rec = reinterpret_cast<const _tagGPSVehicleGps*>(c.bytes.data());
        CGPSStatusParse p = c.known ? CGPSStatusParse(rec, c.known) : CGPSStatusParse(rec);
        CString status, alarms;
        p.GetSB1078Status(status, alarms, 0);
        // Both texts go through the calls without being emptied, so output from any of them would
        // remain and fail the checks below.
        p.GetSB1078StatusLong(status, alarms, 0);
        p.GetLongGPSStatus(status);
        EXPECT_EQ(alarms, CString()) << c.name;
        EXPECT_EQ(status, CString()) << c.name;
        EXPECT_EQ(p.GetDriverID(), 0) << c.name;
    }
    // The same bytes read as long give all of it.
    const std::string full = GpsRecordBuilder(b).Form(2).LongBytes();
    // The counter-check: the same builder with the full size known yields alarms, items and driver
    // 77, so the empty results above come from the length and not from the data.
    CGPSStatusParse p(reinterpret_cast<const _tagGPSVehicleGps*>(full.data()), full.size());
    CString status, alarms;
    p.GetSB1078Status(status, alarms, 0);
    p.GetLongGPSStatus(status);
    EXPECT_FALSE(alarms.IsEmpty());
    EXPECT_FALSE(status.IsEmpty());
    EXPECT_EQ(p.GetDriverID(), 77);
}

// --- JT/T 1078 video alarms ------------------------------------------------

TEST_F(StatusLong, VideoAlarmsBySubType) {
    const CString lost = L(10004);
    // Bit n of a mask is channel n + 1: 0x80000011 has bits 0, 4 and 31 and lists 1,5,32. With 4
    // channels 0x11 is cut to bit 0, and 0x10 to nothing, which leaves the code without brackets.
    // 32 channels is an edge of its own, since shifting a 32-bit value by 32 is undefined in C++.
    // Status bits from 6 up raise no alarm.
    const struct {
        const char* name;
        uint32_t sub;
        uint32_t status2;
        uint32_t lostMask, maskingMask;
        int channels;
        std::vector<Call> calls;
    } cases[] = {
        {"sub-type 1: 32-bit lost mask", 1, 0x01, 0x80000011, 0, 32, {Add(4, u"(" + lost + u"1,5,32)")}},
        {"sub-type 1: 4 channels hide channel 5", 1, 0x01, 0x00000011, 0, 4, {Add(4, u"(" + lost + u"1)")}},
        {"no channel left after the mask", 1, 0x01, 0x00000010, 0, 4, {Add(4)}},
        {"sub-type 1: masking", 1, 0x02, 0, 0x00000006, 8, {Add(5, u"(" + lost + u"2,3)")}},
        {"sub-type 0: code without detail", 0, 0x03, 0xFFFFFFFF, 0xFFFFFFFF, 32, {Add(4), Add(5)}},
        {"sub-type 2: code without detail", 2, 0x01, 0xFFFFFFFF, 0, 32, {Add(4)}},
        {"no channels at all", 1, 0x01, 0x1, 0, 0, {Add(4)}},
        {"a count below zero", 1, 0x01, 0x1, 0, -3, {Add(4)}},
        {"other alarms", 0, 0x28, 0, 0, 32, {Add(244), Add(245)}},
        {"none", 1, 0xFFFFFFC0, 0xFFFFFFFF, 0xFFFFFFFF, 32, {}},
    };
    for (const auto& c : cases) {
        GpsRecordBuilder b;
        b.SubType(c.sub).StatusWord(2, c.status2).VideoAlarms1(c.lostMask, c.maskingMask, 0, 0, 0);
        CString status, alarms;
        CGPSStatusParse(b.Short()).GetVideo1078Status(status, alarms, c.channels, 0);
        EXPECT_EQ(alarms, Alarms(c.calls)) << c.name;
    }
}

// The neighbouring event fields are filled with ones, and 32 channels are allowed, so a 32-bit
// read of either mask would list channels from 17 up. Read as 16 bits, 0x8001 gives channels 1 and
// 16.
TEST_F(StatusLong, SubType3ReadsSixteenBitMasks) {
    // Bytes 58-59 and 62-63 hold other fields; they are not channels 17 on.
    const _tagGPSVehicleGps rec =
        Sub3().StatusWord(2, 0x03).VideoLost3(0x8001).VideoMasking3(0x0002).AdasEvent(0xFF, 0x7F, true, 0xFF).Short();
    CString status, alarms;
    CGPSStatusParse(rec).GetVideo1078Status(status, alarms, 32, 0);
    const CString lost = L(10004);
    EXPECT_EQ(alarms, Alarms(std::vector<Call>{Add(4, u"(" + lost + u"1,16)"), Add(5, u"(" + lost + u"2)")}));
}

TEST_F(StatusLong, LongChannelTextBreaksInItsMiddle) {
    // Channels 1-9 list as "1,2,3,4,5,6,7,8,9" (17 characters).
    const struct {
        // Label and list are measured together, without the brackets. 23 + 17 = 40 stays whole; 24
        // + 17 = 41 is broken at 41 / 2 = 20; 25 + 17 = 42 is broken at 21. The break falls in the
        // label here because the label is the longer part.
        int labelLength;
        CString detail;
    } cases[] = {
        {23, u"(" + CString(u'x', 23) + u"1,2,3,4,5,6,7,8,9)"},
        {24, u"(" + CString(u'x', 20) + u"</br>" + CString(u'x', 4) + u"1,2,3,4,5,6,7,8,9)"},
        {25, u"(" + CString(u'x', 21) + u"</br>" + CString(u'x', 4) + u"1,2,3,4,5,6,7,8,9)"},
    };
    for (const auto& c : cases) {
        TestLanguage lang({}, {{10004, CString(u'x', c.labelLength)}});
        const _tagGPSVehicleGps rec = GpsRecordBuilder().SubType(1).StatusWord(2, 0x01).VideoAlarms1(0x1FF, 0, 0, 0, 0).Short();
        CString status, alarms;
        CGPSStatusParse(rec).GetVideo1078Status(status, alarms, 32, 0);
        EXPECT_EQ(alarms, Alarms(std::vector<Call>{Add(4, c.detail)})) << c.labelLength;
    }
}

TEST_F(StatusLong, StorageFaultTextAndItsInsertion) {
    const CString fault = L(63043);
    // Main units count from bit 0 and backup units from bit 12. 0x1005 has bits 0, 2 and 12: main
    // 1 and 3, backup 1. 0x2000 is bit 13, backup 2. A part without a unit is left out, and
    // without any the brackets go too.
    const struct {
        const char* name;
        uint32_t sub;
        uint16_t storage;
        CString text;
    } cases[] = {
        {"sub-type 1, main and backup", 1, 0x1005, fault + u"(" + L(63179) + u"1,3," + L(63180) + u"1)"},
        {"sub-type 1, backup only", 1, 0x2000, fault + u"(" + L(63180) + u"2)"},
        {"sub-type 3, main only", 3, 0x0002, fault + u"(" + L(63179) + u"2)"},
        {"no names", 1, 0, fault},
        {"sub-type 0", 0, 0x1005, fault},
    };
    for (const auto& c : cases) {
        GpsRecordBuilder b;
        b.SubType(c.sub).StatusWord(2, 0x04);
        // The two sub-types keep the storage word in different places, so each needs its own
        // builder call. Sub-type 0 takes the second branch: its word is filled and must still be
        // ignored.
        if (c.sub == 3)
            b.Storage3(c.storage);
        else
            b.VideoAlarms1(0, 0, c.storage, 0, 0);
        const _tagGPSVehicleGps rec = b.Short();
        EXPECT_EQ(CGPSStatusParse(rec).GetVideo1078DiskError(), c.text) << c.name;
        CString status, alarms;
        CGPSStatusParse(rec).GetVideo1078Status(status, alarms, 32, 0);
        // The alarm text is the fault text itself and not the name of code 335, hence Insert. It
        // has to equal what GetVideo1078DiskError returned above.
        EXPECT_EQ(alarms, Alarms(std::vector<Call>{Insert(335, c.text)})) << c.name;
    }
    // Without the fault bit: no text, no insertion.
    const _tagGPSVehicleGps none = GpsRecordBuilder().SubType(1).VideoAlarms1(0, 0, 0x1005, 0, 0).Short();
    EXPECT_EQ(CGPSStatusParse(none).GetVideo1078DiskError(), CString());
    CString status, alarms;
    CGPSStatusParse(none).GetVideo1078Status(status, alarms, 32, 0);
    EXPECT_EQ(alarms, CString());
    // A fault text that is empty inserts nothing.
    TestLanguage bare({10004});
    const _tagGPSVehicleGps zero = GpsRecordBuilder().SubType(0).StatusWord(2, 0x04).Short();
    // The language now has a text for 10004 alone, so the fault text is empty although the fault
    // bit is set.
    CGPSStatusParse(zero).GetVideo1078Status(status, alarms, 32, 0);
    EXPECT_EQ(alarms, CString());
}

TEST_F(StatusLong, AbnormalDrivingDetailOnSubType1Only) {
    // Type 0x0006 has bits 1 and 2, which name 63182 and 63183. The last builder argument, 4,
    // appears in no expected text, and a type of 0 gives the code without brackets.
    const struct {
        uint32_t sub;
        uint16_t type;
        std::vector<Call> calls;
    } cases[] = {
        {1, 0x0006, {Add(248, u"(" + L(63182) + u"," + L(63183) + u")")}},
        {1, 0x0000, {Add(248)}},
        {3, 0x0006, {Add(248)}},
        {0, 0x0006, {Add(248)}},
    };
    for (const auto& c : cases) {
        GpsRecordBuilder b;
        // Sub-type 3 holds its own fields at 66 and 68.
        b.SubType(c.sub).StatusWord(2, 0x10).VideoAlarms1(0, 0, 0, c.type, 4);
        CString status, alarms;
        CGPSStatusParse(b.Short()).GetVideo1078Status(status, alarms, 32, 0);
        EXPECT_EQ(alarms, Alarms(c.calls)) << c.sub;
    }
}

TEST_F(StatusLong, VideoStepsInOrderAndStopAtFirst) {
    const _tagGPSVehicleGps rec = GpsRecordBuilder().SubType(0).StatusWord(2, 0x3F).Short();
    CString status, alarms;
    CGPSStatusParse(rec).GetVideo1078Status(status, alarms, 32, 0);
    // Alarms come in the order of bits 0 to 5, which is not the order of the codes: bit 4 is 248
    // and bit 5 is 245. On sub-type 0 the fault text carries no unit names.
    EXPECT_EQ(alarms, Alarms(std::vector<Call>{Add(4), Add(5), Insert(335, L(63043)), Add(244), Add(248), Add(245)}));
    alarms.Empty();
    CGPSStatusParse(rec).GetVideo1078Status(status, alarms, 32, 1);
    EXPECT_EQ(alarms, Alarms(std::vector<Call>{Add(4)}));
    // The predicates read the same bits.
    CGPSStatusParse p(rec);
    EXPECT_EQ(p.IsVideo1078Lost() + p.IsVideo1078Mask() + p.IsVideo1078DiskError() + p.IsVideo1078OtherAlarm(), 4);
    const _tagGPSVehicleGps others = GpsRecordBuilder().StatusWord(2, 0xFFFFFFF0).Short();
    CGPSStatusParse q(others);
    // Bits 4 and 5 raise 248 and 245 in the alarm text, yet none of the four predicates answers to
    // them: with bits 0-3 clear all of them are 0.
    EXPECT_EQ(q.IsVideo1078Lost() + q.IsVideo1078Mask() + q.IsVideo1078DiskError() + q.IsVideo1078OtherAlarm(), 0);
}

// --- tyres -----------------------------------------------------------------

TEST_F(StatusLong, Tyres) {
    const CString head = L(62076) + u": ";
    // A tyre's number counts the values present in its group, not its place: 10 and 30 at places 1
    // and 3 show as 1 and 2, and a single value has no number. As bytes 0xFF means no value; as
    // words it is 0xFFFF, so 0x00FF shows as 255. The word 0x0102 is 1 * 256 + 2 = 258.
    const struct {
        const char* name;
        bool words;
        std::vector<std::pair<int, int>> values;  // tyre index, value
        CString list;
    } cases[] = {
        {"group of 3, first and third", false, {{4, 10}, {6, 30}}, L(62080) + u"1:10 Pa," + L(62080) + u"2:30 Pa"},
        {"group of 3, all", false, {{4, 10}, {5, 20}, {6, 30}},
         L(62080) + u"1:10 Pa," + L(62080) + u"2:20 Pa," + L(62080) + u"3:30 Pa"},
        {"group of 3, one", false, {{5, 20}}, L(62080) + u":20 Pa"},
        {"an empty group moves the cursor on", false, {{8, 40}, {27, 0}}, L(62081) + u":40 Pa," + L(62087) + u":0 Pa"},
        {"byte 0xFE is a value", false, {{0, 0xFE}, {1, 1}}, L(62078) + u"1:254 Pa," + L(62078) + u"2:1 Pa"},
        {"words big-endian", true, {{0, 0x0102}, {2, 300}, {3, 0x00FF}},
         L(62078) + u":258 kPa," + L(62080) + u"1:300 kPa," + L(62080) + u"2:255 kPa"},
        {"word groups by their own counts", true, {{1, 7}, {13, 9}}, L(62079) + u":7 kPa," + L(62085) + u":9 kPa"},
        {"no value at all", false, {}, L(20085)},
        {"no word value at all", true, {}, L(20085)},
    };
    for (const auto& c : cases) {
        // Setting 491 picks the reading of the block: 1 for words shown in kPa, 0 for bytes shown
        // in Pa. The groups differ too: index 1 is the second tyre of 62078 as a byte but belongs
        // to 62079 as a word.
        ScopedSetting form(491, c.words ? 1 : 0);
        GpsRecordBuilder b = LongRec();
        b.ExtMaskBit(_tagGPSVehicleLongGps::EXT_TYRE);
        // Marks all tyres as absent in both readings, since two 0xFF bytes make the word 0xFFFF.
        // The values set next are then the only ones present.
        for (int i = 0; i < 28; ++i) b.TyreByte(i, 0xFF);
        for (const auto& v : c.values) {
            if (c.words)
                b.TyreWord(v.first, uint16_t(v.second));
            else
                b.TyreByte(v.first, uint8_t(v.second));
        }
        const _tagGPSVehicleLongGps rec = b.Long();
        CString status;
        CGPSStatusParse(&rec.Gps).GetLongGPSStatus(status);
        EXPECT_EQ(status, head + c.list) << c.name;
    }
}

// --- the extension items ---------------------------------------------------

TEST_F(StatusLong, ExtensionItems) {
    using L = _tagGPSVehicleLongGps;
    const CString speed = FormatSpeedToString(123.0f);
    // Without the digits 123 in the text, the case that shows the speed is not divided could pass
    // on a wrong value.
    ASSERT_NE(speed.Find(u"123"), -1);
    const CString limit = ::L(62202) + u":" + FormatSpeedToString(80.0f);
    const CString road = FormatStringMgr::FormatRoadType(1);
    ASSERT_FALSE(road.IsEmpty());
    // Bit n of the fifteen flags has shield item 30 + n and text 62061 + n. 0xC001 has bits 0, 14
    // and 15: bit 14 is item 44 with text 62075, and bit 15 is not a flag. Mask bit 13 selects no
    // item, even with check mode on.
    const struct {
        const char* name;
        unsigned bit;
        std::vector<int> shields;
        int check;
        CString status;
    } cases[] = {
        {"value A", L::EXT_VALUE_A, {}, 0, ::L(62058) + u": -5"},
        {"value A shielded", L::EXT_VALUE_A, {101}, 0, CString()},
        {"two flags", L::EXT_TWO_FLAGS, {}, 0, ::L(62059) + u"," + ::L(62060)},
        {"two flags, first shielded", L::EXT_TWO_FLAGS, {62}, 0, ::L(62060)},
        {"two flags, second shielded", L::EXT_TWO_FLAGS, {63}, 0, ::L(62059)},
        {"fifteen flags: bits 0, 14, not 15", L::EXT_FLAGS15, {}, 0, ::L(62061) + u"," + ::L(62075)},
        {"fifteen flags, item 30 shielded", L::EXT_FLAGS15, {30}, 0, ::L(62075)},
        {"fifteen flags, item 44 shielded", L::EXT_FLAGS15, {44}, 0, ::L(62061)},
        {"analog inputs outside check mode", L::EXT_AD, {}, 0, CString()},
        {"analog inputs in check mode", L::EXT_AD, {}, 1, U(u"AD0:7 AD1:65535")},
        {"analog inputs shielded", L::EXT_AD, {102}, 1, CString()},
        {"tyres shielded", L::EXT_TYRE, {100}, 0, CString()},
        {"extended speed not divided", L::EXT_SPEED, {}, 0, ::L(62200) + u":" + speed},
        {"road type and limit", L::EXT_ROAD, {}, 0, road + u"," + limit},
        {"no mask bit", 13, {}, 1, CString()},
    };
    for (const auto& c : cases) {
        ScopedStatusShields shields(c.shields);
        ScopedCheckMode check(c.check);
        // The record carries a value for each item except the tyres, but one mask bit at a time,
        // so a case also fails if an item shows without its own bit.
        const _tagGPSVehicleLongGps rec = LongRec()
                                              .ExtMaskBit(c.bit)
                                              .ValueA(-5)
                                              .TwoFlags(0x03)
                                              .Flags15(0xC001)
                                              .Ad(7, 0xFFFF)
                                              .ExtSpeed(123)
                                              .Road(1, 80)
                                              .Long();
        CString status;
        CGPSStatusParse(&rec.Gps).GetLongGPSStatus(status);
        EXPECT_EQ(status, c.status) << c.name;
    }
}

TEST_F(StatusLong, ExtensionItemsInTableOrderAfterWhatIsThere) {
    using L = _tagGPSVehicleLongGps;
    ScopedCheckMode check(1);
    ScopedSetting form(491, 1);
    GpsRecordBuilder b = LongRec();
    // The mask bits are set from the last item to the first, to show that the order of the text
    // comes from the parser's table and not from the calls.
    for (unsigned bit : {L::EXT_ROAD, L::EXT_SPEED, L::EXT_TYRE, L::EXT_AD, L::EXT_FLAGS15, L::EXT_TWO_FLAGS,
                         L::EXT_VALUE_A})
        b.ExtMaskBit(bit);
    b.ValueA(1).TwoFlags(1).Flags15(2).Ad(3, 4).ExtSpeed(5).Road(2, 6);
    // With no tyre value the heading still appears, followed by the text of 20085, so the tyre
    // item keeps its place in the order.
    for (int i = 0; i < 14; ++i) b.TyreWord(i, 0xFFFF);
    const _tagGPSVehicleLongGps rec = b.Long();
    // Text that is already there must be kept, with the first item joined to it by a comma.
    CString status = u"before";
    CGPSStatusParse(&rec.Gps).GetLongGPSStatus(status);
    const CString expected = U(u"before,") + ::L(62058) + u": 1," + ::L(62059) + u"," + ::L(62062) +
                             u",AD0:3 AD1:4," + ::L(62076) + u": " + ::L(20085) + u"," + ::L(62200) + u":" +
                             FormatSpeedToString(5.0f) + u"," + FormatStringMgr::FormatRoadType(2) + u"," +
                             ::L(62202) + u":" + FormatSpeedToString(6.0f);
    EXPECT_EQ(status, expected);
}

}  // namespace
