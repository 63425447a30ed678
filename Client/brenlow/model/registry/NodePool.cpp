#include "Client/brenlow/model/registry/NodePool.h"

#include <cstring>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define NODEPOOL_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define NODEPOOL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define NODEPOOL_POISON(p, n) ((void)(p), (void)(n))
#define NODEPOOL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace nodepool {
namespace {

constexpr size_t kChunkBytes = 64 * 1024;
// The chunk's link, then nodes from an offset that suits any node.
constexpr size_t kHeader = alignof(std::max_align_t);

void* Link(void* p) {
    void* next;
    std::memcpy(&next, p, sizeof next);
    return next;
}

void SetLink(void* p, void* next) { std::memcpy(p, &next, sizeof next); }

void FreeChunks(Pool& pool) {
    for (void* c = pool.chunks; c;) {
        NODEPOOL_UNPOISON(c, kChunkBytes);
        void* next = Link(c);
        ::operator delete(c);
        c = next;
    }
    pool.chunks = pool.free = nullptr;
    pool.next = pool.end = nullptr;
}

}  // namespace

void* Take(Pool& pool, size_t size) {
    static_assert(kHeader % alignof(void*) == 0, "links fit the header");
    std::lock_guard<std::mutex> hold(pool.lock);
    void* node = pool.free;
    if (node) {
        NODEPOOL_UNPOISON(node, size);
        pool.free = Link(node);
    } else {
        if (static_cast<size_t>(pool.end - pool.next) < size) {
            char* chunk = static_cast<char*>(::operator new(kChunkBytes));
            SetLink(chunk, pool.chunks);
            pool.chunks = chunk;
            pool.next = chunk + kHeader;
            pool.end = chunk + kChunkBytes;
            NODEPOOL_POISON(pool.next, kChunkBytes - kHeader);
        }
        node = pool.next;
        pool.next += size;
        NODEPOOL_UNPOISON(node, size);
    }
    ++pool.live;
    return node;
}

void Give(Pool& pool, void* node, size_t size) {
    std::lock_guard<std::mutex> hold(pool.lock);
    SetLink(node, pool.free);
    pool.free = node;
    NODEPOOL_POISON(node, size);
    if (--pool.live == 0) FreeChunks(pool);
}

}  // namespace nodepool
