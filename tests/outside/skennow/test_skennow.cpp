// Thread pool: repeated Runs on the workers, no overlap per object, pacing,
// and removal that never races a Run and never deadlocks.
#include <gtest/gtest.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/debug.h"
#include "platform/sync.h"
#include "platform/thread.h"
#include "platform/time.h"
#include "skennow/skennow.h"
#include "support/WaitFor.h"

namespace {

using namespace std::chrono_literals;

// Runs small task objects on the SKENNOW thread pool and checks when their Run is called, by how
// many threads, and what removal guarantees. The tasks count their calls, note overlaps or block
// until a test releases them, which puts a removal or a wake at a known point of a Run. Removal
// from another thread must return only once the Run under way has ended, while removal from inside
// an object's own Run returns at once. Things that must happen are awaited with WaitFor; things
// that must not happen are given a fixed sleep in which to show up.
double ProcessCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

// Counts its Runs and notices two threads inside Run at once.
class Counter : public CSkennowTask {
public:
    explicit Counter(int workUs = 0) : m_workUs(workUs) {}
    int Run() override {
        // fetch_add returns the value before the addition, so anything but 0 means another thread
        // is already inside. The flag is never cleared, so a single overlap is enough to fail the
        // test.
        if (m_inRun.fetch_add(1) != 0) m_overlap = true;
        {
            // The set needs its own lock, because an overlapping Run, the very fault being looked
            // for, would otherwise corrupt it.
            std::lock_guard<std::mutex> lk(m_mu);
            m_threads.insert(std::this_thread::get_id());
        }
        if (m_workUs) std::this_thread::sleep_for(std::chrono::microseconds(m_workUs));
        // Counted before the object is marked as left, so whoever sees m_inRun back at 0 also sees
        // the final count.
        ++m_calls;
        m_inRun.fetch_sub(1);
        return 1;
    }
    std::atomic<int> m_calls{0};
    std::atomic<int> m_inRun{0};
    std::atomic<bool> m_overlap{false};
    std::mutex m_mu;
    std::set<std::thread::id> m_threads;

private:
    int m_workUs;
};

// Stops the pool at the end of the scope, also when an assertion returns early. Objects declared
// before the pool are destroyed after it, so no worker can still be inside them.
struct Pool {
    explicit Pool(unsigned n) { h = SKENNOW_StartSkennow(n); }
    ~Pool() {
        if (h) SKENNOW_StopSkennow(h);
    }
    HSKENNOW h;
};

TEST(Skennow, RunsObjectsRepeatedlyOnSeveralWorkersWithoutOverlap) {
    ASSERT_EQ(SKENNOW_Initialize(), 0);
    std::vector<std::unique_ptr<Counter>> objs;  // outlives the pool
    // With 24 objects for 4 workers the workers have to take turns among the objects, and the 300
    // microseconds of work give overlaps a chance to occur.
    for (int i = 0; i < 24; ++i) objs.emplace_back(new Counter(300));
    Pool pool(4);
    ASSERT_NE(pool.h, nullptr);
    for (auto& o : objs) ASSERT_EQ(SKENNOW_AddTPThread(pool.h, o.get()), 0);
    ASSERT_TRUE(WaitFor([&] {
        for (auto& o : objs)
            if (o->m_calls < 8) return false;
        return true;
    }));
    std::set<std::thread::id> all;
    // Once removal has returned no Run can touch the object, so its thread set is read here
    // without the lock.
    for (auto& o : objs) {
        ASSERT_EQ(SKENNOW_DelTPThread(o.get()), 0);
        EXPECT_EQ(o->m_inRun.load(), 0);
        EXPECT_FALSE(o->m_overlap.load());
        all.insert(o->m_threads.begin(), o->m_threads.end());
    }
    // More than one thread id shows that the work is shared; more than four would mean threads
    // beyond those asked for.
    EXPECT_GT(all.size(), 1u);
    EXPECT_LE(all.size(), 4u);
    // Never called again after removal.
    std::vector<int> counts;
    for (auto& o : objs) counts.push_back(o->m_calls);
    std::this_thread::sleep_for(50ms);
    for (size_t i = 0; i < objs.size(); ++i) EXPECT_EQ(objs[i]->m_calls.load(), counts[i]);
}

TEST(Skennow, PacesPassesAndSleepsWhenIdle) {
    Counter a, b;
    Pool pool(2);
    ASSERT_NE(pool.h, nullptr);

    // Nothing registered: the workers sleep.
    std::this_thread::sleep_for(20ms);
    // CPU time is taken for the whole process and compared with wall time. For a sleep of 300 ms
    // the idle limit is 15 ms, and the limit for paced runs below is 75 ms.
    double cpu0 = ProcessCpuMs();
    auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(300ms);
    double idleCpu = ProcessCpuMs() - cpu0;
    double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_LT(idleCpu, wall * 0.05) << "idle pool used " << idleCpu << " ms CPU in " << wall << " ms";

    // Runs that return at once are paced, not spun.
    ASSERT_EQ(SKENNOW_AddTPThread(pool.h, &a), 0);
    ASSERT_EQ(SKENNOW_AddTPThread(pool.h, &b), 0);
    cpu0 = ProcessCpuMs();
    t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(300ms);
    double busyCpu = ProcessCpuMs() - cpu0;
    wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    ASSERT_EQ(SKENNOW_DelTPThread(&a), 0);
    ASSERT_EQ(SKENNOW_DelTPThread(&b), 0);
    EXPECT_GT(a.m_calls.load(), 0);
    // At one pass per SKENNOW_PASS_MS at most (a spinning pool would make
    // hundreds of thousands).
    double maxPasses = wall / SKENNOW_PASS_MS + 5;
    EXPECT_LE(a.m_calls.load(), maxPasses);
    EXPECT_LE(b.m_calls.load(), maxPasses);
    EXPECT_LT(busyCpu, wall * 0.25) << "paced pool used " << busyCpu << " ms CPU in " << wall << " ms";
}

// Blocks inside Run until released, to remove it while it runs.
class Blocker : public CSkennowTask {
public:
    // m_entered is set after m_inRun, so a test that has seen m_entered knows the Run is counted
    // as under way.
    int Run() override {
        ++m_inRun;
        m_entered = true;
        WaitFor([this] { return m_release.load(); });
        ++m_calls;
        --m_inRun;
        return 1;
    }
    std::atomic<bool> m_entered{false};
    std::atomic<bool> m_release{false};
    std::atomic<int> m_inRun{0};
    std::atomic<int> m_calls{0};
};

TEST(Skennow, DelWaitsForTheRunUnderWayOnAnotherThread) {
    Pool pool(2);
    // On the heap, so that it can be deleted while the pool is still working.
    auto* obj = new Blocker;
    ASSERT_EQ(SKENNOW_AddTPThread(pool.h, obj), 0);
    // Without this wait the removal could come before the first Run and would have nothing to wait
    // for.
    ASSERT_TRUE(WaitFor([&] { return obj->m_entered.load(); }));
    std::atomic<bool> delReturned{false};
    std::atomic<int> inRunAtReturn{-1};
    std::thread remover([&] {
        EXPECT_EQ(SKENNOW_DelTPThread(obj), 0);
        // Sampled right after the removal returns and before delReturned is set; a value of 1
        // would mean that the caller got control while the worker was still inside.
        inRunAtReturn = obj->m_inRun.load();
        delReturned = true;
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(delReturned.load()) << "removal returned while Run was still under way";
    obj->m_release = true;
    remover.join();
    EXPECT_EQ(inRunAtReturn.load(), 0);
    EXPECT_EQ(obj->m_calls.load(), 1);
    delete obj;  // the pool must not touch it any more (the sanitizer build checks)
    std::this_thread::sleep_for(3 * SKENNOW_PASS_MS * 1ms);
    EXPECT_EQ(SKENNOW_DelTPThread(obj), 1);
}

// A remover stopped by force does not block in the layer's waits, but its
// removal still waits for the Run under way: the caller deletes the object
// next, and the worker is still inside it.
TEST(Skennow, AForceStoppedRemoverStillWaitsForTheRunUnderWay) {
    // Static because the thread function is a lambda turned into a plain function pointer, which
    // cannot capture. Statics outlive the test body, so the flags are set anew below for repeated
    // runs.
    static Blocker* obj;
    static std::atomic<bool> delReturned;
    static std::atomic<int> inRunAtReturn;
    Pool pool(1);
    obj = new Blocker;
    delReturned = false;
    inRunAtReturn = -1;
    ASSERT_EQ(SKENNOW_AddTPThread(pool.h, obj), 0);
    ASSERT_TRUE(WaitFor([&] { return obj->m_entered.load(); }));
    HANDLE t = CreateThread(nullptr, 0,
                            [](void*) -> DWORD {
                                // Keeps the thread parked until the stop is requested, so the
                                // removal that follows runs entirely in a thread already being
                                // stopped.
                                Sleep(INFINITE);  // ends at the forced stop
                                SKENNOW_DelTPThread(obj);
                                inRunAtReturn = obj->m_inRun.load();
                                delReturned = true;
                                return 0;
                            },
                            nullptr, 0, nullptr);
    ASSERT_NE(t, nullptr);
    // False means that the thread had not ended within the 50 ms: it is still waiting in the
    // removal for the blocked Run. The second call, after the release, sees it end.
    EXPECT_FALSE(StopThreadForcibly(t, 50));
    EXPECT_FALSE(delReturned.load()) << "removal returned while Run was still under way";
    obj->m_release = true;
    EXPECT_TRUE(StopThreadForcibly(t, INFINITE));
    EXPECT_TRUE(delReturned.load());
    EXPECT_EQ(inRunAtReturn.load(), 0);
    CloseHandle(t);
    delete obj;
}

// Removes itself (and optionally deletes itself) from inside its own Run.
class SelfRemover : public CSkennowTask {
public:
    // The counters belong to the test and are reached by pointer, because the object may be gone
    // by the time they are read.
    SelfRemover(std::atomic<int>* calls, std::atomic<int>* result, bool deleteSelf)
        : m_calls(calls), m_result(result), m_deleteSelf(deleteSelf) {}
    int Run() override {
        ++*m_calls;
        if (*m_calls == 3) {
            *m_result = SKENNOW_DelTPThread(this);
            // No member may be used after this line. The result was stored before it, and the
            // return below needs nothing from the object.
            if (m_deleteSelf) delete this;
        }
        return 1;
    }

private:
    std::atomic<int>* m_calls;
    std::atomic<int>* m_result;
    bool m_deleteSelf;
};

TEST(Skennow, DelFromInsideItsOwnRunReturnsAtOnce) {
    for (bool deleteSelf : {false, true}) {
        SCOPED_TRACE(deleteSelf ? "deletes itself" : "stays alive");
        std::atomic<int> calls{0}, result{-1};
        // Declared after the two counters so that the pool stops before they go out of scope.
        Pool pool(2);
        auto* obj = new SelfRemover(&calls, &result, deleteSelf);
        ASSERT_EQ(SKENNOW_AddTPThread(pool.h, obj), 0);
        ASSERT_TRUE(WaitFor([&] { return result.load() != -1; }));
        EXPECT_EQ(result.load(), 0);
        // Several passes go by, and the count must stay at 3, the Run in which the object removed
        // itself.
        std::this_thread::sleep_for(5 * SKENNOW_PASS_MS * 1ms);
        EXPECT_EQ(calls.load(), 3);
        if (!deleteSelf) {
            EXPECT_EQ(SKENNOW_DelTPThread(obj), 1);
            delete obj;
        }
    }
}

// One object removes another that is running on a second worker.
class Partner : public CSkennowTask {
public:
    int Run() override {
        ++m_calls;
        m_entered = true;
        WaitFor([this] { return m_release.load(); });
        return 1;
    }
    std::atomic<bool> m_entered{false}, m_release{false};
    std::atomic<int> m_calls{0};
};

class Remover : public CSkennowTask {
public:
    explicit Remover(Partner* p) : m_partner(p) {}
    int Run() override {
        // Does nothing until the partner is inside its Run, so the removal meets a Run under way;
        // m_done keeps it from being tried twice.
        if (m_done || !m_partner->m_entered) return 1;
        // The release has to come before the removal. The removal waits for the partner's Run, and
        // that Run waits for the release.
        m_partner->m_release = true;
        m_result = SKENNOW_DelTPThread(m_partner);
        // Taken as soon as the removal returns, so the test can later tell whether the partner ran
        // again.
        m_partnerCallsAtReturn = m_partner->m_calls.load();
        m_done = true;
        return 1;
    }
    Partner* m_partner;
    std::atomic<bool> m_done{false};
    std::atomic<int> m_result{-1}, m_partnerCallsAtReturn{-1};
};

TEST(Skennow, DelFromAnotherObjectsRunOnAPoolThread) {
    Partner partner;
    Remover remover(&partner);
    // Partner and remover each occupy a worker at the same time, so this needs at least two; with
    // one, the partner would keep the remover from ever running.
    Pool pool(3);
    ASSERT_EQ(SKENNOW_AddTPThread(pool.h, &partner), 0);
    ASSERT_EQ(SKENNOW_AddTPThread(pool.h, &remover), 0);
    ASSERT_TRUE(WaitFor([&] { return remover.m_done.load(); }));
    EXPECT_EQ(remover.m_result.load(), 0);
    std::this_thread::sleep_for(5 * SKENNOW_PASS_MS * 1ms);
    EXPECT_EQ(partner.m_calls.load(), remover.m_partnerCallsAtReturn.load());
    EXPECT_EQ(SKENNOW_DelTPThread(&remover), 0);
}

TEST(Skennow, ZeroThreadsGiveOneWithALogLine) {
    // Static because the sink is a plain function pointer without captures. The lock covers output
    // that comes from other threads.
    static std::mutex mu;
    static std::string lines;
    SetDebugOutputSink(
        [](const char* text, void*) {
            std::lock_guard<std::mutex> lk(mu);
            lines += text;
            lines += '\n';
        },
        nullptr);
    HSKENNOW h = SKENNOW_StartSkennow(0);
    // Takes the sink away again so that later output does not end up in this test's text.
    SetDebugOutputSink(nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    {
        std::lock_guard<std::mutex> lk(mu);
        EXPECT_NE(lines.find("0 threads"), std::string::npos) << lines;
    }
    Counter c;
    ASSERT_EQ(SKENNOW_AddTPThread(h, &c), 0);
    EXPECT_TRUE(WaitFor([&] { return c.m_calls >= 3; }));
    EXPECT_EQ(c.m_threads.size(), 1u);
    EXPECT_EQ(SKENNOW_DelTPThread(&c), 0);
    EXPECT_EQ(SKENNOW_StopSkennow(h), 0);
}

// Paces itself as long as the pool allows from its first Run on; with
// `holdFirst` its first Run waits until released.
class LongPaced : public CSkennowTask {
public:
    explicit LongPaced(bool holdFirst = false) : m_holdFirst(holdFirst) {}
    int Run() override {
        // Asks for one more than the maximum and still expects success, so too long a pace is not
        // refused. It is set before the Run blocks, so a wake sent during that Run comes after the
        // pace and has to override it.
        EXPECT_EQ(SKENNOW_PaceTPThread(this, SKENNOW_MAX_PACE_MS + 1), 0);
        if (m_calls.load() == 0 && m_holdFirst) {
            m_entered = true;
            WaitFor([this] { return m_release.load(); });
        }
        ++m_calls;
        return 1;
    }
    std::atomic<int> m_calls{0};
    std::atomic<bool> m_entered{false};
    std::atomic<bool> m_release{false};

private:
    bool m_holdFirst;
};

// What brings the next pass of an object paced for an hour.
struct PassCase {
    const char* name;
    // Called after the object's first Run, while it sits out its long pace. A plain function
    // pointer is enough since the lambdas capture nothing.
    void (*bring)(CSkennowTask* object);
};
const PassCase kPassCases[] = {
    {"wake", [](CSkennowTask* o) { EXPECT_EQ(SKENNOW_WakeTPThread(o), 0); }},
    {"shorter pace from outside", [](CSkennowTask* o) { EXPECT_EQ(SKENNOW_PaceTPThread(o, 1), 0); }},
    {"tick test offset moved", [](CSkennowTask*) { AddTickTestOffset(60000); }},
};

TEST(Skennow, AnObjectPacedLongRunsAgainOnlyWhenWokenOrItsWaitShortens) {
    Pool pool(2);
    for (const PassCase& c : kPassCases) {
        SCOPED_TRACE(c.name);
        // Lives for one case while the pool lives for all of them, so it has to be removed before
        // the iteration ends.
        LongPaced obj;
        ASSERT_EQ(SKENNOW_AddTPThread(pool.h, &obj), 0);
        ASSERT_TRUE(WaitFor([&] { return obj.m_calls.load() == 1; }));  // the first Run comes at once
        // Long enough for an unpaced object to run again, which would show that the long pace was
        // ignored.
        std::this_thread::sleep_for(40ms);
        EXPECT_EQ(obj.m_calls.load(), 1) << "ran again before its pace";
        c.bring(&obj);
        EXPECT_TRUE(WaitFor([&] { return obj.m_calls.load() == 2; }));
        ASSERT_EQ(SKENNOW_DelTPThread(&obj), 0);
        // Neither call reaches an object that left the pool.
        EXPECT_EQ(SKENNOW_WakeTPThread(&obj), 1);
        EXPECT_EQ(SKENNOW_PaceTPThread(&obj, 10), 1);
    }
    // The last case leaves the tick offset moved; it is put back so that later tests do not
    // inherit it.
    SetTickTestOffset(0);
}

TEST(Skennow, AWakeDuringTheRunUnderWayBringsOneMorePass) {
    // With a single worker the extra pass can begin only after the blocked Run has ended.
    Pool pool(1);
    LongPaced obj(true);
    ASSERT_EQ(SKENNOW_AddTPThread(pool.h, &obj), 0);
    ASSERT_TRUE(WaitFor([&] { return obj.m_entered.load(); }));
    // Work queued while the object runs (and after it set its long pace).
    EXPECT_EQ(SKENNOW_WakeTPThread(&obj), 0);
    EXPECT_EQ(SKENNOW_WakeTPThread(&obj), 0);
    obj.m_release = true;
    EXPECT_TRUE(WaitFor([&] { return obj.m_calls.load() == 2; }));
    // The second Run does not block, because holding applies only while the count is 0, and it
    // sets the long pace again. A third Run could therefore come only from a second wake wrongly
    // kept.
    std::this_thread::sleep_for(40ms);
    EXPECT_EQ(obj.m_calls.load(), 2) << "two wakes in one Run make one pass";
    ASSERT_EQ(SKENNOW_DelTPThread(&obj), 0);
}

TEST(Skennow, RefusesBadHandlesAndDoubleRegistration) {
    Counter c;
    Pool a(1), b(1);
    // A valid address that is not a pool, so it must be refused by more than a null check.
    int bogus = 0;
    EXPECT_EQ(SKENNOW_AddTPThread(nullptr, &c), 1);
    EXPECT_EQ(SKENNOW_AddTPThread(&bogus, &c), 1);
    EXPECT_EQ(SKENNOW_AddTPThread(a.h, nullptr), 1);
    EXPECT_EQ(SKENNOW_DelTPThread(&c), 1);
    ASSERT_EQ(SKENNOW_AddTPThread(a.h, &c), 0);
    EXPECT_EQ(SKENNOW_AddTPThread(a.h, &c), 1);
    // An object belongs to at most one pool at a time: a second registration is refused by the
    // other pool as well as by its own.
    EXPECT_EQ(SKENNOW_AddTPThread(b.h, &c), 1);
    EXPECT_EQ(SKENNOW_DelTPThread(&c), 0);
    EXPECT_EQ(SKENNOW_DelTPThread(&c), 1);
    // Removed objects may be added again.
    ASSERT_EQ(SKENNOW_AddTPThread(b.h, &c), 0);
    EXPECT_EQ(SKENNOW_DelTPThread(&c), 0);
    EXPECT_EQ(SKENNOW_StopSkennow(nullptr), 1);
    EXPECT_EQ(SKENNOW_StopSkennow(&bogus), 1);
}

TEST(Skennow, StopEndsRunsAndForgetsObjects) {
    HSKENNOW h = SKENNOW_StartSkennow(3);
    ASSERT_NE(h, nullptr);
    std::vector<std::unique_ptr<Counter>> objs;
    for (int i = 0; i < 6; ++i) {
        objs.emplace_back(new Counter(500));
        ASSERT_EQ(SKENNOW_AddTPThread(h, objs.back().get()), 0);
    }
    ASSERT_TRUE(WaitFor([&] { return objs.back()->m_calls >= 2; }));
    // Stopping waits for the Runs under way, so afterwards no object is inside Run and the counts
    // taken below are final.
    EXPECT_EQ(SKENNOW_StopSkennow(h), 0);
    std::vector<int> counts;
    for (auto& o : objs) {
        EXPECT_EQ(o->m_inRun.load(), 0);
        counts.push_back(o->m_calls);
    }
    std::this_thread::sleep_for(30ms);
    for (size_t i = 0; i < objs.size(); ++i) {
        EXPECT_EQ(objs[i]->m_calls.load(), counts[i]);
        // The stop has dropped the registrations, so removing an object now reports 1, as for one
        // that was never added.
        EXPECT_EQ(SKENNOW_DelTPThread(objs[i].get()), 1);
    }
    EXPECT_EQ(SKENNOW_StopSkennow(h), 1);
    // A new pool after a stop works, and UnInitialize stops what is left.
    HSKENNOW h2 = SKENNOW_StartSkennow(1);
    ASSERT_NE(h2, nullptr);
    ASSERT_EQ(SKENNOW_AddTPThread(h2, objs[0].get()), 0);
    // The count carries over from the first pool, so only a value above the old one proves that
    // the new pool runs the object.
    EXPECT_TRUE(WaitFor([&] { return objs[0]->m_calls > counts[0]; }));
    EXPECT_EQ(SKENNOW_UnInitialize(), 0);
    EXPECT_EQ(SKENNOW_DelTPThread(objs[0].get()), 1);
    EXPECT_EQ(SKENNOW_StopSkennow(h2), 1);
}

}  // namespace
