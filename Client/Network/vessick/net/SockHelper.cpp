/*
 * Puts time limits on the platform's non-blocking socket calls. Sends and timed receives first
 * pass through WaitSock, so a wait that times out or is stopped ends them before the system call.
 * The connect functions create the socket themselves and hand it over through the out parameter.
 */
#include "SockHelper.h"

#include <cerrno>

int GetHostAddr(const char* name, uint32_t* out) {
    if (!out) return 1;
    return ResolveIPv4(name, out) == 0 ? 0 : 1;
}

int SetSockReuseAddr(SOCKET s) { return SockSetReuseAddr(s); }
int SetSockNonBlocking(SOCKET s) { return SockSetNonBlocking(s); }
int SetSockLinger(SOCKET s) { return SockSetLinger(s, 2); }
int SetSockSendBuf(SOCKET s, int size) { return SockSetSendBuf(s, size); }
int SetSockRecvBuf(SOCKET s, int size) { return SockSetRecvBuf(s, size); }

int CloseSock(SOCKET s) {
    if (s == INVALID_SOCKET) return 1;
    SockShutdown(s);
    SockClose(s);
    return 0;
}

int WaitSock(SOCKET s, int forWriting, uint32_t ms) { return SockWait(s, forWriting, ms); }

// Unlike SendTimeout, a length of 0 is let through here and goes to the system call.
int SendToTimeout(SOCKET s, const void* data, int length, const sockaddr_in* to, uint32_t ms) {
    if (length < 0 || WaitSock(s, 1, ms) <= 0) return 0;
    return static_cast<int>(SockSendTo(s, data, static_cast<size_t>(length), to));
}

int SendTimeout(SOCKET s, const void* data, int length, uint32_t ms) {
    if (length <= 0 || !data) return 0;
    const auto* p = static_cast<const uint8_t*>(data);
    int sent = 0;
    // The time limit applies to each wait, not to the whole send, so a slow peer can stretch the
    // call well past ms.
    while (sent < length && WaitSock(s, 1, ms) > 0) {
        ssize_t r = SockSend(s, p + sent, static_cast<size_t>(length - sent));
        if (r < 0) {
            // The socket can be full again despite the wait; waiting once more loses nothing. Any
            // other error returns 0 even if part of the data has gone out, so 0 does not mean that
            // nothing was sent.
            if (errno == EAGAIN || errno == EWOULDBLOCK) continue;
            return 0;
        }
        sent += static_cast<int>(r);
    }
    return sent;
}

int RecvFromTimeout(SOCKET s, void* buffer, int size, sockaddr_in* from, uint32_t ms) {
    if (size <= 0 || !buffer || WaitSock(s, 0, ms) <= 0) return 0;
    return static_cast<int>(SockRecvFrom(s, buffer, static_cast<size_t>(size), from));
}

int RecvTimeout(SOCKET s, void* buffer, int size, uint32_t ms) {
    if (size <= 0 || !buffer || WaitSock(s, 0, ms) <= 0) return 0;
    return static_cast<int>(SockRecv(s, buffer, static_cast<size_t>(size)));
}

int RecvRaw(SOCKET s, void* buffer, int size) {
    if (size <= 0 || !buffer) return 0;
    return static_cast<int>(SockRecv(s, buffer, static_cast<size_t>(size)));
}

int CreateUdpSock(SOCKET* out) {
    if (!out) return 1;
    SOCKET s = SockCreate(SOCK_DGRAM);
    *out = s;
    if (s == INVALID_SOCKET) return 1;
    // No SO_REUSEADDR: on Linux two UDP sockets that both carry it can be
    // given the same ephemeral port, and replies then reach the other one.
    SetSockNonBlocking(s);
    return 0;
}

int ConnectTcpTimeout(SOCKET* out, const sockaddr_in* address, uint32_t ms) {
    if (!out) return 1;
    SOCKET s = SockCreate(SOCK_STREAM);
    *out = s;
    if (s == INVALID_SOCKET) return 1;
    SetSockReuseAddr(s);
    // Must come before the connect: only a non-blocking socket reports EINPROGRESS, which lets
    // WaitSock apply the time limit.
    SetSockNonBlocking(s);
    SetSockLinger(s);
    bool ok = false;
    if (SockConnect(s, address) == 0) {
        ok = true;
    } else if (errno == EINPROGRESS) {
        // A socket also becomes writable when its connect fails, so the pending socket error
        // decides.
        ok = WaitSock(s, 1, ms) > 0 && SockGetError(s) == 0;
    }
    if (ok) return 0;
    SockClose(s);
    *out = INVALID_SOCKET;
    return 1;
}

int ConnectTcpByName(SOCKET* out, const char* name, uint16_t port, uint32_t ms) {
    uint32_t addr = 0;
    GetHostAddr(name, &addr);
    sockaddr_in sa = SockAddrV4(addr, port);
    return ConnectTcpTimeout(out, &sa, ms);
}
