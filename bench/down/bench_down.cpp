// Cutting a large JT/T 808 device list into reports: 20000 vehicles and
// 20000 relations (about 36 MB), as it comes and zipped.
#include <benchmark/benchmark.h>

#include "down/DownAnalysis.h"
#include "tools/sim/SimDownload.h"

namespace {
constexpr size_t kDevices = 20000;

const sim::Bytes& List(bool zipped) {
    // The first call builds both forms, whichever is asked for. BM_DeviceList takes its reference
    // before the timed loop, so the building isn't measured.
    static const sim::Bytes plain[2] = {
        [] {
            // All vehicles are copies of one record, and so are all relations, which makes the
            // zipped form compress far better than varied data would.
            std::vector<sim::Bytes> v(kDevices, sim::VehicleRecord("vehicle")), r(kDevices, sim::RelationRecord("v", "d"));
            return sim::DevListJT808Body({sim::GroupRecord("g")}, v, r);
        }(),
        [] {
            std::vector<sim::Bytes> v(kDevices, sim::VehicleRecord("vehicle")), r(kDevices, sim::RelationRecord("v", "d"));
            return sim::DevListJT808Zipped({sim::GroupRecord("g")}, v, r);
        }()};
    return plain[zipped ? 1 : 0];
}

void BM_DeviceList(benchmark::State& state) {
    const sim::Bytes& reply = List(state.range(0) != 0);
    DownInput in;
    in.reply = reply.data();
    in.length = reply.size();
    in.dataCB = true;
    size_t reports = 0;
    for (auto _ : state) {
        // A new report list for each pass, so its allocation and release are part of the measured
        // time.
        CDownReports out;
        if (!AnalyDevListJT808(in, &out)) state.SkipWithError("refused");
        reports = out.List().size();
        benchmark::DoNotOptimize(out.List().data());
    }
    state.counters["reports"] = static_cast<double>(reports);
    // Counts the reply as it came: for Arg(1) these are zipped bytes, so the two byte rates can't
    // be compared directly; the times can.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(reply.size()));
}
BENCHMARK(BM_DeviceList)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
