// The media half of an ordinary device's status: disks, 3G signal, IO
// inputs, lost video and recording per channel, and the device state codes.
#include <algorithm>

#include "Client/brenlow/config/GPSStatusShieldMgr.h"
#include "Client/brenlow/model/objects/DevBase.h"
#include "Client/brenlow/model/objects/ObjectHelpers.h"
#include "Client/brenlow/model/objects/VehicleBase.h"
#include "Client/brenlow/model/objects/VehicleFunc.h"
#include "Client/brenlow/model/registry/VehicleBaseMgr.h"
#include "Client/brenlow/model/status/GPSStatusParse.h"
#include "Client/brenlow/model/stores/AlarmStores.h"
#include "Client/brenlow/model/text/DisplayFormat.h"

using objhelp::Setting;
using objhelp::Text;

namespace {
// Turns the disk, signal, input, video and recording bits of the parser's record into list
// entries, and reduces the record to one device state code. GetMediaStatusInfo runs the steps in a
// fixed order, disks first and recording last, and in stop-at-first mode leaves as soon as alarms
// holds text. Entries that may be alarms go through InsertAlarmStatus, plain ones through
// AddStringStatus. The input step also writes to the vehicle, so building the lists is not a pure
// read.
enum : int {
    kCfgOneDiskOfTwoEnough = 912,
    kCfgDisksByPosition = 1122,
};
enum : int {
    kAlarmDisk1 = 39,
    kAlarmDisk2 = 40,
    kAlarmNoRecording = -100,
};
enum : int {
    // First of a run of 16 items: input i uses item 84 + i, so the inputs take 84 to 99.
    kItemFirstIoInput = 84,
    kItemSignal = 105,
};
enum : int {
    kTxtIoInputs = 31077,
    kTxtVideoLost = 39814,
    kTxtRecording = 39816,
    kTxtNotRecording = 39851,
    kTxtFuel = 39665,
};
constexpr int kMaxChannels = 8;
constexpr int kMaxIoInputs = 16;
constexpr int kMaxIoInputsVersion1 = 6;

struct DiskTypeRow {
    int type;
    int text;
};
// A type without a row gets an empty name, so a disk entry then shows only its state.
constexpr DiskTypeRow kDiskTypes[] = {
    {1, 63033},
    {2, 63028},
    {3, 63034},
};

// `bracketed`: "name(state)"; otherwise the state follows the name directly.
struct DiskStateRow {
    uint32_t state;
    int text;
    bool bracketed;
};
// States 1 and 3 share a text. State 3 reaches this table only from the two-disk case, since the
// single-disk switch and disks 3 and 4 filter it out first.
constexpr DiskStateRow kDiskStates[] = {
    {0, 63029, true},
    {1, 63030, true},
    {2, 63031, false},
    {3, 63030, true},
};
// Go by the use in GetHDDStatus: there state 1 is the one that counts as working, and state 0 can
// raise the disk alarm just as state 2 does.
constexpr uint32_t kDiskNormal = 0, kDiskReady = 1, kDiskFault = 2, kDiskHidden = 3;

struct SignalRow {
    uint32_t level;
    int text;
};
// Levels 0 and 1 share a text, and a level above 7 matches no row and adds nothing.
constexpr SignalRow kSignalLevels[] = {
    {0, 63032}, {1, 63032}, {2, 63017}, {3, 63018}, {4, 63019}, {5, 63020}, {6, 63015}, {7, 63026},
};

CString DiskTypeName(int type) {
    for (const DiskTypeRow& r : kDiskTypes)
        if (r.type == type) return Text(r.text);
    return CString();
}

// Empty for a state without a text.
CString DiskItem(const CString& name, uint32_t state) {
    for (const DiskStateRow& r : kDiskStates) {
        if (r.state != state) continue;
        CString s;
        s.Format(r.bracketed ? u"%s(%s)" : u"%s%s", name.GetString(), Text(r.text).GetString());
        return s;
    }
    return CString();
}

CString Numbered(const CString& name, const char16_t* n) {
    CString s = name;
    s += n;
    return s;
}

CString Labelled(int label, const CString& list) {
    CString s = Text(label);
    s += u":";
    s += list;
    return s;
}

// Inputs 1 to 8 and 9 to 12 have alarm codes; 13 to 16 have none (0).
int IoFaultCode(int input) {
    // `input` counts from 0 here: 0 to 7 give codes 19 to 26, and 8 to 11 give 41 to 44.
    if (input < 8) return 19 + input;
    if (input < 12) return 33 + input;
    return 0;
}

CVehicleFunc VehicleOf(CDevBase* device) {
    if (!device) return CVehicleFunc();
    return CVehicleBaseMgr::GetInstance()->FindVechicleFromDevID(device->GetID());
}

// Needs a non-null device. GetMediaStatusInfo calls it only once a vehicle was found from the
// device, and Format3GAndHDDStatus2Str only after its own null test.
unsigned short DiskTypeOf(CDevBase* device) { return device->GetDeviceClient()->cDiskType; }
}  // namespace

void CGPSStatusParse::GetMediaStatusInfo(CDevBase* device, CString& status, CString& alarms, CString& detail, int,
                                         int stopAtFirst) {
    const CVehicleFunc found = VehicleOf(device);
    CVehicleBase* vehicle = found.GetData();
    const auto stop = [&] { return stopAtFirst && !alarms.IsEmpty(); };
    // People of kind 4 or 5 get no disk entries, but the later steps still run for them.
    if (vehicle && !vehicle->IsPeopleKind4Or5()) {
        int diskAlarm = 0;
        GetHDDStatus(status, alarms, DiskTypeOf(device), vehicle, diskAlarm);
    }
    if (stop()) return;
    // Signal goes to the status list only and cannot end a stop-at-first run, so that mode skips
    // it. The lost-video entry below is skipped for the same reason.
    if (!stopAtFirst && device && device->IsAbility0()) Get3GSingal(status);
    if (!vehicle) return;
    GetIOStatus(vehicle, detail, alarms);
    if (stopAtFirst) {
        if (stop()) return;
    } else {
        GetVideoLostStatus(vehicle, detail);
    }
    if (m_pGps->IsRecordingMonitored()) GetRecordStatus(vehicle, detail, alarms, stopAtFirst);
}

// The record parameter is unnamed and unused: the states come from the parser's own record, and
// the vehicle's video device supplies only the disk type. Signal is added here without the ability
// test of GetMediaStatusInfo.
void CGPSStatusParse::Format3GAndHDDStatus2Str(const _tagGPSVehicleGps&, CVehicleBase* vehicle, CString& status,
                                               CString& alarms) {
    if (!vehicle) return;
    CDevBase* video = vehicle->FindVideoDevice();
    if (!video) return;
    if (!vehicle->IsPeopleKind4Or5()) {
        int diskAlarm = 0;
        GetHDDStatus(status, alarms, DiskTypeOf(video), vehicle, diskAlarm);
    }
    Get3GSingal(status);
}

// `diskAlarm` is both input and output: it is raised to 1 but never cleared, so callers set it to
// 0 first. A record with no disk state leaves it and both lists untouched.
void CGPSStatusParse::GetHDDStatus(CString& status, CString& alarms, unsigned short diskType, CVehicleBase* vehicle,
                                   int& diskAlarm) {
    if (m_pGps->HasNoDiskState()) return;
    const bool byPosition = Setting(kCfgDisksByPosition) != 0;
    // By position, disk 1 is named by type 1 and disk 2 by type 2, whatever type the device
    // reports. Forcing type 1 also keeps the type 2 rules below from applying.
    if (byPosition) diskType = 1;
    const CString typeName = GetDiskTypeString(diskType);

    if (m_pGps->HasDisk2()) {
        const uint32_t d1 = m_pGps->GetDisk1State(), d2 = m_pGps->GetDisk2State();
        // f1 and f2 tell InsertAlarmStatus whether each disk is ready; they start at 1 only for
        // state 1.
        int f1 = d1 == kDiskReady ? 1 : 0, f2 = d2 == kDiskReady ? 1 : 0;
        // For type 2 the first disk must be ready: states 2 and 1 raise the alarm although the
        // second disk works. With states 1 and 2 and no earlier alarm, the one-disk branch sets f2
        // to 1 and diskAlarm stays 0.
        if (diskType == 2 && !f1) {
            diskAlarm = 1;
        } else if (diskAlarm) {
            // already in alarm
        } else if (Setting(kCfgOneDiskOfTwoEnough) || diskType == 2) {
            // One ready disk is enough: the other only shows as status.
            if (!f1 && !f2)
                diskAlarm = 1;
            else
                f2 = 1;
        } else if (!f1 || !f2) {
            diskAlarm = 1;
        }
        // Type 2 pairs its own name with that of type 1, so no digits are needed; other types
        // repeat one name and tell the disks apart by 1 and 2.
        const CString first = byPosition ? GetDiskTypeString(1) : diskType == 2 ? typeName : Numbered(typeName, u"1");
        const CString second =
            byPosition ? GetDiskTypeString(2) : diskType == 2 ? GetDiskTypeString(1) : Numbered(typeName, u"2");
        InsertAlarmStatus(kAlarmDisk1, status, alarms, DiskItem(first, d1), f1, 0);
        InsertAlarmStatus(kAlarmDisk2, status, alarms, DiskItem(second, d2), f2, 0);
    } else {
        switch (m_pGps->GetDisk1State()) {
        case kDiskNormal: {
            // Held back while the vehicle's disk-alarm delay runs. "To the
            // status list only": the status list stands in for the alarm
            // list too, so the item can only show as status.
            const bool held = vehicle && !vehicle->IsDiskAlarmTimeUp();
            // While held, the alarm flag is left alone as well as the alarms list. Without a
            // vehicle there is no delay to ask about, so the alarm is immediate.
            if (!held) diskAlarm = 1;
            CString* target = held ? &status : &alarms;
            // A single state stands for both positions here, so by position the second disk is
            // reported too, under its own alarm code.
            if (byPosition) {
                InsertAlarmStatus(kAlarmDisk1, status, *target, DiskItem(GetDiskTypeString(1), kDiskNormal), 0, 0);
                InsertAlarmStatus(kAlarmDisk2, status, *target, DiskItem(GetDiskTypeString(2), kDiskNormal), 0, 0);
            } else {
                InsertAlarmStatus(kAlarmDisk1, status, *target, DiskItem(typeName, kDiskNormal), 0, 0);
            }
            break;
        }
        case kDiskReady:
            // The status list is passed in both places, so a ready disk cannot reach the alarms
            // list.
            InsertAlarmStatus(kAlarmDisk1, status, status, DiskItem(typeName, kDiskReady), 0, 0);
            break;
        case kDiskFault:
            // A fault does not wait for the vehicle's disk-alarm delay, unlike state 0 above.
            diskAlarm = 1;
            InsertAlarmStatus(kAlarmDisk1, status, alarms, DiskItem(typeName, kDiskFault), 0, 0);
            break;
        default: break;
        }
    }

    // Disks 3 and 4 of a sub-type-2 record are shown, never alarmed.
    if (m_pGps->GetSubType() != 2) return;
    // These disks carry their own types in the record, so neither the diskType argument nor the
    // by-position setting affects their names. The added digit is the disk number, not the type.
    const uint32_t s3 = m_pGps->GetDisk3State(), s4 = m_pGps->GetDisk4State();
    if (s3 != kDiskHidden)
        AddStringStatus(status, DiskItem(Numbered(GetDiskTypeString(static_cast<int>(m_pGps->GetDisk3Type())), u"3"), s3),
                        u", ");
    if (s4 != kDiskHidden)
        AddStringStatus(status, DiskItem(Numbered(GetDiskTypeString(static_cast<int>(m_pGps->GetDisk4Type())), u"4"), s4),
                        u", ");
}

CString CGPSStatusParse::GetDiskTypeString(int type) { return DiskTypeName(type); }

void CGPSStatusParse::Get3GSingal(CString& status) {
    if (CGPSStatusShieldMgr::GetInstance()->IsShield(kItemSignal)) return;
    const uint32_t level = m_pGps->GetSignalLevel();
    for (const SignalRow& r : kSignalLevels)
        if (r.level == level) AddStringStatus(status, Text(r.text), u", ");
}

// Sorts the inputs into those that are on, gathered into one labelled entry, and those that are
// off but in fault, each inserted as its own alarm.
void CGPSStatusParse::GetIOStatus(CVehicleBase* vehicle, CString& detail, CString& alarms) {
    if (!vehicle || !IsStateIOStatus()) return;
    int n = std::min(vehicle->GetIOInCount(), kMaxIoInputs);
    // The version 1 limit is applied on top of the first: a vehicle with 10 inputs is read up to
    // 6.
    if (IsVersion1()) n = std::min(n, kMaxIoInputsVersion1);
    CGPSStatusShieldMgr* shields = CGPSStatusShieldMgr::GetInstance();
    CString on;
    for (int i = 0; i < n; ++i) {
        // A shielded input is skipped altogether: not listed, not checked for a fault, and not
        // counted in the flag stored on the vehicle.
        if (shields->IsShield(kItemFirstIoInput + i)) continue;
        const CString name = vehicle->GetIOInName(static_cast<unsigned>(i));
        // Names and shield items count inputs from 0, but the record's test counts from 1, hence i
        // + 1.
        if (m_pGps->IsIoInput(i + 1)) {
            AddStringStatus(on, name, u",");
            continue;
        }
        // An input that is off but whose alarm state went stale is a fault.
        const int code = IoFaultCode(i);
        // Inputs without an alarm code have nothing to raise, so when off they show nothing.
        if (code == 0) continue;
        if (!CTegrinAbnormalIO::GetInstance()->IsAlarmStatusAbnormal(static_cast<unsigned>(vehicle->GetID()),
                                                                      static_cast<unsigned>(i)))
            continue;
        CString item = name;
        item += u"故障";
        InsertAlarmStatus(code, detail, alarms, item, 0, 0);
    }
    if (!on.IsEmpty()) AddStringStatus(detail, Labelled(kTxtIoInputs, on), u",");
    // The flag tells only whether an unshielded input is on; faults do not set it. It is rewritten
    // on each full pass, so it drops back to 0 when the inputs go off.
    vehicle->SetIOStatusAlarm(on.IsEmpty() ? 0 : 1);
}

void CGPSStatusParse::GetVideoLostStatus(CVehicleBase* vehicle, CString& detail) {
    if (!vehicle) return;
    // The limit of 8 holds even for a vehicle with more channels; those beyond it are not tested
    // here or in GetRecordStatus.
    const int n = std::min(vehicle->GetChnCount(), kMaxChannels);
    CString lost;
    for (int i = 0; i < n; ++i)
        if (m_pGps->IsChannelVideoLost(i + 1)) AddStringStatus(lost, vehicle->GetChnName(static_cast<unsigned>(i)), u",");
    if (!lost.IsEmpty()) AddStringStatus(detail, Labelled(kTxtVideoLost, lost), u",");
}

void CGPSStatusParse::GetRecordStatus(CVehicleBase* vehicle, CString& detail, CString& alarms, int stopAtFirst) {
    if (!vehicle) return;
    const int n = std::min(vehicle->GetChnCount(), kMaxChannels);
    // A channel that is not recording is reported only when recording is monitored; otherwise the
    // missing bit says nothing about a failure.
    const bool monitored = m_pGps->IsRecordingMonitored();
    CString recording, notRecording;
    for (int i = 0; i < n; ++i) {
        const CString name = vehicle->GetChnName(static_cast<unsigned>(i));
        if (m_pGps->IsChannelRecording(i + 1))
            AddStringStatus(recording, name, u",");
        else if (monitored)
            AddStringStatus(notRecording, name, u",");
    }
    // Here only the alarm matters, so the recording channels are dropped and the names go in
    // without their label.
    if (stopAtFirst) {
        InsertAlarmStatus(kAlarmNoRecording, detail, alarms, notRecording, 0, 0);
        return;
    }
    if (!recording.IsEmpty()) AddStringStatus(detail, Labelled(kTxtRecording, recording), u",");
    if (!notRecording.IsEmpty())
        InsertAlarmStatus(kAlarmNoRecording, detail, alarms, Labelled(kTxtNotRecording, notRecording), 0, 0);
}

// The tests run in order of priority: the override gives 3, an invalid position 6, and a moving
// device 1. Only a stopped one is split by ACC, into 4 when on and 5 when off.
int CGPSStatusParse::SGetDevStatusNoOnline(int override) {
    if (override) return 3;
    if (!IsValidGPS()) return 6;
    if (!m_pGps->IsStopped()) return 1;
    return m_pGps->IsAccOn() ? 4 : 5;
}

int CGPSStatusParse::SGetDevStatus(int override, CDevBase* device) {
    // Offline, or no device at all, gives 2 and wins even over a non-zero override.
    if (!device || !device->GetOnline()) return 2;
    return SGetDevStatusNoOnline(override);
}

CString CGPSStatusParse::FormatDevOtherStatus(CDevMDVR* device) {
    if (!device || device->IsMobileDevice()) return CString();
    return GetMDVROtherStatus(device);
}

// Needs a non-null device, which FormatDevOtherStatus has already tested. An empty result means
// there is nothing to show, either because ability 7 is absent or because the fuel text is empty.
CString CGPSStatusParse::GetMDVROtherStatus(CDevMDVR* device) {
    if (!device->IsAbility7()) return CString();
    const CString fuel = FormatYouliang2String(device->IsExistMoudleOilExpand100() ? 1 : 0);
    if (fuel.IsEmpty()) return CString();
    CString s;
    s.Format(u"%s:%s", Text(kTxtFuel).GetString(), fuel.GetString());
    return s;
}
