// Millisecond tick and clocks.
#pragma once
#include <cstdint>

#include "platform/export.h"
#include "platform/wintypes.h"

// 32-bit millisecond tick that wraps like the Windows one, plus a
// process-wide test offset so tests can start near the wrap or jump over
// long waits without sleeping.
WINPORT_API DWORD GetTickCount();
WINPORT_API ULONGLONG GetTickCount64();
WINPORT_API void SetTickTestOffset(int64_t offsetMs);
WINPORT_API void AddTickTestOffset(int64_t deltaMs);
WINPORT_API int64_t GetTickTestOffset();

// Monotonic milliseconds without the test offset (for real waits).
WINPORT_API uint64_t MonotonicMs();
