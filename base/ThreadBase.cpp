#include "base/ThreadBase.h"

#include "platform/debug.h"

// How long a cancelled body may take to unwind before it is left to itself.
static constexpr DWORD kCancelJoinMs = 2000;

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
    if (t->m_pThreadProc) return t->m_pThreadProc(t->m_pThreadArg);
    return t->ThreadRun();
}

int CThreadBase::StartThread(FUNThreadProc proc, void* arg) {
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
    std::lock_guard<std::mutex> g(m_ctlLock);
    if (!m_hThread.load()) return 0;
    SetEvent(m_hStopEvent);
    if (WaitForSingleObject(m_hThread, timeoutMs) != WAIT_OBJECT_0) {
        // Unwind the body at its wait rather than kill it with locks held.
        if (!StopThreadForcibly(m_hThread, kCancelJoinMs))
            OutputDebugStringA("CThreadBase: worker did not stop; detached\n");
    }
    CloseHandle(m_hThread);
    m_hThread = nullptr;
    m_dwThreadId = 0;
    m_pThreadProc = nullptr;
    m_pThreadArg = nullptr;
    return 1;
}

uint32_t CThreadBase::GetExitCode() const {
    std::lock_guard<std::mutex> g(m_ctlLock);
    DWORD code = 0;
    if (!m_hThread || !GetExitCodeThread(m_hThread, &code)) return 0;
    return code;
}
