// Threads with exit codes, timed joins and safe forced stops.
#pragma once
#include "platform/export.h"
#include "platform/wintypes.h"

typedef DWORD (*LPTHREAD_START_ROUTINE)(void*);

#define STILL_ACTIVE 259u

// Starts a thread running fn(arg). The handle is waitable (signalled when the
// thread has ended) and is released with CloseHandle.
WINPORT_API HANDLE CreateThread(void* security, size_t stackSize, LPTHREAD_START_ROUTINE fn, void* arg,
                                DWORD flags, DWORD* threadId);
WINPORT_API BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);
WINPORT_API DWORD GetCurrentThreadId();
WINPORT_API bool IsCurrentThread(HANDLE thread);

// In place of TerminateThread: asks the thread to stop at its next wait of
// this layer (events, Sleep, socket waits; threads of this layer are
// cancellable nowhere else); its stack unwinds so destructors run and scoped
// locks are released.
// Waits up to joinMs for it to end. Returns TRUE when it ended; otherwise the
// thread is left to end on its own (it is detached when its handle closes)
// and a line goes to the debug output. The exit code of a cancelled thread is
// 0xFFFFFFFF. Thread bodies must not swallow the unwind (catch (...) without
// rethrow) and must not wait inside std::condition_variable, which cannot
// unwind.
WINPORT_API BOOL StopThreadForcibly(HANDLE thread, DWORD joinMs);

WINPORT_API void Sleep(DWORD milliseconds);
