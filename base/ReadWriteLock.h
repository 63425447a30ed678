// A reader-writer lock for caches read from many threads and filled or
// changed rarely. Readers count themselves in one of several padded slots,
// so parallel readers do not fight over one cache line; a writer raises a
// flag that turns new readers away and waits for the counted ones to leave.
// The exclusive side is recursive, as the critical sections it stands in
// for are, and a thread that holds it exclusively may also read (its shared
// request then takes nothing). Shared holds are not recursive and a reader
// must never ask for the exclusive side while it reads.
#pragma once
#include <atomic>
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
        m_owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
        m_depth = 1;
    }
    void UnlockExclusive() {
        if (--m_depth > 0) return;
        m_owner.store(std::thread::id(), std::memory_order_relaxed);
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
            readers.fetch_add(1, std::memory_order_seq_cst);
            if (!m_writing.load(std::memory_order_seq_cst)) return slot;
            readers.fetch_sub(1, std::memory_order_release);
            std::lock_guard<std::mutex> wait(m_writer);  // until the writer is done
        }
    }
    void UnlockShared(int slot) {
        if (slot >= 0) m_slots[slot].readers.fetch_sub(1, std::memory_order_release);
    }

private:
    static constexpr int kSlots = 16;
    struct alignas(64) Slot {
        std::atomic<int> readers{0};
    };

    static int SlotOfThisThread() {
        static std::atomic<unsigned> next{0};
        thread_local const int slot = static_cast<int>(next.fetch_add(1, std::memory_order_relaxed) % kSlots);
        return slot;
    }
    // Only the owning thread can find its own id here, so a relaxed load
    // answers the question for the caller.
    bool OwnedHere() const { return m_owner.load(std::memory_order_relaxed) == std::this_thread::get_id(); }

    Slot m_slots[kSlots];
    alignas(64) std::atomic<bool> m_writing{false};
    std::mutex m_writer;
    std::atomic<std::thread::id> m_owner{};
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
