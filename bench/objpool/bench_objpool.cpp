// A snapshot job taken from a warm pool and given back, beside making and
// deleting the job each time, from 1 to 8 threads. The job owns a lock and
// its containers, so new/delete is not just malloc: the pool must not be
// slower.
#include <benchmark/benchmark.h>

#include <memory>

#include "base/ObjPool.h"
#include "snapshot/DownSnapshot.h"

namespace {

std::unique_ptr<CObjPool<CDownSnapshot>> g_pool;

void BM_PoolGetRelease(benchmark::State& state) {
    if (state.thread_index() == 0) g_pool.reset(new CObjPool<CDownSnapshot>(64, 1024));
    for (auto _ : state) {
        CDownSnapshot* job = g_pool->Get();
        benchmark::DoNotOptimize(job);
        g_pool->Release(job);
    }
    if (state.thread_index() == 0) {
        state.counters["objects"] = static_cast<double>(g_pool->RegistryCount());
    }
}
BENCHMARK(BM_PoolGetRelease)->ThreadRange(1, 8)->UseRealTime();

void BM_NewDelete(benchmark::State& state) {
    for (auto _ : state) {
        auto* job = new CDownSnapshot();
        benchmark::DoNotOptimize(job);
        delete job;
    }
}
BENCHMARK(BM_NewDelete)->ThreadRange(1, 8)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
