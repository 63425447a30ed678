/*
 * Drives the socket layer over real loopback connections: waits that end by data, shutdown, stop
 * event or time-out, sends to a closed peer, and name lookups through a hook. Pair builds on
 * Listener, so one test holds both ends of a connection in a single process. Where one thread must
 * wake another, the test sleeps first so that the waiter is probably blocked, then triggers the
 * wake and joins.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

#include "platform/socket.h"
#include "platform/sync.h"

namespace {

// A TCP listener on 127.0.0.1 with an ephemeral port.
struct Listener {
    SOCKET fd = INVALID_SOCKET;
    uint16_t port = 0;
    Listener() {
        fd = SockCreate(SOCK_STREAM);
        sockaddr_in sa = SockAddrV4(htonl(INADDR_LOOPBACK), 0);
        socklen_t len = sizeof sa;
        // Port 0 lets the kernel choose, so getsockname has to read the number back. If a step
        // fails, port stays 0.
        if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 && listen(fd, 8) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) == 0)
            port = ntohs(sa.sin_port);
    }
    ~Listener() { SockClose(fd); }
};

// A connected pair over loopback: client and accepted side.
struct Pair {
    Listener l;
    SOCKET c = INVALID_SOCKET, a = INVALID_SOCKET;
    Pair() {
        c = SockCreate(SOCK_STREAM);
        sockaddr_in sa = SockAddrV4(htonl(INADDR_LOOPBACK), l.port);
        // The kernel completes the handshake from the listen backlog, so connect returns before
        // accept is called and one thread can do both. On failure a stays INVALID_SOCKET.
        if (SockConnect(c, &sa) == 0) a = accept(l.fd, nullptr, nullptr);
    }
    ~Pair() {
        SockClose(c);
        SockClose(a);
    }
};

long MsSince(std::chrono::steady_clock::time_point t) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t).count());
}

TEST(Socket, ShutdownWakesAWaiterInAnotherThread) {
    Pair p;
    ASSERT_NE(INVALID_SOCKET, p.a);
    int waited = -5;
    std::thread waiter([&] { waited = SockWait(p.c, 0, 10000); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto t0 = std::chrono::steady_clock::now();
    // Shutdown, unlike close, keeps the descriptor number taken while the other thread still waits
    // on it.
    EXPECT_EQ(0, SockShutdown(p.c));
    waiter.join();
    EXPECT_GT(waited, 0);
    // Well below the waiter's 10000 ms, so a wait that merely timed out would fail here.
    EXPECT_LT(MsSince(t0), 5000);
    char b;
    EXPECT_EQ(0, SockRecv(p.c, &b, 1));  // the owner then sees the end
}

TEST(Socket, StopEventEndsAWaitAsFailure) {
    Pair p;
    HANDLE stop = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    int waited = -5;
    int err = 0;
    std::thread waiter([&] {
        CSockStopScope scope(stop);
        waited = SockWait(p.c, 0, 10000);
        // errno belongs to the thread, so it must be copied inside the waiter.
        err = errno;
        EXPECT_TRUE(IsSockStopRequested());
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    SetEvent(stop);
    waiter.join();
    EXPECT_LT(waited, 0);
    EXPECT_EQ(ECANCELED, err);
    // The scope restored the former (no) event for this thread.
    EXPECT_EQ(nullptr, GetSockStopEvent());
    // The event is still set, yet this wait times out normally with 0, because no scope is active
    // on this thread.
    EXPECT_EQ(0, SockWait(p.c, 0, 10));
    CloseHandle(stop);
}

TEST(Socket, ZeroAddressIsRefused) {
    Listener l;
    SOCKET s = SockCreate(SOCK_STREAM);
    sockaddr_in any = SockAddrV4(0, l.port);  // Linux would reach 127.0.0.1:port
    EXPECT_EQ(-1, SockConnect(s, &any));
    EXPECT_EQ(ECONNREFUSED, errno);
    SockClose(s);
    SOCKET u = SockCreate(SOCK_DGRAM);
    EXPECT_EQ(-1, SockSendTo(u, "x", 1, &any));
    SockClose(u);
}

TEST(Socket, SendToAClosedPeerFailsWithoutSignal) {
    Pair p;
    SockClose(p.a);
    // Keeps the destructor of Pair from closing the same descriptor number a second time.
    p.a = INVALID_SOCKET;
    // Without MSG_NOSIGNAL the second or third send would raise SIGPIPE and end the test.
    std::vector<char> data(65536, 'x');
    ssize_t last = 0;
    // The first sends can succeed because the kernel buffers data before the peer's reset arrives;
    // the pauses give it time.
    for (int i = 0; i < 20 && last >= 0; ++i) {
        last = SockSend(p.c, data.data(), data.size());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_LT(last, 0);
    EXPECT_TRUE(errno == EPIPE || errno == ECONNRESET);
}

int FakeResolver(const char* name, uint32_t* out, void*) {
    if (std::strcmp(name, "zero.test") == 0) {
        *out = 0;
        return 0;
    }
    if (std::strcmp(name, "box.test") != 0) return 1;
    *out = inet_addr("127.0.0.9");
    return 0;
}

TEST(Socket, ResolverHook) {
    SetResolverHook(&FakeResolver, nullptr);
    uint32_t a = 1;
    EXPECT_EQ(0, ResolveIPv4("box.test", &a));
    EXPECT_EQ(inet_addr("127.0.0.9"), a);
    EXPECT_EQ(1, ResolveIPv4("other.test", &a));
    EXPECT_EQ(0u, a);
    EXPECT_EQ(1, ResolveIPv4("zero.test", &a));  // address 0 counts as unresolved
    EXPECT_EQ(1, ResolveIPv4("", &a));
    EXPECT_EQ(1, ResolveIPv4(nullptr, &a));
    SetResolverHook(nullptr, nullptr);
    // The system resolver for a dotted text (no lookup leaves the machine).
    EXPECT_EQ(0, ResolveIPv4("127.0.0.1", &a));
    EXPECT_EQ(htonl(INADDR_LOOPBACK), a);
}

TEST(Socket, WaitsOnDescriptorsAbove1024) {
    rlimit rl{};
    ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &rl));
    if (rl.rlim_max < 2100) GTEST_SKIP() << "descriptor limit too low";
    if (rl.rlim_cur < 2100) {
        // Raising the soft limit needs no privilege while it stays within rlim_max.
        rl.rlim_cur = 2100;
        ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &rl));
    }
    Pair p;
    // Both descriptors name the same connection, so what p.a sends is readable on 2000, a number
    // beyond what a select fd_set can hold.
    const int high = dup2(p.c, 2000);
    ASSERT_EQ(2000, high);
    EXPECT_EQ(0, SockWait(high, 0, 20));
    ASSERT_EQ(1, SockSend(p.a, "z", 1));
    EXPECT_GT(SockWait(high, 0, 2000), 0);
    EXPECT_GT(SockWait(high, 1, 2000), 0);
    SockClose(high);
}

}  // namespace
