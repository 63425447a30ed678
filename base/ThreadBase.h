// One worker thread with a manual-reset stop event.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/sync.h"
#include "platform/thread.h"

typedef uint32_t (*FUNThreadProc)(void* arg);

class CThreadBase {
public:
    CThreadBase();
    virtual ~CThreadBase();
    CThreadBase(const CThreadBase&) = delete;
    CThreadBase& operator=(const CThreadBase&) = delete;

    // The body used when no procedure is given; returns the exit code.
    virtual uint32_t ThreadRun() { return 0; }

    // Start and stop may come from two threads at once: they run one at a
    // time, so of two starts one wins and the other gets 0, and a stop waits
    // for a start in progress (and a second stop for the first). The worker
    // itself never waits for them: its start gets 0, and its own stop while
    // another stop waits for it only sets the stop event and returns 0.
    // 0 while a thread is held; otherwise 1 when the thread was created.
    int StartThread(FUNThreadProc proc, void* arg);
    // 0 when no thread is held; otherwise sets the stop event and waits up to
    // timeoutMs (INFINITE waits for ever). A thread that has not ended by then
    // is stopped by force (none of its waits block any more, so it runs to its
    // end through its own code) and waited for without limit: nothing it uses
    // is freed under it. Returns 1 with the object Idle.
    int StopThread(uint32_t timeoutMs);

    bool IsRunning() const { return m_hThread.load() != nullptr; }
    HANDLE GetStopEvent() const { return m_hStopEvent; }
    // Zero-time poll of the stop event.
    bool IsStopRequested() const { return WaitForSingleObject(m_hStopEvent, 0) == WAIT_OBJECT_0; }
    // Pause that ends early on a stop; true when a stop was asked for.
    bool WaitStop(uint32_t ms) const { return WaitForSingleObject(m_hStopEvent, ms) == WAIT_OBJECT_0; }
    // Exit code of the thread (STILL_ACTIVE while it runs), or after a stop
    // that of the last thread (0xFFFFFFFF when it was stopped by force).
    uint32_t GetExitCode() const;

protected:
    std::atomic<HANDLE> m_hThread;
    std::atomic<uint32_t> m_dwThreadId;
    HANDLE m_hStopEvent;
    FUNThreadProc m_pThreadProc;
    void* m_pThreadArg;

private:
    uint32_t m_dwLastExitCode = 0;

    static DWORD Trampoline(void* self);
    int StopLocked(uint32_t timeoutMs);
    // True on the worker thread of this object.
    bool OnWorker() const { return m_dwThreadId.load() == GetCurrentThreadId(); }

    // Held through StartThread, StopThread and GetExitCode, except on the
    // worker, which a stop holding it may be waiting for.
    mutable std::mutex m_ctlLock;
};
