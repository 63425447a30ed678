// The vehicle's texts and the questions answered from its client record.
#include <cmath>
#include <cstdlib>

#include "Client/brenlow/config/ConfigPlenvoINI.h"
#include "Client/brenlow/config/SvrVer.h"
#include "Client/brenlow/model/objects/ObjectHelpers.h"
#include "Client/brenlow/model/objects/PendingServices.h"
#include "Client/brenlow/model/objects/RegistryLookup.h"
#include "Client/brenlow/model/objects/VehicleBase.h"
#include "Client/brenlow/model/text/DisplayFormat.h"
#include "base/Language.h"
#include "base/TimeHelpers.h"
#include "platform/string.h"
#include "platform/time.h"

namespace {

enum : int {
    kSettingShowPlate = 917,
    // How long, in milliseconds, a kept address or city outlives failed lookups; see
    // StaleTextExpired.
    kAddressStaleMs = 60000,
};

using objhelp::Text;

// Names shown to the user count from 1, so index 0 gives 1. The addition is done unsigned, where
// the largest index wraps to 0 instead of overflowing a signed int.
int OneBased(unsigned i) { return static_cast<int>(i + 1u); }

CString Paired(const CString& a, const CString& b) {
    CString s;
    s.Format(u"%s(%s)", a.GetString(), b.GetString());
    return s;
}

// Where SetVehicleLongStr puts a text: a range of indexes onto an array
// of the client record.
enum class LongStrField { kChnName, kIoInName, kSensorName, kText, kPeopleName, kLinesOperation, kInstall };
// Both ends of the range are inclusive, and index n of a row lands at slot + (n - first).
struct LongStrRow {
    int first;
    int last;
    LongStrField field;
    int slot;  // index of the first entry in its array
};
// The ranges must not overlap, because the first matching row wins. Indexes 39 to 48 and 53 belong
// to no row, so texts sent for them are dropped. A changed range must still fit the array it
// fills, as SetVehicleLongStr makes no other bounds check.
constexpr LongStrRow kLongStrRows[] = {
    {1, 16, LongStrField::kChnName, 0},
    {17, 32, LongStrField::kIoInName, 0},
    {33, 38, LongStrField::kSensorName, 0},
    {49, 52, LongStrField::kText, 0},         // T1-T4
    {54, 55, LongStrField::kText, 5},         // T6, T7
    {56, 56, LongStrField::kPeopleName, 0},
    {1000, 1000, LongStrField::kLinesOperation, 0},
    {1001, 1008, LongStrField::kInstall, 0},  // see kInstallOrder
};
// 1001 to 1008: the second texts of pairs 0-3, then their first texts.
constexpr int kInstallOrder[] = {1, 3, 5, 7, 0, 2, 4, 6};
// Install pair p: its first text at 2p, its second at 2p + 1.
constexpr int InstallSlot(int pair, int second) { return pair * 2 + (second ? 1 : 0); }
// The readers cover pairs 0 to 4, so strInstall is read up to slot 9.
constexpr int kInstallPairs = 5;

}  // namespace

// --- names ----------------------------------------------------------------

CString CVehicleBase::GetShowName() { return IsOnlySupportSvrPeople() ? GetPeopleName() : GetVehiName(); }
CString CVehicleBase::GetVehiName() { return InfoField(m_info.strVehiName); }

// The index has to be below both the record's channel count and the array size; otherwise, or when
// the stored name is empty, the name is built from language text 10004 and the number. Index 0
// then gives that text followed by 1.
CString CVehicleBase::GetChnName(unsigned i) {
    CString name;
    ReadInfo([&](const _tagGPSDevInfoClient& r) {
        if (i < r.cChnCount && i < static_cast<unsigned>(_tagGPSDevInfoClient::kChnNames)) name = r.strChnName[i];
    });
    if (name.IsEmpty()) name.Format(u"%s%d", Text(10004).GetString(), OneBased(i));
    return name;
}

CString CVehicleBase::GetExtStr1() { return CString(); }
CString CVehicleBase::GetExtStr2() { return CString(); }

// Unlike GetChnName, this checks the array size but not the vehicle's own input count, so a name
// stored past cIoInCount is still returned. The built name has a space before the number: index 0
// gives "IO_ 1".
CString CVehicleBase::GetIOInName(unsigned i) {
    CString name;
    if (i < static_cast<unsigned>(_tagGPSDevInfoClient::kIoInNames)) name = InfoField(m_info.strIoInName[i]);
    if (name.IsEmpty()) name.Format(u"%s %d", u"IO_", OneBased(i));
    return name;
}

int CVehicleBase::GetIOInCount() { return InfoField(m_info.cIoInCount); }

// A sensor of type 4 takes language text 20090 in place of its stored name. An index out of range
// leaves the type at -1 and the name empty, which leads to the numbered name.
CString CVehicleBase::GetSensorName(unsigned i) {
    CString name;
    int type = -1;
    ReadInfo([&](const _tagGPSDevInfoClient& r) {
        if (i >= r.cSensorCount || i >= static_cast<unsigned>(_tagGPSDevInfoClient::kSensors)) return;
        type = r.nSensorType[i];
        name = r.strSensorName[i];
    });
    if (type == 4) name = Text(20090);  // the language text, outside the record lock
    if (name.IsEmpty()) name.Format(u"%s%d", Text(39600).GetString(), OneBased(i));
    return name;
}

CString CVehicleBase::GetVehiText1() { return InfoField(m_info.strText[0]); }
CString CVehicleBase::GetVehiText2() { return InfoField(m_info.strText[1]); }
CString CVehicleBase::GetVehiText3() { return InfoField(m_info.strText[2]); }
CString CVehicleBase::GetVehiText4() { return InfoField(m_info.strText[3]); }
// Text n sits at index n - 1, so this is entry 5, the one SetVehicleLongStr fills for index 54.
CString CVehicleBase::GetVehiText6() { return InfoField(m_info.strText[5]); }
CString CVehicleBase::GetVehiText7() { return InfoField(m_info.strText[6]); }

CString CVehicleBase::GetColorStr() { return pendingservices::GetColorByIndex(InfoField(m_info.cColorIndex)); }

// A people-only vehicle shows its people name without a colour. For the others a non-zero setting
// gives "name(colour)", and zero gives the name alone.
CString CVehicleBase::GetShowNameColor() {
    if (IsOnlySupportSvrPeople()) return GetPeopleName();
    if (CConfigPlenvoINI::GetInstance()->ReadIniInt(kSettingShowPlate) != 0) return Paired(GetShowName(), GetColorStr());
    return GetShowName();
}

// Under version 3 the device list stands alone; otherwise it follows the shown name in brackets.
CString CVehicleBase::GetShowNameDevs() {
    if (IsOnlySupportSvrPeople()) return GetPeopleName();
    if (CVersionsMgr::GetInstance()->IsVersions(3)) return GetDevIDNOList();
    return Paired(GetShowName(), GetDevIDNOList());
}

// A null dev means the main device, and the text is empty if there is none. The device-list lock
// is held from the search until the IDNO has been read, so the device found cannot leave the list
// in between.
CString CVehicleBase::GetShowNameByDev(CDevBase* dev) {
    if (IsOnlySupportSvrPeople()) return GetPeopleName();
    CAutoSpinLock hold(&m_devLock);
    if (!dev) dev = FindMainDevice();
    if (!dev) return CString();
    return Paired(GetShowName(), dev->GetDevIDNO());
}

// --- online and status texts ---------------------------------------------

CString CVehicleBase::TwoDeviceOnlineText(int onlineTextId) {
    // The caller holds m_devLock and has checked that there are exactly two devices with one of
    // them online. With device 0 offline and device 1 online, on is device 1, and the text reads
    // "online(IDNO 1),offline(IDNO 0)", the first word coming from onlineTextId.
    CDevBase* on = m_devices[0]->GetOnline() ? m_devices[0] : m_devices[1];
    CDevBase* off = on == m_devices[0] ? m_devices[1] : m_devices[0];
    CString s;
    s.Format(u"%s(%s),%s(%s)", Text(onlineTextId).GetString(), on->GetDevIDNO().GetString(),
             Text(19994).GetString(), off->GetDevIDNO().GetString());
    return s;
}

// An expired service hides the online state altogether. With two devices that differ, both are
// named; if they agree, one plain text is enough. An empty device list ends at text 19994.
CString CVehicleBase::GetOnlineStr() {
    if (IsServiceExpired()) return Text(32102);
    CAutoSpinLock hold(&m_devLock);
    if (m_devices.size() == 1) return Text(m_devices[0]->GetOnline() ? 20012 : 19994);
    if (m_devices.size() == 2) {
        const bool a = m_devices[0]->GetOnline() != 0, b = m_devices[1]->GetOnline() != 0;
        if (a != b) return TwoDeviceOnlineText(20012);
        return Text(a ? 20012 : 19994);
    }
    return Text(19994);
}

// The order sets the priority: expired service, then offline, then an alarm on the main device,
// then the plain online text.
CString CVehicleBase::GetStatusStr() {
    if (IsServiceExpired()) return Text(32102);
    if (!GetOnline()) return Text(19994);
    // GetOnlineStr takes m_devLock again while it is held here, so the lock must allow re-entry by
    // the same thread.
    CAutoSpinLock hold(&m_devLock);
    CDevBase* main = FindMainDevice();
    if (main && pendingservices::IsAlarmStatus(main)) {
        // When just one of two devices is online, the alarm text replaces the online word and the
        // offline device is still named.
        if (m_devices.size() == 2 && (m_devices[0]->GetOnline() != 0) != (m_devices[1]->GetOnline() != 0))
            return TwoDeviceOnlineText(19993);
        return Text(19993);
    }
    return GetOnlineStr();
}

// --- address and city ------------------------------------------------------

void CVehicleBase::SetGPSAddress(const CString& address) { m_address = address; }
void CVehicleBase::SetGPSCity(const CString& city) { m_city = city; }

// The first call starts the clock and answers false; later calls answer false until the period has
// passed, then true once, which also stops the clock. Started at tick 5000, it expires around
// 65000. A stamp of 0 means stopped, so a tick count that happens to be 0 is stored as 1.
bool CVehicleBase::StaleTextExpired() {
    if (m_addressStaleTick == 0) {
        const DWORD now = GetTickCount();
        m_addressStaleTick = now ? now : 1;
        return false;
    }
    if (!IsTickElapsed(m_addressStaleTick, kAddressStaleMs)) return false;
    m_addressStaleTick = 0;
    return true;
}

// A successful lookup replaces the kept address and city. A failed one goes on showing the old
// address until StaleTextExpired answers true, so a short gap in the lookups does not make the
// text flicker. With no address kept, the coordinates themselves are returned.
CString CVehicleBase::GetGPSAddress() {
    _GPSVehicleState st;
    CopyVehiRunning(&st);
    const int lng = st.GetGps().GetLongitude(), lat = st.GetGps().GetLatitude();
    CString address, city;
    if (pendingservices::GetGPSAddressCity(lng, lat, address, city)) {
        m_address = address;
        m_city = city;
        // Stopping the clock gives the next run of failures its full period. The emptiness test
        // below comes first so that the clock does not start when there is nothing to expire.
        m_addressStaleTick = 0;
    } else if (!m_address.IsEmpty() && StaleTextExpired()) {
        m_address.Empty();
        m_city.Empty();
    }
    if (!m_address.IsEmpty()) return m_address;
    return FormatGPSToStrEx(lng, lat);
}

// The result is the city of this lookup or text 20085; the kept m_city is not returned. The stale
// clock is the one GetGPSAddress uses, so a failure in either method can start it for both.
CString CVehicleBase::GetGPSCity() {
    _GPSVehicleState st;
    CopyVehiRunning(&st);
    CString city;
    if (!pendingservices::GetGPSCityEx(st.GetGps().GetLongitude(), st.GetGps().GetLatitude(), city) &&
        !m_city.IsEmpty() && StaleTextExpired())
        m_city.Empty();
    return city.IsEmpty() ? Text(20085) : city;
}

int CVehicleBase::GetParseAddressState() { return m_parseAddressState; }
void CVehicleBase::SetParseAddressState(int state) { m_parseAddressState = state; }

// The third failure in a row empties the address. The counter keeps running after that, so each
// further failure empties it again until a success sets the count back to 0.
void CVehicleBase::SetParseAddressSuc(int ok) {
    if (ok) {
        m_parseFailures = 0;
        return;
    }
    if (++m_parseFailures > 2) m_address.Empty();
}

// --- disk and record checks ------------------------------------------------

int CVehicleBase::IsDiskAlarm(CString& text) {
    text.Empty();
    if (!GetOnline() || !FindVideoDevice()) return 0;
    const int result = pendingservices::ParseIsDiskAlarm(this, text);
    return text.IsEmpty() ? 0 : result;
}

int CVehicleBase::IsNoRecord(CString& text) {
    text.Empty();
    if (!GetOnline() || !FindVideoDevice()) return 0;
    return pendingservices::ParseIsNoRecord(this, text);
}

// --- declaration, driver, state-ex ----------------------------------------

CString CVehicleBase::GetEleDeclaration() { return m_declaration; }

// The gathered ANSI bytes are dropped too, so a continuation that follows is not joined to an
// older text.
void CVehicleBase::SetEleDeclaration(const CString& text) {
    m_declarationBuffer.clear();
    m_declaration = text;
}

// With more at 0 the part replaces the buffer; the first call after that with a non-zero more
// appends its part, and further non-zero calls add nothing. So "AB" with 0, then "CD" with 1,
// gives "ABCD", and repeating "CD" changes nothing. The declaration and the compressed data share
// the buffer and the flag, so the pieces of one text must not be interleaved with those of the
// other.
void CVehicleBase::AssembleAnsi(const char* text, int more, CString& target) {
    const std::string part = text ? text : "";
    if (more == 0) {
        m_declarationMore = 0;
        m_declarationBuffer = part;
    } else {
        if (m_declarationMore == 0) m_declarationBuffer += part;
        m_declarationMore = more;
    }
    // The whole buffer is decoded again each time, not the new part alone, so a multi-byte
    // character split between two parts comes out whole.
    target = CString(AnsiToUtf16(m_declarationBuffer));
}

void CVehicleBase::SetEleDeclarationAnsi(const char* text, int more) { AssembleAnsi(text, more, m_declaration); }
void CVehicleBase::SetCompressDataAnsi(const char* text, int more) { AssembleAnsi(text, more, m_compressData); }

CString CVehicleBase::GetDriverName() { return m_driverName; }
CString CVehicleBase::GetDriverID() { return m_driverID; }
CString CVehicleBase::GetLicense() { return m_license; }
CString CVehicleBase::GetOrgName() { return m_orgName; }
void CVehicleBase::SetDriverNameEx(const CString& text) { m_driverName = text; }
void CVehicleBase::SetDriverID(const CString& text) { m_driverID = text; }
void CVehicleBase::SetLicense(const CString& text) { m_license = text; }
void CVehicleBase::SetOrgName(const CString& text) { m_orgName = text; }

void CVehicleBase::GetGPSVehicleStateExData(_tagGPSVehicleStateExDataAlarm* out) {
    if (out) *out = m_stateEx;
}
void CVehicleBase::SetGPSVehicleStateExData(const _tagGPSVehicleStateExDataAlarm* in) {
    if (in) m_stateEx = *in;
}

// The phone is shown only behind a name; a phone without a name gives an empty text.
CString CVehicleBase::GetDriverNameStrEx() {
    if (!m_driverName.IsEmpty() && !m_driverPhone.IsEmpty()) return Paired(m_driverName, m_driverPhone);
    return m_driverName;
}

// Both texts are copied in one ReadInfo call, so they belong to the same state of the record. Text
// 7 is shown only behind text 6.
CString CVehicleBase::GetVehiTextPair() {
    CString t6, t7;
    ReadInfo([&](const _tagGPSDevInfoClient& r) {
        t6 = r.strText[5];
        t7 = r.strText[6];
    });
    if (!t6.IsEmpty() && !t7.IsEmpty()) return Paired(t6, t7);
    return t6;
}

// V7 servers supply the driver separately, and the record's texts 6 and 7 serve when that is empty
// or the server is older. Here a phone without a name gives "(phone)", which counts as filled,
// unlike in GetDriverNameStrEx.
CString CVehicleBase::GetDriverNameStr() {
    if (IsSvrVerV7()) {
        CString s = m_driverPhone.IsEmpty() ? m_driverName : Paired(m_driverName, m_driverPhone);
        if (!s.IsEmpty()) return s;
    }
    return GetVehiTextPair();
}

// --- use status and fees ----------------------------------------------------

void CVehicleBase::SetUseStatus(int status) {
    std::lock_guard<std::mutex> hold(m_infoLock);
    m_info.cUseStatus = static_cast<uint8_t>(status);
    m_status.UpdateConstsStatus(&m_info);
}

// Statuses 0 to 3 have their own texts; a higher one is shown as a number behind text 33114, such
// as "text:4".
CString CVehicleBase::GetUseStatusStr() {
    if (!IsSvrVerV7()) return CString();
    static const int kIds[] = {20039, 20040, 10082, 10096};
    const int status = GetUseStatus();
    if (status < 4) return Text(kIds[status]);
    CString s;
    s.Format(u"%s:%d", Text(33114).GetString(), status);
    return s;
}

// On V7 servers out is overwritten, and a video device whose cDevByteB is 1 wins over the use
// status; if neither applies, out keeps what it held. On older servers the fee text is added to
// out, separated by a comma.
void CVehicleBase::FormatCostsStatus(CString& out) {
    if (IsSvrVerV7()) {
        if (GetUseStatus() != 0) out = GetUseStatusStr();
        CAutoSpinLock hold(&m_devLock);
        CDevBase* video = FindVideoDevice();
        if (video && video->GetDeviceClient()->cDevByteB == 1) out = Text(16167);
        return;
    }
    int status = 0, days = 0;
    GetConstsStatus(status, days);
    int id = 0;
    if (status == CDevStatus::kFeeExpired) id = 10082;
    else if (status == CDevStatus::kFeeExpiring) id = 10085;
    if (!id) return;
    CString text;
    // The day count is shown without its sign, so -3 and 3 both read 3. Widening to long long
    // first keeps the absolute value of the smallest int defined.
    text.Format(u"%s%d%s", Text(id).GetString(), static_cast<int>(std::llabs(static_cast<long long>(days))),
                Text(68029).GetString());
    AddStringStatus(out, text, u",");
}

// A month count of 0 or less means no time limit. Otherwise the months are split for the date
// helper: 14 becomes 1 year and 2 months after the pay start. An end date before 1900 counts as
// second 0 and therefore as expired, while the end second itself is still in service.
int CVehicleBase::IsServiceExpired() {
    int months = 0;
    int64_t payStart = 0;
    ReadInfo([&](const _tagGPSDevInfoClient& r) {
        months = r.cServiceMonths;
        payStart = r.nPayStartTime;
    });
    if (months <= 0) return 0;
    SYSTEMTIME start, end;
    Time64ToSystemTime(&start, payStart);
    AddDateToSystemTime(&end, &start, months / 12, months % 12, 0);
    const int64_t endSeconds = end.wYear >= 1900 ? SystemTimeToTime64(&end) : 0;
    return Time64Now() > endSeconds ? 1 : 0;
}

// Bit 0 of flags admits online vehicles and bit 4 offline ones. On V7 servers the use status then
// picks one bit of mask: status 2 tests bit 10 (0x400), and 4 or more never matches. Older servers
// compare mask with the fee status bits directly.
int CVehicleBase::MatchStatusFilter(int flags, int mask) {
    const int want = GetOnline() ? (flags & 0x1) : (flags & 0x10);
    if (!want || IsSupportDispatch() != 1) return 0;
    if (IsSvrVerV7()) {
        static const int kBits[] = {0, 9, 10, 11};
        const int status = GetUseStatus();
        if (status >= 4) return 0;
        return (mask >> kBits[status]) & 1;
    }
    return (mask & GetConstsStatus()) != 0 ? 1 : 0;
}

// --- groups and speed ------------------------------------------------------

CString CVehicleBase::GetCompanyName() { return registrylookup::CompanyGroupName(GetGroup()); }

// A group the registry gives no name for gets a language text, so the result does not depend on
// the group being loaded.
CString CVehicleBase::GetGroupName() {
    CString name = registrylookup::DvsGroupName(GetGroup());
    return name.IsEmpty() ? pendingservices::GetLanguageStr(15) : name;
}

CString CVehicleBase::GetSpeedDirectionStr() {
    return IsVehiTimeValid() ? pendingservices::FormatGpsSpeedAndDirection(this) : CString();
}

// --- long texts and install texts ------------------------------------------

void CVehicleBase::SetVehicleLongStr(int index, const char* utf8) {
    // A null text is stored as an empty one, which clears the entry. The conversion is done before
    // the lock is taken, to keep the lock short.
    const CString text(Utf8ToUtf16(utf8 ? utf8 : ""));
    std::lock_guard<std::mutex> hold(m_infoLock);
    for (const LongStrRow& row : kLongStrRows) {
        if (index < row.first || index > row.last) continue;
        // Index 19 falls in the row from 17 and gives 2, the third IO name; index 55 gives 5 + 1 =
        // 6, which is text 7.
        const int i = row.slot + (index - row.first);
        switch (row.field) {
        case LongStrField::kChnName: m_info.strChnName[i] = text; break;
        case LongStrField::kIoInName: m_info.strIoInName[i] = text; break;
        case LongStrField::kSensorName: m_info.strSensorName[i] = text; break;
        case LongStrField::kText: m_info.strText[i] = text; break;
        case LongStrField::kPeopleName: m_info.strPeopleName = text; break;
        case LongStrField::kLinesOperation: m_info.strLinesOperation = text; break;
        // Index 1002 gives i = 1 and so slot 3, the second text of pair 1.
        case LongStrField::kInstall: m_info.strInstall[kInstallOrder[i]] = text; break;
        }
        return;
    }
}

// Bit p of nInstallFlag says whether pair p is shown: a flag of 5 shows pairs 0 and 2, and the
// others read as empty even if texts are stored. The range check comes first because it also
// bounds the shift.
CString CVehicleBase::GetInstallText(int pair, int second) {
    if (pair < 0 || pair >= kInstallPairs) return CString();
    CString text;
    ReadInfo([&](const _tagGPSDevInfoClient& r) {
        if ((r.nInstallFlag >> pair) & 1) text = r.strInstall[InstallSlot(pair, second)];
    });
    return text;
}

CString CVehicleBase::GetInstallTextList(int second) {
    CString out;
    for (int pair = 0; pair < kInstallPairs; ++pair) AddStringStatus(out, GetInstallText(pair, second), u",");
    return out;
}

// --- month, swipe, sensors, people -----------------------------------------

int CVehicleBase::IsMonthOnline() { return m_monthOnlineStatus == 1 ? 1 : IsGPSToday(); }

CString CVehicleBase::FormatSwipeTime() { return FormatGpsTime(m_swipeTime); }

// The time from the swipe to the vehicle's GPS time: 08:00:00 and 08:01:30 give 90 seconds. The
// text is empty if either time is missing or cannot be converted, or if the GPS time is not later
// than the swipe.
CString CVehicleBase::FormatSwipeDuration() {
    const _tagGPSTime gps = GetVehiTime();
    if (m_swipeTime.IsNoTime() || gps.IsNoTime()) return CString();
    const int64_t a = GPSTimeToTime64(m_swipeTime), b = GPSTimeToTime64(gps);
    // The upper limit is there because FormatSecondEx receives an unsigned int, and a longer span
    // would be cut by the cast.
    if (a < 0 || b < 0 || b <= a || b - a > UINT32_MAX) return CString();
    return FormatSecondEx(static_cast<unsigned int>(b - a));
}

// -1 stands for no such sensor. The index is signed here, so a negative one has to be refused as
// well.
int CVehicleBase::SensorType(int i) const {
    int type = -1;
    ReadInfo([&](const _tagGPSDevInfoClient& r) {
        if (i >= 0 && i < r.cSensorCount && i < _tagGPSDevInfoClient::kSensors) type = r.nSensorType[i];
    });
    return type;
}

// A missing sensor (-1) and an unlisted type both get no unit.
CString CVehicleBase::GetSensorUnit(int i) {
    switch (SensorType(i)) {
    case 0: return CString(u"\u2103");
    case 1:
    case 2: return CString(u"%");
    case 3: return CString(u"L");
    case 4: return CString(u"km");
    default: return CString();
    }
}

// The value comes in tenths: 255 on a type 0 sensor gives 25.5 with the degree sign. Without a
// sensor the bare number is shown, and type 4 goes through the mileage formatter instead of
// GetSensorUnit.
CString CVehicleBase::FormatTemperature(int i, int tenths) {
    const double value = tenths / 10.0;
    CString s;
    const int type = SensorType(i);
    if (type < 0) {
        s.Format(u"%.1lf", value);
        return s;
    }
    if (type == 4) return FormatLiCheng2String(value, 1);
    s.Format(u"%.1lf%s", value, GetSensorUnit(i).GetString());
    return s;
}

int CVehicleBase::GetRecorderSpeed() {
    _GPSVehicleState st;
    CopyVehiRunning(&st);
    return static_cast<int>(st.GetGps().GetRecorderSpeed());
}

// A recorder speed from 1 to 100 sets the flag, and so does bit 15 of the second status word at
// any speed; 0 and 101 alone do not.
int CVehicleBase::IsPeopleSpeedFlag() {
    if (!IsSupportSvrPeople()) return 0;
    _GPSVehicleState st;
    CopyVehiRunning(&st);
    const uint32_t speed = st.GetGps().GetRecorderSpeed();
    return (speed >= 1 && speed <= 100) || ((st.GetGps().GetStatus2() >> 15) & 1u) ? 1 : 0;
}

// The kind is kept in text 3 and compared as text, so "04" or "4 " does not match.
int CVehicleBase::IsPeopleKind4Or5() {
    if (!IsSupportSvrPeople()) return 0;
    const CString kind = GetVehiText3();
    return kind == u"4" || kind == u"5" ? 1 : 0;
}

int CVehicleBase::IsPeopleKind5() { return IsSupportSvrPeople() && GetVehiText3() == u"5" ? 1 : 0; }
