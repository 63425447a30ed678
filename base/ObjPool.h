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
//    Objects are deleted under that lock, so T's destructor must not reach
//    back into the pool.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <unordered_set>
#include <vector>

#include "base/MutexLock.h"
#include "base/TimeHelpers.h"

template <class T>
class CObjPool {
public:
    static constexpr uint32_t kTrimMs = 300000;

    CObjPool(size_t initial, size_t limit) : m_nInitial(initial), m_nLimit(limit), m_dwTrimTick(GetTickCount()) {
        CAutoLock lock(&m_lock);
        MakeObjects(m_nInitial);
    }
    virtual ~CObjPool() {
        CAutoLock lock(&m_lock);
        for (T* p : m_registry) delete p;
        m_registry.clear();
        m_free.clear();
    }
    CObjPool(const CObjPool&) = delete;
    CObjPool& operator=(const CObjPool&) = delete;

    // Null only when no object can be made at all.
    T* Get() {
        CAutoLock lock(&m_lock);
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
            CAutoLock lock(&m_lock);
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
        CAutoLock lock(&m_lock);
        while (m_free.size() > limit) {
            T* p = m_free.back();
            m_free.pop_back();
            m_registry.erase(p);
            delete p;
        }
    }

    size_t RegistryCount() {
        CAutoLock lock(&m_lock);
        return m_registry.size();
    }
    size_t FreeCount() {
        CAutoLock lock(&m_lock);
        return m_free.size();
    }
    bool Owns(const T* object) {
        CAutoLock lock(&m_lock);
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

    CMutexLock m_lock;
    const size_t m_nInitial;
    const size_t m_nLimit;
    std::unordered_set<T*> m_registry;
    std::vector<T*> m_free;  // back = front of the list: most recently returned
    std::atomic<uint32_t> m_dwTrimTick;
};
