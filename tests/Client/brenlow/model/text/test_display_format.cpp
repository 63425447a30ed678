// The display formatters against a language file whose texts name their ids.
#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Client/brenlow/config/ConfigPlenvoINI.h"
#include "Client/brenlow/model/text/DisplayFormat.h"
#include "model_support/TestLanguage.h"
#include "support/DecimalCommaLocale.h"
#include "support/U16Printers.h"

namespace {

CString L(int id) { return TestLanguage::L(id); }

// A failed ASSERT leaves only this helper, not the calling test, which then runs on with the old
// setting. The id is printed to show which one it was.
void SetSetting(int id, int value) { ASSERT_EQ(CConfigPlenvoINI::GetInstance()->UpdateIniInt(id, value), 1) << id; }

_tagGPSTime Gps(int year, int month, int day, int hour, int minute, int second) {
    _tagGPSTime t;
    t.Set(year, month, day, hour, minute, second);
    return t;
}

class DisplayFormat : public ::testing::Test {
protected:
    // The settings live in a singleton and tests here change them, so the four that these
    // formatters depend on are put back to known values each time.
    void SetUp() override {
        CConfigPlenvoINI::GetInstance()->Init();
        SetSetting(512, 0);
        SetSetting(204, 1);
        SetSetting(213, 0);
        SetSetting(260, 0);
    }
    // Since the texts name their ids, a comparison shows which text was chosen. They are longer
    // than one character, which also decides the spacing of durations.
    TestLanguage lang{{39033, 39034, 39036, 39037, 39055, 39096, 39664, 20077, 20078, 20079, 20080, 20081, 20082,
                       20083, 20084, 20085, 19801, 19802, 19803, 19804, 80050, 80051, 80052, 80053, 27001, 27002}};
};

TEST_F(DisplayFormat, UnitsFollowTheSpeedUnitSetting) {
    // One distance of 100 km is shown as itself, as 62.14 miles and as 54.00 nautical miles. The
    // speed is converted by the same factors.
    struct Case {
        int unit;
        CString distance, bare, speed;
    } cases[] = {
        {0, u"100.00 " + L(39037), u"100.00", u"100.00 " + L(39033)},
        {1, u"62.14 " + L(39036), u"62.14", u"62.14 " + L(39034)},
        {2, u"54.00 " + L(39096), u"54.00", u"54.00 " + L(39055)},
    };
    for (const Case& c : cases) {
        SetSetting(512, c.unit);
        EXPECT_EQ(FormatLiCheng2String(100.0, 1), c.distance) << c.unit;
        EXPECT_EQ(FormatLiCheng2String(100.0, 0), c.bare) << c.unit;
        EXPECT_EQ(FormatSpeedToString(100.0f), c.speed) << c.unit;
    }
    // The registry holds 512 to 0..2; an unknown unit gives no text at all.
    EXPECT_EQ(display::FormatDistance(100.0, 1, 3), u"");
    // The functions in the display namespace take the unit as an argument, so a value the setting
    // cannot hold can be tried.
    EXPECT_EQ(display::FormatSpeed(100.0f, 3), u"");
    EXPECT_EQ(display::FormatDistance(100.0, 1, -1), u"");

    // The loop above leaves unit 2 in force, so unit 0 is set again before the zero speed is
    // checked.
    SetSetting(512, 0);
    EXPECT_EQ(FormatSpeedToString(0.0f), u"0.00 " + L(39033));
    unsigned int fuel = 1234;
    // With flag 0 the amount counts hundredths, so 1234 reads 12.34. With flag 1 the number is
    // printed as it stands.
    EXPECT_EQ(FormatYouliang2String(fuel, 0), u"12.34 " + L(39664));
    EXPECT_EQ(FormatYouliang2String(fuel, 1), u"1234 " + L(39664));
}

TEST_F(DisplayFormat, HeadingsShowEightSectors) {
    // A sector is (degrees + 22) / 45, with the low three bits kept: 337 gives 359 / 45 = 7, 338
    // gives 360 / 45 = 8 and so 0. With the setting at 0, values from 0 to 7 already are sectors,
    // as 5 and 7 show, while 90 is still divided. INT_MAX needs a 64-bit sum.
    struct Case {
        int calibrate, degrees, sector;
    } cases[] = {
        {1, 0, 0},  {1, 22, 0},  {1, 23, 1},  {1, 337, 7},  {1, 338, 0}, {1, 359, 0},
        {0, 5, 5},  {0, 90, 2},  {0, -1, 0},  {0, 720, 0},  {0, 7, 7},   {1, -100, 7},
        {0, INT_MAX, static_cast<int>(((static_cast<int64_t>(INT_MAX) + 22) / 45) & 7)},
    };
    for (const Case& c : cases) {
        SetSetting(204, c.calibrate);
        EXPECT_EQ(FormatGpsDirection(c.degrees), L(20077 + c.sector)) << c.calibrate << " " << c.degrees;
    }
    SetSetting(204, 1);
    // The number follows the same setting as the text: a sector when it is 1, the unchanged
    // degrees when it is 0.
    EXPECT_EQ(GetGpsDirection(90), 2);
    SetSetting(204, 0);
    EXPECT_EQ(GetGpsDirection(90), 90);
}

TEST_F(DisplayFormat, CoordinatesLatitudeFirst) {
    // Values are millionths of a degree, longitude passed first and latitude printed first. A zero
    // in either one gives the text for no position. The minus sign must survive a whole part of 0,
    // as in -0.000001.
    struct Case {
        int addend, lng, lat;
        CString text;
    } cases[] = {
        {0, 113500000, 0, L(20085)},
        {1, 0, 22500000, L(20085)},
        {0, 113500000, 22500000, u"22.500000,113.500000"},
        {1, 113500000, 22500000, u"22.500000(" + L(19802) + u"),113.500000(" + L(19803) + u")"},
        {1, -113500000, -22500000, u"-22.500000(" + L(19801) + u"),-113.500000(" + L(19804) + u")"},
        {0, 1, -1, u"-0.000001,0.000001"},
    };
    for (const Case& c : cases) {
        SetSetting(213, c.addend);
        EXPECT_EQ(FormatGPSToStrEx(c.lng, c.lat), c.text) << c.lng << " " << c.lat;
    }
    // Zero lies on neither side, so no hemisphere text is given.
    EXPECT_EQ(GetLangType(0), u"");
    EXPECT_EQ(GetLatType(0), u"");
    int v = -123456789;
    EXPECT_EQ(GetLang(v), u"-123.456789");
    EXPECT_DOUBLE_EQ(GetDoubleLat(v), -123.456789);
}

TEST_F(DisplayFormat, Times) {
    const _tagGPSTime noMonth = Gps(2024, 0, 5, 1, 2, 3);
    // The full format rejects a month of 0, while the one without the year prints the fields
    // unchecked.
    EXPECT_EQ(FormatGpsTime(noMonth), u"");
    EXPECT_EQ(FormatGpsTimeNotYear(noMonth), u"00-05 01:02:03");
    const _tagGPSTime t = Gps(2024, 3, 5, 6, 7, 8);
    EXPECT_EQ(FormatGpsTime(t), u"2024-03-05 06:07:08");
    EXPECT_EQ(FormatGpsTimeNotYear(t), u"03-05 06:07:08");
    const SYSTEMTIME st = Vonvert2SystemTime(t);
    EXPECT_EQ(st.wYear, 2024);
    EXPECT_EQ(st.wSecond, 8);
    EXPECT_EQ(FormatSystemTime(st), u"2024-03-05 06:07:08");
    EXPECT_EQ(FormatSystemTimeEx(st, 0), u"2024-03-05");
    // Only format 0 produces a text; the values on either side of it give an empty string.
    EXPECT_EQ(FormatSystemTimeEx(st, 1), u"");
    EXPECT_EQ(FormatSystemTimeEx(st, -1), u"");
}

TEST_F(DisplayFormat, CompareGpsTimeFieldByField) {
    // In most pairs the fields below the deciding one are larger in the second time, so a
    // comparison that starts from the wrong end fails.
    struct Case {
        _tagGPSTime a, b;
        int result;
    } cases[] = {
        {Gps(2024, 3, 5, 6, 7, 8), Gps(2024, 3, 5, 6, 7, 8), 0},
        {Gps(2025, 1, 1, 0, 0, 0), Gps(2024, 12, 31, 23, 59, 59), 1},
        {Gps(2024, 4, 1, 0, 0, 0), Gps(2024, 3, 31, 23, 59, 59), 1},
        {Gps(2024, 3, 6, 0, 0, 0), Gps(2024, 3, 5, 23, 59, 59), 1},
        {Gps(2024, 3, 5, 7, 0, 0), Gps(2024, 3, 5, 6, 59, 59), 1},
        {Gps(2024, 3, 5, 6, 8, 0), Gps(2024, 3, 5, 6, 7, 59), 1},
        {Gps(2024, 3, 5, 6, 7, 9), Gps(2024, 3, 5, 6, 7, 8), 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompareGPSTimeEx(c.a, c.b), c.result) << c.a.GetWord() << " " << c.b.GetWord();
        // Swapping the operands must turn the sign, which also covers the -1 results the table
        // leaves out.
        EXPECT_EQ(CompareGPSTimeEx(c.b, c.a), -c.result) << c.a.GetWord() << " " << c.b.GetWord();
    }
}

TEST_F(DisplayFormat, DurationsGlueOneCharacterUnits) {
    const CString longParts = u"1 " + L(80050) + u" 1 " + L(80051) + u" 1 " + L(80052) + u" 1 " + L(80053);
    // 90061 is 86400 + 3600 + 60 + 1, one of each unit. Parts that are zero are left out, so 3600
    // shows hours alone, but a zero duration still shows 0 seconds.
    struct Case {
        unsigned int seconds;
        CString text;
    } spaced[] = {{0, u"0 " + L(80053)}, {3600, u"1 " + L(80051)}, {90061, longParts}, {59, u"59 " + L(80053)}};
    for (const Case& c : spaced) {
        EXPECT_EQ(FormatSecondEx(c.seconds), c.text) << c.seconds;
        EXPECT_EQ(FormatSecondEx(c.seconds, u"ignored"), c.text) << c.seconds;
    }

    // This second language file takes the place of the fixture's texts for the rest of the test.
    // With units of one character, the number and the unit are joined without blanks.
    TestLanguage shortUnits({}, {{80050, u"d"}, {80051, u"h"}, {80052, u"m"}, {80053, u"s"}});
    // The largest value is 49710 days and 23295 seconds, and those seconds are 6h 28m 15s. It
    // would turn negative if the count passed through a signed int.
    const Case glued[] = {{0, u"0s"}, {3600, u"1h"}, {90061, u"1d1h1m1s"}, {4294967295u, u"49710d6h28m15s"}};
    for (const Case& c : glued) EXPECT_EQ(FormatSecondEx(c.seconds), c.text) << c.seconds;
}

TEST_F(DisplayFormat, TimeOfDayNeverNegative) {
    // The seconds wrap into one day in both directions. INT_MIN leaves a remainder of -11648, and
    // adding 86400 gives 74752, which is 20:45:52.
    struct Case {
        int seconds;
        const char16_t* text;
    } cases[] = {{-1, u"23:59:59"}, {0, u"00:00:00"},  {86399, u"23:59:59"}, {86400, u"00:00:00"},
                 {90000, u"01:00:00"}, {INT_MIN, u"20:45:52"}, {INT_MAX, u"03:14:07"}};
    for (const Case& c : cases) EXPECT_EQ(FormatSecond(c.seconds), c.text) << c.seconds;
}

TEST_F(DisplayFormat, SizesAndTraffic) {
    // The third decimal is cut and not rounded: 1023 bytes are 0.00098 MB and show 0.000, and the
    // largest size stays at 4095.999.
    EXPECT_EQ(GetFileSize(1048576), u"1.000MB");
    EXPECT_EQ(GetFileSize(1023), u"0.000MB");
    EXPECT_EQ(GetFileSize(0xFFFFFFFFu), u"4095.999MB");
    // The unit changes just above 1000, not at 1024: 1000 stays in KB and 1001 is divided by 1024.
    // In the same way 1024000 is still 1000 MB and the next value goes to GB.
    struct Case {
        unsigned int kb;
        const char16_t* text;
    } cases[] = {{0, u"0 KB"},           {1000, u"1000 KB"},        {1001, u"0.978 MB"},
                 {1024000, u"1000.000 MB"}, {1024001, u"0.977 GB"}, {0xFFFFFFFFu, u"4095.999 GB"}};
    for (const Case& c : cases) EXPECT_EQ(GetFlowTotalStr(c.kb), c.text) << c.kb;
}

TEST_F(DisplayFormat, JoinsNeverDoubleASeparator) {
    // The whole separator is compared with the end of the text: "a;" does not end in "; " and so
    // gets it added. An empty text gets no separator, so a list does not begin with one.
    struct Case {
        const char16_t* text;
        const char16_t* sep;
        const char16_t* result;
    } seps[] = {{u"", u",", u""}, {u"a,", u",", u"a,"}, {u"a", u",", u"a,"}, {u"a;", u"; ", u"a;; "},
                {u"a; ", u"; ", u"a; "}, {u",", u", ", u",, "}};
    for (const Case& c : seps) {
        CString s(c.text);
        AddSeparator(s, c.sep);
        EXPECT_EQ(s, c.result) << Utf16ToUtf8(c.text);
    }
    // An empty item adds nothing, not even a separator. An item after "a," uses the comma that is
    // already there.
    struct Item {
        const char16_t* text;
        const char16_t* item;
        const char16_t* result;
    } items[] = {{u"a", u"", u"a"}, {u"", u"", u""}, {u"", u"b", u"b"}, {u"a", u"b", u"a,b"}, {u"a,", u"b", u"a,b"}};
    for (const Item& c : items) {
        CString s(c.text);
        AddStringStatus(s, c.item, u",");
        EXPECT_EQ(s, c.result) << Utf16ToUtf8(c.text) << "+" << Utf16ToUtf8(c.item);
    }
    // The calls append to one text. Without a value the colon is left out, and the Ex form ends in
    // spaces instead of a line break, so the next entry stays on the same line.
    CString tip;
    FormatProStatus(tip, u"Speed", u"5");
    FormatProStatus(tip, u"Alarm");
    FormatProStatusEx(tip, u"A", u"1");
    EXPECT_EQ(tip, u"<span class =\"b\">Speed:</span>5<br/><span class =\"b\">Alarm</span><br/>"
                   u"<span class =\"b\">A:</span>1&nbsp&nbsp&nbsp&nbsp&nbsp");
}

TEST_F(DisplayFormat, InsertionTakesNumberedPlaceholders) {
    // In "%%1" the first percent sign stays and %1 after it is replaced. A number without a value,
    // such as %2 here, vanishes, while %0, %a and a lone percent sign are kept.
    struct Case {
        const char16_t* pattern;
        const char16_t* result;
    } cases[] = {{u"%1 s", u"-7 s"}, {u"%%1", u"%-7"},  {u"100%", u"100%"}, {u"%2", u""},
                 {u"no place", u"no place"}, {u"%0%a", u"%0%a"}, {u"%1%1", u"-7-7"}, {nullptr, u""}};
    for (const Case& c : cases)
        EXPECT_EQ(FormatStringInt(c.pattern, -7), c.result) << (c.pattern ? Utf16ToUtf8(c.pattern) : "null");
    // Values are chosen by number and not by position, so a translation may put them in another
    // order.
    EXPECT_EQ(FormatStringInt2(u"%2 %1", 1, 2), u"2 1");
    EXPECT_EQ(FormatStringInt2(u"%1-%3", 1, 2), u"1-");
}

TEST_F(DisplayFormat, FileNamesAndKeys) {
    // The name begins after the last slash of either kind, so the drive's colon goes with the
    // folders. A colon left in the name becomes a dash, and a path ending in a slash has no name.
    struct Case {
        const char16_t* path;
        const char16_t* name;
    } cases[] = {{u"D:\\rec\\ch1\\a:b.mp4", u"a-b.mp4"}, {u"/x/y/z.avi", u"z.avi"},    {u"a:b", u"a-b"},
                 {u"a/b\\c", u"c"},                      {u"dir\\", u""},               {u"", u""}};
    for (const Case& c : cases) EXPECT_EQ(GetFileName(c.path), c.name) << Utf16ToUtf8(c.path);

    // The dash that joins the parts is also the minus sign, so a negative part gives two in a row.
    EXPECT_EQ(GetVRKey(1, -2, 30), u"1--2-30");
    _tagPreviewParam_S p;
    p.Set(7, 0, -1);
    EXPECT_EQ(GetVRKey(p), u"7-0--1");

    EXPECT_EQ(GetFileType(0), L(27001));
    EXPECT_EQ(GetFileType(1), L(27002));
    EXPECT_EQ(GetFileType(2), u"");
}

TEST_F(DisplayFormat, RecordAlarmFilter) {
    // The setting is a bit mask, here bits 1 and 2. For file type 1, mask 0x4 shares a bit with it
    // and passes, 0x1 does not. With check 0 the mask is ignored, and types 0 and 2 fail either
    // way.
    SetSetting(260, 0x6);
    struct Case {
        int fileType, mask, check, result;
    } cases[] = {{0, 0x2, 1, 0}, {2, 0x2, 0, 0}, {1, 0x1, 1, 0}, {1, 0x4, 1, 1}, {1, 0x1, 0, 1}, {1, 0, 0, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(IsRecFileAlarmStatus(c.fileType, c.mask, c.check), c.result)
            << c.fileType << " " << c.mask << " " << c.check;
    SetSetting(260, 0);
    // An empty setting turns the filter off: 0x1 shares no bit with 0, yet the file passes.
    EXPECT_EQ(IsRecFileAlarmStatus(1, 0x1, 1), 1);
}

// The texts that hold numbers, computed in the process's present locale.
std::vector<CString> NumberTexts() {
    std::vector<CString> out;
    for (int unit = 0; unit < 3; ++unit) {
        CConfigPlenvoINI::GetInstance()->UpdateIniInt(512, unit);
        out.push_back(FormatLiCheng2String(1234.5678, 1));
        out.push_back(FormatSpeedToString(88.25f));
    }
    // The function sets the unit and this setting itself, so two runs differ in nothing but the
    // locale. The changed settings stay behind until the next SetUp.
    CConfigPlenvoINI::GetInstance()->UpdateIniInt(213, 1);
    out.push_back(FormatGPSToStrEx(113500000, -22500000));
    int v = 1234567;
    out.push_back(GetLat(v));
    unsigned int fuel = 98765;
    out.push_back(FormatYouliang2String(fuel, 0));
    for (unsigned int kb : {999u, 5000u, 1024000u, 987654321u}) out.push_back(GetFlowTotalStr(kb));
    out.push_back(GetFileSize(123456789));
    return out;
}

TEST_F(DisplayFormat, DecimalCommaLocaleChangesNoNumber) {
    const std::vector<CString> plain = NumberTexts();
    // Checks one text against a written value, since the comparison below would also hold if both
    // runs were wrong in the same way.
    EXPECT_EQ(plain[0], u"1234.57 " + L(39037));

    DecimalCommaLocale locale;
    ASSERT_TRUE(locale.built()) << "localedef (package locales) is needed";
    ASSERT_TRUE(locale.set());
    const std::vector<CString> comma = NumberTexts();
    // Put back before the assertions, so a failed one cannot leave the test early with the comma
    // locale still in force.
    locale.Restore();

    // Shows that the comma was really in use; otherwise equal texts would prove nothing.
    ASSERT_EQ(locale.probe(), "1,50") << "the test locale must use a decimal comma";
    ASSERT_EQ(comma.size(), plain.size());
    for (size_t i = 0; i < plain.size(); ++i) EXPECT_EQ(comma[i], plain[i]) << i;
}

}  // namespace
