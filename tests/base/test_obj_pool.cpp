// The object pool: refills, the free list's order, trimming at most every
// 300000 ms (jumped with the tick test offset) and the destructor.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "base/ObjPool.h"
#include "platform/time.h"

namespace {

// Counts living Items. It is atomic because pool refills in the threaded test construct Items on
// several threads at once.
std::atomic<int> g_live{0};

struct Item {
    Item() { ++g_live; }
    ~Item() { --g_live; }
    int value = 0;
};

class ObjPoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetTickTestOffset(0);
        g_live = 0;
    }
    void TearDown() override { SetTickTestOffset(0); }
};

// The third Get finds the free list empty and adds another 2 objects: 4 registered, 3 handed out,
// 1 free.
TEST_F(ObjPoolTest, GetRefillsByTheInitialCount) {
    CObjPool<Item> pool(2, 3);
    EXPECT_EQ(pool.RegistryCount(), 2u);
    EXPECT_EQ(pool.FreeCount(), 2u);
    Item* a = pool.Get();
    Item* b = pool.Get();
    EXPECT_EQ(pool.RegistryCount(), 2u);
    Item* c = pool.Get();
    EXPECT_EQ(pool.RegistryCount(), 4u);
    EXPECT_EQ(pool.FreeCount(), 1u);
    EXPECT_EQ(g_live.load(), 4);
    EXPECT_NE(a, b);
    EXPECT_NE(b, c);
    EXPECT_NE(a, c);
}

// The free list works as a stack: a then b returned means b then a handed out.
TEST_F(ObjPoolTest, MostRecentlyReturnedComesBackFirst) {
    CObjPool<Item> pool(3, 10);
    Item* a = pool.Get();
    Item* b = pool.Get();
    pool.Release(a);
    pool.Release(b);
    EXPECT_EQ(pool.Get(), b);
    EXPECT_EQ(pool.Get(), a);
}

TEST_F(ObjPoolTest, TrimsToTheLimitOnlyAfter300000msTheNewestFirst) {
    CObjPool<Item> pool(2, 1024);
    std::vector<Item*> held;
    // Refills of 2 reach exactly 1100 objects, 76 above the limit of 1024.
    for (int i = 0; i < 1100; ++i) held.push_back(pool.Get());
    ASSERT_EQ(pool.RegistryCount(), 1100u);
    // Within 300000 ms of the construction nothing is freed.
    AddTickTestOffset(299000);
    for (Item* p : held) pool.Release(p);
    EXPECT_EQ(pool.FreeCount(), 1100u);
    EXPECT_EQ(g_live.load(), 1100);

    Item* extra = pool.Get();  // the last one returned
    EXPECT_EQ(extra, held.back());
    // 299000 + 1000 reaches the 300000 ms interval, and the next Release does the trim.
    AddTickTestOffset(1000);
    pool.Release(extra);
    EXPECT_EQ(pool.FreeCount(), 1024u);
    EXPECT_EQ(pool.RegistryCount(), 1024u);
    EXPECT_EQ(g_live.load(), 1024);
    // The first 1024 returned stay, the 76 most recent went.
    for (size_t i = 0; i < held.size(); ++i) EXPECT_EQ(pool.Owns(held[i]), i < 1024) << i;

    // The next trim is again 300000 ms away.
    std::vector<Item*> more;
    // Only 1024 objects are free, so refills bring the registry back to 1100. Returning them all
    // trims nothing, because the last trim restarted the interval.
    for (int i = 0; i < 1100; ++i) more.push_back(pool.Get());
    for (Item* p : more) pool.Release(p);
    EXPECT_EQ(pool.FreeCount(), 1100u);
}

// If the stack object were accepted, a later Get could hand out memory the pool doesn't own; the
// counts must stay at 1.
TEST_F(ObjPoolTest, ForeignPointersAreIgnored) {
    CObjPool<Item> pool(1, 4);
    Item outside;
    pool.Release(&outside);
    pool.Release(nullptr);
    EXPECT_EQ(pool.FreeCount(), 1u);
    EXPECT_EQ(pool.RegistryCount(), 1u);
}

TEST_F(ObjPoolTest, DestructorFreesEveryObjectAlsoHeldOnes) {
    {
        CObjPool<Item> pool(5, 8);
        Item* held1 = pool.Get();
        Item* held2 = pool.Get();
        held1->value = 1;
        held2->value = 2;
        // One object is returned and held2 stays out, so the destructor has to free by registry
        // and not just by free list.
        pool.Release(held1);
        EXPECT_EQ(g_live.load(), 5);
    }
    // The sanitized build reports a leak if one was kept.
    EXPECT_EQ(g_live.load(), 0);
}

TEST_F(ObjPoolTest, ManyThreadsGetAndReleaseWithoutLosingObjects) {
    CObjPool<Item> pool(4, 64);
    std::vector<std::thread> threads;
    // Four threads holding two objects each can need 8 at once, more than the initial 4, so
    // refills may run in parallel with releases.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&pool] {
            for (int i = 0; i < 2000; ++i) {
                Item* a = pool.Get();
                Item* b = pool.Get();
                pool.Release(a);
                pool.Release(b);
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(pool.FreeCount(), pool.RegistryCount());
    std::set<Item*> distinct;
    // FreeCount is read once, since each Get lowers it. Taking exactly that many causes no refill,
    // and an object listed twice would make the set smaller than the registry.
    for (size_t i = pool.FreeCount(); i > 0; --i) distinct.insert(pool.Get());
    EXPECT_EQ(distinct.size(), pool.RegistryCount());
}

}  // namespace
