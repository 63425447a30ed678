/*
 * Opens IPv4 sockets for the simulated servers and moves bytes through them. Binding goes through
 * BindIPv4, and the TCP listeners add listen on top; on failure these return -1 with the
 * descriptor already closed, so a caller owns only what it gets back. The read and write helpers
 * loop over partial transfers and report how far they came. Two classes at the end hold a port
 * that refuses or ignores connects while the object lives.
 */
#include "tools/sim/SimNet.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace sim {

static sockaddr_in Loopback(uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(port);
    return sa;
}

int BindIPv4(int type, const std::string& address, uint16_t wanted, uint16_t* port) {
    // Loopback only supplies the family and the port here, since inet_pton overwrites the address.
    // A bad text returns before a socket exists, so there is nothing to close.
    sockaddr_in sa = Loopback(wanted);
    if (inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1) return -1;
    int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // Only TCP has TIME_WAIT to wait out; on UDP the option would let a
    // client socket that carries it share the port.
    if (wanted != 0 && type == SOCK_STREAM) {
        int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    }
    socklen_t len = sizeof sa;
    // With wanted 0 the kernel picks the port during bind, so getsockname has to read it back into
    // sa before it can be reported.
    if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
        close(fd);
        return -1;
    }
    if (port) *port = ntohs(sa.sin_port);
    return fd;
}

int BindLoopback(int type, uint16_t* port) { return BindIPv4(type, "127.0.0.1", 0, port); }

int ListenIPv4(const std::string& address, uint16_t* port) {
    int fd = BindIPv4(SOCK_STREAM, address, 0, port);
    // Room for a client that opens hundreds of connections at once.
    if (fd >= 0 && listen(fd, 1024) != 0) {
        close(fd);
        fd = -1;
    }
    return fd;
}

int ListenLoopback(uint16_t* port) { return ListenIPv4("127.0.0.1", port); }

// A non-zero port gets SO_REUSEADDR in BindIPv4, so one left in TIME_WAIT can be taken again at
// once, while a port with a live listener still fails.
int ListenLoopbackAt(uint16_t port) {
    uint16_t bound = 0;
    int fd = BindIPv4(SOCK_STREAM, "127.0.0.1", port, &bound);
    if (fd >= 0 && listen(fd, 16) != 0) {
        close(fd);
        fd = -1;
    }
    return fd;
}

int AcceptWithin(int listenFd, int timeoutMs) {
    pollfd pf{listenFd, POLLIN, 0};
    // Polling first bounds the wait, as accept4 on a blocking listener would not return by itself.
    // A timeout and a poll error both give -1.
    if (poll(&pf, 1, timeoutMs) <= 0) return -1;
    int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return -1;
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

bool WriteAll(int fd, const uint8_t* p, size_t n) {
    while (n > 0) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return; otherwise SIGPIPE
        // would end the process by default.
        ssize_t r = send(fd, p, n, MSG_NOSIGNAL);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

// A short count is the sole sign of a close, an error, a stop or a timeout; the caller can't tell
// them apart. With timeoutMs 0 nothing is read.
size_t ReadSome(int fd, uint8_t* p, size_t n, int timeoutMs, const std::atomic<bool>* stop) {
    size_t got = 0;
    auto start = std::chrono::steady_clock::now();
    while (got < n) {
        if (stop && *stop) break;
        int elapsed = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
        if (elapsed >= timeoutMs) break;
        pollfd pf{fd, POLLIN, 0};
        // Short slices let a set stop flag be noticed within about 20 ms on a quiet socket. The
        // deadline is checked between slices, so a timeout of 50 ends near 60 ms.
        int r = poll(&pf, 1, 20);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) break;
        if (r == 0) continue;
        ssize_t k = recv(fd, p + got, n - got, 0);
        if (k < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (k <= 0) break;
        got += static_cast<size_t>(k);
    }
    return got;
}

size_t WritePieces(int fd, const uint8_t* p, size_t n, const std::vector<size_t>& pieces, int delayMs,
                   const std::atomic<bool>* stop) {
    size_t pos = 0;
    for (size_t piece : pieces) {
        if (pos >= n || (stop && *stop)) break;
        // For n = 10, pieces {4, 4, 4} are written as 4, 4 and 2, while {4} alone returns 4 and
        // leaves 6 bytes to the caller. A piece whose write fails is not counted, even if part of
        // it went out.
        size_t k = std::min(piece, n - pos);
        if (!WriteAll(fd, p + pos, k)) break;
        pos += k;
        if (delayMs > 0) SleepMs(delayMs);
    }
    return pos;
}

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

bool SendFromOtherAddress(int fd, const uint8_t* p, size_t n, const sockaddr_in& to) {
    // The source address of one datagram comes from its packet info, so the
    // socket stays bound to 127.0.0.1 alone.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    iovec iov{const_cast<uint8_t*>(p), n};
    msghdr m{};
    m.msg_name = const_cast<sockaddr_in*>(&to);
    m.msg_namelen = sizeof to;
    m.msg_iov = &iov;
    m.msg_iovlen = 1;
    m.msg_control = control;
    m.msg_controllen = sizeof control;
    // CMSG_FIRSTHDR reads msg_control and msg_controllen, so both must be set before this call.
    cmsghdr* c = CMSG_FIRSTHDR(&m);
    c->cmsg_level = IPPROTO_IP;
    c->cmsg_type = IP_PKTINFO;
    c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
    in_pktinfo info{};
    info.ipi_spec_dst.s_addr = htonl(kOtherLoopbackHost);
    // Copied bytewise because CMSG_DATA does not promise an alignment fit for in_pktinfo.
    std::memcpy(CMSG_DATA(c), &info, sizeof info);
    return sendmsg(fd, &m, MSG_NOSIGNAL) == static_cast<ssize_t>(n);
}

bool SendDatagram(Sender from, int self, int second, const uint8_t* p, size_t n, const sockaddr_in& to) {
    if (from == Sender::OtherAddress) return self >= 0 && SendFromOtherAddress(self, p, n, to);
    int fd = self;
    bool own = false;
    if (from == Sender::OtherPort) {
        // Without a second socket, a fresh one on its own ephemeral port serves this datagram
        // alone; own marks it for closing, and the caller's sockets are left open.
        fd = second >= 0 ? second : BindLoopback(SOCK_DGRAM, nullptr);
        own = second < 0;
    }
    if (fd < 0) return false;
    const bool ok =
        sendto(fd, p, n, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to) == static_cast<ssize_t>(n);
    if (own) close(fd);
    return ok;
}

// BindLoopback fills m_port while m_fd is being initialized. An initializer for m_port would run
// afterwards and wipe the port, which is why zero is set in the body and only on failure.
RefusingPort::RefusingPort() : m_fd(BindLoopback(SOCK_STREAM, &m_port)) {
    if (m_fd < 0) m_port = 0;
}
RefusingPort::~RefusingPort() {
    if (m_fd >= 0) close(m_fd);
}

BlackHoleListener::BlackHoleListener() : m_fd(BindLoopback(SOCK_STREAM, &m_port)), m_full(false) {
    // The smallest backlog keeps the number of connects needed to fill the queue low.
    if (m_fd < 0 || listen(m_fd, 0) != 0) return;
    // Connect until one stays unanswered: from then on the queue is full.
    for (int i = 0; i < 16 && !m_full; ++i) {
        int c = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (c < 0) break;
        m_fillers.push_back(c);
        sockaddr_in sa = Loopback(m_port);
        if (connect(c, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) continue;
        if (errno != EINPROGRESS) break;
        pollfd pf{c, POLLOUT, 0};
        // A poll result of 0 means 300 ms passed with no handshake, so the queue is full. A
        // connect that finishes or fails wakes the poll and the loop tries again, at most 16
        // times; if none stalls, ok() stays false.
        if (poll(&pf, 1, 300) == 0) m_full = true;
    }
}

BlackHoleListener::~BlackHoleListener() {
    for (int c : m_fillers) close(c);
    if (m_fd >= 0) close(m_fd);
}

}  // namespace sim
