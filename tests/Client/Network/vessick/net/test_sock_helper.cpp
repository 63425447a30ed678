/*
 * Exercises the socket helpers and the choice of server address against local simulated servers.
 * The first tests cover connecting, name lookup, sending and receiving; the later ones turn an
 * encoded address record into an ordered candidate list and walk such a list until one connects.
 * Names are answered by a TestResolver that lives as long as the test, so no outside lookup is
 * needed. Sockets are often preset to 123, so a helper that forgets to store INVALID_SOCKET on
 * failure is caught. The server's connection count shows attempts that return codes alone would
 * hide.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "NetTestUtil.h"
#include "base/ThreadBase.h"
#include "net/SockHelper.h"
#include "net/SvrAddr.h"
#include "tools/sim/SimCodec.h"
#include "tools/sim/SimDirServer.h"
#include "tools/sim/SimNet.h"

namespace {

using Clock = std::chrono::steady_clock;
long MsSince(Clock::time_point t) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

TEST(SockHelper, ConnectOutcomes) {
    sim::DirServer server;
    ASSERT_TRUE(server.ok());
    sim::RefusingPort refusing;
    TestResolver names;
    names.Add("dir.test", "127.0.0.1");

    SOCKET s = 123;
    sockaddr_in good = Loopback(server.tcpPort());
    ASSERT_EQ(0, ConnectTcpTimeout(&s, &good, 2000));
    EXPECT_NE(INVALID_SOCKET, s);
    EXPECT_EQ(0, CloseSock(s));
    EXPECT_EQ(1, CloseSock(INVALID_SOCKET));

    s = 123;
    sockaddr_in closed = Loopback(refusing.port());
    EXPECT_EQ(1, ConnectTcpTimeout(&s, &closed, 2000));
    EXPECT_EQ(INVALID_SOCKET, s);

    ASSERT_EQ(0, ConnectTcpByName(&s, "dir.test", server.tcpPort(), 2000));
    CloseSock(s);

    // An unknown name gives address 0, which must not reach the local host.
    s = 123;
    EXPECT_EQ(1, ConnectTcpByName(&s, "nowhere.test", server.tcpPort(), 2000));
    EXPECT_EQ(INVALID_SOCKET, s);
    // Gives a stray connection time to show up in the server's count before it is read. The name
    // lookup failed but the port was a live one, so a connect to address 0 could have reached this
    // server.
    sim::SleepMs(100);
    EXPECT_EQ(2, server.TcpConnections());  // the address and the known name, nothing more

    uint32_t addr = 77;
    EXPECT_EQ(1, GetHostAddr("nowhere.test", &addr));
    EXPECT_EQ(0, GetHostAddr("dir.test", &addr));
    // The address comes back in network byte order, hence the htonl.
    EXPECT_EQ(htonl(INADDR_LOOPBACK), addr);
}

TEST(SockHelper, BlackHoleTimesOutAndClosesTheSocket) {
    // The listener takes a port but lets no connect finish, so only the 200 ms limit can end this
    // call.
    sim::BlackHoleListener hole;
    ASSERT_TRUE(hole.ok());
    SOCKET s = 123;
    sockaddr_in sa = Loopback(hole.port());
    EXPECT_EQ(1, ConnectTcpTimeout(&s, &sa, 200));
    EXPECT_EQ(INVALID_SOCKET, s);
}

TEST(SockHelper, SendAndReceiveWithTimeouts) {
    sim::DirServer server;
    sim::TcpAction reply;
    reply.bytes = sim::BlockReply(1, 2, 0, 0, sim::Bytes(100, 'r'));
    server.SetTcpScript([&](const sim::Request&) { return reply; });
    SOCKET s;
    sockaddr_in sa = Loopback(server.tcpPort());
    ASSERT_EQ(0, ConnectTcpTimeout(&s, &sa, 2000));
    // A length of 0 returns 0 at once as a count of bytes sent, not as an error.
    EXPECT_EQ(0, SendTimeout(s, "x", 0, 100));
    sim::Bytes req = sim::EncodeCmdPacket(sim::Cmd{}, sim::Bytes(10, 'q'));
    EXPECT_EQ(static_cast<int>(req.size()), SendTimeout(s, req.data(), static_cast<int>(req.size()), 1000));
    uint8_t buf[256];
    size_t got = 0;
    // TCP may deliver the reply in pieces, so reads are added up until the 48-byte header and the
    // 100-byte body are in: 148 bytes. With 200 ms for a read, 50 rounds bound the wait at about
    // 10 s.
    for (int i = 0; i < 50 && got < 148; ++i) {
        int n = RecvTimeout(s, buf + got, static_cast<int>(sizeof buf - got), 200);
        if (n > 0) got += static_cast<size_t>(n);
    }
    EXPECT_EQ(148u, got);
    EXPECT_EQ(0, RecvTimeout(s, buf, sizeof buf, 50));  // nothing more: time-out
    CloseSock(s);
}

struct CandidateCase {
    const char* name;
    sim::AddrRecord rec;
    const char* wanted;
    std::vector<std::string> want;
};

TEST(SvrAddr, CandidateTable) {
    const std::string lan128(128, 'L');
    const std::string c32(32, 'C');
    auto rec = [](std::string lan, std::string further, std::string c1, std::string c2) {
        sim::AddrRecord r;
        r.lan = std::move(lan);
        r.further = std::move(further);
        r.client1 = std::move(c1);
        r.client2 = std::move(c2);
        return r;
    };
    // The expected order is first client, second client, further address, then LAN, with the
    // wanted address brought to the front if it is in the list. A repeated client or further
    // address is dropped, and the further address counts only when there is a second client. The
    // LAN is dropped only if it equals the first client: LAN B with clients A and B gives A, B, B.
    // Empty strings are kept for the first client and the LAN.
    std::vector<CandidateCase> cases = {
        {"same client twice, wanted LAN", rec("lan", "", "A", "A"), "lan", {"lan", "A"}},
        {"three clients, empty LAN", rec("", "C", "A", "B"), nullptr, {"A", "B", "C", ""}},
        {"wanted not in list", rec("lan", "", "A", "B"), "Z", {"A", "B", "lan"}},
        {"wanted is first", rec("lan", "", "A", "B"), "A", {"A", "B", "lan"}},
        {"wanted second moves to front", rec("lan", "", "A", "B"), "B", {"B", "A", "lan"}},
        {"LAN equals first", rec("A", "", "A", ""), nullptr, {"A"}},
        {"LAN duplicates second", rec("B", "", "A", "B"), nullptr, {"A", "B", "B"}},
        {"further without a second", rec("lan", "C", "A", ""), nullptr, {"A", "lan"}},
        {"further equals second", rec("lan", "B", "A", "B"), nullptr, {"A", "B", "lan"}},
        {"further equals first", rec("lan", "A", "A", "B"), nullptr, {"A", "B", "lan"}},
        {"empty first client", rec("lan", "", "", ""), nullptr, {"", "lan"}},
        {"client field full, no terminator", rec("lan", "", c32, ""), nullptr, {c32, "lan"}},
    };
    // A LAN text of 128 characters fills its area with no terminator, so the reader has to stop at
    // the end of the area by itself.
    sim::AddrRecord full = rec(lan128, "", "A", "B");
    full.lanUnterminated = true;
    cases.push_back({"LAN fills its area", full, nullptr, {"A", "B", lan128}});
    // This case and the next fix the limit from both sides: a further address of one character is
    // still found after a LAN of 62 characters, but not after one of 63.
    sim::AddrRecord longLan = rec(std::string(63, 'M'), "F", "A", "B");
    cases.push_back({"LAN of 63 leaves no room for further", longLan, nullptr, {"A", "B", std::string(63, 'M')}});
    sim::AddrRecord lan62 = rec(std::string(62, 'M'), "F", "A", "B");
    cases.push_back({"LAN of 62, further of one", lan62, nullptr, {"A", "B", "F", std::string(62, 'M')}});

    for (const auto& c : cases) {
        const sim::Bytes wire = sim::EncodeAddrRecord(c.rec);
        // The reader gets a bare pointer with no length, so the size must be right before it is
        // called.
        ASSERT_EQ(kMediaServerRecordSize, wire.size());
        MediaServerRecord r = ReadMediaServerRecord(wire.data());
        // The old entry must be gone afterwards, which shows that the builder replaces the list
        // and does not append to it.
        std::vector<std::string> list = {"stale"};
        BuildSvrAddrCandidates(list, r, c.wanted);
        EXPECT_EQ(c.want, list) << c.name;
    }
}

TEST(SvrAddr, RecordFields) {
    sim::AddrRecord a;
    a.lan = "10.0.0.1";
    a.client1 = "host.example";
    a.port = 6605;
    a.secondPort = 0x1234;
    a.version = 0x0709;
    const sim::Bytes wire = sim::EncodeAddrRecord(a);
    MediaServerRecord r = ReadMediaServerRecord(wire.data());
    EXPECT_EQ(6605, GetRecordPort(r));
    EXPECT_EQ(0x1234, GetRecordSecondPort(r));
    EXPECT_EQ(0x0709, GetRecordServerVersion(r));
    EXPECT_EQ("10.0.0.1", GetRecordLanIP(r));
    EXPECT_EQ("host.example", GetRecordClientIP(r));
    uint8_t back[kMediaServerRecordSize];
    // Writing the record back must give the same bytes, including the parts that no getter above
    // looks at.
    WriteMediaServerRecord(r, back);
    EXPECT_EQ(0, std::memcmp(back, wire.data(), sizeof back));
}

TEST(SvrAddr, WalkSkipsRefusingCandidates) {
    sim::DirServer server;
    TestResolver names;
    names.Add("refuse.test", "127.0.0.2");  // nothing listens there on any port
    names.Add("good.test", "127.0.0.1");
    SOCKET s = 123;
    EXPECT_EQ(0, ConnectToCandidates(&s, {"refuse.test", "unknown.test", "good.test"}, server.tcpPort(),
                                     static_cast<CThreadBase*>(nullptr)));
    EXPECT_NE(INVALID_SOCKET, s);
    CloseSock(s);
    // The client's connect can return before the server has counted it, so the count is polled for
    // up to about 500 ms.
    for (int i = 0; i < 50 && server.TcpConnections() < 1; ++i) sim::SleepMs(10);
    EXPECT_EQ(1, server.TcpConnections());

    EXPECT_EQ(1, ConnectToCandidates(&s, {}, server.tcpPort(), static_cast<CThreadBase*>(nullptr)));
    EXPECT_EQ(1, ConnectToCandidates(&s, {"refuse.test"}, server.tcpPort(), static_cast<CThreadBase*>(nullptr)));
    // The socket variable still held the number of the closed socket, so a failed walk must
    // overwrite it.
    EXPECT_EQ(INVALID_SOCKET, s);
}

TEST(SvrAddr, StopEndsTheWalkAtOnce) {
    sim::BlackHoleListener hole;
    ASSERT_TRUE(hole.ok());
    sim::DirServer server;
    TestResolver names;
    names.Add("hole.test", "127.0.0.1");

    // A stop set before the walk: no connect is tried.
    CThreadBase owner;
    SetEvent(owner.GetStopEvent());
    SOCKET s = 123;
    // The port belongs to a server that would accept, so a count of 0 below proves that no connect
    // was made.
    EXPECT_EQ(1, ConnectToCandidates(&s, {"hole.test"}, server.tcpPort(), &owner));
    EXPECT_EQ(INVALID_SOCKET, s);
    sim::SleepMs(50);
    EXPECT_EQ(0, server.TcpConnections());

    // A stop during a black-holed connect ends the walk well before the
    // 5000 ms connect time-out, and the later candidates are not tried.
    ResetEvent(owner.GetStopEvent());
    std::thread stopper([&] {
        sim::SleepMs(200);
        SetEvent(owner.GetStopEvent());
    });
    const auto t0 = Clock::now();
    // Three full time-outs would take 15 s. Ending under 4000 ms shows that the stop breaks into
    // the first connect and does not wait for the gap between candidates.
    const int rc = ConnectToCandidates(&s, {"hole.test", "hole.test", "hole.test"}, hole.port(), &owner);
    const long ms = MsSince(t0);
    stopper.join();
    EXPECT_EQ(1, rc);
    EXPECT_EQ(INVALID_SOCKET, s);
    EXPECT_LT(ms, 4000);
}

}  // namespace
