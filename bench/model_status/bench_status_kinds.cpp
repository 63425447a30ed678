// The lists of a two-device vehicle (a GPS-only locator and a video
// recorder) through FormatMDVRStatus2Str, beside the base list then the
// media list run directly on the same records. Each iteration first routes
// the next mixed records to both devices, as a live client does, in both
// runs alike; the per-kind form then reads each block from its device's
// record. Time per record is the benchmark's own figure. Goal: the per-kind
// form within 1.5 times the direct run; its extra work is the vehicle and
// device lookups and the copies of the two devices' records.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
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
constexpr int kGpsDev = 5001, kVideoDev = 5002;

_tagGPSVehicleGps MixedRecord(std::mt19937& rng, int i) {
    _GPSVehicleState st;
    std::memset(static_cast<void*>(&st), 0, sizeof st);
    _tagGPSVehicleGps& g = st.GetGps();
    g.Time.Set(2026, 12, 1, 8, 0, 0);
    g.SetLongitude(113000000 + i);
    g.SetLatitude(22000000 + i);
    const bool quiet = rng() % 3 == 0;
    g.SetStatus1(1u | (rng() & 0x0FF02062u) | (quiet ? 1u << 31 : rng() & 0x00044000u));
    g.SetStatus2((rng() & 0x01F00500u) | (quiet ? 0 : rng() & 0xFE00000Fu));
    g.SetStatus3(rng() & 0x3FE000FFu);
    g.SetStatus4(quiet ? 0 : (rng() & rng() & rng()));
    g.SetLayoutWord(static_cast<uint16_t>((i % 4) << 12));
    return g;
}

struct Fleet {
    std::vector<_tagGPSVehicleGps> records;
    std::vector<_GPSVehicleState> gpsStates, videoStates;
    CDevBase* gps = nullptr;
    CVehicleBase* vehicle = nullptr;
    Fleet() {
        CConfigPlenvoINI* cfg = CConfigPlenvoINI::GetInstance();
        cfg->Init();
        for (int id : {170, 210, 901, 904, 912, 930, 1101, 1110, 1122}) cfg->UpdateIniInt(id, cfg->ReadIniInt(id));
        for (int id : {435, 653}) cfg->UpdateIniInt(id, 1);
        CSvrVer::GetInstance()->SetSvrVer(2);
        SetFormatAlarmString(&statusbench::HostText);
        statusbench::InstallLanguage();

        CVehicleBase* host = CFactory::GetInstance()->CreateVehicleObject();
        _tagGPSDevInfoClient info;
        InitDevInfoClient(&info);
        info.nID = 1;
        SetLongText(info.szVehiName, "V1");
        info.cChnCount = 4;
        info.cIoInCount = 4;
        host->SetDevInfoClient(&info);
        for (int id : {kGpsDev, kVideoDev}) {
            CDevBase* d = CFactory::GetInstance()->CreateDeviceObject(0);
            _tagGPSDeviceClient c;
            InitDeviceClient(&c);
            c.nID = id;
            SetLongText(c.szDevIDNO, id == kGpsDev ? "G1" : "W1");
            c.nCapability = id == kVideoDev ? 1 : 0;
            d->SetDeviceClient(&c);
            host->AddDevice(d);
        }
        CVehicleBaseMgr::GetInstance()->UpdateVehiAndGroupInfo(&host, 1, nullptr, 0);
        CFactory::GetInstance()->DeleteVehicleObject(host);

        std::mt19937 rng(11);
        for (int i = 0; i < kRecords; ++i) records.push_back(MixedRecord(rng, i));
        for (int i = 0; i < kRecords; ++i) {
            gpsStates.push_back(StateOf("G1", records[i]));
            videoStates.push_back(StateOf("W1", records[(i + 1) % kRecords]));
        }
        // The registry keeps the vehicle for the whole run.
        vehicle = CVehicleBaseMgr::GetInstance()->FindVechicleFromDevID(kGpsDev).GetData();
        gps = vehicle->FindDeviceByID(kGpsDev);
    }
    static _GPSVehicleState StateOf(const char* idno, const _tagGPSVehicleGps& g) {
        _GPSVehicleState st;
        std::memset(static_cast<void*>(&st), 0, sizeof st);
        std::strncpy(st.DevIDNO, idno, sizeof st.DevIDNO - 1);
        st.GetGps() = g;
        return st;
    }
    void Route(size_t i) {
        vehicle->UpdateVehiRunning(&gpsStates[i], 0);
        vehicle->UpdateVehiRunning(&videoStates[i], 0);
    }
};

Fleet& TheFleet() {
    static Fleet fleet;
    return fleet;
}

void BM_PerKindLists(benchmark::State& state) {
    Fleet& f = TheFleet();
    size_t i = 0;
    for (auto _ : state) {
        f.Route(i);
        CString status, alarms, detail;
        CGPSStatusParse(f.records[i]).FormatMDVRStatus2Str(f.gps, status, alarms, detail, 1, 0);
        benchmark::DoNotOptimize(status.GetLength() + alarms.GetLength());
        if (++i == f.records.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_BaseThenMedia(benchmark::State& state) {
    Fleet& f = TheFleet();
    size_t i = 0;
    for (auto _ : state) {
        f.Route(i);
        CString status, alarms, detail;
        CGPSStatusParse p(f.records[i]);
        p.GetBaseStatusInfo(f.gps, status, alarms, detail, 1, 0);
        p.GetMediaStatusInfo(f.gps, status, alarms, detail, 1, 0);
        benchmark::DoNotOptimize(status.GetLength() + alarms.GetLength());
        if (++i == f.records.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_PerKindLists);
BENCHMARK(BM_BaseThenMedia);

}  // namespace

BENCHMARK_MAIN();
