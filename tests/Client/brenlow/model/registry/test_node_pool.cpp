// The registry's pooled maps against plain maps: many chunks, nodes given
// back and taken again, the pool emptied and filled anew, two threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <thread>
#include <type_traits>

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

}  // namespace
