// Converting a record for the map runs for every displayed position: it
// should cost at most 1.5 times the bare offset formula on the same numbers.
#include <benchmark/benchmark.h>

#include <string>

#include "Client/brenlow/config/ConfigPlenvoINI.h"
#include "Client/brenlow/model/map/GpsConvert.h"
#include "ornmere/ornmere.h"

namespace {

void Setup() {
    static bool done = [] {
        CConfigPlenvoINI::GetInstance()->Init();
        CConfigPlenvoINI::GetInstance()->UpdateIniInt(510, 0);
        return true;
    }();
    (void)done;
}

// Positions spread over China, so every call takes the offset series.
constexpr int kPoints = 64;
// Positions are in millionths of a degree. Over i = 0 to 63 the longitude goes from 100.0 to
// 125.277742 and the latitude from 25.0 to 38.292181.
int Lng(int i) { return 100000000 + i * 401234; }
int Lat(int i) { return 25000000 + i * 210987; }

void BM_FormulaAlone(benchmark::State& state) {
    int i = 0;
    for (auto _ : state) {
        double x = 0;
        double y = 0;
        // The formula takes degrees, so the two divisions are part of the baseline's time.
        MAP_ConvertGps(0, Lng(i) / 1000000.0, Lat(i) / 1000000.0, 1, &x, &y);
        benchmark::DoNotOptimize(x);
        benchmark::DoNotOptimize(y);
        i = (i + 1) % kPoints;
    }
}
BENCHMARK(BM_FormulaAlone);

void BM_GPSConvertRecord(benchmark::State& state) {
    Setup();
    CGpsConvert* conv = CGpsConvert::GetInstance();
    _tagGPSVehicleGps gps{};
    int i = 0;
    for (auto _ : state) {
        // The record is passed by pointer for conversion, so both coordinates are set afresh each
        // pass; otherwise a pass could start from the previous result.
        gps.SetLongitude(Lng(i));
        gps.SetLatitude(Lat(i));
        conv->GPSConvert(0, &gps);
        benchmark::DoNotOptimize(gps);
        i = (i + 1) % kPoints;
    }
}
BENCHMARK(BM_GPSConvertRecord);

void BM_ConvertStrSTL1000(benchmark::State& state) {
    std::string lngs;
    std::string lats;
    for (int i = 0; i < 1000; ++i) {
        // The comma goes before each value but the first, giving "100.000000,100.010000" and so on
        // to "109.990000". Both lists have 1000 entries, paired by position.
        lngs += (i ? "," : "") + std::to_string(100.0 + i * 0.01);
        lats += (i ? "," : "") + std::to_string(25.0 + i * 0.01);
    }
    CGpsConvert* conv = CGpsConvert::GetInstance();
    for (auto _ : state) {
        // New in each pass, so no pass inherits text or storage from the one before.
        CStringSTL a;
        CStringSTL b;
        conv->ConvertStrSTL(0, lngs.c_str(), lats.c_str(), 1, a, b);
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
    }
}
// With 1000 points per call, the microseconds shown read directly as nanoseconds per point.
BENCHMARK(BM_ConvertStrSTL1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
