/*
 * Set-up, alarm formatting and unloading for the plug-in, written as plain functions around two
 * file-level values, the module handle and the action path. SetModule has to run before
 * SetLangPath, which passes the stored handle on. Questions about alarm types go to the registry
 * behind ArmTypes(), while FormatAlarmString looks up the device and hands it to the name and
 * detail formatters.
 */
#include "CommonPlugin.h"

#include "ArmTypeMgr.h"
#include "Client/brenlow/model/registry/VehicleBaseMgr.h"
#include "Client/plugin/alarm/interface/PluginFrame.h"
#include "base/Language.h"
#include "base/LogWriter.h"
#include "platform/file.h"
#include "platform/string.h"

namespace zcommon {
void CopyBounded(WCHAR* dst, int cap, const CString& text) {
    if (!dst || cap < 1) return;
    // With cap 4 and a text of 10 characters n is 3, so the closing zero lands in dst[3], the last
    // cell.
    const int n = text.GetLength() < cap - 1 ? text.GetLength() : cap - 1;
    for (int i = 0; i < n; ++i) dst[i] = text.GetString()[i];
    dst[n] = 0;
}

namespace {
constexpr DWORD kModuleNameChars = 260;

HMODULE g_module = nullptr;
// Kept in a plain array: nothing reads it, and it needs no destructor.
WCHAR g_actionPath[kModuleNameChars] = {};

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
    // Must come before the detail, which reads the end flag this call leaves in the name record.
    FormatAlarmName(*alarm, dev, *name);
    // A negative length writes nothing, as 0 does.
    if (detail && detailLen > 0) CopyBounded(detail, detailLen, FormatAlarmDetail(*alarm, dev, name->GetIsEnd()));
    return 0;
}

int SetAlarmActionFilePath(const WCHAR* path) {
    CopyBounded(g_actionPath, static_cast<int>(kModuleNameChars), CString(path ? path : u""));
    return 0;
}

CString GetAlarmActionFilePath() { return CString(g_actionPath); }

void Load() {
    if (CLogWriter* log = GetLogWriter()) log->DisableWriting();
}

void Unload() {
    // UnInitialize frees nothing, so the registry is emptied here.
    ArmTypes().DeleteAction();
    ArmTypes().Clear();
    // The language table is the plug-in's own; nobody else frees it.
    DeleteLanguageInstance();
}
}  // namespace zcommon
