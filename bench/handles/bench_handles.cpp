// The live-view controls path: a call through its handle (table lookup,
// reference, family check) beside the same call through a plain pointer,
// as the handles were before the table. Target: under 100 ns a call.
#include <benchmark/benchmark.h>

#include <vector>

#include "live/IRPTransmit.h"
#include "live/LiveApi.h"

namespace {

// The old form: the handle was the address of this record.
struct PointerHandle {
    int32_t shared;
    CIRPTransmit* task;
    int32_t channel;
};

int PointerGetRealIOTime(PointerHandle* h, int* out) {
    if (!h || reinterpret_cast<intptr_t>(h) == -1 || !h->task || h->channel < 0 || h->channel >= kLiveChannels || !out)
        return 1;
    h->task->GetIOTime(out);
    return 0;
}

void BM_PlainPointerCall(benchmark::State& state) {
    CIRPTransmit task(0);
    PointerHandle handle{0, &task, 1};
    PointerHandle* volatile h = &handle;
    int out = 0;
    for (auto _ : state) benchmark::DoNotOptimize(PointerGetRealIOTime(h, &out));
}
BENCHMARK(BM_PlainPointerCall);

// Shared by the threads of one run (set before the loop's start barrier).
LiveHandle* g_handle = nullptr;
std::vector<LiveHandle*> g_others;

void BM_HandleTableCall(benchmark::State& state) {
    if (state.thread_index() == 0) {
        // Other open handles, so the lookup is no lookup in an empty map.
        g_others.assign(100, nullptr);
        for (LiveHandle*& other : g_others) LiveOpenRealPlay("BENCH-OTHER", 0, 1, 0, 0, &other);
        LiveOpenRealPlay("BENCH", 1, 1, 0, 0, &g_handle);
    }
    int out = 0;
    for (auto _ : state) benchmark::DoNotOptimize(LiveGetRealIOTime(g_handle, &out));
    if (state.thread_index() == 0) {
        if (LiveGetRealIOTime(g_handle, &out) != 0) state.SkipWithError("the handle was refused");
        LiveCloseRealPlay(g_handle);
        for (LiveHandle* other : g_others) LiveCloseRealPlay(other);
        g_others.clear();
        g_handle = nullptr;
    }
}
BENCHMARK(BM_HandleTableCall)->Threads(1)->Threads(4);

// A refused handle costs no more than a found one.
void BM_RefusedHandle(benchmark::State& state) {
    int out = 0;
    for (auto _ : state) benchmark::DoNotOptimize(LiveGetRealIOTime(reinterpret_cast<LiveHandle*>(0x1000), &out));
}
BENCHMARK(BM_RefusedHandle);

}  // namespace

BENCHMARK_MAIN();
