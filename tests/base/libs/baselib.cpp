// A library carrying its own copy of the base, for tests that copy it into
// temporary folders and load it from there. Texts come out as UTF-8 in both
// builds; the returned pointers stay valid until the next call.
#include <string>

#include "base/PathHelpers.h"
#include "platform/export.h"
#include "platform/string.h"

namespace {
std::string g_ret;

const char* Ret(LPCTSTR s) {
#ifdef UNICODE
    g_ret = Utf16ToUtf8(s ? std::u16string_view(s, WcsLen(s)) : std::u16string_view());
#else
    g_ret = s ? s : "";
#endif
    return g_ret.c_str();
}
}  // namespace

extern "C" {
FLEET_EXPORT int BaseLib_IsWide() { return BASE_WIDE; }
FLEET_EXPORT const char* BaseLib_AppInstallPath() { return Ret(GetAppInstallPath()); }
FLEET_EXPORT const char* BaseLib_SelfFileName(int withoutExtension) {
    return Ret(GetSelfModuleFileName(nullptr, withoutExtension));
}
FLEET_EXPORT const char* BaseLib_SelfDir() {
    TCHAR dir[MAX_PATH];
    GetModuleDir(GetSelfModuleHandle(), dir);
    return Ret(dir);
}
FLEET_EXPORT const char* BaseLib_ExeBaseName() { return Ret(GetExeBaseName()); }
FLEET_EXPORT const char* BaseLib_ModuleIniPath() {
#ifdef UNICODE
    return Ret(u"");
#else
    char path[MAX_PATH];
    GetModuleIniPath(nullptr, path);
    return Ret(path);
#endif
}
}
