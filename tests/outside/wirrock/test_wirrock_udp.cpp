// Network pool over loopback UDP: ephemeral listen socket, datagrams to a
// peer and back with the sender reported, refused destinations.
#include "wirrock_fixture.h"

namespace wt {
namespace {

using Udp = PoolTest;

struct PlainUdp {
    PlainUdp() {
        fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        // Reading the name back replaces port 0 in addr with the port bind chose; a peer address
        // still at port 0 is what the second test expects to be refused.
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    }
    ~PlainUdp() { close(fd); }
    // One datagram within 10 s, with its sender.
    std::string Recv(sockaddr_in* from) {
        pollfd pfd{fd, POLLIN, 0};
        if (poll(&pfd, 1, 10000) <= 0) return "<none>";
        // Larger than the biggest UDP payload over IPv4, 65507 bytes, so recvfrom cannot cut a
        // datagram short.
        char buf[70000];
        socklen_t len = sizeof *from;
        ssize_t r = recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(from), &len);
        return r < 0 ? "<error>" : std::string(buf, static_cast<size_t>(r));
    }
    int fd;
    sockaddr_in addr{};
};

// The buffer belongs to this function until the pool answers 0; on a refusal it is freed here, and
// the free must succeed. The bytes have to fit the pool buffer and a 16-bit length, as neither is
// checked.
int SendUdp(WIRROCK_CONNID id, const std::string& bytes, const sockaddr_in* to) {
    WIRROCK_NETIOBUF* b = nullptr;
    if (WIRROCK_GetNetIOBuffer(&b) != 0) return -1;
    std::memcpy(b->data, bytes.data(), bytes.size());
    b->length = static_cast<uint16_t>(bytes.size());
    int r = WIRROCK_SendUdpData(id, b, to);
    if (r != 0) {
        EXPECT_EQ(WIRROCK_FreeNetIOBuffer(b), 0);
    }
    return r;
}

TEST_F(Udp, DatagramsToAPeerAndBackWithTheSenderReported) {
    PlainUdp peer;
    Events& ev = NewEvents();
    WIRROCK_CONNID id = 0;
    ASSERT_EQ(WIRROCK_OpenUdpListen(&id), 0);
    ASSERT_NE(id, 0);
    Register(id, &ev);

    const std::string request = Pattern(676, 5);
    ASSERT_EQ(SendUdp(id, request, &peer.addr), 0);
    sockaddr_in from{};
    EXPECT_TRUE(peer.Recv(&from) == request);
    EXPECT_EQ(from.sin_addr.s_addr, htonl(INADDR_LOOPBACK)) << "the pool's UDP socket is not on the loopback";
    EXPECT_NE(from.sin_port, 0);
    // The peer can hold the datagram before the completion callback has run, so the count is
    // waited for. OnSent raises it after filling the vectors, so a count of 1 means the entry is
    // there.
    ASSERT_TRUE(WaitFor([&] { return ev.sendCount == 1; }));
    {
        std::lock_guard<std::mutex> lk(ev.mu);
        EXPECT_EQ(ev.sendExtras.front(), 676);
    }

    // Two answers arrive as two deliveries, with the peer as their sender.
    const std::string a1 = Pattern(252, 6), a2 = Pattern(480, 7);
    // The sender address that Recv stored is how the test learns the pool's port, since opening
    // the listener yields just an id.
    ASSERT_EQ(sendto(peer.fd, a1.data(), a1.size(), 0, reinterpret_cast<sockaddr*>(&from), sizeof from),
              static_cast<ssize_t>(a1.size()));
    ASSERT_EQ(sendto(peer.fd, a2.data(), a2.size(), 0, reinterpret_cast<sockaddr*>(&from), sizeof from),
              static_cast<ssize_t>(a2.size()));
    ASSERT_TRUE(WaitFor([&] { return ev.recvCount == 2; }));
    {
        std::lock_guard<std::mutex> lk(ev.mu);
        EXPECT_EQ(ev.recvSizes, (std::vector<int>{252, 480}));
        EXPECT_TRUE(ev.received == a1 + a2);
        EXPECT_EQ(static_cast<uint32_t>(ev.udpExtra), peer.addr.sin_addr.s_addr);
        EXPECT_EQ(ev.udpPort, peer.addr.sin_port);
    }

    EXPECT_EQ(WIRROCK_CloseUdpListen(id), 0);
    ASSERT_TRUE(WaitFor([&] { return ev.freeCount > 0; }));
    // Leaves a moment for a stray late callback, which would lengthen the order: one send, two
    // receives, one free, and no disconnect.
    std::this_thread::sleep_for(10ms);
    EXPECT_EQ(ev.Order(), "srrf");
    EXPECT_EQ(WIRROCK_CloseUdpListen(id), 1);
}

TEST_F(Udp, RefusedDestinationsAndKinds) {
    PlainUdp peer;
    Events& ev = NewEvents();
    WIRROCK_CONNID id = 0;
    ASSERT_EQ(WIRROCK_OpenUdpListen(&id), 0);
    Register(id, &ev);
    // Each copy spoils one field of a good address, so that field alone explains the refusal.
    sockaddr_in any = peer.addr;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    sockaddr_in noPort = peer.addr;
    noPort.sin_port = 0;
    EXPECT_NE(SendUdp(id, "x", &any), 0);
    EXPECT_NE(SendUdp(id, "x", &noPort), 0);
    EXPECT_NE(SendUdp(id, "x", nullptr), 0);
    // A UDP connection takes no TCP send and no socket, and the reverse.
    EXPECT_NE(SendBytes(id, "x"), 0);
    TcpPair p = MakePair();
    EXPECT_NE(WIRROCK_BindTcpConn(id, p.mine), 0);
    WIRROCK_CONNID tcpId = 0;
    ASSERT_EQ(WIRROCK_OpenConnect(&tcpId), 0);
    EXPECT_NE(SendUdp(tcpId, "x", &peer.addr), 0);
    EXPECT_EQ(WIRROCK_CloseConnect(tcpId), 0);
    EXPECT_EQ(WIRROCK_OpenUdpListen(nullptr), 1);
    EXPECT_EQ(WIRROCK_OpenConnect(nullptr), 1);
    close(p.mine);
    close(p.peer);
    EXPECT_EQ(WIRROCK_CloseUdpListen(id), 0);
    ASSERT_TRUE(WaitFor([&] { return ev.freeCount > 0; }));
    // A lone free shows that none of the refused calls led to a send or receive callback.
    EXPECT_EQ(ev.Order(), "f");
}

}  // namespace
}  // namespace wt
