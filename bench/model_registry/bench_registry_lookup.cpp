// Single lookups of the registry at 1,000 to 100,000 vehicles with two
// devices each, beside a bare std::map::find of the same keys. Goal: each
// within twice the bare find, growing logarithmically.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "Client/brenlow/model/registry/VehicleBaseMgr.h"
#include "bench/model_registry/LookupFleet.h"

namespace {

CVehicleBaseMgr* Mgr() { return CVehicleBaseMgr::GetInstance(); }

// The registry filled with n vehicles, once per size.
void Fill(int n) { lookupfleet::Fill(n); }

std::vector<std::string> Keys(const char* prefix, int n) {
    std::vector<std::string> k;
    for (int i = 0; i < n; i += 7) k.push_back(prefix + std::to_string(i));
    return k;
}

void BM_FindVehicleByID(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Fill(n);
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Mgr()->FindVehicleByID(i % n + 1));
        i += 7;
    }
}

void BM_FindVehicleByIDNO(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Fill(n);
    const auto keys = Keys("V", n);
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(Mgr()->FindVehicleByIDNO(keys[i++ % keys.size()].c_str()));
}

// Second argument 0: exact ("db..."); 1: through the lower-case alias
// ("da..." for "DA...").
void BM_FindDvsDeviceByIDNO(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Fill(n);
    const auto keys = Keys(state.range(1) ? "da" : "db", n);
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(Mgr()->FindDvsDeviceByIDNO(keys[i++ % keys.size()].c_str()));
}

// Also run on four threads at once (routing threads do so): the first one
// fills, the others wait at the loop's start.
void BM_FindVechicleFromDevID(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    if (state.thread_index() == 0) Fill(n);
    int i = 7 * state.thread_index();
    for (auto _ : state) {
        benchmark::DoNotOptimize(Mgr()->FindVechicleFromDevID(i % (2 * n) + 1));
        i += 7;
    }
}

void BM_BareMapFindString(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::map<std::string, int> m;
    for (int i = 0; i < n; ++i) m.emplace("V" + std::to_string(i), i);
    const auto keys = Keys("V", n);
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(m.find(keys[i++ % keys.size()]));
}

void BM_BareMapFindInt(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::map<int, int> m;
    for (int i = 0; i < n; ++i) m.emplace(i + 1, i);
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(m.find(i % n + 1));
        i += 7;
    }
}

// The same by device id and bare find in a shuffled order (routing sees
// devices in any order): neither walk nor probe shares cache lines then.
std::vector<int> ShuffledIds(int n) {
    std::vector<int> ids;
    for (int i = 1; i <= n; i += 7) ids.push_back(i);
    std::shuffle(ids.begin(), ids.end(), std::mt19937(5));
    return ids;
}

void BM_FindVechicleFromDevIDShuffled(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Fill(n);
    const auto ids = ShuffledIds(2 * n);
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(Mgr()->FindVechicleFromDevID(ids[i++ % ids.size()]));
}

void BM_BareMapFindIntShuffled(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::map<int, int> m;
    for (int i = 0; i < 2 * n; ++i) m.emplace(i + 1, i);
    const auto ids = ShuffledIds(2 * n);
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(m.find(ids[i++ % ids.size()]));
}

}  // namespace

BENCHMARK(BM_FindVehicleByID)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_BareMapFindInt)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_FindVehicleByIDNO)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_FindDvsDeviceByIDNO)->ArgsProduct({{1000, 10000, 100000}, {0, 1}});
BENCHMARK(BM_BareMapFindString)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_FindVechicleFromDevID)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_FindVechicleFromDevID)->Arg(10000)->Threads(4);
BENCHMARK(BM_FindVechicleFromDevIDShuffled)->Arg(100000);
BENCHMARK(BM_BareMapFindIntShuffled)->Arg(100000);

BENCHMARK_MAIN();
