// The frame cutter over 64 MiB of frames fed in random-sized pieces, beside
// memcpy of the same pieces into a warm buffer of the cutter's size (the
// cutter works in that buffer, so a copy into a cold 64 MiB one would
// measure DRAM rather than the cutter).
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstring>
#include <random>
#include <vector>

#include "net/AVParse.h"

namespace {

constexpr size_t kStreamBytes = 64u << 20;
constexpr size_t kCutterBuffer = 1 << 20;

struct Stream {
    std::vector<uint8_t> bytes;
    std::vector<size_t> pieces;
    size_t frames = 0;
    Stream() {
        std::mt19937 rng(7);
        bytes.reserve(kStreamBytes + 70000);
        while (bytes.size() < kStreamBytes) {
            const uint32_t len = 8 + 100 + rng() % 60000;
            const size_t at = bytes.size();
            bytes.resize(at + len);
            WriteAVHeader(bytes.data() + at, rng() % 64, len);
            for (size_t i = at + 8; i < at + len; i += 64) bytes[i] = static_cast<uint8_t>(rng());
            ++frames;
        }
        for (size_t at = 0; at < bytes.size();) {
            size_t n = 1 + rng() % 65535;
            if (n > bytes.size() - at) n = bytes.size() - at;
            pieces.push_back(n);
            at += n;
        }
    }
};

const Stream& GetStream() {
    static Stream s;
    return s;
}

void BM_AVParseCut(benchmark::State& state) {
    const Stream& s = GetStream();
    CAVParse parse;
    parse.SetBufferSize(kCutterBuffer);
    for (auto _ : state) {
        size_t at = 0, frames = 0;
        for (size_t n : s.pieces) {
            parse.AppendData(s.bytes.data() + at, n);
            at += n;
            while (AVPacket* p = parse.GetPacket()) {
                benchmark::DoNotOptimize(p->pData[8]);
                ++frames;
                parse.ReleasePacket(p);
            }
            parse.Compact();
        }
        if (frames != s.frames) state.SkipWithError("frame count differs");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.bytes.size()));
}
BENCHMARK(BM_AVParseCut)->Unit(benchmark::kMillisecond);

// What the cutter must do at the least: every piece copied into its buffer.
double MemcpyPieces(const Stream& s, std::vector<uint8_t>& dst) {
    size_t at = 0, fill = 0;
    for (size_t n : s.pieces) {
        if (fill + n > dst.size()) fill = 0;
        std::memcpy(dst.data() + fill, s.bytes.data() + at, n);
        fill += n;
        at += n;
    }
    benchmark::ClobberMemory();
    return double(dst[fill / 2]);
}

void BM_MemcpyPieces(benchmark::State& state) {
    const Stream& s = GetStream();
    std::vector<uint8_t> dst(kCutterBuffer + 65536);
    for (auto _ : state) benchmark::DoNotOptimize(MemcpyPieces(s, dst));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.bytes.size()));
}
BENCHMARK(BM_MemcpyPieces)->Unit(benchmark::kMillisecond);

double Seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Both in one iteration, alternating; the counter is the cutter's CPU time
// over memcpy's.
void BM_CutterOverMemcpy(benchmark::State& state) {
    const Stream& s = GetStream();
    CAVParse parse;
    parse.SetBufferSize(kCutterBuffer);
    std::vector<uint8_t> dst(kCutterBuffer + 65536);
    double cut = 0, copy = 0;
    for (auto _ : state) {
        double t0 = Seconds();
        size_t at = 0;
        for (size_t n : s.pieces) {
            parse.AppendData(s.bytes.data() + at, n);
            at += n;
            while (AVPacket* p = parse.GetPacket()) {
                benchmark::DoNotOptimize(p->pData[8]);
                parse.ReleasePacket(p);
            }
            parse.Compact();
        }
        double t1 = Seconds();
        benchmark::DoNotOptimize(MemcpyPieces(s, dst));
        double t2 = Seconds();
        cut += t1 - t0;
        copy += t2 - t1;
    }
    state.counters["cutter_over_memcpy"] = copy > 0 ? cut / copy : 0;
}
BENCHMARK(BM_CutterOverMemcpy)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
