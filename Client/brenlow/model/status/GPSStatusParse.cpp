/*
 * Reads one GPS and status record through a pointer and turns its fields into 0/1 answers and
 * display texts. The simple getters scale a raw field and pass it to a formatting helper, while
 * the list methods append to strings the caller supplies. LongRecord() is the gate to the long
 * extension. The stop predicates build on the position predicates, and the alarm predicates run a
 * list builder and look at whether text came out. Settings, shields and the vehicle's own sensor
 * data decide which texts appear.
 */
#include "Client/brenlow/model/status/GPSStatusParse.h"

#include <algorithm>

#include "Client/brenlow/config/GPSStatusShieldMgr.h"
#include "Client/brenlow/config/SvrVer.h"
#include "Client/brenlow/model/objects/DevBase.h"
#include "Client/brenlow/model/objects/ObjectHelpers.h"
#include "Client/brenlow/model/objects/VehicleBase.h"
#include "Client/brenlow/model/status/StatusPending.h"
#include "Client/brenlow/model/text/DisplayFormat.h"
#include "Client/brenlow/model/text/FormatStringMgr.h"

using objhelp::FromBool;
using objhelp::Setting;
using objhelp::Text;

namespace {
// What a parser without a record views: no time, no fix, no alarms.
const _tagGPSVehicleGps g_emptyGps{};

enum : int {
    kCfgIoStatus = 435,
    kCfgStopIsAccOff = 1101,
    kCfgBusStatusWord = 1112,
};
enum : int {
    kTxtNoDirection = 19984,
    kTxtNoPosition = 20085,
};
// Shield item of sensor 0; the sensor index is added to it, so sensors 0 to 5 use items 78 to 83.
constexpr int kFirstTemperatureItem = 78;
constexpr int kLastShieldedSensor = 5;
constexpr int kMaxVideoLostChannels = 8;

CString Number(int v) {
    CString s;
    s.Format(u"%d", v);
    return s;
}
}  // namespace

CGPSStatusParse::CGPSStatusParse() : m_pGps(&g_emptyGps), m_known(0) {}
// A zero m_known leaves the length decision to the record's form bits, so a record passed here
// with the long form must really have 144 readable bytes.
CGPSStatusParse::CGPSStatusParse(const _tagGPSVehicleGps& record) : m_pGps(&record), m_known(0) {}
CGPSStatusParse::CGPSStatusParse(const _tagGPSVehicleGps* record)
    : m_pGps(record ? record : &g_emptyGps), m_known(0) {}
// Fewer bytes than even the short record: nothing of it may be read.
CGPSStatusParse::CGPSStatusParse(const _tagGPSVehicleGps* record, size_t bytes)
    : m_pGps(record && bytes >= _tagGPSVehicleGps::kSize ? record : &g_emptyGps),
      m_known(m_pGps == record ? bytes : 0) {}

// Both tests must pass before the cast: with 100 known bytes the result is null even if the form
// bits say long. Callers must handle null, which is also the answer for the empty record.
const _tagGPSVehicleLongGps* CGPSStatusParse::LongRecord() const {
    if (!m_pGps->IsLongForm()) return nullptr;
    if (m_known != 0 && m_known < _tagGPSVehicleLongGps::kSize) return nullptr;
    // A long record starts with the short one.
    return reinterpret_cast<const _tagGPSVehicleLongGps*>(m_pGps);
}

// --- predicates ------------------------------------------------------------

int CGPSStatusParse::IsValidGPS() {
    // Zero in either coordinate counts as no position, so a record exactly on the equator or the
    // prime meridian is not valid here.
    return FromBool(m_pGps->IsPositionValid() && m_pGps->GetLongitude() != 0 && m_pGps->GetLatitude() != 0);
}
int CGPSStatusParse::IsValidLastGPS() { return FromBool(m_pGps->IsLastPosition()); }
int CGPSStatusParse::RegetValidStatus() { return FromBool(IsValidGPS() && !IsValidLastGPS()); }
int CGPSStatusParse::IsVersion1() { return FromBool(m_pGps->IsVersion1()); }
int CGPSStatusParse::IsLongGPS() { return FromBool(LongRecord() != nullptr); }

int CGPSStatusParse::IsStopAndAccOn() {
    // Never 1 together with IsStopAndAccOff(), since each of the three ACC conditions here is
    // reversed there. Both can be 0 for a stopped vehicle: ACC on in a stop-duration record
    // matches neither.
    return FromBool(RegetValidStatus() && m_pGps->IsStopped() && !IsOnlySupportSvrPeople() && m_pGps->IsAccOn() &&
                    !Setting(kCfgStopIsAccOff) && !m_pGps->IsStopDurationForm());
}

int CGPSStatusParse::IsStopAndAccOff() {
    return FromBool(RegetValidStatus() && m_pGps->IsStopped() &&
                    (IsOnlySupportSvrPeople() || !m_pGps->IsAccOn() || Setting(kCfgStopIsAccOff)));
}

int CGPSStatusParse::IsVideoLost(CVehicleBase* vehicle) {
    if (!vehicle) return 0;
    // Four channels give mask 0x0F, eight or more give 0xFF. The cap also keeps the shift below
    // the width of the word, and a count of zero or less has already left before the shift.
    const int n = std::min(vehicle->GetChnCount(), kMaxVideoLostChannels);
    if (n <= 0) return 0;
    const uint32_t mask = (1u << n) - 1u;
    return FromBool((m_pGps->GetStatus3() & mask) != 0);
}

int CGPSStatusParse::IsVideo1078Lost() { return FromBool(m_pGps->StatusBit(2, gpsbits::S2_VIDEO_LOST)); }
int CGPSStatusParse::IsVideo1078Mask() { return FromBool(m_pGps->StatusBit(2, gpsbits::S2_VIDEO_MASKING)); }
int CGPSStatusParse::IsVideo1078DiskError() { return FromBool(m_pGps->StatusBit(2, gpsbits::S2_STORAGE_FAULT)); }
int CGPSStatusParse::IsVideo1078OtherAlarm() {
    return FromBool(m_pGps->StatusBit(2, gpsbits::S2_OTHER_VIDEO_ALARM));
}

int CGPSStatusParse::IsStateIOStatus() {
    if (!Setting(kCfgIoStatus)) return 0;
    const uint32_t s1 = m_pGps->GetStatus1();
    // A version-1 record has at most six inputs: bits 22-27 of word 1.
    if (m_pGps->IsVersion1()) return FromBool((s1 & 0x0FC00000u) != 0);
    // Other records use bits 20-27 of word 1 and bits 16-27 of word 3; one set bit in either range
    // is enough.
    return FromBool((s1 & 0x0FF00000u) != 0 || (m_pGps->GetStatus3() & 0x0FFF0000u) != 0);
}

int CGPSStatusParse::IsTollNetwork() {
    const uint32_t type = m_pGps->GetNetworkType();
    return FromBool(type == 0 || type == 3);
}

int CGPSStatusParse::IsAlarmStatus(CDevBase* device) {
    if (!device) return 0;
    CString status, alarms, detail;
    // Only the alarm text matters here, so stopAtFirst is 1 to spare the ordinary builder the rest
    // of the list. The status and detail texts are thrown away.
    FormatStatus2String(device, status, alarms, detail, 0, 1);
    return FromBool(!alarms.IsEmpty());
}

int CGPSStatusParse::ParseIsNoRecord(CVehicleBase* vehicle, CString& out) {
    CString scratch;
    // The alarm list goes into out and the detail list into scratch. The builder extends what it
    // is given, so out should come in empty or old text makes the answer 1.
    GetRecordStatus(vehicle, scratch, out, 0);
    return FromBool(!out.IsEmpty());
}

int CGPSStatusParse::GetDriverID() {
    const _tagGPSVehicleLongGps* rec = LongRecord();
    return rec ? rec->GetDriverId() : 0;
}

// --- dispatch --------------------------------------------------------------

void CGPSStatusParse::FormatStatus2String(CDevBase* device, CString& status, CString& alarms, CString& detail,
                                          int flag, int stopAtFirst) {
    // Version 11 takes the mobile path for every device, even a null one. That path leaves detail
    // untouched and does not use flag or stopAtFirst.
    if (CVersionsMgr::GetInstance()->IsVersions(11) || (device && device->IsMobileDevice()))
        FormatMobileStatus2Str(device, status, alarms);
    else
        FormatMDVRStatus2Str(device, status, alarms, detail, flag, stopAtFirst);
}

void CGPSStatusParse::FormatDevStatus2Str(CDevBase* device, CString& status, CString& alarms, CString& detail) {
    if (device && device->IsMobileDevice()) return;
    FormatMDVRStatus2StrEx(device, status, alarms, detail);
}

// --- single fields ---------------------------------------------------------

CString CGPSStatusParse::FormatGpsTime() { return ::FormatGpsTime(m_pGps->Time); }

CString CGPSStatusParse::FormatRecvTime() {
    const _tagGPSVehicleLongGps* rec = LongRecord();
    return rec ? ::FormatGpsTime(rec->RecvTime) : CString();
}

CString CGPSStatusParse::FormatLiCheng2String() { return ::FormatLiCheng2String(m_pGps->GetMileage() / 1000.0, 1); }

CString CGPSStatusParse::FormatHeight2String() {
    CString s;
    s.Format(u"%d (m)", static_cast<int>(m_pGps->GetHeight()));
    return s;
}

CString CGPSStatusParse::FormatSatellites2String() { return Number(static_cast<int>(m_pGps->GetSatellites())); }

CString CGPSStatusParse::FormaCountPeopeleString() {
    // The count is shown only for sub-types 0 and 2; other records give an empty text rather than
    // a zero.
    const uint32_t sub = m_pGps->GetSubType();
    if (sub != 0 && sub != 2) return CString();
    return Number(m_pGps->GetPassengerCount());
}

CString CGPSStatusParse::FormatYouliang2String(int whole) {
    unsigned int fuel = m_pGps->GetFuel();
    return ::FormatYouliang2String(fuel, whole);
}

// The record holds tenths: a raw speed of 605 is formatted as 60.5.
CString CGPSStatusParse::FormatSpeed2String() { return FormatSpeedToString(m_pGps->GetSpeed() / 10.0f); }
CString CGPSStatusParse::GetRecorderSpeed() { return FormatSpeedToString(m_pGps->GetRecorderSpeed() / 10.0f); }
int CGPSStatusParse::GetGpsDirection() { return ::GetGpsDirection(static_cast<int>(m_pGps->GetHeading())); }

CString CGPSStatusParse::FormatDirection2String() {
    if (!m_pGps->IsPositionValid()) return Text(kTxtNoDirection);
    return FormatGpsDirection(static_cast<int>(m_pGps->GetHeading()));
}

CString CGPSStatusParse::FormatGpsSpeedAndDirection() {
    const uint32_t speed = m_pGps->GetSpeed();
    // The bare "0" appears only when there is no valid position, check mode is off and the speed
    // is zero. A non-zero speed is shown even without a fix.
    const CString speedText =
        (IsValidGPS() || IsCheckMode() || speed != 0) ? FormatSpeedToString(speed / 10.0f) : CString(u"0");
    CString s;
    s.Format(u"%s(%s)", speedText.GetString(), FormatDirection2String().GetString());
    return s;
}

CString CGPSStatusParse::GetLang() {
    int v = m_pGps->GetLongitude();
    // Empty only when all three hold: no valid position, no last position and a zero value. A
    // non-zero coordinate without a fix is still printed.
    if (!m_pGps->IsPositionValid() && !m_pGps->IsLastPosition() && v == 0) return CString();
    return ::GetLang(v);
}

CString CGPSStatusParse::GetLat() {
    int v = m_pGps->GetLatitude();
    if (!m_pGps->IsPositionValid() && !m_pGps->IsLastPosition() && v == 0) return CString();
    return ::GetLat(v);
}

CString CGPSStatusParse::GetLangType() { return ::GetLangType(m_pGps->GetLongitude()); }
CString CGPSStatusParse::GetLatType() { return ::GetLatType(m_pGps->GetLatitude()); }

CString CGPSStatusParse::FormatGPSToStr() {
    // Stricter than the single getters: a last known position also gives the no-position text.
    // Latitude comes first in the result.
    if (!IsValidGPS() || IsValidLastGPS()) return Text(kTxtNoPosition);
    CString s = GetLat();
    s += u", ";
    s += GetLang();
    return s;
}

CString CGPSStatusParse::FormatGPSToStrEx() { return ::FormatGPSToStrEx(m_pGps->GetLongitude(), m_pGps->GetLatitude()); }

CString CGPSStatusParse::GetAddressStr() {
    const int lng = m_pGps->GetLongitude(), lat = m_pGps->GetLatitude();
    CString address;
    statuspending::GetGPSAddressEx(lng, lat, address, 1, 0, 1);
    // Without an address at hand, the coordinates are passed on for address parsing and this call
    // returns them as text, so callers must expect either form.
    if (!address.IsEmpty()) return address;
    statuspending::AddGPSAddressParseEx(lng, lat, 0, 1);
    return FormatGPSToStrEx();
}

CString CGPSStatusParse::GetNetWorkStatus() {
    return FormatStringMgr::GetNetWorkStatus(static_cast<int>(m_pGps->GetNetworkType()));
}

// --- temperatures ----------------------------------------------------------

void CGPSStatusParse::FormatTemperatureStr(CVehicleBase* vehicle, int index, CString& name, CString& value) {
    name.Empty();
    value.Empty();
    if (!vehicle) return;
    // Set before the index is checked, so an index without a reading returns a name and an empty
    // value.
    name = vehicle->GetSensorName(static_cast<unsigned>(index));
    int raw = 0;
    if (index >= 0 && index <= 2) {
        // Indexes count from 0 but GetTemperature() counts from 1, so index 2 reads temperature 3.
        raw = m_pGps->GetTemperature(index + 1);
    } else if (index == 3) {
        // With setting 1112 the word at 38 is the bus status, not a sensor.
        if (Setting(kCfgBusStatusWord)) return;
        raw = m_pGps->GetTemperature(4);
    } else if ((index == 4 || index == 5) && m_pGps->GetSubType() == 2) {
        raw = index == 4 ? m_pGps->GetTemperature5() : m_pGps->GetTemperature6();
    } else {
        return;
    }
    value = vehicle->FormatTemperature(index, raw);
}

void CGPSStatusParse::FormatTemperatureInfo(CVehicleBase* vehicle, CString& status) {
    if (!vehicle) return;
    int n = vehicle->GetSensorCount();
    // Sensors 4 and 5 have readings only in sub-type 2 records, so a vehicle with six sensors
    // lists just 0 to 3 otherwise.
    if (n > 4 && m_pGps->GetSubType() != 2) n = 4;
    CGPSStatusShieldMgr* shields = CGPSStatusShieldMgr::GetInstance();
    CString joined;
    for (int i = 0; i < n; ++i) {
        // Sensor 2 is skipped when item 80 is shielded. The index test comes first so that sensors
        // past 5 never query item numbers beyond 83.
        if (i <= kLastShieldedSensor && shields->IsShield(kFirstTemperatureItem + i)) continue;
        CString name, value;
        FormatTemperatureStr(vehicle, i, name, value);
        CString entry = name;
        entry += u":";
        entry += value;
        AddStringStatus(joined, entry, u" ");
    }
    // The sensors are joined by spaces first and then added as one item, which keeps them together
    // in the comma-separated status list.
    AddStringStatus(status, joined, u", ");
}
