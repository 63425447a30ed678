/*
 * Carries out one request and answer over a UDP socket that the caller owns. The request is built
 * and sent from a stack buffer, which then receives the answer. CheckUdpAnswer validates that
 * answer before its body is copied to the heap for the caller. There is no resend: a lost datagram
 * shows as a failure once the answer time is over.
 */
#include "UdpRequest.h"

#include <cstdlib>
#include <cstring>

#include "CmdHeader.h"
#include "NetLog.h"
#include "SockHelper.h"
#include "platform/time.h"

static constexpr int kUdpSockBuffer = 512000;
static constexpr uint32_t kUdpWaitSliceMs = 50;

int CheckUdpAnswer(const uint8_t* data, size_t length, uint8_t mainCmd, uint16_t replySub, size_t* bodyOffset,
                   size_t* bodyLength) {
    if (!data || length < kCmdHeaderSize) {
        NetLog(NET_LOG_WARN, "udp answer of %zu bytes dropped: shorter than a header", length);
        return 1;
    }
    if (!CheckCmdHeader(data, mainCmd, replySub)) {
        NetLog(NET_LOG_WARN, "udp answer dropped: not the answer to %u/%u", mainCmd, replySub);
        return 1;
    }
    const uint32_t total = GetCmdTotalLength(data);
    // The announced length must cover the header, or the subtraction below would wrap, and must
    // lie within the received bytes, or the body would be read past its end. A total of 60 in a
    // 64-byte datagram gives 12 body bytes at offset 48; the last 4 are ignored.
    if (total < kCmdHeaderSize || total > length) {
        NetLog(NET_LOG_WARN, "udp answer dropped: total length %u, %zu bytes received", total, length);
        return 1;
    }
    if (bodyOffset) *bodyOffset = kCmdHeaderSize;
    if (bodyLength) *bodyLength = total - kCmdHeaderSize;
    return 0;
}

// A server may answer from another socket of its host: the address must
// match, the port need not.
static bool SameSender(const sockaddr_in& a, const sockaddr_in& b) {
    return a.sin_family == AF_INET && a.sin_addr.s_addr == b.sin_addr.s_addr;
}

int UdpRequestAnswer(SOCKET s, const char* session, uint8_t mainCmd, uint16_t subCmd, uint16_t sequence,
                     const void* payload, int payloadLength, uint16_t replySub, uint8_t* status, uint8_t** replyBody,
                     int* replyLength, const sockaddr_in* address) {
    // Cleared before any check, so every failure return leaves no body and length 0.
    if (replyBody) *replyBody = nullptr;
    if (replyLength) *replyLength = 0;
    if (s == INVALID_SOCKET || !address || payloadLength < 0 || static_cast<size_t>(payloadLength) > kUdpMaxPayload ||
        (payloadLength > 0 && !payload))
        return 1;
    SetSockSendBuf(s, kUdpSockBuffer);
    SetSockRecvBuf(s, kUdpSockBuffer);

    uint8_t buf[kUdpDatagramSize];
    // WriteCmdHeader leaves bytes 45 to 47 alone; without this they would carry stack contents to
    // the server.
    std::memset(buf, 0, sizeof buf);
    const int datagram = payloadLength + static_cast<int>(kCmdHeaderSize);
    WriteCmdHeader(buf, mainCmd, subCmd, static_cast<uint32_t>(datagram), session, sequence);
    if (payloadLength > 0) std::memcpy(buf + kCmdHeaderSize, payload, static_cast<size_t>(payloadLength));
    if (SendToTimeout(s, buf, datagram, address, kUdpSendMs) < datagram) return 1;

    // Waits in slices against the millisecond tick, so a test can jump over
    // the answer time with the tick offset.
    const DWORD start = GetTickCount();
    for (;;) {
        // Unsigned subtraction stays right when the tick counter wraps round to 0 during the wait.
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= kUdpAnswerMs) return 1;
        // The last slice is shortened to the time left: 20 ms when 9980 have passed.
        const uint32_t slice = kUdpAnswerMs - elapsed < kUdpWaitSliceMs ? kUdpAnswerMs - elapsed : kUdpWaitSliceMs;
        // Only a time-out goes round again. An error or a stop goes on to the receive, whose
        // failure ends the request.
        if (WaitSock(s, 0, slice) == 0) continue;
        sockaddr_in from{};
        int n = RecvFromTimeout(s, buf, sizeof buf, &from, 0);
        if (n <= 0) return 1;
        if (!SameSender(from, *address)) {
            NetLog(NET_LOG_WARN, "udp answer from an unexpected sender dropped");
            continue;
        }
        size_t off = 0, len = 0;
        // A malformed or wrong answer from the right address ends the request at once, while a
        // datagram from a stranger is merely skipped.
        if (CheckUdpAnswer(buf, static_cast<size_t>(n), mainCmd, replySub, &off, &len) != 0) return 1;
        // At least one byte is allocated, so an empty body still gives a non-null pointer.
        auto* body = static_cast<uint8_t*>(std::malloc(len ? len : 1));
        if (!body) return 1;
        if (len) std::memcpy(body, buf + off, len);
        if (status) *status = GetCmdStatus(buf);
        if (replyBody) {
            *replyBody = body;
        } else {
            std::free(body);
        }
        if (replyLength) *replyLength = static_cast<int>(len);
        return 0;
    }
}

int UdpRequestAnswerByName(SOCKET s, const char* session, uint8_t mainCmd, uint16_t subCmd, uint16_t sequence,
                           const void* payload, int payloadLength, uint16_t replySub, uint8_t* status,
                           uint8_t** replyBody, int* replyLength, const char* name, uint16_t port) {
    uint32_t addr = 0;
    GetHostAddr(name, &addr);
    sockaddr_in sa = SockAddrV4(addr, port);
    // Answers are matched against the address resolved here, so a reply from another address of
    // the same name is dropped.
    return UdpRequestAnswer(s, session, mainCmd, subCmd, sequence, payload, payloadLength, replySub, status,
                            replyBody, replyLength, &sa);
}
