// CPU per frame of receiving 1080p H.264 over RTSP with interleaved RTP from
// the GStreamer RTSP server, in steady state: our whole live-view path
// (network pool, RTSP session, depacketiser, hand-on to the raw-data
// callback, no window) beside "ffmpeg -rtsp_transport tcp -i rtsp://...
// -c copy -f null -" on the same server.
//
// Ours: the process CPU between the callback's frame `skip` and frame
// `skip + frames`. ffmpeg: a run of `skip + frames` frames less a run of
// `skip` frames, so that its start-up and probing cancel. The stream is live
// (25 frames a second): wall time is the stream's, CPU time is what counts.
//
//   bench_rtsp [--frames=625] [--skip=125] [benchmark flags]
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "GstServer.h"
#include "core/Global.h"
#include "core/GlobalApi.h"
#include "live/LiveApi.h"
#include "live/LiveTypes.h"
#include "rtsp/proto/RtspText.h"
#include "tools/sim/SimDirServer.h"
#include "tools/sim/SimMediaServer.h"
#include "wirrock/wirrock_test.h"

extern char** environ;

namespace {

int g_frames = 625;
int g_skip = 125;
const char kSession[] = "bench-session";
const char kDevice[] = "BENCH1080";

std::string Mount() {
    RtspPathInfo info;
    info.session = kSession;
    info.devIDNO = kDevice;
    info.channel = 0;
    info.streamType = 0;
    const std::string text = RtspPathText(info);
    return RtspBase64Encode(text.data(), text.size());
}

GstRtspServerProcess& Server() {
    static GstRtspServerProcess server(RTSP_GST_SERVER, Mount(),
                                       {"--width", "1920", "--height", "1080", "--pattern", "ball"});
    return server;
}

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Frames counted on the pool thread; the CPU read at the two marks.
struct Counter {
    std::atomic<int> video{0};
    std::atomic<int64_t> bytes{0};
    double cpuAtSkip = 0, cpuAtEnd = 0;
    int64_t bytesAtSkip = 0, bytesAtEnd = 0;
};

void OnData(const char*, int length, int type, unsigned, unsigned, void* user) {
    Counter* c = static_cast<Counter*>(user);
    if (type != int(kLiveFrameKey) && type != int(kLiveFrameOther)) return;
    const int64_t bytes = c->bytes.fetch_add(length) + length;
    const int n = ++c->video;
    if (n == g_skip) {
        c->cpuAtSkip = ProcessCpuSeconds();
        c->bytesAtSkip = bytes;
    } else if (n == g_skip + g_frames) {
        c->cpuAtEnd = ProcessCpuSeconds();
        c->bytesAtEnd = bytes;
    }
}

// Our CPU seconds for g_frames frames in steady state; < 0 on failure.
double OursSteadyCpu(int64_t* bytes) {
    GlobalInitialize(0, 128, 2000, 4);
    WIRROCK_TestSetUdpBindAddress(htonl(INADDR_LOOPBACK));
    sim::DirServer dir;
    CGlobal::GetInstance()->SetDirSvr("127.0.0.1", dir.udpPort());
    CGlobal::GetInstance()->SetSession(kSession);
    sim::AddrRecord rec;
    rec.lan = rec.client1 = rec.client2 = "127.0.0.1";
    rec.port = static_cast<uint16_t>(Server().port());
    const sim::Bytes answer = sim::AddrAnswerBody(rec, 0);
    dir.SetUdpScript([answer](const sim::Request& r) {
        sim::UdpAction a;
        if (r.head.main != 3 || r.head.sub != 1) a.drop = true;
        a.body = answer;
        return a;
    });
    Counter counter;
    LiveHandle* h = nullptr;
    double cpu = -1;
    if (LiveOpenRealPlay(kDevice, 0, 0, 0, 0, &h) == 0 && h) {
        LiveSetRealDataCallBack(h, &counter, OnData);
        LiveStartRealPlay(h, nullptr, 0);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30 + (g_skip + g_frames) / 20);
        while (counter.video < g_skip + g_frames && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        LiveStopRealPlay(h);
        LiveCloseRealPlay(h);
        if (counter.video >= g_skip + g_frames) {
            cpu = counter.cpuAtEnd - counter.cpuAtSkip;
            *bytes = counter.bytesAtEnd - counter.bytesAtSkip;
        }
    }
    GlobalUnInitialize();
    dir.Stop();
    return cpu;
}

// CPU seconds of one ffmpeg run over `frames` frames; < 0 on failure.
double FfmpegCpu(int frames) {
    std::string url = "rtsp://127.0.0.1:" + std::to_string(Server().port()) + "/" + Mount();
    std::string count = std::to_string(frames);
    std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-rtsp_transport",
                                     "tcp", "-i", url, "-c", "copy", "-frames:v", count, "-f", "null", "-"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    rusage u{};
    if (wait4(pid, &status, 0, &u) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

void BM_RtspReceive1080pPerFrame(benchmark::State& state) {
    if (Server().port() <= 0) {
        state.SkipWithError("GStreamer RTSP server did not start");
        return;
    }
    double ours = 0, theirs = 0;
    int64_t bytes = 0;
    for (auto _ : state) {
        int64_t b = 0;
        const double o = OursSteadyCpu(&b);
        const double longRun = FfmpegCpu(g_skip + g_frames);
        const double shortRun = FfmpegCpu(g_skip);
        if (o < 0) {
            state.SkipWithError("our live view did not receive the frames");
            return;
        }
        if (longRun < 0 || shortRun < 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        ours += o;
        theirs += longRun - shortRun;
        bytes += b;
        state.SetIterationTime(o);
    }
    const double frames = double(g_frames) * double(state.iterations());
    state.counters["ours_us_per_frame"] = ours / frames * 1e6;
    state.counters["ffmpeg_us_per_frame"] = theirs / frames * 1e6;
    state.counters["ours_over_ffmpeg"] = theirs > 0 ? ours / theirs : 0;
    state.counters["kb_per_frame"] = double(bytes) / frames / 1024;
}
BENCHMARK(BM_RtspReceive1080pPerFrame)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--frames=", 9) == 0) g_frames = std::max(1, std::atoi(argv[i] + 9));
        else if (std::strncmp(argv[i], "--skip=", 7) == 0) g_skip = std::max(1, std::atoi(argv[i] + 7));
        else rest.push_back(argv[i]);
    }
    int restc = static_cast<int>(rest.size());
    benchmark::Initialize(&restc, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
