#include "dirsvr/SockWorker.h"

#include "net/SockHelper.h"
#include "platform/sync.h"
#include "platform/thread.h"

bool CSockWorker::WaitEnded(uint32_t ms) const {
    return !m_hThread || WaitForSingleObject(m_hThread, ms) == WAIT_OBJECT_0;
}

bool CSockWorker::IsCurrent() const { return m_hThread && IsCurrentThread(m_hThread); }

void CSockWorker::PublishSock(SOCKET s) {
    std::lock_guard<std::mutex> g(m_sockLock);
    m_sock = s;
}

void CSockWorker::CloseOwnSock() {
    std::lock_guard<std::mutex> g(m_sockLock);
    if (m_sock != INVALID_SOCKET) CloseSock(m_sock);
    m_sock = INVALID_SOCKET;
}

void CSockWorker::ShutdownSock() {
    std::lock_guard<std::mutex> g(m_sockLock);
    if (m_sock != INVALID_SOCKET) SockShutdown(m_sock);
}

void CSockWorker::StopWithSock() {
    SetEvent(GetStopEvent());
    ShutdownSock();
    while (!WaitEnded(kStopRoundMs)) ShutdownSock();
    StopThread(INFINITE);
}
