// The command manager: numbers every command, keeps it in a table until it
// is answered or given up, sends it by UDP to the logged-in directory server
// (by TCP on a worker of its own when the body does not fit a datagram),
// receives the answers on one thread, resends, fails after the retry budget
// and hands each result to a callback as a message record.
//
// Threads and locks: the host calls the entry points; the receive thread
// runs the answers and the 500 ms management round; a TCP command's worker
// runs its exchange. Every delivery happens under the table lock (then the
// command's own lock), from whichever of those threads, so a callback may
// call QUORLIN_MCReleaseMsg or QUORLIN_MCReleaseHandle (the lock is
// recursive). Commands are destroyed outside the table lock, because a
// destroyed TCP command waits for its worker, which may wait for that lock.
#pragma once
#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>

#include "base/MutexLock.h"
#include "base/ThreadBase.h"
#include "mngcmd/MngCmd.h"
#include "platform/socket.h"
#include "quorlin_api.h"

static_assert(sizeof(_tagMngCmdMsg) == 64, "message record: 8 + six pointer-sized values + the command");

class CIMngCmdMgr {
public:
    static constexpr uint32_t kManageMs = 500;
    static constexpr uint32_t kResendMs = 10000;
    static constexpr uint32_t kFailMs = 21000;
    static constexpr uint32_t kRecvWaitMs = 200;
    static constexpr uint32_t kSendWaitMs = 200;
    static constexpr uint8_t kResultNoAnswer = 101;
    static constexpr uint8_t kResultDevNoResp = 22;

    CIMngCmdMgr();
    virtual ~CIMngCmdMgr();
    CIMngCmdMgr(const CIMngCmdMgr&) = delete;
    CIMngCmdMgr& operator=(const CIMngCmdMgr&) = delete;

    // 1 when the receive thread runs already, or when no socket or thread
    // could be made (nothing then runs); else 0.
    int StartWork();
    // Stops the thread, closes the socket, destroys every command and
    // frees every message still held. 1 (nothing done) from a callback.
    int StopWork();
    int RegMsgCB(void* pUsr, FUNCmdMsgCB fn);
    // 1 for a null, unknown or already released message or handle.
    int ReleaseMsg(const _tagMngCmdMsg* msg);
    int ReleaseHandle(void* handle);

    // 101 (the command destroyed, *handle untouched) while no login is
    // active; else 0 with the command in the table and its first send made.
    int SendMngCmd(CIMngCmd* cmd, void** handle);

    // One received datagram: the header, the sender and the reply filter
    // are checked before anything of it is used.
    void OnDatagram(const uint8_t* data, int length, const sockaddr_in& from);
    void ManageMngCmd();

    // State for tests.
    bool IsWorking() const { return m_thread.IsRunning(); }
    size_t CommandCount();
    uint16_t GetLastSequence();
    void SetLastSequence(uint16_t seq);
    // Sends (or TCP attempts) made for the command of seq; -1 for none.
    int GetSendCount(uint16_t seq);
    // Number of messages handed out and not yet released.
    size_t MessageCount();

    // The reply filter: main and answer sub of the answers taken.
    static bool IsReplyAccepted(uint8_t mainCmd, uint16_t subCmd);

private:
    friend class CIMngCmd;
    static uint32_t ThreadProc(void* self);
    uint32_t RecvProcess();
    void SendOnce(CIMngCmd* cmd);
    void OnCmdReply(uint8_t mainCmd, uint16_t subCmd, uint16_t seq, uint8_t result, const uint8_t* body, int length);
    void DoCmdSMSRtn(uint8_t mainCmd, uint16_t subCmd, uint16_t seq, uint8_t result, const uint8_t* body,
                     int length);
    // Under the table lock.
    void DeliverCmd(CIMngCmd* cmd, int result);
    _tagMngCmdMsg* NewMsg(CIMngCmd* cmd, int result);
    // Takes the command out of the table (under the lock).
    void Remove(CIMngCmd* cmd);
    // The end of a TCP exchange that got an answer (worker thread).
    void OnTcpDone(CIMngCmd* cmd, uint8_t status);
    static void Destroy(CIMngCmd* cmd);

    CThreadBase m_thread;
    CMutexLock m_lock;  // the table lock
    std::map<uint16_t, CIMngCmd*> m_cmds;
    FUNCmdMsgCB m_pfnMsg = nullptr;
    void* m_pUsr = nullptr;
    uint16_t m_seq = 0;
    std::atomic<SOCKET> m_sock{INVALID_SOCKET};
    uint8_t m_recv[kMngCmdPacketSize] = {};

    // The handle of a command is an id (never reused) looked up here, and a
    // message is freed only when it is one handed out: a forged value is
    // refused, never dereferenced.
    std::map<uintptr_t, CIMngCmd*> m_ids;
    uintptr_t m_nextId = 0x4D430000;
    std::set<const _tagMngCmdMsg*> m_msgs;
    // The address the commands went to last (network order); answers from
    // elsewhere are dropped.
    std::atomic<uint32_t> m_peerAddr{0};
    std::mutex m_control;  // start and stop
};

// The one manager of the library, made on first use and kept until the
// library unloads, whose hook deletes it (stopping it first).
CIMngCmdMgr* GetMngCmdMgr();
void DeleteMngCmdMgr();
// The send entry points' common body: the own callback (when given), then
// the manager's SendMngCmd.
int SendNewMngCmd(CIMngCmd* cmd, void* pUsr, FUNCmdMsgCB fn, void** handle);
