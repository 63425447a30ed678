/*
 * Pins down events, waits on several handles, critical sections, interlocked operations and the
 * tick counter. A wait with time-out 0 serves as a probe: it never blocks and tells by its result
 * whether the event was set. Helper threads are joined before the event or critical section they
 * use is closed or deleted.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/sync.h"
#include "platform/thread.h"
#include "platform/time.h"

TEST(Event, ManualStaysSetAutoIsConsumedOnce) {
    HANDLE manual = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    HANDLE autoEv = CreateEvent(nullptr, FALSE, TRUE, nullptr);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
    SetEvent(manual);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    ResetEvent(manual);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);

    // On an auto-reset event the successful probe is itself what clears the signal, so the next
    // one times out.
    EXPECT_EQ(WaitForSingleObject(autoEv, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(autoEv, 0), WAIT_TIMEOUT);
    SetEvent(autoEv);
    SetEvent(autoEv);  // no counting: still one signal
    EXPECT_EQ(WaitForSingleObject(autoEv, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(autoEv, 0), WAIT_TIMEOUT);
    CloseHandle(manual);
    CloseHandle(autoEv);
}

TEST(Event, TimedWaitTimesOutAndWakesOnSet) {
    HANDLE ev = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    uint64_t t0 = MonotonicMs();
    EXPECT_EQ(WaitForSingleObject(ev, 50), WAIT_TIMEOUT);
    // The margin accepts a wait that the millisecond clock shows as slightly short.
    EXPECT_GE(MonotonicMs() - t0, 45u);
    std::thread setter([&] {
        Sleep(20);
        SetEvent(ev);
    });
    EXPECT_EQ(WaitForSingleObject(ev, INFINITE), WAIT_OBJECT_0);
    setter.join();
    CloseHandle(ev);
}

TEST(Event, AutoResetWakesExactlyOneWaiter) {
    HANDLE ev = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    std::atomic<int> woke{0};
    std::thread a([&] { if (WaitForSingleObject(ev, 300) == WAIT_OBJECT_0) ++woke; });
    std::thread b([&] { if (WaitForSingleObject(ev, 300) == WAIT_OBJECT_0) ++woke; });
    Sleep(30);
    // One signal, two waiters: the first to take it clears it, and the other runs into its 300 ms
    // limit, which lets both joins return. If neither thread waits yet, the signal stays until one
    // does, so the count is the same.
    SetEvent(ev);
    a.join();
    b.join();
    EXPECT_EQ(woke.load(), 1);
    CloseHandle(ev);
}

TEST(Event, WaitMultipleGivesIndexOfSignalled) {
    HANDLE h[3] = {CreateEvent(nullptr, TRUE, FALSE, nullptr), CreateEvent(nullptr, TRUE, FALSE, nullptr),
                   CreateEvent(nullptr, TRUE, FALSE, nullptr)};
    SetEvent(h[2]);
    // The result carries the array index of the signalled handle, here 2.
    EXPECT_EQ(WaitForMultipleObjects(3, h, FALSE, 0), WAIT_OBJECT_0 + 2);
    EXPECT_EQ(WaitForMultipleObjects(3, h, TRUE, 0), WAIT_TIMEOUT);
    SetEvent(h[0]);
    SetEvent(h[1]);
    // Waiting for all reports no index. The earlier waits consumed nothing because these events
    // are manual-reset.
    EXPECT_EQ(WaitForMultipleObjects(3, h, TRUE, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForMultipleObjects(0, h, FALSE, 0), WAIT_FAILED);
    for (HANDLE x : h) CloseHandle(x);
}

TEST(CriticalSection, RecursiveForOwnerExcludesOthers) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    EnterCriticalSection(&cs);
    std::atomic<bool> got{false};
    // The attempt must come from another thread, since the owner's own would succeed by recursion.
    std::thread other([&] {
        got = TryEnterCriticalSection(&cs);
        // Only the thread that entered may leave, so the helper releases the section before it
        // ends.
        if (got) LeaveCriticalSection(&cs);
    });
    other.join();
    EXPECT_FALSE(got.load());
    LeaveCriticalSection(&cs);
    std::thread other2([&] {
        got = TryEnterCriticalSection(&cs);
        if (got) LeaveCriticalSection(&cs);
    });
    other2.join();
    EXPECT_FALSE(got.load()) << "still held once";
    LeaveCriticalSection(&cs);
    std::thread other3([&] {
        got = TryEnterCriticalSection(&cs);
        if (got) LeaveCriticalSection(&cs);
    });
    other3.join();
    EXPECT_TRUE(got.load());
    DeleteCriticalSection(&cs);
}

TEST(Interlocked, ReturnsNewValue) {
    volatile LONG v = 5;
    EXPECT_EQ(InterlockedIncrement(&v), 6);
    EXPECT_EQ(InterlockedDecrement(&v), 5);
    // Increment and decrement return the new value, but exchange and compare-exchange return the
    // former one.
    EXPECT_EQ(InterlockedExchange(&v, 9), 5);
    EXPECT_EQ(InterlockedCompareExchange(&v, 1, 9), 9);
    EXPECT_EQ(v, 1);
    // The comparand 3 does not match 1, so nothing is stored and the current value comes back.
    EXPECT_EQ(InterlockedCompareExchange(&v, 7, 3), 1);
    EXPECT_EQ(v, 1);
}

TEST(Tick, WrapsAt32BitsWithTestOffset) {
    SetTickTestOffset(0);
    DWORD now = GetTickCount();
    // Put the tick just below the wrap; a later reading is smaller as a number.
    SetTickTestOffset(static_cast<int64_t>(0xFFFFFFFFull - now) - 10);
    // If no millisecond passes, this reads FFFFFFF5; adding 100 wraps it to 59 hex, which is 89.
    DWORD before = GetTickCount();
    AddTickTestOffset(100);
    DWORD after = GetTickCount();
    EXPECT_GT(before, 0xFFFFFF00u);
    EXPECT_LT(after, 0x1000u);
    // Unsigned subtraction cancels the wrap: 59 minus FFFFFFF5 is again 100.
    EXPECT_GE(static_cast<DWORD>(after - before), 100u);
    // The offset outlives the test, so it must be cleared for whatever reads the tick next.
    SetTickTestOffset(0);
}
