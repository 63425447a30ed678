// Start and stop of the outside libraries, observed through stand-ins
// defined here (they take the place of the shared libraries' functions).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Global.h"
#include "core/GlobalApi.h"
#include "dralcet/dralcet.h"
#include "skennow/skennow.h"
#include "wirrock/wirrock.h"

namespace {
// Each library function defined below adds its name and arguments here, so comparing this list
// checks both the order of the calls and their values.
std::vector<std::string> g_calls;
// Only its address is used, as the pool handle, which lets later calls be checked for passing the
// same pool.
int g_poolToken;
bool g_poolFails;
CSkennowTask* g_registered;

void Note(const std::string& s) { g_calls.push_back(s); }
}  // namespace

DRALCET_API int DRALCET_Initialize(int decFlag) {
    Note("DRALCET_Initialize " + std::to_string(decFlag));
    return 0;
}
DRALCET_API int DRALCET_UnInitialize(int reserved) {
    Note("DRALCET_UnInitialize " + std::to_string(reserved));
    return 0;
}
WIRROCK_API int WIRROCK_Initialize() {
    Note("WIRROCK_Initialize");
    return 0;
}
WIRROCK_API int WIRROCK_StartWirrock(unsigned a, unsigned b) {
    Note("WIRROCK_StartWirrock " + std::to_string(a) + " " + std::to_string(b));
    return 0;
}
WIRROCK_API int WIRROCK_StopWirrock() {
    Note("WIRROCK_StopWirrock");
    return 0;
}
WIRROCK_API int WIRROCK_UnInitialize() {
    Note("WIRROCK_UnInitialize");
    return 0;
}
SKENNOW_API int SKENNOW_Initialize() {
    Note("SKENNOW_Initialize");
    return 0;
}
SKENNOW_API HSKENNOW SKENNOW_StartSkennow(unsigned threads) {
    Note("SKENNOW_StartSkennow " + std::to_string(threads));
    // A null handle is how a pool that did not start is reported; SKENNOW_Initialize has succeeded
    // by then.
    return g_poolFails ? nullptr : &g_poolToken;
}
SKENNOW_API int SKENNOW_AddTPThread(HSKENNOW pool, CSkennowTask* object) {
    // Notes whether the arguments are the expected ones instead of asserting, so a wrong pool or
    // object shows up as "?" when the lists are compared.
    Note(std::string("SKENNOW_AddTPThread ") + (pool == &g_poolToken ? "pool" : "?") +
         (object == CGlobal::GetInstance() ? " global" : " ?"));
    g_registered = object;
    return 0;
}
SKENNOW_API int SKENNOW_DelTPThread(CSkennowTask* object) {
    Note(std::string("SKENNOW_DelTPThread") + (object == CGlobal::GetInstance() ? " global" : " ?"));
    g_registered = nullptr;
    return 0;
}
SKENNOW_API int SKENNOW_StopSkennow(HSKENNOW pool) {
    Note(std::string("SKENNOW_StopSkennow ") + (pool == &g_poolToken ? "pool" : "?"));
    return 0;
}
SKENNOW_API int SKENNOW_UnInitialize() {
    Note("SKENNOW_UnInitialize");
    return 0;
}

namespace {
// The started state belongs to the process, so TearDown stops whatever a test left running. That
// stop is itself recorded, hence the second clear.
class InitTest : public ::testing::Test {
protected:
    void SetUp() override { g_calls.clear(); }
    void TearDown() override {
        GlobalUnInitialize();
        g_calls.clear();
    }
};

// The expected calls of a full start, in order. The sizes given here are the ones after clamping,
// not those passed to GlobalInitialize.
std::vector<std::string> StartCalls(int decFlag, unsigned a, unsigned b, unsigned threads) {
    return {"DRALCET_Initialize " + std::to_string(decFlag),
            "WIRROCK_Initialize",
            "WIRROCK_StartWirrock " + std::to_string(a) + " " + std::to_string(b),
            "SKENNOW_Initialize",
            "SKENNOW_StartSkennow " + std::to_string(threads),
            "SKENNOW_AddTPThread pool global"};
}

// The expected calls of a normal stop. CGlobal leaves the pool before the pool stops, and each
// library is stopped before it is uninitialized. The libraries go in the order they were started,
// unlike the undoing of a failed start.
const std::vector<std::string> kStopCalls = {"DRALCET_UnInitialize 0", "WIRROCK_StopWirrock",
                                             "WIRROCK_UnInitialize",   "SKENNOW_DelTPThread global",
                                             "SKENNOW_StopSkennow pool", "SKENNOW_UnInitialize"};
}  // namespace

// Each size is judged on its own. One above its limit falls back to its default, not to the limit:
// 200000 becomes 128 rather than 100000, and 500 threads become 2 rather than 200. Zero passes
// unchanged.
TEST(InitSizes, ClampTable) {
    struct Case {
        unsigned a, b, threads;
        unsigned wantA, wantB, wantThreads;
    } cases[] = {
        {128, 2000, 2, 128, 2000, 2},
        {200000, 0, 500, 128, 0, 2},
        {100000, 100000, 200, 100000, 100000, 200},  // the limits themselves pass
        {100001, 100001, 201, 128, 2000, 2},
        {0, 0, 0, 0, 0, 0},
        {0xFFFFFFFFu, 5, 0xFFFFFFFFu, 128, 5, 2},
    };
    for (const Case& c : cases) {
        InitSizes s = ClampInitSizes(c.a, c.b, c.threads);
        EXPECT_EQ(s.netA, c.wantA) << c.a;
        EXPECT_EQ(s.netB, c.wantB) << c.b;
        EXPECT_EQ(s.poolThreads, c.wantThreads) << c.threads;
    }
}

TEST_F(InitTest, StartsOnceInOrderWithClampedSizes) {
    EXPECT_EQ(GlobalInitialize(3, 200000, 0, 500), 0);
    EXPECT_EQ(g_calls, StartCalls(3, 128, 0, 2));
    EXPECT_TRUE(IsVessickInitialized());
    EXPECT_EQ(GetSkennowPool(), &g_poolToken);
    EXPECT_EQ(CGlobal::GetInstance()->GetDecFlag(), 3);
    EXPECT_EQ(CGlobal::GetInstance()->IsInPool(), 1);
    EXPECT_EQ(g_registered, CGlobal::GetInstance());

    // A second start with other sizes keeps the first.
    g_calls.clear();
    // Returns 0 like a real start but calls no library, and the decoder flag stays 3 although 0 is
    // passed.
    EXPECT_EQ(GlobalInitialize(0, 64, 64, 8), 0);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(CGlobal::GetInstance()->GetDecFlag(), 3);
}

TEST_F(InitTest, UnInitializeTwiceStopsOnce) {
    // Not started: nothing to stop.
    EXPECT_EQ(GlobalUnInitialize(), 0);
    EXPECT_TRUE(g_calls.empty());

    GlobalInitialize(0, 128, 2000, 2);
    g_calls.clear();
    EXPECT_EQ(GlobalUnInitialize(), 0);
    EXPECT_EQ(g_calls, kStopCalls);
    EXPECT_FALSE(IsVessickInitialized());
    EXPECT_EQ(GetSkennowPool(), nullptr);
    // The stop takes CGlobal out of the pool but does not destroy it, so the instance can still be
    // asked.
    EXPECT_EQ(CGlobal::GetInstance()->IsInPool(), 0);

    g_calls.clear();
    EXPECT_EQ(GlobalUnInitialize(), 0);
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(InitTest, StartsAgainAfterStopAndKeepsSession) {
    // Set before the first start: the instance exists as soon as it is used, independent of the
    // libraries.
    CGlobal::GetInstance()->SetSession("abc");
    GlobalInitialize(0, 128, 2000, 2);
    GlobalUnInitialize();
    g_calls.clear();
    EXPECT_EQ(GlobalInitialize(1, 10, 20, 4), 0);
    EXPECT_EQ(g_calls, StartCalls(1, 10, 20, 4));
    // The session survives the stop.
    EXPECT_EQ(CGlobal::GetInstance()->GetSession(), "abc");
}

// A thread pool that does not start: what was started is undone in reverse,
// the failure is returned, and the next call starts everything cleanly.
TEST_F(InitTest, APoolThatDoesNotStartIsUndoneAndTheNextCallStartsAgain) {
    g_poolFails = true;
    EXPECT_EQ(1, GlobalInitialize(0, 128, 2000, 2));
    // Reset before any check, because the flag is shared and would make later starts fail too.
    g_poolFails = false;
    std::vector<std::string> want = StartCalls(0, 128, 2000, 2);
    want.pop_back();  // nothing registered with a pool that is not there
    // There is no pool, so SKENNOW_DelTPThread and SKENNOW_StopSkennow must not appear. The
    // libraries are undone last started first, so DRALCET comes at the end here, whereas a normal
    // stop begins with it.
    want.insert(want.end(), {"SKENNOW_UnInitialize", "WIRROCK_StopWirrock", "WIRROCK_UnInitialize",
                             "DRALCET_UnInitialize 0"});
    EXPECT_EQ(want, g_calls);
    EXPECT_FALSE(IsVessickInitialized());
    EXPECT_EQ(nullptr, g_registered);
    // Nothing to stop.
    g_calls.clear();
    // A failed start leaves the state as not started, so this stop returns 0 without calling a
    // library a second time.
    EXPECT_EQ(0, GlobalUnInitialize());
    EXPECT_TRUE(g_calls.empty());

    EXPECT_EQ(0, GlobalInitialize(0, 128, 2000, 2));
    EXPECT_EQ(StartCalls(0, 128, 2000, 2), g_calls);
    EXPECT_TRUE(IsVessickInitialized());
}
