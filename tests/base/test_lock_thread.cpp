#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/MutexLock.h"
#include "base/RefCount.h"
#include "base/ThreadBase.h"
#include "platform/debug.h"
#include "platform/time.h"

namespace {

// Whether another thread gets the lock within 100 ms; then runs release()
// (which gives up this thread's holds) and joins the prober.
template <class F>
bool OtherThreadGetsLock(CMutexLock& lock, F release) {
    std::atomic<bool> took{false};
    std::thread t([&] {
        lock.Lock();
        took = true;
        lock.Unlock();
    });
    for (int i = 0; i < 20 && !took; ++i) Sleep(5);
    bool result = took.load();
    release();
    t.join();
    return result;
}

}  // namespace

TEST(MutexLock, RecursiveForOwnerAndExclusiveAcrossThreads) {
    CMutexLock lock;
    lock.Lock();
    lock.Lock();
    EXPECT_FALSE(OtherThreadGetsLock(lock, [&] {
        lock.Unlock();
        lock.Unlock();
    }));
    EXPECT_TRUE(OtherThreadGetsLock(lock, [] {}));
}

TEST(AutoLock, NullPointerDoesNothing) {
    EXPECT_NO_THROW({
        CAutoLock guard(nullptr);
        guard.Unlock();
        guard.Unlock();
    });
}

TEST(AutoLock, EarlyUnlockThenScopeEndUnlocksOnce) {
    CMutexLock lock;
    lock.Lock();  // an outer hold that must survive the guard
    {
        CAutoLock guard(&lock);
        guard.Unlock();
        guard.Unlock();
    }
    // Still held once by this thread: another thread cannot take it.
    EXPECT_FALSE(OtherThreadGetsLock(lock, [&] { lock.Unlock(); }));
    EXPECT_TRUE(OtherThreadGetsLock(lock, [] {}));
}

TEST(RefCount, InterlockedAcrossThreads) {
    CRefCount rc;
    EXPECT_EQ(rc.AddRef(), 1);
    std::thread ts[4];
    for (auto& t : ts)
        t = std::thread([&] {
            for (int i = 0; i < 10000; ++i) {
                rc.AddRef();
                rc.Release();
            }
        });
    for (auto& t : ts) t.join();
    EXPECT_EQ(rc.Release(), 0);
}

namespace {

struct Recorder {
    std::atomic<int> calls{0};
    std::atomic<void*> lastArg{nullptr};
};

uint32_t RecordingProc(void* arg) {
    auto* r = static_cast<Recorder*>(arg);
    // The argument first: a reader that sees the count finds it stored.
    r->lastArg = arg;
    ++r->calls;
    return 5;
}

// Waits on the stop event like a real body, and counts its scope exits.
class WaitingThread : public CThreadBase {
public:
    std::atomic<int> passes{0};
    std::atomic<int> unwound{0};
    uint32_t ThreadRun() override {
        struct OnExit {
            std::atomic<int>* n;
            ~OnExit() { ++*n; }
        } onExit{&unwound};
        while (!IsStopRequested()) {
            ++passes;
            WaitStop(10);
        }
        return 3;
    }
};

// Busy between its looks at the stop event: it sees a stop only every 300 ms.
class BusyThread : public CThreadBase {
public:
    std::atomic<bool> ended{false};
    std::atomic<bool> looked{false};
    uint32_t ThreadRun() override {
        for (;;) {
            const DWORD t0 = GetTickCount();
            while (GetTickCount() - t0 < 300) {
            }
            if (IsStopRequested()) break;
            // Set after the look, so a stop that follows it meets the spin.
            looked = true;
        }
        ended = true;
        return 2;
    }
};

// Its destructor waits on an event that never comes, as a task that waits
// for its work to drain does.
class DrainingThread : public CThreadBase {
public:
    HANDLE never = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> inDestructor{false};
    std::atomic<DWORD> destructorWait{0};
    ~DrainingThread() override { CloseHandle(never); }
    uint32_t ThreadRun() override {
        struct Drain {
            DrainingThread* self;
            ~Drain() {
                self->inDestructor = true;
                self->destructorWait = WaitForSingleObject(self->never, INFINITE);
            }
        } drain{this};
        return 4;
    }
};

// Sits in a wait of its own that no stop can cut short, for a while.
class ForeignWaitThread : public CThreadBase {
public:
    std::atomic<bool> waiting{false};
    std::atomic<bool> ended{false};
    uint32_t Id() const { return m_dwThreadId; }
    uint32_t ThreadRun() override {
        waiting = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5400));
        ended = true;
        return 0;
    }
};

// Ignores the stop event: blocks in a wait that never ends.
class StuckThread : public CThreadBase {
public:
    HANDLE never = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    CMutexLock* held = nullptr;
    std::atomic<bool> inWait{false};
    ~StuckThread() override { CloseHandle(never); }
    uint32_t ThreadRun() override {
        CAutoLock guard(held);
        inWait = true;
        WaitForSingleObject(never, INFINITE);
        return 0;
    }
};

}  // namespace

TEST(ThreadBase, StartStopTable) {
    // A stop of a never-started object returns 0 and leaves the event clear.
    WaitingThread w;
    EXPECT_EQ(w.StopThread(1000), 0);
    EXPECT_FALSE(w.IsStopRequested());

    // A second start while running is refused and the first body keeps going.
    Recorder r1, r2;
    EXPECT_EQ(w.StartThread(nullptr, nullptr), 1);
    EXPECT_TRUE(w.IsRunning());
    EXPECT_EQ(w.StartThread(&RecordingProc, &r2), 0);
    while (w.passes < 3) Sleep(2);
    EXPECT_EQ(r2.calls.load(), 0);
    EXPECT_EQ(w.StopThread(INFINITE), 1);
    EXPECT_FALSE(w.IsRunning());
    EXPECT_EQ(w.unwound.load(), 1);
    // The stop event stays set until the next start.
    EXPECT_TRUE(w.IsStopRequested());
    EXPECT_EQ(w.StopThread(1000), 0);

    // Restart with a procedure: it runs instead of ThreadRun, with its argument.
    EXPECT_EQ(w.StartThread(&RecordingProc, &r1), 1);
    EXPECT_FALSE(w.IsStopRequested());
    while (r1.calls == 0) Sleep(2);
    EXPECT_EQ(r1.lastArg.load(), &r1);
    EXPECT_EQ(w.StopThread(5000), 1);
}

TEST(ThreadBase, NullProcedureOnPlainBaseEndsAtOnce) {
    CThreadBase t;
    EXPECT_EQ(t.StartThread(nullptr, nullptr), 1);
    for (int i = 0; i < 200 && t.GetExitCode() != 0; ++i) Sleep(5);
    EXPECT_EQ(t.GetExitCode(), 0u);
    EXPECT_EQ(t.StopThread(0), 1);
}

TEST(ThreadBase, TimeoutZeroOnBodyInsideAWaitEndsItSafely) {
    CMutexLock lock;
    StuckThread s;
    s.held = &lock;
    ASSERT_EQ(s.StartThread(nullptr, nullptr), 1);
    while (!s.inWait) Sleep(2);
    // The stop with timeout 0 ends the body; its scoped lock is released by
    // the body on its way out, so the blocked prober gets the lock afterwards.
    EXPECT_FALSE(OtherThreadGetsLock(lock, [&] {
        EXPECT_EQ(s.StopThread(0), 1);
        EXPECT_FALSE(s.IsRunning());
    }));
    EXPECT_TRUE(OtherThreadGetsLock(lock, [] {}));
    // A restart works.
    s.inWait = false;
    ASSERT_EQ(s.StartThread(nullptr, nullptr), 1);
    while (!s.inWait) Sleep(2);
    EXPECT_EQ(s.StopThread(0), 1);
}

TEST(ThreadBase, StopOfABusyBodyReturnsOnlyAfterItEnded) {
    auto* t = new BusyThread;
    ASSERT_EQ(t->StartThread(nullptr, nullptr), 1);
    while (!t->looked) Sleep(2);
    EXPECT_EQ(t->StopThread(50), 1);
    EXPECT_TRUE(t->ended.load());
    EXPECT_FALSE(t->IsRunning());
    // Forced, unless a loaded machine let the body see the stop within the
    // 50 ms (then it ended by itself with its own code).
    const uint32_t code = t->GetExitCode();
    EXPECT_TRUE(code == 0xFFFFFFFFu || code == 2u) << code;
    // Nothing of the owner is in use any more (ASan reports a use after this).
    delete t;
}

TEST(ThreadBase, StopOfABodyWaitingInADestructorLetsTheDestructorEnd) {
    DrainingThread t;
    ASSERT_EQ(t.StartThread(nullptr, nullptr), 1);
    while (!t.inDestructor) Sleep(2);
    EXPECT_EQ(t.StopThread(20), 1);
    EXPECT_EQ(t.destructorWait.load(), WAIT_FAILED);
    EXPECT_FALSE(t.IsRunning());
    EXPECT_EQ(t.GetExitCode(), 0xFFFFFFFFu);
    // A stop within the time keeps the body's own code; the object restarts.
    WaitingThread w;
    ASSERT_EQ(w.StartThread(nullptr, nullptr), 1);
    EXPECT_EQ(w.StopThread(INFINITE), 1);
    EXPECT_EQ(w.GetExitCode(), 3u);
}

TEST(ThreadBase, AStopStillWaitingForItsBodySaysSoEveryFiveSeconds) {
    static std::mutex linesLock;
    static std::vector<std::string> lines;
    SetDebugOutputSink(
        [](const char* text, void*) {
            std::lock_guard<std::mutex> g(linesLock);
            lines.emplace_back(text);
        },
        nullptr);
    ForeignWaitThread t;
    ASSERT_EQ(t.StartThread(nullptr, nullptr), 1);
    while (!t.waiting) Sleep(2);
    const std::string name = "thread " + std::to_string(t.Id()) + " ";
    EXPECT_EQ(t.StopThread(0), 1);
    EXPECT_TRUE(t.ended.load());
    SetDebugOutputSink(nullptr, nullptr);
    std::lock_guard<std::mutex> g(linesLock);
    int reports = 0;
    for (const auto& l : lines)
        if (l.find(name) != std::string::npos && l.find("after 5 s") != std::string::npos) ++reports;
    EXPECT_EQ(reports, 1);
}
