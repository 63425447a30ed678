// The exported VESSICK_ entry points. Bodies of exported functions live in
// api/ (linked into libvessick.so itself, not into the static core, whose
// symbols the shared library keeps hidden).
#pragma once
#include "platform/export.h"
#include "platform/wintypes.h"

#define VESSICK_API extern "C" FLEET_EXPORT

// Global start and stop of the decoder, network pool and thread pool.
VESSICK_API int VESSICK_Initialize(int decFlag, unsigned netA, unsigned netB, unsigned poolThreads);
VESSICK_API int VESSICK_UnInitialize();
// The decoder library handle, passed through.
VESSICK_API void* VESSICK_GetDecHandle(int32_t value);
VESSICK_API int VESSICK_SetSession(const char* session);
VESSICK_API int VESSICK_SetDirSvr(const char* address, int port);
VESSICK_API int VESSICK_SetAudioGain(double gain);

// IO time and flow totals of a media task; the handle is the task's handle
// that the listen, snapshot, talkback, broadcast, playback and transparent-
// data families hand out. 1 for a handle that names no open task (and, for
// the totals, a task without a session).
VESSICK_API int VESSICK_GetIOTime(void* handle, int* out);
VESSICK_API int VESSICK_SetIOTime(void* handle, int value);
VESSICK_API int VESSICK_GetFolwTotal(void* handle, int* seconds, int* kilobytes);
