/*
 * Answers the host's calls for custom alarms of type 113, whose sub-type travels in the alarm's
 * info field. Initialize fills the registry that the display, handling, link and shield calls then
 * read, so before it they find no sub-types. Names and details come from the text formatters, and
 * the action calls bypass the registry and go straight to the stored action rows. Unload releases
 * the registry and the language table.
 */
#include "CustomPlugin.h"

#include <cstring>

#include "Client/brenlow/config/DeviceUserAlarmShield.h"
#include "Client/plugin/alarm/interface/AlarmActionRows.h"
#include "Client/plugin/alarm/interface/PluginFrame.h"
#include "CustomArmTypeMgr.h"
#include "base/Language.h"
#include "base/LogWriter.h"

namespace zcustom {
namespace {
constexpr int kPathChars = 260;

HMODULE g_module = nullptr;
// Kept in a plain array: nothing reads it, and it needs no destructor.
WCHAR g_actionPath[kPathChars] = {};
}  // namespace

int SetModule(HMODULE module) {
    g_module = module;
    return 0;
}

int SetLangPath(const WCHAR* fileName) { return alarmframe::SetPluginLangPath(g_module, fileName); }

int Initialize() { return CustomArmTypes().Initialize(); }

int UnInitialize() { return 0; }

int SendMsg(int32_t, int32_t, int32_t) { return 1; }

// Both the type and the sub-type must match, as the registry holds sub-types alone.
int IsShowAlarm(const _tagGPSAlarmInfo* alarm) {
    if (!alarm || alarm->GetAlarmType() != kCustomAlarmType) return 0;
    return CustomArmTypes().IsRegistered(alarm->GetInfo()) ? 1 : 0;
}

int FormatAlarmString(const _tagGPSAlarmInfo* alarm, int devId, AlarmNameOut* name, WCHAR* detail, int detailLen) {
    CDevFunc dev = alarmframe::AlarmDevice(devId);
    // Without an alarm nothing is written: that is no success.
    if (!alarm || !name) return 1;
    bool isEnd = false;
    // FormatAlarmName sets isEnd, so the flag can be stored only after this call.
    alarmframe::CopyBounded(name->name, static_cast<int>(AlarmNameOut::kNameChars), FormatAlarmName(*alarm, isEnd));
    name->SetIsEnd(isEnd ? 1 : 0);
    // A negative length writes nothing, as 0 does.
    if (detail && detailLen > 0) alarmframe::CopyBounded(detail, detailLen, FormatAlarmDetail(*alarm, dev));
    return 0;
}

// The order of the checks decides the result. Sub-types 6, 40, 44 and 45 have fixed categories
// that neither the user's shield nor the registry can change. After them a shielded or
// unregistered alarm gives 0, and the remaining ones are sorted by sub-type, with 14 as the
// default.
int GetAlarmHandle(const _GPSVehicleAlarm* alarm) {
    if (!alarm) return 0;
    const int16_t sub = alarm->Alarm.GetInfo();
    switch (sub) {
    case 6: return 5;
    case 40: return 6;
    case 44: return 18;
    case 45: return 19;
    default: break;
    }
    // Built from the alarm's own type, not a fixed 113. Sub-type 21 of type 113 gives 21 * 65536 +
    // 113 = 1376369.
    const int32_t code = CustomAlarmCode(sub, static_cast<uint16_t>(alarm->Alarm.GetAlarmType()));
    if (CVMgrDeviceUserAlarmShield::GetInstance()->FindAlarmType(code)) return 0;
    if (!CustomArmTypes().IsRegistered(sub)) return 0;
    if (sub == 21) return 11;
    if ((sub >= 22 && sub <= 33) || sub == 41) return 7;
    return 14;
}

int GetAlarmLinkInfo(int, void* user, FUNAlarmLinkCB cb) {
    if (!cb) return 1;
    // One record is reused for every call, so the callback must copy what it wants to keep.
    AlarmLinkRecord record;
    for (const auto& kv : CustomArmTypes().Catalogue()) {
        std::memset(&record, 0, sizeof record);
        alarmframe::CopyBounded(record.name, static_cast<int>(AlarmLinkRecord::kNameChars), CString(kv.second->name));
        record.SetCode(kv.first);
        record.alarm.SetAlarmType(kCustomAlarmType);
        // Undoes the code's packing: 65649 >> 16 gives sub-type 1.
        record.alarm.SetInfo(static_cast<int16_t>(static_cast<uint32_t>(kv.first) >> 16));
        cb(user, &record);
    }
    return 0;
}

int GetAlarmShield(void* user, FUNAlarmShieldCB cb) {
    if (!cb) return 0;
    // Passes the registry's own records, which are freed by the next Initialize or at unload. The
    // callback must not free them, nor start an Initialize while this loop runs.
    for (const auto& kv : CustomArmTypes().Catalogue()) cb(kv.second, user);
    return 0;
}

// The whole code must match. With a null record the call only tells whether the code exists.
int FindAlarmShield(int type, AlarmShieldRecord* record) {
    const AlarmShieldRecord* found = CustomArmTypes().Find(type);
    if (!found) return 0;
    if (record) std::memcpy(record, found, sizeof *record);
    return 1;
}

int SetAlarmActionFilePath(const WCHAR* path) {
    alarmframe::CopyBounded(g_actionPath, kPathChars, CString(path ? path : u""));
    return 0;
}

CString GetAlarmActionFilePath() { return CString(g_actionPath); }

// The action calls store what the host hands them, whatever the type, and
// need no initialisation.
int GetDevAction(_tagAlarmBaseAction* row) {
    if (!row) return 1;
    alarmactions::Lookup(*row);
    return 0;
}

int GetDefultAction(_tagAlarmBaseAction* row) {
    if (!row || row->AlarmType < 0) return 1;
    // Vehicle id -1 marks the default row. It is written into the caller's row, unlike in
    // SetDefultAction, which works on a copy.
    row->VehiID = -1;
    alarmactions::Lookup(*row);
    return 0;
}

int SetDevAction(int count, _tagAlarmBaseAction* rows) { return alarmactions::WriteMany(count, rows); }

int SetDefultAction(_tagAlarmBaseAction* row) {
    if (!row) return 1;
    _tagAlarmBaseAction copy = *row;
    copy.VehiID = -1;
    return alarmactions::WriteOne(copy);
}

int UpdateAction(_tagAlarmBaseAction* row) { return row ? alarmactions::WriteOne(*row) : 1; }

void Load() {
    if (CLogWriter* log = GetLogWriter()) log->DisableWriting();
}

void Unload() {
    // Done here because the registry is not destroyed at exit.
    CustomArmTypes().DeleteAction();
    CustomArmTypes().Clear();
    // The language table is the plug-in's own; nobody else frees it.
    DeleteLanguageInstance();
}
}  // namespace zcustom
