// The parts of a registry lookup one by one, on the keys and objects of
// bench_registry_lookup (same fleet, same key order), so its figures can be
// taken apart: the loop alone, the hash probe alone, the shared lock alone,
// the reference taken and given back alone, then added up step by step.
#include <benchmark/benchmark.h>

#include <atomic>
#include <string>
#include <vector>

#include "Client/brenlow/model/registry/VehicleBaseMgr.h"
#include "Client/brenlow/model/registry/VehicleBaseMgrImpl.h"
#include "base/ReadWriteLock.h"
#include "bench/model_registry/LookupFleet.h"

namespace {

CVehicleBaseMgr* Mgr() { return CVehicleBaseMgr::GetInstance(); }
CVehicleBaseMgrImpl* Fleet() { return Mgr()->GetFleetRegistry(); }

// The fleet of bench_registry_lookup.
void Fill(int n) { lookupfleet::Fill(n); }

// Range 1: 0 the lookup by vehicle id (keys i % n + 1), 1 by device id
// (keys i % 2n + 1), each stepping i by 7 as the lookup benchmark does.
int KeyCount(const benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    return state.range(1) ? 2 * n : n;
}

CVehicleBase* Probe(bool byDevice, int key) {
    CVehicleBaseMgrImpl* r = Fleet();
    if (byDevice) {
        const auto* e = r->m_idxDevice.Find(key);
        return e ? e->vehicle : nullptr;
    }
    CVehicleBase* const* v = r->m_idxVehicle.Find(key);
    return v ? *v : nullptr;
}

CReadWriteLock& IndexLock(bool byDevice) {
    return byDevice ? Fleet()->m_lockDeviceIndex : Fleet()->m_lockVehicleIndex;
}

// Runs `body` on the lookup benchmark's keys in its order: i % count + 1,
// i stepping by 7.
template <class Body>
void EachKey(benchmark::State& state, Body&& body) {
    const int n = KeyCount(state);
    int i = 0;
    for (auto _ : state) {
        body(i % n + 1);
        i += 7;
    }
}

// The objects the lookups find, listed first (by key).
std::vector<CVehicleBase*> Objects(const benchmark::State& state) {
    const int n = KeyCount(state);
    std::vector<CVehicleBase*> objs(n + 1);
    for (int k = 1; k <= n; ++k) objs[k] = Probe(state.range(1) != 0, k);
    return objs;
}

// The loop with its key arithmetic and nothing else.
void BM_Loop(benchmark::State& state) {
    EachKey(state, [](int key) { benchmark::DoNotOptimize(key); });
}

// The hash probe of the registry's own index, no lock, the value unread.
void BM_Probe(benchmark::State& state) {
    Fill(static_cast<int>(state.range(0)));
    const bool dev = state.range(1) != 0;
    EachKey(state, [dev](int key) { benchmark::DoNotOptimize(Probe(dev, key)); });
}

// The probe and one plain load from the object found (for the device path
// the owning vehicle: the line its reference has to touch).
void BM_ProbeTouch(benchmark::State& state) {
    Fill(static_cast<int>(state.range(0)));
    const bool dev = state.range(1) != 0;
    EachKey(state, [dev](int key) { benchmark::DoNotOptimize(Probe(dev, key)->GetRefCount()); });
}

// The shared side of the index lock taken and given back, nothing read.
void BM_SharedLock(benchmark::State& state) {
    Fill(static_cast<int>(state.range(0)));
    CReadWriteLock& lock = IndexLock(state.range(1) != 0);
    for (auto _ : state) {
        CSharedLock hold(lock);
        benchmark::ClobberMemory();
    }
}

// An uncontended locked add and subtract on a line of our own: the price
// of one interlocked operation here.
void BM_AtomicPair(benchmark::State& state) {
    alignas(64) static std::atomic<int> counter{0};
    for (auto _ : state) {
        counter.fetch_add(1);
        counter.fetch_sub(1);
    }
}

// The reference count raised and lowered on the objects the lookups find,
// in the same order, through the count alone.
void BM_RefPair(benchmark::State& state) {
    Fill(static_cast<int>(state.range(0)));
    const std::vector<CVehicleBase*> objs = Objects(state);
    EachKey(state, [&objs](int key) {
        CVehicleBase* v = objs[key];
        v->AddRef();
        benchmark::DoNotOptimize(v->Release());
    });
}

// A handle made and dropped on the same objects (its calls, the factory's
// release rule).
void BM_Handle(benchmark::State& state) {
    Fill(static_cast<int>(state.range(0)));
    const std::vector<CVehicleBase*> objs = Objects(state);
    EachKey(state, [&objs](int key) {
        CVehicleFunc h(objs[key]);
        benchmark::DoNotOptimize(h);
    });
}

// Probe and handle, no lock.
void BM_ProbeHandle(benchmark::State& state) {
    Fill(static_cast<int>(state.range(0)));
    const bool dev = state.range(1) != 0;
    EachKey(state, [dev](int key) {
        CVehicleFunc h(Probe(dev, key));
        benchmark::DoNotOptimize(h);
    });
}

// The fleet registry's own lookup (lock, probe, handle), without the
// fleet-then-push-to-talk front.
void BM_Registry(benchmark::State& state) {
    Fill(static_cast<int>(state.range(0)));
    const bool dev = state.range(1) != 0;
    EachKey(state, [dev](int key) {
        if (dev)
            benchmark::DoNotOptimize(Fleet()->FindVehicleFromDevID(key));
        else
            benchmark::DoNotOptimize(Fleet()->FindVehicleByID(key));
    });
}

const std::vector<std::vector<int64_t>> kSizes = {{1000, 10000, 100000}, {0, 1}};

}  // namespace

BENCHMARK(BM_Loop)->ArgsProduct(kSizes);
BENCHMARK(BM_Probe)->ArgsProduct(kSizes);
BENCHMARK(BM_ProbeTouch)->ArgsProduct(kSizes);
BENCHMARK(BM_SharedLock)->ArgsProduct({{1000}, {0, 1}});
BENCHMARK(BM_AtomicPair);
BENCHMARK(BM_RefPair)->ArgsProduct(kSizes);
BENCHMARK(BM_Handle)->ArgsProduct(kSizes);
BENCHMARK(BM_ProbeHandle)->ArgsProduct(kSizes);
BENCHMARK(BM_Registry)->ArgsProduct(kSizes);

BENCHMARK_MAIN();
