// Critical sections, events and interlocked operations.
#pragma once
#include <pthread.h>

#include <atomic>

#include "platform/export.h"
#include "platform/wintypes.h"

// Recursive mutex, as a Windows critical section is.
struct CRITICAL_SECTION {
    pthread_mutex_t mutex;
};

WINPORT_API void InitializeCriticalSection(CRITICAL_SECTION* cs);
WINPORT_API void DeleteCriticalSection(CRITICAL_SECTION* cs);
WINPORT_API void EnterCriticalSection(CRITICAL_SECTION* cs);
WINPORT_API BOOL TryEnterCriticalSection(CRITICAL_SECTION* cs);
WINPORT_API void LeaveCriticalSection(CRITICAL_SECTION* cs);

// Events are pollable file descriptors (eventfd) so that socket waits can
// watch a stop event in the same poll(). A HANDLE from CreateEvent points to
// an internal object; CloseHandle frees it.
WINPORT_API HANDLE CreateEvent(void* security, BOOL manualReset, BOOL initialState, const void* name);
WINPORT_API BOOL SetEvent(HANDLE ev);
WINPORT_API BOOL ResetEvent(HANDLE ev);
// WAIT_OBJECT_0, WAIT_TIMEOUT or WAIT_FAILED; INFINITE waits for ever.
// Auto-reset events are consumed by a successful wait.
WINPORT_API DWORD WaitForSingleObject(HANDLE h, DWORD milliseconds);
// Waits for any of the handles; returns WAIT_OBJECT_0 + index of the first
// signalled one, WAIT_TIMEOUT or WAIT_FAILED.
WINPORT_API DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);
// The descriptor that becomes readable while the event is set (for poll()).
WINPORT_API int GetEventFd(HANDLE ev);
// True when the handle is an event of this layer.
WINPORT_API bool IsEventHandle(HANDLE h);
// Closes events and thread handles.
WINPORT_API BOOL CloseHandle(HANDLE h);

// Interlocked operations; they return the new value as Windows does.
inline LONG InterlockedIncrement(volatile LONG* p) { return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedDecrement(volatile LONG* p) { return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedExchange(volatile LONG* p, LONG v) { return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST); }
inline LONG InterlockedExchangeAdd(volatile LONG* p, LONG v) { return __atomic_fetch_add(p, v, __ATOMIC_SEQ_CST); }
inline LONG InterlockedCompareExchange(volatile LONG* p, LONG exchange, LONG comparand) {
    __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}
inline LONG InterlockedIncrement(std::atomic<LONG>* p) { return ++*p; }
inline LONG InterlockedDecrement(std::atomic<LONG>* p) { return --*p; }

// A number never given out before in this process (1, 2, ...), the same
// sequence for every library that links the layer.
WINPORT_API uint64_t NextProcessSerial();
