// A small host for the network libraries: loads them by name, logs in to a
// directory server, opens a live view of one device channel, shows its
// progress, writes a JPEG capture and shuts down in the order the desktop
// host does. Without --server it brings its own simulated platform.
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "tools/host/HostApi.h"
#include "tools/host/HostOptions.h"
#include "tools/host/HostTexts.h"
#include "tools/sim/SimPlatform.h"

#ifndef FLEET_HOST_BIN_TO_LIB
#define FLEET_HOST_BIN_TO_LIB "../lib"
#endif

namespace host {
namespace {

using Clock = std::chrono::steady_clock;

std::atomic<bool> g_interrupted{false};

// SIGINT and SIGTERM are blocked in every thread (the libraries' threads
// inherit the mask, so no call of theirs sees EINTR) and taken here.
class SignalWatch {
public:
    SignalWatch() {
        sigemptyset(&m_set);
        sigaddset(&m_set, SIGINT);
        sigaddset(&m_set, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &m_set, nullptr);
        m_thread = std::thread([this] {
            const timespec tick{0, 100 * 1000 * 1000};
            while (!m_stop)
                if (sigtimedwait(&m_set, nullptr, &tick) > 0) g_interrupted = true;
        });
    }
    ~SignalWatch() {
        m_stop = true;
        m_thread.join();
    }

private:
    sigset_t m_set;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

double SecondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Lines from several threads, and one progress line that a terminal shows
// in place (elsewhere it is printed as a line of its own once a second).
class Console {
public:
    Console() : m_tty(isatty(STDOUT_FILENO) == 1) {}

    void Line(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        char text[1024];
        va_list ap;
        va_start(ap, format);
        vsnprintf(text, sizeof text, format, ap);
        va_end(ap);
        std::lock_guard<std::mutex> g(m_lock);
        if (m_progressShown) std::fputs("\r\033[K", stdout);
        std::fputs(text, stdout);
        std::fputc('\n', stdout);
        if (m_progressShown) std::fputs(m_progress.c_str(), stdout);
        std::fflush(stdout);
    }

    void Progress(const std::string& text) {
        std::lock_guard<std::mutex> g(m_lock);
        if (m_tty) {
            std::fputs("\r\033[K", stdout);
            std::fputs(text.c_str(), stdout);
            m_progress = text;
            m_progressShown = true;
        } else {
            std::fputs(text.c_str(), stdout);
            std::fputc('\n', stdout);
        }
        std::fflush(stdout);
    }

    // Ends the progress line so that what follows starts on a line of its own.
    void EndProgress() {
        std::lock_guard<std::mutex> g(m_lock);
        if (m_progressShown) std::fputc('\n', stdout);
        m_progressShown = false;
        m_progress.clear();
        std::fflush(stdout);
    }

    bool Tty() const { return m_tty; }

private:
    const bool m_tty;
    std::mutex m_lock;
    bool m_progressShown = false;
    std::string m_progress;
};

Console* g_console = nullptr;

// Login messages arrive on the login thread.
struct LoginWatch {
    std::mutex lock;
    std::condition_variable changed;
    bool haveOutcome = false;
    int firstMessage = -1;  // the message that decided the first login
    std::atomic<bool> loggedIn{false};
};

void OnLoginMessage(int msg, void* user) {
    LoginWatch* w = static_cast<LoginWatch*>(user);
    g_console->Line("%s", LoginMessageText(msg).c_str());
    const LoginOutcome o = ClassifyLoginMessage(msg);
    w->loggedIn = (o == LoginOutcome::LoggedIn);
    std::lock_guard<std::mutex> g(w->lock);
    if (!w->haveOutcome) {
        w->haveOutcome = true;
        w->firstMessage = msg;
    }
    w->changed.notify_all();
}

// Live-view callbacks arrive on the pool and decoder threads.
struct LiveWatch {
    std::atomic<int64_t> framesReceived{0};  // video frames the library handed over
    std::atomic<int64_t> pictures{0};        // pictures the decoder showed
    std::atomic<int> width{0}, height{0};
    std::atomic<int> finalCode{1};           // 1: none yet
    std::atomic<int> lastCode{1};
};

void OnLiveMessage(int code, void* user) {
    LiveWatch* w = static_cast<LiveWatch*>(user);
    // The same code comes again on every retry; print changes only.
    if (w->lastCode.exchange(code) != code) g_console->Line("live message %d: %s", code, LiveMessageText(code).c_str());
    if (IsFinalLiveCode(code)) w->finalCode = code;
}

void OnRealData(const char*, int, int frameType, unsigned, unsigned, void* user) {
    LiveWatch* w = static_cast<LiveWatch*>(user);
    // Key and other video frames; the head, audio and user data are not counted.
    const unsigned type = static_cast<unsigned>(frameType) & ~0x0Fu;
    if (type == 0x63643000u || type == 0x63643100u) ++w->framesReceived;
}

void OnDisplay(void*, HWND, int width, int height, uint32_t, uint32_t, void* user) {
    LiveWatch* w = static_cast<LiveWatch*>(user);
    w->width = width;
    w->height = height;
    ++w->pictures;
}

// The picture rate over the last second or so, from samples of the count.
class RateMeter {
public:
    double Add(Clock::time_point t, int64_t count) {
        m_samples.push_back({t, count});
        while (m_samples.size() > 2 && std::chrono::duration<double>(t - m_samples[1].t).count() >= 1.0)
            m_samples.pop_front();
        const double span = std::chrono::duration<double>(t - m_samples.front().t).count();
        return span > 0 ? static_cast<double>(count - m_samples.front().count) / span : 0.0;
    }

private:
    struct Sample {
        Clock::time_point t;
        int64_t count;
    };
    std::deque<Sample> m_samples;
};

bool LooksLikeJpeg(const std::string& path, long* size) {
    std::ifstream in(path, std::ios::binary);
    unsigned char head[2] = {0, 0};
    if (!in.read(reinterpret_cast<char*>(head), 2)) return false;
    in.seekg(0, std::ios::end);
    *size = static_cast<long>(in.tellg());
    return head[0] == 0xFF && head[1] == 0xD8;
}

// The host has no windows; the decoder only needs a value to draw "in".
char g_window;

int RunLive(const Options& o, VessickApi& v, LoginWatch& login, Console& con) {
    LiveWatch live;
    LiveHandle h = nullptr;
    if (v.OpenRealPlay(o.device.c_str(), o.channel, o.stream, 0, 0, &h) != 0 || !h) {
        con.Line("error: cannot open a live view of device %s", o.device.c_str());
        return kExitNoStream;
    }
    v.SetUseRtsp(h, o.rtsp ? 1 : 0);
    v.SetRealMsgCallBack(h, &live, OnLiveMessage);
    v.SetRealDataCallBack(h, &live, OnRealData);
    v.SetRealDisplayCallBack(h, &live, OnDisplay);
    con.Line("live view: device %s channel %d, %s stream, %s", o.device.c_str(), o.channel,
             o.stream ? "sub" : "main", o.rtsp ? "RTSP" : "platform framing");

    int rc = kExitOk;
    if (v.StartRealPlay(h, &g_window, 0) != 0) {
        con.Line("error: the live view did not start");
        rc = kExitNoStream;
    }

    const Clock::time_point start = Clock::now();
    Clock::time_point firstPicture;
    bool havePicture = false;
    RateMeter meter;
    Clock::time_point lastProgress = start - std::chrono::seconds(1);
    const auto progressEvery = con.Tty() ? std::chrono::milliseconds(250) : std::chrono::milliseconds(1000);
    while (rc == kExitOk) {
        if (g_interrupted) {
            rc = kExitInterrupted;
            break;
        }
        if (live.finalCode != 1) {
            con.EndProgress();
            con.Line("error: no stream from device %s: %s", o.device.c_str(),
                     LiveMessageText(live.finalCode).c_str());
            rc = kExitNoStream;
            break;
        }
        const Clock::time_point now = Clock::now();
        const int64_t pictures = live.pictures;
        if (!havePicture && pictures > 0) {
            havePicture = true;
            firstPicture = now;
        }
        if (!havePicture && SecondsSince(start) >= o.videoTimeout) {
            con.EndProgress();
            con.Line("error: no video from device %s channel %d within %d s (%lld frames received)",
                     o.device.c_str(), o.channel, o.videoTimeout, static_cast<long long>(live.framesReceived));
            rc = kExitNoStream;
            break;
        }
        const double fps = meter.Add(now, pictures);
        if (now - lastProgress >= progressEvery) {
            lastProgress = now;
            int kbps = 0;
            v.GetFlowRate(h, &kbps);
            char text[256];
            snprintf(text, sizeof text, "live %5.1f s | frames %lld received, %lld decoded | %4.1f fps | %dx%d | %d KB/s",
                     SecondsSince(start), static_cast<long long>(live.framesReceived), static_cast<long long>(pictures),
                     fps, live.width.load(), live.height.load(), kbps);
            con.Progress(text);
        }
        if (havePicture && SecondsSince(firstPicture) >= o.seconds) break;
        usleep(50 * 1000);
    }
    con.EndProgress();

    if (rc == kExitOk) {
        unlink(o.jpeg.c_str());  // so that an old file never passes for a new one
        long size = 0;
        v.CaptureJPEG(h, o.jpeg.c_str());
        if (LooksLikeJpeg(o.jpeg, &size)) {
            con.Line("capture: %s (%dx%d, %ld bytes)", o.jpeg.c_str(), live.width.load(), live.height.load(), size);
        } else {
            con.Line("error: the capture %s was not written", o.jpeg.c_str());
            rc = kExitCapture;
        }
    }
    if (!login.loggedIn) con.Line("note: the directory session is not up at the moment");

    v.StopRealPlay(h);
    v.CloseRealPlay(h);
    con.Line("live view closed: %lld frames received, %lld pictures decoded", static_cast<long long>(live.framesReceived),
             static_cast<long long>(live.pictures.load()));
    return rc;
}

// MD5 of the password as 32 lowercase hex digits, by the library's export.
bool PasswordDigest(QuorlinApi& q, const std::string& password, std::string* out) {
    char text[33] = {0};
    if (q.Md5Encrypt(password.c_str(), text, sizeof text) != 0) return false;
    out->assign(text, 32);
    std::memset(text, 0, sizeof text);
    return true;
}

int RunSession(const Options& o, Libraries& libs, Console& con) {
    QuorlinApi& q = libs.quorlin;
    q.Initialize(0);

    LoginWatch login;
    q.RegLoginMsg(&login, OnLoginMessage);
    con.Line("logging in to %s:%u as \"%s\"", o.address.c_str(), o.port, o.user.c_str());

    // The server checks the password's MD5 text; the host sends it so.
    std::string digest;
    if (!o.password.empty() && !PasswordDigest(q, o.password, &digest)) {
        con.Line("error: cannot compute the password's digest");
        q.UnInitialize();
        return kExitSetup;
    }
    const int started =
        q.LoginDirSvrMD5(o.address.c_str(), o.port, o.company.c_str(), o.user.c_str(), digest.c_str(), 0);
    std::fill(digest.begin(), digest.end(), '\0');

    int rc = kExitOk;
    if (started != 0) {
        con.Line("error: the login could not start (no UDP socket)");
        rc = kExitSetup;
    } else {
        std::unique_lock<std::mutex> g(login.lock);
        const Clock::time_point until = Clock::now() + std::chrono::seconds(o.loginTimeout);
        while (!login.haveOutcome && !g_interrupted && Clock::now() < until)
            login.changed.wait_for(g, std::chrono::milliseconds(100));
        if (g_interrupted && !login.haveOutcome) {
            rc = kExitInterrupted;
        } else if (!login.haveOutcome) {
            con.Line("error: no answer from the directory server at %s:%u within %d s", o.address.c_str(), o.port,
                     o.loginTimeout);
            rc = kExitNoServer;
        } else {
            switch (ClassifyLoginMessage(login.firstMessage)) {
                case LoginOutcome::LoggedIn:
                    break;
                case LoginOutcome::NoAnswer:
                    con.Line("error: no answer from the directory server at %s:%u (is the address and port right?)",
                             o.address.c_str(), o.port);
                    rc = kExitNoServer;
                    break;
                default:
                    con.Line("error: the directory server refused the login of \"%s\"", o.user.c_str());
                    rc = kExitLoginRefused;
                    break;
            }
        }
    }

    if (rc == kExitOk) rc = RunLive(o, libs.vessick, login, con);

    // Shut-down as the desktop host does it: media closed above, then the
    // session, then the library.
    q.LogoutDirSvr();
    con.Line("logged out");
    q.UnInitialize();
    return rc;
}

int Main(int argc, char** argv) {
    Options o;
    bool help = false;
    std::string error;
    if (!ParseOptions(argc, argv, &o, &help, &error)) {
        std::fprintf(stderr, "fleet_host: %s\n\n%s", error.c_str(), UsageText());
        return kExitUsage;
    }
    if (help) {
        std::fputs(UsageText(), stdout);
        return kExitOk;
    }

    Console con;
    g_console = &con;
    SignalWatch signals;  // before any other thread starts

    std::unique_ptr<sim::Platform> platform;
    if (o.builtIn) {
        sim::PlatformSetup setup;
        if (o.user.empty()) o.user = setup.user;
        if (!o.passwordGiven) o.password = setup.password;
        if (o.device.empty()) o.device = setup.device;
        if (o.video.empty()) o.video = sim::DemoVideoFile();
        setup.videoFile = o.video;
        platform = std::make_unique<sim::Platform>();
        if (!platform->Start(setup, &error)) {
            con.Line("error: the built-in platform did not start: %s", error.c_str());
            return kExitSetup;
        }
        o.address = "127.0.0.1";
        o.port = platform->DirPort();
        con.Line("built-in platform: directory server %s:%u, demo device %s (%s)", o.address.c_str(), o.port,
                 setup.device.c_str(), o.video.c_str());
    }

    std::string libDir = o.libDir;
    if (libDir.empty()) {
        // The build tree keeps the libraries in ../lib; an install in its
        // library folder, which may be deeper (lib/x86_64-linux-gnu).
        libDir = ProgramFolder() + "/../lib";
        if (access((libDir + "/libquorlin.so").c_str(), F_OK) != 0)
            libDir = ProgramFolder() + "/" FLEET_HOST_BIN_TO_LIB;
    }
    int rc;
    {
        Libraries libs;
        if (!libs.Load(libDir, &error)) {
            con.Line("error: %s", error.c_str());
            return kExitSetup;
        }
        rc = RunSession(o, libs, con);
        libs.Unload();
    }
    if (platform) platform->Stop();
    con.Line("done (exit %d)", rc);
    return rc;
}

}  // namespace
}  // namespace host

int main(int argc, char** argv) { return host::Main(argc, argv); }
