// An unordered index kept beside one of the registry's ordered lookup maps,
// for the exact-key lookups: the ordered map's walk is a cache miss a level
// at 100,000 entries, a probe here one or two. Open addressing with linear
// probing over a power-of-two table at most half full; an erase shifts the
// probe run back, so no tombstones build up. Int keys (the server's ids,
// mostly consecutive) start in order, the low bits with the high ones
// folded in, so neighbouring ids share cache lines as they do in the
// ordered map; a probe run longer than kMaxRun on insertion (ids that crowd
// a few slots) switches the table to scattered starts for good. Pointer-sized
// keys (a tree control's item handles) are taken as ints are. String keys
// point at the ordered map's own key (a map entry stays put until it is
// erased), so the owner erases the index entry before the map's. The owner
// keeps the two in step under its locks; the index has none.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

template <class K, class V>
class FlatIndex {
    static_assert(std::is_same_v<K, int> || std::is_same_v<K, uintptr_t> || std::is_same_v<K, std::string>,
                  "int, pointer-sized or string keys");
    static_assert(std::is_trivially_copyable_v<V>, "values are copied as they are");
    static constexpr bool kInt = !std::is_same_v<K, std::string>;

public:
    using Query = std::conditional_t<kInt, K, std::string_view>;

    // The value stored for key, or null.
    const V* Find(Query key) const {
        if (m_size == 0) return nullptr;
        const uint64_t h = HashOf(key);
        for (size_t i = Home(h);; i = (i + 1) & m_mask) {
            const Slot& s = m_slots[i];
            if (!Used(s)) return nullptr;
            if (Matches(s, key, h)) return &s.value;
        }
    }

    // key must be absent; for strings it is the ordered map's own key.
    void Insert(const K& key, const V& value) {
        if ((m_size + 1) * 2 > Capacity()) Grow();
        Slot s{};
        if constexpr (kInt) {
            s.key = key;
            s.used = true;
        } else {
            s.hash = HashOf(std::string_view(key));
            s.key = &key;
        }
        s.value = value;
        Place(s);
        ++m_size;
    }

    void Erase(Query key) {
        if (m_size == 0) return;
        const uint64_t h = HashOf(key);
        size_t i = Home(h);
        for (;; i = (i + 1) & m_mask) {
            if (!Used(m_slots[i])) return;
            if (Matches(m_slots[i], key, h)) break;
        }
        // Backward shift: a later slot of the run moves into the hole unless
        // its home lies cyclically in (hole, slot].
        for (size_t j = (i + 1) & m_mask; Used(m_slots[j]); j = (j + 1) & m_mask) {
            const size_t home = Home(HashOfSlot(m_slots[j]));
            const bool stays = i <= j ? (home > i && home <= j) : (home > i || home <= j);
            if (stays) continue;
            m_slots[i] = m_slots[j];
            i = j;
        }
        m_slots[i] = Slot{};
        --m_size;
    }

    // Room for n entries without a rebuild.
    void Reserve(size_t n) {
        size_t cap = Capacity() ? Capacity() : 16;
        while (cap < 2 * n) cap *= 2;
        if (cap > Capacity()) Rebuild(cap);
    }

    // f(key, value) for each entry, in no particular order; f changes nothing.
    template <class F>
    void ForEach(F&& f) const {
        for (size_t i = 0; i < Capacity(); ++i)
            if (Used(m_slots[i])) {
                if constexpr (kInt)
                    f(m_slots[i].key, m_slots[i].value);
                else
                    f(*m_slots[i].key, m_slots[i].value);
            }
    }

    void Clear() {
        m_slots.reset();
        m_mask = 0;
        m_shift = 64;
        m_size = 0;
        m_scatter = !kInt;
    }

    size_t Size() const { return m_size; }

private:
    struct IntSlot {
        K key;
        bool used;
        V value;
    };
    struct StringSlot {
        uint64_t hash;
        const std::string* key;  // null: empty
        V value;
    };
    using Slot = std::conditional_t<kInt, IntSlot, StringSlot>;

    static uint64_t HashOf(int key) { return static_cast<uint32_t>(key); }
    static uint64_t HashOf(uintptr_t key) { return static_cast<uint64_t>(key); }
    static uint64_t HashOf(std::string_view key) { return std::hash<std::string_view>{}(key); }
    static uint64_t HashOfSlot(const Slot& s) {
        if constexpr (kInt)
            return HashOf(s.key);
        else
            return s.hash;
    }
    static bool Used(const Slot& s) {
        if constexpr (kInt)
            return s.used;
        else
            return s.key != nullptr;
    }
    static bool Matches(const Slot& s, Query key, uint64_t h) {
        if constexpr (kInt)
            return s.key == key;
        else
            return s.hash == h && std::string_view(*s.key) == key;
    }
    static constexpr size_t kMaxRun = 32;

    size_t Home(uint64_t h) const {
        // Fibonacci hashing takes the top bits of the product.
        if (m_scatter) return static_cast<size_t>((h * 0x9E3779B97F4A7C15ull) >> m_shift);
        return static_cast<size_t>(h ^ (h >> (64 - m_shift))) & m_mask;
    }
    size_t Capacity() const { return m_slots ? m_mask + 1 : 0; }

    // False when the run grew too long in ordered mode (nothing placed).
    bool TryPlace(const Slot& s) {
        size_t i = Home(HashOfSlot(s));
        for (size_t run = 0; Used(m_slots[i]); i = (i + 1) & m_mask)
            if (++run > kMaxRun && !m_scatter) return false;
        m_slots[i] = s;
        return true;
    }

    void Place(const Slot& s) {
        while (!TryPlace(s)) {
            m_scatter = true;
            Rebuild(Capacity());
        }
    }

    void Grow() { Rebuild(Capacity() ? Capacity() * 2 : 16); }

    void Rebuild(size_t cap) {
        const size_t oldCap = Capacity();
        const std::unique_ptr<Slot[]> old = std::move(m_slots);
        int bits = 0;
        while ((size_t{1} << bits) < cap) ++bits;
        for (;;) {
            m_slots.reset(new Slot[cap]());
            m_mask = cap - 1;
            m_shift = 64 - bits;
            size_t i = 0;
            while (i < oldCap && (!Used(old[i]) || TryPlace(old[i]))) ++i;
            if (i == oldCap) return;
            m_scatter = true;  // again from the start, scattered
        }
    }

    std::unique_ptr<Slot[]> m_slots;
    size_t m_mask = 0;
    int m_shift = 64;
    size_t m_size = 0;
    bool m_scatter = !kInt;
};
