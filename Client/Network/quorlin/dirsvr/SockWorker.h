// A worker thread that talks to the directory server on one socket at a
// time. A stop from another thread sets the stop event (every socket wait
// of the worker watches it, CSockStopScope) and shuts the socket down, in
// rounds until the thread has ended; only the worker closes its socket, so
// a descriptor number is never closed under a waiter or reused meanwhile.
#pragma once
#include <cstdint>
#include <mutex>

#include "base/ThreadBase.h"
#include "platform/socket.h"

class CSockWorker : public CThreadBase {
public:
    static constexpr uint32_t kStopRoundMs = 100;

    // True once the thread has ended (or none is held).
    bool WaitEnded(uint32_t ms) const;
    bool IsCurrent() const;
    // Worker: the socket it now waits on; and its close (the slot cleared).
    void PublishSock(SOCKET s);
    void CloseOwnSock();
    // Another thread: stop event, shut-downs until the thread ended, then
    // the thread released. The caller holds its own start/stop lock.
    void StopWithSock();

private:
    void ShutdownSock();

    std::mutex m_sockLock;
    SOCKET m_sock = INVALID_SOCKET;
};
