#include "base/ThreadBase.h"

#include <cstdio>
#include <thread>

#include "platform/debug.h"

// How often a stop that waits for a force-stopped body says so.
static constexpr DWORD kStopReportMs = 5000;

CThreadBase::CThreadBase()
    : m_hThread(nullptr),
      m_dwThreadId(0),
      m_hStopEvent(CreateEvent(nullptr, TRUE, FALSE, nullptr)),
      m_pThreadProc(nullptr),
      m_pThreadArg(nullptr) {}

CThreadBase::~CThreadBase() {
    if (m_hStopEvent) CloseHandle(m_hStopEvent);
}

DWORD CThreadBase::Trampoline(void* self) {
    auto* t = static_cast<CThreadBase*>(self);
    // The creator publishes the handle just after the thread exists; a body
    // that stops itself from its first steps must find it. It stays set
    // until this thread has ended, so the wait is short and cannot miss it.
    while (!t->m_hThread.load()) std::this_thread::yield();
    if (t->m_pThreadProc) return t->m_pThreadProc(t->m_pThreadArg);
    return t->ThreadRun();
}

int CThreadBase::StartThread(FUNThreadProc proc, void* arg) {
    if (OnWorker()) return 0;  // its own thread is held
    std::lock_guard<std::mutex> g(m_ctlLock);
    if (m_hThread.load()) return 0;
    m_pThreadProc = proc;
    m_pThreadArg = arg;
    ResetEvent(m_hStopEvent);
    DWORD id = 0;
    HANDLE h = CreateThread(nullptr, 0, &CThreadBase::Trampoline, this, 0, &id);
    if (!h) {
        m_pThreadProc = nullptr;
        m_pThreadArg = nullptr;
        return 0;
    }
    m_dwThreadId = id;
    m_hThread = h;
    return 1;
}

int CThreadBase::StopThread(uint32_t timeoutMs) {
    if (OnWorker()) {
        // A stop holding the lock may be waiting for this very thread.
        std::unique_lock<std::mutex> g(m_ctlLock, std::try_to_lock);
        if (!g.owns_lock()) {
            SetEvent(m_hStopEvent);
            return 0;
        }
        return StopLocked(timeoutMs);
    }
    std::lock_guard<std::mutex> g(m_ctlLock);
    return StopLocked(timeoutMs);
}

int CThreadBase::StopLocked(uint32_t timeoutMs) {
    if (!m_hThread.load()) return 0;
    SetEvent(m_hStopEvent);
    if (IsCurrentThread(m_hThread)) {
        // A body stopping itself cannot wait for its own end; it ends when it returns.
        OutputDebugStringA("CThreadBase: StopThread called by the worker itself\n");
    } else if (WaitForSingleObject(m_hThread, timeoutMs) != WAIT_OBJECT_0) {
        // No kill: the body's waits stop blocking and it runs to its end,
        // so its locks and destructors are its own to finish.
        uint32_t waitedS = 0;
        while (!StopThreadForcibly(m_hThread, kStopReportMs)) {
            waitedS += kStopReportMs / 1000;
            char line[128];
            std::snprintf(line, sizeof line, "CThreadBase: thread %u stopped by force has not ended after %u s\n",
                          m_dwThreadId.load(), waitedS);
            OutputDebugStringA(line);
        }
    }
    DWORD code = 0;
    if (GetExitCodeThread(m_hThread, &code)) m_dwLastExitCode = code;
    CloseHandle(m_hThread);
    m_hThread = nullptr;
    m_dwThreadId = 0;
    m_pThreadProc = nullptr;
    m_pThreadArg = nullptr;
    return 1;
}

uint32_t CThreadBase::GetExitCode() const {
    if (OnWorker()) return STILL_ACTIVE;
    std::lock_guard<std::mutex> g(m_ctlLock);
    DWORD code = 0;
    if (!m_hThread) return m_dwLastExitCode;
    if (!GetExitCodeThread(m_hThread, &code)) return 0;
    return code;
}
