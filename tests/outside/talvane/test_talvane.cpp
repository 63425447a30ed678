// The talvane stand-in keeps what it was handed, for the libraries' tests.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "talvane/talvane_test.h"

// The calls take no handle, so counts and mode are shared by the whole process. The reset drops
// what an earlier test left behind, and -1 then means that no initialise has come since.
TEST(TalvaneStandIn, RecordsStartStopAndSessions) {
    TALVANE_TestReset();
    EXPECT_EQ(TALVANE_TestLastInitMode(), -1);
    EXPECT_EQ(TALVANE_Initialize(1), 0);
    EXPECT_EQ(TALVANE_TestInitCount(), 1);
    EXPECT_EQ(TALVANE_TestLastInitMode(), 1);

    EXPECT_EQ(TALVANE_SetSession("abc"), 0);
    // A long text keeps its first 39 characters.
    const std::string longText(60, 'x');
    EXPECT_EQ(TALVANE_SetSession(longText.c_str()), 0);
    char out[64] = {};
    TALVANE_TestGetSession(out, sizeof out);
    EXPECT_EQ(std::string(out), std::string(39, 'x'));
    // Both calls count, the shortened one too. The null session comes after this check.
    EXPECT_EQ(TALVANE_TestSessionCount(), 2);
    // A small buffer is cut and terminated.
    char small[4] = {'q', 'q', 'q', 'q'};
    // Four bytes hold three characters and the terminator, so 39 x's come out as "xxx". The 'q'
    // filling would show a missing terminator.
    TALVANE_TestGetSession(small, sizeof small);
    EXPECT_EQ(std::string(small), "xxx");

    EXPECT_EQ(TALVANE_SetSession(nullptr), 0);
    TALVANE_TestGetSession(out, sizeof out);
    // The buffer still held the x's, so a zero here proves that the null session was written out
    // as an empty text.
    EXPECT_EQ(out[0], 0);

    EXPECT_EQ(TALVANE_UnInitialize(), 0);
    // The second call also returns 0 and is counted: the counter follows calls, not changes of
    // state.
    EXPECT_EQ(TALVANE_UnInitialize(), 0);
    EXPECT_EQ(TALVANE_TestUnInitCount(), 2);
    TALVANE_TestReset();
    EXPECT_EQ(TALVANE_TestInitCount(), 0);
    EXPECT_EQ(TALVANE_TestSessionCount(), 0);
}

namespace {
struct Deliveries {
    std::mutex lock;
    std::vector<std::vector<uint8_t>> records;
    std::vector<int> a, d;
    int offLayerThread = 0;
    // Read outside the lock, so the test changes it just after a completed wait or a stop, when no
    // delivery runs.
    int slowMs = 0;
    static void Fn(int a, const void* data, int length, int d, void* user) {
        auto* self = static_cast<Deliveries*>(user);
        // Sleeps before taking the lock, so that a slow delivery does not hold up Count().
        if (self->slowMs) std::this_thread::sleep_for(std::chrono::milliseconds(self->slowMs));
        std::lock_guard<std::mutex> g(self->lock);
        const uint8_t* p = static_cast<const uint8_t*>(data);
        // Copies the bytes, so the record does not depend on the caller's buffer after the return.
        // Null data with length 0 gives an empty record.
        self->records.emplace_back(p, p + length);
        self->a.push_back(a);
        self->d.push_back(d);
        if (!TALVANE_TestOnLayerThread()) ++self->offLayerThread;
    }
    size_t Count() {
        std::lock_guard<std::mutex> g(lock);
        return records.size();
    }
};

// A failed lookup becomes "?", which shows up as a mismatch in the comparison of names.
std::string CallName(int i) {
    char name[32] = {};
    void* h = nullptr;
    if (TALVANE_TestGetCall(i, name, sizeof name, &h) != 0) return "?";
    return name;
}
}  // namespace

// The order of the calls matters: the list near the end names them one by one, so a further
// SetSession or similar call before it must be added there. The TALVANE_Test calls do not appear
// in it.
TEST(TalvaneStandIn, SubscriptionKeepsServerDevicesAndCalls) {
    TALVANE_TestReset();
    TALVANE_SetSession("S1");
    void* h = nullptr;
    ASSERT_EQ(TALVANE_OpenSubscribe(&h, 3), 0);
    ASSERT_NE(h, nullptr);
    // Refused, yet recorded, which is why the list below has OpenSubscribe twice.
    EXPECT_EQ(TALVANE_OpenSubscribe(nullptr, 3), 1);
    EXPECT_EQ(TALVANE_TestGetKind(h), 3);
    EXPECT_EQ(TALVANE_SetSubsServer(h, "10.1.2.3", 6605), 0);
    char addr[80] = {};
    unsigned short port = 0;
    ASSERT_EQ(TALVANE_TestGetServer(h, addr, sizeof addr, &port), 0);
    EXPECT_EQ(std::string(addr), "10.1.2.3");
    EXPECT_EQ(port, 6605);
    char session[40] = {};
    TALVANE_TestGetSubsSession(h, session, sizeof session);
    EXPECT_EQ(std::string(session), "S1");
    TALVANE_SetSession("S2");
    TALVANE_TestGetSubsSession(h, session, sizeof session);
    // Opened under S1, the subscription now reports S2: it follows the current session instead of
    // keeping the one it was opened with.
    EXPECT_EQ(std::string(session), "S2");

    // No list yet; created items come zeroed; the list is a copy.
    EXPECT_EQ(TALVANE_TestGetDevices(h, nullptr, 0, nullptr, nullptr), -1);
    SubsDevItem* items = nullptr;
    EXPECT_EQ(TALVANE_CreateDevInfo(h, &items, 0), 1);
    ASSERT_EQ(TALVANE_CreateDevInfo(h, &items, 2), 0);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(items[i].value, 0u);
        EXPECT_EQ(items[i].idno[0], 0);
    }
    std::snprintf(items[0].idno, 32, "A1");
    std::snprintf(items[1].idno, 32, "B2");
    items[1].value = 5;
    ASSERT_EQ(TALVANE_SetSubsDevice(h, items, 2), 0);
    std::snprintf(items[0].idno, 32, "changed");
    SubsDevItem out[4] = {};
    int calls = 0, wasNull = -1;
    ASSERT_EQ(TALVANE_TestGetDevices(h, out, 4, &calls, &wasNull), 2);
    EXPECT_EQ(std::string(out[0].idno), "A1");
    EXPECT_EQ(std::string(out[1].idno), "B2");
    EXPECT_EQ(out[1].value, 5u);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(wasNull, 0);
    // Null goes with a count of 0 alone. The refused call leaves the subscription's own counter
    // alone, so the next success makes it 2, not 3.
    EXPECT_EQ(TALVANE_SetSubsDevice(h, nullptr, 3), 1);
    ASSERT_EQ(TALVANE_SetSubsDevice(h, nullptr, 0), 0);
    EXPECT_EQ(TALVANE_TestGetDevices(h, out, 4, &calls, &wasNull), 0);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(wasNull, 1);

    // Calls in order (the failed SetSubsDevice is recorded too).
    const std::vector<std::string> want = {"SetSession", "OpenSubscribe", "OpenSubscribe", "SetSubsServer",
                                           "SetSession", "CreateDevInfo", "CreateDevInfo", "SetSubsDevice",
                                           "SetSubsDevice", "SetSubsDevice"};
    ASSERT_EQ(TALVANE_TestCallCount(), static_cast<int>(want.size()));
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(CallName(static_cast<int>(i)), want[i]) << i;
    void* callHandle = nullptr;
    char name[32];
    // Indexes start at 0, so 3 is SetSubsServer, which was called with h.
    TALVANE_TestGetCall(3, name, sizeof name, &callHandle);
    EXPECT_EQ(callHandle, h);
    EXPECT_EQ(TALVANE_TestGetCall(99, name, sizeof name, nullptr), 1);

    // A chosen result replaces the call; 0 restores it.
    TALVANE_TestSetResult("StartWork", 7);
    EXPECT_EQ(TALVANE_StartWork(h), 7);
    // The refusal shows that the replaced call merely returned 7 and started nothing.
    EXPECT_EQ(TALVANE_TestInject(h, 0, "x", 1, 0), 1);  // not started
    TALVANE_TestSetResult("StartWork", 0);
    EXPECT_EQ(TALVANE_StartWork(h), 0);
    EXPECT_EQ(TALVANE_StartWork(h), 1);

    // Closes a running subscription without a stop before it. From then on the handle is unknown,
    // and calls with it give 1, as with the made-up address below.
    EXPECT_EQ(TALVANE_CloseSubscribe(h), 0);
    EXPECT_EQ(TALVANE_CloseSubscribe(h), 1);
    EXPECT_EQ(TALVANE_SetSubsServer(h, "x", 1), 1);
    EXPECT_EQ(TALVANE_StopWork(reinterpret_cast<void*>(0x1234)), 1);
    EXPECT_EQ(TALVANE_TestOpenCount(), 0);
}

TEST(TalvaneStandIn, DeliversOnItsThreadOnlyBetweenStartAndStop) {
    TALVANE_TestReset();
    void* h = nullptr;
    ASSERT_EQ(TALVANE_OpenSubscribe(&h, 2), 0);
    Deliveries seen;
    ASSERT_EQ(TALVANE_SetSubsDataCB(h, &seen, &Deliveries::Fn), 0);
    // Refused before the start and not queued: the records checked below begin with the first
    // accepted one.
    EXPECT_EQ(TALVANE_TestInject(h, 1, "abc", 3, 2), 1);
    ASSERT_EQ(TALVANE_StartWork(h), 0);
    const std::vector<uint8_t> big(5000, 0x5A);
    ASSERT_EQ(TALVANE_TestInject(h, 1, "abc", 3, 2), 0);
    ASSERT_EQ(TALVANE_TestInject(h, 4, nullptr, 0, 5), 0);
    ASSERT_EQ(TALVANE_TestInject(h, 6, big.data(), static_cast<int>(big.size()), 7), 0);
    EXPECT_EQ(TALVANE_TestInject(h, 6, nullptr, -1, 7), 1);
    ASSERT_EQ(TALVANE_TestWaitDelivered(h, 5000), 0);
    {
        std::lock_guard<std::mutex> g(seen.lock);
        // Must hold before the indexing that follows, so it ends the test on failure.
        ASSERT_EQ(seen.records.size(), 3u);
        EXPECT_EQ(seen.records[0], std::vector<uint8_t>({'a', 'b', 'c'}));
        EXPECT_TRUE(seen.records[1].empty());
        EXPECT_EQ(seen.records[2], big);
        EXPECT_EQ(seen.a, std::vector<int>({1, 4, 6}));
        EXPECT_EQ(seen.d, std::vector<int>({2, 5, 7}));
        EXPECT_EQ(seen.offLayerThread, 0);
    }
    EXPECT_EQ(TALVANE_TestOnLayerThread(), 0);

    // A stop returns once no delivery runs, and drops what is queued.
    seen.slowMs = 20;
    // Fifty deliveries of 20 ms would take a second. The stop comes after about 30 ms, so the
    // total must stay below 53, the 3 earlier records plus these 50.
    for (int i = 0; i < 50; ++i) ASSERT_EQ(TALVANE_TestInject(h, 0, "r", 1, 0), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ASSERT_EQ(TALVANE_StopWork(h), 0);
    const size_t atStop = seen.Count();
    EXPECT_LT(atStop, 53u);
    // Time enough for several more 20 ms deliveries, had the stop left any in the queue.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(seen.Count(), atStop);
    EXPECT_EQ(TALVANE_StopWork(h), 1);
    EXPECT_EQ(TALVANE_TestInject(h, 0, "r", 1, 0), 1);

    // Restarted, then ended by the un-initialise with the rest.
    seen.slowMs = 0;
    ASSERT_EQ(TALVANE_StartWork(h), 0);
    void* h2 = nullptr;
    ASSERT_EQ(TALVANE_OpenSubscribe(&h2, 3), 0);
    ASSERT_EQ(TALVANE_StartWork(h2), 0);
    EXPECT_EQ(TALVANE_TestOpenCount(), 2);
    // Ends both running subscriptions without a stop or close of their own. Their handles are
    // refused afterwards.
    ASSERT_EQ(TALVANE_UnInitialize(), 0);
    EXPECT_EQ(TALVANE_TestOpenCount(), 0);
    EXPECT_EQ(TALVANE_TestInject(h, 0, "r", 1, 0), 1);
    EXPECT_EQ(TALVANE_CloseSubscribe(h2), 1);
}

// The callback closes its own subscription on the delivering thread. A close that waited there for
// the running delivery to end would hang.
TEST(TalvaneStandIn, StopAndCloseFromInsideADelivery) {
    TALVANE_TestReset();
    struct Ctx {
        void* h;
        std::atomic<int> calls{0};
    } ctx;
    ASSERT_EQ(TALVANE_OpenSubscribe(&ctx.h, 2), 0);
    // Captures nothing, so it converts to the plain function pointer; the context travels through
    // user.
    auto fn = [](int, const void*, int, int, void* user) {
        Ctx* c = static_cast<Ctx*>(user);
        ++c->calls;
        TALVANE_CloseSubscribe(c->h);  // may not wait for itself
    };
    ASSERT_EQ(TALVANE_SetSubsDataCB(ctx.h, &ctx, fn), 0);
    ASSERT_EQ(TALVANE_StartWork(ctx.h), 0);
    ASSERT_EQ(TALVANE_TestInject(ctx.h, 0, "a", 1, 0), 0);
    // The first delivery may already have closed the handle, which refuses
    // this one; either way it must never be delivered.
    (void)TALVANE_TestInject(ctx.h, 0, "b", 1, 0);
    // Polls the open count for about a second at least, because the handle itself may be gone by
    // now.
    for (int i = 0; i < 500 && TALVANE_TestOpenCount() != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(TALVANE_TestOpenCount(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(ctx.calls.load(), 1);
}
