/*
 * Carries commands from hand-over to result. SendMngCmd takes ownership, assigns a sequence number
 * and a handle id, enters the command in two tables and sends it. Answers arrive through
 * RecvProcess, OnDatagram and DoCmdSMSRtn, or through OnTcpDone for a TCP exchange, and DeliverCmd
 * turns them into a message. ManageMngCmd, run by the receive thread, resends, reports failures
 * and collects finished commands. A reference count governs lifetime: the in-flight reference
 * passes to the message until ReleaseMsg, and a requested handle holds a second one. Releasing
 * lowers the count; removal and deletion follow separately.
 */
#include "mngcmd/MngCmdMgr.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "api/QuorlinGlobal.h"
#include "base/LogWriter.h"
#include "base/TimeHelpers.h"
#include "dirsvr/TcpRequest.h"
#include "login/DirLogin.h"
#include "net/CmdHeader.h"
#include "net/SockHelper.h"
#include "platform/time.h"

namespace {
// The thread a delivery runs on: StopWork from a callback would wait for
// itself.
thread_local int t_delivering = 0;

// Counts instead of setting a flag, so nested scopes on one thread balance. The destructor also
// covers the early returns in DeliverCmd.
struct DeliveryScope {
    DeliveryScope() { ++t_delivering; }
    ~DeliveryScope() { --t_delivering; }
};

// Answer subs accepted per main command (sorted).
const uint16_t kMain1[] = {10};
const uint16_t kMain2[] = {4,  6,  8,  10, 12, 16, 18, 20, 22, 24, 26, 28, 30,  35,
                           37, 47, 49, 51, 53, 55, 57, 69, 84, 86, 113, 115};
// 28 and 30 beside the others: the answers of the flow-statistics clear and
// the map-marker information, which would otherwise never complete.
const uint16_t kMain6[] = {2,  8,  20, 24, 28,  30,  35,  37,  39,  41, 43,
                           55, 71, 95, 99, 105, 107, 109, 111, 113};
const uint16_t kMain7[] = {3, 5};

template <size_t N>
bool InList(const uint16_t (&list)[N], uint16_t sub) {
    // Binary search needs the lists in ascending order; a number inserted out of place could be
    // missed. For main 2, sub 35 is found and 36 is refused.
    return std::binary_search(list, list + N, sub);
}
}  // namespace

namespace {
// Constant-initialised: the unload hook may run after static destructors.
std::atomic<CIMngCmdMgr*> g_mgr{nullptr};
std::mutex g_mgrLock;
}  // namespace

CIMngCmdMgr* GetMngCmdMgr() {
    // The first load avoids the lock once the manager exists. The second check, under the lock,
    // keeps two threads arriving together from creating two managers.
    if (CIMngCmdMgr* mgr = g_mgr.load()) return mgr;
    std::lock_guard<std::mutex> g(g_mgrLock);
    if (!g_mgr.load()) g_mgr = new CIMngCmdMgr();
    return g_mgr.load();
}

void DeleteMngCmdMgr() {
    std::lock_guard<std::mutex> g(g_mgrLock);
    // The pointer is cleared before the destructor runs, so the fast path of GetMngCmdMgr no
    // longer hands out a manager that is being torn down.
    delete g_mgr.exchange(nullptr);  // its destructor stops it
}

int SendNewMngCmd(CIMngCmd* cmd, void* pUsr, FUNCmdMsgCB fn, void** handle) {
    if (!cmd) return CIMngCmdMgr::kResultNoAnswer;
    // The callback must be set before SendMngCmd, because once the command is in the table an
    // answer may be delivered on the receive thread.
    if (fn) cmd->SetCallback(pUsr, fn);
    return GetMngCmdMgr()->SendMngCmd(cmd, handle);
}

CIMngCmdMgr::CIMngCmdMgr() = default;

CIMngCmdMgr::~CIMngCmdMgr() { StopWork(); }

// A command sent by UDP whose answer sub is absent from these lists can't complete: its answers
// are dropped here and it ends with kResultNoAnswer. A new type therefore needs its answer sub
// added.
bool CIMngCmdMgr::IsReplyAccepted(uint8_t mainCmd, uint16_t subCmd) {
    switch (mainCmd) {
    case 1: return InList(kMain1, subCmd);
    case 2: return InList(kMain2, subCmd);
    case 6: return InList(kMain6, subCmd);
    case 7: return InList(kMain7, subCmd);
    default: return false;
    }
}

int CIMngCmdMgr::StartWork() {
    std::lock_guard<std::mutex> control(m_control);
    if (m_thread.IsRunning()) return 1;
    SOCKET s = INVALID_SOCKET;
    if (CreateUdpSock(&s) != 0) {
        WriteLog(GetLogWriter(), 4, "CIMngCmdMgr::StartWork no socket");
        return 1;
    }
    // Published before the thread starts, since RecvProcess reads it on its first pass. If the
    // start fails it is reset before the close, so later sends see no socket.
    m_sock = s;
    if (m_thread.StartThread(&CIMngCmdMgr::ThreadProc, this) != 1) {
        m_sock = INVALID_SOCKET;
        CloseSock(s);
        return 1;
    }
    return 0;
}

int CIMngCmdMgr::StopWork() {
    if (t_delivering) return 1;
    std::lock_guard<std::mutex> control(m_control);
    // The receive thread ends before the socket it waits on is closed and before the tables it
    // walks are emptied.
    m_thread.StopThread(INFINITE);
    std::vector<CIMngCmd*> doomed;
    std::vector<const _tagMngCmdMsg*> msgs;
    {
        CAutoLock lock(&m_lock);
        const SOCKET s = m_sock.exchange(INVALID_SOCKET);
        if (s != INVALID_SOCKET) CloseSock(s);
        // Commands and messages are moved to local lists under the lock and freed after it. A TCP
        // worker finishing meanwhile no longer finds its command in the table and returns from
        // OnTcpDone without delivering.
        for (auto& e : m_cmds) doomed.push_back(e.second);
        m_cmds.clear();
        m_ids.clear();
        msgs.assign(m_msgs.begin(), m_msgs.end());
        m_msgs.clear();
    }
    for (CIMngCmd* cmd : doomed) Destroy(cmd);
    for (const _tagMngCmdMsg* m : msgs) delete m;
    return 0;
}

// DeliverCmd uses this callback when the command has none of its own, and then only if both fn and
// pUsr are non-null.
int CIMngCmdMgr::RegMsgCB(void* pUsr, FUNCmdMsgCB fn) {
    CAutoLock lock(&m_lock);
    m_pfnMsg = fn;
    m_pUsr = pUsr;
    return 0;
}

int CIMngCmdMgr::ReleaseMsg(const _tagMngCmdMsg* msg) {
    if (!msg) return 1;
    CAutoLock lock(&m_lock);
    auto it = m_msgs.find(msg);
    if (it == m_msgs.end()) {
        DebugTrace("CIMngCmdMgr::ReleaseMsg unknown message");
        return 1;
    }
    m_msgs.erase(it);
    // hCmd holds the command's id, not its address, and must be read before the message is
    // deleted. The Release drops the in-flight reference that the message took over on delivery.
    auto c = m_ids.find(static_cast<uintptr_t>(reinterpret_cast<intptr_t>(msg->hCmd)));
    if (c != m_ids.end()) c->second->Release();
    delete msg;
    return 0;
}

int CIMngCmdMgr::ReleaseHandle(void* handle) {
    if (!handle) return 1;
    CAutoLock lock(&m_lock);
    if (m_cmds.empty()) return 1;
    auto c = m_ids.find(reinterpret_cast<uintptr_t>(handle));
    // m_handleHeld makes a second release of the same handle fail instead of dropping a reference
    // that belongs to the flight or the message.
    if (c == m_ids.end() || !c->second->m_handleHeld) {
        DebugTrace("CIMngCmdMgr::ReleaseHandle unknown handle");
        return 1;
    }
    CIMngCmd* cmd = c->second;
    // A result still to come then goes to the manager's callback or, without one, to nobody. The
    // command stays in the table until its count reaches zero and a later pass removes it.
    cmd->SetCallback(nullptr, nullptr);
    cmd->m_handleHeld = false;
    cmd->Release();
    return 0;
}

// Owns cmd from the call on: on the failure paths it is destroyed here and the caller must not
// touch it again.
int CIMngCmdMgr::SendMngCmd(CIMngCmd* cmd, void** handle) {
    if (!cmd) return kResultNoAnswer;
    if (!GetDirLogin()->IsLogin()) {
        Destroy(cmd);
        return kResultNoAnswer;
    }
    cmd->AddRef();  // in flight
    CAutoLock lock(&m_lock);
    // After the wrap a number still in the table is skipped, so no entry is
    // overwritten.
    uint16_t seq = m_seq;
    size_t tries = 0;
    // The cast wraps 65535 to 0. With m_seq at 65535 and number 0 still in use, the command gets
    // 1. The limit of 65536 tries covers each 16-bit value once, so a full table ends the loop.
    do {
        seq = static_cast<uint16_t>(seq + 1);
    } while (m_cmds.count(seq) && ++tries < 65536);
    if (m_cmds.count(seq)) {
        lock.Unlock();
        Destroy(cmd);
        return kResultNoAnswer;
    }
    m_seq = seq;
    cmd->m_nSequence = seq;
    cmd->m_mgr = this;
    cmd->m_handleId = m_nextId++;
    m_cmds[seq] = cmd;
    m_ids[cmd->m_handleId] = cmd;
    // Written while the table lock is held, so the caller's handle is set before the receive
    // thread can deliver a result for this command.
    if (handle) {
        *handle = reinterpret_cast<void*>(cmd->m_handleId);
        cmd->AddRef();
        cmd->m_handleHeld = true;
    }
    // The body goes in behind the space kept for the header, because its length decides between
    // UDP and TCP and is part of the header written next.
    const int length = cmd->BuildCmdData(cmd->m_packet + kMngCmdHeaderSize);
    if (length > kMngCmdUdpMaxBody) cmd->SetTcpCmd();
    const std::string session = GetDirLogin()->GetSession();
    WriteCmdHeader(cmd->m_packet, cmd->GetMainCmd(), cmd->GetSubCmd(),
                   static_cast<uint32_t>(length) + kMngCmdHeaderSize, session.c_str(), seq);
    SendOnce(cmd);
    return 0;
}

void CIMngCmdMgr::SendOnce(CIMngCmd* cmd) {
    if (cmd->IsTcpCmd()) {
        if (!cmd->m_tcpThread.IsRunning()) cmd->m_tcpThread.StartThread(&CIMngCmd::TcpThreadProc, cmd);
        return;
    }
    // Time and count are recorded before the address lookup, so an attempt that fails there still
    // uses up the retry budget and the command ends with a failure instead of waiting forever.
    cmd->m_dwLastSend = GetTickCount();
    ++cmd->m_nSendCount;
    const std::shared_ptr<CIDirLogin> login = GetDirLogin();
    const std::string addr = login->GetSvrAddr();
    uint32_t peer = 0;
    if (GetHostAddr(addr.c_str(), &peer) != 0) return;
    // Stored before the datagram leaves, because OnDatagram drops answers while this address is 0
    // or differs from the sender's.
    m_peerAddr = peer;
    const SOCKET s = m_sock.load();
    if (s == INVALID_SOCKET) return;  // stopped: the send goes nowhere
    const sockaddr_in to = SockAddrV4(peer, login->GetSvrPort());
    SendToTimeout(s, cmd->m_packet, static_cast<int>(GetCmdTotalLength(cmd->m_packet)), &to, kSendWaitMs);
}

uint32_t CIMngCmdMgr::ThreadProc(void* self) { return static_cast<CIMngCmdMgr*>(self)->RecvProcess(); }

uint32_t CIMngCmdMgr::RecvProcess() {
    // The host's callbacks run here and may call in again.
    MarkQuorlinWorkerThread();
    CSockStopScope stopScope(m_thread.GetStopEvent());
    DWORD lastManage = GetTickCount();
    while (!m_thread.IsStopRequested()) {
        const SOCKET s = m_sock.load();
        // The bounded wait lets the loop notice a stop request and the due management round
        // without traffic. With waits of 200 ms, idle rounds come roughly 500 to 700 ms apart.
        if (WaitSock(s, 0, kRecvWaitMs) > 0) {
            sockaddr_in from{};
            const int n = RecvFromRaw(s, m_recv, sizeof m_recv, &from);
            if (n < 0)
                DisableUdpConnReset(s);
            else
                OnDatagram(m_recv, n, from);
        }
        if (IsTickElapsed(lastManage, kManageMs)) {
            ManageMngCmd();
            lastManage = GetTickCount();
        }
    }
    return 0;
}

void CIMngCmdMgr::OnDatagram(const uint8_t* data, int length, const sockaddr_in& from) {
    if (!data || length < static_cast<int>(kCmdHeaderSize) || !CheckCmdHeaderLength(data, static_cast<uint32_t>(length))) {
        WriteLog(GetLogWriter(), 3, "CIMngCmdMgr datagram of %d bytes is no whole answer, dropped", length);
        return;
    }
    // Answers count only from the server the commands went to (on any of
    // its ports).
    const uint32_t peer = m_peerAddr.load();
    if (peer == 0 || from.sin_addr.s_addr != peer) {
        WriteLog(GetLogWriter(), 3, "CIMngCmdMgr answer of %d bytes from a foreign sender dropped", length);
        return;
    }
    OnCmdReply(GetCmdMain(data), GetCmdSub(data), GetCmdSequence(data), GetCmdStatus(data), data + kCmdHeaderSize,
               length - static_cast<int>(kCmdHeaderSize));
}

void CIMngCmdMgr::OnCmdReply(uint8_t mainCmd, uint16_t subCmd, uint16_t seq, uint8_t result, const uint8_t* body,
                             int length) {
    if (!IsReplyAccepted(mainCmd, subCmd)) return;
    DoCmdSMSRtn(mainCmd, subCmd, seq, result, body, length);
}

// Finds the command by sequence number, then checks that main command and answer sub fit it. A
// repeated answer to a finished command passes those checks but is not delivered again.
void CIMngCmdMgr::DoCmdSMSRtn(uint8_t mainCmd, uint16_t subCmd, uint16_t seq, uint8_t result, const uint8_t* body,
                              int length) {
    CIMngCmd* doomed = nullptr;
    {
        CAutoLock lock(&m_lock);
        auto it = m_cmds.find(seq);
        if (it == m_cmds.end()) return;
        CIMngCmd* cmd = it->second;
        // Another type's answer under this number changes nothing; a TCP
        // command is answered on its own connection.
        if (cmd->GetMainCmd() != mainCmd || cmd->GetRetSubCmd() != subCmd || cmd->IsTcpCmd()) {
            WriteLog(GetLogWriter(), 3, "CIMngCmdMgr answer %u/%u for sequence %u does not match, dropped",
                     static_cast<unsigned>(mainCmd), static_cast<unsigned>(subCmd), static_cast<unsigned>(seq));
            return;
        }
        if (!cmd->m_bDone && !cmd->m_bDelivered) {
            // A first "no response" leaves the command open, so ManageMngCmd can resend it after
            // 10 s; a second one, with the count at 2, is delivered as result 22. With a budget of
            // 1 no resend follows and the command fails with 101 after 21 s.
            if (result == kResultDevNoResp && cmd->m_nSendCount == 1) {
                WriteLog(GetLogWriter(), 1, "CIMngCmdMgr[%08X]::DoCmdSMSRtn GPS_ERR_DEV_NO_RESP Retran",
                         static_cast<unsigned>(reinterpret_cast<uintptr_t>(cmd)));
            } else {
                cmd->m_bDone = 1;
                cmd->m_nSendCount = 0;
                // Must precede the delivery, because message parameters may point at what the
                // command keeps of the answer.
                cmd->AnalyRetData(body, length);
                DeliverCmd(cmd, result);
            }
        }
        // The callback may already have released the message, and with it the last reference.
        // Removal happens under the lock, destruction after it.
        if (cmd->GetRefCount() <= 0) {
            Remove(cmd);
            doomed = cmd;
        }
    }
    if (doomed) Destroy(doomed);
}

void CIMngCmdMgr::ManageMngCmd() {
    std::vector<CIMngCmd*> doomed;
    {
        CAutoLock lock(&m_lock);
        for (auto it = m_cmds.begin(); it != m_cmds.end();) {
            CIMngCmd* cmd = it->second;
            ++it;  // a callback may release, never remove: the iterator stays valid
            if (cmd->GetRefCount() <= 0) {
                Remove(cmd);
                doomed.push_back(cmd);
                continue;
            }
            // Needed because a finished command has its send count reset to 0, which the next test
            // would take for one not yet sent.
            if (cmd->m_bDelivered || cmd->m_bDone) continue;
            const int sent = cmd->m_nSendCount.load();
            // With a budget of 3, sends go out at about 0, 10 and 20 s, and failure is reported 21
            // s after the last, at about 41 s. A command released during that delivery is
            // collected in the next round.
            if (sent < cmd->m_nRetryBudget && (sent == 0 || IsTickElapsed(cmd->m_dwLastSend, kResendMs))) {
                SendOnce(cmd);
            } else if (sent >= cmd->m_nRetryBudget && IsTickElapsed(cmd->m_dwLastSend, kFailMs)) {
                DebugTrace("CIMngCmdMgr::ManageMngCmd(%d)", static_cast<int>(cmd->m_nSequence));
                DeliverCmd(cmd, kResultNoAnswer);
            }
        }
    }
    for (CIMngCmd* cmd : doomed) Destroy(cmd);
}

// Runs on the command's own worker, so it leaves removal to ManageMngCmd: Destroy waits for this
// very thread to end.
void CIMngCmdMgr::OnTcpDone(CIMngCmd* cmd, uint8_t status) {
    CAutoLock lock(&m_lock);
    // A command being destroyed is out of the table already.
    auto it = m_cmds.find(cmd->m_nSequence);
    if (it == m_cmds.end() || it->second != cmd || cmd->m_tcpThread.IsStopRequested()) return;
    if (cmd->m_bDelivered || cmd->m_bDone) return;
    cmd->m_bDone = 1;
    cmd->m_nSendCount = 0;
    DeliverCmd(cmd, status);
    DebugTrace("CIMngCmdTcp:%p RecvProcess Return:%d", static_cast<const void*>(cmd), static_cast<int>(status));
}

_tagMngCmdMsg* CIMngCmdMgr::NewMsg(CIMngCmd* cmd, int result) {
    _tagMngCmdMsg* m = new _tagMngCmdMsg();
    m->nCmdType = cmd->GetCmdType();
    m->nResult = result;
    m->lParam1 = cmd->GetMsgParam1();
    m->lParam2 = cmd->GetMsgParam2();
    m->lParam3 = cmd->GetMsgParam3();
    m->lParam4 = cmd->GetMsgParam4();
    m->lParam5 = cmd->GetMsgParam5();
    m->lParam6 = cmd->GetMsgParam6();
    m->hCmd = reinterpret_cast<void*>(cmd->m_handleId);
    // Registered before the callback sees it, so that ReleaseMsg accepts the message from inside
    // the callback. Parameters pointing into the command stay valid while the message holds its
    // reference.
    m_msgs.insert(m);
    return m;
}

void CIMngCmdMgr::DeliverCmd(CIMngCmd* cmd, int result) {
    DeliveryScope scope;
    // Set before the callback runs, so a later answer or management round can't deliver the
    // command a second time.
    cmd->m_bDelivered = 1;
    {
        CAutoLock cmdLock(&cmd->m_lock);
        if (cmd->m_pfnCB) {
            const _tagMngCmdMsg* m = NewMsg(cmd, result);
            cmd->m_pfnCB(m, cmd->m_pCBUsr);
            return;
        }
    }
    if (m_pfnMsg && m_pUsr) {
        DebugTrace(" CIMngCmdMgr::CBCmdMsg %d-%d", static_cast<int>(m_seq), result);
        const _tagMngCmdMsg* m = NewMsg(cmd, result);
        m_pfnMsg(m, m_pUsr);
        return;
    }
    cmd->Release();  // nobody takes the in-flight reference
}

void CIMngCmdMgr::Remove(CIMngCmd* cmd) {
    auto it = m_cmds.find(cmd->m_nSequence);
    // The pointer is compared because the number alone doesn't prove that the entry is this
    // command's. Ids are not reused, so the other table needs no such check.
    if (it != m_cmds.end() && it->second == cmd) m_cmds.erase(it);
    m_ids.erase(cmd->m_handleId);
}

void CIMngCmdMgr::Destroy(CIMngCmd* cmd) {
    // The worker calls the type's own operations: it ends before any part
    // of the command goes.
    cmd->StopTcpWorker();
    delete cmd;
}

size_t CIMngCmdMgr::CommandCount() {
    CAutoLock lock(&m_lock);
    return m_cmds.size();
}

uint16_t CIMngCmdMgr::GetLastSequence() {
    CAutoLock lock(&m_lock);
    return m_seq;
}

// The next command gets the first free number after seq; setting 65535 makes the search start at
// 0.
void CIMngCmdMgr::SetLastSequence(uint16_t seq) {
    CAutoLock lock(&m_lock);
    m_seq = seq;
}

// An answered command still in the table reports 0, because its count is reset on completion; -1
// means no entry.
int CIMngCmdMgr::GetSendCount(uint16_t seq) {
    CAutoLock lock(&m_lock);
    auto it = m_cmds.find(seq);
    return it == m_cmds.end() ? -1 : it->second->m_nSendCount.load();
}

size_t CIMngCmdMgr::MessageCount() {
    CAutoLock lock(&m_lock);
    return m_msgs.size();
}
