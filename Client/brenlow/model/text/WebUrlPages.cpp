// The page getters of CWebUrlMgr: fixed templates, the device's and the
// alarm's own query values.
#include <string>
#include <vector>

#include "Client/brenlow/config/ConfigPlenvoINI.h"
#include "Client/brenlow/config/MgrAppInfo.h"
#include "Client/brenlow/config/SvrVer.h"
#include "Client/brenlow/model/map/GPSAddreeParseManager.h"
#include "Client/brenlow/model/objects/DevBase.h"
#include "Client/brenlow/model/objects/DevFunc.h"
#include "Client/brenlow/model/objects/RegistryLookup.h"
#include "Client/brenlow/model/objects/VehicleFunc.h"
#include "Client/brenlow/model/text/DisplayFormat.h"
#include "Client/brenlow/model/text/WebUrlMgr.h"
#include "base/TextHelpers.h"

namespace {

// In these templates the library resolver supplies the bracket names, while "%s" and "%d" are
// filled purely by position. Adding, removing or moving a slot means changing the value list in
// the page's getter in the same way.
constexpr char16_t kLogPage[] = u"[HTTP_HEAD]/log.html";
constexpr char16_t kFrontPageV7[] = u"[HTTP_HEAD]/prandel/index.html?userSession=[SESSION]&lang=[LANG]&toMap=[MAPTYPE]";
constexpr char16_t kLoginPage[] = u"[HTTP_HEAD]/login.html?userSession=[SESSION]";
constexpr char16_t kPirkelPage[] = u"[HTTP_HEAD]/prandel/pirkelManagement/VehicleStaffInfo.html?vehiId=%d";
constexpr char16_t kSettingPage[] =
    u"[HTTP_HEAD]/prandel/deviceSetting/[FACTORYTYPE]/setting.html?lang=[LANG]&DevIDNO=[DEVIDNO]&jsession=[SESSION]";
constexpr char16_t kQueryDevInfoPage[] = u"[HTTP_HEAD]/prandel/deviceSetting/subiao/deviceInfo_shubiao.html"
                                         u"?jsession=[SESSION]&lang=[LANG]&DevIDNO=[DEVIDNO]";
constexpr char16_t kNationalSettingPage[] = u"[HTTP_HEAD]/prandel/deviceSetting/subiao/setting_guobiao.html"
                                            u"?jsession=[SESSION]&lang=[LANG]&DevIDNO=[DEVIDNO]";
constexpr char16_t kParamConfPage[] =
    u"[HTTP_HEAD]/prandel/deviceSetting/subiao/setting.html?jsession=[SESSION]&lang=[LANG]&DevIDNO=[DEVIDNO]";
constexpr char16_t kAlarmFilePage[] =
    u"[HTTP_HEAD]/prandel/ServerManagement/alarmAttachment.html?userSession=[SESSION]&lang=[LANG]";
constexpr char16_t kWeightPage[] =
    u"[HTTP_HEAD]/prandel/deviceSetting/weight/setting.html?jsession=[SESSION]&DevIDNO=[DEVIDNO]&lang=[LANG]";
constexpr char16_t kSafetyBoardPage[] =
    u"[HTTP_HEAD]/prandel/SafeDashboardManagement/SafeDashboard2.html?userSession=[SESSION]&ctype=0&lang=[LANG]";
constexpr char16_t kCloudScreenPage[] =
    u"[HTTP_HEAD]/prandel/zh-screen/zh-screen.html?userSession=[SESSION]&ctype=1&lang=[LANG]";
constexpr char16_t kIdentitySettingPage[] = u"[HTTP_HEAD]/prandel/deviceSetting/driver/identityDatabase.html"
                                            u"?jsession=[SESSION]&devIdno=[DEVIDNO]&lang=[LANG]";
constexpr char16_t kObdPage[] =
    u"[HTTP_HEAD]/prandel/deviceSetting/obdRTInfo/obdrtInfo.html?devIdno=[DEVIDNO]&jsession=[SESSION]&lang=[LANG]";
// The device number is a slot here, not [DEVIDNO], because the getter passes no device and takes
// the number from the alarm.
constexpr char16_t kDriverIdentificationPage[] =
    u"[HTTP_HEAD]/prandel/EvidenceManagement/driver_identification.html?files=%s&alarmInfo=%d&armStartTime=%s"
    u"&driverId=%d&param1=%d&param2=%d&devIdno=%s&jsession=[SESSION]&lang=[LANG]&status=%d&time=%s&user=%s"
    u"&content=%s";
constexpr char16_t kEvidencePage[] = u"[HTTP_HEAD]/prandel/EvidenceManagement/index.html?guid=%s&alarmType=%d"
                                     u"&armStartTime=%s&lang=[LANG]&mapType=[MAPTYPE]";
constexpr char16_t kInterventionPage[] =
    u"[HTTP_HEAD]/prandel/EvidenceManagement/indexHandle.html?guid=%s&beginTime=%s&alarmType=%d&devIdno=[DEVIDNO]"
    u"&vehiIdno=[VEHINAME]&lang=[LANG]&toMap=[TOMAP]&status=%d&speed=%d&jsession=[SESSION]";
// The first slot stands directly before "files=", so a text put there would have to end with its
// own "&".
constexpr char16_t kFaceControlPage[] =
    u"[HTTP_HEAD]/prandel/PoliceManagement/controlListPepole.html?%sfiles=%s&alarmInfo=%d&armStartTime=%s"
    u"&peopleId=%d&param1=%d&param2=%d&vehiId=%d&lang=[LANG]&guid=%s&address=%s&status=%d&content=%s";
constexpr char16_t kDownloadPage[] =
    u"[HTTP_HEAD]/prandel/EvidenceManagement/StandardReportAlarmSuBiao_zipdownload.action?guid=%s&begintime=%s"
    u"&alarmType=%d&toMap=[TOMAP]&language=[LANG]";

constexpr int kResourceMenuUrl = 333, kDsmSetting = 1113;

using weburl::Decimal;
using weburl::Encoded;
// A narrow text of the record, from the code page.
std::u16string Encoded(const std::string& ansi) { return Encoded(CString(AnsiToUnicode(ansi.c_str()))); }

// A time of the alarm as the pages read it.
std::u16string TimeValue(const _tagGPSTime& t) { return Encoded(FormatGpsTime(t)); }

// With a null dev, device names in the page stay in brackets, so pages that use them need a device
// passed through.
CString Page(const std::u16string& page, const std::vector<std::u16string>& values, CDevBase* dev) {
    return CString(weburl::Fill(page, values, weburl::LibraryResolver(dev)));
}

// Gives 0 without a device, which lets the callers below compare the result without a null check.
int ExtendedProtocol(CDevBase* dev) { return dev ? dev->GetExtendedProtocol() : 0; }

// Keeps the low eight bits and reads them as signed, so 127 stays 127 but 200 is sent as -56.
int StatusByte(const _tagGPSAlarmInfo& info) { return static_cast<int8_t>(info.AreaFlag); }

}  // namespace

CString CWebUrlMgr::GetWebLogUrl() { return FormatWebUrl(kLogPage, nullptr); }

// Any non-zero ctype adds the same "&ctype=1"; the number itself is not sent.
CString CWebUrlMgr::GetWebInfoManager(int ctype) {
    CString tmpl(IsSvrVerV7() ? kFrontPageV7 : kLoginPage);
    // Appending with "&" works because both templates already have a query part; a replacement
    // template would need one too.
    if (ctype) tmpl += u"&ctype=1";
    return FormatWebUrl(tmpl, nullptr);
}

CString CWebUrlMgr::GetPIRKELOtherInfo(int vehiId) { return Page(kPirkelPage, {Decimal(vehiId)}, nullptr); }

// The factory type is part of the path here, not a query value, so the address depends on a device
// being given.
CString CWebUrlMgr::GetSetting(CDevBase* dev) { return FormatWebUrl(kSettingPage, dev); }

// The setting's text is itself a template, so it may use the server's bracket names; device names
// stay as written because no device is passed.
CString CWebUrlMgr::GetResourceCatalog(int index) {
    return FormatWebUrl(CConfigPlenvoINI::GetInstance()->ReadIniStrEx(kResourceMenuUrl, index), nullptr);
}

// Protocol 2 sends extra=1, protocol 3 sends extra=2, and others send no extra. For 3 the address
// ends in "&extra=2&ExtendedProtocol=3".
CString CWebUrlMgr::GetSBQueryDevInfo(CDevBase* dev) {
    const int ext = ExtendedProtocol(dev);
    std::u16string tmpl = kQueryDevInfoPage;
    if (ext == 2) tmpl += u"&extra=1";
    if (ext == 3) tmpl += u"&extra=2";
    // Added last and as the only slot, so the single value given to Page belongs to it.
    tmpl += u"&ExtendedProtocol=%d";
    return Page(tmpl, {Decimal(ext)}, dev);
}

CString CWebUrlMgr::GetSBParamerConf(CDevBase* dev) {
    const int ext = ExtendedProtocol(dev);
    // Protocol 3 has its own page and returns early, so it gets neither the showDms nor the
    // ExtendedProtocol parameter.
    if (dev && ext == 3) return FormatWebUrl(kNationalSettingPage, dev);
    std::u16string tmpl = kParamConfPage;
    if (ext == 2) tmpl += u"&extra=1";
    // Depends on the client's setting alone, so it is added for any device that reaches this
    // point, and without one.
    if (CConfigPlenvoINI::GetInstance()->ReadIniInt(kDsmSetting)) tmpl += u"&showDms=1";
    tmpl += u"&ExtendedProtocol=%d";
    return Page(tmpl, {Decimal(ext)}, dev);
}

// Of these one-line getters, those whose page names [DEVIDNO] hand their device on; the others use
// server names only and pass null.
CString CWebUrlMgr::GetSBAlarmFileMgr() { return FormatWebUrl(kAlarmFilePage, nullptr); }
CString CWebUrlMgr::GetWeightSenSetUrl(CDevBase* dev) { return FormatWebUrl(kWeightPage, dev); }
CString CWebUrlMgr::GetSafetyBoard() { return FormatWebUrl(kSafetyBoardPage, nullptr); }
CString CWebUrlMgr::GetSmartCloudScreen() { return FormatWebUrl(kCloudScreenPage, nullptr); }
CString CWebUrlMgr::GetDriverIdentitySetting(CDevBase* dev) { return FormatWebUrl(kIdentitySettingPage, dev); }
CString CWebUrlMgr::GetOBDUrl(CDevBase* dev) { return FormatWebUrl(kObdPage, dev); }

// Takes its alarm values from the record without a registry lookup, so the device need not be
// registered. The eleven values follow the slot order of the page. The start time is AlarmTime and
// SecondTime goes into the separate time parameter; the driver comes from parameter 3.
CString CWebUrlMgr::GetDriverIdentification(_GPSVehicleAlarm* alarm) {
    if (!alarm) return CString();
    const _tagGPSAlarmInfo& a = alarm->Alarm;
    return Page(kDriverIdentificationPage,
                {Encoded(a.GetText2()), Decimal(a.GetInfo()), TimeValue(a.AlarmTime), Decimal(a.GetParam(3)),
                 Decimal(a.GetParam(0)), Decimal(a.GetParam(1)), Encoded(alarm->GetDevIDNO()),
                 Decimal(StatusByte(a)), TimeValue(a.SecondTime),
                 Encoded(CMgrAppInfo::GetInstance()->GetLoginUsr()), Encoded(a.GetText1())},
                nullptr);
}

// Here guid is the alarm's first text, and armStartTime is SecondTime, not AlarmTime as on the
// driver page. The alarm type is the second code.
CString CWebUrlMgr::GetEvidenceCenter(_GPSVehicleAlarm* alarm) {
    if (!alarm) return CString();
    const _tagGPSAlarmInfo& a = alarm->Alarm;
    return Page(kEvidencePage, {Encoded(a.GetText1()), Decimal(a.GetSecondCode16()), TimeValue(a.SecondTime)},
                nullptr);
}

// Combines the alarm's values with those of the device it names. If no vehicle has that device,
// status stays 0 and the device handle keeps its default state.
CString CWebUrlMgr::GetAlarmIntervention(_GPSVehicleAlarm* alarm) {
    if (!alarm) return CString();
    const _tagGPSAlarmInfo& a = alarm->Alarm;
    // A named copy keeps the c_str() pointer valid for both lookups below.
    const std::string idno = alarm->GetDevIDNO();
    CVehicleFunc vehicle = registrylookup::FindVehicleFromDev(idno.c_str());
    // Declared outside the branch so that the handle is still in scope when Page reads its raw
    // pointer at the end.
    CDevFunc device;
    int status = 0;
    if (vehicle.IsValid()) {
        device = vehicle.GetDevice(idno.c_str());
        // Two independent flags in one number: value 17 counts 1 and value 44 counts 2, so both
        // set give 3 and only the second gives 2.
        status = (vehicle.GetDevInt(17) ? 1 : 0) + (vehicle.GetDevInt(44) ? 2 : 0);
    }
    CString begin = FormatGpsTime(a.SecondTime);
    // An alarm whose second time formats to nothing falls back to the alarm time, so beginTime is
    // empty only if both are.
    if (begin.IsEmpty()) begin = FormatGpsTime(a.AlarmTime);
    // The cast cuts any fraction of the speed instead of rounding it. DEVIDNO and VEHINAME are not
    // in this list; they come from the device passed last.
    return Page(kInterventionPage,
                {Encoded(a.GetText1()), Encoded(begin), Decimal(a.GetSecondCode16()), Decimal(status),
                 Decimal(static_cast<int>(a.Gps.GetSpeed()))},
                device.GetData());
}

// Needs the registry only for the vehicle's ID, which is sent as 0 when no vehicle has the device.
// The other values come from the alarm, apart from the address, which is looked up from its
// position.
CString CWebUrlMgr::GetFaceControl(_GPSVehicleAlarm* alarm) {
    if (!alarm) return CString();
    const _tagGPSAlarmInfo& a = alarm->Alarm;
    CVehicleFunc vehicle = registrylookup::FindVehicleFromDev(alarm->GetDevIDNO().c_str());
    const int vehiId = vehicle.IsValid() ? vehicle.GetID() : 0;
    CString address;
    // Longitude goes first, then latitude. An address left empty still yields a valid, empty
    // parameter.
    CGPSAddreeParseManager::GetInstance()->GetGPSAddressEx(a.Gps.GetLongitude(), a.Gps.GetLatitude(), address, 1, 0,
                                                          1);
    // Replaced after the conversion: a double-byte character may hold the
    // backslash byte.
    CString files(AnsiToUnicode(a.GetText2().c_str()));
    // Has to come before Encoded, since the replacement looks for plain backslashes: "a\b.jpg"
    // becomes "a/b.jpg" and is encoded afterwards.
    files.Replace(u"\\", u"/");
    // The leading empty text fills the slot before "files="; without it every later value would
    // move up one slot. The person's ID is parameter 2, whereas the driver page uses parameter 3.
    return Page(kFaceControlPage,
                {std::u16string(), Encoded(files), Decimal(a.GetInfo()), TimeValue(a.AlarmTime), Decimal(a.GetParam(2)),
                 Decimal(a.GetParam(0)), Decimal(a.GetParam(1)), Decimal(vehiId), Encoded(a.GetGuid()),
                 Encoded(address), Decimal(StatusByte(a)), Encoded(a.GetText1())},
                nullptr);
}

// Uses GetGuid, AlarmTime and the alarm's own type, whereas the evidence page sends the first
// text, SecondTime and the second code. The two value lists are therefore not interchangeable,
// although their parameters look alike.
CString CWebUrlMgr::GetSBDownloadUrl(_GPSVehicleAlarm* alarm) {
    if (!alarm) return CString();
    const _tagGPSAlarmInfo& a = alarm->Alarm;
    return Page(kDownloadPage, {Encoded(a.GetGuid()), TimeValue(a.AlarmTime), Decimal(a.GetAlarmType())}, nullptr);
}
