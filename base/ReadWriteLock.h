// A reader-writer lock for caches read from many threads and filled or
// changed rarely. Readers count themselves in padded slots, so parallel
// readers do not fight over one cache line; a writer raises a flag that
// turns new readers away and waits for the counted ones to leave, so
// writers are never starved. The first kOwnSlots threads that read get a
// slot of their own (given back when the thread ends): only that thread
// writes it, so leaving is a plain release store, not an interlocked
// operation. Later threads share the remaining slots, interlocked.
// The exclusive side is recursive, as the critical sections it stands in
// for are, and a thread that holds it exclusively may also read (its shared
// request then takes nothing). Shared holds never nest (a waiting writer
// would turn the inner one away) and a reader never asks for the exclusive
// side while it reads.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

class CReadWriteLock {
public:
    CReadWriteLock() = default;
    CReadWriteLock(const CReadWriteLock&) = delete;
    CReadWriteLock& operator=(const CReadWriteLock&) = delete;

    void LockExclusive() {
        if (OwnedHere()) {
            ++m_depth;
            return;
        }
        m_writer.lock();
        m_writing.store(true, std::memory_order_seq_cst);
        for (Slot& s : m_slots)
            while (s.readers.load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
        m_owner.store(ThreadMark(), std::memory_order_relaxed);
        m_depth = 1;
    }
    void UnlockExclusive() {
        if (--m_depth > 0) return;
        m_owner.store(nullptr, std::memory_order_relaxed);
        m_writing.store(false, std::memory_order_seq_cst);
        m_writer.unlock();
    }
    // The slot to give back to UnlockShared; -1 when this thread holds the
    // lock exclusively (nothing taken: it reads as the owner).
    int LockShared() {
        if (OwnedHere()) return -1;
        const int slot = SlotOfThisThread();
        std::atomic<int>& readers = m_slots[slot].readers;
        for (;;) {
            // Either this store or the writer's flag comes first in the one
            // order of seq_cst operations, so one of the two sees the other.
            if (slot < kOwnSlots)
                readers.store(readers.load(std::memory_order_relaxed) + 1, std::memory_order_seq_cst);
            else
                readers.fetch_add(1, std::memory_order_seq_cst);
            if (!m_writing.load(std::memory_order_seq_cst)) return slot;
            UnlockShared(slot);
            std::lock_guard<std::mutex> wait(m_writer);  // until the writer is done
        }
    }
    void UnlockShared(int slot) {
        if (slot < 0) return;
        std::atomic<int>& readers = m_slots[slot].readers;
        if (slot < kOwnSlots)
            readers.store(readers.load(std::memory_order_relaxed) - 1, std::memory_order_release);
        else
            readers.fetch_sub(1, std::memory_order_release);
    }

private:
    static constexpr int kOwnSlots = 48;
    static constexpr int kSharedSlots = 16;
    struct alignas(64) Slot {
        std::atomic<int> readers{0};
    };

    // The thread's slot index, the same in every lock; -1 before its first
    // read. Its address marks the thread as an exclusive owner.
    static int& ThreadSlot() {
        thread_local int slot = -1;
        return slot;
    }
    static const void* ThreadMark() { return &ThreadSlot(); }
    static int SlotOfThisThread() {
        int& slot = ThreadSlot();
        if (slot < 0) slot = TakeSlot();
        return slot;
    }
    // An own slot while one is free (given back at thread end), else one of
    // the shared ones. Whoever takes a given-back slot sees its last store
    // through the acquire on the taken bits.
    static int TakeSlot() {
        static std::atomic<uint64_t> taken{0};
        static std::atomic<unsigned> next{0};
        uint64_t bits = taken.load(std::memory_order_relaxed);
        for (;;) {
            int i = 0;
            while (i < kOwnSlots && (bits >> i & 1)) ++i;
            if (i == kOwnSlots) break;
            if (taken.compare_exchange_weak(bits, bits | uint64_t{1} << i, std::memory_order_acquire,
                                            std::memory_order_relaxed)) {
                struct GiveBack {
                    int i;
                    ~GiveBack() {
                        // Reads after this (later thread-end code) share.
                        ThreadSlot() = kOwnSlots;
                        taken.fetch_and(~(uint64_t{1} << i), std::memory_order_release);
                    }
                };
                thread_local GiveBack back{i};
                return i;
            }
        }
        return kOwnSlots + static_cast<int>(next.fetch_add(1, std::memory_order_relaxed) % kSharedSlots);
    }
    // Only the owning thread can find its own mark here, so a relaxed load
    // answers the question for the caller.
    bool OwnedHere() const { return m_owner.load(std::memory_order_relaxed) == ThreadMark(); }

    Slot m_slots[kOwnSlots + kSharedSlots];
    alignas(64) std::atomic<bool> m_writing{false};
    std::mutex m_writer;
    std::atomic<const void*> m_owner{nullptr};
    int m_depth = 0;  // touched by the owner only
};

class CExclusiveLock {
public:
    explicit CExclusiveLock(CReadWriteLock& lock) : m_lock(lock) { m_lock.LockExclusive(); }
    ~CExclusiveLock() { m_lock.UnlockExclusive(); }
    CExclusiveLock(const CExclusiveLock&) = delete;
    CExclusiveLock& operator=(const CExclusiveLock&) = delete;

private:
    CReadWriteLock& m_lock;
};

class CSharedLock {
public:
    explicit CSharedLock(CReadWriteLock& lock) : m_lock(&lock), m_slot(lock.LockShared()) {}
    ~CSharedLock() { Unlock(); }
    CSharedLock(const CSharedLock&) = delete;
    CSharedLock& operator=(const CSharedLock&) = delete;

    // Releases before the end of the scope; later calls do nothing.
    void Unlock() {
        m_lock->UnlockShared(m_slot);
        m_slot = -1;
    }

private:
    CReadWriteLock* m_lock;
    int m_slot;
};
