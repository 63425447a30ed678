/*
 * Runs the UDP request and answer exchange against a simulated server whose reply is scripted per
 * test. Exchange sends one request on a new socket and gathers the return code, status and body,
 * and most tests judge that result or what the server recorded. The answer body is allocated by
 * the call and released by the caller with free. The time-out test moves a tick offset shared by
 * the whole process, so it has to be put back to 0 before other tests run. The last test looks
 * only at how client sockets get their ports.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <set>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <sys/socket.h>

#include "NetTestUtil.h"
#include "net/SockHelper.h"
#include "net/UdpRequest.h"
#include "platform/time.h"
#include "tools/sim/SimDirServer.h"
#include "tools/sim/SimNet.h"

namespace {

// The starting values differ from what a finished exchange reports, so an output left unwritten
// shows up in the checks.
struct Result {
    int rc = -1;
    uint8_t status = 0xEE;
    std::string body;
    int length = -1;
    bool bodyNull = true;
};

Result Exchange(sim::DirServer& server, const std::string& payload = "ping") {
    SOCKET s = INVALID_SOCKET;
    EXPECT_EQ(0, CreateUdpSock(&s));
    sockaddr_in to = Loopback(server.udpPort());
    Result r;
    // A non-null start value that must never be read or freed: the call has to replace it, with
    // null on failure or a real buffer on success.
    uint8_t* body = reinterpret_cast<uint8_t*>(1);
    // Sends main command 4 with sub command 0x20 and sequence 0x4321, and accepts only an answer
    // with sub command 0x21.
    r.rc = UdpRequestAnswer(s, "SESSION-1", 4, 0x20, 0x4321, payload.data(), static_cast<int>(payload.size()), 0x21,
                            &r.status, &body, &r.length, &to);
    r.bodyNull = body == nullptr;
    if (body) {
        r.body.assign(reinterpret_cast<char*>(body), static_cast<size_t>(r.length));
        std::free(body);
    }
    CloseSock(s);
    return r;
}

TEST(UdpRequest, AnswersAndMalformedAnswers) {
    // The total length in the header decides the body size: with 4 bytes sent and a total of 50,
    // the body is 50 - 48 = 2 bytes, "ab". A total above what arrived (100 claimed, 60 received)
    // or below the 48-byte header is refused. An answer from another port of the same address is
    // accepted.
    const struct {
        const char* name;
        sim::UdpAction action;
        int rc;
        std::string body;
    } cases[] = {
        {"right answer", [] { sim::UdpAction a; a.status = 7; a.body = {'o', 'k', '!'}; return a; }(), 0, "ok!"},
        {"empty body", [] { sim::UdpAction a; a.status = 7; return a; }(), 0, ""},
        {"late answer", [] { sim::UdpAction a; a.status = 7; a.body = {'l'}; a.delayMs = 300; return a; }(), 0, "l"},
        {"answer from another port of the server",
         [] { sim::UdpAction a; a.status = 7; a.body = {'o', 'k'}; a.from = sim::Sender::OtherPort; return a; }(), 0, "ok"},
        {"answer from another address first",
         [] {
             // This first packet has a matching header, so only its source address can rule it
             // out. It must be skipped without ending the exchange, and the body "ok" shows that
             // the later packet was used.
             sim::UdpAction a;
             a.status = 7;
             a.body = {'o', 'k'};
             sim::Cmd c;
             c.main = 4;
             c.sub = 0x21;
             c.status = 7;
             a.firstFromOtherAddress = sim::EncodeCmdPacket(c, {'x', 'x'});
             return a;
         }(), 0, "ok"},
        {"total length shorter than received",
         [] { sim::UdpAction a; a.status = 7; a.body = {'a', 'b', 'c', 'd'}; a.totalOverride = 50; return a; }(), 0, "ab"},
        {"wrong sub command", [] { sim::UdpAction a; a.subDelta = 2; return a; }(), 1, ""},
        {"wrong main command", [] { sim::UdpAction a; a.mainOverride = 5; return a; }(), 1, ""},
        {"short datagram", [] { sim::UdpAction a; a.useRaw = true; a.raw = sim::Bytes(20, '#'); return a; }(), 1, ""},
        {"total length past the datagram",
         [] { sim::UdpAction a; a.body = sim::Bytes(52, 'x'); a.truncateTo = 60; return a; }(), 1, ""},
        {"total length under 48", [] { sim::UdpAction a; a.body = {'x'}; a.totalOverride = 40; return a; }(), 1, ""},
    };
    for (const auto& c : cases) {
        sim::DirServer server;
        ASSERT_TRUE(server.ok());
        server.SetUdpScript([&](const sim::Request&) { return c.action; });
        const auto t0 = std::chrono::steady_clock::now();
        Result r = Exchange(server);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
        EXPECT_EQ(c.rc, r.rc) << c.name;
        // Every answer, good or bad, ends the exchange without waiting out the 10 s.
        EXPECT_LT(ms.count(), 5000) << c.name;
        if (c.rc == 0) {
            EXPECT_EQ(7, r.status) << c.name;
            EXPECT_EQ(c.body, r.body) << c.name;
            // Success gives a non-null body even when its length is 0, so the caller has a buffer
            // to free in that case too.
            EXPECT_FALSE(r.bodyNull) << c.name;
        } else {
            EXPECT_TRUE(r.bodyNull) << c.name;
            EXPECT_EQ(0, r.length) << c.name;
        }
    }
}

TEST(UdpRequest, RequestAsTheServerSeesIt) {
    sim::DirServer server;
    Result r = Exchange(server, "payload-bytes");
    ASSERT_EQ(0, r.rc);
    auto reqs = server.UdpRequests();
    ASSERT_EQ(1u, reqs.size());
    const sim::Request& q = reqs[0];
    // 48 header bytes and 13 payload bytes make 61, which is also the total stored in the header.
    EXPECT_EQ(61u, q.raw.size());
    EXPECT_EQ('#', q.head.magic);
    EXPECT_EQ(8, q.head.mark);
    EXPECT_EQ(4, q.head.main);
    EXPECT_EQ(0x20, q.head.sub);
    EXPECT_EQ(0x4321, q.head.seq);
    EXPECT_EQ(61u, q.head.total);
    EXPECT_EQ("SESSION-1", q.head.session);
    // Over UDP the flags byte stays 0, unlike the TCP header with its bit 3.
    EXPECT_EQ(0, q.head.flags);
    EXPECT_EQ("payload-bytes", std::string(q.body.begin(), q.body.end()));

    // A payload over 1412 bytes is refused before anything is sent.
    SOCKET s;
    ASSERT_EQ(0, CreateUdpSock(&s));
    sockaddr_in to = Loopback(server.udpPort());
    // 1412 payload bytes and the 48-byte header make 1460, so 1413 is the first size refused. The
    // length preset to 5 must come back as 0.
    std::string big(1413, 'b');
    uint8_t st;
    uint8_t* body = nullptr;
    int len = 5;
    EXPECT_EQ(1, UdpRequestAnswer(s, "x", 1, 1, 0, big.data(), 1413, 2, &st, &body, &len, &to));
    EXPECT_EQ(nullptr, body);
    EXPECT_EQ(0, len);
    CloseSock(s);
    sim::SleepMs(50);
    // Still the one request from the exchange above, so the oversized one never reached the
    // server.
    EXPECT_EQ(1u, server.UdpRequests().size());
}

TEST(UdpRequest, SilenceTimesOut) {
    sim::DirServer server;
    server.SetUdpScript([](const sim::Request&) {
        sim::UdpAction a;
        a.drop = true;
        return a;
    });
    // Jump the tick over the answer time instead of sleeping 10 s.
    std::atomic<bool> done{false};
    // Waits until the server has the request before moving the tick. Moved earlier, the offset
    // could already be part of the start time and the wait would not be shortened. 11000 ms is
    // just past the 10 s limit.
    std::thread jumper([&] {
        for (int i = 0; i < 100 && !done; ++i) {
            sim::SleepMs(100);
            if (!server.UdpRequests().empty()) {
                AddTickTestOffset(11000);
                break;
            }
        }
    });
    Result r = Exchange(server);
    done = true;
    jumper.join();
    // Reset only after the join, or the other thread could still add its offset afterwards.
    SetTickTestOffset(0);
    EXPECT_EQ(1, r.rc);
    EXPECT_TRUE(r.bodyNull);
}

TEST(UdpRequest, ByNameAndUnknownName) {
    sim::DirServer server;
    TestResolver names;
    names.Add("dir.test", "127.0.0.1");
    SOCKET s;
    ASSERT_EQ(0, CreateUdpSock(&s));
    uint8_t st = 0;
    uint8_t* body = nullptr;
    int len = 0;
    EXPECT_EQ(0, UdpRequestAnswerByName(s, "x", 1, 1, 0, nullptr, 0, 2, &st, &body, &len, "dir.test", server.udpPort()));
    std::free(body);
    // The first buffer is freed, so the pointer is cleared before it is passed in again.
    body = nullptr;
    EXPECT_EQ(1, UdpRequestAnswerByName(s, "x", 1, 1, 0, nullptr, 0, 2, &st, &body, &len, "nowhere.test",
                                        server.udpPort()));
    EXPECT_EQ(nullptr, body);
    CloseSock(s);
    // Only the known name led to a packet; the unknown one failed before sending.
    EXPECT_EQ(1u, server.UdpRequests().size());
}

// Client sockets that all carried SO_REUSEADDR were handed shared ephemeral
// ports by the kernel, so one socket's answers reached another.
TEST(UdpSock, ClientSocketsGetPortsOfTheirOwn) {
    constexpr int kCount = 400;
    std::vector<SOCKET> socks;
    std::set<uint16_t> ports;
    const char byte = 0;
    for (int i = 0; i < kCount; ++i) {
        SOCKET s = INVALID_SOCKET;
        ASSERT_EQ(0, CreateUdpSock(&s));
        // Preset to -1 so that the 0 checked below must come from getsockopt.
        int on = -1;
        socklen_t len = sizeof on;
        ASSERT_EQ(0, getsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, &len));
        EXPECT_EQ(on, 0);
        // An unbound UDP socket gets its port on the first send, so a byte is sent before
        // getsockname is asked. Whether anything listens on the target port does not matter.
        const sockaddr_in to = Loopback(9);
        (void)sendto(s, &byte, 1, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        sockaddr_in me{};
        // getsockopt stored the size of an int here, too small for an address, so it is set again.
        len = sizeof me;
        ASSERT_EQ(0, getsockname(s, reinterpret_cast<sockaddr*>(&me), &len));
        ports.insert(ntohs(me.sin_port));
        // The sockets stay open until the count is checked; a closed one would free its port for a
        // later socket and give a false duplicate.
        socks.push_back(s);
    }
    EXPECT_EQ(ports.size(), static_cast<size_t>(kCount));
    for (SOCKET s : socks) CloseSock(s);
}

}  // namespace
