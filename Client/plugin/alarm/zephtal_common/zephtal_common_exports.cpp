// The exported entry points: plain names, each forwarding to the core.
#include "CommonPlugin.h"
#include "platform/export.h"

extern "C" {
// C linkage leaves parameter types out of the exported name, so a host built against an older
// signature would still find the function and pass the wrong arguments. Change these signatures
// only together with the host.
FLEET_EXPORT int PA_SetModule(HMODULE module) { return zcommon::SetModule(module); }
FLEET_EXPORT int PA_SetLangPath(const WCHAR* fileName) { return zcommon::SetLangPath(fileName); }
FLEET_EXPORT int PA_Initialize() { return zcommon::Initialize(); }
// Releases nothing; the registry lives until the library is unloaded.
FLEET_EXPORT int PA_UnInitialize() { return zcommon::UnInitialize(); }
FLEET_EXPORT int PA_SendMsg(int32_t a, int32_t b, int32_t c) { return zcommon::SendMsg(a, b, c); }
FLEET_EXPORT int PA_IsShowAlarm(const _tagGPSAlarmInfo* alarm) { return zcommon::IsShowAlarm(alarm); }
// Returns 1 when alarm or name is null and 0 otherwise; detail may be null when only the name is
// wanted.
FLEET_EXPORT int PA_FormatAlarmString(const _tagGPSAlarmInfo* alarm, int devId, AlarmNameOut* name, WCHAR* detail, int detailLen) { return zcommon::FormatAlarmString(alarm, devId, name, detail, detailLen); }
FLEET_EXPORT int PA_GetAlarmHandle(const _GPSVehicleAlarm* alarm) { return zcommon::GetAlarmHandle(alarm); }
FLEET_EXPORT int PA_AnalyMultiAlarm(const _GPSVehicleAlarm* first, const _GPSVehicleAlarm* second, const _GPSVehicleAlarm** chosen) { return zcommon::AnalyMultiAlarm(first, second, chosen); }
FLEET_EXPORT int PA_GetAlarmLinkInfo(int vehiId, void* user, FUNAlarmLinkCB cb) { return zcommon::GetAlarmLinkInfo(vehiId, user, cb); }
FLEET_EXPORT int PA_GetAlarmShield(void* user, FUNAlarmShieldCB cb) { return zcommon::GetAlarmShield(user, cb); }
FLEET_EXPORT int PA_FindAlarmShield(int type, AlarmShieldRecord* record) { return zcommon::FindAlarmShield(type, record); }
// The path is copied, so the caller may free its buffer afterwards; null is stored as an empty
// path.
FLEET_EXPORT int PA_SetAlarmActionFilePath(const WCHAR* path) { return zcommon::SetAlarmActionFilePath(path); }
FLEET_EXPORT int PA_GetDevAction(_tagAlarmBaseAction* row) { return zcommon::GetDevAction(row); }
FLEET_EXPORT int PA_SetDevAction(int count, _tagAlarmBaseAction* rows) { return zcommon::SetDevAction(count, rows); }
// The spelling is part of the exported name, so correcting it would break a lookup by that name.
FLEET_EXPORT int PA_GetDefultAction(_tagAlarmBaseAction* row) { return zcommon::GetDefultAction(row); }
FLEET_EXPORT int PA_SetDefultAction(_tagAlarmBaseAction* row) { return zcommon::SetDefultAction(row); }
FLEET_EXPORT int PA_UpdateAction(_tagAlarmBaseAction* row) { return zcommon::UpdateAction(row); }
}
