// StartThread and StopThread called on one object from two threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/ThreadBase.h"

namespace {

class CountingThread : public CThreadBase {
public:
    std::atomic<int> bodies{0};
    std::atomic<int> live{0};
    std::atomic<int> maxLive{0};
    uint32_t ThreadRun() override {
        const int n = ++live;
        int seen = maxLive.load();
        while (n > seen && !maxLive.compare_exchange_weak(seen, n)) {
        }
        ++bodies;
        while (!IsStopRequested()) WaitStop(1);
        --live;
        return 0;
    }
};

// Runs a and b on two threads released at the same moment.
template <class A, class B>
void AtOnce(A a, B b) {
    std::atomic<bool> go{false};
    std::thread ta([&] {
        while (!go) {
        }
        a();
    });
    std::thread tb([&] {
        while (!go) {
        }
        b();
    });
    go = true;
    ta.join();
    tb.join();
}

TEST(ThreadBaseRace, OfTwoStartsOneWinsAndOfTwoStopsOneActs) {
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        CountingThread t;
        int r1 = -1, r2 = -1;
        AtOnce([&] { r1 = t.StartThread(nullptr, nullptr); }, [&] { r2 = t.StartThread(nullptr, nullptr); });
        ASSERT_EQ(r1 + r2, 1);
        ASSERT_TRUE(t.IsRunning());
        int s1 = -1, s2 = -1;
        bool endedBeforeReturn1 = false, endedBeforeReturn2 = false;
        AtOnce(
            [&] {
                s1 = t.StopThread(INFINITE);
                endedBeforeReturn1 = t.live == 0;
            },
            [&] {
                s2 = t.StopThread(INFINITE);
                endedBeforeReturn2 = t.live == 0;
            });
        EXPECT_EQ(s1 + s2, 1);
        // Neither stop returns while the body still runs.
        EXPECT_TRUE(endedBeforeReturn1);
        EXPECT_TRUE(endedBeforeReturn2);
        EXPECT_FALSE(t.IsRunning());
        EXPECT_EQ(t.bodies, 1);
        EXPECT_EQ(t.maxLive, 1);
    }
}

TEST(ThreadBaseRace, StopWaitsForAStartInProgress) {
    int stoppedFirst = 0, startedFirst = 0;
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        CountingThread t;
        int started = -1, stopped = -1;
        AtOnce([&] { started = t.StartThread(nullptr, nullptr); }, [&] { stopped = t.StopThread(INFINITE); });
        ASSERT_EQ(started, 1);
        if (stopped == 1) {
            // The stop came after the start and ended its thread.
            ++startedFirst;
            EXPECT_FALSE(t.IsRunning());
            EXPECT_EQ(t.live, 0);
        } else {
            // The stop found nothing yet; the thread started after it.
            ++stoppedFirst;
            ASSERT_EQ(stopped, 0);
            EXPECT_TRUE(t.IsRunning());
            EXPECT_EQ(t.StopThread(INFINITE), 1);
        }
        EXPECT_LE(t.bodies, 1);
    }
    EXPECT_EQ(startedFirst + stoppedFirst, 200);
}

// A body that, once asked to stop, stops and queries its own object, as
// an owner's code run on the worker might.
class SelfStoppingThread : public CThreadBase {
public:
    std::atomic<int> selfStop{-1};
    std::atomic<uint32_t> selfCode{0};
    std::atomic<int> selfStart{-1};
    uint32_t ThreadRun() override {
        while (!IsStopRequested()) WaitStop(1);
        selfStart = StartThread(nullptr, nullptr);
        selfCode = GetExitCode();
        selfStop = StopThread(INFINITE);
        return 5;
    }
};

TEST(ThreadBaseRace, TheWorkerNeverWaitsForAStopThatWaitsForIt) {
    SelfStoppingThread t;
    ASSERT_EQ(t.StartThread(nullptr, nullptr), 1);
    EXPECT_EQ(t.StopThread(INFINITE), 1);
    EXPECT_EQ(t.selfStart, 0);
    EXPECT_EQ(t.selfCode, STILL_ACTIVE);
    EXPECT_EQ(t.selfStop, 0);  // the owner's stop does the work
    EXPECT_FALSE(t.IsRunning());
    EXPECT_EQ(t.GetExitCode(), 5u);
}

}  // namespace
