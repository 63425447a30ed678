/*
 * Turns numeric codes and measurements of alarms, records, plates and devices into labelled
 * display texts. Most functions look a code up in one of the constant row tables and fetch the
 * text by id; the small helpers below differ mainly in what an unlisted code gives, which is an
 * empty text, a fallback text or the number itself. Marker names are the exception: they are built
 * once and then served from memory. The tables are also listed in kFamilies, so that checks can
 * walk through them.
 */
#include "Client/brenlow/model/text/FormatStringMgr.h"

#include <array>
#include <mutex>

#include "Client/brenlow/model/objects/ObjectHelpers.h"
#include "Client/brenlow/model/objects/RegistryLookup.h"
#include "Client/brenlow/model/objects/VehicleFunc.h"
#include "Client/brenlow/model/text/DisplayFormat.h"

namespace {

using objhelp::Text;

// Active-safety details.
constexpr int kRoadFlagData = 32401, kFrontSpeed = 32402, kFrontDistance = 32403, kDeviation = 32404,
              kRoadFlagType = 32405, kFatigue = 32411, kBattery = 32412, kTirePos = 32424, kTireAlarmBase = 32416,
              kTirePressure = 32430, kTireTemperature = 32431, kDriverIdOther = 32427, kDriverIdNone = 32426,
              kSimilscore = 32429, kCloseEye = 32432, kYawn = 32433, kConsecutive = 32434, kBlood = 32435,
              kHeart = 32436, kChuanTime = 32453, kChuanG = 32454, kChuanSpeed = 32455, kChuanRpm = 32456,
              kOverSpeed = 32100, kOverSpeedLimit = 32458, kOverSpeedLimit2 = 32460, kRoadType = 62201;

// LabelledKind reads this table and kSigns, so an unlisted code is shown by its number behind the
// label.
constexpr CodeText kSides[] = {{1, 32414}, {2, 32415}};
constexpr CodeText kSigns[] = {{1, 35220}, {2, 35221}, {3, 35222}};
constexpr CodeText kCoverStates[] = {{0, 39561}, {1, 39560}};
constexpr CodeText kRoadTypes[] = {{1, 62203}, {2, 62204}, {3, 62205}, {4, 62206},
                                   {5, 62207}, {6, 62208}, {7, 62209}};

// Record, file and direction texts; codes without a row take the family's other text.
constexpr CodeText kRunDirs[] = {{0, 31092}};
// Stands for every code but 0, the single row above.
constexpr int kRunDirOther = 31093;
constexpr CodeText kAutoStations[] = {{0, 31094}};
constexpr int kAutoStationOther = 31095;
constexpr CodeText kRecTypes[] = {{1, 27002}};
constexpr int kRecTypeOther = 27001;
constexpr CodeText kGpsFileTypes[] = {{1, 27065}, {2, 27066}, {4, 33023}, {5, 84257}};
constexpr CodeText kNetworkTypes[] = {{0, 84505}, {1, 84507}, {2, 27113}, {3, 84506}};
// FormatWeekString looks up v % 7, so 8 uses row 1. A negative v that is not a multiple of 7
// leaves a negative remainder, finds no row and gives an empty text.
constexpr CodeText kWeekDays[] = {{0, 80109}, {1, 80103}, {2, 80104}, {3, 80105},
                                  {4, 80106}, {5, 80107}, {6, 80108}};

// Plate colours and supervision alarms; the unknown text stands for every unlisted code.
constexpr int kUnknownText = 84263;
// The codes are unique but the text ids are not: 6, 93 and 224 share 84270, and 8 and 91 share
// 84271. FindCodeText returns the first match, so a repeated code would hide its later row.
constexpr CodeText kPlateColors[] = {{1, 84265},  {2, 84264},  {3, 84266},  {4, 84268},  {5, 84269},
                                     {6, 84270},  {8, 84271},  {91, 84271}, {92, 84272}, {93, 84270},
                                     {94, 84273}, {224, 84270}, {225, 84276}};
constexpr CodeText kWarnSources[] = {{1, 33242}, {2, 33243}, {3, 33244}};
constexpr CodeText kWarnTypes[] = {{1, 31013},  {2, 33245},  {3, 33246},  {4, 33247},  {5, 33248},
                                   {6, 33249},  {7, 33250},  {8, 33251},  {9, 33252},  {10, 33253},
                                   {11, 33254}, {12, 33255}, {13, 33256}};
constexpr CodeText kWarnClasses[] = {{0, 33257}, {1, 33258}};

// Device control: 13 and 14 are formed apart, the other listed kinds are plain texts.
constexpr CodeText kDevCtrlTypes[] = {{1, 16070},  {2, 16071},  {3, 16072},  {4, 16073},  {5, 16074},
                                      {6, 16075},  {7, 64100},  {8, 64101},  {9, 64102},  {10, 64103},
                                      {15, 64109}, {16, 39079}, {17, 39080}, {18, 20036}, {23, 16082}};
constexpr int kDevCtrlOn = 64104, kDevCtrlOff = 64105, kDevCtrlNumbered = 64108;
constexpr CodeText kVideoReasons[] = {{1, 82052}, {2, 82051}};

// The codes double as indexes into MarkerNames, which has 13 entries. A code above 12 would write
// past its end unless the array and the range test in GetMarkerTypeName grow with it.
constexpr CodeText kMarkerTypes[] = {{1, 69419}, {2, 69420}, {3, 69421},  {4, 69422},  {5, 69423},  {6, 69424},
                                     {7, 69425}, {8, 69426}, {9, 69427}, {10, 69434}, {11, 69435}, {12, 69428}};

// Takes the table's name as text and its length by sizeof, which needs the array itself and not a
// pointer to it. A new table is seen by the checks once it is added to the list below.
#define FAMILY(rows) {#rows, rows, sizeof(rows) / sizeof(rows[0])}
constexpr CodeTextFamily kFamilies[] = {
    FAMILY(kSides),        FAMILY(kSigns),       FAMILY(kCoverStates),  FAMILY(kRoadTypes),   FAMILY(kRunDirs),
    FAMILY(kAutoStations), FAMILY(kRecTypes),    FAMILY(kGpsFileTypes), FAMILY(kNetworkTypes), FAMILY(kWeekDays),
    FAMILY(kPlateColors),  FAMILY(kWarnSources), FAMILY(kWarnTypes),    FAMILY(kWarnClasses), FAMILY(kDevCtrlTypes),
    FAMILY(kVideoReasons), FAMILY(kMarkerTypes),
};
#undef FAMILY

// The text of the code's row; empty when there is none.
template <size_t N>
CString RowText(const CodeText (&rows)[N], int code) {
    // 0 serves as the mark for "no row", so no row may use 0 as its text id.
    int id = FindCodeText(rows, code);
    return id ? Text(id) : CString();
}

template <size_t N>
CString RowTextOr(const CodeText (&rows)[N], int code, int otherId) {
    // Suits families where every code must show something, as the fallback id takes the place of
    // the missing row.
    int id = FindCodeText(rows, code);
    return Text(id ? id : otherId);
}

// form must take the label text first and the int second; with "%s:%d%%" and 80 the label is
// followed by ":80%".
CString LabelInt(int label, const WCHAR* form, int v) {
    CString s;
    s.Format(form, Text(label), v);
    return s;
}

CString LabelText(int label, const CString& value) {
    CString s;
    s.Format(u"%s:%s", Text(label), value);
    return s;
}

// As with LabelInt, the order in form is fixed: the label text, then a double.
CString LabelDouble(int label, const WCHAR* form, double v) {
    CString s;
    s.Format(form, Text(label), v);
    return s;
}

CString UnknownCode(int v) {
    CString s;
    s.Format(u"Unknown[%d]", v);
    return s;
}

template <size_t N>
CString LabelledKind(int label, const CodeText (&rows)[N], int v) {
    // The label is kept for an unlisted code: 3 in kSides gives the label followed by
    // ":Unknown[3]".
    int id = FindCodeText(rows, v);
    return LabelText(label, id ? Text(id) : UnknownCode(v));
}

CString Speed(double kmh) { return FormatSpeedToString(static_cast<float>(kmh)); }

// Entries 2 to 5 under the zone wording of setting 1103.
constexpr const char16_t* kZoneNames[] = {u"一级区域", u"二级区域", u"三级区域", u"绿色围栏"};

using MarkerNames = std::array<CString, 13>;

// Built once for the process; destroyed with the library.
const MarkerNames& MarkerTable() {
    static MarkerNames names;
    static std::once_flag built;
    // call_once lets several threads ask at the same time while one of them builds the table. The
    // language texts and setting 1103 are read at that moment, so a later change of either does
    // not reach these names.
    std::call_once(built, [] {
        for (const CodeText& r : kMarkerTypes) names[static_cast<size_t>(r.code)] = Text(r.textId);
        // Runs after the table texts are in place, because it replaces four of them: i = 0
        // overwrites type 2 and i = 3 overwrites type 5.
        if (objhelp::Setting(1103))
            for (size_t i = 0; i < 4; ++i) names[i + 2] = kZoneNames[i];
    });
    return names;
}

}  // namespace

namespace FormatStringMgr {

CString FormatSBRoadFlagData(int v) { return LabelInt(kRoadFlagData, u"%s:%d", v); }
// Goes through the speed formatter, so the number and unit follow the user's unit setting.
CString FormatSBFrontVehiSpeed(int v) { return LabelText(kFrontSpeed, Speed(v)); }
// In 64 bits: a hostile tenth count must not overflow the product.
CString FormatSBFrontVehiDistince(int v) {
    CString s;
    // A count of 15 prints as 1500 (ms).
    s.Format(u"%s:%lld (ms)", Text(kFrontDistance), static_cast<long long>(v) * 100);
    return s;
}
CString FormatSBDeviationType(int v) { return LabelledKind(kDeviation, kSides, v); }
CString FormatSBRoadFlagType(int v) { return LabelledKind(kRoadFlagType, kSigns, v); }
CString FormatSBFatigueDegree(int v) { return LabelInt(kFatigue, u"%s:%d", v); }
CString FormatSBBatteryPower(int v) { return LabelInt(kBattery, u"%s:%d%%", v); }
CString FormatSBTirePos(int v) { return LabelInt(kTirePos, u"%s:%d", v); }
CString FormatSBTireAlarmType(int v) {
    CString out;
    // Each of the low eight bits has its own text, ids 32416 to 32423: 5 joins the texts 32416 and
    // 32418 with a comma. The loop must stop at bit 7, since 32424 is the tire position label.
    for (int bit = 0; bit < 8; ++bit)
        if (v & (1 << bit)) AddStringStatus(out, Text(kTireAlarmBase + bit), u",");
    return out;
}
CString FormatSBTirePressure(int v) { return LabelInt(kTirePressure, u"%s:%d (Kpa)", v); }
CString FormatSBTireTemperature(int v) { return LabelInt(kTireTemperature, u"%s:%d (℃)", v); }
CString FormatSBDriverIdentificationType(int v) { return Text(v ? kDriverIdOther : kDriverIdNone); }
// The score comes in hundredths of a percent: 8550 prints as 85.50%.
CString FormatSBSimilscore(int v) { return LabelDouble(kSimilscore, u"%s:%.2lf%%", v / 100.0); }
CString FormatCloseEyeTime(int v) { return LabelInt(kCloseEye, u"%s:%d", v); }
CString FormatYawnNum(int v) { return LabelInt(kYawn, u"%s:%d", v); }
CString FormatConsecutiveNum(int v) { return LabelInt(kConsecutive, u"%s:%d", v); }
// 0 gives an empty text without a label, and AddStringStatus then skips the item in a list. The
// heart value below follows the same rule.
CString FormatDriverBlood(int v) { return v ? LabelInt(kBlood, u"%s:%d%%", v) : CString(); }
CString FormatDriverHeart(int v) { return v ? LabelInt(kHeart, u"%s:%d", v) : CString(); }
CString FormatTlCoverStatus(int v) { return RowText(kCoverStates, v); }
CString FormatChuanTimeThreshold(int v) {
    // The threshold is in seconds and is split into units, so 65 shows one minute and five
    // seconds.
    return LabelText(kChuanTime, FormatSecondEx(static_cast<unsigned int>(v)));
}
CString FormatChuanAlramThreshold1(int v, int kind) {
    // kind decides what the number means. Above 2 it is a speed in km/h; otherwise it is
    // hundredths of a G, and 45 prints as "0.45 G".
    return kind > 2 ? LabelText(kChuanSpeed, Speed(v)) : LabelDouble(kChuanG, u"%s:%.2lf G", v / 100.0);
}
CString FormatChuanAlramThreshold2(int v, int kind) {
    // Kinds up to 2 have no second threshold text.
    return kind > 2 ? LabelInt(kChuanRpm, u"%s:%d RPM", v) : CString();
}
CString FormatSbOverSpeed(int speed, int which, int limit, int) {
    // speed is in tenths of km/h while limit is in whole km/h: 805 is shown as 80.5 km/h in the
    // chosen unit.
    CString out = LabelText(kOverSpeed, Speed(speed / 10.0));
    CString limitText = Speed(limit);
    // which is a bit mask: 1 adds the first limit label, 2 the second and 3 both, with the same
    // limit value behind each.
    if (which & 1) AddStringStatus(out, LabelText(kOverSpeedLimit, limitText), u",");
    if (which & 2) AddStringStatus(out, LabelText(kOverSpeedLimit2, limitText), u",");
    return out;
}
CString FormatRoadType(int v) {
    int id = FindCodeText(kRoadTypes, v);
    // An unlisted road type gives no text at all, not a label with nothing behind it.
    return id ? LabelText(kRoadType, Text(id)) : CString();
}

// Every value but 1 means "grec", including an unset 0.
CString FormatRecFormat(int v) { return v == 1 ? CString(u"mp4") : CString(u"grec"); }
CString GetCurrRecFormat() { return FormatRecFormat(objhelp::Setting(477)); }
CString GetRunDir(int v) { return RowTextOr(kRunDirs, v, kRunDirOther); }
CString GetAutoStation(int v) { return RowTextOr(kAutoStations, v, kAutoStationOther); }
CString GetRecTypeStr(int v) { return RowTextOr(kRecTypes, v, kRecTypeOther); }
CString GetGpsFileTypeStr(int v) {
    // Codes without a row show their number: 3 is not in the table and gives "Type:3".
    if (int id = FindCodeText(kGpsFileTypes, v)) return Text(id);
    CString s;
    s.Format(u"Type:%d", v);
    return s;
}
CString GetNetWorkStatus(int v) {
    int id = FindCodeText(kNetworkTypes, v);
    return id ? Text(id) : CString(u"unknow net type");
}
// C++'s % already keeps the sign of the dividend.
CString FormatWeekString(int v) { return RowText(kWeekDays, v % 7); }

CString GetColorByIndex(int v) { return RowTextOr(kPlateColors, v, kUnknownText); }
CString GetColorByDevIDNO(const char* devIdno) {
    // The colour is read from the vehicle that the device belongs to; when no valid vehicle is
    // found the text is empty, not the unknown text of GetColorByIndex.
    CVehicleFunc vehicle = registrylookup::FindVehicleFromDev(devIdno);
    return vehicle.IsValid() ? vehicle.GetDevStr(26, 0) : CString();
}
CString GetWarnSrc(int v) { return RowTextOr(kWarnSources, v, kUnknownText); }
CString GetWarnType(int v) { return RowTextOr(kWarnTypes, v, kUnknownText); }
// Unlike source and type, an unlisted class gives an empty text.
CString GetWarnClass(int v) { return RowText(kWarnClasses, v); }

CString GetDevCtrlTypeStr(int type, int v) {
    // v matters for types 13 and 14 alone: here it selects on or off, and below it is a number
    // counted from 0.
    if (type == 13) return Text(v ? kDevCtrlOn : kDevCtrlOff);
    if (type == 14) {
        CString s;
        // Shown counting from 1, so v = 0 prints 1. The sum is made in 64 bits because INT_MAX + 1
        // would overflow an int.
        s.Format(u"%s %lld", Text(kDevCtrlNumbered), static_cast<long long>(v) + 1);
        return s;
    }
    return RowText(kDevCtrlTypes, type);
}
CString GetEnableVideoReason(int v) { return RowText(kVideoReasons, v); }

CString GetMarkerTypeName(int type) {
    // Tested before the table is touched: it keeps the index inside the array and gives the combo
    // box entry -1 its empty caption.
    if (type < 1 || type > 12) return CString();
    return MarkerTable()[static_cast<size_t>(type)];
}

}  // namespace FormatStringMgr

namespace formattext {
// The result points to constant data that lives as long as the library, so the caller does not
// free it; count gives the number of families.
const CodeTextFamily* Families(size_t& count) {
    count = sizeof(kFamilies) / sizeof(kFamilies[0]);
    return kFamilies;
}
}  // namespace formattext
