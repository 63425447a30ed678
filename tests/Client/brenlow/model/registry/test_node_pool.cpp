// The registry's pooled maps against plain maps: many chunks, nodes given
// back and taken again, the pool emptied and filled anew, two threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "Client/brenlow/model/registry/NodePool.h"

namespace {

template <class K>
K Key(int i) {
    if constexpr (std::is_same_v<K, std::string>)
        return "key-with-a-long-tail-" + std::to_string(i);  // past the short-string buffer
    else
        return i;
}

template <class K>
void Churn(int seed) {
    PooledMap<K, int> pooled;
    std::map<K, int> plain;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 5000; ++i) {
            const int k = (i * 7919 + seed) % 5000;
            pooled.emplace(Key<K>(k), i);
            plain.emplace(Key<K>(k), i);
        }
        for (int i = 0; i < 5000; i += 3) {
            pooled.erase(Key<K>(i));
            plain.erase(Key<K>(i));
        }
        ASSERT_TRUE(std::equal(pooled.begin(), pooled.end(), plain.begin(), plain.end()));
        if (round == 1) {
            pooled.clear();  // every node back: the chunks go, the next round starts afresh
            plain.clear();
        }
    }
    PooledMap<K, int> moved;
    moved.swap(pooled);
    EXPECT_TRUE(pooled.empty());
    EXPECT_TRUE(std::equal(moved.begin(), moved.end(), plain.begin(), plain.end()));
}

TEST(NodePool, PooledMapsMatchPlainMaps) {
    Churn<int>(1);
    Churn<std::string>(2);
}

TEST(NodePool, TwoThreadsShareOnePool) {
    std::thread other([] { Churn<int>(3); });
    Churn<int>(4);
    other.join();
}

// A pool of 2 MiB chunks: objects larger than a node, more than a chunk
// holds, each inside one 2 MiB-aligned chunk and intact until given back;
// all given back and taken again.
TEST(NodePool, HugeChunksHoldWholeAlignedObjects) {
    static nodepool::Pool pool{{}, nullptr, nullptr, nullptr, nullptr, 0, true};
    constexpr size_t kSize = 3008;
    constexpr uintptr_t kChunk = 2 * 1024 * 1024;
    for (int round = 0; round < 2; ++round) {
        std::vector<unsigned char*> objs;
        for (int i = 0; i < 1500; ++i) {
            auto* p = static_cast<unsigned char*>(nodepool::Take(pool, kSize));
            ASSERT_EQ(reinterpret_cast<uintptr_t>(p) / kChunk, (reinterpret_cast<uintptr_t>(p) + kSize - 1) / kChunk);
            ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(std::max_align_t), 0u);
            std::memset(p, i & 0xff, kSize);
            objs.push_back(p);
        }
        for (size_t i = 0; i < objs.size(); ++i)
            ASSERT_TRUE(objs[i][0] == (i & 0xff) && objs[i][kSize - 1] == (i & 0xff)) << i;
        for (unsigned char* p : objs) nodepool::Give(pool, p, kSize);
        EXPECT_EQ(pool.live, 0u);
        EXPECT_EQ(pool.chunks, nullptr);  // every chunk unmapped
    }
}

}  // namespace
