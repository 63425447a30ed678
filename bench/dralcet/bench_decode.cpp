// CPU time of decoding a 720p H.264 stream through a play handle, beside the
// ffmpeg tool decoding the same file single-threaded to a null output, and
// of playing it through the player's queue and clock beside plain decoding.
// The comparison with ffmpeg is per picture in steady state: each side
// decodes the whole stream and its first `kShortUnits` pictures, and the
// difference is divided by the pictures between, so that start-up (ffmpeg's
// probing, our handle's opening) cancels.
//
//   bench_dralcet [--iterations=5] [benchmark flags]
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "media_fixture.h"
#include "outside/dralcet/dralcet.h"
#include "outside/dralcet/dralcet_test.h"

extern char** environ;

namespace {

const std::vector<AccessUnit>& Units() {
    static const std::vector<AccessUnit> units = SplitAccessUnits(ReadFileBytes(DRALCET_BENCH_FIXTURE), false);
    return units;
}

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double ChildCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

constexpr size_t kShortUnits = 50;
int g_iterations = 5;

// Feeds the first `count` units (all by default) at 40 ms steps; with
// paceTo, never more than that many bytes queued. False when a frame was
// refused.
bool FeedUnits(DRALCET_HANDLE play, uint32_t paceTo, size_t count = SIZE_MAX) {
    int key = 0, other = 0;
    DRALCET_GetFrmType(0, DRALCET_FRAME_VIDEO_KEY, &key);
    DRALCET_GetFrmType(0, DRALCET_FRAME_VIDEO_OTHER, &other);
    uint64_t stamp = 0;
    for (size_t i = 0; i < count && i < Units().size(); ++i) {
        const AccessUnit& u = Units()[i];
        if (paceTo) DralcetTest_WaitQueued(play, paceTo - uint32_t(u.data.size()), 60000);
        stamp += 40000;
        if (DRALCET_InputFrameData(play, u.data.data(), int(u.data.size()), u.key ? key : other, uint32_t(stamp),
                                   0) != DRALCET_OK)
            return false;
    }
    return true;
}

// Waits for the handle, closes it and gives its picture count.
int64_t FinishPlay(DRALCET_HANDLE play) {
    DralcetTest_WaitIdle(play, 60000);
    DralcetTestPlayInfo info{};
    DralcetTest_GetPlayInfo(play, &info);
    DRALCET_ClosePlayHandle(play);
    return info.pictures;
}

// Decodes the first `count` units (all by default) through a new play
// handle; the number of pictures.
int64_t DecodeThroughLayer(size_t count = SIZE_MAX) {
    const uint32_t buffer = 0x200000;
    DRALCET_HANDLE play = nullptr;
    DRALCET_OpenPlayHandle(0, &play);
    DRALCET_OpenStream(play, nullptr, 0, buffer, 0);
    // Fed as fast as the decoder takes it, never overrunning its buffer.
    FeedUnits(play, buffer, count);
    return FinishPlay(play);
}

// Plays every unit through a play handle in stream mode 1: all queued while
// the manual clock stands, then played at its full speed. The number of
// pictures.
int64_t PlayThroughClock() {
    size_t total = 0;
    for (const AccessUnit& u : Units()) total += u.data.size();
    DRALCET_HANDLE play = nullptr;
    DRALCET_OpenPlayHandle(0, &play);
    DRALCET_OpenStream(play, nullptr, 0, uint32_t(total + 4096), 1);
    DralcetTest_SetManualClock(play, 1);
    FeedUnits(play, 0);
    DralcetTest_StepClock(play, DRALCET_TEST_STEP_ALL, 0);
    return FinishPlay(play);
}

// Runs the ffmpeg tool on the file (its first `frames` pictures when not 0);
// false when it fails.
bool DecodeWithFfmpeg(size_t frames = 0) {
    std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-threads", "1",
                                     "-i", DRALCET_BENCH_FIXTURE, "-threads", "1"};
    if (frames) args.insert(args.end(), {"-frames:v", std::to_string(frames)});
    args.insert(args.end(), {"-f", "null", "-"});
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_Layer720p(benchmark::State& state) {
    DRALCET_Initialize(0);
    int64_t pictures = 0;
    for (auto _ : state) {
        pictures = DecodeThroughLayer();
        if (pictures != int64_t(Units().size())) state.SkipWithError("pictures lost");
    }
    DRALCET_UnInitialize(0);
    state.counters["pictures"] = double(pictures);
    state.counters["fps_cpu"] = benchmark::Counter(double(pictures) * double(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}

// Per picture in steady state, both sides alike; the counters are the CPU
// microseconds per picture and ours over ffmpeg's.
void BM_PerPicture720p(benchmark::State& state) {
    DRALCET_Initialize(0);
    const size_t all = Units().size();
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        double t0 = ProcessCpuSeconds();
        if (DecodeThroughLayer() != int64_t(all)) state.SkipWithError("pictures lost");
        double t1 = ProcessCpuSeconds();
        if (DecodeThroughLayer(kShortUnits) != int64_t(kShortUnits)) state.SkipWithError("pictures lost");
        double t2 = ProcessCpuSeconds();
        ours += (t1 - t0) - (t2 - t1);
        double c0 = ChildCpuSeconds();
        if (!DecodeWithFfmpeg()) state.SkipWithError("ffmpeg failed");
        double c1 = ChildCpuSeconds();
        if (!DecodeWithFfmpeg(kShortUnits)) state.SkipWithError("ffmpeg failed");
        double c2 = ChildCpuSeconds();
        theirs += (c1 - c0) - (c2 - c1);
    }
    DRALCET_UnInitialize(0);
    const double pictures = double(all - kShortUnits) * double(state.iterations());
    state.counters["ours_us_per_picture"] = ours / pictures * 1e6;
    state.counters["ffmpeg_us_per_picture"] = theirs / pictures * 1e6;
    state.counters["ours_over_ffmpeg"] = theirs > 0 ? ours / theirs : 0;
}

// The player's queue and clock beside plain live decoding of the same
// frames; the counter is the player's CPU time over the live path's (target:
// at most 1.10).
void BM_PlayerOverLive720p(benchmark::State& state) {
    DRALCET_Initialize(0);
    double player = 0, live = 0;
    for (auto _ : state) {
        double t0 = ProcessCpuSeconds();
        if (PlayThroughClock() != int64_t(Units().size())) state.SkipWithError("pictures lost");
        player += ProcessCpuSeconds() - t0;
        t0 = ProcessCpuSeconds();
        if (DecodeThroughLayer() != int64_t(Units().size())) state.SkipWithError("pictures lost");
        live += ProcessCpuSeconds() - t0;
    }
    DRALCET_UnInitialize(0);
    state.counters["player_cpu_s"] = player / double(state.iterations());
    state.counters["live_cpu_s"] = live / double(state.iterations());
    state.counters["player_over_live"] = live > 0 ? player / live : 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--iterations=", 13) == 0) g_iterations = std::max(1, std::atoi(argv[i] + 13));
        else rest.push_back(argv[i]);
    }
    benchmark::RegisterBenchmark("BM_Layer720p", BM_Layer720p)
        ->MeasureProcessCPUTime()
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(g_iterations);
    benchmark::RegisterBenchmark("BM_PerPicture720p", BM_PerPicture720p)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(g_iterations);
    benchmark::RegisterBenchmark("BM_PlayerOverLive720p", BM_PlayerOverLive720p)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(g_iterations);
    int restc = static_cast<int>(rest.size());
    benchmark::Initialize(&restc, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
