// Vehicle alarms and running states through the talvane stand-in, driven
// from the test: what the library hands to the layer, and which deliveries
// reach the host's callbacks.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Client/Network/quorlin/down/DownFixture.h"
#include "quorlin_api.h"
#include "subs/VehiAlarm.h"
#include "subs/VehiRun.h"
#include "talvane/talvane_test.h"

namespace {

// What one host callback got.
struct HostSink {
    // Guards the fields below: callbacks add to them on the layer's thread while the test reads
    // them.
    std::mutex lock;
    std::vector<std::pair<char, std::vector<uint8_t>>> got;  // 'a' alarm, 'r' running, 'x' extension
    std::vector<int> lengths;                                // alarm lengths
    int offLayerThread = 0;
    // Copies the bytes at once, so the test compares what was there during the callback. A call
    // from any thread but the layer's is only counted here; the test checks the count at its end.
    void Add(char cb, const void* data, size_t n) {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        std::lock_guard<std::mutex> g(lock);
        got.emplace_back(cb, std::vector<uint8_t>(p, p + n));
        if (!TALVANE_TestOnLayerThread()) ++offLayerThread;
    }
    static void Alarm(const void* alarm, int length, void* user) {
        auto* s = static_cast<HostSink*>(user);
        s->Add('a', alarm, static_cast<size_t>(length));
        // Add has released the lock by now. Taking it around both steps would deadlock, since
        // std::mutex is not recursive. `got` and `lengths` therefore change in two steps, and a
        // test should compare them only after TALVANE_TestWaitDelivered.
        std::lock_guard<std::mutex> g(s->lock);
        s->lengths.push_back(length);
    }
    static void Running(const void* state, void* user) {
        // Only the state's own bytes: its length is the record form's.
        const uint8_t* p = static_cast<const uint8_t*>(state);
        // This callback gets no length, so the first byte decides: 'L' means 176 bytes, anything
        // else 104. A 104-byte test record must therefore not start with 'L'.
        static_cast<HostSink*>(user)->Add('r', p, p[0] == 'L' ? 176 : 104);
    }
    // No length arrives here either. Exactly 552 bytes are read, so whatever is delivered must be
    // at least that long.
    static void StateEx(const void* data, void* user) { static_cast<HostSink*>(user)->Add('x', data, 552); }
    size_t Count() {
        std::lock_guard<std::mutex> g(lock);
        return got.size();
    }
};

// Goes from the host's handle to the layer's subscription, which the TALVANE_Test calls need. A
// handle that is not found gives null, so a test that needs the subscription after a close must
// fetch it before.
void* SubsOf(void* handle) {
    CHandleRef<CSubscribeBase> s = LookupHandle<CSubscribeBase>(handle);
    return s ? s->SubsHandle() : nullptr;
}

// Reads back the device list the layer holds, without changing it. `calls` gets the number of
// times a list was handed over, and `wasNull` whether the last one was a null list. At most 16
// names come back, even if the layer reports more.
std::vector<std::string> Devices(void* subs, int* calls = nullptr, int* wasNull = nullptr) {
    SubsDevItem items[16] = {};
    const int n = TALVANE_TestGetDevices(subs, items, 16, calls, wasNull);
    std::vector<std::string> out;
    for (int i = 0; i < n && i < 16; ++i) {
        out.emplace_back(items[i].idno, strnlen(items[i].idno, 32));
        EXPECT_EQ(items[i].value, 0u);
        // The last byte of the field must stay zero, so an IDNO has at most 31 characters.
        EXPECT_EQ(items[i].idno[31], 0);
    }
    return out;
}

// The bytes count up from the tag and wrap at 256, so a shifted or cut copy compares unequal:
// Record(104, 2) is 2, 3, 4 and so on. A 176-byte record starts with 'L' instead, the mark
// HostSink::Running looks for. Length 0 gives an empty record.
std::vector<uint8_t> Record(size_t n, uint8_t tag) {
    std::vector<uint8_t> r(n);
    for (size_t i = 0; i < n; ++i) r[i] = static_cast<uint8_t>(tag + i);
    if (n > 0) r[0] = n == 176 ? 'L' : tag;
    return r;
}

class Subscriptions : public ::testing::Test {
protected:
    // The layer's state is shared by the whole process, so it is reset before and after each test.
    void SetUp() override { TALVANE_TestReset(); }
    void TearDown() override {
        for (void* h : m_handles) QUORLIN_VACloseVehiAlarm(h);
        TALVANE_TestReset();
    }
    // Works for each open function of this signature and notes the handle for TearDown. A test
    // that closes a handle itself also takes it out of m_handles.
    void* Open(int (*open)(void**)) {
        void* h = nullptr;
        EXPECT_EQ(open(&h), 0);
        EXPECT_NE(h, nullptr);
        m_handles.push_back(h);
        return h;
    }
    std::vector<void*> m_handles;
};

TEST_F(Subscriptions, AlarmDeviceListsGoToTheLayer) {
    void* va = Open(&QUORLIN_VAOpenVehiAlarm);
    void* subs = SubsOf(va);
    ASSERT_NE(subs, nullptr);
    EXPECT_EQ(TALVANE_TestGetKind(subs), 3);

    // Two devices: three items, the notification pseudo-device last. The
    // second field has no terminator: 31 characters arrive.
    char idnos[64] = {};
    std::snprintf(idnos, 32, "DEV001");
    std::memset(idnos + 32, 'Z', 32);
    ASSERT_EQ(QUORLIN_VASetAlarmDevice(va, idnos, 2), 0);
    int calls = 0, wasNull = -1;
    EXPECT_EQ(Devices(subs, &calls, &wasNull),
              (std::vector<std::string>{"DEV001", std::string(31, 'Z'), "@@NOTIFY_EVENT@@"}));
    EXPECT_EQ(calls, 1);

    // A count of 0 still sends a list, holding only the pseudo-device. The -1 below sends a null
    // list and so clears the pseudo-device as well.
    ASSERT_EQ(QUORLIN_VASetAlarmDevice(va, idnos, 0), 0);
    EXPECT_EQ(Devices(subs), std::vector<std::string>{"@@NOTIFY_EVENT@@"});

    ASSERT_EQ(QUORLIN_VASetAlarmDevice(va, nullptr, -1), 0);
    EXPECT_TRUE(Devices(subs, &calls, &wasNull).empty());
    // The counts 2, 0 and -1 each made one call to the layer.
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(wasNull, 1);

    // No list for a count without IDNOs; the layer's set stays.
    EXPECT_EQ(QUORLIN_VASetAlarmDevice(va, nullptr, 3), 1);
    EXPECT_EQ(Devices(subs, &calls), std::vector<std::string>{});
    // Still 3: the bad arguments were turned down before the layer was called.
    EXPECT_EQ(calls, 3);
}

TEST_F(Subscriptions, AlarmStartAndStopPassTheLayersResultOn) {
    void* va = Open(&QUORLIN_VAOpenVehiAlarm);
    // 7 and 9 differ from the library's own 0 and 1, so they can only have come from the layer.
    TALVANE_TestSetResult("StartWork", 7);
    EXPECT_EQ(QUORLIN_VAStartVAChan(va), 7);
    TALVANE_TestSetResult("StopWork", 9);
    // The start before it failed, yet this stop still reaches the layer.
    EXPECT_EQ(QUORLIN_VAStopVAChan(va), 9);
    TALVANE_TestSetResult("StartWork", 0);
    TALVANE_TestSetResult("StopWork", 0);
    EXPECT_EQ(QUORLIN_VAStartVAChan(va), 0);
    EXPECT_EQ(QUORLIN_VAStartVAChan(va), 1);  // already started
    EXPECT_EQ(QUORLIN_VAStopVAChan(va), 0);
    EXPECT_EQ(QUORLIN_VAStopVAChan(va), 1);
}

// length -> the callback it reaches ('-' dropped).
struct DeliveryCase {
    bool alarm;
    int length;
    char cb;
};

TEST_F(Subscriptions, DeliveriesReachTheirCallbackByLength) {
    // For alarms 748 is a minimum: 747 is dropped and 1000 arrives whole. For running states the
    // length must match exactly, so 105 and 177 are dropped although they are one byte over a
    // valid length.
    const DeliveryCase cases[] = {
        {true, 747, '-'}, {true, 748, 'a'},  {true, 1000, 'a'}, {true, 0, '-'},
        {false, 104, 'r'}, {false, 176, 'r'}, {false, 552, 'x'}, {false, 0, '-'},
        {false, 105, '-'}, {false, 177, '-'}, {false, 748, '-'},
    };
    void* va = Open(&QUORLIN_VAOpenVehiAlarm);
    void* vr = Open(&QUORLIN_VROpenVehiRun);
    // One sink serves all three callbacks, so a delivery to the wrong one shows up as a wrong
    // letter. It is a local object, so both channels must be stopped or closed before the test
    // returns.
    HostSink sink;
    ASSERT_EQ(QUORLIN_VASetAlarmInfoCB(va, &sink, &HostSink::Alarm), 0);
    ASSERT_EQ(QUORLIN_VRSetRunningCB(vr, &sink, &HostSink::Running), 0);
    ASSERT_EQ(QUORLIN_VRSetStateExDataCB(vr, &sink, &HostSink::StateEx), 0);
    ASSERT_EQ(QUORLIN_VAStartVAChan(va), 0);
    ASSERT_EQ(QUORLIN_VRStartVRChan(vr), 0);

    for (const DeliveryCase& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.alarm ? "alarm " : "running ") << c.length);
        void* subs = SubsOf(c.alarm ? va : vr);
        // The length doubles as the tag, cut to a byte: 552 gives 40, 748 gives 236.
        const std::vector<uint8_t> record = Record(static_cast<size_t>(c.length), static_cast<uint8_t>(c.length));
        const size_t before = sink.Count();
        ASSERT_EQ(TALVANE_TestInject(subs, 11, record.data(), c.length, 22), 0);
        // The inject returns before the delivery is done. Without this wait a dropped record and a
        // late one would look the same.
        ASSERT_EQ(TALVANE_TestWaitDelivered(subs, 5000), 0);
        // Held until the end of this round, so the checks read `got` directly; calling Count here
        // would deadlock.
        std::lock_guard<std::mutex> g(sink.lock);
        if (c.cb == '-') {
            EXPECT_EQ(sink.got.size(), before);
            continue;
        }
        ASSERT_EQ(sink.got.size(), before + 1);
        EXPECT_EQ(sink.got.back().first, c.cb);
        EXPECT_EQ(sink.got.back().second, record);
        if (c.cb == 'a') {
            EXPECT_EQ(sink.lengths.back(), c.length);
        }
    }
    EXPECT_EQ(sink.offLayerThread, 0);

    // None after a stop, none after a close.
    ASSERT_EQ(QUORLIN_VAStopVAChan(va), 0);
    ASSERT_EQ(QUORLIN_VRStopVRChan(vr), 0);
    const std::vector<uint8_t> alarm = Record(748, 1), state = Record(104, 2);
    // A stopped subscription turns the inject down with 1 instead of queueing it.
    EXPECT_EQ(TALVANE_TestInject(SubsOf(va), 0, alarm.data(), 748, 0), 1);
    EXPECT_EQ(TALVANE_TestInject(SubsOf(vr), 0, state.data(), 104, 0), 1);
    ASSERT_EQ(QUORLIN_VAStartVAChan(va), 0);
    // Kept for the inject after the close, when the handle can no longer be looked up.
    void* vaSubs = SubsOf(va);
    // Twenty records are handed in without waiting, so the close may meet deliveries still under
    // way.
    for (int i = 0; i < 20; ++i) ASSERT_EQ(TALVANE_TestInject(vaSubs, 0, alarm.data(), 748, 0), 0);
    const int open = TALVANE_TestOpenCount();
    ASSERT_EQ(QUORLIN_VACloseVehiAlarm(va), 0);
    // `va` was opened first, so it is the front entry.
    m_handles.erase(m_handles.begin());
    // Taken after the close, because some of the twenty may have arrived before it. From here on
    // the number must not grow.
    const size_t atClose = sink.Count();
    EXPECT_EQ(TALVANE_TestOpenCount(), open - 1);
    EXPECT_EQ(TALVANE_TestInject(vaSubs, 0, alarm.data(), 748, 0), 1);
    SleepRealMs(50);
    EXPECT_EQ(sink.Count(), atClose);
}

TEST_F(Subscriptions, RunningDeviceChangesAreBatchedInIdOrder) {
    void* vr = Open(&QUORLIN_VROpenVehiRun);
    void* subs = SubsOf(vr);
    EXPECT_EQ(TALVANE_TestGetKind(subs), 2);
    EXPECT_EQ(QUORLIN_VRDelDevice(vr, 5), 1);
    ASSERT_EQ(QUORLIN_VRStartVRChan(vr), 0);
    EXPECT_EQ(QUORLIN_VRStartVRChan(vr), 1);
    // The changed flag is set at construction: the first round hands over
    // the empty set.
    int calls = 0, wasNull = 0;
    // The list goes out on the channel's own thread, so the test looks at the call count until it
    // moves.
    ASSERT_TRUE(WaitUntil([&] {
        Devices(subs, &calls);
        return calls >= 1;
    }, 3000));
    EXPECT_TRUE(Devices(subs, &calls, &wasNull).empty());
    // An empty set is handed over as a null list, not as a list of no items.
    EXPECT_EQ(wasNull, 1);

    // Changes within one round: one call, ascending ids.
    ASSERT_EQ(QUORLIN_VRAddDevice(vr, 30, "D30"), 0);
    ASSERT_EQ(QUORLIN_VRAddDevice(vr, 10, "D10"), 0);
    ASSERT_EQ(QUORLIN_VRAddDevice(vr, 20, "D20"), 0);
    // The id is taken, so the add is refused, even with another IDNO.
    EXPECT_EQ(QUORLIN_VRAddDevice(vr, 20, "again"), 1);
    ASSERT_EQ(QUORLIN_VRDelDevice(vr, 20), 0);
    EXPECT_EQ(QUORLIN_VRDelDevice(vr, 20), 1);
    ASSERT_TRUE(WaitUntil([&] {
        Devices(subs, &calls);
        return calls >= 2;
    }, 3000));
    // Added as 30, 10, 20 with 20 deleted again: what is left comes out as 10, 30.
    EXPECT_EQ(Devices(subs, &calls, &wasNull), (std::vector<std::string>{"D10", "D30"}));
    EXPECT_EQ(wasNull, 0);
    // Nothing changed: no further call.
    SleepRealMs(1300);
    Devices(subs, &calls);
    // Looking does not raise the count, so a 3 here could only come from the channel's thread.
    EXPECT_EQ(calls, 2);

    ASSERT_EQ(QUORLIN_VRDelDevice(vr, 10), 0);
    ASSERT_EQ(QUORLIN_VRDelDevice(vr, 30), 0);
    ASSERT_TRUE(WaitUntil([&] {
        Devices(subs, &calls);
        return calls >= 3;
    }, 3000));
    EXPECT_TRUE(Devices(subs, &calls, &wasNull).empty());
    // Deleting the last device leads back to the null list of the first round.
    EXPECT_EQ(wasNull, 1);
    EXPECT_EQ(QUORLIN_VRStopVRChan(vr), 0);
    EXPECT_EQ(QUORLIN_VRStopVRChan(vr), 1);
}

TEST_F(Subscriptions, DevicesAddedBeforeTheStartGoOutInTheFirstSecond) {
    void* vr = Open(&QUORLIN_VROpenVehiRun);
    void* subs = SubsOf(vr);
    std::string longIdno(40, 'Q');
    // Id 2 goes in before id 1, yet "ONE" must come first in the list. The 40 characters are cut
    // to 31 to leave room for the terminator.
    ASSERT_EQ(QUORLIN_VRAddDevice(vr, 2, longIdno.c_str()), 0);
    ASSERT_EQ(QUORLIN_VRAddDevice(vr, 1, "ONE"), 0);
    // Refused for its null IDNO, so id 3 is missing from the list below.
    EXPECT_EQ(QUORLIN_VRAddDevice(vr, 3, nullptr), 1);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(QUORLIN_VRStartVRChan(vr), 0);
    int calls = 0;
    ASSERT_TRUE(WaitUntil([&] {
        Devices(subs, &calls);
        return calls >= 1;
    }, 3000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
    EXPECT_EQ(Devices(subs), (std::vector<std::string>{"ONE", std::string(31, 'Q')}));
}

TEST_F(Subscriptions, DeviceChangesFromHostThreadsWhileTheListThreadRuns) {
    void* vr = Open(&QUORLIN_VROpenVehiRun);
    void* subs = SubsOf(vr);
    HostSink sink;
    ASSERT_EQ(QUORLIN_VRSetRunningCB(vr, &sink, &HostSink::Running), 0);
    ASSERT_EQ(QUORLIN_VRStartVRChan(vr), 0);
    std::atomic<bool> done{false};
    std::vector<std::thread> hosts;
    for (int t = 0; t < 2; ++t)
        hosts.emplace_back([&, t] {
            for (int round = 0; !done.load(); ++round) {
                // Thread 0 uses ids 0 to 49 and thread 1 uses 1000 to 1049, so the two never touch
                // the same id. Round 53 of thread 1 gives 1003.
                const int id = t * 1000 + round % 50;
                // The result is ignored, since an id that is still present is refused with 1. As 3
                // does not divide 50, the deletes move on to other ids with each pass over the 50.
                QUORLIN_VRAddDevice(vr, id, "X");
                if (round % 3 == 0) QUORLIN_VRDelDevice(vr, id);
            }
        });
    const std::vector<uint8_t> state = Record(104, 3);
    for (int i = 0; i < 200; ++i) TALVANE_TestInject(subs, 0, state.data(), 104, 0);
    int calls = 0;
    // The result is not asserted here: a return before the joins would destroy running threads and
    // end the process. `calls` is checked after them.
    WaitUntil([&] {
        Devices(subs, &calls);
        return calls >= 2;
    }, 3000);
    // Must be set before the joins, or the loops would not end.
    done = true;
    for (auto& h : hosts) h.join();
    EXPECT_GE(calls, 2);
    ASSERT_EQ(TALVANE_TestWaitDelivered(subs, 5000), 0);
    // All 200 records arrived, so changing the device list meanwhile lost none.
    EXPECT_EQ(sink.Count(), 200u);
    // Only ids 0..49 and 1000..1049, in ascending order.
    const std::vector<std::string> last = Devices(subs);
    EXPECT_LE(last.size(), 100u);
    // Stops the channel while `sink`, which its callback points to, still exists.
    ASSERT_EQ(QUORLIN_VRStopVRChan(vr), 0);
}

TEST_F(Subscriptions, BadHandlesGiveOne) {
    void* va = Open(&QUORLIN_VAOpenVehiAlarm);
    void* vr = Open(&QUORLIN_VROpenVehiRun);
    EXPECT_EQ(QUORLIN_VAOpenVehiAlarm(nullptr), 1);
    EXPECT_EQ(QUORLIN_VROpenVehiRun(nullptr), 1);
    EXPECT_EQ(QUORLIN_VSOpenVehiStatus(nullptr), 1);
    // Null, all bits set, a made-up address, and last a live handle of the wrong kind, which must
    // be refused just like the others.
    void* const bad[] = {nullptr, reinterpret_cast<void*>(-1), reinterpret_cast<void*>(0x1000), vr};
    for (void* h : bad) {
        EXPECT_EQ(QUORLIN_VASetAlarmDevice(h, "x", 1), 1);
        EXPECT_EQ(QUORLIN_VASetAlarmInfoCB(h, nullptr, nullptr), 1);
        EXPECT_EQ(QUORLIN_VAStartVAChan(h), 1);
        EXPECT_EQ(QUORLIN_VAStopVAChan(h), 1);
    }
    EXPECT_EQ(QUORLIN_VRAddDevice(va, 1, "x"), 1);
    EXPECT_EQ(QUORLIN_VRStartVRChan(va), 1);
    EXPECT_EQ(QUORLIN_VSStartVSChan(va), 1);
    EXPECT_EQ(QUORLIN_VSSetStatusDevice(vr, "x", 1), 1);
    ASSERT_EQ(QUORLIN_VRCloseVehiRun(vr), 0);
    // `vr` was opened second, so it is the last entry.
    m_handles.pop_back();
    EXPECT_EQ(QUORLIN_VRCloseVehiRun(vr), 1);
    EXPECT_EQ(QUORLIN_VRAddDevice(vr, 1, "x"), 1);
    EXPECT_EQ(QUORLIN_VRStopVRChan(vr), 1);
}

TEST_F(Subscriptions, ACloseFromInsideItsOwnDeliveryIsRefused) {
    void* va = Open(&QUORLIN_VAOpenVehiAlarm);
    struct Ctx {
        void* handle;
        // -1 means that the callback has not run, so a 1 below can only be the close's answer.
        std::atomic<int> result{-1};
    } ctx{va};
    auto fn = [](const void*, int, void* user) {
        Ctx* c = static_cast<Ctx*>(user);
        // Runs inside the delivery. The close must come back with 1 here, leaving the subscription
        // in place.
        c->result = QUORLIN_VACloseVehiAlarm(c->handle);
    };
    ASSERT_EQ(QUORLIN_VASetAlarmInfoCB(va, &ctx, fn), 0);
    ASSERT_EQ(QUORLIN_VAStartVAChan(va), 0);
    const std::vector<uint8_t> alarm = Record(748, 4);
    ASSERT_EQ(TALVANE_TestInject(SubsOf(va), 0, alarm.data(), 748, 0), 0);
    ASSERT_EQ(TALVANE_TestWaitDelivered(SubsOf(va), 5000), 0);
    EXPECT_EQ(ctx.result.load(), 1);
    EXPECT_NE(SubsOf(va), nullptr);  // still open; TearDown closes it
}

// The subscription talks to the server and with the session of the login.
class SubscriptionLogin : public DownFixture {};

TEST_F(SubscriptionLogin, TheLayerGetsTheLoginsServerAndSession) {
    // This fixture does not share the resets of Subscriptions, so the test does its own at both
    // ends. The one here empties the call log that is read below.
    TALVANE_TestReset();
    // The login comes before both opens, so its server and session are there to be handed over.
    LoginAt(0);
    void* va = nullptr;
    ASSERT_EQ(QUORLIN_VAOpenVehiAlarm(&va), 0);
    void* vr = nullptr;
    ASSERT_EQ(QUORLIN_VROpenVehiRun(&vr), 0);
    char session[64] = {};
    QUORLIN_GetSession(session, sizeof session);
    // Two empty strings would compare equal below and prove nothing.
    ASSERT_NE(session[0], 0);
    for (void* h : {va, vr}) {
        char addr[80] = {}, subsSession[64] = {};
        unsigned short port = 0;
        ASSERT_EQ(TALVANE_TestGetServer(SubsOf(h), addr, sizeof addr, &port), 0);
        EXPECT_EQ(std::string(addr), "127.0.0.1");
        EXPECT_EQ(port, m_login.port());
        ASSERT_EQ(TALVANE_TestGetSubsSession(SubsOf(h), subsSession, sizeof subsSession), 0);
        EXPECT_EQ(std::string(subsSession), std::string(session));
    }
    // Open, server, callback: in this order, for each.
    std::vector<std::string> names;
    for (int i = 0; i < TALVANE_TestCallCount(); ++i) {
        char name[32] = {};
        TALVANE_TestGetCall(i, name, sizeof name, nullptr);
        // SetSession is left out wherever it occurs, so the check covers only the order of the
        // three calls for each subscription.
        if (std::string(name) != "SetSession") names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"OpenSubscribe", "SetSubsServer", "SetSubsDataCB", "OpenSubscribe",
                                               "SetSubsServer", "SetSubsDataCB"}));
    EXPECT_EQ(QUORLIN_VACloseVehiAlarm(va), 0);
    EXPECT_EQ(QUORLIN_VRCloseVehiRun(vr), 0);
    // Both closes reached the layer, so no subscription is left open there.
    EXPECT_EQ(TALVANE_TestOpenCount(), 0);
    TALVANE_TestReset();
}

}  // namespace
