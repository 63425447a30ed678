// Intrusive reference count. The type never deletes: each owner decides.
#pragma once
#include <atomic>
#include <cstdint>

class CRefCount {
public:
    CRefCount() : m_nRefCount(0) {}
    CRefCount(const CRefCount&) : m_nRefCount(0) {}
    CRefCount& operator=(const CRefCount&) { return *this; }

    int32_t AddRef() { return ++m_nRefCount; }
    // Returns the new count.
    int32_t Release() { return --m_nRefCount; }
    int32_t GetRefCount() const { return m_nRefCount.load(); }
    // One reference given back by the factory's rule: false when the object
    // must be destroyed now (the count was already 0, or this took it there).
    bool ReleaseKeeps() { return GetRefCount() > 0 && Release() != 0; }

private:
    std::atomic<int32_t> m_nRefCount;
};
