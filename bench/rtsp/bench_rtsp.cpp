// CPU per frame of receiving 1080p H.264 over RTSP with interleaved RTP from
// the GStreamer RTSP server, in steady state: our whole live-view path
// (network pool, RTSP session, depacketiser, hand-on to the raw-data
// callback, no window) beside "ffmpeg -rtsp_transport tcp -i rtsp://...
// -c copy -f null -" on the same server.
//
// Both sides are measured alike: each is a process of its own (ours is this
// program started again with --child, which holds nothing but the library
// and a frame counter; the simulated directory stays here), and each runs
// once for `skip + frames` frames and once for `skip` frames. The difference
// of the two runs' CPU time (user + system, from wait4) is the CPU of
// `frames` frames of the same stream in steady state: start-up, probing and
// teardown cancel. The voluntary context switches are taken the same way
// (wake-ups per frame). Our child also reads the CPU of the library's pool
// threads between its frame `skip` and its last frame (network pool:
// receive, depacketiser, hand-on; task pool: the tasks' passes).
//
// A frame is a picture on both sides. ffmpeg's -frames:v counts packets,
// and it hands a picture made of several slices on as several packets (the
// key pictures of this stream: some 15), so its runs print one line per
// packet (framecrc) and its pictures are the packets of distinct time
// stamps; its CPU per frame is per picture, like ours.
//
// The stream is live (25 frames a second): wall time is the stream's, CPU
// time is what counts. The machine may be shared: repeat
// (--benchmark_repetitions) and compare the figures of one run.
//
// BM_RtspFloor... is the floor any client pays on this machine: a bare
// client of its own (--floor: blocking socket, the three requests, then it
// reads and discards, counting pictures by the RTP marker) that reads like
// our pool (a burst's first bytes at once, the rest after the same pause,
// then what is left), measured the same way. What our path costs above it
// is ours; the floor itself is the kernel's receive, the wake-ups and the
// loopback delivery run in the reader's context.
//
//   bench_rtsp [--frames=625] [--skip=125] [benchmark flags]
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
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

// ---- the child: the library receiving a number of frames ----------------

// CPU seconds and voluntary context switches (wake-ups) of this process's
// threads with the given name.
struct PoolUse {
    double cpu = 0;
    double wakeups = 0;
    PoolUse operator-(const PoolUse& o) const { return PoolUse{cpu - o.cpu, wakeups - o.wakeups}; }
};

PoolUse ThreadUse(const char* name) {
    PoolUse total;
    DIR* d = opendir("/proc/self/task");
    if (!d) return total;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        const std::string base = std::string("/proc/self/task/") + e->d_name;
        char line[128] = {0};
        FILE* f = std::fopen((base + "/comm").c_str(), "r");
        if (!f) continue;
        const bool named = std::fgets(line, sizeof line, f) && std::strncmp(line, name, std::strlen(name)) == 0;
        std::fclose(f);
        if (!named || !(f = std::fopen((base + "/schedstat").c_str(), "r"))) continue;
        unsigned long long ns = 0;
        if (std::fscanf(f, "%llu", &ns) == 1) total.cpu += double(ns) * 1e-9;
        std::fclose(f);
        if (!(f = std::fopen((base + "/status").c_str(), "r"))) continue;
        unsigned long long n = 0;
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "voluntary_ctxt_switches: %llu", &n) == 1) total.wakeups += double(n);
        std::fclose(f);
    }
    closedir(d);
    return total;
}

struct Counter {
    int mark = 0, total = 0;
    std::atomic<int> video{0};
    PoolUse netAtMark, tasksAtMark, netAtEnd, tasksAtEnd;
    std::mutex mu;
    std::condition_variable done;
};

void OnData(const char*, int, int type, unsigned, unsigned, void* user) {
    Counter* c = static_cast<Counter*>(user);
    if (type != int(kLiveFrameKey) && type != int(kLiveFrameOther)) return;
    const int n = ++c->video;
    if (n == c->mark) {
        c->netAtMark = ThreadUse("wirrock");
        c->tasksAtMark = ThreadUse("skennow");
    }
    if (n == c->total) {
        c->netAtEnd = ThreadUse("wirrock");
        c->tasksAtEnd = ThreadUse("skennow");
        std::lock_guard<std::mutex> lk(c->mu);
        c->done.notify_all();
    }
}

// Receives `total` frames through the live view; prints the pool threads'
// CPU between frame `mark` and the last. Exit code 0 when all came.
int ChildMain(int dirPort, int total, int mark) {
    GlobalInitialize(0, 128, 2000, 4);
    WIRROCK_TestSetUdpBindAddress(htonl(INADDR_LOOPBACK));
    CGlobal::GetInstance()->SetDirSvr("127.0.0.1", static_cast<unsigned short>(dirPort));
    CGlobal::GetInstance()->SetSession(kSession);
    Counter counter;
    counter.total = total;
    counter.mark = mark;
    LiveHandle* h = nullptr;
    bool ok = false;
    if (LiveOpenRealPlay(kDevice, 0, 0, 0, 0, &h) == 0 && h) {
        LiveSetRealDataCallBack(h, &counter, OnData);
        LiveStartRealPlay(h, nullptr, 0);
        {
            std::unique_lock<std::mutex> lk(counter.mu);
            ok = counter.done.wait_for(lk, std::chrono::seconds(30 + total / 20),
                                       [&] { return counter.video.load() >= total; });
        }
        LiveStopRealPlay(h);
        LiveCloseRealPlay(h);
    }
    GlobalUnInitialize();
    if (!ok) return 1;
    const PoolUse net = counter.netAtEnd - counter.netAtMark, tasks = counter.tasksAtEnd - counter.tasksAtMark;
    std::printf("%.9f %.9f %.0f %.0f\n", net.cpu, tasks.cpu, net.wakeups, tasks.wakeups);
    std::fflush(stdout);
    return 0;
}

// ---- the floor: a bare client that reads and discards --------------------

// One answer's header block (into `head`) and body (by Content-Length);
// what came after it stays in `rest`. False on a closed socket or an
// oversized answer.
bool ReadAnswer(int fd, std::string* rest, std::string* head) {
    char buf[4096];
    for (;;) {
        const size_t end = rest->find("\r\n\r\n");
        if (end != std::string::npos) {
            size_t body = 0;
            const size_t cl = rest->find("Content-Length:");
            if (cl != std::string::npos && cl < end) body = std::strtoul(rest->c_str() + cl + 15, nullptr, 10);
            if (body > 65536) return false;
            if (rest->size() >= end + 4 + body) {
                head->assign(*rest, 0, end);
                rest->erase(0, end + 4 + body);
                return true;
            }
        }
        if (rest->size() > 131072) return false;
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return false;
        rest->append(buf, static_cast<size_t>(n));
    }
}

// Counts the pictures (RTP marker on the video channel 0) in interleaved
// frames cut across receives.
struct MarkerCounter {
    unsigned char head[6];
    size_t have = 0, skip = 0;
    int pictures = 0;
    bool lost = false;  // not interleaved framing: the count is off
    void Feed(const unsigned char* p, size_t n) {
        while (n > 0) {
            if (skip > 0) {
                const size_t t = std::min(skip, n);
                skip -= t, p += t, n -= t;
                continue;
            }
            head[have++] = *p++, --n;
            const size_t len = have >= 4 ? (size_t(head[2]) << 8 | head[3]) : 0;
            if (have == 1 && head[0] != '$') {
                lost = true;
                return;
            }
            if (have == 4 && len < 2) {  // too short to carry a marker
                skip = len, have = 0;
            } else if (have == 6) {
                if (head[1] == 0 && (head[5] & 0x80)) ++pictures;
                skip = len - 2, have = 0;
            }
        }
    }
};

int FloorMain(int port, int total) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return 1;
    const std::string url = "rtsp://127.0.0.1:" + std::to_string(port) + "/" + Mount();
    std::string rest, answer;
    auto ask = [&](const std::string& text) {
        return send(fd, text.data(), text.size(), MSG_NOSIGNAL) == ssize_t(text.size()) &&
               ReadAnswer(fd, &rest, &answer) && answer.compare(0, 12, "RTSP/1.0 200") == 0;
    };
    if (!ask("DESCRIBE " + url + " RTSP/1.0\r\nCSeq: 1\r\nAccept: application/sdp\r\n\r\n")) return 1;
    if (!ask("SETUP " + url + "/ RTSP/1.0\r\nCSeq: 2\r\nTransport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n\r\n"))
        return 1;
    const size_t at = answer.find("Session:");
    if (at == std::string::npos) return 1;
    std::string session = answer.substr(at + 8, answer.find_first_of(";\r", at) - at - 8);
    session.erase(0, session.find_first_not_of(' '));
    if (!ask("PLAY " + url + " RTSP/1.0\r\nCSeq: 3\r\nSession: " + session + "\r\nRange: npt=0-\r\n\r\n")) return 1;
    MarkerCounter counter;
    counter.Feed(reinterpret_cast<const unsigned char*>(rest.data()), rest.size());
    static unsigned char buf[65536];
    while (counter.pictures < total && !counter.lost) {
        pollfd pf{fd, POLLIN, 0};
        if (poll(&pf, 1, 30000) <= 0) return 1;
        for (int step = 0;; ++step) {
            const ssize_t n = recv(fd, buf, sizeof buf, step == 0 ? 0 : MSG_DONTWAIT);
            if (n == 0 || (n < 0 && step == 0)) return 1;
            if (n < 0) break;
            counter.Feed(buf, static_cast<size_t>(n));
            if (step == 0) usleep(2000);  // the pool's pause
        }
    }
    close(fd);
    return counter.lost ? 1 : 0;
}

// ---- the parent: both clients as processes -------------------------------

GstRtspServerProcess& Server() {
    static GstRtspServerProcess server(RTSP_GST_SERVER, Mount(),
                                       {"--width", "1920", "--height", "1080", "--pattern", "ball"});
    return server;
}

struct Usage {
    double cpu = 0;       // user + system seconds
    double wakeups = 0;   // voluntary context switches
    std::string out;      // what it printed
    Usage operator-(const Usage& o) const { return Usage{cpu - o.cpu, wakeups - o.wakeups, out}; }
};

// Pictures and packets in ffmpeg's framecrc lines ("stream, dts, pts, ...").
struct Pictures {
    double pictures = 0, packets = 0;
};

Pictures CountPictures(const std::string& text) {
    Pictures n;
    long long last = 0;
    bool any = false;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        int stream = -1;
        long long dts = 0, pts = 0;
        if (line.empty() || line[0] == '#' || std::sscanf(line.c_str(), "%d, %lld, %lld", &stream, &dts, &pts) != 3 ||
            stream != 0)
            continue;
        ++n.packets;
        if (!any || pts != last) ++n.pictures;
        any = true;
        last = pts;
    }
    return n;
};

// Runs a program to its end; false unless it exited with 0.
bool RunProcess(std::vector<std::string> args, Usage* u) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) return false;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return false;
    }
    char buf[4096];
    ssize_t n;
    u->out.clear();
    while ((n = read(out[0], buf, sizeof buf)) > 0) u->out.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    rusage r{};
    if (wait4(pid, &status, 0, &r) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
    u->cpu = double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) * 1e-6;
    u->wakeups = double(r.ru_nvcsw);
    return true;
}

bool Ours(int dirPort, int frames, Usage* u) {
    return RunProcess({"/proc/self/exe", "--child", "--dir-port=" + std::to_string(dirPort),
                       "--frames=" + std::to_string(frames), "--skip=" + std::to_string(g_skip)},
                      u);
}

bool Floor(int frames, Usage* u) {
    return RunProcess({"/proc/self/exe", "--floor", "--port=" + std::to_string(Server().port()),
                       "--frames=" + std::to_string(frames)},
                      u);
}

bool Ffmpeg(int frames, Usage* u) {
    const std::string url = "rtsp://127.0.0.1:" + std::to_string(Server().port()) + "/" + Mount();
    return RunProcess({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-rtsp_transport", "tcp", "-i", url,
                       "-c", "copy", "-map", "0:v:0", "-frames:v", std::to_string(frames), "-f", "framecrc", "-"},
                      u);
}

void BM_RtspReceive1080pPerFrame(benchmark::State& state) {
    if (Server().port() <= 0) {
        state.SkipWithError("GStreamer RTSP server did not start");
        return;
    }
    sim::DirServer dir;
    dir.SetUdpScript(sim::AnswerAddressAt(static_cast<uint16_t>(Server().port())));
    Usage ours, theirs;
    Pictures theirPictures;
    double net = 0, tasks = 0, netWakeups = 0, taskWakeups = 0;
    for (auto _ : state) {
        // Interleaved, so that a change in the machine's load falls on both.
        Usage oursLong, theirsLong, oursShort, theirsShort;
        if (!Ours(dir.udpPort(), g_skip + g_frames, &oursLong) || !Ffmpeg(g_skip + g_frames, &theirsLong) ||
            !Ours(dir.udpPort(), g_skip, &oursShort) || !Ffmpeg(g_skip, &theirsShort)) {
            state.SkipWithError("a client did not receive its frames");
            break;
        }
        const Usage o = oursLong - oursShort, t = theirsLong - theirsShort;
        const Pictures pl = CountPictures(theirsLong.out), ps = CountPictures(theirsShort.out);
        if (pl.pictures <= ps.pictures) {
            state.SkipWithError("ffmpeg's long run has no more pictures than its short one");
            break;
        }
        theirPictures.pictures += pl.pictures - ps.pictures;
        theirPictures.packets += pl.packets - ps.packets;
        ours.cpu += o.cpu;
        ours.wakeups += o.wakeups;
        theirs.cpu += t.cpu;
        theirs.wakeups += t.wakeups;
        double n = 0, k = 0, nw = 0, kw = 0;
        if (std::sscanf(oursLong.out.c_str(), "%lf %lf %lf %lf", &n, &k, &nw, &kw) == 4) {
            net += n;
            tasks += k;
            netWakeups += nw;
            taskWakeups += kw;
        }
        state.SetIterationTime(std::max(1e-9, o.cpu));
    }
    dir.Stop();
    const double frames = double(g_frames) * double(state.iterations());
    const double theirFrames = std::max(1.0, theirPictures.pictures);
    const double oursPerFrame = ours.cpu / frames, theirsPerFrame = theirs.cpu / theirFrames;
    state.counters["ours_us_per_frame"] = oursPerFrame * 1e6;
    state.counters["ffmpeg_us_per_frame"] = theirsPerFrame * 1e6;
    state.counters["ffmpeg_packets_per_frame"] = theirPictures.packets / theirFrames;
    state.counters["ours_over_ffmpeg"] = theirsPerFrame > 0 ? oursPerFrame / theirsPerFrame : 0;
    state.counters["net_us_per_frame"] = net / frames * 1e6;
    state.counters["tasks_us_per_frame"] = tasks / frames * 1e6;
    state.counters["ours_wakeups_per_frame"] = ours.wakeups / frames;
    state.counters["net_wakeups_per_frame"] = netWakeups / frames;
    state.counters["tasks_wakeups_per_frame"] = taskWakeups / frames;
    state.counters["net_over_ffmpeg"] = theirsPerFrame > 0 ? net / frames / theirsPerFrame : 0;
    state.counters["ffmpeg_wakeups_per_frame"] = theirs.wakeups / theirFrames;
}
BENCHMARK(BM_RtspReceive1080pPerFrame)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_RtspFloor1080pPerFrame(benchmark::State& state) {
    if (Server().port() <= 0) {
        state.SkipWithError("GStreamer RTSP server did not start");
        return;
    }
    Usage floor;
    for (auto _ : state) {
        Usage longRun, shortRun;
        if (!Floor(g_skip + g_frames, &longRun) || !Floor(g_skip, &shortRun)) {
            state.SkipWithError("the bare client did not receive its frames");
            break;
        }
        const Usage f = longRun - shortRun;
        floor.cpu += f.cpu;
        floor.wakeups += f.wakeups;
        state.SetIterationTime(std::max(1e-9, f.cpu));
    }
    const double frames = double(g_frames) * double(state.iterations());
    state.counters["floor_us_per_frame"] = floor.cpu / frames * 1e6;
    state.counters["floor_wakeups_per_frame"] = floor.wakeups / frames;
}
BENCHMARK(BM_RtspFloor1080pPerFrame)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> rest;
    bool child = false, floor = false;
    int dirPort = 0, port = 0;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--frames=", 9) == 0) g_frames = std::max(1, std::atoi(argv[i] + 9));
        else if (std::strncmp(argv[i], "--skip=", 7) == 0) g_skip = std::max(1, std::atoi(argv[i] + 7));
        else if (std::strcmp(argv[i], "--child") == 0) child = true;
        else if (std::strcmp(argv[i], "--floor") == 0) floor = true;
        else if (std::strncmp(argv[i], "--port=", 7) == 0) port = std::atoi(argv[i] + 7);
        else if (std::strncmp(argv[i], "--dir-port=", 11) == 0) dirPort = std::atoi(argv[i] + 11);
        else rest.push_back(argv[i]);
    }
    // The child's --frames is its whole run; --skip its first mark.
    if (child) return ChildMain(dirPort, g_frames, std::min(g_skip, g_frames));
    if (floor) return FloorMain(port, g_frames);
    int restc = static_cast<int>(rest.size());
    benchmark::Initialize(&restc, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
