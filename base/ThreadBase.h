// One worker thread with a manual-reset stop event.
#pragma once
#include <cstdint>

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

    // 0 while a thread is held; otherwise 1 when the thread was created.
    int StartThread(FUNThreadProc proc, void* arg);
    // 0 when no thread is held; otherwise sets the stop event and waits up to
    // timeoutMs (INFINITE waits for ever). A thread that has not ended by then
    // is stopped by force (none of its waits block any more, so it runs to its
    // end through its own code) and waited for without limit: nothing it uses
    // is freed under it. Returns 1 with the object Idle.
    int StopThread(uint32_t timeoutMs);

    bool IsRunning() const { return m_hThread != nullptr; }
    HANDLE GetStopEvent() const { return m_hStopEvent; }
    // Zero-time poll of the stop event.
    bool IsStopRequested() const { return WaitForSingleObject(m_hStopEvent, 0) == WAIT_OBJECT_0; }
    // Pause that ends early on a stop; true when a stop was asked for.
    bool WaitStop(uint32_t ms) const { return WaitForSingleObject(m_hStopEvent, ms) == WAIT_OBJECT_0; }
    // Exit code of the thread (STILL_ACTIVE while it runs), or after a stop
    // that of the last thread (0xFFFFFFFF when it was stopped by force).
    uint32_t GetExitCode() const;

protected:
    HANDLE m_hThread;
    uint32_t m_dwThreadId;
    HANDLE m_hStopEvent;
    FUNThreadProc m_pThreadProc;
    void* m_pThreadArg;

private:
    uint32_t m_dwLastExitCode = 0;

    static DWORD Trampoline(void* self);
};
