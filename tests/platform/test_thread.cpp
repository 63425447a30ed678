/*
 * Runs real threads to check exit codes, handles closed early, time-out arithmetic and the forced
 * stop. A forced stop does not kill the body: it makes blocking waits in that thread fail, and
 * StopThreadForcibly then waits for the body to return by itself. The bodies are lambdas without
 * captures, as CreateThread takes a plain function, so they share data with the tests through
 * globals, function statics or the argument pointer.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/socket.h"
#include "platform/sync.h"
#include "platform/thread.h"
#include "platform/thread_internal.h"
#include "platform/time.h"

namespace {
// Counts destructor runs, which shows that a stopped body still returned normally and cleaned up
// its locals.
struct Guard {
    std::atomic<int>* unwound;
    ~Guard() { ++*unwound; }
};
}  // namespace

static DWORD kAnswer = 42;

TEST(Thread, ExitCodeAndWaitableHandle) {
    DWORD id = 0;
    HANDLE t = CreateThread(nullptr, 0, [](void* a) -> DWORD { return *static_cast<DWORD*>(a); },
                            &kAnswer, 0, &id);
    ASSERT_NE(t, nullptr);
    EXPECT_NE(id, 0u);
    // The handle becomes signalled when the thread ends; before that the exit code would read
    // STILL_ACTIVE.
    EXPECT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, 42u);
    EXPECT_TRUE(CloseHandle(t));
}

namespace {
// What a body blocked in the layer's waits saw once it was stopped by force.
struct Seen {
    // Atomic because the test polls it while the body runs. The other fields are plain and may be
    // read only after StopThreadForcibly has seen the thread end.
    std::atomic<bool> inWait{false};
    DWORD infiniteWait = 0, longWait = 0, waitAll = 0, setEvent = 0, threadWait = 0;
    int sock = 0, sockErr = 0;
    bool forcedFlag = false;
};
Seen g_seen;
HANDLE g_never, g_set, g_child;
SOCKET g_udp = INVALID_SOCKET;
}  // namespace

TEST(Thread, ForcedStopMakesEveryWaitReturnAtOnceAndTheBodyEndsItself) {
    static std::atomic<int> unwound{0};
    // A static keeps its value if the test is repeated in one process, so the count starts again
    // here.
    unwound = 0;
    g_never = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    g_set = CreateEvent(nullptr, TRUE, TRUE, nullptr);
    // Returns the result of its wait as exit code, so the test can tell later how that wait ended.
    g_child = CreateThread(nullptr, 0, [](void*) -> DWORD { return WaitForSingleObject(g_never, INFINITE); },
                           nullptr, 0, nullptr);
    g_udp = SockCreate(SOCK_DGRAM);
    sockaddr_in sa = SockAddrV4(htonl(INADDR_LOOPBACK), 0);
    // Nothing is ever sent to this port, so a wait for data on it can end only by the stop.
    ASSERT_EQ(bind(g_udp, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    HANDLE t = CreateThread(nullptr, 0,
                            [](void*) -> DWORD {
                                Guard g{&unwound};
                                // Set just before the wait, not within it, so the stop may arrive
                                // first; the wait has to fail in that case too.
                                g_seen.inWait = true;
                                g_seen.infiniteWait = WaitForSingleObject(g_never, INFINITE);
                                // The answer concerns the calling thread: true here, while the
                                // test's own thread gets false.
                                g_seen.forcedFlag = IsThreadStopForced();
                                Sleep(INFINITE);
                                // One below INFINITE, so a finite wait of about 49 days, which the
                                // stop must cut short as well.
                                g_seen.longWait = WaitForSingleObject(g_never, 0xFFFFFFFEu);
                                HANDLE both[2] = {g_set, g_never};
                                // g_set alone is signalled, so the condition for both is never
                                // met.
                                g_seen.waitAll = WaitForMultipleObjects(2, both, TRUE, INFINITE);
                                // Already signalled: still reported, so a body sees its stop event.
                                g_seen.setEvent = WaitForSingleObject(g_set, INFINITE);
                                g_seen.threadWait = WaitForSingleObject(g_child, INFINITE);
                                g_seen.sock = SockWait(g_udp, 0, INFINITE);
                                g_seen.sockErr = errno;
                                // This value is lost: a forced stop fixes the exit code at
                                // 0xFFFFFFFF.
                                return 7;
                            },
                            nullptr, 0, nullptr);
    ASSERT_NE(t, nullptr);
    while (!g_seen.inWait) Sleep(1);
    DWORD code = 0;
    GetExitCodeThread(t, &code);
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_FALSE(IsThreadStopForced());
    // Returns once the body has ended, which makes the plain fields of g_seen readable from here
    // on.
    EXPECT_TRUE(StopThreadForcibly(t, INFINITE));
    EXPECT_EQ(g_seen.infiniteWait, WAIT_FAILED);
    EXPECT_TRUE(g_seen.forcedFlag);
    EXPECT_EQ(g_seen.longWait, WAIT_FAILED);
    EXPECT_EQ(g_seen.waitAll, WAIT_FAILED);
    EXPECT_EQ(g_seen.setEvent, WAIT_OBJECT_0);
    EXPECT_EQ(g_seen.threadWait, WAIT_FAILED);
    EXPECT_EQ(g_seen.sock, -1);
    EXPECT_EQ(g_seen.sockErr, ECANCELED);
    EXPECT_EQ(unwound.load(), 1);
    GetExitCodeThread(t, &code);
    EXPECT_EQ(code, 0xFFFFFFFFu);
    CloseHandle(t);
    // The child was not stopped: its wait still blocks until its event comes.
    EXPECT_EQ(WaitForSingleObject(g_child, 20), WAIT_TIMEOUT);
    // The event is set for the first time here, so none of the waits above can have ended because
    // of it.
    SetEvent(g_never);
    EXPECT_EQ(WaitForSingleObject(g_child, 5000), WAIT_OBJECT_0);
    GetExitCodeThread(g_child, &code);
    EXPECT_EQ(code, WAIT_OBJECT_0);
    // The handles are closed after both threads have ended, because the bodies wait on them.
    CloseHandle(g_child);
    SockClose(g_udp);
    CloseHandle(g_never);
    CloseHandle(g_set);
}

TEST(Thread, HandleClosedWhileRunningDetaches) {
    static HANDLE go;
    static std::atomic<bool> finished{false};
    go = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    HANDLE t = CreateThread(nullptr, 0,
                            [](void*) -> DWORD {
                                WaitForSingleObject(go, 5000);
                                finished = true;
                                return 0;
                            },
                            nullptr, 0, nullptr);
    ASSERT_NE(t, nullptr);
    // Closing gives up the handle, not the thread, which is still blocked on go.
    EXPECT_TRUE(CloseHandle(t));
    SetEvent(go);
    // Without a handle there is nothing to join, so the flag is polled, for about 2.5 seconds at
    // most.
    for (int i = 0; i < 500 && !finished; ++i) Sleep(5);
    EXPECT_TRUE(finished.load());
    CloseHandle(go);
}

// A stop that comes while the body is busy between waits acts at its next
// wait; a body that makes none ends on its own, with the stop's exit code.
TEST(Thread, ForcedStopOfABusyBodyWaitsForItsEnd) {
    static std::atomic<bool> release{false};
    release = false;
    HANDLE t = CreateThread(nullptr, 0,
                            [](void*) -> DWORD {
                                // Spins without calling any wait of the layer, so the stop finds
                                // no point at which to act.
                                while (!release.load()) {
                                }
                                return 5;
                            },
                            nullptr, 0, nullptr);
    ASSERT_NE(t, nullptr);
    // A time-out of 0 requests the stop and reports at once that the body is still running. The
    // request remains in force, and the call may be repeated.
    EXPECT_FALSE(StopThreadForcibly(t, 0));
    EXPECT_FALSE(StopThreadForcibly(t, 30));
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    release = true;
    EXPECT_TRUE(StopThreadForcibly(t, INFINITE));
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    // The body returned 5, but the stop's code takes precedence.
    EXPECT_EQ(code, 0xFFFFFFFFu);
    EXPECT_TRUE(CloseHandle(t));
}

// The join of a force-stopped caller still waits for the thread it stops:
// what that thread uses must not be freed under it.
TEST(Thread, ForcedStopCascadesButItsJoinStillWaits) {
    static HANDLE inner;
    static std::atomic<bool> innerEnded{false};
    static std::atomic<bool> started{false};
    static std::atomic<BOOL> joined{FALSE};
    innerEnded = false;
    started = false;
    HANDLE outer = CreateThread(nullptr, 0,
                                [](void*) -> DWORD {
                                    inner = CreateThread(nullptr, 0,
                                                         [](void*) -> DWORD {
                                                             // Measures 100 ms by spinning, because a Sleep would
                                                             // be cut short by the stop. A join that did not wait
                                                             // would then probably find innerEnded still false.
                                                             const DWORD t0 = GetTickCount();
                                                             while (GetTickCount() - t0 < 100) {
                                                             }
                                                             innerEnded = true;
                                                             return 1;
                                                         },
                                                         nullptr, 0, nullptr);
                                    started = true;
                                    // Only a forced stop ends this sleep, so the lines after it
                                    // run in a thread that is already stopped.
                                    Sleep(INFINITE);
                                    // Stopped by force: the inner thread is stopped in turn.
                                    joined = StopThreadForcibly(inner, INFINITE);
                                    CloseHandle(inner);
                                    return 0;
                                },
                                nullptr, 0, nullptr);
    ASSERT_NE(outer, nullptr);
    while (!started) Sleep(1);
    // The outer body returns only after its own join, so when this call succeeds the inner thread
    // has ended too.
    EXPECT_TRUE(StopThreadForcibly(outer, INFINITE));
    EXPECT_TRUE(joined.load());
    EXPECT_TRUE(innerEnded.load());
    CloseHandle(outer);
}

// Waits longer than 2^31 ms are finite waits, not endless ones.
TEST(Thread, EveryTimeOutBelowInfiniteIsFinite) {
    const uint64_t now = MonotonicMs();
    for (DWORD ms : {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFEu}) {
        // The result is in poll's terms, where a negative value means no limit. Casting 0x80000000
        // straight to int would give such a value and turn a finite wait into an endless one.
        const int t = winport::PollTimeout(ms, now + ms);
        EXPECT_GE(t, 0) << ms;
        // The deadline was computed from an earlier clock reading, so the time left can only be
        // equal or shorter.
        EXPECT_LE(static_cast<int64_t>(t), static_cast<int64_t>(ms)) << ms;
    }
    EXPECT_EQ(winport::PollTimeout(INFINITE, 0), -1);
    // Deadline 0 stands for none.
    EXPECT_EQ(winport::WaitDeadline(INFINITE), 0u);
    // The sum is taken in 64 bits, so it does not wrap as a 32-bit tick would.
    EXPECT_GE(winport::WaitDeadline(0xFFFFFFFEu), now + 0xFFFFFFFEu);
    // A wait of 2^31 ms on a set event still returns it at once.
    HANDLE e = CreateEvent(nullptr, TRUE, TRUE, nullptr);
    EXPECT_EQ(WaitForSingleObject(e, 0x80000000u), WAIT_OBJECT_0);
    CloseHandle(e);
}
