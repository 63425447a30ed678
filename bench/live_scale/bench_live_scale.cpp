// Many live views at once: N views of one device from the simulated
// platform (run in a child process, so that its CPU is not ours), each with
// the raw-data callback and no window. Per N: pictures a second per view,
// pictures lost (gaps in the sim's picture numbers), our CPU per view,
// memory per view, and the delay from the sim's send stamp to the callback.
//
//   bench_live_scale [--views=1,64,256,1024] [--seconds=10] [--minutes=M]
//                    [benchmark flags]
// --minutes runs each N that long and prints the memory every 10 s.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tools/host/HostApi.h"
#include "tools/sim/SimPlatform.h"

namespace {

constexpr int kPicturesPerSecond = 25;
// Compared after OnData clears the low four bits of the frame type, so 0x63643005 also counts as a
// key picture.
constexpr uint32_t kKeyType = 0x63643000u, kOtherType = 0x63643100u;

struct Options {
    std::vector<int> views = {1, 64, 256, 1024};
    double seconds = 10;
    double minutes = 0;
};
Options g_opt;

// The low 32 bits wrap about every 71.6 minutes. That does no harm to differences taken in
// uint32_t, as long as the real delay is shorter than that.
uint32_t NowMicrosLow() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<uint32_t>(uint64_t(t.tv_sec) * 1000000u + uint64_t(t.tv_nsec) / 1000u);
}

double CpuSeconds() {
    rusage u{};
    // RUSAGE_SELF covers all threads of this process but not the child that runs the simulator.
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

double RssKiB() {
    long pages = 0, resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    // The second field of statm is the resident size in pages: 2560 pages of 4096 bytes give 10240
    // KiB. A failed read gives 0.
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / 1024.0;
}

// Delays in 20 us steps up to 200 ms; beyond that in the last bucket.
constexpr uint32_t kBucketUs = 20;
// 10000 steps of 20 us make 200 ms, plus one bucket for everything longer.
constexpr size_t kBuckets = 10001;
// ClearDelays sets the counters to zero before g_recording is switched on, so no count is added to
// an unset one.
std::unique_ptr<std::atomic<uint32_t>[]> g_hist(new std::atomic<uint32_t>[kBuckets]);
std::atomic<uint32_t> g_maxUs{0};
std::atomic<bool> g_recording{false};

void ClearDelays() {
    for (size_t i = 0; i < kBuckets; ++i) g_hist[i].store(0, std::memory_order_relaxed);
    g_maxUs = 0;
}

double DelayPercentileMs(double q) {
    uint64_t total = 0;
    for (size_t i = 0; i < kBuckets; ++i) total += g_hist[i].load(std::memory_order_relaxed);
    if (total == 0) return 0;
    // The rank of the wanted sample, counted from 1: with 1000 samples and q = 0.99 it is 989 + 1
    // = 990.
    const uint64_t want = static_cast<uint64_t>(q * double(total - 1)) + 1;
    uint64_t seen = 0;
    for (size_t i = 0; i < kBuckets; ++i) {
        seen += g_hist[i].load(std::memory_order_relaxed);
        // Gives the upper edge of the bucket, so bucket 49 reads as 1.0 ms. Anything beyond 200 ms
        // reads as 200.02; g_maxUs holds the true longest delay.
        if (seen >= want) return double((i + 1) * kBucketUs) / 1000.0;
    }
    return double(kBuckets * kBucketUs) / 1000.0;
}

// One view; its callbacks never overlap (one connection), the main thread
// only reads.
struct View {
    host::LiveHandle handle = nullptr;
    // Atomic because the main thread reads these while the callbacks run; started and lastNumber
    // are plain since OnData alone uses them.
    std::atomic<int64_t> pictures{0};
    std::atomic<int64_t> lost{0};
    std::atomic<int> lastCode{1};
    bool started = false;
    uint32_t lastNumber = 0;
};

// The two halves of the stamp carry different things here: stampLow is the send time in
// microseconds, stampHigh the picture number.
void OnData(const char*, int, int frameType, unsigned stampLow, unsigned stampHigh, void* user) {
    View* v = static_cast<View*>(user);
    const uint32_t type = static_cast<uint32_t>(frameType) & ~0x0Fu;
    if (type != kKeyType && type != kOtherType) return;
    if (g_recording.load(std::memory_order_relaxed)) {
        // Unsigned subtraction stays right across the wrap: sent at 0xFFFFFFF0 and received at
        // 0x10 gives 32 us. The sender's stamp must come from the same clock.
        const uint32_t us = NowMicrosLow() - stampLow;
        g_hist[std::min<size_t>(us / kBucketUs, kBuckets - 1)].fetch_add(1, std::memory_order_relaxed);
        uint32_t m = g_maxUs.load(std::memory_order_relaxed);
        // Views may report at the same time. A failed exchange reloads m, so the loop ends when
        // this delay is stored or a larger one already is.
        while (us > m && !g_maxUs.compare_exchange_weak(m, us, std::memory_order_relaxed)) {
        }
    }
    // The sim numbers its pictures; a jump is a picture this view lost.
    if (v->started && stampHigh != v->lastNumber + 1)
        v->lost.fetch_add(int64_t(uint32_t(stampHigh - v->lastNumber - 1)), std::memory_order_relaxed);
    // Until started is set there is no earlier number to compare with, so the first picture never
    // counts as a gap. Later, 10 after 7 adds 2 lost pictures.
    v->started = true;
    v->lastNumber = stampHigh;
    v->pictures.fetch_add(1, std::memory_order_relaxed);
}

void OnMessage(int code, void* user) { static_cast<View*>(user)->lastCode = code; }

void OnLogin(int code, void* user) { static_cast<std::atomic<int>*>(user)->store(code); }

// The simulated platform in a child process, stopped when its pipe closes.
struct SimChild {
    pid_t pid = -1;
    int keep = -1;  // our end; closing it ends the child
    uint16_t port = 0;

    // One pipe brings the port back from the child; the other carries no data and just tells the
    // child, by closing, that it should end.
    bool Start() {
        int portPipe[2], keepPipe[2];
        if (pipe(portPipe) != 0 || pipe(keepPipe) != 0) return false;
        pid = fork();
        if (pid < 0) return false;
        if (pid == 0) {
            close(portPipe[0]);
            // The child must drop its own copy of the write end, or its read below would never see
            // the pipe close.
            close(keepPipe[1]);
            sim::PlatformSetup setup;
            setup.videoFile = LIVE_SCALE_VIDEO;
            setup.picturesPerSecond = kPicturesPerSecond;
            setup.stampSendTime = true;
            sim::Platform platform;
            std::string error;
            uint16_t p = 0;
            if (platform.Start(setup, &error)) p = platform.DirPort();
            else std::fprintf(stderr, "sim: %s\n", error.c_str());
            // The port is sent even when the start failed; it is then 0, which the parent takes as
            // failure.
            if (write(portPipe[1], &p, sizeof p) != sizeof p) _exit(1);
            char c;
            // Blocks until our end closes, which also happens when the parent dies, so no
            // simulator is left running.
            while (read(keepPipe[0], &c, 1) > 0) {
            }
            platform.Stop();
            // _exit skips the exit handlers and the buffered output copied from the parent.
            _exit(0);
        }
        // With this end closed in the parent, a child that dies before writing makes the read
        // below return 0 instead of blocking.
        close(portPipe[1]);
        close(keepPipe[0]);
        keep = keepPipe[1];
        const bool got = read(portPipe[0], &port, sizeof port) == sizeof port && port != 0;
        close(portPipe[0]);
        return got;
    }
    void Stop() {
        // The pipe must close before waitpid, because the child runs until then. Both fields are
        // reset, so a second call does nothing.
        if (keep >= 0) close(keep);
        keep = -1;
        if (pid > 0) waitpid(pid, nullptr, 0);
        pid = -1;
    }
};

SimChild g_sim;
host::Libraries g_libs;
bool g_loggedIn = false;

bool LogIn(std::string* error) {
    // One login serves all view counts of the run.
    if (g_loggedIn) return true;
    if (!g_libs.Load(host::ProgramFolder() + "/../lib", error)) return false;
    host::QuorlinApi& q = g_libs.quorlin;
    q.Initialize(0);
    // Static because the library is given its address and may report again after this function
    // returns. 1 stands for no answer yet, 0 for success.
    static std::atomic<int> code{1};
    q.RegLoginMsg(&code, OnLogin);
    // An MD5 digest as text is 32 hex digits, plus the closing zero.
    char digest[33] = {0};
    sim::PlatformSetup setup;
    q.Md5Encrypt(setup.password.c_str(), digest, sizeof digest);
    if (q.LoginDirSvrMD5("127.0.0.1", g_sim.port, setup.company.c_str(), setup.user.c_str(), digest, 0) != 0) {
        *error = "the login did not start";
        return false;
    }
    // Waits up to about 5 seconds; without an answer the code is still 1 and the login counts as
    // failed.
    for (int i = 0; i < 100 && code == 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (code != 0) {
        *error = "login message " + std::to_string(code.load());
        return false;
    }
    g_loggedIn = true;
    return true;
}

void BM_LiveViews(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::string error;
    if (!LogIn(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    host::VessickApi& v = g_libs.vessick;
    sim::PlatformSetup setup;
    for (auto _ : state) {
        const double rssBefore = RssKiB();
        // Held by pointer because the callbacks keep each View's address, which must not change as
        // the vector grows.
        std::vector<std::unique_ptr<View>> views;
        for (int i = 0; i < n; ++i) {
            views.emplace_back(new View);
            View& view = *views.back();
            if (v.OpenRealPlay(setup.device.c_str(), 0, 0, 0, 0, &view.handle) != 0 || !view.handle) {
                state.SkipWithError("OpenRealPlay failed");
                return;
            }
            v.SetUseRtsp(view.handle, 0);
            v.SetRealMsgCallBack(view.handle, &view, OnMessage);
            v.SetRealDataCallBack(view.handle, &view, OnData);
            // Started after the callbacks are set, so that the first message and picture are not
            // missed.
            v.StartRealPlay(view.handle, nullptr, 0);
        }
        // Every view has its first pictures (it waits for a key picture).
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10 + n / 32);
        // The deadline above grows with the number of views: 10 seconds for one, 42 for 1024.
        auto allFlowing = [&] {
            for (auto& view : views)
                if (view->pictures.load() < 2) return false;
            return true;
        };
        while (!allFlowing() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Views still silent at the deadline don't stop the measurement, but they make the run an
        // error at its end.
        int flowing = 0;
        for (auto& view : views) flowing += view->pictures.load() >= 2;

        // Starting values, so that pictures and gaps from the opening phase stay out of the
        // results.
        std::vector<int64_t> pictures0, lost0;
        for (auto& view : views) {
            pictures0.push_back(view->pictures.load());
            lost0.push_back(view->lost.load());
        }
        ClearDelays();
        g_recording = true;
        const double cpu0 = CpuSeconds(), rss0 = RssKiB();
        const auto t0 = std::chrono::steady_clock::now();
        const double runFor = g_opt.minutes > 0 ? g_opt.minutes * 60 : g_opt.seconds;
        double nextReport = 10;
        for (;;) {
            const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            if (t >= runFor) break;
            if (g_opt.minutes > 0 && t >= nextReport) {
                std::fprintf(stderr, "views %d: %4.0f s, memory %.1f MB\n", n, t, RssKiB() / 1024);
                nextReport += 10;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        g_recording = false;
        // The measured time is used rather than runFor, since the loop's 100 ms sleeps can
        // overshoot it.
        const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const double cpu = CpuSeconds() - cpu0, rss1 = RssKiB();
        int64_t pictures = 0, lost = 0;
        for (size_t i = 0; i < views.size(); ++i) {
            pictures += views[i]->pictures.load() - pictures0[i];
            lost += views[i]->lost.load() - lost0[i];
        }
        // Closed before views goes out of scope, as the callbacks point into its elements.
        for (auto& view : views) {
            v.StopRealPlay(view->handle);
            v.CloseRealPlay(view->handle);
        }
        // Reports the measuring window alone as the time, leaving out opening and closing.
        state.SetIterationTime(secs);
        state.counters["flowing"] = flowing;
        state.counters["fps_per_view"] = double(pictures) / secs / n;
        state.counters["lost"] = double(lost);
        // Percent of one core: 3.2 CPU seconds over 10 seconds with 64 views give 0.5.
        state.counters["cpu_pct_per_view"] = 100.0 * cpu / secs / n;
        // Counted from before the views were opened, whereas mem_growth_mb below covers the
        // measuring window alone and so shows a steady rise.
        state.counters["kb_per_view"] = (rss1 - rssBefore) / n;
        state.counters["mem_growth_mb"] = (rss1 - rss0) / 1024;
        state.counters["p50_ms"] = DelayPercentileMs(0.50);
        state.counters["p99_ms"] = DelayPercentileMs(0.99);
        state.counters["max_ms"] = g_maxUs.load() / 1000.0;
        if (flowing < n) {
            const std::string why = "only " + std::to_string(flowing) + " views received pictures (last message " +
                                    std::to_string(views.front()->lastCode.load()) + ")";
            state.SkipWithError(why.c_str());
        }
    }
}

std::vector<int> ParseList(const char* s) {
    std::vector<int> out;
    while (*s) {
        char* end = nullptr;
        const long v = std::strtol(s, &end, 10);
        // Stops at the first text that is no number and drops values below 1: "1,0,64,x" gives 1
        // and 64.
        if (end == s) break;
        if (v > 0) out.push_back(static_cast<int>(v));
        s = *end == ',' ? end + 1 : end;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    // Our own flags out, the rest to the benchmark library.
    std::vector<char*> rest;
    // Starts at 0 so that the program name stays first in rest, where the benchmark library
    // expects it.
    for (int i = 0; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strncmp(a, "--views=", 8) == 0) g_opt.views = ParseList(a + 8);
        else if (std::strncmp(a, "--seconds=", 10) == 0) g_opt.seconds = std::atof(a + 10);
        else if (std::strncmp(a, "--minutes=", 10) == 0) g_opt.minutes = std::atof(a + 10);
        else rest.push_back(argv[i]);
    }
    // Before any thread: the child is a copy of this process.
    if (!g_sim.Start()) {
        std::fprintf(stderr, "the simulated platform did not start\n");
        // A child that reported port 0 is still waiting on its pipe, so it has to be released and
        // reaped here too.
        g_sim.Stop();
        return 1;
    }
    // Set after the fork, so it applies to this process alone: a write to a closed connection
    // returns an error instead of ending the program.
    signal(SIGPIPE, SIG_IGN);
    for (int n : g_opt.views)
        benchmark::RegisterBenchmark("BM_LiveViews", BM_LiveViews)
            ->Arg(n)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    int restc = static_cast<int>(rest.size());
    benchmark::Initialize(&restc, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Logs out while the simulated server is still running, and unloads the library before the
    // server is stopped.
    if (g_loggedIn) {
        g_libs.quorlin.LogoutDirSvr();
        g_libs.quorlin.UnInitialize();
    }
    g_libs.Unload();
    g_sim.Stop();
    return 0;
}
