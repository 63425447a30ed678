/*
 * Picks language-text ids from an error code or from the server mode and fetches their strings; it
 * also formats GUIDs and tests whether a control is registered. GETErrorString searches a sorted
 * table, while GetLanguageStr settles a few terms in its own branches and takes the rest from
 * kTerms by rule. The GUID form of OnIsRegistOCX goes through ConvertGUID2Str to the string form.
 */
#include "Client/brenlow/model/text/LanguageTexts.h"

#include <algorithm>

#include "Client/brenlow/config/AlarmClientTests.h"
#include "Client/brenlow/config/ConfigPlenvoINI.h"
#include "Client/brenlow/config/HostCallbackTable.h"
#include "Client/brenlow/config/SvrVer.h"
#include "Client/brenlow/model/objects/RegistryLookup.h"
#include "Client/brenlow/model/objects/VehicleFunc.h"
#include "Client/brenlow/model/stores/AlarmStores.h"
#include "base/Language.h"
#include "base/PathHelpers.h"
#include "platform/registry.h"

namespace {

CString Lang(int id) { return GetLanguageInstance()->GetString(id); }

// Must stay ascending by code: the binary search in GETErrorString could miss a row out of order
// and show the unknown-error text instead.
constexpr langtexts::ErrorText kErrors[] = {
    {1, 10526},   {2, 10527},   {3, 10528},   {4, 10529},   {5, 10531},   {6, 10534},   {7, 10530},
    {21, 10542},  {22, 10545},  {23, 10544},  {24, 10554},  {25, 10555},  {26, 10556},  {28, 39925},
    {29, 40002},  {30, 40003},  {31, 40004},  {32, 40005},  {33, 40006},  {34, 40007},  {35, 39926},
    {36, 39927},  {37, 39928},  {38, 39929},  {39, 39930},  {40, 10573},  {41, 10572},  {45, 10578},
    {46, 10579},  {47, 10580},  {48, 10581},  {61, 10561},  {62, 10562},  {63, 10563},  {64, 10564},
    {81, 10541},  {82, 10114},  {84, 10577},  {101, 50007}, {102, 40008}, {103, 40009}, {104, 40010},
    {105, 40013}, {106, 10536}, {107, 40009}, {108, 40009}, {109, 10537}, {110, 31061},
};
// Also the text of code 6, so the wording alone does not tell that code from an unknown one.
constexpr int kUnknownError = 10534;

// How a term follows the server mode: people wording is people-only or the
// customer switch; the few terms with more choices are written out below.
enum Rule { kWording, kPeopleOnly, kAlways };
struct Term {
    int type;
    Rule rule;
    int people;
    int other;
};
constexpr Term kTerms[] = {
    {2, kWording, 11015, 39786},  {3, kWording, 11016, 39788},  {4, kWording, 69101, 39790},
    {6, kPeopleOnly, 39835, 27124}, {7, kPeopleOnly, 10048, 10045}, {8, kWording, 39534, 39532},
    {10, kWording, 16169, 16155}, {11, kWording, 10047, 10046}, {12, kWording, 39092, 39078},
    {13, kWording, 63048, 63024}, {14, kAlways, 30056, 30056},  {16, kWording, 63048, 19992},
    {17, kAlways, 10242, 10242},
};

}  // namespace

namespace langtexts {
const ErrorText* ErrorTable(size_t& count) {
    count = sizeof(kErrors) / sizeof(kErrors[0]);
    return kErrors;
}
}  // namespace langtexts

CString GETErrorString(int code) {
    const auto* end = std::end(kErrors);
    const auto* it = std::lower_bound(std::begin(kErrors), end, code,
                                      [](const langtexts::ErrorText& e, int c) { return e.code < c; });
    // The search stops at the first code not below the one asked for, so equality is still
    // checked: 27 lands on 28 and gives 10534. Codes above 110 reach the end, which must be tested
    // before the row is read.
    return Lang(it != end && it->code == code ? it->textId : kUnknownError);
}

CString IDIRErrorString(int code) { return Lang(10525) + GETErrorString(code); }

CString GetLanguageStr(int type) {
    const bool peopleOnly = IsOnlySupportSvrPeople() != 0;
    const bool customer = CConfigPlenvoINI::GetInstance()->ReadIniInt(1101) != 0;
    switch (type) {
    case 1:
        // People-only mode is tested before the customer switch, so it wins when both are on.
        if (peopleOnly) return Lang(11013);
        if (customer) return CString(u"Vennoral设备号");
        return Lang(IsSvrVerV7() ? 1001 : 39782);
    case 5:
        if (peopleOnly) return Lang(39834);
        if (customer) return CString(u"单位");
        return Lang(39789);
    case 9:
        // This version test outranks both people-only mode and the customer switch.
        if (CVersionsMgr::GetInstance()->IsVersions(3)) return Lang(39807);
        if (peopleOnly) return Lang(84312);
        if (customer) return CString(u"Vennoral信息");
        return Lang(82311);
    case 15:
        return Lang(IsTRASKELCustom() ? 85001 : 11003);
    default:
        break;
    }
    for (const Term& t : kTerms) {
        if (t.type != type) continue;
        // With only the customer switch on, type 2 gives 11015 but type 6 keeps 27124. kAlways
        // rows fall through to the second id, so both of theirs are equal.
        const bool people = t.rule == kWording ? (peopleOnly || customer) : t.rule == kPeopleOnly && peopleOnly;
        return Lang(people ? t.people : t.other);
    }
    return CString();
}

CString GetNotLevelAlarmTypeStr(int alarmType) {
    // A custom name wins; the general alarm text is formatted only when there is none.
    CString name = CAlarmCustomNameMgr::GetInstance()->FormatArmName(alarmType);
    if (!name.IsEmpty()) return name;
    return FormatAlarmString(0, alarmType, 4111);
}

CString GetShowNameByDevIDNO(const char* devIdno) {
    CVehicleFunc vehicle = registrylookup::FindVehicleFromDev(devIdno);
    return vehicle.IsValid() ? vehicle.GetDevStr(1, 0) : CString();
}

CString ConvertGUID2Str(const GUID& g) {
    CString s;
    // Written without braces because OnIsRegistOCX adds them when it builds the registry key.
    s.Format(u"%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", g.Data1, g.Data2, g.Data3, g.Data4[0],
             g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return s;
}

int OnIsRegistOCX(const WCHAR* clsid) {
    CString key;
    key.Format(u"CLSID\\{%s}\\InprocServer32", clsid ? clsid : u"");
    HKEY h = nullptr;
    if (RegOpenKeyW(HKEY_CLASSES_ROOT, key.GetString(), &h) != ERROR_SUCCESS) return 0;
    WCHAR path[260] = {};
    uint32_t size = sizeof(path) - sizeof(WCHAR);  // keeps the last character a zero
    // A null value name reads the key's default value, which holds the server's path. If that
    // value is missing, the zeroed buffer stays empty and the test of path[0] gives 0.
    RegQueryValueExW(h, nullptr, nullptr, nullptr, reinterpret_cast<uint8_t*>(path), &size);
    RegCloseKey(h);
    return path[0] && IsExistingFile(path) ? 1 : 0;
}

int OnIsRegistOCX(const GUID& guid) { return OnIsRegistOCX(ConvertGUID2Str(guid).GetString()); }
