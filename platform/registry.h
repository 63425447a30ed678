// The few registry calls the libraries make. There is no system registry
// here: every key is missing unless a test installs it.
#pragma once
#include <cstdint>

#include "platform/export.h"
#include "platform/wintypes.h"

typedef struct HKEY__* HKEY;
#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002u)))
#define REG_SZ 1u
#ifndef ERROR_SUCCESS
#define ERROR_SUCCESS 0
#endif
#ifndef ERROR_FILE_NOT_FOUND
#define ERROR_FILE_NOT_FOUND 2
#endif
#ifndef ERROR_INVALID_HANDLE
#define ERROR_INVALID_HANDLE 6
#endif
#ifndef ERROR_MORE_DATA
#define ERROR_MORE_DATA 234
#endif

// Key names match without case, as on Windows. 0 on success, else an error.
WINPORT_API int32_t RegOpenKeyW(HKEY root, const WCHAR* subKey, HKEY* out);
// A null or empty name reads the default value (REG_SZ, bytes with the
// terminating zero). size is in bytes, in and out.
WINPORT_API int32_t RegQueryValueExW(HKEY key, const WCHAR* name, uint32_t* reserved, uint32_t* type,
                                     uint8_t* data, uint32_t* size);
WINPORT_API int32_t RegCloseKey(HKEY key);

// Tests: install a key with a default value (null: the key without one),
// or forget every installed key.
WINPORT_API void RegTestSetKey(HKEY root, const WCHAR* subKey, const WCHAR* defaultValue);
WINPORT_API void RegTestClear();
