// The registry's hand-over: a first fill of N vehicles with two devices
// each in 100 groups, and a re-merge with 1% of them changed (name, group
// or online). Goal: the cost per vehicle at 100,000 within twice that at
// 1,000.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Client/brenlow/model/objects/Factory.h"
#include "Client/brenlow/model/registry/VehicleBaseMgr.h"
#include "bench/support/BenchFleet.h"

namespace {

CFactory* F() { return CFactory::GetInstance(); }

struct HostFleet {
    std::vector<CVehicleBase*> vehicles;
    std::vector<CDevGroup*> groups;
    ~HostFleet() {
        for (CVehicleBase* v : vehicles) F()->DeleteVehicleObject(v);
        for (CDevGroup* g : groups) F()->DeleteGroupObject(g);
    }
};

CDevBase* Device(int id, const std::string& idno, int online) {
    return benchfleet::Device(id, idno, [&](_tagGPSDeviceClient& c) { c.nOnline = online; });
}

// changed: every 100th vehicle gets a new name, group or online flag.
void Build(HostFleet& h, int n, bool changed) {
    for (int g = 1; g <= 100; ++g) h.groups.push_back(benchfleet::Group(g, u"Group", g > 10 ? (g % 10) + 1 : 0));
    for (int i = 0; i < n; ++i) {
        const bool touched = changed && i % 100 == 0;
        const int kind = (i / 100) % 3;
        CVehicleBase* v = benchfleet::Vehicle(
            i + 1, "V" + std::to_string(i) + (touched && kind == 0 ? "x" : ""),
            [&](_tagGPSDevInfoClient& info) { info.nGroupID = (i % 100) + 1 + (touched && kind == 1 ? 1 : 0); });
        const int online = touched && kind == 2 ? 1 : 0;
        v->AddDevice(Device(2 * i + 1, "DA" + std::to_string(i), online));
        v->AddDevice(Device(2 * i + 2, "Db" + std::to_string(i), 0));
        h.vehicles.push_back(v);
    }
}

void HandOver(HostFleet& h) {
    CVehicleBaseMgr::GetInstance()->UpdateVehiAndGroupInfo(h.vehicles.data(), static_cast<int>(h.vehicles.size()),
                                                           h.groups.data(), static_cast<int>(h.groups.size()));
}


void BM_FirstFill(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    HostFleet h;
    Build(h, n, false);
    for (auto _ : state) {
        state.PauseTiming();
        CVehicleBaseMgr::GetInstance()->FreeDevInfo();
        state.ResumeTiming();
        HandOver(h);
    }
    CVehicleBaseMgr::GetInstance()->FreeDevInfo();
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_ReMerge(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    HostFleet base, changed;
    Build(base, n, false);
    Build(changed, n, true);
    HandOver(base);
    bool flip = false;
    for (auto _ : state) {
        HandOver(flip ? base : changed);
        flip = !flip;
    }
    CVehicleBaseMgr::GetInstance()->FreeDevInfo();
    state.SetItemsProcessed(state.iterations() * n);
}

}  // namespace

// items_per_second gives the cost per vehicle (its inverse).
BENCHMARK(BM_FirstFill)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReMerge)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
