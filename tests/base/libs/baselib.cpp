// A library carrying its own copy of the base, for tests that copy it into
// temporary folders and load it from there. Texts come out as UTF-8 in both
// builds; the returned pointers stay valid until the next call.
#include <string>

#include "base/PathHelpers.h"
#include "platform/export.h"
#include "platform/string.h"

namespace {
// One buffer serves each export that returns text, those of the log writer included. A caller must
// copy a result before asking for the next, and calls must not overlap between threads.
std::string g_ret;

// Null comes out as an empty string, so a caller never gets a null pointer.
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
    // The folder name is in a local array; Ret copies it into g_ret, so the returned pointer
    // outlives this call.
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

// The log writer of this copy.
#include "base/LogWriter.h"

namespace {
// A null text becomes an empty one, since building a std::string from null is undefined.
std::basic_string<TCHAR> FromUtf8(const char* s) {
#ifdef UNICODE
    return Utf8ToUtf16(s ? s : "");
#else
    return s ? s : "";
#endif
}
}  // namespace

extern "C" {
FLEET_EXPORT int BaseLib_Log(int level, const char* utf8) {
    // The text is passed as an argument, not as the format, so percent signs in it are written as
    // they stand.
    return WriteLog(GetLogWriter(), level, _T("%s"), FromUtf8(utf8));
}
FLEET_EXPORT int BaseLib_LogNumbers(int level, int a, int64_t b) {
    // The string after the 64-bit number shows whether the arguments behind it still line up.
    return WriteLog(GetLogWriter(), level, _T("a=%d b=%I64d %s"), a, b, _T("end"));
}
FLEET_EXPORT int BaseLib_LogLevel() { return GetLogWriter()->GetLevel(); }
FLEET_EXPORT int BaseLib_LogSize() { return GetLogWriter()->GetSizeMiB(); }
FLEET_EXPORT const char* BaseLib_LogIniPath() {
    g_ret = GetLogWriter()->GetIniPath();
    return g_ret.c_str();
}
FLEET_EXPORT const char* BaseLib_LogFileName() {
    g_ret = GetLogWriter()->GetCurrentFileName();
    return g_ret.c_str();
}
FLEET_EXPORT void BaseLib_LogClose() {
    // CloseFile runs with the writer's own lock held until the function returns.
    CAutoLock guard(&GetLogWriter()->GetLock());
    GetLogWriter()->CloseFile();
}
FLEET_EXPORT void BaseLib_LogDisable() { GetLogWriter()->DisableWriting(); }
#ifndef UNICODE
FLEET_EXPORT int BaseLib_LogData(int level, const void* data, int length, const char* text) {
    // Without a text the format itself is null, rather than "%s" with a null argument.
    if (!text) return WriteLogData(GetLogWriter(), level, data, length, nullptr);
    return WriteLogData(GetLogWriter(), level, data, length, "%s", text);
}
FLEET_EXPORT void BaseLib_SetModuleName(const char* name) { GetLogWriter()->SetModuleName(name); }
#endif
}
