// Locks for short critical sections on hot paths (CSpinLock, and the
// recursive CRecursiveSpinLock): an uncontended acquire is one atomic
// exchange (or compare-exchange), a release one store, both inline. A waiter
// spins a little, then yields to the scheduler until the lock is free (no
// sleeping queue, so a release never has to look for waiters). Use them
// where every holder stays short; CMutexLock is the general-purpose lock.
//
// Under ThreadSanitizer the locks announce themselves as mutexes, so the
// checker sees them in lock-order reports as it sees a library mutex.
#pragma once
#include <atomic>
#include <cstdint>
#include <thread>

#if defined(__SANITIZE_THREAD__)
#define FLEET_SPINLOCK_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define FLEET_SPINLOCK_TSAN 1
#endif
#endif
#ifdef FLEET_SPINLOCK_TSAN
#include <sanitizer/tsan_interface.h>
#endif

namespace spinlock_detail {
// A waiter's turns: 64 pauses, then a yield to the scheduler.
class Backoff {
public:
    void Turn() {
        if (++m_spins < 64) {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        } else {
            m_spins = 0;
            std::this_thread::yield();
        }
    }

private:
    unsigned m_spins = 0;
};

// The flag of the plain lock (not announced to the checker itself).
class Flag {
public:
    bool TryLock() { return !m_locked.exchange(true, std::memory_order_acquire); }
    void Lock() {
        if (!TryLock()) Wait();
    }
    void Unlock() { m_locked.store(false, std::memory_order_release); }

private:
    __attribute__((noinline)) void Wait() {
        Backoff backoff;
        do {
            while (m_locked.load(std::memory_order_relaxed)) backoff.Turn();
        } while (!TryLock());
    }

    std::atomic<bool> m_locked{false};
};

// What the thread checker is told of a lock at this address (nothing
// outside the checker).
template <bool Reentrant>
class Announce {
public:
    Announce() {
#ifdef FLEET_SPINLOCK_TSAN
        __tsan_mutex_create(this, (Reentrant ? __tsan_mutex_write_reentrant : 0u) | __tsan_mutex_not_static);
#endif
    }
    ~Announce() {
#ifdef FLEET_SPINLOCK_TSAN
        __tsan_mutex_destroy(this, __tsan_mutex_not_static);
#endif
    }
    Announce(const Announce&) = delete;
    Announce& operator=(const Announce&) = delete;

protected:
    void PreLock() {
#ifdef FLEET_SPINLOCK_TSAN
        __tsan_mutex_pre_lock(this, 0);
#endif
    }
    void PostLock() {
#ifdef FLEET_SPINLOCK_TSAN
        __tsan_mutex_post_lock(this, 0, 0);
#endif
    }
    void PreUnlock() {
#ifdef FLEET_SPINLOCK_TSAN
        __tsan_mutex_pre_unlock(this, 0);
#endif
    }
    void PostUnlock() {
#ifdef FLEET_SPINLOCK_TSAN
        __tsan_mutex_post_unlock(this, 0);
#endif
    }
};
}  // namespace spinlock_detail

// Not recursive: for one copy in or out of a record and the like.
class CSpinLock : public spinlock_detail::Announce<false> {
public:
    void Lock() {
        PreLock();
        m_flag.Lock();
        PostLock();
    }
    void Unlock() {
        PreUnlock();
        m_flag.Unlock();
        PostUnlock();
    }

private:
    spinlock_detail::Flag m_flag;
};

// The owner word is the lock itself (0 when free): an acquire is one
// compare-exchange, a release one store, and re-entry touches only the
// holder's depth.
class CRecursiveSpinLock : public spinlock_detail::Announce<true> {
public:
    void Lock() {
        PreLock();
        const uintptr_t self = Self();
        // Only this thread ever stores its own id here, and its release
        // clears it, so seeing it means this thread holds the lock.
        if (m_owner.load(std::memory_order_relaxed) == self) {
            ++m_depth;
        } else {
            uintptr_t free = 0;
            if (!m_owner.compare_exchange_strong(free, self, std::memory_order_acquire, std::memory_order_relaxed))
                Wait(self);
        }
        PostLock();
    }
    void Unlock() {
        PreUnlock();
        if (m_depth == 0)
            m_owner.store(0, std::memory_order_release);
        else
            --m_depth;
        PostUnlock();
    }

    // The owner word, read without taking the lock: a load that brings the
    // lock's line in ahead of a Lock (a cache hint alone may be dropped).
    uintptr_t PeekOwner() const { return m_owner.load(std::memory_order_relaxed); }

private:
    // The thread pointer: distinct for every live thread, never 0.
    static uintptr_t Self() { return reinterpret_cast<uintptr_t>(__builtin_thread_pointer()); }
    __attribute__((noinline)) void Wait(uintptr_t self) {
        spinlock_detail::Backoff backoff;
        uintptr_t free;
        do {
            free = 0;
            while (m_owner.load(std::memory_order_relaxed) != 0) backoff.Turn();
        } while (!m_owner.compare_exchange_weak(free, self, std::memory_order_acquire, std::memory_order_relaxed));
    }

    std::atomic<uintptr_t> m_owner{0};
    unsigned m_depth = 0;  // holds beyond the first; the holder's only
};

// Scoped holds of either lock.
template <class L>
class CSpinHold {
public:
    explicit CSpinHold(L* lock) : m_pLock(lock) { m_pLock->Lock(); }
    ~CSpinHold() { m_pLock->Unlock(); }
    CSpinHold(const CSpinHold&) = delete;
    CSpinHold& operator=(const CSpinHold&) = delete;

private:
    L* m_pLock;
};
using CAutoSpinLock = CSpinHold<CRecursiveSpinLock>;
