#include "CommonPlugin.h"

#include "ArmTypeMgr.h"
#include "Client/brenlow/model/registry/VehicleBaseMgr.h"
#include "Client/plugin/alarm/interface/PluginFrame.h"
#include "base/Language.h"
#include "base/LogWriter.h"
#include "platform/file.h"
#include "platform/string.h"

namespace zcommon {
namespace {
constexpr DWORD kModuleNameChars = 260;

HMODULE g_module = nullptr;
// Kept in a plain array: nothing reads it, and it needs no destructor.
WCHAR g_actionPath[kModuleNameChars] = {};

// At most cap - 1 characters of the text and a zero; cap is above 0.
void CopyBounded(WCHAR* dst, int cap, const CString& text) {
    const int n = text.GetLength() < cap - 1 ? text.GetLength() : cap - 1;
    for (int i = 0; i < n; ++i) dst[i] = text.GetString()[i];
    dst[n] = 0;
}

}  // namespace

int SetModule(HMODULE module) {
    g_module = module;
    return 0;
}

int SetLangPath(const WCHAR* fileName) { return alarmframe::SetPluginLangPath(g_module, fileName); }

int Initialize() { return ArmTypes().Initialize(); }

int UnInitialize() { return 0; }

int SendMsg(int32_t, int32_t, int32_t) { return 0; }

int IsShowAlarm(const _tagGPSAlarmInfo* alarm) {
    if (!alarm) return 0;
    return ArmTypes().IsRegistered(alarm->GetAlarmType());
}

int FormatAlarmString(const _tagGPSAlarmInfo* alarm, int devId, AlarmNameOut* name, WCHAR* detail, int detailLen) {
    CVehicleFunc vehicle = CVehicleBaseMgr::GetInstance()->FindVechicleFromDevID(devId);
    CDevFunc dev = vehicle.IsValid() ? vehicle.GetDevInfo(1, 0) : CDevFunc();
    if (!alarm || !name) return 1;
    FormatAlarmName(*alarm, dev, *name);
    // A negative length writes nothing, as 0 does.
    if (detail && detailLen > 0) CopyBounded(detail, detailLen, FormatAlarmDetail(*alarm, dev));
    return 0;
}

void FormatAlarmName(const _tagGPSAlarmInfo& alarm, CDevFunc&, AlarmNameOut& out) {
    const int32_t r = alarm.GetAlarmType();
    const CArmTypeMgr& types = ArmTypes();
    const int32_t start = types.StartCodeOf(r);
    if (out.GetIsEnd() != -1) out.SetIsEnd(r != start ? 1 : 0);
    CopyBounded(out.name, static_cast<int>(AlarmNameOut::kNameChars), types.NameOf(r, alarm.GetInfo()));
}

CString FormatAlarmDetail(const _tagGPSAlarmInfo&, CDevFunc&) { return CString(); }

// Unregistered types and no handling rule yet: the last category.
int GetAlarmHandle(const _GPSVehicleAlarm*) { return 14; }

int AnalyMultiAlarm(const _GPSVehicleAlarm* first, const _GPSVehicleAlarm* second, const _GPSVehicleAlarm** chosen) {
    if (!first && !second) return 1;
    if (chosen) *chosen = first ? first : second;
    return 0;
}

int GetAlarmLinkInfo(int, void*, FUNAlarmLinkCB cb) { return cb ? 0 : 1; }

int GetAlarmShield(void*, FUNAlarmShieldCB) { return 0; }

int FindAlarmShield(int type, AlarmShieldRecord*) { return ArmTypes().IsRegistered(type); }

int SetAlarmActionFilePath(const WCHAR* path) {
    CopyBounded(g_actionPath, static_cast<int>(kModuleNameChars), CString(path ? path : u""));
    return 0;
}

CString GetAlarmActionFilePath() { return CString(g_actionPath); }

int GetDevAction(_tagAlarmBaseAction*) { return 1; }
int SetDevAction(int, _tagAlarmBaseAction*) { return 0; }
int GetDefultAction(_tagAlarmBaseAction*) { return 1; }
int SetDefultAction(_tagAlarmBaseAction*) { return 1; }
int UpdateAction(_tagAlarmBaseAction*) { return 1; }

void Load() {
    if (CLogWriter* log = GetLogWriter()) log->DisableWriting();
}

void Unload() {
    ArmTypes().DeleteAction();
    ArmTypes().Clear();
    // The language table is the plug-in's own; nobody else frees it.
    DeleteLanguageInstance();
}
}  // namespace zcommon
