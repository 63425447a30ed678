// The reader-writer lock of the shared caches.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "base/ReadWriteLock.h"

namespace {

TEST(ReadWriteLock, ExclusiveIsRecursiveAndItsOwnerMayRead) {
    CReadWriteLock lock;
    int value = 0;
    {
        CExclusiveLock outer(lock);
        {
            CExclusiveLock inner(lock);
            CSharedLock read(lock);
            value = 1;
        }
        value = 2;  // still held after the inner guards
    }
    std::thread other([&] {
        CExclusiveLock l(lock);
        ++value;
    });
    other.join();
    CSharedLock read(lock);
    EXPECT_EQ(value, 3);
}

// Readers never see a half-made change, and a writer gets in while readers
// keep coming.
TEST(ReadWriteLock, ReadersSeeWholeChangesAndWritersAreNotStarved) {
    CReadWriteLock lock;
    int first = 0, second = 0;
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&] {
            while (!stop.load()) {
                CSharedLock read(lock);
                EXPECT_EQ(first, second);
                reads.fetch_add(1);
            }
        });
    while (reads.load() < 100) std::this_thread::yield();
    for (int i = 1; i <= 200; ++i) {
        CExclusiveLock write(lock);
        first = i;
        second = i;
    }
    stop.store(true);
    for (auto& th : readers) th.join();
    EXPECT_EQ(first, 200);
}

}  // namespace
