/*
 * Carves nodes out of large chunks and recycles them through a free list. Take prefers the node
 * given back last, then the unused part of the newest chunk, then a new chunk. Give relinks the
 * node and releases the chunks when the last live node returns. Both hold the pool's lock
 * throughout, and the helpers rely on that.
 */
#include "Client/brenlow/model/registry/NodePool.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <new>

#if defined(NODEPOOL_ASAN)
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
constexpr size_t kHugeBytes = 2 * 1024 * 1024;

size_t ChunkBytes(const Pool& pool) { return pool.huge ? kHugeBytes : kChunkBytes; }

// A huge chunk starts on a 2 MiB boundary (mapped twice as large, the
// rest given back), so one huge page can hold it.
void* NewChunk(const Pool& pool) {
    if (!pool.huge) return ::operator new(kChunkBytes);
    void* m = mmap(nullptr, 2 * kHugeBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) throw std::bad_alloc();
    char* base = static_cast<char*>(m);
    // Rounds up to a 2 MiB boundary. A mapping from 1 to 5 MiB keeps 2 to 4 MiB as the chunk and
    // gives back 1 MiB on either side.
    char* chunk = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(base) + kHugeBytes - 1) & ~(kHugeBytes - 1));
    if (chunk > base) munmap(base, static_cast<size_t>(chunk - base));
    if (chunk + kHugeBytes < base + 2 * kHugeBytes)
        munmap(chunk + kHugeBytes, static_cast<size_t>(base + 2 * kHugeBytes - (chunk + kHugeBytes)));
    madvise(chunk, kHugeBytes, MADV_HUGEPAGE);  // a hint: without it, ordinary pages
    return chunk;
}

// pool.huge must stay as it was when the chunk was made, since it picks the matching release.
void DeleteChunk(const Pool& pool, void* chunk) {
    if (pool.huge)
        munmap(chunk, kHugeBytes);
    else
        ::operator delete(chunk);
}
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
        // Free nodes and the unused tail are still poisoned, and their addresses may be handed out
        // again for other uses.
        NODEPOOL_UNPOISON(c, ChunkBytes(pool));
        void* next = Link(c);
        DeleteChunk(pool, c);
        c = next;
    }
    // With next and end both null the room left is 0, so the next Take starts a new chunk.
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
        // With a 16-byte header, a 64 KiB chunk holds 1023 nodes of 64 bytes; the last 48 bytes
        // stay unused.
        if (static_cast<size_t>(pool.end - pool.next) < size) {
            char* chunk = static_cast<char*>(NewChunk(pool));
            SetLink(chunk, pool.chunks);
            pool.chunks = chunk;
            pool.next = chunk + kHeader;
            pool.end = chunk + ChunkBytes(pool);
            NODEPOOL_POISON(pool.next, ChunkBytes(pool) - kHeader);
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
    // The link is written before the node is poisoned, just as Take unpoisons before reading it.
    SetLink(node, pool.free);
    pool.free = node;
    NODEPOOL_POISON(node, size);
    if (--pool.live == 0) FreeChunks(pool);
}

}  // namespace nodepool
