/*
 * Implements the shared machinery of the links: message slot, socket holder, worker thread,
 * address lookup and timed socket helpers. The worker owns the socket and posts messages, while
 * other threads reach it only through locks, the stop event and a shutdown. LinkRequireServer
 * sends the UDP request, lets ReadLinkAddrAnswer judge the reply and pauses with LinkWaitStop
 * between tries. The timed loops measure elapsed ticks from one start value, so their limit covers
 * the whole operation and not a single wait.
 */
#include "net/links/LinkCommon.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/LogWriter.h"
#include "net/AVParse.h"
#include "net/NetLog.h"
#include "net/SockHelper.h"
#include "net/UdpRequest.h"
#include "platform/thread.h"
#include "platform/time.h"

static constexpr uint32_t kLookupGapMs = 500;
static constexpr uint32_t kStopSliceMs = 20;

int CLinkMsg::SetCallBack(void* user, FUNLinkMsgCB fn) {
    CAutoLock lock(&m_lock);
    m_pMsgUsr = user;
    m_pfnMsg = fn;
    return 0;
}

void CLinkMsg::Post(int kind, int code) {
    CAutoLock lock(&m_lock);
    // Stored before the callback runs, and stored even without one, so a host that polls with Get
    // sees the same message. A newer message overwrites one not yet fetched.
    m_nMsg = kind;
    m_nParam = code;
    m_bHasMsg = 1;
    if (m_pfnMsg) m_pfnMsg(kind, code, m_pMsgUsr);
}

int CLinkMsg::Get(int* kind, int* code) {
    CAutoLock lock(&m_lock);
    if (!m_bHasMsg) return 1;
    // The message counts as fetched even when both pointers are null.
    m_bHasMsg = 0;
    if (kind) *kind = m_nMsg;
    if (code) *code = m_nParam;
    return 0;
}

void CLinkMsg::ClearFlag() {
    CAutoLock lock(&m_lock);
    m_bHasMsg = 0;
}

void CLinkSocket::Set(SOCKET s) {
    CAutoLock lock(&m_lock);
    const SOCKET old = m_sock.exchange(s);
    // Handing in the socket already held must not close it, hence the second test.
    if (old != INVALID_SOCKET && old != s) CloseSock(old);
}

void CLinkSocket::Close() {
    CAutoLock lock(&m_lock);
    const SOCKET old = m_sock.exchange(INVALID_SOCKET);
    if (old != INVALID_SOCKET) CloseSock(old);
}

void CLinkSocket::Shutdown() {
    CAutoLock lock(&m_lock);
    const SOCKET s = m_sock.load();
    // The descriptor stays stored and open; the worker still has to call Close.
    if (s != INVALID_SOCKET) SockShutdown(s);
}

bool CLinkThread::WaitEnded(uint32_t ms) const {
    if (!m_hThread) return true;
    return WaitForSingleObject(m_hThread, ms) == WAIT_OBJECT_0;
}

bool CLinkThread::IsCurrent() const { return m_hThread && IsCurrentThread(m_hThread); }

void CLinkThread::ReleaseIfEnded() {
    // WaitEnded is also true when no thread is held, so the handle is tested separately.
    if (m_hThread && WaitEnded(0)) StopThread(INFINITE);
}

int CLinkThread::StopLink(CLinkSocket& sock) {
    if (!m_hThread) return 0;
    // Set before the first shutdown, so a worker woken by it already finds the stop request and
    // does not report a broken link.
    SetEvent(m_hStopEvent);
    if (IsCurrent()) {
        // Joining ourselves would never end; the loop sees the event and the
        // next Start or Stop from another thread releases the handle.
        sock.Shutdown();
        return 1;
    }
    for (;;) {
        // Repeated in each step because the worker may be connecting when the stop comes and store
        // a new socket after the first shutdown.
        sock.Shutdown();
        if (WaitEnded(kLinkStopStepMs)) break;
    }
    StopThread(INFINITE);
    return 1;
}

bool LinkWaitStop(const CThreadBase& thread, uint32_t ms) {
    const DWORD start = GetTickCount();
    for (;;) {
        const DWORD elapsed = GetTickCount() - start;
        // With ms 0 this returns the current stop state without waiting.
        if (elapsed >= ms) return thread.IsStopRequested();
        const uint32_t left = ms - elapsed;
        if (thread.WaitStop(left < kStopSliceMs ? left : kStopSliceMs)) return true;
    }
}

int ReadLinkAddrAnswer(uint8_t status, const uint8_t* body, size_t length, MediaServerRecord* out, int* retry) {
    // The status goes first: a refusal may come without a body, and asking again would not change
    // it.
    if (status != 0) {
        *retry = 0;
        return status;
    }
    if (!body || length < kMediaServerRecordSize) {
        NetLog(NET_LOG_WARN, "address answer of %zu bytes holds no whole server record", length);
        *retry = 1;
        return kLinkErrNoServer;
    }
    *out = ReadMediaServerRecord(body);
    *retry = 0;
    return 0;
}

int LinkRequireServer(const char* traceName, const CThreadBase& thread, const std::string& addr, uint16_t port,
                      const std::string& session, uint16_t sub, uint16_t replySub, const uint8_t* body,
                      int bodyLength, int tries, MediaServerRecord* out, bool* stopped) {
    *stopped = false;
    // Remains the result if a stop comes before the first request; *out is then untouched.
    int code = kLinkErrNoServer;
    for (int n = 0; n < tries; ++n) {
        if (thread.IsStopRequested()) break;
        DebugTrace("%s::Require2Server nCount:%d", traceName, n);
        SOCKET s = INVALID_SOCKET;
        uint8_t status = 0;
        uint8_t* reply = nullptr;
        int replyLength = 0;
        int rc = 1;
        if (CreateUdpSock(&s) == 0)
            rc = UdpRequestAnswerByName(s, session.c_str(), 3, sub, 0, body, bodyLength, replySub, &status, &reply,
                                        &replyLength, addr.c_str(), port);
        CloseSock(s);
        int retry = 1;
        code = kLinkErrNoServer;
        if (rc == 0) code = ReadLinkAddrAnswer(status, reply, static_cast<size_t>(replyLength), out, &retry);
        // Freed only after the record has been read out of it; a null reply is harmless to free.
        std::free(reply);
        if (code == 0 || !retry) break;
        // No pause follows the last try: with tries 2 there is at most one gap of 500 ms.
        if (n + 1 < tries && LinkWaitStop(thread, kLookupGapMs)) break;
    }
    // Can be set together with code 0 when the stop came during a successful try, so callers test
    // it before the code.
    if (thread.IsStopRequested()) *stopped = true;
    return code;
}

// On false, bytes may already have been taken from the stream, so the connection cannot be read on
// from a packet boundary.
bool LinkRecvExact(SOCKET s, uint8_t* buffer, size_t n, uint32_t ms) {
    const DWORD start = GetTickCount();
    size_t got = 0;
    while (got < n) {
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= ms) return false;
        const uint32_t left = ms - elapsed;
        const int w = WaitSock(s, 0, left < kLinkRecvWaitMs ? left : kLinkRecvWaitMs);
        if (w < 0) return false;
        if (w == 0) continue;
        // Asks only for what is missing: after 20 of 48 bytes the next read takes at most 28,
        // leaving later packets in the socket.
        const int r = RecvRaw(s, buffer + got, static_cast<int>(n - got));
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (r <= 0) return false;
        got += static_cast<size_t>(r);
    }
    return true;
}

bool LinkSendShortPacket(SOCKET s, uint32_t type, uint32_t ms) {
    uint8_t p[kAVHeaderSize];
    // The length field counts the header itself, so a packet without a body carries 8.
    WriteAVHeader(p, type, kAVHeaderSize);
    // A partly sent packet counts as a failure.
    return SendTimeout(s, p, static_cast<int>(sizeof p), ms) == static_cast<int>(sizeof p);
}
