/*
 * Formats raw record values as display text. The public unit and heading functions read the
 * setting and hand it to the functions in namespace display, which take it as an argument and so
 * give the same number for the same input. Words such as units and hemispheres come from the
 * language table through Text, and list texts are built up by AddStringStatus, which places the
 * separators.
 */
#include "Client/brenlow/model/text/DisplayFormat.h"

#include "Client/brenlow/config/ConfigPlenvoINI.h"
#include "base/Language.h"
#include "base/TimeHelpers.h"

namespace {

enum : int {
    kCfgCalibrationDirection = 204,
    kCfgMapTipAddendInfo = 213,
    kCfgRecOnlyDealCustomAlarm = 260,
    kCfgSpeedUnit = 512,
};

// The sector texts are eight consecutive ids, 20077 to 20084, reached by adding the sector number;
// 20085 directly after them is already another text.
enum : int {
    kTxtSectorFirst = 20077,
    kTxtNoPosition = 20085,
    kTxtNorth = 19802,
    kTxtSouth = 19801,
    kTxtEast = 19803,
    kTxtWest = 19804,
    kTxtFuelUnit = 39664,
    kTxtFileNormal = 27001,
    kTxtFileAlarm = 27002,
};

// Indexed by the value of setting 512, so the order of the rows is fixed. The divisor is the
// number of kilometres in one unit.
constexpr display::UnitTexts kUnits[] = {
    {1.0, 39037, 39033},       // kilometres
    {1.609344, 39036, 39034},  // miles
    {1.852, 39096, 39055},     // nautical miles
};

struct DurationUnit {
    unsigned int seconds;
    int textId;
};
// Runs from the largest unit to the smallest, as FormatSecondEx divides in this order and passes
// on the remainder. It also takes row 3 as the seconds unit.
constexpr DurationUnit kDurationUnits[] = {{86400, 80050}, {3600, 80051}, {60, 80052}, {1, 80053}};

CString Text(int id) {
    CLanguage* lang = GetLanguageInstance();
    return lang ? lang->GetString(id) : CString();
}

int Setting(int id) { return CConfigPlenvoINI::GetInstance()->ReadIniInt(id); }

// %lf prints six decimals, which is the full precision of the value: 22543210 gives "22.543210".
CString Degrees(int millionths) {
    CString s;
    s.Format(u"%lf", millionths / 1000000.0);
    return s;
}

// Zero belongs to neither side and gives id 0, which TextOrEmpty turns into an empty text.
int HemisphereId(int v, int positiveId, int negativeId) { return v > 0 ? positiveId : v < 0 ? negativeId : 0; }

CString TextOrEmpty(int id) { return id ? Text(id) : CString(); }

// The insertion rule of MFC's string formatting: "%" and a digit 1 to 9 take
// that argument, anything else is copied.
CString InsertArgs(const WCHAR* pattern, const int* args, int count) {
    CString out;
    if (!pattern) return out;
    for (const WCHAR* p = pattern; *p; ++p) {
        if (p[0] == u'%' && p[1] >= u'1' && p[1] <= u'9') {
            const int index = p[1] - u'1';
            // "%1/%2" with 3 and 4 gives "3/4". One digit is read, so "%12" is the first argument
            // followed by a "2". A placeholder without an argument is dropped, and the extra step
            // below skips its digit.
            if (index < count) out.AppendFormat(u"%d", args[index]);
            ++p;
        } else {
            out.AppendChar(*p);
        }
    }
    return out;
}

// Sector of a heading by the rounding formula; wide in 64 bits so no int
// heading overflows.
int SectorOf(int degrees) { return static_cast<int>(((static_cast<int64_t>(degrees) + 22) / 45) & 7); }

int CompareField(int a, int b) { return a > b ? 1 : a < b ? -1 : 0; }

}  // namespace

namespace display {

// The bounds test covers settings that have no row; both formatters answer the null with an empty
// text.
const UnitTexts* FindUnit(int unitSetting) {
    if (unitSetting < 0 || unitSetting >= static_cast<int>(sizeof kUnits / sizeof kUnits[0])) return nullptr;
    return &kUnits[unitSetting];
}

// With unit setting 1, 10 km is 10 / 1.609344 and prints as "6.21", followed by the unit text when
// withUnit is set.
CString FormatDistance(double km, int withUnit, int unitSetting) {
    CString s;
    const UnitTexts* unit = FindUnit(unitSetting);
    if (!unit) return s;
    s.Format(u"%0.2f", km / unit->divisor);
    if (withUnit) s.AppendFormat(u" %s", Text(unit->distanceId));
    return s;
}

CString FormatSpeed(float kmh, int unitSetting) {
    CString s;
    const UnitTexts* unit = FindUnit(unitSetting);
    if (!unit) return s;
    s.Format(u"%0.2lf %s", kmh / unit->divisor, Text(unit->speedId));
    return s;
}

// With calibration on, the heading is rounded to a sector: 100 gives 122 / 45 = 2, and 340 gives
// 362 / 45 = 8, which wraps to 0. With it off, a value of 0 to 7 is taken as a sector already, and
// anything else is rounded the same way, so the result stays within the eight texts.
int DirectionSector(int degrees, bool calibrate) {
    const int shown = calibrate ? SectorOf(degrees) : degrees;
    return shown >= 0 && shown <= 7 ? shown : SectorOf(degrees);
}

}  // namespace display

void AddSeparator(CString& text, const CString& sep) {
    if (text.IsEmpty()) return;
    // A text that already ends in the separator is left alone, so joins do not double it.
    if (text.GetLength() >= sep.GetLength() && text.Right(sep.GetLength()) == sep) return;
    text += sep;
}

// Joining "a" and then "b" with "," gives "a" and then "a,b". Skipping empty items first keeps a
// stray separator from being added for them.
void AddStringStatus(CString& text, const CString& item, const CString& sep) {
    if (item.IsEmpty()) return;
    AddSeparator(text, sep);
    text += item;
}

// Appends one line and ends it with a break, so repeated calls build up the tool tip row by row.
void FormatProStatus(CString& text, const CString& label, const CString& value) {
    text.AppendFormat(u"<span class =\"b\">%s:</span>%s<br/>", label, value);
}

void FormatProStatus(CString& text, const CString& label) {
    text.AppendFormat(u"<span class =\"b\">%s</span><br/>", label);
}

// Ends in spaces instead of a break, so the next fragment continues on the same row.
void FormatProStatusEx(CString& text, const CString& label, const CString& value) {
    text.AppendFormat(u"<span class =\"b\">%s:</span>%s&nbsp&nbsp&nbsp&nbsp&nbsp", label, value);
}

CString FormatStringInt(const WCHAR* pattern, int n) { return InsertArgs(pattern, &n, 1); }

CString FormatStringInt2(const WCHAR* pattern, int a, int b) {
    const int args[] = {a, b};
    return InsertArgs(pattern, args, 2);
}

CString FormatLiCheng2String(double km, int withUnit) {
    return display::FormatDistance(km, withUnit, Setting(kCfgSpeedUnit));
}

CString FormatSpeedToString(float kmh) { return display::FormatSpeed(kmh, Setting(kCfgSpeedUnit)); }

// Without whole, fuel counts hundredths: 1234 prints as 12.34. With it, the number is printed
// undivided.
CString FormatYouliang2String(unsigned int& fuel, int whole) {
    CString s;
    if (whole)
        s.Format(u"%d %s", fuel, Text(kTxtFuelUnit));
    else
        s.Format(u"%0.2f %s", fuel / 100.0, Text(kTxtFuelUnit));
    return s;
}

// With calibration off the heading comes back unchanged, so the result is a sector 0 to 7 only
// when the setting is on.
int GetGpsDirection(int degrees) { return Setting(kCfgCalibrationDirection) ? SectorOf(degrees) : degrees; }

CString FormatGpsDirection(int degrees) {
    return Text(kTxtSectorFirst + display::DirectionSector(degrees, Setting(kCfgCalibrationDirection) != 0));
}

CString GetFileSize(unsigned int bytes) {
    CString s;
    // The shift drops a partial kilobyte before the division: 1572864 bytes are 1536 KB and give
    // "1.500MB", while 1023 bytes give "0.000MB".
    s.Format(u"%.3fMB", (bytes >> 10) / 1024.0);
    return s;
}

CString GetFlowTotalStr(unsigned int kb) {
    CString s;
    // 1024000 KB is 1000 MB, so both limits switch at a thousand of the smaller unit, while the
    // division uses 1024. 2097152 KB prints as "2.000 GB".
    if (kb > 1024000)
        s.Format(u"%.3lf GB", (kb >> 10) / 1024.0);
    else if (kb > 1000)
        s.Format(u"%.3lf MB", kb / 1024.0);
    else
        s.Format(u"%d KB", kb);
    return s;
}

CString GetLang(int& v) { return Degrees(v); }
CString GetLat(int& v) { return Degrees(v); }
double GetDoubleLang(int& v) { return v / 1000000.0; }
double GetDoubleLat(int& v) { return v / 1000000.0; }
CString GetLangType(int lng) { return TextOrEmpty(HemisphereId(lng, kTxtEast, kTxtWest)); }
CString GetLatType(int lat) { return TextOrEmpty(HemisphereId(lat, kTxtNorth, kTxtSouth)); }

CString FormatGPSToStrEx(int lng, int lat) {
    // A zero in either coordinate counts as no position. The parameters are longitude first, but
    // the text has latitude first.
    if (lng == 0 || lat == 0) return Text(kTxtNoPosition);
    CString s;
    if (Setting(kCfgMapTipAddendInfo))
        s.Format(u"%s(%s),%s(%s)", Degrees(lat), GetLatType(lat), Degrees(lng), GetLangType(lng));
    else
        s.Format(u"%s,%s", Degrees(lat), Degrees(lng));
    return s;
}

SYSTEMTIME Vonvert2SystemTime(const _tagGPSTime& time) {
    SYSTEMTIME st;
    UnpackGPSTime(&st, time);
    return st;
}

int CompareGPSTimeEx(const _tagGPSTime& a, const _tagGPSTime& b) {
    const int fa[] = {a.GetYearField(), a.GetMonth(), a.GetDay(), a.GetHour(), a.GetMinute(), a.GetSecond()};
    const int fb[] = {b.GetYearField(), b.GetMonth(), b.GetDay(), b.GetHour(), b.GetMinute(), b.GetSecond()};
    for (int i = 0; i < 6; ++i)
        if (int c = CompareField(fa[i], fb[i])) return c;
    return 0;
}

CString FormatGpsTime(const _tagGPSTime& time) {
    if (time.IsNoTime()) return CString();
    return FormatSystemTime(Vonvert2SystemTime(time));
}

CString FormatGpsTimeNotYear(const _tagGPSTime& time) {
    CString s;
    s.Format(u"%02d-%02d %02d:%02d:%02d", time.GetMonth(), time.GetDay(), time.GetHour(), time.GetMinute(),
             time.GetSecond());
    return s;
}

CString FormatSystemTime(const SYSTEMTIME& st) {
    CString s;
    s.Format(u"%04d-%02d-%02d %02d:%02d:%02d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
    return s;
}

CString FormatSystemTimeEx(const SYSTEMTIME& st, int flag) {
    CString s;
    if (flag == 0) s.Format(u"%04d-%02d-%02d", st.wYear, st.wMonth, st.wDay);
    return s;
}

CString FormatSecond(int seconds) {
    // The remainder of a negative count is negative in C++, so a day is added: -1 becomes 86399
    // and prints "23:59:59". 90061 loses its full day and prints "01:01:01".
    int day = seconds % 86400;
    if (day < 0) day += 86400;
    CString s;
    s.Format(u"%02d:%02d:%02d", day / 3600, day / 60 % 60, day % 60);
    return s;
}

CString FormatSecondEx(unsigned int seconds) {
    CString out;
    // Zero is handled apart because the loop below skips every unit for it and would return an
    // empty text.
    if (seconds == 0) {
        const CString unit = Text(kDurationUnits[3].textId);
        out.Format(unit.GetLength() == 1 ? u"%d%s" : u"%d %s", 0, unit);
        return out;
    }
    unsigned int remaining = seconds;
    for (const DurationUnit& u : kDurationUnits) {
        // Units with a zero count are left out: 3605 shows one hour and five seconds, without
        // minutes.
        if (remaining < u.seconds) continue;
        const unsigned int count = remaining / u.seconds;
        remaining %= u.seconds;
        const CString unit = Text(u.textId);
        CString part;
        // A one-character unit is joined without spaces, as in "1h5s"; longer ones get a space
        // before the unit and between the parts.
        if (unit.GetLength() == 1) {
            out.AppendFormat(u"%d%s", count, unit);
        } else {
            part.Format(u"%d %s", count, unit);
            AddStringStatus(out, part, CString(u" "));
        }
    }
    return out;
}

CString FormatSecondEx(unsigned int seconds, const WCHAR* /*unused*/) { return FormatSecondEx(seconds); }

CString GetFileType(int fileType) {
    if (fileType == 0) return Text(kTxtFileNormal);
    if (fileType == 1) return Text(kTxtFileAlarm);
    return CString();
}

int IsRecFileAlarmStatus(int fileType, int alarmMask, int checkSetting) {
    if (fileType != 1) return 0;
    if (checkSetting) {
        const int custom = Setting(kCfgRecOnlyDealCustomAlarm);
        // A custom mask of 0 filters nothing. With mask 6, an alarm mask of 2 shares a bit and
        // counts, while 1 does not.
        if (custom != 0 && (alarmMask & custom) == 0) return 0;
    }
    return 1;
}

CString GetVRKey(int a, int b, int c) {
    CString s;
    s.Format(u"%d-%d-%d", a, b, c);
    return s;
}

CString GetVRKey(const _tagPreviewParam_S& param) {
    return GetVRKey(param.GetFirst(), param.GetSecond(), param.GetThird());
}

CString GetFileName(const CString& path) {
    int cut = path.ReverseFind(u'\\');
    // "/" is tried when the path has no "\". If neither is found, cut is -1 and Mid(0) keeps the
    // whole text.
    if (cut < 0) cut = path.ReverseFind(u'/');
    CString name = path.Mid(cut + 1);
    name.Replace(u'\\', u'-');
    // "12:30.grec" becomes "12-30.grec", since a Windows file name cannot contain a colon.
    name.Replace(u':', u'-');
    return name;
}
