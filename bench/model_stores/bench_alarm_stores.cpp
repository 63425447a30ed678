// The safety-alarm filter's lookup from one and eight threads beside a bare
// std::set under a std::mutex (the ratio of the two is printed at the end),
// and the IO staleness test.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "Client/brenlow/config/ConfigPlenvoINI.h"
#include "Client/brenlow/model/stores/AlarmStores.h"

namespace {

// Must name the same types as the two loops in Prepare that fill g_bareSet: 600 to 615 and 650 to
// 653, twenty in all. If the two differ, the ratio compares lookups in different sets.
const char kList[] = "600,601,602,603,604,605,606,607,608,609,610,611,612,613,614,615,650,651,652,653";

std::mutex g_bareLock;
std::set<int> g_bareSet;

// The static initialiser runs once even when eight benchmark threads arrive together; the others
// wait until it ends. After that g_bareSet is only read.
void Prepare() {
    static const bool done = [] {
        CSafetyAlarmEnableMgr::GetInstance()->SetListAlarmShield(kList);
        for (int t = 600; t <= 615; ++t) g_bareSet.insert(t);
        for (int t = 650; t <= 653; ++t) g_bareSet.insert(t);
        CConfigPlenvoINI::GetInstance()->Init();
        CConfigPlenvoINI::GetInstance()->UpdateIniInt(921, 1);
        _tagGPSTime t;
        t.Set(2024, 1, 2, 3, 4, 5);
        // BM_IsAlarmStatusAbnormal asks about this same pair, 17 and 2, so the record has to be in
        // place before its loop.
        CTegrinAbnormalIO::GetInstance()->UpdateAlarmStatus(17, 2, t);
        return true;
    }();
    (void)done;
}

inline int Bare(int type) {
    // The lock is taken although the set no longer changes, since its cost is part of the
    // yardstick.
    std::lock_guard<std::mutex> g(g_bareLock);
    return g_bareSet.count(type) ? 1 : 0;
}

void BM_IsEnable(benchmark::State& state) {
    Prepare();
    CSafetyAlarmEnableMgr* m = CSafetyAlarmEnableMgr::GetInstance();
    int type = 598;
    for (auto _ : state) {
        benchmark::DoNotOptimize(m->IsEnable(type));
        // Cycles through the 63 types from 598 to 660: twenty are in the list and 43 are not, so
        // hits and misses are both timed.
        type = type == 660 ? 598 : type + 1;
    }
}
BENCHMARK(BM_IsEnable)->Threads(1)->Threads(8);

void BM_BareSet(benchmark::State& state) {
    Prepare();
    int type = 598;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Bare(type));
        type = type == 660 ? 598 : type + 1;
    }
}
BENCHMARK(BM_BareSet)->Threads(1)->Threads(8);

void BM_IsAlarmStatusAbnormal(benchmark::State& state) {
    Prepare();
    CTegrinAbnormalIO* io = CTegrinAbnormalIO::GetInstance();
    for (auto _ : state) benchmark::DoNotOptimize(io->IsAlarmStatusAbnormal(17, 2));
}
BENCHMARK(BM_IsAlarmStatusAbnormal);

// Wall time of n lookups on each of the given threads.
template <class F>
double Run(int threads, int n, F f) {
    // The clock also covers starting and joining the threads, a cost both sides of the ratio
    // carry.
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> ts;
    for (int t = 0; t < threads; ++t)
        ts.emplace_back([&] {
            int type = 598;
            for (int i = 0; i < n; ++i) {
                benchmark::DoNotOptimize(f(type));
                type = type == 660 ? 598 : type + 1;
            }
        });
    // The threads hold references to n and f, so they must be joined before Run returns.
    for (auto& t : ts) t.join();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Needed when a command-line filter has left out the benchmarks that call it; otherwise it
    // does nothing more.
    Prepare();
    CSafetyAlarmEnableMgr* m = CSafetyAlarmEnableMgr::GetInstance();
    for (int threads : {1, 8}) {
        const int n = 200000;
        // Best of five each: the machine is shared.
        double ours = 1e9, bare = 1e9;
        // The two sides take turns, so a change in machine load tends to touch both.
        for (int k = 0; k < 5; ++k) {
            ours = std::min(ours, Run(threads, n, [m](int t) { return m->IsEnable(t); }));
            bare = std::min(bare, Run(threads, n, Bare));
        }
        std::printf("IsEnable / bare std::set under std::mutex, %d thread(s): %.2f (target at most 2)\n", threads,
                    bare > 0 ? ours / bare : 0.0);
    }
    return 0;
}
