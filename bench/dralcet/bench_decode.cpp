// CPU time of decoding a 720p H.264 stream through a play handle, beside the
// ffmpeg tool decoding the same file single-threaded to a null output, and
// of playing it through the player's queue and clock beside plain decoding.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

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

// Feeds every unit at 40 ms steps; with paceTo, never more than that many
// bytes queued. False when a frame was refused.
bool FeedUnits(DRALCET_HANDLE play, uint32_t paceTo) {
    int key = 0, other = 0;
    DRALCET_GetFrmType(0, DRALCET_FRAME_VIDEO_KEY, &key);
    DRALCET_GetFrmType(0, DRALCET_FRAME_VIDEO_OTHER, &other);
    uint64_t stamp = 0;
    for (const AccessUnit& u : Units()) {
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

// Decodes every unit through a new play handle; the number of pictures.
int64_t DecodeThroughLayer() {
    const uint32_t buffer = 0x200000;
    DRALCET_HANDLE play = nullptr;
    DRALCET_OpenPlayHandle(0, &play);
    DRALCET_OpenStream(play, nullptr, 0, buffer, 0);
    // Fed as fast as the decoder takes it, never overrunning its buffer.
    FeedUnits(play, buffer);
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

// Runs the ffmpeg tool on the file; false when it fails.
bool DecodeWithFfmpeg() {
    std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-threads", "1",
                                     "-i", DRALCET_BENCH_FIXTURE, "-threads", "1", "-f", "null", "-"};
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
BENCHMARK(BM_Layer720p)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FfmpegTool720p(benchmark::State& state) {
    for (auto _ : state) {
        const double before = ChildCpuSeconds();
        if (!DecodeWithFfmpeg()) state.SkipWithError("ffmpeg failed");
        state.SetIterationTime(ChildCpuSeconds() - before);
    }
}
BENCHMARK(BM_FfmpegTool720p)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Both in one iteration; the counter is the layer's CPU time over ffmpeg's.
void BM_CpuRatio720p(benchmark::State& state) {
    DRALCET_Initialize(0);
    double layer = 0, tool = 0;
    for (auto _ : state) {
        double t0 = ProcessCpuSeconds();
        if (DecodeThroughLayer() != int64_t(Units().size())) state.SkipWithError("pictures lost");
        layer += ProcessCpuSeconds() - t0;
        double c0 = ChildCpuSeconds();
        if (!DecodeWithFfmpeg()) state.SkipWithError("ffmpeg failed");
        tool += ChildCpuSeconds() - c0;
    }
    DRALCET_UnInitialize(0);
    state.counters["layer_cpu_s"] = layer / double(state.iterations());
    state.counters["ffmpeg_cpu_s"] = tool / double(state.iterations());
    state.counters["layer_over_ffmpeg"] = tool > 0 ? layer / tool : 0;
}
BENCHMARK(BM_CpuRatio720p)->Unit(benchmark::kMillisecond)->Iterations(5);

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
BENCHMARK(BM_PlayerOverLive720p)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
