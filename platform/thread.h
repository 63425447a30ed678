// Threads with exit codes, timed joins and forced stops that cannot fail the
// process.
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

// In place of TerminateThread, which kills a thread with its locks held:
// marks the thread force-stopped. From then on no wait of this layer blocks
// on that thread (events, thread handles, Sleep, socket waits): a wait
// reports a handle that is already signalled, so the body still sees its stop
// event, and otherwise fails at once (WAIT_FAILED; a socket wait -1 with
// ECANCELED). The body runs to its end through its own code, destructors
// included; its exit code is 0xFFFFFFFF.
// Then waits up to joinMs for the thread to end (this wait is not cut short
// when the calling thread is force-stopped itself: whoever frees what the
// thread uses must know it has ended). TRUE when it ended, FALSE when it
// still runs (or is the calling thread).
WINPORT_API BOOL StopThreadForcibly(HANDLE thread, DWORD joinMs);

// True when the calling thread was stopped by force.
WINPORT_API bool IsThreadStopForced();

// INFINITE sleeps until a forced stop; a force-stopped thread does not sleep.
WINPORT_API void Sleep(DWORD milliseconds);
