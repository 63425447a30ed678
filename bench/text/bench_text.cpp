// UTF-8 <-> UTF-16 on 1 MiB of mixed Chinese and ASCII text, ours side by
// side with glibc's iconv doing the same conversion.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <string>

#include "platform/string.h"

namespace {

// Appends only whole 60-byte pieces, so no character is cut at the end: 17,476 of them make
// 1,048,560 bytes, just under 1 MiB.
const std::string& MixedUtf8() {
    static const std::string text = [] {
        // Vehicle names, status words and numbers, as the status texts mix them.
        const std::string piece =
            "\xE8\xBD\xA6\xE8\xBE\x86 A12345 \xE5\x9C\xA8\xE7\xBA\xBF, speed 60 km/h, "
            "\xE6\x8A\xA5\xE8\xAD\xA6: \xE8\xB6\x85\xE9\x80\x9F; GPS ok\n";
        std::string s;
        while (s.size() + piece.size() <= (1u << 20)) s += piece;
        return s;
    }();
    return text;
}

// Made once by the library's own converter, so both UTF-16 to UTF-8 rows read the same input.
const std::u16string& MixedUtf16() {
    static const std::u16string text = Utf8ToUtf16(MixedUtf8());
    return text;
}

// Times one conversion of the whole input per iteration. The descriptor and the output buffer are
// made before the loop and reused; outBytes must cover the largest possible result.
void IconvAll(benchmark::State& state, const char* to, const char* from, const char* in, size_t inBytes,
              size_t outBytes) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        state.SkipWithError("iconv_open failed");
        return;
    }
    std::string out(outBytes, '\0');
    for (auto _ : state) {
        // With null buffers iconv only returns the descriptor to its initial state, so each pass
        // starts alike.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // iconv advances both pointers and lowers both counts, so all four are set again on each
        // pass; otherwise the second would find no input left.
        char* src = const_cast<char*>(in);
        size_t left = inBytes;
        char* dst = out.data();
        size_t room = out.size();
        iconv(cd, &src, &left, &dst, &room);
        benchmark::DoNotOptimize(dst);
        benchmark::ClobberMemory();
    }
    iconv_close(cd);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(inBytes));
}

void BM_Utf8ToUtf16_Ours(benchmark::State& state) {
    const std::string& in = MixedUtf8();
    for (auto _ : state) benchmark::DoNotOptimize(Utf8ToUtf16(in));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in.size()));
}

void BM_Utf8ToUtf16_Iconv(benchmark::State& state) {
    const std::string& in = MixedUtf8();
    // A UTF-8 byte yields at most one 16-bit unit, so twice the input is enough. Naming the byte
    // order keeps iconv from writing a byte order mark.
    IconvAll(state, "UTF-16LE", "UTF-8", in.data(), in.size(), in.size() * 2 + 16);
}

void BM_Utf16ToUtf8_Ours(benchmark::State& state) {
    const std::u16string& in = MixedUtf16();
    for (auto _ : state) benchmark::DoNotOptimize(Utf16ToUtf8(in));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(MixedUtf8().size()));
}

void BM_Utf16ToUtf8_Iconv(benchmark::State& state) {
    const std::u16string& in = MixedUtf16();
    // A 16-bit unit becomes at most three UTF-8 bytes, and a surrogate pair four. IconvAll sets
    // the rate from the UTF-16 size, which the call after it replaces.
    IconvAll(state, "UTF-8", "UTF-16LE", reinterpret_cast<const char*>(in.data()), in.size() * 2,
             in.size() * 3 + 16);
    // Report against the same UTF-8 size as the other rows.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(MixedUtf8().size()));
}

// The code-page conversions go through iconv themselves; shown for scale.
void BM_Utf16ToAnsi(benchmark::State& state) {
    const std::u16string& in = MixedUtf16();
    for (auto _ : state) benchmark::DoNotOptimize(Utf16ToAnsi(in));
    // Counted in UTF-16 bytes, 88 per piece against 60 in UTF-8, so this rate is not on the scale
    // of the rows above.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in.size() * 2));
}

void BM_ShortAnsiToUtf16(benchmark::State& state) {
    // The space also ends the last hex escape, which would otherwise take in the A as another
    // digit.
    const std::string gbk = "\xB3\xB5\xC1\xBE A12345";  // one vehicle name
    for (auto _ : state) benchmark::DoNotOptimize(AnsiToUtf16(gbk));
    // Counts calls, not bytes: with 11 bytes of input the fixed cost of a call matters more than
    // throughput.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

}  // namespace

BENCHMARK(BM_Utf8ToUtf16_Ours);
BENCHMARK(BM_Utf8ToUtf16_Iconv);
BENCHMARK(BM_Utf16ToUtf8_Ours);
BENCHMARK(BM_Utf16ToUtf8_Iconv);
BENCHMARK(BM_Utf16ToAnsi);
BENCHMARK(BM_ShortAnsiToUtf16);

BENCHMARK_MAIN();
