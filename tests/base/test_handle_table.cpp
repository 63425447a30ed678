// The handle table: ids that are never addresses and never come back,
// families kept apart, a close that waits for the calls in flight on other
// threads (never for its own thread's) and is refused on the object's own
// worker thread.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/HandleTable.h"
#include "support/DebugLines.h"

namespace {

// The destructor adds to a counter that lives outside the object, so a test can see a delete
// without touching freed memory. The 42 read by Touch marks an object that is still alive.
struct Counted : CHandleObject {
    static constexpr const char* kHandleFamily = "counted";
    explicit Counted(std::atomic<int>* gone) : m_gone(gone) {}
    ~Counted() override { ++*m_gone; }
    int Touch() const { return m_value; }
    std::atomic<int>* m_gone;
    int m_value = 42;
};
struct Derived : Counted {
    static constexpr const char* kHandleFamily = "derived";
    using Counted::Counted;
};
struct Other : CHandleObject {
    static constexpr const char* kHandleFamily = "other";
};

TEST(HandleTable, HandlesAreNeverAddressesAndNeverComeBack) {
    std::atomic<int> gone{0};
    // The counts are compared with this starting value, so handles left open elsewhere in the
    // process do not matter.
    const size_t open = OpenHandleCount();
    std::set<void*> seen;
    for (int round = 0; round < 50; ++round) {
        // Registering hands the object to the table. The test never deletes it; the close does,
        // which is why gone reaches 50 at the end.
        auto* object = new Counted(&gone);
        void* h = RegisterHandle(object);
        ASSERT_NE(h, nullptr);
        EXPECT_NE(h, static_cast<void*>(object));
        EXPECT_EQ(object->GetHandle(), h);
        // Above every canonical user address.
        EXPECT_GE(reinterpret_cast<uintptr_t>(h), uintptr_t{1} << 62);
        // The set keeps the handles of all earlier rounds, so the insert fails even if an id comes
        // back many rounds later.
        EXPECT_TRUE(seen.insert(h).second) << "reused " << h;
        EXPECT_EQ(OpenHandleCount(), open + 1);
        ASSERT_TRUE(CloseHandleOf<Counted>(h));
        EXPECT_FALSE(LookupHandle<Counted>(h));
    }
    EXPECT_EQ(gone.load(), 50);
    EXPECT_EQ(OpenHandleCount(), open);
}

TEST(HandleTable, ForgedHandlesFindNothingAndLeaveADebugLine) {
    std::atomic<int> gone{0};
    auto* object = new Counted(&gone);
    void* h = RegisterHandle(object);
    ASSERT_NE(h, nullptr);
    // Capturing starts after the registration, so the count of lines further down covers the
    // probes alone.
    DebugLines lines;
    const uintptr_t id = reinterpret_cast<uintptr_t>(h);
    // The list holds null, all ones, small numbers, the object's true address, both neighbours of
    // the real id, the id cut to 32 bits, and bit 62 on its own.
    const uintptr_t forged[] = {0, uintptr_t(-1), 1, 0x1000, reinterpret_cast<uintptr_t>(object), id + 1, id - 1,
                                id & 0xFFFFFFFFu, uintptr_t{1} << 62};
    for (uintptr_t f : forged) {
        SCOPED_TRACE(f);
        EXPECT_FALSE(LookupHandle<Counted>(reinterpret_cast<void*>(f), "Probe"));
        EXPECT_FALSE(CloseHandleOf<Counted>(reinterpret_cast<void*>(f), "ProbeClose"));
    }
    const std::vector<std::string> got = lines.Get();
    // Each of the nine values leaves one line from the lookup and one from the close, 18 in all,
    // in turn. Thus got[0] is the lookup of 0 and got[3] the close of all ones, the second value.
    ASSERT_EQ(got.size(), 2 * (sizeof forged / sizeof forged[0]));
    EXPECT_NE(got[0].find("Probe: handle 0x0 is no open counted"), std::string::npos) << got[0];
    EXPECT_NE(got[3].find("ProbeClose: handle 0xffffffffffffffff"), std::string::npos) << got[3];
    EXPECT_EQ(gone.load(), 0);
    // The reference is a temporary that ends with this statement, so the close that follows finds
    // no call in flight.
    EXPECT_EQ(LookupHandle<Counted>(h)->Touch(), 42);
    EXPECT_TRUE(CloseHandleOf<Counted>(h));
    EXPECT_EQ(gone.load(), 1);
}

TEST(HandleTable, FamiliesStayApartAndABaseAcceptsItsDerivedFamilies) {
    std::atomic<int> gone{0};
    void* counted = RegisterHandle(new Counted(&gone));
    void* derived = RegisterHandle(new Derived(&gone));
    void* other = RegisterHandle(new Other);
    ASSERT_TRUE(counted && derived && other);

    EXPECT_FALSE(LookupHandle<Other>(counted));
    EXPECT_FALSE(LookupHandle<Counted>(other));
    // The relation runs one way: a Derived object answers to the base family, but a plain Counted
    // is no Derived.
    EXPECT_FALSE(LookupHandle<Derived>(counted));
    EXPECT_TRUE(LookupHandle<Counted>(derived));  // a call of the base family
    EXPECT_TRUE(LookupHandle<CHandleObject>(other));

    // A close of the wrong family leaves the object open.
    EXPECT_FALSE(CloseHandleOf<Other>(counted));
    EXPECT_FALSE(CloseHandleOf<Derived>(counted));
    EXPECT_TRUE(LookupHandle<Counted>(counted));
    EXPECT_EQ(gone.load(), 0);

    EXPECT_TRUE(CloseHandleOf<Counted>(counted));
    // A close through the base family frees the derived object too. With the plain Counted that
    // makes the 2 expected below; Other has no counter.
    EXPECT_TRUE(CloseHandleOf<Counted>(derived));
    EXPECT_TRUE(CloseHandleOf<Other>(other));
    EXPECT_EQ(gone.load(), 2);
}

TEST(HandleTable, SecondCloseFails) {
    std::atomic<int> gone{0};
    void* h = RegisterHandle(new Counted(&gone));
    EXPECT_TRUE(CloseHandleOf<Counted>(h));
    EXPECT_FALSE(CloseHandleOf<Counted>(h));
    EXPECT_EQ(gone.load(), 1);
}

TEST(HandleTable, ACloseInsideACallOnTheSameThreadLeavesTheDeleteToThatCall) {
    std::atomic<int> gone{0};
    void* h = RegisterHandle(new Counted(&gone));
    CHandleRef<Counted> inFlight = LookupHandle<Counted>(h);
    ASSERT_TRUE(inFlight);
    // The close takes the id away at once, frees nothing under the call and
    // does not wait for it (it is this thread's own).
    EXPECT_TRUE(CloseHandleOf<Counted>(h));
    EXPECT_FALSE(LookupHandle<Counted>(h));
    EXPECT_FALSE(CloseHandleOf<Counted>(h));
    EXPECT_EQ(gone.load(), 0);
    EXPECT_EQ(inFlight->Touch(), 42);
    // A moved reference is still the one reference.
    CHandleRef<Counted> moved = std::move(inFlight);
    // The emptied reference must hold nothing, or its destructor would release the object a second
    // time.
    EXPECT_FALSE(inFlight);
    EXPECT_EQ(gone.load(), 0);
    // This is the last reference to a handle already closed, so the delete happens inside this
    // call.
    moved.Reset();
    EXPECT_EQ(gone.load(), 1);
}

// It names no family of its own and inherits "counted", so lookups and closes as Counted reach it.
// The thread id is static because it is read after the object is gone.
struct Noted : Counted {
    using Counted::Counted;
    ~Noted() override { deletedOn = std::this_thread::get_id(); }
    static std::thread::id deletedOn;
};
std::thread::id Noted::deletedOn;

TEST(HandleTable, ACloseWaitsForACallInFlightOnAnotherThreadAndDeletesOnTheClosingThread) {
    std::atomic<int> gone{0};
    void* h = RegisterHandle(new Noted(&gone));
    CHandleRef<Counted> inFlight = LookupHandle<Counted>(h);
    ASSERT_TRUE(inFlight);
    std::atomic<bool> returned{false};
    // A plain variable is enough: the thread writes it, and it is read only after join, which
    // orders the two.
    std::thread::id closer;
    std::thread t([&] {
        closer = std::this_thread::get_id();
        EXPECT_TRUE(CloseHandleOf<Counted>(h));
        returned = true;
    });
    // Once the id is gone the close is waiting for this call.
    while (LookupHandle<Counted>(h)) std::this_thread::yield();
    // The yields give a close that wrongly does not wait the time to return, so that the check
    // below can catch it.
    for (int i = 0; i < 1000; ++i) std::this_thread::yield();
    EXPECT_FALSE(returned.load());
    EXPECT_EQ(gone.load(), 0);
    EXPECT_EQ(inFlight->Touch(), 42);
    // The reference must go before the join. The other way round, the close would wait for this
    // reference and this thread for the close, for ever.
    inFlight.Reset();
    t.join();
    EXPECT_TRUE(returned.load());
    EXPECT_EQ(gone.load(), 1);
    EXPECT_EQ(Noted::deletedOn, closer);
}

// An object with a worker thread refuses a close made on that thread.
struct Worker : CHandleObject {
    static constexpr const char* kHandleFamily = "worker";
    // Until a thread has stored its id, worker holds the default id, which equals that of no
    // running thread, so the answer is false.
    bool OnOwnThread() const override { return std::this_thread::get_id() == worker; }
    std::thread::id worker;
};

TEST(HandleTable, ACloseOnTheObjectsOwnThreadIsRefused) {
    auto* object = new Worker;
    void* h = RegisterHandle(object);
    // Starting from true, the flag turns false only if the close really ran and was refused.
    bool onWorker = true;
    std::thread t([&] {
        // The id is stored before the close, which is then recognised as coming from the object's
        // own thread.
        object->worker = std::this_thread::get_id();
        onWorker = CloseHandleOf<Worker>(h);
    });
    t.join();
    EXPECT_FALSE(onWorker);
    EXPECT_TRUE(LookupHandle<Worker>(h));
    EXPECT_TRUE(CloseHandleOf<Worker>(h));
}

TEST(HandleTable, ClosingWhileOtherThreadsLookUpFreesOnceAndNeverUnderThem) {
    for (int round = 0; round < 200; ++round) {
        std::atomic<int> gone{0};
        void* h = RegisterHandle(new Counted(&gone));
        // The callers spin on this flag, so that their lookups start at about the same moment as
        // the close and collide with it.
        std::atomic<bool> go{false};
        std::atomic<int> found{0};
        std::vector<std::thread> callers;
        for (int t = 0; t < 4; ++t)
            callers.emplace_back([&] {
                while (!go.load()) std::this_thread::yield();
                for (int i = 0; i < 50; ++i) {
                    // The reference lives until the end of the if body, so the object must stay
                    // whole through the checks inside, whatever the close is doing.
                    if (CHandleRef<Counted> ref = LookupHandle<Counted>(h)) {
                        // Freed objects would read as garbage (and ASan/TSan report).
                        if (ref->Touch() != 42 || gone.load() != 0) ADD_FAILURE() << "call on a freed object";
                        ++found;
                    }
                }
            });
        go = true;
        EXPECT_TRUE(CloseHandleOf<Counted>(h));
        for (std::thread& t : callers) t.join();
        EXPECT_EQ(gone.load(), 1);
        // Four threads with 50 tries each can find the object at most 200 times. Any lower number
        // is valid, even 0, as the close may win the race at once.
        EXPECT_LE(found.load(), 200);
    }
}

}  // namespace
