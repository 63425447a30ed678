// The HTML tool-tips of a device, live or for one point of a track: which
// record each line reads, in the fixed line order of each device kind.
// What comes from outside (server names and numbers, addresses, driver and
// declaration texts, the local base-info file, the decoded lists) is
// HTML-escaped where it enters the markup, so no such text can add a tag;
// the labels are the language pack's.
#include <vector>

#include "Client/brenlow/config/GPSStatusShieldMgr.h"
#include "Client/brenlow/config/MgrConfig.h"
#include "Client/brenlow/config/SvrVer.h"
#include "Client/brenlow/config/UserPrivilegeManger.h"
#include "Client/brenlow/model/objects/DevBase.h"
#include "Client/brenlow/model/objects/DevFunc.h"
#include "Client/brenlow/model/objects/ObjectHelpers.h"
#include "Client/brenlow/model/objects/VehicleBase.h"
#include "Client/brenlow/model/objects/VehicleFunc.h"
#include "Client/brenlow/model/registry/VehicleBaseMgr.h"
#include "Client/brenlow/model/status/GPSStatusParse.h"
#include "Client/brenlow/model/text/DisplayFormat.h"
#include "platform/ini.h"

using objhelp::Setting;
using objhelp::Text;

namespace {
// Keys for Setting(). Zero means off for each of them: no height row, live values taken from the
// vehicle, the alarm row shown, the track mileage left as it is.
enum : int {
    kCfgTipHeight = 213,
    kCfgByDevice = 930,
    kCfgShieldAlarm = 1110,
    kCfgMileageOffset = 1115,
};
enum : int {
    kEditionNoSpeed = 12,
    kEditionBaseInfo = 27,
};
constexpr int kPrivilegeNoSpeed = 509;
// Sensor i is shielded under item 78 + i, for i up to kLastShieldedSensor, so the sensors take
// items 78 to 83.
constexpr int kFirstTemperatureItem = 78;
constexpr int kLastShieldedSensor = 5;
constexpr int kMaxSensorsShort = 4;

enum : int {
    kTxtDvrName = 10101,
    kTxtTime = 16112,
    kTxtHeight = 19800,
    kTxtSpeed = 20007,
    kTxtMobile1 = 20050,
    kTxtMobile2 = 20051,
    kTxtMobile3 = 20052,
    kTxtMobile4 = 20053,
    kTxtMobile5 = 20055,
    kTxtMobile6 = 20056,
    kTxtAlarm = 26018,
    kTxtName = 26019,
    kTxtStatus = 27035,
    kTxtPosition = 27109,
    kTxtMileage = 39631,
    kTxtFuel = 39665,
    kTxtPeopleExtra = 39789,
    kTxtPhone = 39791,
    kTxtDeviceText = 39793,
    kTxtIdno = 61004,
    kTxtSecond = 61018,
    kTxtDriver = 67122,
    kTxtPositionState = 70222,
    kTxtRecorderSpeed = 84151,
    kTxtDeclaration = 84202,
    kTxtCompressData = 84203,
    kTxtSwipeTime = 84274,
    kTxtSwipeDuration = 84275,
    kTxtPeopleCount = 84502,
};
// Getter codes of the device and vehicle handles.
enum : int {
    kDevIdno = 2,
    kDevSecond = 4,
    kDevPeopleExtra = 11,
    kDevText = 12,
    kDevAddress = 14,
    kDevIsProtocol6 = 53,
};
// The two handles number their getters apart: 11 is the address here but the extra people text on
// a device, so a code must be used with its own handle.
enum : int {
    kVehShowName = 1,
    kVehSecond = 4,
    kVehName = 8,
    kVehPhone = 9,
    kVehAddress = 11,
    kVehDeclaration = 18,
    kVehIdnoList = 30,
    kVehSwipeTime = 49,
    kVehSwipeDuration = 50,
};
enum : int { kInfoFuelDevice = 20 };

constexpr int kIdCardChars = 32;
constexpr int kHomeAddressChars = 200;

// Works in a single pass, so an ampersand it has put in is not escaped again. It must run once per
// value: one ampersand becomes five characters, and a second run would make it nine. Text that
// already holds tags built here therefore goes through MarkupLine.
CString Esc(const CString& s) {
    if (s.FindOneOf(u"&<>\"'") < 0) return s;
    CString out;
    out.Preallocate(s.GetLength() + 16);
    for (const char16_t c : s.View()) {
        switch (c) {
        case u'&': out += u"&amp;"; break;
        case u'<': out += u"&lt;"; break;
        case u'>': out += u"&gt;"; break;
        case u'"': out += u"&quot;"; break;
        case u'\'': out += u"&#39;"; break;
        default: out.AppendChar(c);
        }
    }
    return out;
}

// Lines and inline pairs of outside values; markup: a value built here.
void Line(CString& tip, int label, const CString& value) { FormatProStatus(tip, Text(label), Esc(value)); }
// For a label given as literal text; the label goes out as it stands and the value alone is
// escaped.
void Line(CString& tip, const char16_t* label, const CString& value) { FormatProStatus(tip, label, Esc(value)); }
// Leaves the row open, so what is written next continues on it. Whoever writes an inline pair must
// see to it that a Line or a bare break closes the row.
void Inline(CString& tip, int label, const CString& value) { FormatProStatusEx(tip, Text(label), Esc(value)); }
void MarkupLine(CString& tip, int label, const CString& markup) { FormatProStatus(tip, Text(label), markup); }

// The name, then "(label: phone)" for a phone.
CString NameAndPhone(const CString& name, const CString& phone) {
    CString s = Esc(name);
    // Both parts are escaped before they are joined, so the result is finished markup and belongs
    // in MarkupLine; Line would escape it a second time.
    if (!phone.IsEmpty()) s.AppendFormat(u"(%s: %s)", Text(kTxtPhone).GetString(), Esc(phone).GetString());
    return s;
}

// The name and phone line of older servers; nothing without a name.
void NamePhoneLine(CString& tip, CVehicleFunc& vehicle) {
    const CString name = vehicle.GetDevStr(kVehName, 0);
    if (name.IsEmpty()) return;
    MarkupLine(tip, kTxtName, NameAndPhone(name, vehicle.GetDevStr(kVehPhone, 0)));
}

// The second value inline behind the IDNOs when there is one.
void IdnoLines(CString& tip, const CString& idno, const CString& second) {
    if (second.IsEmpty()) {
        Line(tip, kTxtIdno, idno);
        return;
    }
    Inline(tip, kTxtIdno, idno);
    Line(tip, kTxtSecond, second);
}

CString SystemTimeText(const _tagGPSTime& time) { return FormatSystemTime(Vonvert2SystemTime(time)); }

// Looks the vehicle up by the device's id. The handle may hold no vehicle, so the tips test
// GetData() before they read from it.
CVehicleFunc VehicleOf(CDevBase* device) {
    if (!device) return CVehicleFunc();
    return CVehicleBaseMgr::GetInstance()->FindVechicleFromDevID(device->GetID());
}

// Either the edition or the user's privilege is enough. The ordinary tip then leaves out both the
// speed and the mileage.
bool SpeedShielded() {
    return CVersionsMgr::GetInstance()->IsVersions(kEditionNoSpeed) ||
           CUserPrivilegeManger::GetInstance()->IsPrivilegeShield(kPrivilegeNoSpeed);
}

// The local file of personal details, beside the application.
const CString& BaseInfoFile() {
    // Built at the first call and kept for the life of the process.
    static const CString path = CMgrConfig::GetInstance()->GetAppPath() + u"BDBaseInfo.ini";
    return path;
}

// At most maxChars characters of the key; never half a surrogate pair.
CString ReadBaseInfo(const CString& section, const WCHAR* key, int maxChars) {
    // One element more than maxChars, for the terminating null, which the size passed to the call
    // includes. A missing key or file gives the empty default.
    std::vector<WCHAR> buffer(static_cast<size_t>(maxChars) + 1, 0);
    GetPrivateProfileStringW(section.GetString(), key, u"", buffer.data(), static_cast<DWORD>(buffer.size()),
                             BaseInfoFile().GetString());
    CString value(buffer.data());
    const int n = value.GetLength();
    // A value cut at the limit can end in the first half of a pair: with maxChars 32 and a high
    // surrogate as unit 32, 31 units are returned. Shorter values were not cut and are left alone.
    if (n == maxChars && value.GetAt(n - 1) >= 0xD800 && value.GetAt(n - 1) <= 0xDBFF) value = value.Left(n - 1);
    return value;
}

// A copy of the device's latest record: another thread may replace it.
_GPSVehicleState CopyState(CDevBase* device) {
    _GPSVehicleState st;
    device->CopyVehiRunning(&st);
    return st;
}

void RemoveLineBreaks(CString& tip) {
    // Rows are parted by markup, so taking out the raw breaks loses no row; it only joins texts
    // that brought breaks of their own.
    tip.Remove(u'\r');
    tip.Remove(u'\n');
}
}  // namespace

// --- dispatch ----------------------------------------------------------------

CString CGPSStatusParse::GetVehicleStatus(CDevBase* device, int track, float mileage, int mileageOnly,
                                          const CString& address, const CString& driver,
                                          const CString& driverDetail) {
    if (!device) return CString();
    // These two kinds are tested before the ordinary tip and take their values from the record and
    // the device, so the track flag, mileage, address and driver are not passed on.
    if (device->IsDvsDevice()) return DvrTip(device);
    if (device->IsMobileDevice()) return MobileTip(device);
    return OrdinaryTip(device, track, mileage, mileageOnly, address, driver, driverDetail);
}

CString CGPSStatusParse::GetVehicleRunningStatus(CDevBase* device) {
    const CString none;
    // The zero mileage is never shown: with track 0 the ordinary tip takes its mileage text from
    // the record.
    return GetVehicleStatus(device, 0, 0.0f, 0, none, none, none);
}

CString CGPSStatusParse::GetVehicleTrackStatus(CDevBase* device, float mileage, int mileageOnly,
                                               const CString& address, const CString& driver,
                                               const CString& driverDetail) {
    // Track 1 makes the tip describe this parser's record, with the caller's address, mileage and
    // driver in place of the live ones.
    return GetVehicleStatus(device, 1, mileage, mileageOnly, address, driver, driverDetail);
}

CString CGPSStatusParse::GetMDVRRunningStatus(CDevMDVR* device, int track, float mileage, int mileageOnly,
                                              const CString& address, const CString& driver,
                                              const CString& driverDetail) {
    // Goes past the kind tests of GetVehicleStatus, though OrdinaryTip still hands people kinds 4
    // and 5 to PeopleTip.
    return OrdinaryTip(device, track, mileage, mileageOnly, address, driver, driverDetail);
}

// The two unnamed mileage arguments have no effect, since the people tip has no mileage row.
CString CGPSStatusParse::GetPeopleRunningStatus(CDevMDVR* device, int track, float, int, const CString& address) {
    return PeopleTip(device, track, address);
}

CString CGPSStatusParse::GetDVRRunningStatus(CDevDvs* device, int) { return DvrTip(device); }
CString CGPSStatusParse::GetMoblieRunningStatus(CDevBase* device, int) { return MobileTip(device); }

// --- the ordinary device -----------------------------------------------------

CString CGPSStatusParse::OrdinaryTip(CDevBase* device, int track, float mileage, int mileageOnly,
                                     const CString& address, const CString& driver, const CString& driverDetail) {
    CVehicleFunc vehicle = VehicleOf(device);
    CVehicleBase* v = vehicle.GetData();
    // A device that belongs to no vehicle gets an empty tip, because the rows below read through
    // the vehicle.
    if (!v) return CString();
    if (v->IsPeopleKind4Or5()) return PeopleTip(device, track, address);

    CDevFunc dev(device);
    // Picks the source of the live rows, the device itself or its vehicle. It decides the address,
    // the time and the IDNOs, and whether the device may be its own source for fuel and people
    // count.
    const bool byDevice = Setting(kCfgByDevice) != 0;
    const bool v7 = CSvrVer::GetInstance()->IsSvrVerV7();
    const bool speedShielded = SpeedShielded();
    CString tip;

    CString position;
    // A track point uses the caller's address, because the stored ones belong to the present
    // position. FormatGPSToStrEx() stands in for an empty address, except in the live by-device
    // case, which keeps the device's address even when it is empty.
    if (track)
        position = address.IsEmpty() ? FormatGPSToStrEx() : address;
    else if (byDevice)
        position = dev.GetDevStr(kDevAddress, 0);
    else if ((position = vehicle.GetDevStr(kVehAddress, 0)).IsEmpty())
        position = FormatGPSToStrEx();

    // This edition shows four personal rows in place of the whole else branch; the status, sensor,
    // driver and alarm rows further down are common to both.
    if (CVersionsMgr::GetInstance()->IsVersions(kEditionBaseInfo)) {
        // The vehicle's shown name is the section name in the ini file, so a vehicle without a
        // matching section gets empty values for the two rows read from it.
        const CString section = vehicle.GetDevStr(kVehShowName, 0);
        Line(tip, u"联系方式", vehicle.GetDevStr(kVehPhone, 0));
        Line(tip, u"身份证号", ReadBaseInfo(section, u"ID_Card", kIdCardChars));
        Line(tip, u"家庭详细住址", ReadBaseInfo(section, u"Home_Address", kHomeAddressChars));
        Line(tip, u"北斗定位位置", position);
    } else {
        // Describes the present, so a track point leaves it out. The text has no label, hence the
        // form with one value.
        if (!track) {
            const CString lines = vehicle.GetLinesOperation();
            if (!lines.IsEmpty()) FormatProStatus(tip, Esc(lines));
        }
        // The member FormatGpsTime() reads this parser's record, the global one formats the
        // vehicle's time. A track point must use the record, or it would show the vehicle's
        // present time.
        Inline(tip, kTxtTime, track || byDevice ? FormatGpsTime() : ::FormatGpsTime(vehicle.GetVehiTime()));
        // The time above left its row open; when the speed is shielded, a bare break has to close
        // it.
        if (!speedShielded)
            Line(tip, kTxtSpeed, FormatGpsSpeedAndDirection());
        else
            tip += u"<br/>";
        if (Setting(kCfgTipHeight)) Line(tip, kTxtHeight, FormatHeight2String());
        if (dev.GetDevInt(kDevIsProtocol6)) Line(tip, kTxtRecorderSpeed, GetRecorderSpeed());

        // The test is on the record's own mileage even for a track point, so a record with mileage
        // 0 gets no row whatever the caller passed.
        if (m_pGps->GetMileage() != 0 && !speedShielded) {
            CString text;
            if (!track) {
                text = FormatLiCheng2String();
            } else {
                float m = mileage;
                // The setting is a percentage added to the track mileage: 200 with a setting of 5
                // gives 200 + 200 * 5 / 100 = 210, and a negative setting lowers it. The record's
                // own mileage, shown after the slash, is not adjusted here.
                if (const int percent = Setting(kCfgMileageOffset)) m += m * static_cast<float>(percent) / 100.0f;
                if (!mileageOnly)
                    text.Format(u"%s/%s", ::FormatLiCheng2String(m, 0).GetString(), FormatLiCheng2String().GetString());
                else
                    text = ::FormatLiCheng2String(m, 1);
            }
            // Left open, so the next row written, the fuel if there is a source for it, continues
            // on the same row.
            Inline(tip, kTxtMileage, text);
        }

        // The device is its own source if the by-device setting is on and it has ability 7.
        // Otherwise the vehicle names its fuel device, and without a valid one the row is left
        // out.
        const CDevFunc fuel = byDevice && device->IsAbility7() ? dev : vehicle.GetDevInfo(kInfoFuelDevice, 0);
        if (fuel.IsValid())
            Line(tip, kTxtFuel, FormatYouliang2String(fuel.GetData()->IsExistMoudleOilExpand100() ? 1 : 0));

        // The same choice for the people counter, with ability 10. The row also needs sub-type 0
        // or 2 in this parser's record, even when the count is then read from another device.
        const CDevFunc counter = byDevice && device->IsAbility10() ? dev : CDevFunc(v->GetAbility10Dev());
        const uint32_t subType = m_pGps->GetSubType();
        if (counter.IsValid() && (subType == 0 || subType == 2)) {
            CString count;
            if (track) {
                count = FormaCountPeopeleString();
            } else {
                // The counter may be another device than the one this tip is for, so a live count
                // is parsed from the counter's own record and not from m_pGps.
                const _GPSVehicleState st = CopyState(counter.GetData());
                count = CGPSStatusParse(st.GetGps()).FormaCountPeopeleString();
            }
            Line(tip, kTxtPeopleCount, count);
        }

        // With a v7 server the name comes further down, as the fallback of the live driver row, so
        // it is not written twice.
        if (!v7) NamePhoneLine(tip, vehicle);

        if (byDevice)
            IdnoLines(tip, dev.GetDevStr(kDevIdno, 0), dev.GetDevStr(kDevSecond, 0));
        else
            IdnoLines(tip, vehicle.GetDevStr(kVehIdnoList, 0), vehicle.GetDevStr(kVehSecond, 0));
        Line(tip, kTxtPosition, position);
    }

    CString status, alarms, detail;
    CString unused1, unused2, unused3;
    // Fills the status, the alarm list and the detail in one call; the last three results are
    // required by the signature and are not shown.
    GetVehicleGpsStatus(v, device, track, status, alarms, detail, unused1, unused2, unused3);
    if (CVersionsMgr::GetInstance()->IsVersions(kEditionBaseInfo)) {
        // The status from the analysis is dropped and rebuilt from the online state and the
        // height, as this edition has no height row above. The detail and the alarms from the same
        // call are kept.
        status.Empty();
        FormatOnlineStatus(status, device->GetOnline());
        CString height;
        height.Format(u"%s %s", Text(kTxtHeight).GetString(), FormatHeight2String().GetString());
        AddStringStatus(status, height, u",");
    }
    AddStringStatus(status, detail, u",");
    Line(tip, kTxtStatus, status);

    int sensors = v->GetSensorCount();
    // With six sensors, a record of sub-type 2 goes through all six and other records through the
    // first four.
    if (sensors > kMaxSensorsShort && m_pGps->GetSubType() != 2) sensors = kMaxSensorsShort;
    CGPSStatusShieldMgr* shields = CGPSStatusShieldMgr::GetInstance();
    for (int i = 0; i < sensors; ++i) {
        // Sensor index 3 asks for item 81. Indexes from 6 on have no item and cannot be shielded.
        if (i <= kLastShieldedSensor && shields->IsShield(kFirstTemperatureItem + i)) continue;
        CString name, value;
        // Five sensors with none shielded give a row of three and a row of two.
        FormatTemperatureStr(v, i, name, value);
        // The last sensor and the third close their row.
        if (i == sensors - 1 || i == 2)
            FormatProStatus(tip, Esc(name), Esc(value));
        else
            FormatProStatusEx(tip, Esc(name), Esc(value));
    }

    if (track) {
        // The driver row of a track point comes from the caller, not from the vehicle's present
        // driver, and is left out when the caller has none.
        if (!driver.IsEmpty()) {
            CString text = driver;
            if (!driverDetail.IsEmpty()) text.Format(u"%s(%s)", driver.GetString(), driverDetail.GetString());
            Line(tip, kTxtDriver, text);
        }
    } else if (v7) {
        CString info;
        info = GetDriverInfoEx(device, info);
        // Without driver text, the vehicle's name and phone take the row's place, and the swipe
        // rows, which belong to a driver, are left out.
        if (!info.IsEmpty()) {
            Line(tip, kTxtDriver, info);
            const CString swipe = vehicle.GetDevStr(kVehSwipeTime, 0);
            if (IsSupportDriverSwipe() && !swipe.IsEmpty()) {
                Line(tip, kTxtSwipeTime, swipe);
                Line(tip, kTxtSwipeDuration, vehicle.GetDevStr(kVehSwipeDuration, 0));
            }
        } else {
            NamePhoneLine(tip, vehicle);
        }
    }

    // Both texts are read from the vehicle as it is now, so a track point does not show them.
    if (!track && v7) {
        const CString declaration = vehicle.GetDevStr(kVehDeclaration, 0);
        if (!declaration.IsEmpty()) Line(tip, kTxtDeclaration, declaration);
        const CString compressed = v->GetCompressData();
        if (!compressed.IsEmpty()) Line(tip, kTxtCompressData, compressed);
    }

    // The colour tag must reach the tip unescaped, so the alarm text alone is escaped and the
    // whole goes through MarkupLine.
    if (!Setting(kCfgShieldAlarm) && !alarms.IsEmpty())
        MarkupLine(tip, kTxtAlarm, u"<font color=#ff0000>" + Esc(alarms) + u"</font>");
    RemoveLineBreaks(tip);
    return tip;
}

// --- a people-kind vehicle ---------------------------------------------------

CString CGPSStatusParse::PeopleTip(CDevBase* device, int track, const CString& address) {
    CVehicleFunc vehicle = VehicleOf(device);
    CVehicleBase* v = vehicle.GetData();
    if (!v) return CString();
    CDevFunc dev(device);
    const bool v7 = CSvrVer::GetInstance()->IsSvrVerV7();
    CString tip;

    // The by-device setting is not consulted in this tip: the live time, IDNOs and address come
    // from the vehicle.
    Line(tip, kTxtTime, SystemTimeText(track ? m_pGps->Time : vehicle.GetVehiTime()));
    if (Setting(kCfgTipHeight)) Line(tip, kTxtHeight, FormatHeight2String());
    const CString extra = dev.GetDevStr(kDevPeopleExtra, 0);
    // Opens a row that the name line closes. When there is no name, the bare break below closes
    // it, so that the IDNOs start on a row of their own.
    if (!extra.IsEmpty()) Inline(tip, kTxtPeopleExtra, extra);

    CString name = v7 ? v->GetDriverName() : CString();
    if (name.IsEmpty()) name = vehicle.GetDevStr(kVehName, 0);
    if (!name.IsEmpty()) {
        // Name and phone fall back separately, so a driver's name can stand beside the vehicle's
        // phone when the driver has none.
        CString phone = v7 ? v->GetDriverPhone() : CString();
        if (phone.IsEmpty()) phone = vehicle.GetDevStr(kVehPhone, 0);
        MarkupLine(tip, kTxtName, NameAndPhone(name, phone));
    } else if (!extra.IsEmpty()) {
        tip += u"<br/>";
    }

    IdnoLines(tip, vehicle.GetDevStr(kVehIdnoList, 0), vehicle.GetDevStr(kVehSecond, 0));
    CString position;
    if (track)
        position = address.IsEmpty() ? FormatGPSToStrEx() : address;
    else if ((position = vehicle.GetDevStr(kVehAddress, 0)).IsEmpty())
        position = FormatGPSToStrEx();
    Line(tip, kTxtPosition, position);

    CString status, alarms, detail;
    CString unused1, unused2, unused3;
    GetVehicleGpsStatus(v, device, track, status, alarms, detail, unused1, unused2, unused3);
    AddStringStatus(status, detail, u",");
    Line(tip, kTxtStatus, status);
    // Unlike the ordinary tip, this row does not depend on kCfgShieldAlarm.
    if (!alarms.IsEmpty()) MarkupLine(tip, kTxtAlarm, u"<font color=#ff0000>" + Esc(alarms) + u"</font>");
    return tip;
}

// --- DVS and mobile devices --------------------------------------------------

CString CGPSStatusParse::DvrTip(CDevBase* device) {
    if (!device) return CString();
    CDevFunc dev(device);
    CString tip;
    Inline(tip, kTxtTime, SystemTimeText(m_pGps->Time));
    // No value is read for the name and the phone; the two calls hold their place in the line
    // order.
    Line(tip, kTxtDvrName, CString());
    Line(tip, kTxtPhone, CString());
    Line(tip, kTxtPosition, FormatGPSToStr());
    Line(tip, kTxtDeviceText, dev.GetDevStr(kDevText, 0));
    return tip;
}

// Takes the time, position and position state from this parser's record and the phone and text
// from the device. No vehicle is looked up, so a device without one still gets its tip.
CString CGPSStatusParse::MobileTip(CDevBase* device) {
    if (!device) return CString();
    CDevFunc dev(device);
    CString tip;
    Inline(tip, kTxtTime, SystemTimeText(m_pGps->Time));
    Line(tip, kTxtPosition, FormatGPSToStr());
    Line(tip, kTxtPositionState, GetPositionStatus());
    // These five lines, and the sixth after the phone, carry no value; the order of the list is
    // the order of the lines.
    for (int id : {kTxtMobile1, kTxtMobile2, kTxtMobile3, kTxtMobile4, kTxtMobile5}) Line(tip, id, CString());
    // The getter that supplies the second value behind the IDNO in the by-device ordinary tip
    // supplies the phone here.
    Line(tip, kTxtPhone, dev.GetDevStr(kDevSecond, 0));
    Line(tip, kTxtMobile6, CString());
    Line(tip, kTxtDeviceText, dev.GetDevStr(kDevText, 0));
    return tip;
}
