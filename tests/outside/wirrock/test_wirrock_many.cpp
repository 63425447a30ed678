// Many connections opened and closed from several threads at once: every
// connection that had callbacks gets exactly one free, after its other
// callbacks, and a disconnect only when its peer went away.
#include "wirrock_fixture.h"

namespace wt {
namespace {

using Many = PoolTest;

// The ways a connection can end, dealt out by i % kEndings. kEndings stays last, as it is the
// number of the others: 4, so 250 connections for each.
enum Ending { kOwnerClose, kPeerClose, kBindFails, kNeverBound, kEndings };

TEST_F(Many, ThousandConnectionsFromSeveralThreadsEachFreedOnce) {
    constexpr int kThreads = 8;
    constexpr int kPerThread = 125;
    std::vector<Events*> evs(kThreads * kPerThread);
    // Made here on one thread. Later each worker uses just its own slots, t * 125 + k, so the
    // vector needs no lock.
    for (auto& e : evs) e = &NewEvents();
    // Changes every four connections, so that both values meet each ending: the peer closes at i =
    // 1 with true and at i = 5 with false.
    for (int i = 0; i < kThreads * kPerThread; ++i) evs[i]->closeOnDisconnect = (i / kEndings) % 2 == 0;

    std::atomic<int> setupFailures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int k = 0; k < kPerThread; ++k) {
                int i = t * kPerThread + k;
                Events* ev = evs[i];
                WIRROCK_CONNID id = 0;
                if (WIRROCK_OpenConnect(&id) != 0) {
                    ++setupFailures;
                    continue;
                }
                ev->id = id;
                WIRROCK_SetConnRecvDataCB(id, ev, OnRecv);
                WIRROCK_SetConnSendCompleteCB(id, ev, OnSent);
                WIRROCK_SetConnDisConnectCB(id, ev, OnDisc);
                WIRROCK_SetConnFreeConnectCB(id, ev, OnFree);
                switch (i % kEndings) {
                    case kOwnerClose:
                    case kPeerClose: {
                        TcpPair p = MakePair();
                        if (p.peer < 0 || WIRROCK_BindTcpConn(id, p.mine) != 0) {
                            ++setupFailures;
                            WIRROCK_CloseConnect(id);
                            break;
                        }
                        WriteAll(p.peer, Pattern(100 + k, i));
                        if (SendBytes(id, Pattern(200 + k, i)) != 0) ++setupFailures;
                        if (i % kEndings == kOwnerClose) {
                            // The bound socket p.mine is the pool's and is not closed here; the
                            // test closes its own end.
                            WIRROCK_CloseTcpConn(id);
                            close(p.peer);
                        } else {
                            close(p.peer);  // the peer goes away first
                        }
                        break;
                    }
                    case kBindFails: {
                        // A UDP socket cannot be bound as a TCP connection. It stays the test's to
                        // close, and the connection still needs its own close to get the free.
                        int udp = socket(AF_INET, SOCK_DGRAM, 0);
                        if (WIRROCK_BindTcpConn(id, udp) == 0) ++setupFailures;
                        close(udp);
                        WIRROCK_CloseConnect(id);
                        break;
                    }
                    case kNeverBound:
                        WIRROCK_CloseConnect(id);
                        break;
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    // Checked before the wait, since a connection that failed to open gets no free and would use
    // up the full 60 seconds.
    ASSERT_EQ(setupFailures.load(), 0);
    ASSERT_TRUE(WaitFor(
        [&] {
            for (auto& e : evs)
                if (e->freeCount == 0) return false;
            return true;
        },
        60000));
    // Leaves time for a second free or a late callback to show.
    std::this_thread::sleep_for(50ms);
    int frees = 0;
    for (int i = 0; i < kThreads * kPerThread; ++i) {
        Events& e = *evs[i];
        SCOPED_TRACE(i);
        frees += e.freeCount;
        ASSERT_EQ(e.freeCount.load(), 1);
        ASSERT_FALSE(e.afterFree.load());
        ASSERT_FALSE(e.overlap.load());
        ASSERT_EQ(e.Order().back(), 'f');
        // For example, i = 5 leaves 1, kPeerClose, and expects one disconnect; i = 4 leaves 0,
        // kOwnerClose, and expects none.
        ASSERT_EQ(e.discCount.load(), i % kEndings == kPeerClose ? 1 : 0) << e.Order();
    }
    EXPECT_EQ(frees, 1000);
}

}  // namespace
}  // namespace wt
