/*
 * Runs one send job on a worker thread. The worker asks the directory server over UDP for a media
 * server, connects to it and sends the request block, then alternates between writing frames
 * filled by ReadData and passing received frames to OnRecvData. A lost link is tried again within
 * the retry budget, starting from the offset in the server's answer. Stop and a final result frame
 * both set m_bFinished, which ends the loops; failures reach the host through CBMsg.
 */
#include "datalink/DataSend.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "base/LogWriter.h"
#include "login/DirLogin.h"
#include "net/ByteOrder.h"
#include "net/CmdHeader.h"
#include "net/SockHelper.h"
#include "net/UdpRequest.h"
#include "platform/socket.h"
#include "platform/time.h"

namespace {
constexpr uint8_t kLinkMain = 3;
// Sub-commands under kLinkMain: 1 asks the directory for a server, 2 is the reply awaited for it,
// and 7 opens the send link.
constexpr uint16_t kLookupSub = 1;
constexpr uint16_t kLookupReplySub = 2;
constexpr uint16_t kSendSub = 7;
// Type of the header-only frame that SendData builds once ReadData returns 0.
constexpr uint32_t kEndType = 14;
}  // namespace

// A failed buffer allocation leaves m_sendBuf null and is not reported here; StartSend refuses to
// run without it.
CIDataSend::CIDataSend()
    : m_request{},
      m_server{},
      m_lastSend(0),
      m_lastRecv(0),
      m_lastLook(0),
      m_nSendTimeout(kDefaultSendMs),
      m_nRecvTimeout(kDefaultRecvMs),
      m_bEndSent(0),
      m_bFinished(0),
      m_recvBuf{},
      m_sendBuf(new (std::nothrow) uint8_t[kSendBufferSize]),
      m_pending(0),
      m_sentOffset(0) {
    m_parse.SetBufferSize(kSendBufferSize);
}

// The subclass part is already destroyed at this point, so a subclass whose ReadData or OnRecvData
// uses its own members has to stop the worker in its own destructor.
CIDataSend::~CIDataSend() { Stop(); }

// Contract for overrides: the length comes in as the room available and goes out as the bytes
// written. Nonzero with length 0 means nothing to send yet; a return of 0, as here, means the data
// has ended.
int CIDataSend::ReadData(void*, int*, int*, int*) { return 0; }

void CIDataSend::OnRecvData(int, const char*, int) {}

int CIDataSend::SetMsgCallBack(void* user, FUNLinkMsgCB fn) { return m_msg.SetCallBack(user, fn); }

void CIDataSend::CBMsg(int nMsg, int nParam) {
    m_msg.Post(nMsg, nParam);
    DebugTrace("CIDataSend::CBMsg[%d-%d]", nMsg, nParam);
}

int CIDataSend::StartSend() {
    if (m_thread.IsRunning()) return 1;
    // A new run: a start after a stop (or after an earlier run) sends again
    // and reports again.
    m_bFinished = 0;
    m_bEndSent = 0;
    m_pending = 0;
    m_sentOffset = 0;
    m_parse.Clear();
    WriteLog(GetLogWriter(), 1, "CIDataSend::StartSend StartThread");
    if (!m_sendBuf || !m_thread.StartThread(&CIDataSend::ThreadProc, this)) {
        WriteLog(GetLogWriter(), 4, "CIDataSend::StartSend no thread");
        return 1;
    }
    return 0;
}

int CIDataSend::Stop() {
    if (!m_thread.IsRunning()) return 1;
    // Set before the socket is shut down, so the worker finds the flag when it wakes and does not
    // start another attempt.
    m_bFinished = 1;
    // Shuts the worker's socket down; only the worker closes it.
    m_thread.StopLink(m_sock);
    return 0;
}

void CIDataSend::HandleResultFrame(int type, const char* body, int length) {
    int msg = 0;
    int param = 0;
    bool finish = false;
    // A negative length is passed as 0, since the cast to size_t would turn it into a huge one.
    const bool report = ReadSendReport(type, reinterpret_cast<const uint8_t*>(body),
                                       length > 0 ? static_cast<size_t>(length) : 0, &msg, &param, &finish);
    // Set before the message is posted, so the link already counts as finished when the host hears
    // of the result.
    if (finish) m_bFinished = 1;
    if (report) CBMsg(msg, param);
}

uint32_t CIDataSend::ThreadProc(void* self) {
    static_cast<CIDataSend*>(self)->SendProcess();
    return 0;
}

void CIDataSend::SendProcess() {
    CSockStopScope stopScope(m_thread.GetStopEvent());
    WriteLog(GetLogWriter(), 1, "CIDataSend::SendProcess Begin");
    if (!RequireSvrAddr()) return;
    WriteLog(GetLogWriter(), 1, "CIDataSend::SendProcess Connect2Svr");
    DebugTrace("CIDataSend::SendProcess Begin");
    // Read once, so a later SetRecntCount does not change the number of attempts of this loop.
    const int budget = GetRecntCount();
    int result = 0;
    int count = 0;
    // Failed connects and lost links use up the same budget. With 2, a link lost in the first
    // attempt leaves one more connect; if that fails too, the loop ends without waiting and the
    // failure is reported.
    while (!m_thread.IsStopRequested() && !m_bFinished && count < budget) {
        ++count;
        DebugTrace("CIDataSend::Connect2Svr nCount:%d", count);
        int retry = 0;
        uint32_t offset = 0;
        result = Connect2Svr(&retry, &offset);
        if (result != 0) {
            // Connect2Svr clears retry only through the server's answer, so this is a refusal that
            // another attempt would not change.
            if (!retry) break;
            // No point waiting when no attempt is left.
            if (count < budget && LinkWaitStop(m_thread, kConnectGapMs)) break;
            continue;
        }
        DebugTrace("CIDataSend::DoReconnect offset:%d", static_cast<int>(offset));
        // Called after every successful connect, the first included, so that the data source can
        // move to the offset the server named.
        DoReconnect(static_cast<int>(offset));
        result = WorkProcess();
        if (result == 0) break;
        DebugTrace("CIDataSend::WorkProcess Failed");
    }
    m_sock.Close();
    // A requested stop is not reported as a failure, and neither is a run whose last result is 0.
    if (!m_thread.IsStopRequested() && result != 0) CBMsg(SEND_MSG_FAILED, result);
    DebugTrace("CIDataSend::SendProcess End");
    WriteLog(GetLogWriter(), 1, "CIDataSend::SendProcess End");
}

bool CIDataSend::RequireSvrAddr() {
    WriteLog(GetLogWriter(), 1, "CIDataSend::RequireSvrAddr Begin");
    const int budget = GetRecntCount();
    int result = kLinkErrNoServer;
    for (int n = 0; n < budget && !m_thread.IsStopRequested(); ++n) {
        WriteLog(GetLogWriter(), 1, "CIDataSend::RequireSvrAddr GetSvrIP Begin");
        DebugTrace("CIDataSend::RequireSvrAddr nCount:%d", n);
        result = GetSvrIP();
        WriteLog(GetLogWriter(), 1, "CIDataSend::RequireSvrAddr Ret:%d", result);
        // Only a missing server is worth asking for again; success and every other error are
        // final. With a budget of 2 this asks, waits kLookupGapMs, asks once more and then gives
        // up without a second wait.
        if (result != kLinkErrNoServer) break;
        if (n + 1 < budget && LinkWaitStop(m_thread, kLookupGapMs)) break;
    }
    if (m_thread.IsStopRequested()) return false;
    if (result == 0) return true;
    CBMsg(SEND_MSG_FAILED, result);
    return false;
}

int CIDataSend::GetSvrIP() {
    uint8_t body[kLookupBodySize] = {};
    // The query body is the server kind as 4 little-endian bytes, followed by the same request
    // block that Connect2Svr sends later.
    WriteLE32(body, kServerKind);
    std::memcpy(body + 4, m_request, kUploadRequestBlockSize);
    // One reference serves all three reads, so the login object cannot be freed between them.
    const std::shared_ptr<CIDirLogin> login = GetDirLogin();
    const std::string addr = login->GetSvrAddr();
    const uint16_t port = login->GetSvrPort();
    const std::string session = login->GetSession();
    SOCKET s = INVALID_SOCKET;
    uint8_t status = 0;
    uint8_t* reply = nullptr;
    int replyLength = 0;
    int rc = 1;
    if (CreateUdpSock(&s) == 0)
        rc = UdpRequestAnswerByName(s, session.c_str(), kLinkMain, kLookupSub, 0, body, static_cast<int>(sizeof body),
                                    kLookupReplySub, &status, &reply, &replyLength, addr.c_str(), port);
    CloseSock(s);
    WriteLog(GetLogWriter(), 1, "CIDataSend::GetSvrIP Ret:%d, Result:%d, recvLen;%d", rc, static_cast<int>(status),
             replyLength);
    // Stays in force when no reply came, which makes RequireSvrAddr ask again.
    int result = kLinkErrNoServer;
    if (rc == 0) {
        // Filled by the parser but not used here: RequireSvrAddr decides by the result code alone.
        int retry = 0;
        MediaServerRecord rec{};
        result = ReadLinkAddrAnswer(status, reply, static_cast<size_t>(replyLength), &rec, &retry);
        if (result == 0) {
            // Replaced only by a good answer; Connect2Svr takes its candidate addresses and port
            // from this record.
            m_server = rec;
            WriteLog(GetLogWriter(), 1, "CIDataSend::GetSvrIP %s,%s,%d", GetRecordLanIP(rec).c_str(),
                     GetRecordClientIP(rec).c_str(), static_cast<int>(GetRecordPort(rec)));
        }
    }
    std::free(reply);
    return result;
}

int CIDataSend::Connect2Svr(int* retry, uint32_t* offset) {
    *retry = 1;
    // Zeroed, so bytes of the request that the header and block do not cover go out as 0 and not
    // as stack contents.
    uint8_t request[kRecvBufferSize] = {};
    const std::shared_ptr<CIDirLogin> login = GetDirLogin();
    const std::string session = login->GetSession();
    const std::string dirAddr = login->GetSvrAddr();
    WriteCmdHeader(request, kLinkMain, kSendSub, static_cast<uint32_t>(kRequestSize), session.c_str(), 0);
    std::memcpy(request + kCmdHeaderSize, m_request, kUploadRequestBlockSize);

    std::vector<std::string> list;
    BuildSvrAddrCandidates(list, m_server, dirAddr.c_str());
    SOCKET s = INVALID_SOCKET;
    if (ConnectToCandidates(&s, list, GetRecordPort(m_server), &m_thread) != 0) return kLinkErrNoServer;
    // Stored before the request is sent, so Stop can shut the socket down while the worker still
    // waits for the answer.
    m_sock.Set(s);
    // Restarts both clocks; otherwise RecvData would count the silence of an earlier link against
    // this one.
    m_lastSend = m_lastRecv = GetTickCount();
    SetSockSendBuf(s, kSockSendBuf);
    SetSockRecvBuf(s, kSockRecvBuf);

    uint8_t answer[kAnswerSize];
    int result = kLinkErrNoServer;
    // The whole answer first, then its header.
    if (SendTimeout(s, request, static_cast<int>(kRequestSize), m_nSendTimeout) == static_cast<int>(kRequestSize) &&
        LinkRecvExact(s, answer, sizeof answer, m_nRecvTimeout))
        result = ReadSendAnswer(answer, sizeof answer, offset, retry);
    else
        WriteLog(GetLogWriter(), 4, "CIDataSend: no whole answer to the send request");
    if (result != 0) m_sock.Close();
    return result;
}

int CIDataSend::WorkProcess() {
    // A frame half sent on the old link cannot be continued on a new one, and leftover received
    // bytes would upset the parser, so both sides start empty.
    m_pending = 0;
    m_sentOffset = 0;
    m_bEndSent = 0;
    m_parse.Clear();
    // Dated back by one interval, so the first RecvData looks at the socket at once.
    m_lastLook = GetTickCount() - kReadLookMs;
    int result = 0;
    while (!Stopping()) {
        if (!m_bEndSent && !SendData()) {
            result = kLinkErrClosed;
            break;
        }
        if (!RecvData()) {
            result = kLinkErrClosed;
            break;
        }
        SendKeepAlive();
    }
    m_sock.Close();
    // A link that closes after a stop or a final result counts as done, not as lost, and is not
    // tried again.
    return Stopping() ? 0 : result;
}

// Keeps at most one frame in the buffer and asks ReadData for more only when it is empty. If send
// takes 600 bytes of a 1000-byte frame, m_sentOffset becomes 600 and the next call sends the
// remaining 400. False means the link is unusable.
bool CIDataSend::SendData() {
    const SOCKET s = m_sock.Get();
    uint8_t* buf = m_sendBuf.get();
    if (m_pending == 0) {
        int length = kMaxData;
        int tag = 0;
        int offset = 0;
        const int more = ReadData(buf + kFrameHeaderSize, &length, &tag, &offset);
        if (more && length > 0 && length <= kMaxData) {
            // The length in the header counts the frame header too. The offset at byte 8 and the
            // tag at byte 12 go in after WriteAVHeader has written the start.
            WriteAVHeader(buf, kLinkTypeData, static_cast<uint32_t>(length) + kFrameHeaderSize);
            WriteLE32(buf + 8, static_cast<uint32_t>(offset));
            WriteLE32(buf + 12, static_cast<uint32_t>(tag));
            m_pending = static_cast<size_t>(length) + kFrameHeaderSize;
        } else if (more && length != 0) {
            // A subclass that claims more than the buffer holds is a bug;
            // sending its claim would read past the buffer.
            WriteLog(GetLogWriter(), 4, "CIDataSend: ReadData gave %d bytes of %d", length, kMaxData);
            return false;
        } else if (more) {
            return true;  // nothing this round
        } else {
            WriteAVHeader(buf, kEndType, kAVHeaderSize);
            m_pending = kAVHeaderSize;
            m_bEndSent = 1;
        }
        m_sentOffset = 0;
    }
    // Write at once while the socket takes it; wait (up to 200 ms) only
    // when it is full: one poll per frame would cost a third of the rate.
    ssize_t n = send(s, buf + m_sentOffset, m_pending - m_sentOffset, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        const int w = WaitSock(s, 1, kWriteWaitMs);
        // A failed wait during a stop is returned as true, so that it is not taken for a lost
        // link.
        if (w < 0) return m_thread.IsStopRequested();
        // Still full after the wait: the frame and its offset stay as they are for the next round,
        // which lets RecvData run in between.
        if (w == 0) return true;
        n = send(s, buf + m_sentOffset, m_pending - m_sentOffset, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return true;
    }
    if (n <= 0) return false;
    m_lastSend = GetTickCount();
    m_sentOffset += static_cast<size_t>(n);
    if (m_sentOffset >= m_pending) {
        m_pending = 0;
        m_sentOffset = 0;
    }
    return true;
}

bool CIDataSend::RecvData() {
    const DWORD now = GetTickCount();
    // While data is still flowing, the socket is looked at only once per kReadLookMs, so that the
    // wait below does not hold up every frame.
    if (!m_bEndSent && now - m_lastLook < kReadLookMs) return true;
    const SOCKET s = m_sock.Get();
    const int w = WaitSock(s, 0, kReadWaitMs);
    m_lastLook = GetTickCount();
    if (w < 0) return m_thread.IsStopRequested();
    // Silence is accepted until kLinkIdleMs after the last received bytes; then the link counts as
    // lost.
    if (w == 0) return GetTickCount() - m_lastRecv < kLinkIdleMs;
    const int n = RecvRaw(s, m_recvBuf, static_cast<int>(sizeof m_recvBuf));
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return true;
    // Zero bytes on a readable socket mean that the peer has closed the connection.
    if (n <= 0) return false;
    m_parse.AppendData(m_recvBuf, static_cast<size_t>(n));
    m_lastRecv = GetTickCount();
    // One read may hold several frames or only part of one; a partial frame stays in the parser
    // until later reads complete it.
    while (AVPacket* p = m_parse.GetPacket()) {
        // A result ends the link: frames read behind it report nothing.
        if (!m_bFinished)
            OnRecvData(p->nType, reinterpret_cast<const char*>(p->pData + kAVHeaderSize),
                       static_cast<int>(p->nLength - kAVHeaderSize));
        // Released even when its contents were skipped.
        m_parse.ReleasePacket(p);
    }
    m_parse.Compact();
    return true;
}

void CIDataSend::SendKeepAlive() {
    if (!m_bEndSent) return;
    if (GetTickCount() - m_lastSend < kKeepAliveMs) return;
    LinkSendShortPacket(m_sock.Get(), kLinkKeepAliveType, kKeepAliveSendMs);
    // Updated whether or not the packet went out, so a failed keep-alive is not repeated until
    // kKeepAliveMs has passed; RecvData is what detects a dead link.
    m_lastSend = GetTickCount();
}
