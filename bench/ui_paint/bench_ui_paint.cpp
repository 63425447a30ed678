// Painting a 1920x1080 memory DC: a fill and a vertical gradient beside
// std::fill of the same pixels (the targets: the fill at least half the
// plain bandwidth, the gradient a quarter); and a cached brush lookup from
// one and eight threads, in time per lookup.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "Client/brenlow/ui/UIPaint.h"
#include "platform/ui.h"

namespace {

constexpr int kW = 1920, kH = 1080;
constexpr int64_t kBytes = int64_t(kW) * kH * sizeof(COLORREF);

void BM_StdFill(benchmark::State& state) {
    std::vector<COLORREF> pixels(size_t(kW) * kH);
    COLORREF c = 0;
    for (auto _ : state) {
        std::fill(pixels.begin(), pixels.end(), ++c);
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_StdFill);

void BM_FillRect(benchmark::State& state) {
    HDC dc = CreateMemoryDC(kW, kH, 0);
    const CRect all(0, 0, kW, kH);
    COLORREF c = 0;
    for (auto _ : state) {
        FillRectColor(dc, all, (++c) & 0xFF);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
    DeleteDC(dc);
}
BENCHMARK(BM_FillRect);

void BM_Gradient(benchmark::State& state) {
    HDC dc = CreateMemoryDC(kW, kH, 0);
    const CRect all(0, 0, kW, kH);
    for (auto _ : state) {
        DrawGradient(dc, all, RGB(230, 230, 230), RGB(112, 112, 112));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
    DeleteDC(dc);
}
BENCHMARK(BM_Gradient);

void BM_CachedBrush(benchmark::State& state) {
    GetColorBrush(RGB(1, 2, 3));  // made before the timing
    for (auto _ : state) benchmark::DoNotOptimize(GetColorBrush(RGB(1, 2, 3)));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CachedBrush)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
