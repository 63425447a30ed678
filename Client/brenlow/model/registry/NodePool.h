// Nodes of the registry's lookup maps, taken from chunks of their own. A map
// filled in key order (a hand-over merges in id order) then keeps its nodes
// side by side, so a lookup's walk down the tree touches a few pages; from
// the general heap each node lies between the clones made in the same step
// of the merge, a page and a cache miss for every level at 100,000 vehicles.
#pragma once
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

// Set in AddressSanitizer builds, GCC's and Clang's (the fuzz targets).
#if defined(__SANITIZE_ADDRESS__)
#define NODEPOOL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NODEPOOL_ASAN 1
#endif
#endif

namespace nodepool {

// One pool per node type (every registry shares it). Constant-initialised
// and never destroyed, so maps of static objects may still free into it at
// exit; once no node is out, its chunks go back to the heap.
struct Pool {
    std::mutex lock;
    void* free = nullptr;    // nodes given back, linked through their first word
    void* chunks = nullptr;  // linked through their first word
    char* next = nullptr;    // the newest chunk's unused part
    char* end = nullptr;
    size_t live = 0;
    // Chunks of 2 MiB mapped on their own that ask for transparent huge
    // pages: for objects looked up at random among 100,000, where a page
    // walk a lookup costs as much as the cache miss itself.
    bool huge = false;
};
static_assert(std::is_trivially_destructible_v<Pool>, "a pool outlives every map");

// Sizes are the node type's own, at least a pointer; alignment up to
// that of max_align_t.
void* Take(Pool& pool, size_t size);
void Give(Pool& pool, void* node, size_t size);

}  // namespace nodepool

template <class T>
class NodeAllocator {
public:
    using value_type = T;
    template <class U>
    struct rebind {
        using other = NodeAllocator<U>;
    };

    NodeAllocator() noexcept = default;
    template <class U>
    NodeAllocator(const NodeAllocator<U>&) noexcept {}

    T* allocate(size_t n) {
        if (n != 1) return std::allocator<T>().allocate(n);
        static_assert(alignof(T) <= alignof(std::max_align_t) && sizeof(T) >= sizeof(void*), "a pool node");
        return static_cast<T*>(nodepool::Take(s_pool, sizeof(T)));
    }
    void deallocate(T* p, size_t n) noexcept {
        if (n != 1) return std::allocator<T>().deallocate(p, n);
        nodepool::Give(s_pool, p, sizeof(T));
    }

    template <class U>
    bool operator==(const NodeAllocator<U>&) const noexcept {
        return true;
    }
    template <class U>
    bool operator!=(const NodeAllocator<U>&) const noexcept {
        return false;
    }

private:
    static inline nodepool::Pool s_pool;
};

// An ordered map whose nodes come from their type's pool.
template <class K, class V>
using PooledMap = std::map<K, V, std::less<K>, NodeAllocator<std::pair<const K, V>>>;
