// The status lists of a mixed fleet: full lists (the base list, then the
// media list, as the per-kind texts run them) and stop-at-first runs (what
// the statistics ask of every vehicle), on one and on four threads.
// Goals, as ratios of the lists-per-second counters: stop-at-first at least
// twice the full rate; four threads at least 2.5 times one thread (the
// shared language, setting and shield services must not serialise).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "Client/brenlow/config/ConfigPlenvoINI.h"
#include "Client/brenlow/config/HostCallbackTable.h"
#include "Client/brenlow/config/SvrVer.h"
#include "Client/brenlow/model/objects/Factory.h"
#include "Client/brenlow/model/registry/VehicleBaseMgr.h"
#include "Client/brenlow/model/status/GPSStatusParse.h"
#include "bench/model_status/StatusBenchSetup.h"

namespace {

constexpr int kRecords = 10000;
constexpr int kVehicles = 200;

struct Fleet {
    std::vector<_GPSVehicleState> states;
    std::vector<int> deviceIds;
    Fleet() {
        CConfigPlenvoINI* cfg = CConfigPlenvoINI::GetInstance();
        cfg->Init();
        // Every setting the lists read, held in memory as a started client
        // holds them (no configuration folder here to load them from).
        for (int id : {170, 491, 901, 904, 912, 921, 922, 1101, 1110, 1122}) cfg->UpdateIniInt(id, cfg->ReadIniInt(id));
        for (int id : {213, 435, 653, 1112}) cfg->UpdateIniInt(id, 1);
        CSvrVer::GetInstance()->SetSvrVer(2);
        SetFormatAlarmString(&statusbench::HostText);
        statusbench::InstallLanguage();

        std::vector<CVehicleBase*> vs;
        for (int v = 0; v < kVehicles; ++v) {
            CVehicleBase* vehicle = CFactory::GetInstance()->CreateVehicleObject();
            _tagGPSDevInfoClient info;
            InitDevInfoClient(&info);
            info.nID = v + 1;
            SetLongText(info.szVehiName, ("V" + std::to_string(v)).c_str());
            info.cChnCount = 4;
            info.cIoInCount = 4;
            info.cSensorCount = 2;
            vehicle->SetDevInfoClient(&info);
            CDevBase* d = CFactory::GetInstance()->CreateDeviceObject(0);
            _tagGPSDeviceClient c;
            InitDeviceClient(&c);
            c.nID = 1000 + v;
            SetLongText(c.szDevIDNO, ("D" + std::to_string(v)).c_str());
            c.nCapability = 1 | 1 << 15;
            c.cProtocol = static_cast<uint8_t>(v % 2 ? 6 : 1);
            d->SetDeviceClient(&c);
            vehicle->AddDevice(d);
            vs.push_back(vehicle);
        }
        CVehicleBaseMgr::GetInstance()->UpdateVehiAndGroupInfo(vs.data(), kVehicles, nullptr, 0);
        for (CVehicleBase* v : vs) CFactory::GetInstance()->DeleteVehicleObject(v);

        // Mixed records: short and long, sub-types 0 to 3, some alarm,
        // equipment and active-safety bits; about a third alarm-free.
        std::mt19937 rng(7);
        states.resize(kRecords);
        for (int i = 0; i < kRecords; ++i) {
            _GPSVehicleState& st = states[i];
            std::memset(static_cast<void*>(&st), 0, sizeof st);
            _tagGPSVehicleGps& g = st.GetGps();
            g.Time.Set(2026, 12, 1, 8, 0, 0);
            g.SetRecordForm(i % 2 ? 2 : 0);
            g.SetLongitude(113000000 + i);
            g.SetLatitude(22000000 + i);
            const bool quiet = rng() % 3 == 0;
            g.SetStatus1(1u | (rng() & 0x0FF02062u) | (quiet ? 1u << 31 : rng() & 0x00044000u));
            g.SetStatus2((rng() & 0x01F00500u) | (quiet ? 0 : rng() & 0xFE00000Fu));
            g.SetStatus3(rng() & 0x3FE000FFu);
            g.SetStatus4(quiet ? 0 : (rng() & rng() & rng()));
            g.SetLayoutWord(static_cast<uint16_t>((i % 4) << 12 | (rng() & 0x0F80u & (rng() | 0xF7FF))));
            g.SetStateWord(rng());
            for (int b = 0; b < 16; ++b) g.SubBlock[b] = quiet ? 0 : static_cast<uint8_t>(rng() & rng());
            deviceIds.push_back(1000 + i % kVehicles);
        }
    }
};

Fleet& TheFleet() {
    static Fleet fleet;
    return fleet;
}

void RunLists(benchmark::State& state, int stopAtFirst) {
    Fleet& f = TheFleet();
    std::vector<CDevBase*> devices;
    for (int v = 0; v < kVehicles; ++v)
        devices.push_back(CVehicleBaseMgr::GetInstance()->FindVechicleFromDevID(1000 + v).GetData()->FindDeviceByID(1000 + v));
    int i = state.thread_index() * (kRecords / 4);
    int64_t alarmed = 0;
    for (auto _ : state) {
        const _GPSVehicleState& st = f.states[i];
        CDevBase* device = devices[(f.deviceIds[i] - 1000) % kVehicles];
        CString status, alarms, detail;
        CGPSStatusParse p(st.GetGps());
        p.GetBaseStatusInfo(device, status, alarms, detail, 1, stopAtFirst);
        if (!stopAtFirst || alarms.IsEmpty()) p.GetMediaStatusInfo(device, status, alarms, detail, 1, stopAtFirst);
        alarmed += alarms.IsEmpty() ? 0 : 1;
        benchmark::DoNotOptimize(status.GetLength());
        if (++i == kRecords) i = 0;
    }
    state.counters["lists/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["alarmed"] = benchmark::Counter(static_cast<double>(alarmed) / static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kAvgThreads);
}

void BM_FullLists(benchmark::State& state) { RunLists(state, 0); }
void BM_StopAtFirst(benchmark::State& state) { RunLists(state, 1); }

BENCHMARK(BM_FullLists)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_StopAtFirst)->Threads(1)->Threads(4)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
