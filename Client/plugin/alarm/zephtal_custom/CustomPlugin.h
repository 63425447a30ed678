// The custom-alarm plug-in's entry points, called by the exported PA_
// bodies of the shared library (and by tests directly).
#pragma once
#include "Client/brenlow/model/objects/DevFunc.h"
#include "Client/plugin/alarm/interface/AlarmPluginApi.h"
#include "platform/cstring.h"

namespace zcustom {
int SetModule(HMODULE module);
int SetLangPath(const WCHAR* fileName);
int Initialize();
int UnInitialize();
int SendMsg(int32_t a, int32_t b, int32_t c);
int IsShowAlarm(const _tagGPSAlarmInfo* alarm);
int FormatAlarmString(const _tagGPSAlarmInfo* alarm, int devId, AlarmNameOut* name, WCHAR* detail, int detailLen);
int GetAlarmHandle(const _GPSVehicleAlarm* alarm);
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

// The name of the alarm's sub-type ("Unknow(<sub-type>)" when it has none);
// isEnd is set for the two end sub-types.
CString FormatAlarmName(const _tagGPSAlarmInfo& alarm, bool& isEnd);
// The detail text of the alarm's sub-type; empty for sub-types without one.
CString FormatAlarmDetail(const _tagGPSAlarmInfo& alarm, CDevFunc& dev);
}  // namespace zcustom
