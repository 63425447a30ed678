// CPU time of receiving a fixed number of 1080p H.264 frames over RTSP with
// interleaved RTP: our exchange and depacketiser beside
// "ffmpeg -rtsp_transport tcp -i rtsp://... -c copy -f null -" on the same
// server. The stream is live (25 frames a second), so wall time is the
// stream's; the CPU time is what counts.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#include <string>
#include <vector>

#include "GstServer.h"
#include "RtspTestClient.h"

extern char** environ;

namespace {

constexpr int kFrames = 125;
const char kMount[] = "YmVuY2gsMywxMDgwcCwwLDEsMCwwLDA=";

GstRtspServerProcess& Server() {
    static GstRtspServerProcess server(RTSP_GST_SERVER, kMount,
                                       {"--width", "1920", "--height", "1080", "--pattern", "ball"});
    return server;
}

std::string Url() { return "rtsp://127.0.0.1:" + std::to_string(Server().port()) + "/" + kMount; }

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void BM_OursReceive1080p(benchmark::State& state) {
    if (Server().port() <= 0) {
        state.SkipWithError("GStreamer RTSP server did not start");
        return;
    }
    int64_t bytes = 0;
    for (auto _ : state) {
        RtspTestClient client(false);
        if (!client.Connect(Server().port())) {
            state.SkipWithError("connect failed");
            return;
        }
        double start = ProcessCpuSeconds();
        client.ex().Start(Url());
        bool ok = client.Pump(60000, [&] { return client.videoFrames >= kFrames || client.failed; });
        double cpu = ProcessCpuSeconds() - start;
        if (!ok || client.failed) {
            state.SkipWithError("stream did not arrive");
            return;
        }
        state.SetIterationTime(cpu);
        bytes += static_cast<int64_t>(client.bytes);
    }
    state.SetBytesProcessed(bytes);
    state.counters["frames"] = kFrames;
}

void BM_FfmpegReceive1080p(benchmark::State& state) {
    if (Server().port() <= 0) {
        state.SkipWithError("GStreamer RTSP server did not start");
        return;
    }
    for (auto _ : state) {
        std::string url = Url(), frames = std::to_string(kFrames);
        std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin",
                                         "-rtsp_transport", "tcp", "-i", url, "-c", "copy", "-frames:v", frames,
                                         "-f", "null", "-"};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        pid_t pid = -1;
        if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("ffmpeg did not start");
            return;
        }
        int status = 0;
        rusage u{};
        wait4(pid, &status, 0, &u);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        state.SetIterationTime(double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
                               double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6);
    }
    state.counters["frames"] = kFrames;
}

}  // namespace

BENCHMARK(BM_OursReceive1080p)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FfmpegReceive1080p)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
