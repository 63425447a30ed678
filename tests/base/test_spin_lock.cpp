// The spin locks of the hot paths: exclusion between threads, recursion of
// the recursive one, and a new thread never taken for an old owner.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <type_traits>
#include <vector>

#include "base/SpinLock.h"

namespace {

// Plain counters changed in two steps under the lock: any overlap of two
// holders shows as a torn pair (and as a race to the thread checker).
// The recursive lock is taken twice each round.
template <class Lock>
void Hammer(Lock& lock, int threads, int rounds) {
    int a = 0, b = 0;
    std::atomic<int> torn{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            for (int i = 0; i < rounds; ++i) {
                CSpinHold<Lock> hold(&lock);
                if (a != b) torn.fetch_add(1);
                ++a;
                std::atomic_signal_fence(std::memory_order_seq_cst);
                if constexpr (std::is_same_v<Lock, CRecursiveSpinLock>) {
                    CSpinHold<Lock> again(&lock);
                    ++b;
                } else {
                    ++b;
                }
            }
        });
    for (auto& th : pool) th.join();
    CSpinHold<Lock> hold(&lock);
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(a, threads * rounds);
    EXPECT_EQ(b, threads * rounds);
}

TEST(SpinLock, ExcludesOtherThreads) {
    CSpinLock plain;
    Hammer(plain, 4, 20000);
    CRecursiveSpinLock recursive;
    Hammer(recursive, 4, 20000);
}

TEST(SpinLock, RecursiveOwnerReentersAndOthersWaitForTheLastRelease) {
    CRecursiveSpinLock lock;
    std::atomic<bool> entered{false};
    lock.Lock();
    lock.Lock();
    lock.Lock();
    std::thread other([&] {
        CAutoSpinLock hold(&lock);
        entered.store(true);
    });
    lock.Unlock();
    lock.Unlock();
    // Still held once: the other thread cannot be in.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(entered.load());
    lock.Unlock();
    other.join();
    EXPECT_TRUE(entered.load());
}

// A thread that held the lock and ended leaves no owner behind, even when a
// later thread gets the same thread pointer.
TEST(SpinLock, EndedOwnerLeavesNoOwner) {
    CRecursiveSpinLock lock;
    for (int i = 0; i < 50; ++i) {
        std::thread([&] {
            CAutoSpinLock outer(&lock);
            CAutoSpinLock inner(&lock);
        }).join();
    }
    std::atomic<bool> entered{false};
    lock.Lock();
    std::thread late([&] {
        CAutoSpinLock hold(&lock);
        entered.store(true);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(entered.load());
    lock.Unlock();
    late.join();
    EXPECT_TRUE(entered.load());
}

}  // namespace
