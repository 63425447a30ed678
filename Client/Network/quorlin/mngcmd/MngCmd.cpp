/*
 * Holds what management commands share: the body writer, the device IDNO, the callback and a
 * worker thread for sending by TCP. In each attempt the worker connects to the current login's
 * server, builds the body, waits for the answer, passes a successful one to AnalyRetData and
 * reports to the manager. The worker and StopTcpWorker share the socket handle under m_sockLock.
 */
#include "mngcmd/MngCmd.h"

#include <cstdlib>
#include <cstring>

#include "api/QuorlinGlobal.h"
#include "base/LogWriter.h"
#include "base/TimeHelpers.h"
#include "dirsvr/TcpRequest.h"
#include "login/DirLogin.h"
#include "mngcmd/MngCmdMgr.h"
#include "net/ByteOrder.h"
#include "net/SockHelper.h"
#include "platform/time.h"

namespace {
std::atomic<FUNMngCmdDestroyHook> g_destroyHook{nullptr};
std::atomic<void*> g_destroyUser{nullptr};
constexpr uint32_t kTcpRoundMs = 100;
constexpr uint32_t kTcpExchangeMs = 30000;
}  // namespace

void SetMngCmdDestroyHook(FUNMngCmdDestroyHook fn, void* user) {
    // Stored before the hook, so a destructor that sees the new function also sees its user
    // pointer.
    g_destroyUser = user;
    g_destroyHook = fn;
}

CMngCmdBody::CMngCmdBody(uint8_t* buffer, size_t length) : m_p(buffer), m_length(length) {
    std::memset(m_p, 0, m_length);
}

void CMngCmdBody::PutU16(size_t at, uint32_t value) {
    // A value that would cross the end is dropped whole: in a 36-byte body it fits at 34 but not
    // at 35.
    if (at + 2 <= m_length) WriteLE16(m_p + at, static_cast<uint16_t>(value));
}

void CMngCmdBody::PutU32(size_t at, uint32_t value) {
    if (at + 4 <= m_length) WriteLE32(m_p + at, value);
}

void CMngCmdBody::PutText(size_t at, const char* text, size_t maxChars) {
    // Room is required for the full width, not for the actual text: 31 characters at offset 0 need
    // 32 bytes even when the text is empty.
    if (!text || at + maxChars + 1 > m_length) return;
    size_t n = 0;
    while (n < maxChars && text[n]) ++n;
    std::memcpy(m_p + at, text, n);
    m_p[at + n] = 0;
}

void CMngCmdBody::PutBytes(size_t at, const void* data, size_t length) {
    if (data && at + length <= m_length) std::memcpy(m_p + at, data, length);
}

CIMngCmd::CIMngCmd(int type, const char* idno) : m_nCmdType(type), m_nRetryBudget(GetRecntCount()) {
    SetDevIdno(idno);
}

CIMngCmd::~CIMngCmd() {
    StopTcpWorker();
    if (FUNMngCmdDestroyHook hook = g_destroyHook.load()) hook(m_nCmdType, m_nSequence, g_destroyUser.load());
}

void CIMngCmd::SetDevIdno(const char* idno) {
    std::memset(m_szDevIdno, 0, sizeof m_szDevIdno);
    if (idno) std::strncpy(m_szDevIdno, idno, sizeof m_szDevIdno - 1);
}

void CIMngCmd::SetDevIdnoFromRecord(const uint8_t* record) {
    std::memset(m_szDevIdno, 0, sizeof m_szDevIdno);
    // The record must have 31 readable bytes. The last byte of the cleared field stays zero and
    // terminates an IDNO that fills them all.
    std::memcpy(m_szDevIdno, record, sizeof m_szDevIdno - 1);
    // Bytes behind a terminator stay out of the IDNO.
    const size_t n = std::strlen(m_szDevIdno);
    std::memset(m_szDevIdno + n, 0, sizeof m_szDevIdno - n);
}

void CIMngCmd::SetCallback(void* pUsr, FUNCmdMsgCB fn) {
    // Both values change under one lock, so a reader holding it cannot pair an old user pointer
    // with a new function.
    CAutoLock lock(&m_lock);
    m_pCBUsr = pUsr;
    m_pfnCB = fn;
}

bool CIMngCmd::KeepExact(const uint8_t* body, int length, void* kept, size_t size) {
    if (!body || length < 0 || static_cast<size_t>(length) != size) return false;
    std::memcpy(kept, body, size);
    return true;
}

void CIMngCmd::StopTcpWorker() {
    if (!m_tcpThread.IsRunning()) return;
    // The event is raised before the shutdown, so a worker woken from a socket wait finds it
    // already set.
    SetEvent(m_tcpThread.GetStopEvent());
    {
        std::lock_guard<std::mutex> g(m_sockLock);
        if (m_tcpSock != INVALID_SOCKET) SockShutdown(m_tcpSock);
    }
    m_tcpThread.StopThread(INFINITE);
}

uint32_t CIMngCmd::TcpThreadProc(void* self) { return static_cast<CIMngCmd*>(self)->TcpRecvProcess(); }

uint32_t CIMngCmd::TcpRecvProcess() {
    MarkQuorlinWorkerThread();  // the host's callback may run here
    // Every socket wait of this thread ends at once when the command goes.
    CSockStopScope stopScope(m_tcpThread.GetStopEvent());
    while (!m_tcpThread.WaitStop(kTcpRoundMs)) {
        const int sent = m_nSendCount.load();
        if (m_bDelivered || m_bDone ||
            (sent >= m_nRetryBudget && IsTickElapsed(m_dwLastSend, CIMngCmdMgr::kFailMs)))
            break;
        // The first attempt needs no resend delay. With a budget of 3, attempts start at counts 0,
        // 1 and 2; at 3 the loop only idles until kFailMs has passed.
        if (!(sent < m_nRetryBudget && (sent == 0 || IsTickElapsed(m_dwLastSend, CIMngCmdMgr::kResendMs)))) continue;

        // Fetched anew for each attempt, so a resend uses the address and session of the login
        // current by then.
        const std::shared_ptr<CIDirLogin> login = GetDirLogin();
        const std::string addr = login->GetSvrAddr();
        const uint16_t port = login->GetSvrPort();
        const std::string session = login->GetSession();
        bool answered = false;
        uint8_t status = 0;
        SOCKET s = INVALID_SOCKET;
        if (ConnectTcpByName(&s, addr.c_str(), port, kTcpConnectMs) == 0) {
            {
                std::lock_guard<std::mutex> g(m_sockLock);
                m_tcpSock = s;
            }
            const int length = BuildCmdData(m_packet);
            uint8_t* reply = nullptr;
            int replyLength = 0;
            answered = TcpRequest(s, session.c_str(), GetMainCmd(), GetSubCmd(), m_nSequence, m_packet, length,
                                  GetRetSubCmd(), &status, &reply, &replyLength, kTcpExchangeMs,
                                  kTcpExchangeMs) == 0;
            // Another status skips the body but still counts as an answer, which ends the loop
            // below.
            if (answered && status == 0) AnalyRetData(reply, replyLength);
            std::free(reply);
            {
                // Cleared before the close, so StopTcpWorker cannot shut down a handle number the
                // system has already given to another socket.
                std::lock_guard<std::mutex> g(m_sockLock);
                m_tcpSock = INVALID_SOCKET;
            }
            CloseSock(s);
        }
        // The resend delay runs from the end of the attempt. A failed connect is counted too, so
        // an unreachable server uses up the budget.
        m_dwLastSend = GetTickCount();
        ++m_nSendCount;
        if (answered) {
            if (m_mgr) m_mgr->OnTcpDone(this, status);
            break;
        }
    }
    return 0;
}
