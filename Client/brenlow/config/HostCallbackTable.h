// The host's profile store, message tips and alarm texts, lent to brenlow
// through callbacks registered at start-up, and the BRENLOW_ entry points.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <type_traits>

#include "Client/brenlow/brenlow_api.h"
#include "platform/cstring.h"
#include "platform/wintypes.h"

typedef CString (*FUNRegistryGetCB)(const WCHAR* section, const WCHAR* key, const WCHAR* defaultValue);
typedef int (*FUNRegistryWriteCB)(const WCHAR* section, const WCHAR* key, const WCHAR* value);
typedef int (*FUNShowMsgTipCB)(const WCHAR* message, const WCHAR* caption, uint32_t type);
typedef int (*FUNShowMsgTipIDCB)(int textId, const WCHAR* caption, uint32_t type);
typedef CString (*FUNFormatAlarmStringCB)(int param1, int alarmType, int param2);

// Plain function addresses, owned by nobody. The slots are atomics so that a
// registration is seen whole by the threads that read settings; every slot
// is empty (constant-initialised) before any code of the library runs.
struct HostCallbackTable {
    std::atomic<FUNRegistryGetCB> profileRead{nullptr};
    std::atomic<FUNRegistryWriteCB> profileWrite{nullptr};
    std::atomic<FUNShowMsgTipCB> textTip{nullptr};
    std::atomic<FUNShowMsgTipIDCB> idTip{nullptr};
    std::atomic<FUNFormatAlarmStringCB> alarmText{nullptr};
};

BRENLOW_API void SetRegistryCB(FUNRegistryGetCB get, FUNRegistryWriteCB write);
// The read callback's result; empty (the default unused) with no callback.
BRENLOW_API CString GetProfileStringEx(const WCHAR* section, const WCHAR* key, const WCHAR* defaultValue);
// The write callback's result; 0 with no callback. A null value is passed on.
BRENLOW_API int WriteProfileStringEx(const WCHAR* section, const WCHAR* key, const WCHAR* value);
BRENLOW_API void SetShowMsgTipCB(FUNShowMsgTipCB text, FUNShowMsgTipIDCB id);
// The tip callback's answer; 2 with no callback.
BRENLOW_API int ShowMsgTipEx(const WCHAR* message, const WCHAR* caption, uint32_t type);
BRENLOW_API int ShowMsgTipEx(int textId, const WCHAR* caption, uint32_t type);
BRENLOW_API void SetFormatAlarmString(FUNFormatAlarmStringCB fn);
// The alarm-text callback's result; empty with no callback.
BRENLOW_API CString FormatAlarmString(int param1, int alarmType, int param2);

// BRENLOW_Initialize, BRENLOW_UnInitialize and BRENLOW_Release are declared
// in brenlow_api.h; BRENLOW_Release frees what BrenlowAllocArray made.

// The one allocation for arrays handed to the host and given back through
// BRENLOW_Release (calloc, so free() matches). Only plain element types: the
// release runs no destructor. Inside the library only (not exported).
void* BrenlowAllocBytes(size_t bytes);
template <class T>
T* BrenlowAllocArray(size_t count) {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                  "arrays given to the host hold plain values");
    if (count == 0 || count > SIZE_MAX / sizeof(T)) return nullptr;
    return static_cast<T*>(BrenlowAllocBytes(count * sizeof(T)));
}
