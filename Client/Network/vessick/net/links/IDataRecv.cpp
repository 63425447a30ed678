/*
 * Runs a receiving link to a storage server on its own thread. The thread looks up the server,
 * connects, sends the request block filled in by SetDevice, and then feeds received bytes through
 * the frame parser to HandlePacket. Data frames go to OnRecvData, while the end and failures are
 * posted to m_msg. Call SetDevice before Start, since the thread reads the request block without a
 * lock. Data callback and flow counters each have a lock of their own, as other threads may use
 * them.
 */
#include "net/links/IDataRecv.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "base/LogWriter.h"
#include "net/CmdHeader.h"
#include "net/ByteOrder.h"
#include "net/NetLog.h"
#include "net/SockHelper.h"
#include "platform/time.h"

static constexpr uint16_t kLookupSub = 1;
static constexpr uint16_t kLookupReplySub = 2;
static constexpr uint16_t kConnectSub = 5;
static constexpr uint16_t kConnectReplySub = 6;
static constexpr uint8_t kLinkMain = 3;
static constexpr size_t kIdnoSize = 32;

CIDataRecv::CIDataRecv()
    : m_server{},
      m_nSendTimeout(kDefaultSendMs),
      m_nRecvTimeout(kDefaultRecvMs),
      m_nUnused(0),
      m_bAddrKnown(0),
      m_bEnd(0),
      m_request{},
      m_pfnData(nullptr),
      m_pDataUsr(nullptr),
      m_flowTick(0),
      m_flowBytes(0),
      m_flowRate(0) {
    m_parse.SetBufferSize(kParseBufferSize);
}

CIDataRecv::~CIDataRecv() { Stop(); }

void CIDataRecv::OnRecvData(const char*, const char*, int) {}

int CIDataRecv::SetMsgCallBack(void* user, FUNLinkMsgCB fn) { return m_msg.SetCallBack(user, fn); }

#ifdef FLEET_LINK_MEDIA_OPS
int CIDataRecv::GetMsg(int* kind, int* code) { return m_msg.Get(kind, code); }

int CIDataRecv::GetFlowRate(int* out) {
    CAutoLock lock(&m_flowLock);
    if (out) *out = m_flowRate;
    return 0;
}
#endif

// Returns 1 only when a new thread was started; 0 means one is still running or the start failed.
int CIDataRecv::Start() {
    m_thread.ReleaseIfEnded();
    if (m_thread.IsRunning()) return 0;
    // State of the previous run is reset before the thread exists, so the worker never sees an old
    // end flag or old bytes.
    m_bAddrKnown = 0;
    m_bEnd = 0;
    m_msg.ClearFlag();
    m_parse.Clear();
    return m_thread.StartThread(&CIDataRecv::ThreadProc, this) ? 1 : 0;
}

bool CIDataRecv::IsRunning() {
    m_thread.ReleaseIfEnded();
    return m_thread.IsRunning();
}

int CIDataRecv::Stop() { return m_thread.StopLink(m_sock); }

void CIDataRecv::SetDevice(const char* devIDNO, uint32_t kind) {
    // Kind goes into bytes 0 to 3, the device text into bytes 4 to 35. At most 31 characters are
    // copied, so the zeroed field keeps its terminator.
    WriteLE32(m_request, kind);
    std::memset(m_request + 4, 0, kIdnoSize);
    if (devIDNO) {
        const size_t n = strnlen(devIDNO, kIdnoSize - 1);
        std::memcpy(m_request + 4, devIDNO, n);
    }
}

void CIDataRecv::StoreDataCallBack(void* user, FUNLinkDataCB fn) {
    CAutoLock lock(&m_dataLock);
    m_pDataUsr = user;
    m_pfnData = fn;
}

void CIDataRecv::DoDataCallBack(const char* data, int length, int extra) {
    // The lock is held during the callback, so function and user pointer always match, and
    // StoreDataCallBack called from another thread waits until a running callback has returned. A
    // slow callback also delays receiving.
    CAutoLock lock(&m_dataLock);
    if (m_pfnData) m_pfnData(data, length, extra, m_pDataUsr);
}

uint32_t CIDataRecv::ThreadProc(void* self) {
    static_cast<CIDataRecv*>(self)->RecvProcess();
    return 0;
}

int CIDataRecv::Require2Server(int tries, bool* stopped) {
    uint8_t body[kLinkLookupBodySize];
    // The lookup body is the server kind followed by the same request block that DoReconnect sends
    // later. The answer is stored in m_server.
    WriteLE32(body, kLinkServerStorage);
    std::memcpy(body + 4, m_request, kLinkRequestBlockSize);
    return LinkRequireServer("CIDataRecv", m_thread, GetDirSvrAddr(), GetDirSvrPort(), GetSession(), kLookupSub,
                             kLookupReplySub, body, static_cast<int>(sizeof body), tries, &m_server, stopped);
}

void CIDataRecv::RecvProcess() {
    // Ties the socket waits of this thread to the stop event, so Stop does not have to sit out
    // their time limits.
    CSockStopScope stopScope(m_thread.GetStopEvent());
    bool stopped = false;
    const int lookup = Require2Server(2, &stopped);
    if (stopped) return;
    if (lookup != 0) {
        m_msg.Post(LINK_MSG_FAILED, lookup);
        return;
    }
    DebugTrace("CIDataRecv::RecvProcess Begin");
    m_bAddrKnown = 1;
    int code = 0;
    constexpr int kAttempts = 2;
    // The two attempts are for the whole run and are not renewed by a successful connect: a link
    // that breaks a second time ends the thread.
    for (int n = 0; n < kAttempts && !m_thread.IsStopRequested(); ++n) {
        OnReconnect();
        DebugTrace("CIDataRecv::DoReconnect nCount:%d", n);
        int retry = 0;
        code = DoReconnect(&retry);
        if (code != 0) {
            // No point waiting when no attempt is left.
            if (!retry || n + 1 == kAttempts || LinkWaitStop(m_thread, kRetryGapMs)) break;
            continue;
        }
        DebugTrace("CIDataRecv::RecvFromSvr nCount:%d", n);
        code = RecvFromSvr();
        // Code 0 means an orderly end or a stop. Any other code goes straight to the next attempt,
        // without the pause used after a failed connect.
        if (code == 0) break;
        DebugTrace("CIDataRecv::RecvFromSvr Failed");
    }
    m_sock.Close();
    // A requested stop is not reported as a failure. Server errors already posted by HandlePacket
    // come back as code 0, so they are not posted twice.
    if (!m_thread.IsStopRequested() && code != 0) m_msg.Post(LINK_MSG_FAILED, code);
    DebugTrace("CIDataRecv::RecvProcess End");
}

int CIDataRecv::DoReconnect(int* retry) {
    *retry = 1;
    ResetFlow();
    uint8_t request[kRequestSize];
    std::memset(request, 0, sizeof request);
    const std::string session = GetSession();
    WriteCmdHeader(request, kLinkMain, kConnectSub, static_cast<uint32_t>(kRequestSize), session.c_str(), 0);
    std::memcpy(request + kCmdHeaderSize, m_request, kLinkRequestBlockSize);

    std::vector<std::string> list;
    const std::string preferred = GetDirSvrAddr();
    // If the directory server's address is among the candidates it is tried first.
    BuildSvrAddrCandidates(list, m_server, preferred.c_str());
    SOCKET s = INVALID_SOCKET;
    if (ConnectToCandidates(&s, list, GetRecordPort(m_server), &m_thread) != 0) return kLinkErrNoServer;
    // From here on m_sock holds the socket, so the failure paths below close it there.
    m_sock.Set(s);
    SetSockSendBuf(s, kSockSendBuf);
    SetSockRecvBuf(s, kSockRecvBuf);

    uint8_t reply[kCmdHeaderSize];
    if (SendTimeout(s, request, static_cast<int>(kRequestSize), m_nSendTimeout) != static_cast<int>(kRequestSize) ||
        !LinkRecvExact(s, reply, sizeof reply, m_nRecvTimeout) || !CheckCmdHeader(reply, kLinkMain, kConnectReplySub)) {
        NetLog(NET_LOG_WARN, "CIDataRecv: no valid reply to the connect request");
        m_sock.Close();
        return kLinkErrNoServer;
    }
    const int status = GetCmdStatus(reply);
    if (status == 0) return 0;
    m_sock.Close();
    // A refusal by the server is final unless it asks to try again; failures to connect or to get
    // a valid reply leave retry at 1.
    if (status != kLinkErrTryAgain) *retry = 0;
    return status;
}

int CIDataRecv::RecvFromSvr() {
    // Half a frame left from the last connection would otherwise be joined to the first bytes of
    // this one.
    m_parse.Clear();
    uint8_t buf[kRecvBufferSize];
    const SOCKET s = m_sock.Get();
    DWORD lastRecv = GetTickCount();
    DWORD keepAlive = lastRecv;
    int code = 0;
    while (!m_thread.IsStopRequested() && !m_bEnd) {
        const int w = WaitSock(s, 0, kLinkRecvWaitMs);
        if (w < 0 && m_thread.IsStopRequested()) break;
        // A wait error without a stop also goes to the receive, which then yields the error or the
        // close.
        if (w != 0) {
            const int n = RecvRaw(s, buf, static_cast<int>(sizeof buf));
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
            if (n <= 0) {
                DebugTrace("CIDataecv::RecvFromSvr Disconnect");
                code = kLinkErrClosed;
                break;
            }
            lastRecv = GetTickCount();
            CountFlow(static_cast<size_t>(n));
            code = HandleRecvBytes(buf, static_cast<size_t>(n));
            // Idle time is only checked when a wait times out, because received bytes have just
            // renewed lastRecv.
            if (code != 0) break;
        } else if (GetTickCount() - lastRecv >= kLinkIdleMs) {
            DebugTrace("CIDataRecv::RecvFromSvr Timeout");
            code = kLinkErrClosed;
            break;
        }
        // Sent by time alone, whether or not data is arriving.
        if (GetTickCount() - keepAlive >= kKeepAliveMs) {
            SendKeepAlive();
            keepAlive = GetTickCount();
        }
        UpdateFlowRate();
    }
    // The stop packet answers an end or error reported by the server and must go out before the
    // close. A stop by the caller alone sends none.
    if (m_bEnd) SendStop();
    m_sock.Close();
    return code;
}

int CIDataRecv::HandleRecvBytes(const uint8_t* data, size_t length) {
    if (data && length) m_parse.AppendData(data, length);
    int code = 0;
    while (AVPacket* p = m_parse.GetPacket()) {
        const int c = HandlePacket(*p);
        // The first non-zero code is kept, but the remaining complete frames are still handled, so
        // data behind it is not lost.
        if (c != 0 && code == 0) code = c;
        m_parse.ReleasePacket(p);
    }
    // Compacting waits until no packet is in use, since a packet refers to its place in the
    // parser's buffer.
    m_parse.Compact();
    return code;
}

int CIDataRecv::HandlePacket(const AVPacket& packet) {
    const uint8_t* body = packet.pData + kAVHeaderSize;
    // Cannot wrap, because GetPacket skips frames announcing fewer than 8 bytes. A frame of 20
    // bytes has a body of 12.
    const size_t bodyLength = packet.nLength - kAVHeaderSize;
    switch (packet.nType) {
    case kLinkTypeEnd:
        // Only the first end packet counts; a repeated one posts no second message.
        if (!m_bEnd) {
            m_bEnd = 1;
            if (AcceptEnd()) m_msg.Post(LINK_MSG_DONE, 0);
        }
        return 0;
    case kLinkTypeError: {
        if (bodyLength < 4) {
            NetLog(NET_LOG_WARN, "CIDataRecv: error packet of %zu body bytes without its code dropped", bodyLength);
            return 0;
        }
        const int code = static_cast<int>(ReadLE32(body));
        // Returned rather than posted: it ends RecvFromSvr and makes RecvProcess use its next
        // attempt. Other codes are posted here and end the link through m_bEnd.
        if (code == kLinkErrReconnect) return code;
        m_msg.Post(LINK_MSG_FAILED, code);
        m_bEnd = 1;
        return 0;
    }
    case kLinkTypeData:
        if (bodyLength < kSubHeaderSize) {
            NetLog(NET_LOG_WARN, "CIDataRecv: data packet of %zu body bytes without its sub-header dropped",
                   bodyLength);
            return 0;
        }
        // Passes the sub-header, then the data behind it. A body of just the sub-header gives
        // length 0. The pointers hold only during the call, as the packet is released afterwards.
        OnRecvData(reinterpret_cast<const char*>(body), reinterpret_cast<const char*>(body + kSubHeaderSize),
                   static_cast<int>(bodyLength - kSubHeaderSize));
        return 0;
    default:
        return 0;
    }
}

void CIDataRecv::SendKeepAlive() { LinkSendShortPacket(m_sock.Get(), kLinkKeepAliveType, kShortSendMs); }

void CIDataRecv::SendStop() { LinkSendShortPacket(m_sock.Get(), kLinkStopType, kShortSendMs); }

void CIDataRecv::ResetFlow() {
    CAutoLock lock(&m_flowLock);
    m_flowTick = GetTickCount();
    m_flowBytes = 0;
    m_flowRate = 0;
}

void CIDataRecv::CountFlow(size_t bytes) {
    CAutoLock lock(&m_flowLock);
    // Counts raw bytes from the socket, frame headers included.
    m_flowBytes += bytes;
}

void CIDataRecv::UpdateFlowRate() {
    CAutoLock lock(&m_flowLock);
    const DWORD now = GetTickCount();
    const DWORD elapsed = now - m_flowTick;
    // Besides setting the interval, this keeps the divisor below from being 0.
    if (elapsed < 1000) return;
    // In units of 1024 bytes per second, over whole seconds: 3072000 bytes in 2500 ms are divided
    // by 2, then by 1024, giving 1500.
    m_flowRate = static_cast<int>(m_flowBytes / (elapsed / 1000) / 1024);
    m_flowTick = now;
    m_flowBytes = 0;
}
