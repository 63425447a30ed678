// A pool of reusable objects of one type: short-lived jobs take an object
// and give it back instead of allocating one each time.
//
// Contract:
//  - The constructor makes `initial` default-constructed objects; Get makes
//    that many more whenever the free list is empty, so Get never fails
//    short of memory exhaustion.
//  - The free list hands out the most recently returned object first (it is
//    the one still warm in the cache).
//  - Release puts an object back; at most every kTrimMs milliseconds
//    (IsTickElapsed, so the tick test offset jumps it) it also frees the
//    idle objects beyond `limit`, the most recently returned first. The test
//    runs outside the lock; the trim takes the lock again.
//  - The destructor deletes every object the pool ever made and still owns,
//    also those a user still holds: users return theirs first.
//  - Any thread; one lock of its own guards the registry and the free list.
//    It is not recursive: Get and Release never re-enter it, and T's
//    constructor and destructor (run under it) must not reach back into the
//    pool.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <unordered_set>
#include <vector>

#include <pthread.h>
#include "base/TimeHelpers.h"

// The pool's own lock: glibc's adaptive mutex, which spins a moment before
// it sleeps, as a Windows critical section with a spin count does.
class CPoolLock {
public:
    CPoolLock() {
        pthread_mutexattr_t attr;
        pthread_mutexattr_init(&attr);
        pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ADAPTIVE_NP);
        pthread_mutex_init(&m_mutex, &attr);
        pthread_mutexattr_destroy(&attr);
    }
    ~CPoolLock() { pthread_mutex_destroy(&m_mutex); }
    CPoolLock(const CPoolLock&) = delete;
    CPoolLock& operator=(const CPoolLock&) = delete;
    void Lock() { pthread_mutex_lock(&m_mutex); }
    void Unlock() { pthread_mutex_unlock(&m_mutex); }

private:
    pthread_mutex_t m_mutex;
};

class CPoolGuard {
public:
    explicit CPoolGuard(CPoolLock* lock) : m_lock(lock) { m_lock->Lock(); }
    ~CPoolGuard() { m_lock->Unlock(); }
    CPoolGuard(const CPoolGuard&) = delete;
    CPoolGuard& operator=(const CPoolGuard&) = delete;

private:
    CPoolLock* m_lock;
};

template <class T>
class CObjPool {
public:
    static constexpr uint32_t kTrimMs = 300000;

    CObjPool(size_t initial, size_t limit) : m_nInitial(initial), m_nLimit(limit), m_dwTrimTick(GetTickCount()) {
        CPoolGuard lock(&m_lock);
        MakeObjects(m_nInitial);
    }
    virtual ~CObjPool() {
        CPoolGuard lock(&m_lock);
        for (T* p : m_registry) delete p;
        m_registry.clear();
        m_free.clear();
    }
    CObjPool(const CObjPool&) = delete;
    CObjPool& operator=(const CObjPool&) = delete;

    // Null only when no object can be made at all.
    T* Get() {
        CPoolGuard lock(&m_lock);
        if (m_free.empty()) MakeObjects(m_nInitial ? m_nInitial : 1);
        if (m_free.empty()) return nullptr;
        T* p = m_free.back();
        m_free.pop_back();
        return p;
    }

    // An object this pool handed out and that is not in the free list; any
    // other pointer is ignored.
    void Release(T* object) {
        if (!object) return;
        {
            CPoolGuard lock(&m_lock);
            if (m_registry.find(object) == m_registry.end()) return;
            m_free.push_back(object);
        }
        if (IsTickElapsed(m_dwTrimTick.load(), kTrimMs)) {
            Trim(m_nLimit);
            m_dwTrimTick = GetTickCount();
        }
    }

    // Frees idle objects, the most recently returned first, until at most
    // `limit` are left.
    void Trim(size_t limit) {
        CPoolGuard lock(&m_lock);
        while (m_free.size() > limit) {
            T* p = m_free.back();
            m_free.pop_back();
            m_registry.erase(p);
            delete p;
        }
    }

    size_t RegistryCount() {
        CPoolGuard lock(&m_lock);
        return m_registry.size();
    }
    size_t FreeCount() {
        CPoolGuard lock(&m_lock);
        return m_free.size();
    }
    bool Owns(const T* object) {
        CPoolGuard lock(&m_lock);
        return m_registry.find(const_cast<T*>(object)) != m_registry.end();
    }

private:
    // Under m_lock.
    void MakeObjects(size_t count) {
        m_free.reserve(m_free.size() + count);
        for (size_t i = 0; i < count; ++i) {
            T* p = new (std::nothrow) T();
            if (!p) return;
            m_registry.insert(p);
            m_free.push_back(p);
        }
    }

    CPoolLock m_lock;
    const size_t m_nInitial;
    const size_t m_nLimit;
    std::unordered_set<T*> m_registry;
    std::vector<T*> m_free;  // back = front of the list: most recently returned
    std::atomic<uint32_t> m_dwTrimTick;
};
