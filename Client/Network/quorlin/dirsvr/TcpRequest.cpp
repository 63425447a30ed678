#include "dirsvr/TcpRequest.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "net/AVParse.h"
#include "net/ByteOrder.h"
#include "net/CmdHeader.h"
#include "net/NetLog.h"
#include "net/SockHelper.h"
#include "net/UdpRequest.h"

static constexpr int kTcpSockBuffer = 512000;

CTcpReplyAssembler::CTcpReplyAssembler(uint8_t mainCmd, uint16_t replySub, size_t maxBytes)
    : m_main(mainCmd), m_sub(replySub), m_max(maxBytes), m_state(kNeedMore), m_headerOk(false), m_zipped(false),
      m_chunked(false), m_inChunk(false), m_status(0), m_head{}, m_headFill(0), m_chunkHead{}, m_chunkHeadFill(0),
      m_chunk(nullptr), m_chunkCap(0), m_chunkLen(0), m_chunkFill(0), m_out(nullptr), m_outCap(0), m_outLen(0),
      m_expected(0), m_completed(0) {}

CTcpReplyAssembler::~CTcpReplyAssembler() {
    if (m_chunk != m_out) std::free(m_chunk);
    std::free(m_out);
}

int CTcpReplyAssembler::Fail(const char* why) {
    NetLog(NET_LOG_WARN, "tcp reply %u/%u dropped: %s", m_main, m_sub, why);
    m_state = kFailed;
    return m_state;
}

bool CheckTcpReplyHeader(const uint8_t* header, uint8_t mainCmd, uint16_t replySub, uint8_t* status, bool* zipped,
                         bool* chunked, uint32_t* blockLength) {
    if (!header || !CheckCmdHeader(header, mainCmd, replySub)) return false;
    const uint32_t total = GetCmdTotalLength(header);
    if (total < kCmdHeaderSize) return false;
    const uint8_t flags = GetCmdFlags(header);
    if (status) *status = GetCmdStatus(header);
    if (zipped) *zipped = IsCmdFlagZipped(flags);
    if (chunked) *chunked = IsCmdFlagChunked(flags);
    if (blockLength) *blockLength = total - static_cast<uint32_t>(kCmdHeaderSize);
    return true;
}

bool CTcpReplyAssembler::AcceptHeader() {
    uint32_t blockLength = 0;
    if (!CheckTcpReplyHeader(m_head, m_main, m_sub, &m_status, &m_zipped, &m_chunked, &blockLength))
        return Fail("not the expected reply header, or a total length under 48"), false;
    m_headerOk = true;
    if (m_chunked) return true;
    const size_t block = blockLength;
    if (block > m_max) return Fail("block larger than the reply limit"), false;
    m_expected = 1;
    if (block == 0) {
        m_completed = 1;
        m_state = kDone;
        return true;
    }
    m_chunk = static_cast<uint8_t*>(std::malloc(block));
    if (!m_chunk) return Fail("no memory for the block"), false;
    m_chunkCap = m_chunkLen = block;
    m_chunkFill = 0;
    m_inChunk = true;
    if (!m_zipped) {  // received straight into the output
        m_out = m_chunk;
        m_outCap = block;
    }
    return true;
}

bool CTcpReplyAssembler::FinishChunk() {
    if (m_chunkLen == 0) {
        // An empty chunk, zipped or not, holds no data (and no zip image).
    } else if (m_zipped) {
        uint8_t* data = nullptr;
        size_t len = 0;
        const size_t room = m_max - m_outLen;
        if (!UnzipEntryFromMemory(m_chunk, m_chunkLen, "a", &data, &len, room))
            return Fail("zipped chunk cannot be unpacked"), false;
        const int ok = AppendToBuffer(data, len, &m_out, &m_outCap, &m_outLen, kTcpOutputGrowStep);
        std::free(data);
        if (!ok) return Fail("no memory for the output"), false;
    } else if (m_chunk == m_out) {
        m_outLen = m_chunkLen;
    } else {
        if (m_chunkLen > m_max - m_outLen) return Fail("reply larger than the limit"), false;
        if (!AppendToBuffer(m_chunk, m_chunkLen, &m_out, &m_outCap, &m_outLen, kTcpOutputGrowStep))
            return Fail("no memory for the output"), false;
    }
    ++m_completed;
    m_inChunk = false;
    if (m_expected != 0 && m_completed == m_expected) m_state = kDone;
    return true;
}

int CTcpReplyAssembler::Feed(const uint8_t* data, size_t length) {
    if (m_state != kNeedMore) return m_state;
    if (!data && length) return Fail("no data");
    size_t pos = 0;
    if (m_headFill < kCmdHeaderSize) {
        const size_t n = length < kCmdHeaderSize - m_headFill ? length : kCmdHeaderSize - m_headFill;
        std::memcpy(m_head + m_headFill, data, n);
        m_headFill += n;
        pos = n;
        if (m_headFill < kCmdHeaderSize) return m_state;
        if (!AcceptHeader() || m_state == kDone) return m_state;
    }
    while (m_state == kNeedMore) {
        if (m_inChunk) {
            const size_t want = m_chunkLen - m_chunkFill;
            const size_t n = length - pos < want ? length - pos : want;
            if (n) std::memcpy(m_chunk + m_chunkFill, data + pos, n);
            m_chunkFill += n;
            pos += n;
            if (m_chunkFill < m_chunkLen) break;  // wait for more
            if (!FinishChunk()) break;
            continue;
        }
        // Outside a chunk: gather its 8-byte header, which may be split.
        const size_t want = kTcpChunkHeaderSize - m_chunkHeadFill;
        const size_t n = length - pos < want ? length - pos : want;
        if (n == 0) break;
        std::memcpy(m_chunkHead + m_chunkHeadFill, data + pos, n);
        m_chunkHeadFill += n;
        pos += n;
        if (m_chunkHeadFill < kTcpChunkHeaderSize) break;
        m_chunkHeadFill = 0;
        m_expected = ReadLE16(m_chunkHead);
        // A count that this chunk cannot complete (0, or one the chunks so far
        // already reach) would keep the exchange reading for as long as the
        // peer sends empty chunks.
        if (m_expected <= m_completed) return Fail("chunk count that can never complete");
        const size_t len = ReadLE16(m_chunkHead + 4);
        if (len > m_chunkCap) {
            std::free(m_chunk);
            m_chunk = static_cast<uint8_t*>(std::malloc(len));
            m_chunkCap = m_chunk ? len : 0;
            if (!m_chunk) return Fail("no memory for a chunk");
        }
        m_chunkLen = len;
        m_chunkFill = 0;
        m_inChunk = true;
        if (len == 0 && !FinishChunk()) break;
    }
    return m_state;
}

uint8_t* CTcpReplyAssembler::TakeOutput(size_t* length) {
    if (length) *length = 0;
    if (m_state != kDone) return nullptr;
    uint8_t* out = m_out;
    size_t len = m_outLen;
    if (!out) {
        out = static_cast<uint8_t*>(std::malloc(1));
        if (!out) return nullptr;
        len = 0;
    }
    if (m_chunk == m_out) m_chunk = nullptr;
    m_out = nullptr;
    m_outCap = m_outLen = 0;
    if (length) *length = len;
    return out;
}

bool TcpSendRequest(SOCKET s, const char* session, uint8_t mainCmd, uint16_t subCmd, uint16_t sequence,
                    const void* body, int bodyLength, uint32_t ms) {
    if (bodyLength < 0 || (bodyLength > 0 && !body) ||
        static_cast<uint64_t>(bodyLength) + kCmdHeaderSize > UINT32_MAX)
        return false;
    SetSockRecvBuf(s, kTcpSockBuffer);
    SetSockSendBuf(s, kTcpSockBuffer);
    uint8_t head[kCmdHeaderSize] = {};
    WriteCmdHeaderTcp(head, mainCmd, subCmd, static_cast<uint32_t>(bodyLength) + kCmdHeaderSize, session, sequence);
    if (SendTimeout(s, head, sizeof head, ms) != static_cast<int>(sizeof head)) return false;
    return bodyLength == 0 || SendTimeout(s, body, bodyLength, ms) == bodyLength;
}

int TcpRequest(SOCKET s, const char* session, uint8_t mainCmd, uint16_t subCmd, uint16_t sequence, const void* body,
               int bodyLength, uint16_t replySub, uint8_t* status, uint8_t** reply, int* replyLength, uint32_t sendMs,
               uint32_t recvMs) {
    if (reply) *reply = nullptr;
    if (replyLength) *replyLength = 0;
    if (!TcpSendRequest(s, session, mainCmd, subCmd, sequence, body, bodyLength, sendMs)) return 1;
    return TcpRecvReply(s, mainCmd, replySub, status, reply, replyLength, recvMs);
}

int TcpRecvReply(SOCKET s, uint8_t mainCmd, uint16_t replySub, uint8_t* status, uint8_t** reply, int* replyLength,
                 uint32_t recvMs) {
    if (reply) *reply = nullptr;
    if (replyLength) *replyLength = 0;
    // The int length of the caller's interface bounds the reply too.
    const size_t cap = kMaxDirReplyBytes < static_cast<size_t>(INT32_MAX) ? kMaxDirReplyBytes : INT32_MAX;
    CTcpReplyAssembler asmb(mainCmd, replySub, cap);
    uint8_t buf[kTcpRecvBufferSize];
    for (;;) {
        const int n = RecvTimeout(s, buf, sizeof buf, recvMs);
        if (n <= 0) {
            NetLog(NET_LOG_WARN, "tcp reply %u/%u: %s", mainCmd, replySub, n == 0 ? "no data in time or closed" : "receive error");
            break;
        }
        const int st = asmb.Feed(buf, static_cast<size_t>(n));
        if (asmb.HeaderAccepted() && status) *status = asmb.Status();
        if (st == CTcpReplyAssembler::kFailed) break;
        if (st == CTcpReplyAssembler::kDone) {
            size_t len = 0;
            uint8_t* out = asmb.TakeOutput(&len);
            if (!out) return 1;
            if (reply) {
                *reply = out;
            } else {
                std::free(out);
            }
            if (replyLength) *replyLength = static_cast<int>(len);
            return 0;
        }
    }
    return 1;
}

int TcpRequestByName(const char* session, uint8_t mainCmd, uint16_t subCmd, const void* body, int bodyLength,
                     uint16_t replySub, uint8_t* status, uint8_t** reply, int* replyLength, const char* address,
                     uint16_t port) {
    if (reply) *reply = nullptr;
    if (replyLength) *replyLength = 0;
    SOCKET s = INVALID_SOCKET;
    if (ConnectTcpByName(&s, address, port, kTcpConnectMs) != 0) return 1;
    const int rc = TcpRequest(s, session, mainCmd, subCmd, 0, body, bodyLength, replySub, status, reply, replyLength,
                              kTcpByNameMs, kTcpByNameMs);
    CloseSock(s);
    return rc;
}

int UdpRequestByName(const char* session, uint8_t mainCmd, uint16_t subCmd, uint16_t sequence, const void* body,
                     int bodyLength, uint16_t replySub, uint8_t* status, uint8_t** reply, int* replyLength,
                     const char* address, uint16_t port) {
    if (reply) *reply = nullptr;
    if (replyLength) *replyLength = 0;
    SOCKET s = INVALID_SOCKET;
    if (CreateUdpSock(&s) != 0) return 1;
    const int rc = UdpRequestAnswerByName(s, session, mainCmd, subCmd, sequence, body, bodyLength, replySub, status,
                                          reply, replyLength, address, port);
    CloseSock(s);
    return rc;
}

int SendRaw(SOCKET s, const void* data, int length) {
    if (length < 0 || (length > 0 && !data)) return -1;
    return static_cast<int>(SockSend(s, data, static_cast<size_t>(length)));
}

int RecvFromRaw(SOCKET s, void* buffer, int size, sockaddr_in* from) {
    if (size <= 0 || !buffer) return -1;
    return static_cast<int>(SockRecvFrom(s, buffer, static_cast<size_t>(size), from));
}

int SendToByName(SOCKET s, const void* data, int length, const char* name, uint16_t port, uint32_t ms) {
    uint32_t addr = 0;
    GetHostAddr(name, &addr);
    sockaddr_in sa = SockAddrV4(addr, port);
    return SendToTimeout(s, data, length, &sa, ms);
}

int DisableUdpConnReset(SOCKET) { return errno == ECONNRESET || errno == ECONNREFUSED ? 0 : 1; }

void ReplaceChar(char* text, char from, char to) {
    if (!text || from == to) return;
    for (char* p = text; *p; ++p)
        if (*p == from) *p = to;
}
