// Network pool over loopback TCP: adopted sockets, ordered sends, the four
// callbacks and when they come, refused binds and sends, stop.
#include <time.h>

#include <cstddef>

#include "wirrock_fixture.h"

namespace wt {
namespace {

using Tcp = PoolTest;

// Runs without the fixture and without a start: buffers can be taken and given back on their own.
TEST(WirrockBuffers, DescriptorLayoutAndOwnership) {
    // The layout for 8-byte pointers: the pointer fills bytes 0 to 7, the two 16-bit counts follow
    // at 8 and 10, and padding brings the size to 16.
    EXPECT_EQ(sizeof(WIRROCK_NETIOBUF), 16u);
    EXPECT_EQ(offsetof(WIRROCK_NETIOBUF, data), 0u);
    EXPECT_EQ(offsetof(WIRROCK_NETIOBUF, capacity), 8u);
    EXPECT_EQ(offsetof(WIRROCK_NETIOBUF, length), 10u);

    WIRROCK_NETIOBUF* a = nullptr;
    WIRROCK_NETIOBUF* b = nullptr;
    ASSERT_EQ(WIRROCK_GetNetIOBuffer(&a), 0);
    ASSERT_EQ(WIRROCK_GetNetIOBuffer(&b), 0);
    ASSERT_NE(a, b);
    EXPECT_GE(a->capacity, 8192);
    EXPECT_EQ(a->length, 0);
    std::memset(a->data, 0x5a, a->capacity);  // the whole area is writable
    EXPECT_EQ(WIRROCK_FreeNetIOBuffer(a), 0);
    EXPECT_EQ(WIRROCK_FreeNetIOBuffer(a), 1) << "double free accepted";
    EXPECT_EQ(WIRROCK_FreeNetIOBuffer(b), 0);

    WIRROCK_NETIOBUF foreign{};
    // A descriptor that the pool did not hand out is refused like a null one, even though its type
    // is right.
    EXPECT_EQ(WIRROCK_FreeNetIOBuffer(&foreign), 1);
    EXPECT_EQ(WIRROCK_FreeNetIOBuffer(nullptr), 1);
    EXPECT_EQ(WIRROCK_GetNetIOBuffer(nullptr), 1);
    EXPECT_EQ(WIRROCK_UnInitialize(), 0);
}

TEST_F(Tcp, ReceivesTheStreamInOrderInReadsOfAtMost65535) {
    TcpPair p = MakePair();
    ASSERT_GE(p.peer, 0);
    Events& ev = NewEvents();
    WIRROCK_CONNID id = OpenBound(p.mine, &ev);
    const std::string data = Pattern(3 * 1024 * 1024 + 17, 1);
    // Writes from a thread of its own, because three megabytes may not fit into the socket buffers
    // and the write would then block until the pool reads.
    std::thread writer([&] { EXPECT_TRUE(WriteAll(p.peer, data)); });
    ASSERT_TRUE(WaitFor([&] { return ev.Received().size() >= data.size(); }, 20000));
    writer.join();
    // Compared inside EXPECT_TRUE, so that a mismatch does not print megabytes of data.
    EXPECT_TRUE(ev.Received() == data);
    {
        std::lock_guard<std::mutex> lk(ev.mu);
        for (int n : ev.recvSizes) {
            EXPECT_GT(n, 0);
            // With this limit the 3145745 bytes need at least 49 receives, since 48 full ones
            // carry 3145680.
            EXPECT_LE(n, 65535);
        }
    }
    // The owner's close: the free only, no disconnect.
    ASSERT_EQ(WIRROCK_CloseTcpConn(id), 0);
    ASSERT_TRUE(WaitFor([&] { return ev.freeCount > 0; }));
    // The end of stream shows that the pool closed the socket it had adopted.
    EXPECT_TRUE(SeesEof(p.peer));
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(ev.discCount.load(), 0);
    EXPECT_EQ(ev.freeCount.load(), 1);
    EXPECT_EQ(ev.Order().back(), 'f');
    EXPECT_FALSE(ev.overlap.load());
    EXPECT_FALSE(ev.afterFree.load());
    close(p.peer);
}

TEST_F(Tcp, SendsGoOutInOrderWithOneCompletionEachAndThePoolFreesThem) {
    TcpPair p = MakePair();
    ASSERT_GE(p.peer, 0);
    Events& ev = NewEvents();
    WIRROCK_CONNID id = OpenBound(p.mine, &ev);
    std::string expect;
    std::vector<int> sizes;
    std::vector<WIRROCK_NETIOBUF*> accepted;
    for (int i = 0; i < 300; ++i) {
        // Lengths jump about but stay within 1 and the buffer size: 1 for i = 0, then 978 for i =
        // 1. An empty send does not occur.
        int n = 1 + (i * 977) % WIRROCK_NETIOBUF_SIZE;
        std::string bytes = Pattern(n, 100 + i);
        WIRROCK_NETIOBUF* b = nullptr;
        ASSERT_EQ(WIRROCK_GetNetIOBuffer(&b), 0);
        std::memcpy(b->data, bytes.data(), n);
        b->length = static_cast<uint16_t>(n);
        ASSERT_EQ(WIRROCK_SendTcpData(id, b), 0);
        // From here on the buffer is the pool's. The pointer is kept just to check below that it
        // can no longer be freed.
        accepted.push_back(b);
        expect += bytes;
        sizes.push_back(n);
    }
    EXPECT_TRUE(ReadN(p.peer, expect.size()) == expect);
    ASSERT_TRUE(WaitFor([&] { return ev.sendCount >= 300; }));
    {
        std::lock_guard<std::mutex> lk(ev.mu);
        // One comparison covers both number and order: the completions report the lengths in the
        // order of the sends.
        EXPECT_EQ(ev.sendExtras, sizes);
        ASSERT_EQ(ev.sent.size(), 300u);
        // Buffer 7 was filled with seed 100 + 7, so its completion must show those very bytes.
        EXPECT_EQ(ev.sent[7], Pattern(sizes[7], 107));
    }
    // Accepted buffers are the pool's: the caller can no longer free them.
    for (auto* b : accepted) EXPECT_EQ(WIRROCK_FreeNetIOBuffer(b), 1);
    EXPECT_EQ(WIRROCK_CloseTcpConn(id), 0);
    ASSERT_TRUE(WaitFor([&] { return ev.freeCount > 0; }));
    EXPECT_FALSE(ev.overlap.load());
    close(p.peer);
}

struct RemoteCloseCase {
    const char* name;
    bool reset;              // the peer aborts the connection instead of closing it
    bool closeOnDisconnect;  // the owner closes from its disconnect callback
};

TEST_F(Tcp, RemoteCloseMidStreamGivesOneDisconnectThenOneFree) {
    const RemoteCloseCase cases[] = {
        {"FIN", false, false},
        {"FIN, owner closes in the callback", false, true},
        {"RST", true, false},
        {"RST, owner closes in the callback", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TcpPair p = MakePair();
        ASSERT_GE(p.peer, 0);
        Events& ev = NewEvents();
        // Set before the bind, after which callbacks can come.
        ev.closeOnDisconnect = c.closeOnDisconnect;
        WIRROCK_CONNID id = OpenBound(p.mine, &ev);
        // Traffic both ways, then the peer goes away.
        const std::string data = Pattern(100000, 7);
        ASSERT_TRUE(WriteAll(p.peer, data));
        ASSERT_EQ(SendBytes(id, Pattern(1000, 8)), 0);
        // Both directions must be finished before the peer leaves. A reset may throw away bytes
        // still under way, and the counts would then depend on timing.
        ASSERT_TRUE(WaitFor([&] { return ev.Received().size() >= data.size() && ev.sendCount == 1; }));
        if (c.reset) {
            // Lingering switched on with a time of zero makes close() send a reset instead of the
            // normal end of stream.
            linger lg{1, 0};
            setsockopt(p.peer, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
        }
        close(p.peer);
        ASSERT_TRUE(WaitFor([&] { return ev.freeCount > 0; }));
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(ev.discCount.load(), 1);
        EXPECT_EQ(ev.freeCount.load(), 1);
        std::string order = ev.Order();
        // The disconnect comes directly before the free, and both come after the receives and the
        // send completion.
        EXPECT_EQ(order.substr(order.size() - 2), "df") << order;
        EXPECT_FALSE(ev.afterFree.load());
        EXPECT_FALSE(ev.overlap.load());
        // The id is gone: sends and closes are refused.
        EXPECT_NE(SendBytes(id, "x"), 0);
        // Once freed, the id is unknown and a close gives 1, whether or not the owner had closed
        // it in the callback.
        EXPECT_EQ(WIRROCK_CloseTcpConn(id), 1);
    }
}

TEST_F(Tcp, OwnerCloseFlushesAcceptedSendsAndGivesOnlyTheFree) {
    TcpPair p = MakePair();
    ASSERT_GE(p.peer, 0);
    // A small send buffer, so that most of the data is still in the pool
    // when the close comes (the peer reads only after it).
    int small = 4096;
    // Done before the bind, while the socket still belongs to the test.
    setsockopt(p.mine, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    Events& ev = NewEvents();
    WIRROCK_CONNID id = OpenBound(p.mine, &ev);
    std::string expect;
    for (int i = 0; i < 120; ++i) {
        std::string bytes = Pattern(WIRROCK_NETIOBUF_SIZE, 200 + i);
        ASSERT_EQ(SendBytes(id, bytes), 0);
        expect += bytes;
    }
    // Must return without waiting for the data to go out: the peer starts reading further down on
    // this same thread, so a waiting close could block here for good.
    ASSERT_EQ(WIRROCK_CloseTcpConn(id), 0);
    // The connection still has sends to flush, so its id is still known and the answer is 0, not
    // the 1 of a freed id.
    EXPECT_EQ(WIRROCK_CloseTcpConn(id), 0) << "a second close is harmless";
    EXPECT_NE(SendBytes(id, "late"), 0) << "a send after the close was accepted";
    // Everything accepted before the close arrives, then the end of stream.
    EXPECT_TRUE(ReadN(p.peer, expect.size()) == expect);
    EXPECT_TRUE(SeesEof(p.peer));
    ASSERT_TRUE(WaitFor([&] { return ev.freeCount > 0; }));
    std::this_thread::sleep_for(20ms);
    // Sends that finish after the owner's close still get their completions. The late one was
    // refused and adds none.
    EXPECT_EQ(ev.sendCount.load(), 120);
    EXPECT_EQ(ev.discCount.load(), 0);
    EXPECT_EQ(ev.freeCount.load(), 1);
    EXPECT_EQ(ev.Order().back(), 'f');
    close(p.peer);
}

// Closes in the middle of a running stream. The count is taken right after the close returns and
// may grow by one at most: with 25 receives at that moment, 26 is the limit.
TEST_F(Tcp, NoReceiveAfterTheOwnersCloseReturns) {
    TcpPair p = MakePair();
    ASSERT_GE(p.peer, 0);
    Events& ev = NewEvents();
    WIRROCK_CONNID id = OpenBound(p.mine, &ev);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        const std::string chunk = Pattern(4096, 3);
        // Ends when the flag is set or when a write fails, which happens once the pool has closed
        // its side.
        while (!stop && WriteAll(p.peer, chunk)) {
        }
    });
    ASSERT_TRUE(WaitFor([&] { return ev.recvCount >= 20; }));
    ASSERT_EQ(WIRROCK_CloseTcpConn(id), 0);
    int atReturn = ev.recvCount.load();
    ASSERT_TRUE(WaitFor([&] { return ev.freeCount > 0; }));
    stop = true;
    // Wakes the writer if it is blocked in a write that nobody reads, so that the join can return.
    // The descriptor is closed after the join, as the thread still uses it until then.
    shutdown(p.peer, SHUT_RDWR);
    writer.join();
    EXPECT_LE(ev.recvCount.load(), atReturn + 1);  // at most the one under way
    EXPECT_EQ(ev.discCount.load(), 0);
    close(p.peer);
}

// A function instead of a ready descriptor, so that each case makes its own just before the bind
// and the loop can close it afterwards.
struct BindFailCase {
    const char* name;
    int (*make)();  // the descriptor handed to the bind (-1: none)
};

int MakeNone() { return -1; }
int MakeUdp() { return socket(AF_INET, SOCK_DGRAM, 0); }
int MakeUnconnected() { return socket(AF_INET, SOCK_STREAM, 0); }
// The port stays zero, so the system picks a free one. The result is a TCP socket, but one without
// a peer.
int MakeListening() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(s, 1);
    return s;
}
int MakePipe() {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    // Just the read end is handed out. It is an open descriptor but no socket at all.
    close(fds[1]);
    return fds[0];
}

TEST_F(Tcp, AFailedBindLeavesTheSocketToTheCallerAndGivesOnlyTheFree) {
    const BindFailCase cases[] = {
        {"no descriptor", MakeNone},
        {"UDP socket", MakeUdp},
        {"unconnected TCP socket", MakeUnconnected},
        {"listening socket", MakeListening},
        {"pipe", MakePipe},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Events& ev = NewEvents();
        WIRROCK_CONNID id = 0;
        ASSERT_EQ(WIRROCK_OpenConnect(&id), 0);
        ASSERT_NE(id, 0);
        // Registered before the bind, so that any callback caused by the failure would be logged
        // too.
        Register(id, &ev);
        int fd = c.make();
        EXPECT_NE(WIRROCK_BindTcpConn(id, fd), 0);
        if (fd >= 0) {
            EXPECT_TRUE(FdOpen(fd)) << "the pool closed a socket it did not take";
            close(fd);
        }
        EXPECT_NE(SendBytes(id, "x"), 0) << "a send on an unbound connection was accepted";
        // A failed bind does not end the connection. The owner still has to close it, and that
        // brings the free.
        ASSERT_EQ(WIRROCK_CloseConnect(id), 0);
        ASSERT_TRUE(WaitFor([&] { return ev.freeCount > 0; }));
        std::this_thread::sleep_for(10ms);
        // The whole log is one free: no receive, completion or disconnect came from the failed
        // bind or the refused send.
        EXPECT_EQ(ev.Order(), "f");
    }
    // A second bind of a bound connection fails and leaves its socket alone.
    TcpPair p = MakePair(), q = MakePair();
    ASSERT_GE(q.peer, 0);
    Events& ev = NewEvents();
    WIRROCK_CONNID id = OpenBound(p.mine, &ev);
    // The first socket stays bound and the refused one stays the test's, which is why q.mine is
    // among those closed below.
    EXPECT_NE(WIRROCK_BindTcpConn(id, q.mine), 0);
    EXPECT_TRUE(FdOpen(q.mine));
    EXPECT_EQ(WIRROCK_CloseTcpConn(id), 0);
    ASSERT_TRUE(WaitFor([&] { return ev.freeCount > 0; }));
    EXPECT_EQ(ev.Order(), "f");
    for (int fd : {p.peer, q.mine, q.peer}) close(fd);
    // Unknown ids.
    EXPECT_NE(WIRROCK_BindTcpConn(987654321, q.mine), 0);
    EXPECT_EQ(WIRROCK_CloseConnect(987654321), 1);
    EXPECT_EQ(WIRROCK_SetConnRecvDataCB(987654321, nullptr, OnRecv), 1);
}

TEST_F(Tcp, CallbacksOfOneConnectionNeverRunAtOnce) {
    TcpPair p = MakePair();
    ASSERT_GE(p.peer, 0);
    Events& ev = NewEvents();
    // Makes the callbacks last longer, so that two running at once would be likely to meet and set
    // the overlap flag.
    ev.callbackSleepUs = 30;
    WIRROCK_CONNID id = OpenBound(p.mine, &ev);
    const std::string in = Pattern(2 * 1024 * 1024, 11);
    std::thread writer([&] { EXPECT_TRUE(WriteAll(p.peer, in)); });
    std::string out;
    // Reads as much as the 400 sends of 1000 bytes below bring. With writer, reader and this
    // thread all at work, receives and completions compete for the connection. The string is
    // looked at after the join.
    std::thread reader([&] { out = ReadN(p.peer, 400 * 1000); });
    for (int i = 0; i < 400; ++i) ASSERT_EQ(SendBytes(id, Pattern(1000, i)), 0);
    writer.join();
    reader.join();
    ASSERT_TRUE(WaitFor([&] { return ev.Received().size() >= in.size() && ev.sendCount >= 400; }, 30000));
    EXPECT_EQ(out.size(), 400u * 1000u);
    EXPECT_FALSE(ev.overlap.load()) << "two callbacks of one connection overlapped";
    EXPECT_EQ(WIRROCK_CloseTcpConn(id), 0);
    ASSERT_TRUE(WaitFor([&] { return ev.freeCount > 0; }));
    close(p.peer);
}

TEST_F(Tcp, SendRecorderAndInjectedRefusal) {
    TcpPair p = MakePair();
    ASSERT_GE(p.peer, 0);
    Events& ev = NewEvents();
    WIRROCK_CONNID id = OpenBound(p.mine, &ev);
    WIRROCK_TestRecordSends(1);
    ASSERT_EQ(SendBytes(id, "alpha"), 0);

    // Refuses one send: the next is turned down, and "gamma!" after it goes through without any
    // switching back.
    WIRROCK_TestRefuseSends(1);
    WIRROCK_NETIOBUF* b = nullptr;
    ASSERT_EQ(WIRROCK_GetNetIOBuffer(&b), 0);
    std::memcpy(b->data, "refused", 7);
    b->length = 7;
    EXPECT_NE(WIRROCK_SendTcpData(id, b), 0);
    EXPECT_EQ(WIRROCK_FreeNetIOBuffer(b), 0) << "a refused buffer must stay the caller's";

    ASSERT_EQ(SendBytes(id, "gamma!"), 0);
    // The 5 bytes of "alpha" and 6 of "gamma!" follow each other directly; nothing of the refused
    // buffer reached the peer.
    EXPECT_EQ(ReadN(p.peer, 11), "alphagamma!");
    ASSERT_TRUE(WaitFor([&] { return ev.sendCount >= 2; }));
    std::this_thread::sleep_for(10ms);
    EXPECT_EQ(ev.sendCount.load(), 2) << "a refused send got a completion";

    // The recorder holds accepted sends alone, so "gamma!" has index 1.
    ASSERT_EQ(WIRROCK_TestSendCount(), 2);
    char buf[16] = {};
    WIRROCK_CONNID who = 0;
    // Returns the length of the recorded send. Outputs that are not wanted may be null; an index
    // below 0 or past the end gives -1.
    EXPECT_EQ(WIRROCK_TestGetSend(0, &who, nullptr, buf, sizeof buf), 5);
    EXPECT_EQ(std::string(buf, 5), "alpha");
    EXPECT_EQ(who, id);
    EXPECT_EQ(WIRROCK_TestGetSend(1, nullptr, nullptr, buf, sizeof buf), 6);
    EXPECT_EQ(std::string(buf, 6), "gamma!");
    EXPECT_EQ(WIRROCK_TestGetSend(2, nullptr, nullptr, nullptr, 0), -1);
    EXPECT_EQ(WIRROCK_TestGetSend(-1, nullptr, nullptr, nullptr, 0), -1);

    // Other refusals: too long for the buffer, not a pool buffer.
    ASSERT_EQ(WIRROCK_GetNetIOBuffer(&b), 0);
    // One more than the capacity is the smallest length that has to be refused. The buffer stays
    // the caller's and is freed below.
    b->length = static_cast<uint16_t>(b->capacity + 1);
    EXPECT_NE(WIRROCK_SendTcpData(id, b), 0);
    EXPECT_EQ(WIRROCK_FreeNetIOBuffer(b), 0);
    WIRROCK_NETIOBUF foreign{};
    char area[8];
    foreign.data = area;
    foreign.capacity = sizeof area;
    foreign.length = 4;
    // The area and length would do, but the descriptor did not come from the pool. Neither refusal
    // adds to the recorded count.
    EXPECT_NE(WIRROCK_SendTcpData(id, &foreign), 0);
    EXPECT_EQ(WIRROCK_TestSendCount(), 2);

    EXPECT_EQ(WIRROCK_CloseTcpConn(id), 0);
    ASSERT_TRUE(WaitFor([&] { return ev.freeCount > 0; }));
    close(p.peer);
}

// Covers connections in three states at the stop: bound with sends accepted, opened but not bound,
// and listening on UDP.
TEST_F(Tcp, StopFreesWhatIsOpenAndThenNothingArrives) {
    std::vector<TcpPair> pairs;
    std::vector<Events*> evs;
    for (int i = 0; i < 3; ++i) {
        pairs.push_back(MakePair());
        ASSERT_GE(pairs.back().peer, 0);
        evs.push_back(&NewEvents());
        OpenBound(pairs.back().mine, evs.back());
        ASSERT_EQ(SendBytes(evs.back()->id, Pattern(5000, i)), 0);
    }
    evs.push_back(&NewEvents());  // opened, never bound
    WIRROCK_CONNID unbound = 0;
    ASSERT_EQ(WIRROCK_OpenConnect(&unbound), 0);
    Register(unbound, evs.back());
    evs.push_back(&NewEvents());  // UDP
    WIRROCK_CONNID udp = 0;
    ASSERT_EQ(WIRROCK_OpenUdpListen(&udp), 0);
    Register(udp, evs.back());

    ASSERT_EQ(WIRROCK_StopWirrock(), 0);
    for (auto& e : evs) {
        // Checked without a wait: the frees must have come by the time the stop returns.
        EXPECT_EQ(e->freeCount.load(), 1);
        // The peers are still there, so an end brought about by the stop is not reported as a
        // disconnect.
        EXPECT_EQ(e->discCount.load(), 0);
    }
    std::vector<std::string> orders;
    // Keeps the logs as they stood at the stop. The writes and closes by the peers that follow
    // would cause receives and disconnects if the pool still listened.
    for (auto& e : evs) orders.push_back(e->Order());
    for (auto& p : pairs) {
        WriteAll(p.peer, "after stop");
        close(p.peer);
    }
    std::this_thread::sleep_for(30ms);
    for (size_t i = 0; i < evs.size(); ++i) EXPECT_EQ(evs[i]->Order(), orders[i]) << "callback after stop";

    WIRROCK_CONNID id = 0;
    EXPECT_EQ(WIRROCK_OpenConnect(&id), 1);
    EXPECT_EQ(WIRROCK_OpenUdpListen(&id), 1);
    // Started again, the pool works as before.
    ASSERT_EQ(WIRROCK_StartWirrock(128, 2000), 0);
    TcpPair p = MakePair();
    Events& ev = NewEvents();
    id = OpenBound(p.mine, &ev);
    ASSERT_EQ(SendBytes(id, "again"), 0);
    EXPECT_EQ(ReadN(p.peer, 5), "again");
    close(p.peer);
    ASSERT_TRUE(WaitFor([&] { return ev.freeCount > 0; }));
    // Here the peer closes first, so a disconnect is expected, unlike after the stop.
    EXPECT_EQ(ev.discCount.load(), 1);
}

// Processor time of the whole process in milliseconds. It counts all threads, so the pool's own
// are included, and time spent sleeping adds nothing.
double ProcessCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

TEST_F(Tcp, AnIdlePoolWithOpenConnectionsUsesNoCpu) {
    std::vector<TcpPair> pairs;
    std::vector<Events*> evs;
    for (int i = 0; i < 4; ++i) {
        pairs.push_back(MakePair());
        ASSERT_GE(pairs.back().peer, 0);
        evs.push_back(&NewEvents());
        OpenBound(pairs.back().mine, evs.back());
    }
    WIRROCK_CONNID udp = 0;
    ASSERT_EQ(WIRROCK_OpenUdpListen(&udp), 0);
    // Lets the work of opening and binding finish, so that it does not count as idle use.
    std::this_thread::sleep_for(20ms);
    double cpu0 = ProcessCpuMs();
    auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(300ms);
    double cpu = ProcessCpuMs() - cpu0;
    double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    // Measured against the real length of the sleep: 300 ms allow 15 ms of processor time, and a
    // thread spinning in a loop would go far beyond that.
    EXPECT_LT(cpu, wall * 0.05) << "idle pool used " << cpu << " ms CPU in " << wall << " ms";
    for (auto& p : pairs) close(p.peer);
    for (auto& e : evs) EXPECT_TRUE(WaitFor([&] { return e->freeCount > 0; }));
}

// A streaming connection that asked for gathering: segments written one by
// one arrive complete and in order, in fewer receives, at most three for
// each pause (the first bytes, the rest after the pause, what follows it);
// segments written during a pause come in one receive; a close while a read
// waits frees it once.
TEST_F(Tcp, GatheredReadsJoinTrickledSegmentsAndLoseNothing) {
    TcpPair p = MakePair();
    ASSERT_GE(p.peer, 0);
    int one = 1;
    // Without this the system may join small writes itself, and fewer receives would then prove
    // nothing about the gathering.
    setsockopt(p.peer, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    Events& ev = NewEvents();
    WIRROCK_CONNID id = OpenBound(p.mine, &ev);
    // 21 is refused while 20 is accepted below, so 20 is the longest pause. Negative values,
    // unknown ids and UDP are refused as well.
    EXPECT_EQ(WIRROCK_SetConnRecvGather(id, 21), 1);
    EXPECT_EQ(WIRROCK_SetConnRecvGather(id, -1), 1);
    EXPECT_EQ(WIRROCK_SetConnRecvGather(id + 1000, 5), 1);
    WIRROCK_CONNID udp = 0;
    ASSERT_EQ(WIRROCK_OpenUdpListen(&udp), 0);
    EXPECT_EQ(WIRROCK_SetConnRecvGather(udp, 5), 1);
    EXPECT_EQ(WIRROCK_CloseUdpListen(udp), 0);

    constexpr int kPauseMs = 20, kSegments = 100;
    ASSERT_EQ(WIRROCK_SetConnRecvGather(id, kPauseMs), 0);
    const std::string data = Pattern(kSegments * 30, 7);
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kSegments; ++i) {
        ASSERT_TRUE(WriteAll(p.peer, data.substr(size_t(i) * 30, 30)));
        // Spreads the writes over at least 100 ms, so the stream runs through several pauses
        // instead of arriving in one.
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(WaitFor([&] { return ev.Received().size() >= data.size(); }, 20000));
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_TRUE(ev.Received() == data);
    EXPECT_LT(ev.recvCount.load(), kSegments);
    // The limit grows with the time really taken, so a slow machine does not fail it. At 110 ms,
    // five whole pauses plus one begun make 6, which allows 18 receives.
    EXPECT_LE(ev.recvCount.load(), 3 * (int(ms / kPauseMs) + 1)) << "in " << ms << " ms";

    // After a quiet spell the first bytes are read at once and start the
    // pause; what is written during it comes in one receive.
    std::this_thread::sleep_for(std::chrono::milliseconds(3 * kPauseMs));
    const size_t before = ev.Received().size();
    ASSERT_TRUE(WriteAll(p.peer, "a"));
    // Waits for "a" to be delivered, which begins the pause. Written earlier, "b" and "c" could
    // arrive together with it and the count below would not fit.
    ASSERT_TRUE(WaitFor([&] { return ev.Received().size() > before; }));
    const int reads = ev.recvCount.load();
    ASSERT_TRUE(WriteAll(p.peer, "b"));
    ASSERT_TRUE(WriteAll(p.peer, "c"));
    ASSERT_TRUE(WaitFor([&] { return ev.Received().size() >= before + 3; }));
    EXPECT_EQ(ev.Received().substr(before), "abc");
    // Exactly one further receive, so "b" and "c" came together.
    EXPECT_EQ(ev.recvCount.load(), reads + 1);

    // Close during a pause: one free, no disconnect, nothing after it.
    std::this_thread::sleep_for(std::chrono::milliseconds(3 * kPauseMs));
    const size_t had = ev.Received().size();
    ASSERT_TRUE(WriteAll(p.peer, "x"));
    // The receive of "x" begins a new pause, so the close that follows comes while the next read
    // is held back.
    ASSERT_TRUE(WaitFor([&] { return ev.Received().size() > had; }));
    ASSERT_EQ(WIRROCK_CloseTcpConn(id), 0);
    ASSERT_TRUE(WaitFor([&] { return ev.freeCount > 0; }));
    // Two pauses long, so that a read still waiting at the close would have run by now and shown
    // itself after the free.
    std::this_thread::sleep_for(2 * std::chrono::milliseconds(kPauseMs));
    EXPECT_EQ(ev.freeCount.load(), 1);
    EXPECT_EQ(ev.discCount.load(), 0);
    EXPECT_FALSE(ev.afterFree.load());
    close(p.peer);
}

}  // namespace
}  // namespace wt
