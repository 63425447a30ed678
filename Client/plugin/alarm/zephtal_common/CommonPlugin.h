// The standard alarm plug-in's entry points, called by the exported PA_
// bodies of the shared library (and by tests directly).
#pragma once
#include "Client/brenlow/model/objects/DevFunc.h"
#include "Client/plugin/alarm/interface/AlarmPluginApi.h"
#include "platform/cstring.h"

namespace zcommon {
int SetModule(HMODULE module);
int SetLangPath(const WCHAR* fileName);
int Initialize();
int UnInitialize();
int SendMsg(int32_t a, int32_t b, int32_t c);
int IsShowAlarm(const _tagGPSAlarmInfo* alarm);
int FormatAlarmString(const _tagGPSAlarmInfo* alarm, int devId, AlarmNameOut* name, WCHAR* detail, int detailLen);
int GetAlarmHandle(const _GPSVehicleAlarm* alarm);
int AnalyMultiAlarm(const _GPSVehicleAlarm* first, const _GPSVehicleAlarm* second, const _GPSVehicleAlarm** chosen);
int GetAlarmLinkInfo(int vehiId, void* user, FUNAlarmLinkCB cb);
int GetAlarmShield(void* user, FUNAlarmShieldCB cb);
int FindAlarmShield(int type, AlarmShieldRecord* record);
int SetAlarmActionFilePath(const WCHAR* path);
int GetDevAction(_tagAlarmBaseAction* row);
int SetDevAction(int count, _tagAlarmBaseAction* rows);
int GetDefultAction(_tagAlarmBaseAction* row);
int SetDefultAction(_tagAlarmBaseAction* row);
int UpdateAction(_tagAlarmBaseAction* row);

// Load and unload of the library.
void Load();
void Unload();

// The path PA_SetAlarmActionFilePath kept.
CString GetAlarmActionFilePath();

// The name half and the detail half of formatting an alarm; the detail
// takes isEnd as the name half left it in the name record.
void FormatAlarmName(const _tagGPSAlarmInfo& alarm, CDevFunc& dev, AlarmNameOut& out);
CString FormatAlarmDetail(const _tagGPSAlarmInfo& alarm, CDevFunc& dev, int32_t isEnd);
// The name before the unknown-type form and the cut: empty when the type
// has no name of its own.
CString AlarmNameText(const _tagGPSAlarmInfo& alarm, CDevFunc& dev);
// The record whose storage-fault text names alarm type 10 (only the disk
// error bit of status word 2 set) and the status parser's text of it.
_tagGPSVehicleGps DiskErrorRecord();
CString DiskErrorText(const _tagGPSVehicleGps& gps);

// What the handling category reads of the edition and the settings, at each
// call.
struct HandleFacts {
    bool edition0 = false;
    bool edition13 = false;
    bool safetyMonitor = false;
    bool setting1126 = false;
};
HandleFacts CurrentHandleFacts();
// The category of alarm type r; the user's mask and the registry are read
// live.
int AlarmHandle(int32_t r, const HandleFacts& facts);
// The active-safety class of a start code, 0 for none.
int ActiveSafetyClass(int32_t start, bool safetyMonitor);

// At most cap - 1 characters of the text and a zero; nothing for cap < 1.
void CopyBounded(WCHAR* dst, int cap, const CString& text);
}  // namespace zcommon
