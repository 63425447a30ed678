// Out-of-memory for one nothrow allocation: FailNextNothrowNew(n) makes the
// next nothrow allocation of exactly n bytes give null (once). The test
// executable's replacement wins over the standard one, for the libraries
// linked into it too. Include this in one source of the test executable only.
#pragma once
#include <atomic>
#include <cstddef>
#include <new>

inline std::atomic<size_t>& NothrowFailureSize() {
    static std::atomic<size_t> size{0};
    return size;
}

inline void FailNextNothrowNew(size_t size) { NothrowFailureSize().store(size); }

// True once the failure was handed out.
inline bool NothrowFailureUsed() { return NothrowFailureSize().load() == 0; }

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    size_t want = NothrowFailureSize().load();
    if (want != 0 && size == want && NothrowFailureSize().compare_exchange_strong(want, 0)) return nullptr;
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}
