// The base status list of an ordinary device: fifteen steps in a fixed
// order, each a stop point in stop-at-first mode, then the single items it
// is built of. The literal texts sit in BaseStatusTexts.cpp.
#include "Client/brenlow/config/GPSStatusShieldMgr.h"
#include "Client/brenlow/config/SvrVer.h"
#include "Client/brenlow/model/objects/DevBase.h"
#include "Client/brenlow/model/objects/ObjectHelpers.h"
#include "Client/brenlow/model/objects/VehicleBase.h"
#include "Client/brenlow/model/objects/VehicleFunc.h"
#include "Client/brenlow/model/registry/VehicleBaseMgr.h"
#include "Client/brenlow/model/status/BaseStatusTexts.h"
#include "Client/brenlow/model/status/GPSStatusParse.h"
#include "Client/brenlow/model/text/DisplayFormat.h"
#include "Client/brenlow/model/text/LanguageTexts.h"

using objhelp::Setting;
using objhelp::Text;
using namespace basestatus;

namespace {
enum : int {
    kCfgLineDeviation = 170,   // also picks the texts of alarm 11
    kCfgBusEquipment = 213,
    kCfgFlowStatus = 653,
    kCfgStopIsAccOff = 1101,
    kCfgBusStatusWord = 1112,
};
enum : int {
    kItemAcc = 1,
    kItemGps = 2,
    kItemVersion1State = 7,
    kItemFirstV1Door = 11,       // doors 1 to 5: items 11 to 15
    kItemFirstV1Equipment = 16,  // bits 26 to 29: items 16 to 19
    kItemUpgrade = 106,
    kItemStopped = 107,
    kItemFlow = 108,
};
enum : int {
    kAlarm11 = 11,
    kAlarm151 = 151,
    kAlarmLoad198 = 198,
    kAlarmLoad199 = 199,
    kAlarmSensor332 = 332,
    kAlarmSensor333 = 333,
    kAlarmLayout411 = 411,
};
enum : int {
    kTxtGpsFlagAfter = 19806,
    kTxtGpsFlagAlone = 19807,
    kTxtNoPosition = 19984,
    kTxtState20049 = 20049,
    kTxtVersion1Moving = 20091,
    kTxtFlowStateA = 31041,
    kTxtFlowAlarmA = 31042,
    kTxtFlowStateB = 31043,
    kTxtFlowAlarmB = 31044,
    kTxtPeopleSpeed = 32412,
    kTxtFlagSet = 39560,
    kTxtFlagClear = 39561,
    kTxtFlagB = 39562,
    kTxtLoad = 39563,
    kTxtSensorPercent = 39564,
    kTxtUpgradeValue = 40046,
    kTxtAccOn = 62006,
    kTxtAccOff = 62007,
    kTxtV1StateOff = 62035,
    kTxtV1StateB = 62036,
    kTxtV1StateA = 62037,
    kTxtV1DoorClosed = 62038,    // a pattern with the door number
    kTxtFirstV1Equipment = 62044,
    kTxtEquipmentA = 63003,
    kTxtEquipmentB = 63004,
    kTxtAlarm11Plain = 63025,
    kTxtAlarm11Alt = 63035,
    kTxtAlarm11 = 63037,         // 63039 with the marker M
    kTxtAlarm11Duration = 63038, // 63040 with the marker M
    kTxtStopDuration = 63052,
    kTxtState63184 = 63184,
    kTxtUpgradeDone = 84159,
    kTxtUpgradeOk = 84160,
    kTxtUpgradeFailed = 84161,
};
// These ids go to GetLanguageStr, while the kTxt ids go to Text, so the two sets must not be
// mixed.
enum : int { kLangStoppedAccOff = 13, kLangStoppedAccOn = 16 };
constexpr int kRecorderSpeedCode = 66;
constexpr int kCheckModeChannels = 32;
// Must match the size of kBusDoors, which is indexed with n - 1.
constexpr int kDoors = 5;
// Must not exceed the size of kControlReasons, as bit k is used directly as its index.
constexpr int kControlReasonBits = 11;

CVehicleFunc VehicleOf(CDevBase* device) {
    if (!device) return CVehicleFunc();
    return CVehicleBaseMgr::GetInstance()->FindVechicleFromDevID(device->GetID());
}

bool Shielded(int item) { return CGPSStatusShieldMgr::GetInstance()->IsShield(item) != 0; }

// Builds "text(value)", for example a duration in brackets behind its label.
CString Labelled(int label, const CString& value) {
    CString s;
    s.Format(u"%s(%s)", Text(label).GetString(), value.GetString());
    return s;
}

// The formatter takes an unsigned count, so a negative value would turn into a huge one. Callers
// pass only values above zero.
CString Duration(int32_t seconds) { return FormatSecondEx(static_cast<unsigned>(seconds)); }
}  // namespace

// Builds both lists for one record. In stop-at-first mode the steps that can only add status text
// are mostly skipped, and the method returns at the first stop point that finds alarms filled. The
// lists are appended to, so alarms should come in empty in that mode, or the method ends right
// after the speed step.
void CGPSStatusParse::GetBaseStatusInfo(CDevBase* device, CString& status, CString& alarms, CString&, int flag,
                                        int stopAtFirst) {
    CVehicleFunc found = VehicleOf(device);
    CVehicleBase* vehicle = found.GetData();
    // Looks at the list and not at what a step returned, so a masked alarm that was moved to
    // status doesn't stop the run.
    const auto stop = [&] { return stopAtFirst && !alarms.IsEmpty(); };
    const bool people45 = vehicle && vehicle->IsPeopleKind4Or5();

    // 1. ACC, GPS and speed.
    if (!stopAtFirst) {
        GetACCStatus(static_cast<int>(m_pGps->GetStateWord()), status);
        GetGPSStatus(status);
    }
    // Runs in stop-at-first mode too, because alarm 11 is raised here.
    GetSpeedStatus(status, alarms);
    if (stop()) return;

    // 2. Direction and the people speed.
    if (!stopAtFirst && vehicle) {
        if (!people45) GetDirectionStatus(status);
        if (vehicle->IsPeopleSpeedFlag()) {
            CString s;
            s.Format(u"%s:%d%%", Text(kTxtPeopleSpeed).GetString(),
                     found.GetDevInt(kRecorderSpeedCode));
            AddStringStatus(status, s, u",");
        }
    }

    // 3. Flow, of this device and of the vehicle's video device.
    if (Setting(kCfgFlowStatus) && vehicle && !people45) {
        // The return value, 1 when a flow alarm bit is set, is kept on the device, while the texts
        // go into the lists.
        device->SetFlowStatus(FormatFlowStatusEx(status, alarms));
        if (stop()) return;
        if (vehicle->GetDevCount() > 1 && !device->IsStatusBit9Or11()) {
            CDevBase* video = vehicle->FindVideoDevice();
            if (video && video != device) {
                // The video device has a record of its own. It is copied to a local that outlives
                // the temporary parser, which reads it, and its texts join the same two lists.
                _GPSVehicleState own;
                video->CopyVehiRunning(&own);
                video->SetFlowStatus(CGPSStatusParse(own.GetGps()).FormatFlowStatusEx(status, alarms));
                if (stop()) return;
            }
        }
    }

    // 4. Temperatures.
    if (!stopAtFirst && device && flag) FormatTemperatureInfo(vehicle, status);

    // 5. The state named by language 63184.
    if (m_pGps->StatusBit(1, gpsbits::S1_STATE_63184)) AddStringStatus(alarms, Text(kTxtState63184), u",");
    if (stop()) return;

    // 6. The service fee. The vehicle's fee text may replace what it is
    // given, so it is built apart and appended.
    if (vehicle && !CVersionsMgr::GetInstance()->IsVersions(0)) {
        CString fee;
        vehicle->FormatCostsStatus(fee);
        AddStringStatus(alarms, fee, u",");
        if (stop()) return;
    }

    // 7. Bus equipment, version-1 states and the long extension.
    if (!stopAtFirst) {
        // All of these must hold before any equipment text is shown, yet the version-1 and
        // long-extension methods after the block run regardless.
        if (device && IsSvrVerV7() && device->IsProtocol6() && Setting(kCfgBusEquipment)) {
            GetRunStatus(status);
            GetEncipherStatus(status);
            // Version-1 records never show the load state or the five bus doors, even with the
            // setting on.
            const bool bus = !m_pGps->IsVersion1() && Setting(kCfgBusStatusWord);
            // The load state stands between the encipher and oil texts, so the calls around it
            // can't be grouped without changing the order of the list.
            if (bus) AddStringStatus(status, kLoadStates[m_pGps->GetBusLoadState()], u",");
            GetOilStatus(status);
            GetElectricStatus(status);
            GetVehiDoorStatus(status);
            if (bus)
                for (int n = 1; n <= kDoors; ++n) {
                    const DoorTexts& d = kBusDoors[n - 1];
                    AddStringStatus(status, m_pGps->IsBusDoorOpen(n) ? d.open : d.closed, u",");
                }
        }
        GetVersion1Status(status);
        GetLongGPSStatus(status);
    }

    // 8. Video (JT/T 1078) and active-safety alarms.
    const int channels = IsCheckMode() ? kCheckModeChannels : vehicle ? vehicle->GetChnCount() : 0;
    GetVideo1078Status(status, alarms, channels, stopAtFirst);
    if (stop()) return;
    GetSB1078Status(status, alarms, stopAtFirst);
    if (stop()) return;

    // 9. Status-word alarms, on V7 servers only.
    if (IsSvrVerV7()) {
        // There is no stop point between these two tests and the table, so in stop-at-first mode
        // alarms may hold more than one item when the method returns.
        if (m_pGps->StatusBit(3, gpsbits::S3_ALARM_151)) AddAlarmStatus(status, alarms, kAlarm151, 0);
        if (m_pGps->StatusBit(3, gpsbits::S3_STATE_20049)) AddStringStatus(alarms, Text(kTxtState20049), u",");
        AnalyseAlarmStatus(device, status, alarms, stopAtFirst);
        if (stop()) return;
    }

    // 10. Upgrade result; 11 to 15, the layout blocks.
    AddStringStatus(status, GetExternDataForUpgradeInfo(vehicle), u",");
    GetLayoutStatus(device, status, alarms);
}

// Each block tests its own form bit and none excludes another, so a record adds the items of every
// form it carries, in this order.
void CGPSStatusParse::GetLayoutStatus(CDevBase* device, CString& status, CString& alarms) {
    const _tagGPSVehicleGps& g = *m_pGps;
    if (g.IsLoadValueForm()) {
        CString s;
        // The value is in tenths of a ton: 125 is shown as "12.5(T)".
        s.Format(u"%s: %.1lf(T)", Text(kTxtLoad).GetString(), g.GetLoadValue() / 10.0);
        AddStringStatus(status, s, u",");
        // The set state goes through the alarm insertion under code 198, so masks and shields
        // apply to it. The clear state is plain status text.
        if (g.IsLoadAlarm198())
            InsertAlarmStatus(kAlarmLoad198, status, alarms, Text(kTxtFlagSet), 0, 0);
        else
            AddStringStatus(status, Text(kTxtFlagClear), u",");
        if (g.IsLoadAlarm199()) InsertAlarmStatus(kAlarmLoad199, status, alarms, Text(kTxtFlagB), 0, 0);
    }
    // Tests codes 411, 412 and 413, each with its own bit, so several can be added.
    if (g.IsStopDurationForm())
        for (int code = kAlarmLayout411; code < kAlarmLayout411 + 3; ++code)
            if (g.IsLayoutAlarm(code)) AddAlarmStatus(status, alarms, code, 0);
    if (g.IsSensorWordForm() && device && device->IsAbility15()) {
        CString s;
        // Zero adds no percent item; the flags, alarms and load value below are still written.
        if (const uint32_t percent = g.GetSensorWordPercent()) {
            s.Format(u"%s:%d%%", Text(kTxtSensorPercent).GetString(), static_cast<int>(percent));
            AddStringStatus(status, s, u",");
        }
        if (g.IsSensorWordFlagB()) AddStringStatus(status, Text(kTxtFlagB), u",");
        // Flag A is written in both states, flag B only when set. Both use the texts of the load
        // form, but here as plain status without an alarm code.
        AddStringStatus(status, Text(g.IsSensorWordFlagA() ? kTxtFlagSet : kTxtFlagClear), u",");
        if (g.IsSensorWordAlarm332()) AddAlarmStatus(status, alarms, kAlarmSensor332, 0);
        if (g.IsSensorWordAlarm333()) AddAlarmStatus(status, alarms, kAlarmSensor333, 0);
        // This form counts in thousandths of a ton: 12345 is shown as "12.345 T", unlike the
        // tenths of the load value form.
        s.Format(u"%s:%.3lf T", Text(kTxtLoad).GetString(), g.GetSensorWordValue() / 1000.0);
        AddStringStatus(status, s, u",");
    }
    if (g.IsControlForm()) {
        if (g.IsControlOn()) {
            CString s = kControlOn;
            // The type is three bits wide, 0 to 7, which matches the eight entries of the table.
            s += kControlTypes[g.GetControlType()];
            AddStringStatus(alarms, s, u",");
        } else {
            AddStringStatus(status, CString(kControlOff), u",");
        }
        // Reasons are listed even when control is off. A word of 5 has bits 0 and 2 set and adds
        // kControlReasons[0] and [2]. They go straight to alarms, so no mask or shield applies.
        const uint32_t reasons = g.GetControlReasons();
        for (int k = 0; k < kControlReasonBits; ++k)
            if (reasons >> k & 1u) AddStringStatus(alarms, CString(kControlReasons[k]), u",");
    }
    if (g.IsLongStandbyForm()) {
        CString s;
        s.Format(kStandbyBattery, static_cast<int>(g.GetBatteryLevel()));
        AddStringStatus(status, s, u",");
        // Report modes other than 1 and 2 add no mode line.
        if (g.GetReportMode() == 1) AddStringStatus(status, CString(kStandbyModeVibration), u",");
        if (g.GetReportMode() == 2) AddStringStatus(status, CString(kStandbyModeFixed), u",");
        s.Format(kStandbyCell, static_cast<int>(g.GetMcc()), static_cast<int>(g.GetLac()),
                 static_cast<int>(g.GetCellId()));
        AddStringStatus(status, s, u",");
    }
}

// The state word passed in is not used; the ACC state is read from the record. The item is left
// out when shielded, on a people-only server or under setting 1101.
void CGPSStatusParse::GetACCStatus(int, CString& status) {
    if (Shielded(kItemAcc) || IsOnlySupportSvrPeople() || Setting(kCfgStopIsAccOff)) return;
    AddStringStatus(status, Text(m_pGps->IsAccOn() ? kTxtAccOn : kTxtAccOff), u", ");
}

void CGPSStatusParse::GetGPSStatus(CString& status) {
    if (Shielded(kItemGps)) return;
    CString item;
    if (!m_pGps->IsPositionValid() || m_pGps->IsLastPosition()) item = Text(kTxtNoPosition);
    // Both conditions share one item. The flag has a text for standing alone and another for
    // following the no-position text, so the position test must come first.
    if (m_pGps->StatusBit(1, gpsbits::S1_GPS_STATE)) item += Text(item.IsEmpty() ? kTxtGpsFlagAlone : kTxtGpsFlagAfter);
    AddStringStatus(status, item, u", ");
}

// Writes the moving, stopped and alarm 11 items. Without valid GPS it adds nothing, not even alarm
// 11. The stopped branch returns early, so a record that takes it doesn't report alarm 11 here.
void CGPSStatusParse::GetSpeedStatus(CString& status, CString& alarms) {
    if (!IsValidGPS()) return;
    const _tagGPSVehicleGps& g = *m_pGps;
    if (g.IsVersion1() && !g.IsStopped()) AddStringStatus(status, Text(kTxtVersion1Moving), u", ");
    // Bytes 52-55 hold a duration only when no layout bit gives them to the
    // control or load words; a control word must never read as seconds.
    int32_t seconds = 0;
    if (!g.IsControlForm() && !g.IsLongStandbyForm() && !g.IsLoadValueForm()) {
        // Read as signed, so a value with the top bit set turns negative and counts as no duration
        // in the tests below.
        seconds = static_cast<int32_t>(g.GetStopDuration());
        // A stop-duration record shows the time as an item of its own and goes on to alarm 11,
        // even when it is stopped.
        if (g.IsStopDurationForm()) {
            if (seconds > 0) AddStringStatus(status, Labelled(kTxtStopDuration, Duration(seconds)), u", ");
        } else if (g.IsStopped()) {
            // Shielding the stopped item still ends the method, so alarm 11 doesn't appear in its
            // place.
            if (Shielded(kItemStopped)) return;
            CString item = GetLanguageStr(g.IsAccOn() ? kLangStoppedAccOn : kLangStoppedAccOff);
            if (seconds > 0) {
                CString d;
                d.Format(u"(%s)", Duration(seconds).GetString());
                item += d;
            }
            AddStringStatus(status, item, u",");
            return;
        }
    }
    const bool marker = g.StatusBit(1, gpsbits::S1_DETAIL_MARKER);
    // With setting 170 on, the text depends on duration and marker: 63037 without a duration,
    // 63038 with one, and 2 more when the marker is set, 63039 or 63040. For control, standby and
    // load records seconds is still 0, so they get the text without a duration.
    if (g.StatusBit(1, gpsbits::S1_ALARM_11)) {
        CString item;
        if (!Setting(kCfgLineDeviation))
            item = Text(kTxtAlarm11Plain);
        else if (seconds <= 0)
            item = Text(marker ? kTxtAlarm11 + 2 : kTxtAlarm11);
        else
            item = Labelled(marker ? kTxtAlarm11Duration + 2 : kTxtAlarm11Duration, Duration(seconds));
        InsertAlarmStatus(kAlarm11, status, alarms, item, 0, 0);
    } else if (g.StatusBit(1, gpsbits::S1_ALARM_11_ALT)) {
        InsertAlarmStatus(kAlarm11, status, alarms, Text(kTxtAlarm11Alt), 0, 0);
    }
}

void CGPSStatusParse::GetDirectionStatus(CString& status) {
    if (m_pGps->StatusBit(1, gpsbits::S1_EQUIPMENT_A)) AddStringStatus(status, Text(kTxtEquipmentA), u", ");
    if (m_pGps->StatusBit(1, gpsbits::S1_EQUIPMENT_B)) AddStringStatus(status, Text(kTxtEquipmentB), u", ");
}

// The row is an Equipment value used as an index, so the enum and kEquipment must keep the same
// order. kOil is 2 and picks the third row: bit 22, text 84146 when set and 84145 when clear.
void CGPSStatusParse::AddEquipmentStatus(int row, CString& status) {
    const EquipmentRow& r = kEquipment[row];
    AddStringStatus(status, Text(m_pGps->StatusBit(2, r.bit) ? r.setText : r.clearText), u", ");
}

void CGPSStatusParse::GetRunStatus(CString& status) { AddEquipmentStatus(kRun, status); }
void CGPSStatusParse::GetEncipherStatus(CString& status) { AddEquipmentStatus(kEncipher, status); }
void CGPSStatusParse::GetOilStatus(CString& status) { AddEquipmentStatus(kOil, status); }
void CGPSStatusParse::GetElectricStatus(CString& status) { AddEquipmentStatus(kElectric, status); }
void CGPSStatusParse::GetVehiDoorStatus(CString& status) { AddEquipmentStatus(kDoorLock, status); }

void CGPSStatusParse::GetVersion1Status(CString& status) {
    const _tagGPSVehicleGps& g = *m_pGps;
    if (!g.IsVersion1()) return;
    if (!Shielded(kItemVersion1State)) {
        // Two bits give three texts. With the word 2 bit clear, the word 3 bit picks A when set or
        // B when clear. With the word 2 bit set, only a clear word 3 bit gives the off text; both
        // set add nothing.
        const bool a = g.StatusBit(3, gpsbits::S3_V1_STATE);
        if (!g.StatusBit(2, gpsbits::S2_V1_STATE))
            AddStringStatus(status, Text(a ? kTxtV1StateA : kTxtV1StateB), u",");
        else if (!a)
            AddStringStatus(status, Text(kTxtV1StateOff), u",");
    }
    if (IsCheckMode())
        for (int n = 1; n <= kDoors; ++n) {
            if (Shielded(kItemFirstV1Door + n - 1)) continue;
            // An open door has a text of its own, while a closed one fills its number into the
            // pattern. Door 2 gives 62038 + 2 = 62040 when open and pattern 62038 with 2 when
            // closed. Door 5 ends at 62043, just below the equipment texts.
            if (g.IsV1DoorOpen(n))
                AddStringStatus(status, Text(kTxtV1DoorClosed + n), u",");
            else
                AddStringStatus(status, FormatStringInt(Text(kTxtV1DoorClosed).GetString(), n), u",");
        }
    const uint32_t equipment = g.GetV1EquipmentBits();
    // The same index picks shield and text: i = 3 uses item 19 and text 62047.
    for (int i = 0; i < 4; ++i)
        if ((equipment >> i & 1u) && !Shielded(kItemFirstV1Equipment + i))
            AddStringStatus(status, Text(kTxtFirstV1Equipment + i), u",");
}

// Passes one string as both lists, so states and alarms come out mixed, with the A text before the
// B text.
int CGPSStatusParse::FormatFlowStatus(CString& text) { return FormatFlowStatusEx(text, text); }

// Handles A and B separately. An alarm bit replaces the state text of its own letter, and shield
// item 108 hides only the states. Returns 1 when either alarm bit is set, otherwise 0.
int CGPSStatusParse::FormatFlowStatusEx(CString& status, CString& alarms) {
    const _tagGPSVehicleGps& g = *m_pGps;
    int result = 0;
    if (g.StatusBit(2, gpsbits::S2_FLOW_ALARM_A)) {
        AddStringStatus(alarms, Text(kTxtFlowAlarmA), u",");
        result = 1;
    } else if (g.StatusBit(2, gpsbits::S2_FLOW_STATE_A) && !Shielded(kItemFlow)) {
        AddStringStatus(status, Text(kTxtFlowStateA), u",");
    }
    if (g.StatusBit(2, gpsbits::S2_FLOW_ALARM_B)) {
        AddStringStatus(alarms, Text(kTxtFlowAlarmB), u",");
        return 1;
    }
    if (g.StatusBit(2, gpsbits::S2_FLOW_STATE_B) && !Shielded(kItemFlow))
        AddStringStatus(status, Text(kTxtFlowStateB), u",");
    return result;
}

CString CGPSStatusParse::GetExternDataForUpgradeInfo(CVehicleBase* vehicle) {
    using Ex = _tagGPSVehicleStateExDataAlarm;
    if (!vehicle || Shielded(kItemUpgrade)) return CString();
    Ex ex;
    vehicle->GetGPSVehicleStateExData(&ex);
    if (!ex.HasBlock(Ex::EX_UPGRADE)) return CString();
    const int result = ex.GetInt(Ex::OFF_UPGRADE_RESULT);
    // Result 0 is shown as its text alone. Only results 1 and 2 carry the upgrade value, as
    // "text(label:value)", and other results add nothing.
    if (result == 0) return Text(kTxtUpgradeDone);
    if (result != 1 && result != 2) return CString();
    CString s;
    s.Format(u"%s(%s:%d)", Text(result == 1 ? kTxtUpgradeOk : kTxtUpgradeFailed).GetString(),
             Text(kTxtUpgradeValue).GetString(), ex.GetInt(Ex::OFF_UPGRADE_VALUE));
    return s;
}
