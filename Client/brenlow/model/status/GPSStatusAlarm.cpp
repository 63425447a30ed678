// Alarm bits of the status words: the steps of AlarmStatusSteps.inc, the
// insertion rule every alarm source of the parser shares, and the details
// read from the state-ex data of the device's vehicle.
#include "Client/brenlow/config/DeviceUserAlarmShield.h"
#include "Client/brenlow/config/GPSStatusShieldMgr.h"
#include "Client/brenlow/config/HostCallbackTable.h"
#include "Client/brenlow/config/SvrVer.h"
#include "Client/brenlow/model/objects/DevBase.h"
#include "Client/brenlow/model/objects/ObjectHelpers.h"
#include "Client/brenlow/model/registry/VehicleBaseMgr.h"
#include "Client/brenlow/model/status/AlarmStatusSteps.h"
#include "Client/brenlow/model/status/GPSStatusParse.h"
#include "Client/brenlow/model/text/DisplayFormat.h"

using objhelp::Setting;
using objhelp::Text;

namespace {
using namespace alarmsteps;

// With stopAtFirst set, the row order also decides which alarm ends the analysis, so moving a row
// can change the result and not just the order of the text.
const Step kSteps[] = {
#include "Client/brenlow/model/status/AlarmStatusSteps.inc"
};

enum : int {
    kCfgLineDeviation = 170,
    kCfgDropMaskedAlarms = 1110,
};
enum : int {
    kTxtSuffix = 20046,
    kTxtPosition = 84120,
    kTxtPositionId = 84121,
    kTxtRouteSection = 84122,
    kTxtFirstPositionType = 84124,  // types 1 to 4: 84124 to 84127
    kTxtRouteTooLong = 84113,
    kTxtDirection = 84130,
    kTxtEntering = 84131,
    kTxtLeaving = 84132,
    kTxtRouteTooShort = 84133,
    kTxtLineDeviation = 84154,
};
// Lowest deviation value that adds the text: 299 adds nothing, 300 does.
constexpr int kDeviationAlarm = 300;

using Ex = _tagGPSVehicleStateExDataAlarm;

// The state-ex data of the vehicle holding the device; false without one.
bool VehicleStateEx(CDevBase* device, Ex& ex) {
    // On both failure paths ex is left as the caller declared it, so callers must test the result
    // before they read a block.
    if (!device) return false;
    CVehicleFunc vehicle = CVehicleBaseMgr::GetInstance()->FindVechicleFromDevID(device->GetID());
    if (!vehicle.IsValid()) return false;
    ex = vehicle.GetGPSVehicleStateExData();
    return true;
}

// Only types 1 to 4 have a language text: type 3 gives 84124 + 3 - 1 = 84126. Another value, such
// as 0 or 7, is shown as its digits.
CString PositionTypeText(int type) {
    if (type >= 1 && type <= 4) return Text(kTxtFirstPositionType + type - 1);
    CString s;
    s.Format(u"%d", type);
    return s;
}
}  // namespace

// Walks the table and hands each set bit to one of the insertion methods, which decide whether it
// lands in alarms, in status or nowhere. The marker is read once and serves both the suffix and
// kSwitchM.
void CGPSStatusParse::AnalyseAlarmStatus(CDevBase* device, CString& status, CString& alarms, int stopAtFirst) {
    const bool v1 = m_pGps->IsVersion1();
    const bool marker = m_pGps->StatusBit(1, gpsbits::S1_DETAIL_MARKER);
    for (const Step& s : kSteps) {
        if (s.v1Only && !v1) continue;
        // This is only a request: InsertAlarmStatusEx still withholds the suffix when the item
        // doesn't end up among the alarms.
        const int suffix = s.suffixM && marker ? 1 : 0;
        // A zero code ends the row, so codes {a, b, 0, 0} test bits[0] and bits[1] and nothing
        // after them.
        for (int i = 0; i < BitCount(s); ++i) {
            if (!m_pGps->StatusBit(s.word, static_cast<unsigned>(s.bits[i]))) continue;
            const int code = s.codes[i];
            switch (s.action) {
            case kAdd: AddAlarmStatus(status, alarms, code, suffix); break;
            // The replacement code goes through the whole insertion, so masks and shields are
            // looked up for s.arg and not for the code of the bit.
            case kSwitchM: AddAlarmStatus(status, alarms, marker ? s.arg : code, suffix); break;
            // The code still decides masks and shields; only the shown text comes from s.arg.
            case kInsertLang: InsertAlarmStatus(code, status, alarms, Text(s.arg), 0, suffix); break;
            case kPeople:
                // A people server names this bit itself, outside masks and shields.
                if (!v1 && IsSupportSvrPeople())
                    AddStringStatus(alarms, Text(s.arg), u",");
                else
                    AddAlarmStatus(status, alarms, code, suffix);
                break;
            case kAddDetail: {
                CString detail;
                switch (s.arg) {
                case kOverSpeed: detail = GetExternDataForOverSpeed(device); break;
                case kArea: detail = GetExternDataForArea(device); break;
                case kDerive: detail = GetExternDataForDerive(device); break;
                case kLineDeviate: detail = GetExternDataForLineDeviate(device); break;
                }
                // An empty detail still leaves the host's text, so missing state-ex data shortens
                // the item but doesn't lose the alarm.
                AddAlarmStatus(status, alarms, code, detail.GetString(), suffix);
                break;
            }
            }
            // Tested after each set bit, on the whole list. A masked alarm that went to status
            // doesn't end the search, while text the caller had already put in alarms ends it
            // after the first set bit.
            if (stopAtFirst && !alarms.IsEmpty()) return;
        }
    }
}

void CGPSStatusParse::AddAlarmStatus(CString& status, CString& alarms, int code, int suffix) {
    InsertAlarmStatusEx(code, status, alarms, FormatAlarmString(0, code, 0), 0, suffix);
}

void CGPSStatusParse::AddAlarmStatus(CString& status, CString& alarms, int code, const WCHAR* detail, int suffix) {
    CString item = FormatAlarmString(0, code, 0);
    // A detail alone would read as an alarm of its own.
    if (item.IsEmpty()) return;
    // The detail follows the host's text without a separator; the suffix, if asked for, comes
    // after both.
    item += CString(detail);
    InsertAlarmStatusEx(code, status, alarms, item, 0, suffix);
}

// For items whose text the caller supplies. A nonzero code must still have a host text or the item
// is dropped; code 0 skips that test.
void CGPSStatusParse::InsertAlarmStatus(int code, CString& status, CString& alarms, const CString& item, int force,
                                        int suffix) {
    if (code != 0 && FormatAlarmString(0, code, 0).IsEmpty()) return;
    InsertAlarmStatusEx(code, status, alarms, item, force, suffix);
}

// The shared routing rule. An unmasked item joins alarms. A masked or forced one moves to status,
// unless setting 1110 drops it or its status item is shielded.
void CGPSStatusParse::InsertAlarmStatusEx(int code, CString& status, CString& alarms, const CString& item,
                                          int force, int suffix) {
    bool asAlarm = false;
    if (!force && !CVMgrDeviceUserAlarmShield::GetInstance()->FindAlarmType(code)) {
        asAlarm = !item.IsEmpty();
        AddStringStatus(alarms, item, u", ");
    } else if (!Setting(kCfgDropMaskedAlarms)) {
        // A code that maps to status item 0 has no shield to consult, so it is shown.
        const int statusItem = GetGPSStatusType(code);
        if (statusItem == 0 || !CGPSStatusShieldMgr::GetInstance()->IsShield(statusItem))
            AddStringStatus(status, item, u", ");
    }
    // The suffix belongs to the item: never after a masked, dropped or empty one.
    if (!suffix || !asAlarm) return;
    CString text;
    text.Format(u"(%s)", Text(kTxtSuffix).GetString());
    // Length 2 means just the brackets, with no suffix text between them. The suffix is appended
    // directly, so it must follow AddStringStatus to stand behind this item.
    if (text.GetLength() > 2) alarms += text;
}

CString CGPSStatusParse::GetExternDataForOverSpeed(CDevBase* device) {
    Ex ex;
    if (!VehicleStateEx(device, ex) || !ex.HasBlock(Ex::EX_OVERSPEED)) return CString();
    const CString type = PositionTypeText(ex.GetInt(Ex::OFF_OVERSPEED_POS_TYPE));
    if (type.IsEmpty()) return CString();
    CString s;
    // Position type 2 with id 17 reads "(<84120>:<84125>, <84121>:17)", where <n> is the language
    // text n.
    s.Format(u"(%s:%s, %s:%d)", Text(kTxtPosition).GetString(), type.GetString(), Text(kTxtPositionId).GetString(),
             ex.GetInt(Ex::OFF_OVERSPEED_POS_ID));
    return s;
}

CString CGPSStatusParse::GetExternDataForArea(CDevBase* device) {
    Ex ex;
    if (!VehicleStateEx(device, ex) || !ex.HasBlock(Ex::EX_AREA)) return CString();
    const int direction = ex.GetInt(Ex::OFF_AREA_DIRECTION);
    CString s;
    s.Format(u"(%s:%s, %s:%d, %s:%s)", Text(kTxtPosition).GetString(),
             PositionTypeText(ex.GetInt(Ex::OFF_AREA_POS_TYPE)).GetString(), Text(kTxtPositionId).GetString(),
             ex.GetInt(Ex::OFF_AREA_ID), Text(kTxtDirection).GetString(),
             Text(direction == 0 ? kTxtEntering : kTxtLeaving).GetString());
    return s;
}

CString CGPSStatusParse::GetExternDataForDerive(CDevBase* device) {
    Ex ex;
    if (!VehicleStateEx(device, ex) || !ex.HasBlock(Ex::EX_ROUTE)) return CString();
    const int result = ex.GetInt(Ex::OFF_ROUTE_RESULT);
    // Only results 0 (too short) and 1 (too long) have a text; with another value the alarm is
    // shown without a detail.
    if (result != 0 && result != 1) return CString();
    CString s;
    // The last "s" of the format is a literal unit: a drive time of 95 is shown as "95s".
    s.Format(u"(%s:%d, %s:%ds)", Text(kTxtRouteSection).GetString(), ex.GetInt(Ex::OFF_ROUTE_SECTION_ID),
             Text(result == 0 ? kTxtRouteTooShort : kTxtRouteTooLong).GetString(),
             ex.GetInt(Ex::OFF_ROUTE_DRIVE_TIME));
    return s;
}

// Needs setting 170 as well as the data block. Unlike the other details, it adds no brackets and
// no values of its own.
CString CGPSStatusParse::GetExternDataForLineDeviate(CDevBase* device) {
    if (!Setting(kCfgLineDeviation)) return CString();
    Ex ex;
    if (!VehicleStateEx(device, ex) || !ex.HasBlock(Ex::EX_LINE_DEVIATION)) return CString();
    if (ex.GetInt(Ex::OFF_LINE_DEVIATION) < kDeviationAlarm) return CString();
    return Text(kTxtLineDeviation);
}
