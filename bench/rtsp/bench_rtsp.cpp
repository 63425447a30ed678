// CPU per frame of receiving 1080p H.264 over RTSP with interleaved RTP from
// the GStreamer RTSP server, in steady state: our whole live-view path
// (network pool, RTSP session, depacketiser, hand-on to the raw-data
// callback, no window) beside "ffmpeg -rtsp_transport tcp -i rtsp://...
// -c copy -f null -" on the same server.
//
// Ours: the CPU between the callback's frame `skip` and frame
// `skip + frames`, of the whole process and of the library's pool threads
// (network pool: receive, depacketiser, hand-on; task pool: the tasks'
// passes), which leaves out this program's own threads and the simulated
// directory's. ffmpeg: a run of `skip + frames` frames less a run of
// `skip` frames, so that its start-up and probing cancel. The stream is live
// (25 frames a second): wall time is the stream's, CPU time is what counts.
//
//   bench_rtsp [--frames=625] [--skip=125] [benchmark flags]
#include <arpa/inet.h>
#include <dirent.h>
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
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

// CPU seconds of this process's threads with the given name.
double ThreadCpuSeconds(const char* name) {
    double total = 0;
    DIR* d = opendir("/proc/self/task");
    if (!d) return 0;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        const std::string base = std::string("/proc/self/task/") + e->d_name;
        char comm[32] = {0};
        FILE* f = std::fopen((base + "/comm").c_str(), "r");
        if (!f) continue;
        const bool named = std::fgets(comm, sizeof comm, f) && std::strncmp(comm, name, std::strlen(name)) == 0;
        std::fclose(f);
        if (!named || !(f = std::fopen((base + "/schedstat").c_str(), "r"))) continue;
        unsigned long long ns = 0;
        if (std::fscanf(f, "%llu", &ns) == 1) total += double(ns) * 1e-9;
        std::fclose(f);
    }
    closedir(d);
    return total;
}

struct CpuMark {
    double process = 0, net = 0, tasks = 0;
    static CpuMark Now() {
        return CpuMark{ProcessCpuSeconds(), ThreadCpuSeconds("wirrock"), ThreadCpuSeconds("skennow")};
    }
    CpuMark operator-(const CpuMark& o) const { return CpuMark{process - o.process, net - o.net, tasks - o.tasks}; }
    CpuMark& operator+=(const CpuMark& o) {
        process += o.process;
        net += o.net;
        tasks += o.tasks;
        return *this;
    }
};


// Frames counted on the pool thread; the CPU read at the two marks.
struct Counter {
    std::atomic<int> video{0};
    std::atomic<int64_t> bytes{0};
    CpuMark atSkip, atEnd;
    int64_t bytesAtSkip = 0, bytesAtEnd = 0;
};

void OnData(const char*, int length, int type, unsigned, unsigned, void* user) {
    Counter* c = static_cast<Counter*>(user);
    if (type != int(kLiveFrameKey) && type != int(kLiveFrameOther)) return;
    const int64_t bytes = c->bytes.fetch_add(length) + length;
    const int n = ++c->video;
    if (n == g_skip) {
        c->atSkip = CpuMark::Now();
        c->bytesAtSkip = bytes;
    } else if (n == g_skip + g_frames) {
        c->atEnd = CpuMark::Now();
        c->bytesAtEnd = bytes;
    }
}

// Our CPU seconds for g_frames frames in steady state; false on failure.
bool OursSteadyCpu(CpuMark* cpu, int64_t* bytes) {
    GlobalInitialize(0, 128, 2000, 4);
    WIRROCK_TestSetUdpBindAddress(htonl(INADDR_LOOPBACK));
    sim::DirServer dir;
    CGlobal::GetInstance()->SetDirSvr("127.0.0.1", dir.udpPort());
    CGlobal::GetInstance()->SetSession(kSession);
    dir.SetUdpScript(sim::AnswerAddressAt(static_cast<uint16_t>(Server().port())));
    Counter counter;
    LiveHandle* h = nullptr;
    bool ok = false;
    if (LiveOpenRealPlay(kDevice, 0, 0, 0, 0, &h) == 0 && h) {
        LiveSetRealDataCallBack(h, &counter, OnData);
        LiveStartRealPlay(h, nullptr, 0);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30 + (g_skip + g_frames) / 20);
        while (counter.video < g_skip + g_frames && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        LiveStopRealPlay(h);
        LiveCloseRealPlay(h);
        if (counter.video >= g_skip + g_frames) {
            *cpu = counter.atEnd - counter.atSkip;
            ok = true;
            *bytes = counter.bytesAtEnd - counter.bytesAtSkip;
        }
    }
    GlobalUnInitialize();
    dir.Stop();
    return ok;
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
    CpuMark ours;
    double theirs = 0;
    int64_t bytes = 0;
    for (auto _ : state) {
        int64_t b = 0;
        CpuMark o;
        const bool ok = OursSteadyCpu(&o, &b);
        const double longRun = FfmpegCpu(g_skip + g_frames);
        const double shortRun = FfmpegCpu(g_skip);
        if (!ok) {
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
        state.SetIterationTime(o.process);
    }
    const double frames = double(g_frames) * double(state.iterations());
    const double lib = ours.net + ours.tasks;
    state.counters["process_us_per_frame"] = ours.process / frames * 1e6;
    state.counters["lib_us_per_frame"] = lib / frames * 1e6;
    state.counters["net_us_per_frame"] = ours.net / frames * 1e6;
    state.counters["ffmpeg_us_per_frame"] = theirs / frames * 1e6;
    state.counters["lib_over_ffmpeg"] = theirs > 0 ? lib / theirs : 0;
    state.counters["net_over_ffmpeg"] = theirs > 0 ? ours.net / theirs : 0;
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
