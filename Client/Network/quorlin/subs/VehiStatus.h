// The vehicle-status poll: once started, every 300000 ms a TCP request to
// the logged-in directory server (main 2, sub 13, answer 14) asks for the
// states of the device list, and the host's callback gets the answer's
// 104-byte records and the bytes after them, on the poll thread. A failed
// poll (no devices, no connection, no reply, a non-zero status, fewer than
// 104 bytes a device) calls nothing and is tried again after 2000 ms.
//
// Threads: the host sets the list at any time (copied under the list lock,
// which the poll holds only while it builds the body); Stop sets the stop
// event (every socket wait of the poll watches it) and shuts the poll's
// socket down under the socket lock; only the poll thread closes it.
#pragma once
#include <atomic>
#include <mutex>
#include <vector>

#include "api/QuorlinGlobal.h"
#include "dirsvr/SockWorker.h"
#include "platform/socket.h"
#include "quorlin_api.h"

class CIVSVehiStatus : public CQuorlinObject {
public:
    static constexpr const char* kHandleFamily = "vehicle-status poll";
    static constexpr uint32_t kPollMs = 300000;
    static constexpr uint32_t kRetryMs = 2000;
    static constexpr uint32_t kSliceMs = 50;
    static constexpr uint32_t kConnectMs = 10000;
    static constexpr uint32_t kSendMs = 30000;
    static constexpr uint32_t kRecvMs = 30000;
    static constexpr size_t kStateBytes = 104;
    static constexpr uint8_t kMain = 2;
    static constexpr uint16_t kSub = 13;
    static constexpr uint16_t kReplySub = 14;

    CIVSVehiStatus() = default;
    ~CIVSVehiStatus() override;

    // A copy of count IDNOs 32 bytes apart (none for 0 or less): 0, or 1
    // for a list that cannot be held (the old one stays).
    int SetStatusDevice(const char* idnos, int count);
    void SetStatusCB(void* user, FUNVehiStatusCB fn);
    // 1 while the thread runs (or when it cannot start); else 0.
    int Start();
    // 1 when no thread runs or on the poll thread itself; else 0 once the
    // thread has ended.
    int Stop();
    bool OnOwnThread() const override;

    // One poll: true when the host got an answer.
    bool Poll();

private:
    static uint32_t ThreadProc(void* self);
    void StatusProcess();
    // Waits ms on the tick, in slices; true on a stop.
    bool WaitTick(uint32_t ms);
    std::mutex m_lock;
    std::vector<char> m_idnos;  // 32 bytes a device
    std::atomic<FUNVehiStatusCB> m_pfnStatus{nullptr};
    std::atomic<void*> m_statusUser{nullptr};
    std::mutex m_runLock;  // Start against Stop from host threads
    CSockWorker m_thread;
};
