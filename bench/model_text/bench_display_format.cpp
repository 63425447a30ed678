// Display formatters, setting and language reads included, each beside
// snprintf of the same numbers into a char buffer; the counter is ours over
// snprintf's CPU time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "Client/brenlow/config/ConfigPlenvoINI.h"
#include "Client/brenlow/model/text/DisplayFormat.h"
#include "base/Language.h"
#include "platform/ini.h"

namespace {

// Calls per timed half: large enough to spread the cost of reading the clock, and the formatters
// see i from 0 to 255.
constexpr int kBatch = 256;

// CPU time of the calling thread only, so time spent waiting or switched out does not count.
double Seconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Settings in memory and a small language file, made once.
void Prepare() {
    // Runs once. If the directory cannot be made it stops there, with the settings already in
    // memory but no language file set, and later calls do not try again.
    static const bool done = [] {
        CConfigPlenvoINI* cfg = CConfigPlenvoINI::GetInstance();
        cfg->Init();
        cfg->UpdateIniInt(512, 1);
        cfg->UpdateIniInt(213, 1);
        char dir[] = "/tmp/bench_display_XXXXXX";
        if (!mkdtemp(dir)) return false;
        const std::string file = std::string(dir) + "/lang.ini";
        const int ids[] = {39034, 19801, 19802, 19803, 19804, 20085};
        // Every id gets the text "unit", the word the snprintf references print too.
        for (int id : ids) WritePrivateProfileStringA("STRING", std::to_string(id).c_str(), "unit", file.c_str());
        CString path;
        path.Format(u"%s", file.c_str());
        GetLanguageInstance()->SetFile(path.GetString());
        // Cached now, so the file can go.
        for (int id : ids) GetLanguageInstance()->GetString(id);
        std::remove(file.c_str());
        // A directory can be removed only when empty, so the file goes first.
        std::remove(dir);
        return true;
    }();
    (void)done;
}

// Times a batch of ours and then a batch of the reference in every iteration, and sums each half.
// The benchmark's own time covers both halves together, so only the counter tells them apart.
template <class Ours, class Reference>
void Compare(benchmark::State& state, Ours ours, Reference reference) {
    Prepare();
    double a = 0, b = 0;
    char buf[128];
    for (auto _ : state) {
        double t0 = Seconds();
        for (int i = 0; i < kBatch; ++i) benchmark::DoNotOptimize(ours(i));
        double t1 = Seconds();
        for (int i = 0; i < kBatch; ++i) {
            reference(buf, sizeof buf, i);
            // Passing buf out and clobbering memory keeps the compiler from dropping the snprintf
            // writes, which nothing else reads.
            benchmark::DoNotOptimize(buf);
            benchmark::ClobberMemory();
        }
        double t2 = Seconds();
        a += t1 - t0;
        b += t2 - t1;
    }
    // A ratio of the sums, not a mean of ratios, so one odd batch weighs little; 0 stands for no
    // measured reference time.
    state.counters["ours_over_snprintf"] = b > 0 ? a / b : 0;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBatch);
}

void BM_FormatGPSToStrEx(benchmark::State& state) {
    // Arguments are in millionths of a degree, and the reference prints the second one first: i =
    // 0 gives 22.500000(unit),113.500000(unit).
    Compare(
        state, [](int i) { return FormatGPSToStrEx(113500000 + i, 22500000 - i); },
        [](char* buf, size_t n, int i) {
            std::snprintf(buf, n, "%lf(%s),%lf(%s)", (22500000 - i) / 1000000.0, "unit",
                          (113500000 + i) / 1000000.0, "unit");
        });
}
BENCHMARK(BM_FormatGPSToStrEx);

void BM_FormatSpeedToString(benchmark::State& state) {
    Compare(
        state, [](int i) { return FormatSpeedToString(static_cast<float>(i) * 0.37f); },
        [](char* buf, size_t n, int i) {
            // 1.609344 is the number of kilometres in a mile: i = 100 makes 37 and prints "22.99
            // unit".
            std::snprintf(buf, n, "%0.2lf %s", static_cast<float>(i) * 0.37f / 1.609344, "unit");
        });
}
BENCHMARK(BM_FormatSpeedToString);

void BM_FormatGpsTime(benchmark::State& state) {
    Compare(
        state,
        [](int i) {
            _tagGPSTime t;
            // The day stays within 1 to 28, so every month accepts it. For i = 100 the reference
            // prints 2024-05-17 04:40:40.
            t.Set(2024, 1 + i % 12, 1 + i % 28, i % 24, i % 60, (i * 7) % 60);
            return FormatGpsTime(t);
        },
        [](char* buf, size_t n, int i) {
            std::snprintf(buf, n, "%04d-%02d-%02d %02d:%02d:%02d", 2024, 1 + i % 12, 1 + i % 28, i % 24, i % 60,
                          (i * 7) % 60);
        });
}
BENCHMARK(BM_FormatGpsTime);

}  // namespace

BENCHMARK_MAIN();
