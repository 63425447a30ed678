// Shared pieces of the network pool tests: a per-connection event recorder
// behind the four callbacks, loopback TCP pairs and bounded waits.
#pragma once
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/LoopbackPair.h"
#include "support/WaitFor.h"
#include "wirrock/wirrock.h"
#include "wirrock/wirrock_test.h"

namespace wt {

using namespace std::chrono_literals;

// What the pool told one connection, in order.
struct Events {
    std::mutex mu;
    std::string received;
    std::vector<int> recvSizes;
    std::vector<int> sendExtras;
    std::vector<std::string> sent;  // bytes of each completed send
    std::string order;              // r, s, d, f per callback
    int udpExtra = 0;
    uint16_t udpPort = 0;
    std::atomic<int> recvCount{0}, sendCount{0}, discCount{0}, freeCount{0};
    std::atomic<int> inCallback{0};
    std::atomic<bool> overlap{false}, afterFree{false};
    WIRROCK_CONNID id = 0;
    bool closeOnDisconnect = false;  // as the media links do
    int callbackSleepUs = 0;

    void Enter() {
        if (inCallback.fetch_add(1) != 0) overlap = true;
        if (freeCount.load() != 0) afterFree = true;
        if (callbackSleepUs) std::this_thread::sleep_for(std::chrono::microseconds(callbackSleepUs));
    }
    void Leave() { inCallback.fetch_sub(1); }
    std::string Order() {
        std::lock_guard<std::mutex> lk(mu);
        return order;
    }
    std::string Received() {
        std::lock_guard<std::mutex> lk(mu);
        return received;
    }
};

inline int OnRecv(const WIRROCK_NETIOBUF* b, int extra, void* user) {
    auto* ev = static_cast<Events*>(user);
    ev->Enter();
    {
        std::lock_guard<std::mutex> lk(ev->mu);
        ev->received.append(b->data, b->length);
        ev->recvSizes.push_back(b->length);
        ev->order += 'r';
        ev->udpExtra = extra;
        ev->udpPort = b->peerPort;
    }
    ++ev->recvCount;
    ev->Leave();
    return 0;
}

inline int OnSent(const WIRROCK_NETIOBUF* b, int extra, void* user) {
    auto* ev = static_cast<Events*>(user);
    ev->Enter();
    {
        std::lock_guard<std::mutex> lk(ev->mu);
        ev->sendExtras.push_back(extra);
        ev->sent.emplace_back(b->data, b->length);
        ev->order += 's';
    }
    ++ev->sendCount;
    ev->Leave();
    return 0;
}

inline void OnDisc(void* user) {
    auto* ev = static_cast<Events*>(user);
    ev->Enter();
    {
        std::lock_guard<std::mutex> lk(ev->mu);
        ev->order += 'd';
    }
    ++ev->discCount;
    if (ev->closeOnDisconnect) WIRROCK_CloseTcpConn(ev->id);
    ev->Leave();
}

inline void OnFree(void* user) {
    auto* ev = static_cast<Events*>(user);
    ev->Enter();
    {
        std::lock_guard<std::mutex> lk(ev->mu);
        ev->order += 'f';
    }
    ev->Leave();
    ++ev->freeCount;
}

inline void Register(WIRROCK_CONNID id, Events* ev) {
    ev->id = id;
    ASSERT_EQ(WIRROCK_SetConnRecvDataCB(id, ev, OnRecv), 0);
    ASSERT_EQ(WIRROCK_SetConnSendCompleteCB(id, ev, OnSent), 0);
    ASSERT_EQ(WIRROCK_SetConnDisConnectCB(id, ev, OnDisc), 0);
    ASSERT_EQ(WIRROCK_SetConnFreeConnectCB(id, ev, OnFree), 0);
}

// A connected loopback TCP pair: `mine` goes to the pool, `peer` stays a
// plain blocking socket.
struct TcpPair {
    int mine = -1;
    int peer = -1;
};

inline TcpPair MakePair() {
    TcpPair p;
    LoopbackTcpPair(&p.mine, &p.peer);
    return p;
}

// Opens a pool connection with the recorder and binds `fd` to it.
inline WIRROCK_CONNID OpenBound(int fd, Events* ev) {
    WIRROCK_CONNID id = 0;
    EXPECT_EQ(WIRROCK_OpenConnect(&id), 0);
    Register(id, ev);
    EXPECT_EQ(WIRROCK_BindTcpConn(id, fd), 0);
    return id;
}

// Reads exactly n bytes (or until EOF / 10 s without data).
inline std::string ReadN(int fd, size_t n) {
    std::string out;
    std::vector<char> buf(65536);
    while (out.size() < n) {
        pollfd pfd{fd, POLLIN, 0};
        if (poll(&pfd, 1, 10000) <= 0) break;
        ssize_t r = recv(fd, buf.data(), std::min(buf.size(), n - out.size()), 0);
        if (r <= 0) break;
        out.append(buf.data(), static_cast<size_t>(r));
    }
    return out;
}

// True when the peer sees the end of the stream within 10 s (after reading
// and dropping anything still on the way).
inline bool SeesEof(int fd) {
    char buf[4096];
    for (;;) {
        pollfd pfd{fd, POLLIN, 0};
        if (poll(&pfd, 1, 10000) <= 0) return false;
        ssize_t r = recv(fd, buf, sizeof buf, 0);
        if (r == 0) return true;
        if (r < 0) return errno == ECONNRESET;
    }
}

inline bool WriteAll(int fd, const std::string& data) {
    size_t off = 0;
    while (off < data.size()) {
        ssize_t w = send(fd, data.data() + off, data.size() - off, MSG_NOSIGNAL);
        if (w <= 0) return false;
        off += static_cast<size_t>(w);
    }
    return true;
}

inline std::string Pattern(size_t n, unsigned seed) {
    std::string s(n, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        s[i] = static_cast<char>(x >> 24);
    }
    return s;
}

// Fills a pool buffer with `bytes` and sends it; returns the pool's answer.
inline int SendBytes(WIRROCK_CONNID id, const std::string& bytes) {
    WIRROCK_NETIOBUF* b = nullptr;
    if (WIRROCK_GetNetIOBuffer(&b) != 0) return -1;
    std::memcpy(b->data, bytes.data(), bytes.size());
    b->length = static_cast<uint16_t>(bytes.size());
    int r = WIRROCK_SendTcpData(id, b);
    if (r != 0) WIRROCK_FreeNetIOBuffer(b);
    return r;
}

inline bool FdOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

// Starts the pool for each test and stops it after.
class PoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        WIRROCK_TestSetUdpBindAddress(htonl(INADDR_LOOPBACK));
        ASSERT_EQ(WIRROCK_Initialize(), 0);
        ASSERT_EQ(WIRROCK_StartWirrock(128, 2000), 0);
    }
    void TearDown() override {
        EXPECT_EQ(WIRROCK_StopWirrock(), 0);
        EXPECT_EQ(WIRROCK_UnInitialize(), 0);
        WIRROCK_TestRecordSends(0);
        WIRROCK_TestRefuseSends(0);
    }
    // Recorders live until the pool has stopped, so a test that fails
    // half-way never leaves callbacks pointing at a dead recorder.
    Events& NewEvents() {
        m_events.emplace_back(new Events);
        return *m_events.back();
    }

private:
    std::vector<std::unique_ptr<Events>> m_events;
};

}  // namespace wt
