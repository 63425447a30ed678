/*
 * Runs a directory query on a worker thread, from the optional UDP address lookup to the last
 * received packet. Start prepares the message flag, the end flag and the parser before the thread
 * exists; RecvProcess then does lookup, SendRequest and RecvLoop in that order, each needing the
 * one before. RecvLoop feeds raw bytes to HandleRecvBytes, which cuts them into packets for
 * HandlePacket and so for the subclass. Control returns through IsFinished and IsAborted, polled
 * between reads. Stopping works by the thread's stop event plus a socket shutdown, and a stopped
 * run posts nothing.
 */
#include "net/links/IDirRecv.h"

#include <cerrno>
#include <cstring>

#include "base/LogWriter.h"
#include "net/ByteOrder.h"
#include "net/NetLog.h"
#include "net/SockHelper.h"
#include "platform/time.h"

static constexpr uint16_t kLookupSub = 18;
static constexpr uint16_t kLookupReplySub = 19;

CIDirRecv::CIDirRecv()
    : m_nSendTimeout(kDefaultSendMs),
      m_nSecondTimeout(kDefaultSecondMs),
      m_bEnd(0),
      m_keepAliveTick(0),
      m_lastRecvTick(0),
      m_bNeedAddr(0),
      m_server{} {}

CIDirRecv::~CIDirRecv() {
    // The worker has to be joined first: it reads m_sock and the parser, so neither may go while
    // it runs.
    Stop();
    m_sock.Close();
}

int CIDirRecv::SendRequest(int*, int*) { return 0; }
int CIDirRecv::OnRecvData(const char*, const char*, int) { return 1; }
int CIDirRecv::IsFinished() { return 0; }
int CIDirRecv::IsAborted() { return 0; }
void CIDirRecv::Reserved() {}

int CIDirRecv::SetMsgCallBack(void* user, FUNLinkMsgCB fn) { return m_msg.SetCallBack(user, fn); }

#ifdef FLEET_LINK_MEDIA_OPS
int CIDirRecv::GetMsg(int* kind, int* code) { return m_msg.Get(kind, code); }
#endif

void CIDirRecv::SetParser(std::unique_ptr<CAVParse> parser) {
    // A worker that has ended but is still held passes this test. With a live one the call does
    // nothing, and the parser handed in is destroyed on return.
    if (m_thread.IsRunning() && !m_thread.WaitEnded(0)) return;
    m_pAVParse = std::move(parser);
}

int CIDirRecv::Start() {
    m_thread.ReleaseIfEnded();
    if (m_thread.IsRunning()) return 0;
    m_msg.ClearFlag();
    m_bEnd = 0;
    if (!m_pAVParse) {
        m_pAVParse.reset(new CAVParse);
        m_pAVParse->SetBufferSize(kParseBufferSize);
    }
    // Drops bytes left from an earlier run, so half a packet from the old connection is not joined
    // to the first bytes of the new one.
    m_pAVParse->Clear();
    return m_thread.StartThread(&CIDirRecv::ThreadProc, this) ? 1 : 0;
}

bool CIDirRecv::IsRunning() {
    m_thread.ReleaseIfEnded();
    return m_thread.IsRunning();
}

int CIDirRecv::Stop() { return m_thread.StopLink(m_sock); }

uint32_t CIDirRecv::ThreadProc(void* self) {
    static_cast<CIDirRecv*>(self)->RecvProcess();
    return 0;
}

void CIDirRecv::RecvProcess() {
    // Must be in place before the lookup, as its waits have to end on a stop too.
    CSockStopScope stopScope(m_thread.GetStopEvent());
    if (m_bNeedAddr) {
        uint8_t body[kLinkLookupBodySize] = {};
        // The 628-byte body is the server kind in its first 4 bytes, little-endian, followed by a
        // request block left all zero.
        WriteLE32(body, kLinkServerQuery);
        bool stopped = false;
        const int code = LinkRequireServer("CIDirRecv", m_thread, GetDirSvrAddr(), GetDirSvrPort(), GetSession(),
                                           kLookupSub, kLookupReplySub, body, static_cast<int>(sizeof body), 2,
                                           &m_server, &stopped);
        // Tested before the code, because a stopped lookup also returns one (101 if it never got
        // an answer) that must not be posted.
        if (stopped) return;
        if (code != 0) {
            m_msg.Post(LINK_MSG_FAILED, code);
            return;
        }
    }
    // A subclass that fails without naming a code still reports a failure.
    int result = kLinkErrNoServer;
    bool sent = false;
    for (int n = 0; n < 2 && !m_thread.IsStopRequested(); ++n) {
        DebugTrace("CIDirRecv::SendRequest");
        int retry = 1;
        // Reset for each attempt, so a code from the first does not outlive a second that names
        // none.
        result = kLinkErrNoServer;
        if (SendRequest(&result, &retry)) {
            sent = true;
            break;
        }
        m_sock.Close();
        if (!retry) break;
    }
    // Checked even when SendRequest succeeded: a stop may have come during it, and then its result
    // is not reported.
    if (m_thread.IsStopRequested()) {
        m_sock.Close();
        return;
    }
    if (!sent) {
        m_msg.Post(LINK_MSG_FAILED, result);
        return;
    }
    RecvLoop();
    m_sock.Close();
}

void CIDirRecv::RecvLoop() {
    uint8_t buf[kRecvBufferSize];
    const SOCKET s = m_sock.Get();
    m_keepAliveTick = m_lastRecvTick = GetTickCount();
    while (!m_thread.IsStopRequested()) {
        // Asked before waiting, so packets handled in the previous pass can end the run without
        // another wait. If both tests hold, finished wins and the done message is posted.
        if (IsFinished()) {
            m_msg.Post(LINK_MSG_DONE, 0);
            return;
        }
        if (IsAborted()) return;
        const int w = WaitSock(s, 0, kLinkRecvWaitMs);
        // Without a stop, a failed wait goes on to the read, which tells a closed or broken socket
        // by its result.
        if (w < 0 && m_thread.IsStopRequested()) return;
        if (w != 0) {
            const int n = RecvRaw(s, buf, static_cast<int>(sizeof buf));
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
            if (n <= 0) {
                if (!m_thread.IsStopRequested()) m_msg.Post(LINK_MSG_FAILED, kLinkErrClosed);
                return;
            }
            m_lastRecvTick = GetTickCount();
            // The return value is always 0 here; progress shows only through the subclass's
            // answers at the top of the loop.
            HandleRecvBytes(buf, static_cast<size_t>(n));
        } else if (GetTickCount() - m_lastRecvTick >= kLinkIdleMs) {
            m_msg.Post(LINK_MSG_FAILED, kLinkErrClosed);
            return;
        }
        if (GetTickCount() - m_keepAliveTick >= kKeepAliveMs) {
            LinkSendShortPacket(s, kLinkKeepAliveType, m_nSendTimeout);
            m_keepAliveTick = GetTickCount();
        }
    }
}

int CIDirRecv::HandleRecvBytes(const uint8_t* data, size_t length) {
    if (!m_pAVParse) return 0;
    // With no data the loop below still hands out packets already buffered.
    if (data && length) m_pAVParse->AppendData(data, length);
    while (AVPacket* p = m_pAVParse->GetPacket()) {
        HandlePacket(*p);
        m_pAVParse->ReleasePacket(p);
    }
    m_pAVParse->Compact();
    return 0;
}

void CIDirRecv::HandlePacket(const AVPacket& packet) {
    switch (packet.nType) {
    case kLinkTypeEnd:
        // Only records the end; the loop goes on until the subclass answers IsFinished or
        // IsAborted.
        m_bEnd = 1;
        break;
    case kLinkTypeData:
        // nLength counts the 8-byte header, so 16 is the least for header and sub-header. A packet
        // of 20 gives a payload of 4 bytes, one of 16 an empty payload.
        if (packet.nLength < kDataOffset) {
            NetLog(NET_LOG_WARN, "CIDirRecv: data packet of %u bytes without its sub-header dropped", packet.nLength);
            break;
        }
        OnRecvData(reinterpret_cast<const char*>(packet.pData + kAVHeaderSize),
                   reinterpret_cast<const char*>(packet.pData + kDataOffset),
                   static_cast<int>(packet.nLength - kDataOffset));
        break;
    default:
        break;
    }
}
