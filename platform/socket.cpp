/*
 * Wraps POSIX sockets in small helpers that mostly report failure as -1 with the reason in errno.
 * SockWait is the centre: it polls the socket together with the calling thread's stop sources, so
 * a waiting thread can be ended from outside. The send and receive calls retry EINTR and do not
 * look at the stop event, so a caller that must stay stoppable waits first. The stop event belongs
 * to one thread, while the resolver hook is shared by the process under a mutex.
 */
#include "platform/socket.h"

#include "platform/thread_internal.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/sync.h"
#include "platform/time.h"

namespace {
std::mutex g_resolverLock;
ResolverHookFn g_resolver = nullptr;
void* g_resolverUser = nullptr;
thread_local HANDLE t_stopEvent = nullptr;

int SystemResolve(const char* name, uint32_t* out) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // One socket type keeps getaddrinfo from listing the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &res) != 0 || !res) return 1;
    int rc = 1;
    for (addrinfo* p = res; p; p = p->ai_next) {
        if (p->ai_family == AF_INET && p->ai_addrlen >= sizeof(sockaddr_in)) {
            sockaddr_in sa;
            std::memcpy(&sa, p->ai_addr, sizeof sa);
            *out = sa.sin_addr.s_addr;
            rc = 0;
            break;
        }
    }
    freeaddrinfo(res);
    return rc;
}
}  // namespace

void SetResolverHook(ResolverHookFn fn, void* user) {
    std::lock_guard<std::mutex> g(g_resolverLock);
    g_resolver = fn;
    g_resolverUser = user;
}

int ResolveIPv4(const char* name, uint32_t* addrNetOrder) {
    if (!addrNetOrder) return 1;
    *addrNetOrder = 0;
    if (!name || !*name) return 1;
    ResolverHookFn fn;
    void* user;
    {
        // Takes function and user pointer as a matching pair, then calls outside the lock so a
        // slow lookup holds up nobody. A hook can therefore still be running after SetResolverHook
        // has replaced it, and its user data must outlive that call.
        std::lock_guard<std::mutex> g(g_resolverLock);
        fn = g_resolver;
        user = g_resolverUser;
    }
    uint32_t a = 0;
    int rc = fn ? fn(name, &a, user) : SystemResolve(name, &a);
    if (rc != 0 || a == 0) return 1;
    *addrNetOrder = a;
    return 0;
}

void SetSockStopEvent(HANDLE ev) { t_stopEvent = ev; }
HANDLE GetSockStopEvent() { return t_stopEvent; }
// Looks at the descriptor rather than waiting on the event, so an auto-reset
// event is not consumed.
bool IsSockStopRequested() {
    const int fd = t_stopEvent ? GetEventFd(t_stopEvent) : -1;
    if (fd < 0) return false;
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

int SockWait(SOCKET s, int forWriting, DWORD ms) {
    if (s < 0) {
        errno = EBADF;
        return -1;
    }
    // The socket, then the thread's stop event and its forced-stop descriptor.
    pollfd fds[3];
    fds[0] = pollfd{s, static_cast<short>(forWriting ? POLLOUT : POLLIN), 0};
    nfds_t n = 1;
    // Absent descriptors are left out, so index 0 is the socket and each later entry is a stop
    // source.
    for (int fd : {t_stopEvent ? GetEventFd(t_stopEvent) : -1, winport::CurrentStopFd()})
        if (fd >= 0) fds[n++] = pollfd{fd, POLLIN, 0};
    // Fixed once before the loop, so retries after signals do not lengthen the wait.
    const uint64_t deadline = winport::WaitDeadline(ms);
    for (;;) {
        // Tested before each poll, so a forced stop wins even over a socket that is already ready.
        if (winport::IsCurrentStopForced()) {
            errno = ECANCELED;
            return -1;
        }
        const int timeout = winport::PollTimeout(ms, deadline);
        for (nfds_t i = 0; i < n; ++i) fds[i].revents = 0;
        int r = poll(fds, n, timeout);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        if (r == 0) {
            // Time is left although poll timed out: go round again for the remainder. A poll
            // timeout of 0 was a single look and ends here.
            if (timeout != 0 && ms != INFINITE && MonotonicMs() < deadline) continue;
            return 0;
        }
        // Stop sources come before the socket, so a stop wins when both are ready. Any event on
        // them counts, errors included.
        for (nfds_t i = 1; i < n; ++i) {
            if (fds[i].revents) {
                errno = ECANCELED;
                return -1;
            }
        }
        if (fds[0].revents & POLLNVAL) {
            errno = EBADF;
            return -1;
        }
        return 1;  // ready, error or hang-up: the next call tells which
    }
}

SOCKET SockCreate(int type) {
    return socket(AF_INET, type | SOCK_CLOEXEC, 0);
}

int SockSetNonBlocking(SOCKET s) {
    // Reads the flags first so that adding O_NONBLOCK keeps the others.
    int fl = fcntl(s, F_GETFL, 0);
    if (fl < 0) return -1;
    return fcntl(s, F_SETFL, fl | O_NONBLOCK) < 0 ? -1 : 0;
}

int SockSetReuseAddr(SOCKET s) {
    int on = 1;
    return setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
}

int SockSetLinger(SOCKET s, int seconds) {
    linger l{};
    // With lingering on, 0 seconds makes close reset a TCP connection and drop unsent data; a
    // positive value lets close wait up to that long for delivery.
    l.l_onoff = 1;
    l.l_linger = seconds;
    return setsockopt(s, SOL_SOCKET, SO_LINGER, &l, sizeof l);
}

int SockSetSendBuf(SOCKET s, int size) { return setsockopt(s, SOL_SOCKET, SO_SNDBUF, &size, sizeof size); }
int SockSetRecvBuf(SOCKET s, int size) { return setsockopt(s, SOL_SOCKET, SO_RCVBUF, &size, sizeof size); }

int SockSetNoDelay(SOCKET s) {
    int on = 1;
    return setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// Reading SO_ERROR also clears it, so a second call can return 0. Keep the first result.
int SockGetError(SOCKET s) {
    int err = 0;
    socklen_t len = sizeof err;
    if (getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return errno ? errno : EBADF;
    return err;
}

// After EINPROGRESS, wait with SockWait for writing and then read SockGetError: 0 means connected.
int SockConnect(SOCKET s, const sockaddr_in* addr) {
    if (!addr || addr->sin_addr.s_addr == htonl(INADDR_ANY)) {
        errno = ECONNREFUSED;
        return -1;
    }
    int r = connect(s, reinterpret_cast<const sockaddr*>(addr), sizeof *addr);
    // An interrupted connect goes on in the background, as a non-blocking one does.
    if (r < 0 && errno == EINTR) errno = EINPROGRESS;
    return r;
}

ssize_t SockSend(SOCKET s, const void* data, size_t length) {
    for (;;) {
        // May accept fewer bytes than length; the caller sends the rest. EINTR means nothing was
        // sent, so the retry repeats no data.
        ssize_t r = send(s, data, length, MSG_NOSIGNAL);
        if (r < 0 && errno == EINTR) continue;
        return r;
    }
}

ssize_t SockSendTo(SOCKET s, const void* data, size_t length, const sockaddr_in* to) {
    if (!to || to->sin_addr.s_addr == htonl(INADDR_ANY)) {
        errno = EDESTADDRREQ;
        return -1;
    }
    for (;;) {
        ssize_t r = sendto(s, data, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(to), sizeof *to);
        if (r < 0 && errno == EINTR) continue;
        return r;
    }
}

ssize_t SockRecv(SOCKET s, void* buffer, size_t size) {
    for (;;) {
        ssize_t r = recv(s, buffer, size, 0);
        if (r < 0 && errno == EINTR) continue;
        return r;
    }
}

ssize_t SockRecvFrom(SOCKET s, void* buffer, size_t size, sockaddr_in* from) {
    for (;;) {
        // Zeroed on each try and copied to from even on failure, so from then holds zeros, not an
        // old address.
        sockaddr_in sa{};
        socklen_t len = sizeof sa;
        ssize_t r = recvfrom(s, buffer, size, 0, reinterpret_cast<sockaddr*>(&sa), &len);
        if (r < 0 && errno == EINTR) continue;
        if (from) *from = sa;
        return r;
    }
}

// Shuts both directions but keeps the descriptor open. A negative socket returns -1 with errno
// untouched.
int SockShutdown(SOCKET s) { return s < 0 ? -1 : shutdown(s, SHUT_RDWR); }

// Not retried on EINTR: Linux has already released the descriptor, and a second close could hit
// one just opened by another thread.
int SockClose(SOCKET s) { return s < 0 ? -1 : close(s); }

sockaddr_in SockAddrV4(uint32_t addrNetOrder, uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = addrNetOrder;
    // Only the port is converted, as the address arrives in network order: port 80 (0x0050) is
    // stored as bytes 00 50.
    sa.sin_port = htons(port);
    return sa;
}
