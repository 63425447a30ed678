/*
 * Path, device and buffer helpers that a plug-in links into itself. SetPluginLangPath finds the
 * folder of the running code, builds a file path below it and hands that to the shared language
 * object; the other two helpers keep no state.
 */
#include "PluginFrame.h"

#include "Client/brenlow/model/objects/VehicleFunc.h"
#include "Client/brenlow/model/registry/VehicleBaseMgr.h"
#include "base/Language.h"
#include "platform/file.h"

namespace alarmframe {
namespace {
constexpr DWORD kModuleNameChars = 260;

bool FileExists(const CString& path) {
    DWORD attr = GetFileAttributesW(path.GetString());
    return attr != INVALID_FILE_ATTRIBUTES && !(attr & FILE_ATTRIBUTE_DIRECTORY);
}

// The folder the plug-in was loaded from: the platform has no module handle
// to ask, so the object holding this code answers (each plug-in links its
// own copy).
bool PluginFolder(CString& folder) {
    WCHAR path[kModuleNameChars] = {};
    const DWORD n = GetModuleFileNameW(GetModuleHandleFromAddress(reinterpret_cast<const void*>(&PluginFolder)),
                                       path, kModuleNameChars);
    // A result equal to the buffer size means the path was cut, and a cut path would name the
    // wrong folder.
    if (n == 0 || n >= kModuleNameChars) return false;
    CString full(path);
    const int slash = full.ReverseFind(u'/');
    if (slash < 0) return false;
    folder = full.Left(slash);
    return true;
}
}  // namespace

void CopyBounded(WCHAR* dst, int cap, const CString& text) {
    // One place is kept for the zero: with cap 4, "abcdef" copies three characters and the zero
    // lands in dst[3].
    const int n = text.GetLength() < cap - 1 ? text.GetLength() : cap - 1;
    for (int i = 0; i < n; ++i) dst[i] = text.GetString()[i];
    dst[n] = 0;
}

int SetPluginLangPath(HMODULE module, const WCHAR* fileName) {
    // The handle is only tested for null; the folder comes from PluginFolder.
    if (!module) return 1;
    CString folder;
    if (!PluginFolder(folder)) return 1;
    CString path;
    path.Format(u"%s/%s/%s", folder.GetString(), u"language", fileName ? fileName : u"");
    if (!fileName || !FileExists(path)) path.Format(u"%s/%s/%s", folder.GetString(), u"language", u"english");
    if (CLanguage* lang = GetLanguageInstance()) lang->SetFile(path.GetString());
    return 0;
}

CDevFunc AlarmDevice(int devId) {
    CVehicleFunc vehicle = CVehicleBaseMgr::GetInstance()->FindVechicleFromDevID(devId);
    return vehicle.IsValid() ? vehicle.GetDevInfo(1, 0) : CDevFunc();
}
}  // namespace alarmframe
