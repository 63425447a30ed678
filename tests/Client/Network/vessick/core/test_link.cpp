// Pooled links on the network pool over the loopback: opening, sending,
// callbacks, and deletion only after the pool has freed a released link.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "core/CIOCRSock.h"
#include "core/Global.h"
#include "platform/time.h"
#include "support/LoopbackPair.h"
#include "tools/sim/SimNet.h"
#include "wirrock/wirrock_test.h"

namespace {
CIOBase* FakeOwner() {
    static char owner;
    return reinterpret_cast<CIOBase*>(&owner);
}

// Polls cond for up to ms (real time).
template <class F>
bool WaitFor(F cond, int ms = 5000) {
    for (int i = 0; i < ms; ++i) {
        if (cond()) return true;
        usleep(1000);
    }
    return cond();
}

class ProbeLink : public CIOCRSock {
public:
    explicit ProbeLink(std::atomic<int>* deleted = nullptr) : m_deleted(deleted) {}
    ~ProbeLink() override {
        if (m_deleted) ++*m_deleted;
    }
    void ProcRecvData(const char* data, int length, int extra) override {
        int n = std::min(length, static_cast<int>(sizeof m_last));
        memcpy(m_last, data, n);
        m_lastLength = length;
        m_fromPeer = IsFromPeer(extra);
        ++m_recvCount;
    }
    void OnDisConn() override {
        m_connAtDisconnect = GetConnId();
        ++m_disconnects;
    }
    char m_last[256] = {};
    std::atomic<int> m_lastLength{0};
    std::atomic<bool> m_fromPeer{false};
    std::atomic<int> m_recvCount{0};
    std::atomic<int> m_disconnects{0};
    std::atomic<WIRROCK_CONNID> m_connAtDisconnect{0};

private:
    std::atomic<int>* m_deleted;
};

// A plain UDP socket on 127.0.0.1 and an ephemeral port.
struct UdpPeer {
    UdpPeer() {
        fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    }
    ~UdpPeer() { close(fd); }
    // One datagram within ms; its length or -1.
    int Recv(char* buf, int size, sockaddr_in* from, int ms = 5000) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) return -1;
        socklen_t len = sizeof *from;
        return static_cast<int>(recvfrom(fd, buf, size, 0, reinterpret_cast<sockaddr*>(from), &len));
    }
    void SendTo(const sockaddr_in& to, const void* data, int n) {
        sendto(fd, data, n, MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
    int fd;
    sockaddr_in addr{};
};

int SendText(CIOCRSock* link, const char* text) {
    WIRROCK_NETIOBUF* buf = nullptr;
    if (WIRROCK_GetNetIOBuffer(&buf) != 0) return -1;
    size_t n = strlen(text);
    memcpy(buf->data, text, n);
    buf->length = static_cast<uint16_t>(n);
    return link->SendData(buf);
}

class LinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        WIRROCK_Initialize();
        ASSERT_EQ(WIRROCK_StartWirrock(128, 2000), 0);
        WIRROCK_TestSetUdpBindAddress(htonl(INADDR_LOOPBACK));
    }
    void TearDown() override {
        WIRROCK_TestRefuseSends(0);
        WIRROCK_StopWirrock();
        WIRROCK_UnInitialize();
        SetTickTestOffset(0);
    }
};
}  // namespace

TEST_F(LinkTest, NewLinkAndOwnerReference) {
    ProbeLink link;
    EXPECT_EQ(link.GetRefCount(), 0);
    EXPECT_EQ(link.IsFreed(), 1);
    EXPECT_EQ(link.IsTcp(), 1);
    EXPECT_EQ(link.GetConnId(), 0);
    link.CloseConn();  // never opened: nothing to close
    EXPECT_EQ(link.GetConnId(), 0);

    link.SetOwner(FakeOwner());
    link.SetOwner(FakeOwner());  // the same owner again takes no second reference
    EXPECT_EQ(link.GetRefCount(), 1);
    EXPECT_EQ(link.GetOwner(), FakeOwner());
    link.SetOwner(nullptr);
    link.SetOwner(nullptr);
    EXPECT_EQ(link.GetRefCount(), 0);
    EXPECT_EQ(link.GetOwner(), nullptr);
}

TEST_F(LinkTest, UdpSendAndReceiveChecksTheSender) {
    ProbeLink link;
    ASSERT_EQ(link.OpenUdp(), 1);
    EXPECT_EQ(link.IsTcp(), 0);
    EXPECT_EQ(link.IsFreed(), 0);
    EXPECT_NE(link.GetConnId(), 0);

    UdpPeer peer, secondPort;
    link.SetPeerAddr(peer.addr);
    uint32_t before = link.GetLastSendTick();
    AddTickTestOffset(10);
    EXPECT_EQ(SendText(&link, "ping"), 1);
    EXPECT_NE(link.GetLastSendTick(), before);
    char buf[64];
    sockaddr_in linkAddr{};
    ASSERT_EQ(peer.Recv(buf, sizeof buf, &linkAddr), 4);
    EXPECT_EQ(memcmp(buf, "ping", 4), 0);

    peer.SendTo(linkAddr, "pong!", 5);
    ASSERT_TRUE(WaitFor([&] { return link.m_recvCount.load() == 1; }));
    EXPECT_EQ(link.m_lastLength.load(), 5);
    EXPECT_EQ(memcmp(link.m_last, "pong!", 5), 0);
    EXPECT_TRUE(link.m_fromPeer.load());

    // Another port of the peer's host counts as the peer; another address
    // does not.
    secondPort.SendTo(linkAddr, "x", 1);
    ASSERT_TRUE(WaitFor([&] { return link.m_recvCount.load() == 2; }));
    EXPECT_TRUE(link.m_fromPeer.load());
    ASSERT_TRUE(sim::SendFromOtherAddress(peer.fd, reinterpret_cast<const uint8_t*>("y"), 1, linkAddr));
    ASSERT_TRUE(WaitFor([&] { return link.m_recvCount.load() == 3; }));
    EXPECT_FALSE(link.m_fromPeer.load());

    link.CloseConn();
    EXPECT_EQ(link.GetConnId(), 0);
    ASSERT_TRUE(WaitFor([&] { return link.IsFreed() == 1; }));
}

TEST_F(LinkTest, RefusedSendFreesTheBuffer) {
    ProbeLink link;
    ASSERT_EQ(link.OpenUdp(), 1);
    UdpPeer peer;
    link.SetPeerAddr(peer.addr);
    WIRROCK_NETIOBUF* buf = nullptr;
    ASSERT_EQ(WIRROCK_GetNetIOBuffer(&buf), 0);
    buf->length = 3;
    WIRROCK_TestRefuseSends(1);
    EXPECT_EQ(link.SendData(buf), 0);
    // The link gave the buffer back already: a second free is refused.
    EXPECT_EQ(WIRROCK_FreeNetIOBuffer(buf), 1);
    EXPECT_EQ(link.SendData(nullptr), 0);
    link.CloseConn();
    ASSERT_TRUE(WaitFor([&] { return link.IsFreed() == 1; }));
}

TEST_F(LinkTest, TcpReceiveAndDisconnectWithoutOwner) {
    int client, server;
    ASSERT_TRUE(LoopbackTcpPair(&client, &server));
    ProbeLink link;
    ASSERT_EQ(link.OpenTcp(client), 1);
    EXPECT_EQ(link.IsTcp(), 1);
    WIRROCK_CONNID id = link.GetConnId();
    EXPECT_NE(id, 0);

    ASSERT_EQ(send(server, "hello", 5, MSG_NOSIGNAL), 5);
    ASSERT_TRUE(WaitFor([&] { return link.m_recvCount.load() >= 1; }));
    EXPECT_EQ(memcmp(link.m_last, "hello", 5), 0);

    EXPECT_EQ(SendText(&link, "back"), 1);
    char buf[8] = {};
    pollfd p{server, POLLIN, 0};
    ASSERT_GT(poll(&p, 1, 5000), 0);
    EXPECT_EQ(recv(server, buf, sizeof buf, 0), 4);

    // The peer goes: the subclass hears of it first, then the link closes.
    close(server);
    ASSERT_TRUE(WaitFor([&] { return link.IsFreed() == 1; }));
    EXPECT_EQ(link.m_disconnects.load(), 1);
    EXPECT_EQ(link.m_connAtDisconnect.load(), id);
    EXPECT_EQ(link.GetConnId(), 0);
    EXPECT_EQ(link.GetOwner(), nullptr);
}

TEST_F(LinkTest, FailedBindLeavesNoConnection) {
    int udp = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ProbeLink link;
    EXPECT_EQ(link.OpenTcp(udp), 0);
    EXPECT_EQ(link.GetConnId(), 0);
    // The pool lets go of the entry; the link may connect again then.
    ASSERT_TRUE(WaitFor([&] { return link.IsFreed() == 1; }));
    close(udp);  // still the caller's socket
}

TEST_F(LinkTest, DeletedOnlyAfterFreeCallbackAndNextSweep) {
    CGlobal global;
    std::atomic<int> deleted{0};
    auto* link = new ProbeLink(&deleted);
    link->SetOwner(FakeOwner());
    global.AddSock(link);
    ASSERT_EQ(link->OpenUdp(), 1);
    AddTickTestOffset(CGlobal::kSweepMs);
    global.Run();
    EXPECT_EQ(deleted.load(), 0);  // held by its owner

    // Released but the pool has not freed it yet: a count of 0 is not enough.
    auto* open = new ProbeLink(&deleted);
    global.AddSock(open);
    ASSERT_EQ(open->OpenUdp(), 1);
    EXPECT_EQ(open->GetRefCount(), 0);
    global.SweepSocks();
    EXPECT_EQ(deleted.load(), 0);
    open->CloseConn();
    ASSERT_TRUE(WaitFor([&] { return open->IsFreed() == 1; }));

    link->SetOwner(nullptr);
    EXPECT_EQ(link->GetRefCount(), 0);
    EXPECT_EQ(link->GetConnId(), 0);
    ASSERT_TRUE(WaitFor([&] { return link->IsFreed() == 1; }));
    // Freed, but the sweep waits for its 5000 ms.
    global.Run();
    EXPECT_EQ(deleted.load(), 0);
    AddTickTestOffset(CGlobal::kSweepMs);
    global.Run();
    EXPECT_EQ(deleted.load(), 2);
    EXPECT_EQ(global.PendingSockCount(), 0u);
}

// Links released while datagrams keep arriving, swept without pause: a link
// deleted while one of its callbacks still runs shows under the sanitizer.
TEST_F(LinkTest, StressReleaseUnderTraffic) {
    constexpr int kLinks = 24;
    constexpr int kRounds = 8;
    CGlobal global;
    std::atomic<int> deleted{0};
    std::mt19937 rng(12345);
    for (int round = 0; round < kRounds; ++round) {
        UdpPeer peer;
        std::vector<ProbeLink*> links;
        std::vector<sockaddr_in> ports;
        for (int i = 0; i < kLinks; ++i) {
            auto* l = new ProbeLink(&deleted);
            l->SetOwner(FakeOwner());
            global.AddSock(l);
            ASSERT_EQ(l->OpenUdp(), 1);
            l->SetPeerAddr(peer.addr);
            ASSERT_EQ(SendText(l, "hi"), 1);
            char buf[16];
            sockaddr_in from{};
            ASSERT_EQ(peer.Recv(buf, sizeof buf, &from), 2);
            links.push_back(l);
            ports.push_back(from);
        }
        // A TCP link per round whose peer goes while the owner lets it go.
        int client, server;
        ASSERT_TRUE(LoopbackTcpPair(&client, &server));
        auto* tcp = new ProbeLink(&deleted);
        tcp->SetOwner(FakeOwner());
        global.AddSock(tcp);
        ASSERT_EQ(tcp->OpenTcp(client), 1);

        std::atomic<bool> stop{false};
        std::thread blaster([&] {
            char data[512];
            memset(data, 0x5A, sizeof data);
            while (!stop) {
                for (const sockaddr_in& to : ports) peer.SendTo(to, data, sizeof data);
                send(server, data, sizeof data, MSG_NOSIGNAL | MSG_DONTWAIT);
            }
        });
        std::thread sweeper([&] {
            while (!stop) global.SweepSocks();
        });
        ASSERT_TRUE(WaitFor([&] {
            return std::all_of(links.begin(), links.end(), [](ProbeLink* l) { return l->m_recvCount > 0; });
        }));
        std::shuffle(links.begin(), links.end(), rng);
        for (size_t i = 0; i < links.size(); ++i) {
            links[i]->SetOwner(nullptr);
            if (i == links.size() / 2) {
                // The peer's end goes while the owner lets the link go; the
                // descriptor is closed once the sender thread is done with it.
                shutdown(server, SHUT_RDWR);
                tcp->SetOwner(nullptr);
            }
            if (i % 4 == 0) usleep(200);
        }
        int want = (round + 1) * (kLinks + 1);
        EXPECT_TRUE(WaitFor([&] { return deleted.load() == want; }, 10000)) << deleted.load() << " of " << want;
        stop = true;
        blaster.join();
        sweeper.join();
        close(server);
    }
    EXPECT_EQ(global.PendingSockCount(), 0u);
}
