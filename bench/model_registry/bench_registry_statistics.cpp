// Status classification of one vehicle and the three statistics sweeps over
// fleets of N vehicles (one device each) with mixed records: online and
// offline, moving, stopped with ACC on or off, without a fix, old records.
// Goals: a sweep costs per vehicle within twice one classification, and the
// cost per vehicle at 100,000 within twice that at 1,000.
#include <benchmark/benchmark.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "Client/brenlow/model/objects/Factory.h"
#include "Client/brenlow/model/registry/VehicleBaseMgr.h"
#include "bench/support/BenchFleet.h"

namespace {

CFactory* F() { return CFactory::GetInstance(); }
CVehicleBaseMgr* Mgr() { return CVehicleBaseMgr::GetInstance(); }

// Writes the lowest byte first whatever the host's byte order: 0x11223344 is stored as 44 33 22
// 11.
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// A 104-byte state: the IDNO, then the record by its offsets.
_GPSVehicleState State(const std::string& idno, int kind, bool today) {
    uint8_t b[sizeof(_GPSVehicleState)] = {};
    // At most 31 bytes are copied into the zeroed buffer, so the byte before the record at offset
    // 32 stays a terminating zero.
    std::memcpy(b, idno.data(), idno.size() < 31 ? idno.size() : 31);
    // One minute ago for a recent record, 20 days ago for an old one.
    std::time_t now = std::time(nullptr) - (today ? 60 : 20 * 86400);
    std::tm tm{};
    localtime_r(&now, &tm);
    // The time is packed into 32 bits, from the lowest: year since 2000 (6), month (4), day (5),
    // hour (5), minute (6), second (6). For example, 2026-04-01 08:00:00 gives 26 + 256 + 1024 +
    // 262144 = 263450.
    Put32(b + 32, uint32_t(tm.tm_year + 1900 - 2000) | uint32_t(tm.tm_mon + 1) << 6 | uint32_t(tm.tm_mday) << 10 |
                      uint32_t(tm.tm_hour) << 15 | uint32_t(tm.tm_min) << 20 | uint32_t(tm.tm_sec) << 26);
    uint32_t status1 = 0;
    // Kind 0 is moving with ACC on, 1 stopped with ACC on, 2 stopped with ACC off. Kind 3 has ACC
    // on but no fix, and its coordinates stay zero.
    if (kind != 3) {
        status1 |= 1u;  // fix
        Put32(b + 32 + 40, 113000000u + uint32_t(kind));
        Put32(b + 32 + 44, 22000000u);
    }
    if (kind == 1 || kind == 2) status1 |= 1u << 13;  // stopped
    if (kind != 2) status1 |= 1u << 1;                 // ACC on
    Put32(b + 32 + 16, status1);
    _GPSVehicleState st;
    std::memcpy(static_cast<void*>(&st), b, sizeof st);
    return st;
}

void Fill(int n) {
    // Emptied first, so that the sweeps count exactly n vehicles and nothing from an earlier size.
    Mgr()->FreeDevInfo();
    std::vector<CVehicleBase*> vs;
    vs.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        CVehicleBase* v = benchfleet::Vehicle(i + 1, "V" + std::to_string(i),
                                              [&](_tagGPSDevInfoClient& info) { info.nGroupID = (i % 100) + 1; });
        v->AddDevice(benchfleet::Device(i + 1, "D" + std::to_string(i), [&](_tagGPSDeviceClient& c) {
            // Online goes by i % 3, the kind by i % 4 and the record's age by i % 5. These share
            // no factor, so each combination comes up once in 60 vehicles; i = 10 is online,
            // stopped with ACC off, and old.
            c.nOnline = i % 3 != 0;
            c.nCapability = 1;
        }));
        vs.push_back(v);
    }
    Mgr()->UpdateVehiAndGroupInfo(vs.data(), n, nullptr, 0);
    for (CVehicleBase* v : vs) F()->DeleteVehicleObject(v);
    for (int i = 0; i < n; ++i) {
        _GPSVehicleState st = State("D" + std::to_string(i), i % 4, i % 5 != 0);
        // States are delivered after the hand-over and through the registry's own lookup, because
        // the vehicles built above are deleted by then. The state's IDNO has to match the device's
        // "D<i>".
        Mgr()->FindVehicleByID(i + 1).UpdateVehiRunning(&st, 0);
    }
}

void PerVehicle(benchmark::State& state, int64_t vehiclesPerIteration) {
    state.SetItemsProcessed(state.iterations() * vehiclesPerIteration);
    // The rate is vehicles per second and the inversion makes it seconds per vehicle: 2,000,000
    // vehicles in one second give 5e-7, shown as 500n.
    state.counters["ns_per_vehicle"] = benchmark::Counter(
        double(state.iterations() * vehiclesPerIteration), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Classify(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Fill(n);
    std::vector<CVehicleFunc> handles;
    // Handles are collected before the loop, so the lookup is not part of the classification's
    // time.
    for (int i = 1; i <= n; ++i) handles.push_back(Mgr()->FindVehicleByID(i));
    size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Mgr()->UpdateAlarmStatistics(handles[next].GetData()));
        if (++next == handles.size()) next = 0;
    }
    PerVehicle(state, 1);
    // The handles refer to the registry's vehicles, so they are dropped before the registry is
    // emptied.
    handles.clear();
    Mgr()->FreeDevInfo();
}

template <int Which>
void BM_Sweep(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Fill(n);
    int stop = 0;
    for (auto _ : state) {
        // Which is a template constant, so the choice of sweep need not cost a branch in the timed
        // loop.
        switch (Which) {
        case 0: benchmark::DoNotOptimize(Mgr()->UpdateAllLostStatistics(1)); break;
        case 1: benchmark::DoNotOptimize(Mgr()->UpdateAllAlarmStatistics(0, &stop)); break;
        default: benchmark::DoNotOptimize(Mgr()->UpdateAllVehiStatistics(0, &stop)); break;
        }
    }
    // One iteration covers the whole fleet here but a single vehicle in BM_Classify; passing n
    // makes the two figures comparable.
    PerVehicle(state, n);
    Mgr()->FreeDevInfo();
}

BENCHMARK(BM_Classify)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK_TEMPLATE(BM_Sweep, 0)->Name("BM_LostSweep")->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Sweep, 1)->Name("BM_AlarmSweep")->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Sweep, 2)->Name("BM_VehiSweep")->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
