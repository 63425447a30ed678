// MD5 of 256 MiB, ours beside OpenSSL's.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstring>
#include <random>
#include <vector>

#include "md5/MD5Digest.h"

namespace {

constexpr size_t kBytes = 256u << 20;

// Built on the first call and shared by all the benchmarks. The fixed seed gives the same bytes on
// every run, and the callers fetch them before their timed loops.
const std::vector<uint8_t>& Data() {
    static std::vector<uint8_t> d = [] {
        std::vector<uint8_t> v(kBytes);
        std::mt19937 rng(3);
        // Writes four bytes a step, so kBytes must stay a multiple of 4 or the last copy would run
        // past the end.
        for (size_t i = 0; i < v.size(); i += 4) {
            uint32_t r = rng();
            std::memcpy(&v[i], &r, 4);
        }
        return v;
    }();
    return d;
}

void BM_Md5Ours(benchmark::State& state) {
    const auto& d = Data();
    for (auto _ : state) {
        // A new object for each pass, since Update adds to the state of the one before.
        CMD5Digest md5;
        md5.Update(d.data(), d.size());
        benchmark::DoNotOptimize(md5.Digest()[0]);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.size()));
}
BENCHMARK(BM_Md5Ours)->Unit(benchmark::kMillisecond);

void BM_Md5OpenSSL(benchmark::State& state) {
    const auto& d = Data();
    for (auto _ : state) {
        unsigned char out[EVP_MAX_MD_SIZE];
        unsigned int n = 0;
        // The one-shot call covers setup, hashing and the final step, matching what the other loop
        // times.
        EVP_Digest(d.data(), d.size(), out, &n, EVP_md5(), nullptr);
        benchmark::DoNotOptimize(out[0]);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.size()));
}
BENCHMARK(BM_Md5OpenSSL)->Unit(benchmark::kMillisecond);

// Both agree on the same bytes (a wrong digest would make the speed moot).
void BM_Md5Agree(benchmark::State& state) {
    // Compares only the first 1 MiB, over the 16 bytes of an MD5 digest, before the loop starts.
    const auto& d = Data();
    CMD5Digest md5;
    md5.Update(d.data(), 1 << 20);
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(d.data(), 1 << 20, out, &n, EVP_md5(), nullptr);
    if (std::memcmp(out, md5.Digest(), 16) != 0) state.SkipWithError("digests differ");
    for (auto _ : state) benchmark::DoNotOptimize(n);
}
// One pass is enough: the loop does no hashing, and the result is the check above it.
BENCHMARK(BM_Md5Agree)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
