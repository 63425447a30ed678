// The exported entry points: plain names, each forwarding to the core. The
// custom plug-in has no PA_AnalyMultiAlarm.
#include "CustomPlugin.h"
#include "platform/export.h"

extern "C" {
// C linkage keeps the symbol unmangled, so a host can look it up by exactly this name; the
// argument and the result pass through unchanged.
FLEET_EXPORT int PA_SetModule(HMODULE module) { return zcustom::SetModule(module); }
FLEET_EXPORT int PA_SetLangPath(const WCHAR* fileName) { return zcustom::SetLangPath(fileName); }
FLEET_EXPORT int PA_Initialize() { return zcustom::Initialize(); }
FLEET_EXPORT int PA_UnInitialize() { return zcustom::UnInitialize(); }
FLEET_EXPORT int PA_SendMsg(int32_t a, int32_t b, int32_t c) { return zcustom::SendMsg(a, b, c); }
// There is no null check at this boundary: the pointer reaches the core exactly as the host gave
// it.
FLEET_EXPORT int PA_IsShowAlarm(const _tagGPSAlarmInfo* alarm) { return zcustom::IsShowAlarm(alarm); }
// detail and detailLen belong together but are forwarded without a check here, so the caller must
// pass the length of that very buffer.
FLEET_EXPORT int PA_FormatAlarmString(const _tagGPSAlarmInfo* alarm, int devId, AlarmNameOut* name, WCHAR* detail, int detailLen) { return zcustom::FormatAlarmString(alarm, devId, name, detail, detailLen); }
FLEET_EXPORT int PA_GetAlarmHandle(const _GPSVehicleAlarm* alarm) { return zcustom::GetAlarmHandle(alarm); }
// user is opaque to this layer: it travels beside cb and is not looked into.
FLEET_EXPORT int PA_GetAlarmLinkInfo(int vehiId, void* user, FUNAlarmLinkCB cb) { return zcustom::GetAlarmLinkInfo(vehiId, user, cb); }
FLEET_EXPORT int PA_GetAlarmShield(void* user, FUNAlarmShieldCB cb) { return zcustom::GetAlarmShield(user, cb); }
FLEET_EXPORT int PA_FindAlarmShield(int type, AlarmShieldRecord* record) { return zcustom::FindAlarmShield(type, record); }
FLEET_EXPORT int PA_SetAlarmActionFilePath(const WCHAR* path) { return zcustom::SetAlarmActionFilePath(path); }
FLEET_EXPORT int PA_GetDevAction(_tagAlarmBaseAction* row) { return zcustom::GetDevAction(row); }
FLEET_EXPORT int PA_SetDevAction(int count, _tagAlarmBaseAction* rows) { return zcustom::SetDevAction(count, rows); }
// The spelling is part of the exported symbol, so changing it breaks a host that looks up this
// name.
FLEET_EXPORT int PA_GetDefultAction(_tagAlarmBaseAction* row) { return zcustom::GetDefultAction(row); }
FLEET_EXPORT int PA_SetDefultAction(_tagAlarmBaseAction* row) { return zcustom::SetDefultAction(row); }
FLEET_EXPORT int PA_UpdateAction(_tagAlarmBaseAction* row) { return zcustom::UpdateAction(row); }
}
