// The vehicles' own allocation: 2 MiB chunks that ask for transparent huge
// pages. A vehicle is some 3 KB, so from the general heap (between its
// devices) each of 100,000 lies on a page of its own, and a lookup by
// device id, which lands on no regular stride, paid a page walk as well as
// the cache miss its reference must take.
#include "Client/brenlow/model/objects/VehicleBase.h"
#include "Client/brenlow/model/registry/NodePool.h"

namespace {
nodepool::Pool g_vehicles{{}, nullptr, nullptr, nullptr, nullptr, 0, true};

// AddressSanitizer builds keep vehicles on its heap: its leak check looks
// into no memory mapped by hand (what a vehicle holds would read as lost),
// it reports a vehicle leaked by a lost reference, and a freed one stays
// poisoned longer there.
#if defined(NODEPOOL_ASAN)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif
}  // namespace

void* CVehicleBase::operator new(size_t size) {
    if (!kPooled || size != sizeof(CVehicleBase)) return ::operator new(size);
    return nodepool::Take(g_vehicles, size);
}

void* CVehicleBase::operator new(size_t size, const std::nothrow_t&) noexcept {
    try {
        return operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void CVehicleBase::operator delete(void* p, size_t size) noexcept {
    if (!p) return;
    if (!kPooled || size != sizeof(CVehicleBase)) return ::operator delete(p);
    nodepool::Give(g_vehicles, p, size);
}

void CVehicleBase::operator delete(void* p, const std::nothrow_t&) noexcept { operator delete(p, sizeof(CVehicleBase)); }
