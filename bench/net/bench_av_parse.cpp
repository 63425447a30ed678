// The frame cutter over 64 MiB of frames fed in random-sized pieces, beside
// memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "net/AVParse.h"

namespace {

constexpr size_t kStreamBytes = 64u << 20;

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
    parse.SetBufferSize(1 << 20);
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

void BM_Memcpy(benchmark::State& state) {
    const Stream& s = GetStream();
    std::vector<uint8_t> dst(s.bytes.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), s.bytes.data(), s.bytes.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.bytes.size()));
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
