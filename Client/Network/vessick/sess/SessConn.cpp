/*
 * Takes a media connection from a list of addresses to a running stream. DoConnect steps a
 * non-blocking connect through the candidates, OnConnected gives the socket to the pool, and
 * OnConnSuc sends the request. ProcRecvData then gathers the reply header, and once the task
 * accepts it, later bytes go through the parser to OnPacket. The atomics m_nConnecting,
 * m_nWaitReply and m_nEstablished mark the phase, while m_nFailed lets one attempt report its
 * failure once. Separate locks cover the own socket, the server data, the task pointer and the
 * flow counters.
 */
#include "SessConn.h"

#include <arpa/inet.h>
#include <errno.h>

#include <algorithm>
#include <cstring>

#include "base/TimeHelpers.h"
#include "core/Global.h"
#include "core/VessickLog.h"
#include "net/ByteOrder.h"
#include "net/CmdHeader.h"
#include "net/SockHelper.h"
#include "platform/time.h"
#include "task/IOBase.h"
#include "task/MediaTypes.h"

namespace {
// A status without a case of its own counts as a stop: 9 gives the same code as 5.
int StatusToCode(uint32_t status) {
    switch (status) {
        case 0:
            return kMsgStatusOk;
        case 5:
            return kMsgStatusStop;
        case 6:
            return kMsgStatus6;
        case 7:
            return kMsgStatus7;
        default:
            return kMsgStatusStop;
    }
}
}  // namespace

CSessConn::CSessConn()
    : m_sock(INVALID_SOCKET),
      m_nImmediateFail(0),
      m_dwConnTick(GetTickCount()),
      m_dwReplyTick(GetTickCount()),
      m_nConnecting(0),
      m_nWaitReply(0),
      m_nEstablished(0),
      m_nFailed(0),
      m_record{},
      m_nCandIndex(0),
      m_szConnAddr{},
      m_reply{},
      m_nReplyFill(0),
      m_dwFlowTick(GetTickCount()),
      m_nWindowBytes(0),
      m_nRate(0),
      m_nTotalBytes(0),
      m_dwStartTick(GetTickCount()),
      m_nSeq(0) {}

CSessConn::~CSessConn() { CloseSocket(); }

// ---- set-up ----

void CSessConn::SetBufferSize(int size) {
    // A negative size would turn into a huge size_t, so zero and below leave the parser's size as
    // it is.
    if (size > 0) m_parser.SetBufferSize(static_cast<size_t>(size));
}

void CSessConn::SetServer(const MediaServerRecord& record) {
    // Fetched before m_lockServer is taken, so the call into CGlobal is not made under that lock.
    std::string dir = CGlobal::GetInstance()->GetDirText();
    CAutoLock lock(&m_lockServer);
    m_record = record;
    m_nCandIndex = 0;
    BuildSvrAddrCandidates(m_candidates, m_record, dir.c_str());
}

std::vector<std::string> CSessConn::GetCandidates() {
    CAutoLock lock(&m_lockServer);
    return m_candidates;
}

std::string CSessConn::GetConnAddr() {
    CAutoLock lock(&m_lockServer);
    return std::string(m_szConnAddr, strnlen(m_szConnAddr, sizeof m_szConnAddr));
}

MediaServerRecord CSessConn::GetServer() {
    CAutoLock lock(&m_lockServer);
    return m_record;
}

// Leaves m_nFailed alone: Conn2Svr clears it when the next attempt really starts, so late bytes of
// a failed attempt are still dropped until then. No socket is closed here; CloseSession does that.
void CSessConn::ResetSession() {
    uint32_t now = GetTickCount();
    m_dwConnTick = now;
    m_dwReplyTick = now;
    m_nConnecting = 0;
    m_nWaitReply = 0;
    m_nEstablished = 0;
    // Starting over at the first candidate: the last one failing must not
    // leave the session retrying only that one.
    CAutoLock lock(&m_lockServer);
    m_nCandIndex = 0;
}

void CSessConn::CloseSession() {
    // The exchange lets one caller through, so two closes at the same time send a single stop
    // frame.
    if (m_nEstablished.exchange(0)) SendStop();
    // The pooled connection goes too (the stop frame still goes out first),
    // so that a reset session can connect again once the pool freed it.
    CloseConn();
    // Needed for a socket that is still connecting, which the pool does not hold yet.
    CloseSocket();
}

void CSessConn::CloseSocket() {
    CAutoLock lock(&m_lockEvent);
    if (m_sock != INVALID_SOCKET) {
        CloseSock(m_sock);
        m_sock = INVALID_SOCKET;
    }
}

// ---- connecting (thread pool) ----

void CSessConn::DoConnect() {
    // The phases are tested from the latest to the earliest: waiting for the reply, connecting,
    // then idle, where a new attempt begins.
    if (m_nWaitReply) {
        CAutoLock lock(&m_lockOwner);
        // Tested again under the lock, because the pool thread may have accepted the reply in the
        // meantime. ReportFailure takes m_lockOwner once more, so this lock has to be recursive.
        if (m_nWaitReply && IsTickElapsed(m_dwReplyTick, kReplyMs)) {
            VessickLog(1, "CSessConn[%08X]::DoConnect no stream reply in %u ms", LogId(this), kReplyMs);
            ReportFailure(kMsgLinkFailed);
        }
        return;
    }
    if (m_nConnecting) {
        // Nothing is pending on this socket, so the next address is tried without waiting out
        // kConnectMs.
        if (m_nImmediateFail) {
            NextCandidate();
            return;
        }
        SOCKET s;
        {
            CAutoLock lock(&m_lockEvent);
            s = m_sock;
        }
        int ready = s == INVALID_SOCKET ? -1 : SockWait(s, 1, 0);
        if (ready <= 0) {
            // Covers a connect still pending as well as a socket that is gone; both give up this
            // address once 5000 ms have passed since m_dwConnTick.
            if (IsTickElapsed(m_dwConnTick, kConnectMs)) NextCandidate();
            return;
        }
        // Readiness only says that the connect has ended. The socket's error value tells whether
        // it succeeded.
        if (SockGetError(s) == 0)
            OnConnected();
        else
            NextCandidate();
        return;
    }
    Conn2Svr();
}

void CSessConn::Conn2Svr() {
    // The pool still holds the previous connection of this session.
    if (!IsFreed()) return;
    m_nFailed = 0;
    m_nImmediateFail = 0;

    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    {
        CAutoLock lock(&m_lockServer);
        addr.sin_port = htons(GetRecordPort(m_record));
        if (m_nCandIndex < m_candidates.size()) {
            const std::string& text = m_candidates[m_nCandIndex];
            uint32_t ip = 0;
            GetHostAddr(text.c_str(), &ip);  // unresolvable: 0, which the connect refuses
            addr.sin_addr.s_addr = ip;
            memset(m_szConnAddr, 0, sizeof m_szConnAddr);
            // The text is cut to 63 characters; the zeroed buffer supplies the terminator.
            memcpy(m_szConnAddr, text.data(), std::min(text.size(), sizeof m_szConnAddr - 1));
            VessickLog(1, "CSessConn[%08X]::Conn2Svr IP:%s, port:%d", LogId(this), m_szConnAddr,
                       static_cast<int>(GetRecordPort(m_record)));
        }
    }

    SOCKET s = SockCreate(SOCK_STREAM);
    if (s == INVALID_SOCKET) {
        m_dwConnTick = GetTickCount();
        // Marked as a connect that failed at once, so the next DoConnect moves to the following
        // candidate instead of this call going on by itself.
        m_nImmediateFail = 1;
        m_nConnecting = 1;
        return;
    }
    // Has to come before the connect, which would otherwise block the task's Run.
    SetSockNonBlocking(s);
    {
        CAutoLock lock(&m_lockEvent);
        m_sock = s;
    }
    int r = SockConnect(s, &addr);
    // A non-blocking connect can still complete at once; there is then nothing to wait for.
    if (r == 0) {
        OnConnected();
        return;
    }
    m_dwConnTick = GetTickCount();
    // A connect refused at once is moved past on the next step.
    if (errno != EINPROGRESS && errno != EWOULDBLOCK) m_nImmediateFail = 1;
    m_nConnecting = 1;
}

void CSessConn::OnConnected() {
    SOCKET s;
    {
        CAutoLock lock(&m_lockEvent);
        s = m_sock;
    }
    // Ready for the reply before the pool may deliver anything.
    m_parser.Clear();
    m_nReplyFill = 0;
    m_dwReplyTick = GetTickCount();
    m_nConnecting = 0;
    m_nWaitReply = 1;
    // The reply state above is already set, since data may arrive on the pool's thread as soon as
    // OpenTcp has the socket. If the hand-over fails, the wait is taken back and the next
    // candidate gets its turn.
    if (s == INVALID_SOCKET || !OpenTcp(s)) {
        m_nWaitReply = 0;
        NextCandidate();
        return;
    }
    {
        CAutoLock lock(&m_lockEvent);
        // Left in m_sock, the descriptor would be closed by CloseSocket while the pool is still
        // using it. The comparison keeps a socket that has replaced s in the meantime.
        if (m_sock == s) m_sock = INVALID_SOCKET;  // the pool's now
    }
    OnConnSuc();
}

// With three candidates and the index at 1, 2 < 3 holds and the index becomes 2; failing there, 3
// < 3 does not hold and the attempt is reported as failed. Conn2Svr can lead back here through
// OnConnected, but the index rises each time, so the list's length bounds the nesting.
void CSessConn::NextCandidate() {
    CloseSocket();
    m_nConnecting = 0;
    m_nImmediateFail = 0;
    bool more;
    {
        CAutoLock lock(&m_lockServer);
        more = m_nCandIndex + 1 < m_candidates.size();
        if (more) ++m_nCandIndex;
    }
    // Decided from a local copy with m_lockServer released, because ReportFailure calls into the
    // task.
    if (more)
        Conn2Svr();
    else
        ReportFailure(kMsgLinkFailed);
}

void CSessConn::ReportFailure(int code) {
    // Set before CloseConn, so that an OnDisConn following from our own close finds the flag and
    // does not tell the task a second time.
    if (m_nFailed.exchange(1)) return;
    m_nConnecting = 0;
    m_nWaitReply = 0;
    m_nEstablished = 0;
    CloseConn();
    CloseSocket();
    CAutoLock lock(&m_lockOwner);
    CIOBase* owner = m_pOwner;
    if (!owner) return;
    owner->OnMessage(code);
    if (OwnerLeft(owner)) return;
    owner->OnLinkFailed();
}

bool CSessConn::OwnerLeft(CIOBase* owner) const {
    // The host's callback may have stopped or closed the task.
    return m_pOwner != owner || owner->IsStopping();
}

// Builds the request in one pool buffer, with the body behind the space kept for the header. The
// early returns send nothing and leave m_nWaitReply set, so DoConnect reports the failure after
// kReplyMs.
void CSessConn::OnConnSuc() {
    CAutoLock lock(&m_lockOwner);
    if (!m_pOwner) return;
    WIRROCK_NETIOBUF* buf = nullptr;
    if (WIRROCK_GetNetIOBuffer(&buf) != 0 || !buf) return;
    int capacity = buf->capacity;
    if (capacity < static_cast<int>(kCmdHeaderSize)) {
        WIRROCK_FreeNetIOBuffer(buf);
        return;
    }
    auto* p = reinterpret_cast<uint8_t*>(buf->data);
    memset(p, 0, static_cast<size_t>(capacity));
    int n = m_pOwner->FillStreamRequest(p + kCmdHeaderSize, capacity - static_cast<int>(kCmdHeaderSize));
    // Keeps the task's count within the buffer: a return of -1 becomes 0, and the header goes out
    // alone.
    n = std::max(0, std::min(n, capacity - static_cast<int>(kCmdHeaderSize)));
    // Sixteen bits wide, so 65535 is followed by 0.
    uint16_t seq = static_cast<uint16_t>(m_nSeq.load() + 1);
    m_nSeq = seq;
    std::string session = m_pOwner->GetSession();
    uint32_t total = static_cast<uint32_t>(n) + static_cast<uint32_t>(kCmdHeaderSize);
    // Written after the body, because the header carries the total length.
    WriteCmdHeader(p, kStreamMain, m_pOwner->GetStreamSub(), total, session.c_str(), seq);
    buf->length = static_cast<uint16_t>(total);
    SendData(buf);
}

// ---- receiving (network pool) ----

void CSessConn::ProcRecvData(const char* data, int length, int) {
    if (!data || length <= 0 || m_nFailed) return;
    // Reply bytes stay out of the flow figures; counting starts with what follows the reply.
    if (m_nWaitReply) {
        ProcReplyBytes(data, length);
        return;
    }
    if (!m_nEstablished) return;
    CountReceived(length);
    ParseAndDispatch(data, length);
}

void CSessConn::ProcReplyBytes(const char* data, int length) {
    CAutoLock lock(&m_lockOwner);
    // The reply timeout in DoConnect may have ended the attempt while this thread waited for the
    // lock.
    if (!m_nWaitReply || m_nFailed) return;
    int before = m_nReplyFill;
    // Takes only what the header still lacks; bytes beyond it stay in data. m_reply holds 48
    // bytes, so kCmdHeaderSize must not grow past that.
    int take = std::min(length, static_cast<int>(kCmdHeaderSize) - before);
    memcpy(m_reply + before, data, static_cast<size_t>(take));
    m_nReplyFill = before + take;
    // A reply that cannot become a "#" header fails at once.
    if (m_reply[0] != kCmdMagic || (m_nReplyFill >= 2 && m_reply[1] != kCmdMark)) {
        VessickLog(1, "CSessConn[%08X]::ProcRecvData reply is not a command header", LogId(this));
        ReportFailure(kMsgLinkFailed);
        return;
    }
    if (m_nReplyFill < static_cast<int>(kCmdHeaderSize)) return;  // the rest comes later

    // The whole reply and what came behind it in this receive, in one piece.
    std::vector<char> joined;
    const char* all = data;
    int allLength = length;
    // Needed only when the header came in pieces. With 10 bytes kept from before and 100 arriving
    // now, joined holds all 110 in order; a header that came whole is read straight from data.
    if (before > 0) {
        joined.assign(reinterpret_cast<const char*>(m_reply), reinterpret_cast<const char*>(m_reply) + kCmdHeaderSize);
        joined.insert(joined.end(), data + take, data + length);
        all = joined.data();
        allLength = static_cast<int>(joined.size());
    }
    CIOBase* owner = m_pOwner;
    if (!owner) {
        ReportFailure(kMsgLinkFailed);
        return;
    }
    // Stands if the task refuses the reply without giving a code of its own.
    int code = kMsgLinkFailed;
    int used = 0;
    int accept = owner->ProcReply(all, allLength, &code, &used);
    if (!accept) {
        ReportFailure(code);
        return;
    }
    // Keeps the rest that goes to the parser inside the received bytes, whatever count the task
    // gave.
    used = std::max(0, std::min(used, allLength));
    owner->OnMessage(code);
    if (OwnerLeft(owner)) return;
    // Comes before any stream byte is parsed, so the task is reset before its first packet and not
    // after it.
    OnEstablished();
    // OnPacket takes the owner lock for each packet, so it need not be held through the whole
    // parse.
    lock.Unlock();
    if (used < allLength) {
        CountReceived(allLength - used);
        ParseAndDispatch(all + used, allLength - used);
    }
}

void CSessConn::OnEstablished() {
    m_nWaitReply = 0;
    m_nEstablished = 1;
    uint32_t now = GetTickCount();
    // Both ticks start afresh, so the first keep-alive is measured from here and not from the
    // connect.
    SetLastRecvTick(now);
    SetLastSendTick(now);
    CAutoLock lock(&m_lockOwner);
    if (m_pOwner) m_pOwner->Reset();
}

void CSessConn::MarkEstablished() { OnEstablished(); }

void CSessConn::CountReceived(int length) {
    // A negative length would become a huge number in the unsigned sums.
    if (length <= 0) return;
    CAutoLock lock(&m_lockFlow);
    m_nWindowBytes += static_cast<uint64_t>(length);
    m_nTotalBytes += static_cast<uint64_t>(length);
}

// Data may end in the middle of a packet; the parser keeps that part until a later receive
// completes it. OnConnected clears it, so no remainder crosses into a new connection.
void CSessConn::ParseAndDispatch(const char* data, int length) {
    m_parser.AppendData(data, static_cast<size_t>(length));
    while (AVPacket* pkt = m_parser.GetPacket()) {
        const uint8_t* header = pkt->pData;
        // nLength counts the header too, so a packet with nothing behind it gives a body length of
        // 0. The pointers lead into the packet, so OnPacket must use or copy the bytes before it
        // returns.
        OnPacket(header, reinterpret_cast<const char*>(header + kAVHeaderSize),
                 static_cast<int>(pkt->nLength - kAVHeaderSize));
        m_parser.ReleasePacket(pkt);
    }
    m_parser.Compact();
}

void CSessConn::OnPacket(const uint8_t* header, const char* body, int bodyLength) {
    CAutoLock lock(&m_lockOwner);
    if (!m_pOwner || m_pOwner->IsStopping()) return;
    // The top two bits of the byte are not part of the type: 0x85 gives 5.
    int type = header[5] & 0x3F;
    if (type != kFrameStatus) {
        m_pOwner->OnRecvPack(header, body, bodyLength);
        return;
    }
    // The status is read as a 32-bit word, so a shorter body would be read past its end.
    if (bodyLength < 4) {
        VessickLog(2, "CSessConn[%08X]::OnPacket status frame of %d bytes dropped", LogId(this), bodyLength);
        return;
    }
    m_pOwner->OnMessage(StatusToCode(ReadLE32(reinterpret_cast<const uint8_t*>(body))));
}

void CSessConn::DeliverFrame(const char* data, int length, int frameType, unsigned stampLow, unsigned stampHigh) {
    CAutoLock lock(&m_lockOwner);
    // Nothing more reaches a task whose host stopped it.
    if (m_pOwner && !m_pOwner->IsStopping()) m_pOwner->OnFrame(data, length, frameType, stampLow, stampHigh);
}

void CSessConn::OnDisConn() {
    {
        // Cleared even when the failure was reported before, so a dead link shows a rate of 0. The
        // running total is kept.
        CAutoLock lock(&m_lockFlow);
        m_nWindowBytes = 0;
        m_nRate = 0;
        m_dwFlowTick = GetTickCount();
    }
    // A failure this attempt already reported (the close was ours) stays one.
    if (m_nFailed.exchange(1)) return;
    m_nConnecting = 0;
    m_nWaitReply = 0;
    m_nEstablished = 0;
    CAutoLock lock(&m_lockOwner);
    CIOBase* owner = m_pOwner;
    if (!owner) return;
    // A task that is already stopping gets neither the message nor OnDisConn, but is still told
    // through OnLinkFailed.
    if (!owner->IsStopping()) {
        owner->OnMessage(kMsgLinkFailed);
        if (OwnerLeft(owner)) return;
        owner->OnDisConn();
        if (OwnerLeft(owner)) return;
    }
    owner->OnLinkFailed();
}

// ---- commands ----

int CSessConn::SendFrame(uint8_t type, const uint8_t* body, int bodyLength) {
    if (bodyLength < 0) return 0;
    WIRROCK_NETIOBUF* buf = nullptr;
    if (WIRROCK_GetNetIOBuffer(&buf) != 0 || !buf) return 0;
    uint32_t total = static_cast<uint32_t>(bodyLength) + static_cast<uint32_t>(kAVHeaderSize);
    // A frame has to fit one pool buffer; it is not split, and a larger one returns 0 with the
    // buffer given back.
    if (total > buf->capacity) {
        WIRROCK_FreeNetIOBuffer(buf);
        return 0;
    }
    auto* p = reinterpret_cast<uint8_t*>(buf->data);
    WriteAVHeader(p, type, total);
    if (bodyLength > 0) memcpy(p + kAVHeaderSize, body, static_cast<size_t>(bodyLength));
    buf->length = static_cast<uint16_t>(total);
    return SendData(buf);
}

void CSessConn::SendKeepAlive() {
    // Without a connection id there is no pooled connection to keep alive.
    if (!GetConnId()) return;
    if (!IsTickElapsed(GetLastSendTick(), kKeepAliveMs)) return;
    SendFrame(kFrameKeepAlive, nullptr, 0);
}

// Returns 1 even if no frame could be sent, so the result says nothing about delivery.
int CSessConn::SendStop() {
    SendFrame(kFrameStop, nullptr, 0);
    return 1;
}

void CSessConn::SendOpenAudio() { SendFrame(kFrameOpenAudio, nullptr, 0); }

void CSessConn::SendPtzCtrl(uint32_t a, uint32_t b, uint32_t c) {
    uint8_t body[16];
    WriteLE32(body, 0);
    WriteLE32(body + 4, a);
    WriteLE32(body + 8, b);
    WriteLE32(body + 12, c);
    SendFrame(kFramePtz, body, sizeof body);
}

void CSessConn::SendChannelMask(uint32_t mask) {
    uint8_t body[8];
    WriteLE32(body, mask);
    // The body is an uninitialised local array, so the unused word is zeroed before it goes out.
    WriteLE32(body + 4, 0);
    SendFrame(kFrameChannelMask, body, sizeof body);
}

void CSessConn::SendSwitchStream(uint32_t stream) {
    uint8_t body[8];
    // Only the low byte is sent: 0x101 selects stream 1.
    WriteLE32(body, stream & 0xFF);
    WriteLE32(body + 4, 0);
    SendFrame(kFrameSwitchStream, body, sizeof body);
}

// ---- flow ----

void CSessConn::UpdateFlowRate() {
    CAutoLock lock(&m_lockFlow);
    if (!IsTickElapsed(m_dwFlowTick, kFlowWindowMs)) return;
    uint32_t now = GetTickCount();
    uint32_t seconds = (now - m_dwFlowTick) / 1000;
    // Guards the division below against a window that rounds down to 0.
    if (seconds == 0) seconds = 1;
    m_nRate = static_cast<int>(m_nWindowBytes / seconds / 1024);
    m_dwFlowTick = now;
    m_nWindowBytes = 0;
}

uint32_t CSessConn::MsToFlowUpdate() {
    CAutoLock lock(&m_lockFlow);
    if (IsTickElapsed(m_dwFlowTick, kFlowWindowMs)) return 0;
    const uint32_t gone = GetTickCount() - m_dwFlowTick;
    // The clock is read a second time and may have passed the window since the test above; 0 is
    // then returned instead of an unsigned wrap.
    return gone < kFlowWindowMs ? kFlowWindowMs - gone : 0;
}

int CSessConn::GetFlowRate() {
    CAutoLock lock(&m_lockFlow);
    return m_nRate;
}

// Seconds run from the object's construction, and the bytes add up across reconnects, since
// nothing here resets either. A null pointer skips that figure.
void CSessConn::GetFolwTotal(int* seconds, int* kilobytes) {
    CAutoLock lock(&m_lockFlow);
    if (seconds) *seconds = static_cast<int>((GetTickCount() - m_dwStartTick) / 1000);
    if (kilobytes) *kilobytes = static_cast<int>(m_nTotalBytes >> 10);
}
