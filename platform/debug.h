// The debug-output sink (OutputDebugString). Lines go to a sink the host or
// a test installs; without one they go to stderr when WINPORT_DEBUG is set.
#pragma once
#include "platform/export.h"
#include "platform/wintypes.h"

typedef void (*DebugSinkFn)(const char* utf8Text, void* user);

WINPORT_API void OutputDebugStringA(const char* text);
WINPORT_API void OutputDebugStringW(const WCHAR* text);
WINPORT_API void SetDebugOutputSink(DebugSinkFn fn, void* user);
