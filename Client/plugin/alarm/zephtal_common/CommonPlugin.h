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

// The name half and the detail half of formatting an alarm.
void FormatAlarmName(const _tagGPSAlarmInfo& alarm, CDevFunc& dev, AlarmNameOut& out);
CString FormatAlarmDetail(const _tagGPSAlarmInfo& alarm, CDevFunc& dev);
}  // namespace zcommon
