// Routing running states into a vehicle (the path every state the
// subscription delivers takes) beside a bare 176-byte copy with an IDNO
// compare. Goal: routing within 4 times the bare copy. The vehicles are not
// in the registry, so no classification follows the routing (that one is
// measured by bench_registry_statistics): this is routing alone.
#include <benchmark/benchmark.h>

#include <cstring>

#include "Client/brenlow/config/ConfigPlenvoINI.h"
#include "Client/brenlow/config/SvrVer.h"
#include "Client/brenlow/model/objects/Factory.h"

namespace {

_GPSVehicleState State(const char* idno, bool longForm) {
    _GPSVehicleState st;
    std::memset(static_cast<void*>(&st), 0, sizeof st);
    st.SetDevIDNO(idno);
    st.GetGps().Time.Set(2026, 4, 1, 8, 0, 0);
    st.GetGps().SetRecordForm(longForm ? 2 : 0);
    st.GetGps().SetLongitude(114000000);
    return st;
}

CDevBase* Device(const char* idno, int capability) {
    CDevBase* d = CFactory::GetInstance()->CreateDeviceObject(0);
    _tagGPSDeviceClient c;
    InitDeviceClient(&c);
    SetLongText(c.szDevIDNO, idno);
    c.nCapability = capability;
    d->SetDeviceClient(&c);
    return d;
}

void Prepare() {
    static const bool done = [] {
        CConfigPlenvoINI::GetInstance()->Init();
        CSvrVer::GetInstance()->SetSvrVer(2);
        return true;
    }();
    (void)done;
}

void BM_BareCopy(benchmark::State& state) {
    const _GPSVehicleState in = State("DEV-000123", state.range(0) != 0);
    _GPSVehicleState out;
    char idno[96] = "dev-000123";
    for (auto _ : state) {
        benchmark::DoNotOptimize(strncasecmp(in.DevIDNO, idno, 32));
        std::memcpy(static_cast<void*>(&out), &in, sizeof out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Route(benchmark::State& state) {
    Prepare();
    const bool longForm = state.range(0) != 0;
    const int devices = static_cast<int>(state.range(1));
    CVehicleBase* v = CFactory::GetInstance()->CreateVehicleObject();
    v->AddDevice(Device("DEV-000123", 1));
    if (devices > 1) v->AddDevice(Device("GPS-000124", 0));
    // The state goes to the last device, so a two-device vehicle searches.
    const _GPSVehicleState in = State(devices > 1 ? "gps-000124" : "dev-000123", longForm);
    for (auto _ : state) benchmark::DoNotOptimize(v->UpdateVehiRunning(&in, 0));
    state.SetItemsProcessed(state.iterations());
    CFactory::GetInstance()->DeleteVehicleObject(v);
}

// One status taking a record alone (the part routing does twice).
void BM_StatusTake(benchmark::State& state) {
    const _GPSVehicleState in = State("DEV-000123", state.range(0) != 0);
    CDevStatus status;
    for (auto _ : state) benchmark::DoNotOptimize(status.UpdateVehiRunning(&in, 0));
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_BareCopy)->Arg(0)->Arg(1)->ArgName("long");
BENCHMARK(BM_StatusTake)->Arg(0)->Arg(1)->ArgName("long");
BENCHMARK(BM_Route)->ArgsProduct({{0, 1}, {1, 2}})->ArgNames({"long", "devices"});

}  // namespace

BENCHMARK_MAIN();
