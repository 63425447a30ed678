// Locks for short critical sections on hot paths (CSpinLock, and the
// recursive CRecursiveSpinLock): an uncontended acquire is one atomic
// exchange, a release one store, both inline. A waiter spins a little, then
// yields to the scheduler until the lock is free (no sleeping queue, so a
// release never has to look for waiters). Use them where every holder stays
// short; CMutexLock is the general-purpose lock.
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
// The flag both locks are built on (not announced to the checker itself).
class Flag {
public:
    bool TryLock() { return !m_locked.exchange(true, std::memory_order_acquire); }
    void Lock() {
        if (!TryLock()) Wait();
    }
    void Unlock() { m_locked.store(false, std::memory_order_release); }

private:
    __attribute__((noinline)) void Wait() {
        unsigned spins = 0;
        do {
            while (m_locked.load(std::memory_order_relaxed)) {
                if (++spins < 64) {
#if defined(__x86_64__) || defined(__i386__)
                    __builtin_ia32_pause();
#endif
                } else {
                    spins = 0;
                    std::this_thread::yield();
                }
            }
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

class CRecursiveSpinLock : public spinlock_detail::Announce<true> {
public:
    void Lock() {
        PreLock();
        const uintptr_t self = Self();
        // Only this thread ever stores its own id here, and it clears it
        // before its release, so seeing it means this thread holds the lock.
        if (m_owner.load(std::memory_order_relaxed) == self) {
            ++m_depth;
        } else {
            m_flag.Lock();
            m_owner.store(self, std::memory_order_relaxed);
            m_depth = 1;
        }
        PostLock();
    }
    void Unlock() {
        PreUnlock();
        if (--m_depth == 0) {
            m_owner.store(0, std::memory_order_relaxed);
            m_flag.Unlock();
        }
        PostUnlock();
    }

private:
    // The thread pointer: distinct for every live thread, never 0.
    static uintptr_t Self() { return reinterpret_cast<uintptr_t>(__builtin_thread_pointer()); }

    spinlock_detail::Flag m_flag;
    std::atomic<uintptr_t> m_owner{0};
    unsigned m_depth = 0;  // the holder's only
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
