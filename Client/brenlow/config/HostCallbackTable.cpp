#include "Client/brenlow/config/HostCallbackTable.h"

#include "base/Language.h"

namespace {
// Constant-initialised: empty before any constructor of the library runs.
HostCallbackTable g_hostCallbacks;
}  // namespace

void SetRegistryCB(FUNRegistryGetCB get, FUNRegistryWriteCB write) {
    g_hostCallbacks.profileRead.store(get, std::memory_order_release);
    g_hostCallbacks.profileWrite.store(write, std::memory_order_release);
}

CString GetProfileStringEx(const WCHAR* section, const WCHAR* key, const WCHAR* defaultValue) {
    FUNRegistryGetCB fn = g_hostCallbacks.profileRead.load(std::memory_order_acquire);
    if (!fn) return CString();
    return fn(section, key, defaultValue);
}

int WriteProfileStringEx(const WCHAR* section, const WCHAR* key, const WCHAR* value) {
    FUNRegistryWriteCB fn = g_hostCallbacks.profileWrite.load(std::memory_order_acquire);
    if (!fn) return 0;
    return fn(section, key, value);
}

void SetShowMsgTipCB(FUNShowMsgTipCB text, FUNShowMsgTipIDCB id) {
    g_hostCallbacks.textTip.store(text, std::memory_order_release);
    g_hostCallbacks.idTip.store(id, std::memory_order_release);
}

int ShowMsgTipEx(const WCHAR* message, const WCHAR* caption, uint32_t type) {
    FUNShowMsgTipCB fn = g_hostCallbacks.textTip.load(std::memory_order_acquire);
    if (!fn) return 2;
    return fn(message, caption, type);
}

int ShowMsgTipEx(int textId, const WCHAR* caption, uint32_t type) {
    FUNShowMsgTipIDCB fn = g_hostCallbacks.idTip.load(std::memory_order_acquire);
    if (!fn) return 2;
    return fn(textId, caption, type);
}

void SetFormatAlarmString(FUNFormatAlarmStringCB fn) {
    g_hostCallbacks.alarmText.store(fn, std::memory_order_release);
}

CString FormatAlarmString(int param1, int alarmType, int param2) {
    FUNFormatAlarmStringCB fn = g_hostCallbacks.alarmText.load(std::memory_order_acquire);
    if (!fn) return CString();
    return fn(param1, alarmType, param2);
}

void BRENLOW_Initialize() {}

void BRENLOW_UnInitialize() { DeleteLanguageInstance(); }

void* BrenlowAllocBytes(size_t bytes) { return std::calloc(1, bytes ? bytes : 1); }

void BRENLOW_Release(void* array) { std::free(array); }
