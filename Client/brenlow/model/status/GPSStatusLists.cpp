// The lists of one device by its kind: which record each block reads (a
// vehicle's GPS device for the base list, its video device for the media
// list), the online, network and ride entries of a tool-tip, the driver
// entry, the disk-alarm test and the active-safety list.
#include "Client/brenlow/config/GPSStatusShieldMgr.h"
#include "Client/brenlow/config/MgrAppInfo.h"
#include "Client/brenlow/config/SvrVer.h"
#include "Client/brenlow/model/objects/DevBase.h"
#include "Client/brenlow/model/objects/DevFunc.h"
#include "Client/brenlow/model/objects/ObjectHelpers.h"
#include "Client/brenlow/model/objects/VehicleBase.h"
#include "Client/brenlow/model/objects/VehicleFunc.h"
#include "Client/brenlow/model/registry/VehicleBaseMgr.h"
#include "Client/brenlow/model/status/GPSStatusParse.h"
#include "Client/brenlow/model/text/DisplayFormat.h"

using objhelp::Setting;
using objhelp::Text;

namespace {
// Builds the status, alarms and detail lists for one device, plus a few single entries such as
// driver, ride and position. The list builders look the vehicle up from the device, and
// ComposeDeviceLists then decides whether the base and media blocks read this parser's own record
// or a copied record of another device on the same vehicle. The caller's strings are passed
// through the steps and extended in turn, so call order is display order. In stop-at-first mode a
// non-empty alarms string ends the work early.
enum : int {
    kCfgShowHeight = 210,
    kCfgFlowJudge = 653,
    kCfgByDevice = 930,
};
enum : int {
    kItemOnline = 103,
    kItemNetwork = 104,
};
enum : int {
    kTxtHeight = 19800,
    kTxtSatellites = 19805,
    kTxtOffline = 19994,
    kTxtOnline = 20012,
    kTxtNotRiding = 20086,
    kTxtRiding = 20087,
    kTxtPhone = 39791,
    kTxtDriver = 84209,
    kTxtPositionOther = 70219,
    kTxtPosition1 = 70220,
    kTxtPosition2 = 70221,
};
enum : int {
    kInfoMainDevice = 1,
    kInfoVideoDevice = 9,
    kInfoNonVideoDevice = 10,
};
constexpr unsigned kRideBit = 19;
constexpr int kEditionRide = 14;

// Active-safety state bits of the word at +52, in list order.
struct SafetyBitRow {
    // `bit` is the shift applied to the state word, while `set` and `clear` are language text
    // numbers. A word of 0x2 gives 62023 for bit 1 and 62007 for the cleared bit 0.
    unsigned bit;
    int set, clear;
};
// A cleared bit has a text too, so each row adds an entry whatever the word holds. Bits 6 to 9
// have no row and are ignored.
constexpr SafetyBitRow kSafetyBits[] = {
    {0, 62006, 62007},  {1, 62023, 62024},  {2, 62025, 62026},  {3, 62027, 62028},
    {4, 62029, 62030},  {5, 62031, 62032},  {10, 62033, 62034},
};

// A null device gives an empty holder, so callers test GetData() or IsValid() before use. They
// keep the holder in a local while they use the raw pointer taken from it.
CVehicleFunc VehicleOf(CDevBase* device) {
    if (!device) return CVehicleFunc();
    return CVehicleBaseMgr::GetInstance()->FindVechicleFromDevID(device->GetID());
}

CString Pair(const char16_t* format, int label, const CString& value) {
    CString s;
    s.Format(format, Text(label).GetString(), value.GetString());
    return s;
}

// Runs f on a parser over a copy of the device's latest record (another
// thread may replace the stored one meanwhile), or on `self` without a
// device.
template <class F>
void OnDeviceRecord(CGPSStatusParse& self, const CDevFunc& device, F f) {
    // Falling back to `self` keeps the block in the lists, read from this parser's record, when
    // the vehicle has no such device.
    if (!device.IsValid()) {
        f(self);
        return;
    }
    // `st` is declared before the parser built on it, so the copy outlives both the parser and the
    // call to f.
    _GPSVehicleState st;
    device.GetData()->CopyVehiRunning(&st);
    CGPSStatusParse other(st.GetGps());
    f(other);
}
}  // namespace

// --- list builders -----------------------------------------------------

void CGPSStatusParse::AddHeightAndSatellites(CString& detail) {
    // Height needs a non-zero value and its setting switched on; satellites need only a non-zero
    // count.
    if (m_pGps->GetHeight() != 0 && Setting(kCfgShowHeight))
        AddStringStatus(detail, Pair(u"%s %s", kTxtHeight, FormatHeight2String()), u",");
    if (m_pGps->GetSatellites() != 0)
        AddStringStatus(detail, Pair(u"%s:%s", kTxtSatellites, FormatSatellites2String()), u",");
}

// With no vehicle or fewer than two devices, both blocks read this record. With equal video
// capability, base reads this record and media the video device's. Otherwise media comes first
// from the video device and base follows from the non-video one, so in stop-at-first mode a media
// alarm keeps the base block from running.
void CGPSStatusParse::ComposeDeviceLists(CVehicleBase* vehicle, CDevBase* device, CString& status, CString& alarms,
                                         CString& detail, int flag, int stopAtFirst, bool heights) {
    if (heights && !stopAtFirst) AddHeightAndSatellites(detail);
    // The test looks at the whole alarms string, so text the caller left in it also counts as a
    // hit once the first block has run.
    const auto stopped = [&] { return stopAtFirst && !alarms.IsEmpty(); };
    // Only the parser changes between records: `device` stays the caller's device even when p
    // reads another one's record.
    const auto base = [&](CGPSStatusParse& p) { p.GetBaseStatusInfo(device, status, alarms, detail, flag, stopAtFirst); };
    const auto media = [&](CGPSStatusParse& p) { p.GetMediaStatusInfo(device, status, alarms, detail, flag, stopAtFirst); };

    if (!vehicle || vehicle->GetDevCount() < 2) {
        base(*this);
        if (!stopped()) media(*this);
        return;
    }
    CVehicleFunc owner(vehicle);
    const CDevFunc video = owner.GetDevInfo(kInfoVideoDevice, 0);
    if (vehicle->IsSameVideoCapability()) {
        base(*this);
        if (!stopped()) OnDeviceRecord(*this, video, media);
        return;
    }
    OnDeviceRecord(*this, video, media);
    if (stopped()) return;
    OnDeviceRecord(*this, owner.GetDevInfo(kInfoNonVideoDevice, 0), base);
}

void CGPSStatusParse::FormatMDVRStatus2Str(CDevBase* device, CString& status, CString& alarms, CString& detail,
                                           int flag, int stopAtFirst) {
    const CVehicleFunc found = VehicleOf(device);
    CVehicleBase* vehicle = found.GetData();
    if (vehicle && vehicle->IsPeopleKind4Or5()) {
        FormatPeopleStatus2Str(device, status, alarms, detail, flag, stopAtFirst);
        return;
    }
    ComposeDeviceLists(vehicle, device, status, alarms, detail, flag, stopAtFirst, true);
}

// Differs from the MDVR path only when no vehicle is found: height and satellites are then left
// out, while FormatMDVRStatus2Str still adds them.
void CGPSStatusParse::FormatPeopleStatus2Str(CDevBase* device, CString& status, CString& alarms, CString& detail,
                                             int flag, int stopAtFirst) {
    const CVehicleFunc found = VehicleOf(device);
    CVehicleBase* vehicle = found.GetData();
    ComposeDeviceLists(vehicle, device, status, alarms, detail, flag, stopAtFirst, vehicle != nullptr);
}

// Reads both blocks from this record without looking at the vehicle's other devices, and never
// stops early. The media block depends on the device's ability 0.
void CGPSStatusParse::FormatMDVRStatus2StrEx(CDevBase* device, CString& status, CString& alarms, CString& detail) {
    if (!device) return;
    AddHeightAndSatellites(detail);
    GetBaseStatusInfo(device, status, alarms, detail, 0, 0);
    if (device->IsAbility0()) GetMediaStatusInfo(device, status, alarms, detail, 1, 0);
}

void CGPSStatusParse::FormatMobileStatus2Str(CDevBase* device, CString& status, CString& alarms) {
    const CVehicleFunc found = VehicleOf(device);
    GetGPSStatus(status);
    // The flow text is built from the lists as they stand after GetGPSStatus, and its result is
    // stored on the device, so this call changes more than the strings.
    if (device && Setting(kCfgFlowJudge))
        device->SetFlowStatus(FormatFlowStatusEx(status, alarms));
    if (CVehicleBase* vehicle = found.GetData()) {
        // The fee text may replace what it is given: built apart, appended.
        CString fee;
        vehicle->FormatCostsStatus(fee);
        AddStringStatus(alarms, fee, u",");
    }
    AddStringStatus(status, GetPositionStatus(), u",");
}

// --- tool-tip entries --------------------------------------------------

void CGPSStatusParse::GetVehicleGpsStatus(CVehicleBase* vehicle, CDevBase* device, int track, CString& status,
                                          CString& alarms, CString& detail, CString&, CString&, CString&) {
    if (!vehicle) return;
    // One setting picks both the source of the online and network entries (the given device, or
    // the vehicle with its main device) and the formatter used further down.
    const bool byDevice = Setting(kCfgByDevice) != 0;
    // A non-zero `track` drops only the online and network entries; the lists below are still
    // built.
    if (!track) {
        if (byDevice) {
            FormatOnlineStatus(status, device ? device->GetOnline() : 0);
            FormatNetworkStatus(device, status);
        } else {
            FormatOnlineStatus(status, vehicle->GetOnline());
            const CDevFunc main = CVehicleFunc(vehicle).GetDevInfo(kInfoMainDevice, 0);
            FormatNetworkStatus(main.GetData(), status);
        }
    }
    if (byDevice)
        FormatDevStatus2Str(device, status, alarms, detail);
    else
        FormatStatus2String(device, status, alarms, detail, 0, 0);
    if (CVersionsMgr::GetInstance()->IsVersions(kEditionRide)) {
        // FormatRideStatus2Str assigns over its argument, so it gets its own string; passing
        // `status` would wipe the list.
        CString ride;
        FormatRideStatus2Str(ride);
        AddStringStatus(status, ride, u",");
    }
}

void CGPSStatusParse::FormatRideStatus2Str(CString& text) {
    text = Text(m_pGps->StatusBit(2, kRideBit) ? kTxtRiding : kTxtNotRiding);
}

void CGPSStatusParse::FormatOnlineStatus(CString& text, int online) {
    if (CGPSStatusShieldMgr::GetInstance()->IsShield(kItemOnline)) return;
    // The online text is put in front of the existing text with no separator, which is why it runs
    // before the network entry is appended.
    CString s = Text(online ? kTxtOnline : kTxtOffline);
    s += text;
    text = s;
}

void CGPSStatusParse::FormatNetworkStatus(CDevBase* device, CString& text) {
    if (CGPSStatusShieldMgr::GetInstance()->IsShield(kItemNetwork)) return;
    // The device only decides whether the entry appears; GetNetWorkStatus is not given it.
    if (!device || !device->IsAbility0()) return;
    AddStringStatus(text, GetNetWorkStatus(), u", ");
}

CString CGPSStatusParse::GetDriverInfoEx(CDevBase* device, CString& text) {
    const CVehicleFunc found = VehicleOf(device);
    if (!found.IsValid()) return text;
    return GetDriverInfoEx(found.GetData(), text);
}

// Appends to `text` and also returns it, so callers may use either. With labels D and P, name N
// and phone 5, the addition is "D:N(P: 5)"; the phone part is joined without a comma.
CString CGPSStatusParse::GetDriverInfoEx(CVehicleBase* vehicle, CString& text) {
    if (!vehicle) return text;
    const CString phone = vehicle->GetDriverPhone();
    // Newer servers send the name with the phone: a name alone is stale.
    if (CMgrAppInfo::GetInstance()->IsVersionExDriverNew() && phone.IsEmpty()) return text;
    const CString name = vehicle->GetDriverName();
    if (!name.IsEmpty()) AddStringStatus(text, Pair(u"%s:%s", kTxtDriver, name), u",");
    if (!phone.IsEmpty()) text += Pair(u"(%s: %s)", kTxtPhone, phone);
    return text;
}

int CGPSStatusParse::ParseIsDiskAlarm(CVehicleBase* vehicle, CString& text) {
    if (!vehicle || vehicle->IsPeopleKind4Or5()) return 0;
    const CDevFunc video = CVehicleFunc(vehicle).GetDevInfo(kInfoVideoDevice, 0);
    if (!video.IsValid()) return 0;
    int diskAlarm = 0;
    // `text` serves as both the status and the alarms list, so disk entries land in one string
    // whichever list they were meant for. The disk type is the video device's, but the disk states
    // come from this parser's record.
    GetHDDStatus(text, text, video.GetData()->GetDeviceClient()->cDiskType, vehicle, diskAlarm);
    return diskAlarm;
}

CString CGPSStatusParse::FormatSubiaoStatus() {
    CString list;
    AddStringStatus(list, FormatSpeed2String(), u",");
    // Height is added even when zero and without asking the setting, unlike in
    // AddHeightAndSatellites.
    AddStringStatus(list, Pair(u"%s %s", kTxtHeight, FormatHeight2String()), u",");
    const uint32_t word = m_pGps->GetStateWord();
    for (const SafetyBitRow& r : kSafetyBits) AddStringStatus(list, Text((word >> r.bit) & 1u ? r.set : r.clear), u",");
    return list;
}

CString CGPSStatusParse::GetPositionStatus() {
    // Bits 28 and 29 choose the text: 0x20000000 gives 2 and the second position text, while 0 and
    // 3 share the default.
    switch ((m_pGps->GetStatus3() >> 28) & 3u) {
    case 1: return Text(kTxtPosition1);
    case 2: return Text(kTxtPosition2);
    default: return Text(kTxtPositionOther);
    }
}

// The lists are shown as they are built: nothing to wrap.
void CGPSStatusParse::WrapStr(CString&) {}
