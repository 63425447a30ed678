// The lookups' hash index against an ordered map driven by the same inserts
// and erases: key sets that keep the ordered starts, ones that crowd a few
// slots (the switch to scattered starts), negative ids and string keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "Client/brenlow/model/registry/FlatIndex.h"

namespace {

// Every key of the reference is found with its value, and `absent` is not.
template <class K>
void ExpectSame(const FlatIndex<K, int>& index, const std::map<K, int>& ref, const std::vector<K>& absent) {
    ASSERT_EQ(index.Size(), ref.size());
    for (const auto& [key, value] : ref) {
        const int* found = index.Find(key);
        ASSERT_NE(found, nullptr) << ::testing::PrintToString(key);
        EXPECT_EQ(*found, value);
    }
    for (const K& key : absent) {
        if (!ref.count(key)) {
            EXPECT_EQ(index.Find(key), nullptr) << ::testing::PrintToString(key);
        }
    }
}

// Inserts all keys, erases a random half (a different order than the
// inserts, so runs wrap and shift), inserts them again, then clears.
template <class K>
void Churn(const std::vector<K>& keys, const std::vector<K>& absent) {
    std::map<K, int> ref;  // the index points at the map's own string keys
    FlatIndex<K, int> index;
    int value = 0;
    for (const K& k : keys) {
        const auto [it, added] = ref.emplace(k, ++value);
        if (added) index.Insert(it->first, it->second);
    }
    ExpectSame(index, ref, absent);

    std::vector<K> order(keys);
    std::mt19937 rng(7);
    std::shuffle(order.begin(), order.end(), rng);
    order.resize(order.size() / 2);
    for (const K& k : order) {
        if (auto it = ref.find(k); it != ref.end()) {
            index.Erase(k);
            ref.erase(it);
        }
        index.Erase(k);  // a second erase of one key changes nothing
    }
    ExpectSame(index, ref, order);

    for (const K& k : order) {
        const auto [it, added] = ref.emplace(k, ++value);
        if (added) index.Insert(it->first, it->second);
    }
    ExpectSame(index, ref, absent);

    index.Clear();
    EXPECT_EQ(index.Size(), 0u);
    for (const K& k : keys) EXPECT_EQ(index.Find(k), nullptr);
}

std::vector<int> Ints(int n, int first, int step) {
    std::vector<int> v;
    for (int i = 0; i < n; ++i) v.push_back(first + i * step);
    return v;
}

TEST(FlatIndex, IntKeySets) {
    struct Case {
        const char* name;
        std::vector<int> keys;
    };
    const Case cases[] = {
        {"consecutive ids", Ints(5000, 1, 1)},
        {"two devices a vehicle, from a high base", Ints(3000, 1 << 24, 1)},
        {"multiples of 2^20 crowd the ordered starts", Ints(2000, 0, 1 << 20)},
        {"multiples of 2^12", Ints(4000, 4096, 1 << 12)},
        {"negative and zero", Ints(1000, -500, 1)},
        {"descending with gaps", Ints(1500, 1 << 30, -3)},
        {"a single key", {42}},
    };
    const std::vector<int> absent = {0, 1, -1, 7, 1 << 20, -(1 << 30), 0x7fffffff, static_cast<int>(0x80000000u)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Churn(c.keys, absent);
    }
}

TEST(FlatIndex, RandomIntsAndStrings) {
    std::mt19937 rng(11);
    std::vector<int> ints;
    for (int i = 0; i < 6000; ++i) ints.push_back(static_cast<int>(rng()));
    Churn(ints, Ints(50, 3, 977));

    std::vector<std::string> idnos;
    for (int i = 0; i < 4000; ++i) idnos.push_back((i % 2 ? "DA" : "db") + std::to_string(i));
    idnos.push_back("");
    idnos.push_back(std::string(40, 'x'));  // longer than the short-string buffer
    Churn(idnos, std::vector<std::string>{"DA0x", "da1", "DB0", "db", std::string(39, 'x')});
}

// Item handles: small rising values (this control's) and heap-like
// addresses 48 apart above 2^32; Reserve keeps every entry, ForEach sees
// each once.
TEST(FlatIndex, PointerSizedKeysReserveAndVisit) {
    std::vector<uintptr_t> small, heap;
    for (uintptr_t i = 1; i <= 3000; ++i) small.push_back(i);
    for (uintptr_t i = 0; i < 3000; ++i) heap.push_back((uintptr_t{0x7f12} << 32) + 48 * i);
    Churn(small, std::vector<uintptr_t>{0, 3001, uintptr_t{1} << 40});
    Churn(heap, std::vector<uintptr_t>{8, (uintptr_t{0x7f12} << 32) + 4});

    FlatIndex<uintptr_t, int> index;
    for (size_t i = 0; i < 100; ++i) index.Insert(heap[i], static_cast<int>(i));
    index.Reserve(5000);
    std::vector<int> seen;
    index.ForEach([&](uintptr_t key, int value) {
        EXPECT_EQ(key, heap[static_cast<size_t>(value)]);
        seen.push_back(value);
    });
    std::sort(seen.begin(), seen.end());
    ASSERT_EQ(seen.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[static_cast<size_t>(i)], i);
}

TEST(FlatIndex, EmptyIndexFindsNothing) {
    FlatIndex<int, int> ints;
    EXPECT_EQ(ints.Find(0), nullptr);
    ints.Erase(5);
    EXPECT_EQ(ints.Size(), 0u);
    FlatIndex<std::string, int> strings;
    EXPECT_EQ(strings.Find(""), nullptr);
    strings.Erase("a");
    EXPECT_EQ(strings.Size(), 0u);
}

}  // namespace
