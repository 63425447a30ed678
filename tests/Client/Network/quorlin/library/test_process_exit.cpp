// A host that ends without un-initialising: returns from main, calls exit()
// or closes the libraries, in every state from nothing loaded to a live view
// streaming or a download under way. Each case is a child process (the C host exit_host.c) with
// its own application folder and log, against the simulated platform.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "tools/sim/SimPlatform.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// A TCP server on 127.0.0.1:port that takes connections and never answers:
// a download started against it waits for its reply.
class SilentServer {
public:
    explicit SilentServer(uint16_t port) {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The number came free from UDP; closed TCP connections may still
        // hold it in TIME_WAIT.
        const int on = 1;
        if (m_fd >= 0) setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (m_fd < 0 || bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(m_fd, 8) != 0) {
            if (m_fd >= 0) close(m_fd);
            m_fd = -1;
        }
    }
    ~SilentServer() {
        if (m_fd >= 0) close(m_fd);
    }
    bool ok() const { return m_fd >= 0; }
    uint16_t port() const {
        sockaddr_in a{};
        socklen_t n = sizeof a;
        if (m_fd < 0 || getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &n) != 0) return 0;
        return ntohs(a.sin_port);
    }
    // A client connected (it may have gone since).
    bool HadClient() {
        pollfd pf{m_fd, POLLIN, 0};
        if (m_fd < 0 || poll(&pf, 1, 0) <= 0) return false;
        const int c = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) return false;
        close(c);
        return true;
    }

private:
    int m_fd = -1;
};

std::string ReadAll(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Every log file of the folder ends with a whole line: the date and time
// prefix, a message and CR LF. Returns how many files there are.
int CheckLogsEndWhole(const fs::path& folder) {
    if (!fs::exists(folder)) return 0;
    static const std::regex kLastLine(R"((^|\r\n)\d{4}-\d{2}-\d{2}   \d{2}:\d{2}:\d{2}   [^\r\n]*\r\n$)");
    int files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        ++files;
        const std::string bytes = ReadAll(entry.path());
        // The last line alone: from the CR LF before it (or the start).
        const size_t before = bytes.size() >= 2 ? bytes.rfind("\r\n", bytes.size() - 3) : std::string::npos;
        const std::string last = before == std::string::npos ? bytes : bytes.substr(before);
        EXPECT_TRUE(std::regex_search(last, kLastLine))
            << entry.path().filename() << " ends with a broken line: [" << last << "]";
    }
    return files;
}

bool HasSanitizerReport(const std::string& out) {
    for (const char* mark : {"AddressSanitizer", "LeakSanitizer", "UndefinedBehaviorSanitizer", "runtime error:",
                             "terminate called", "Aborted"})
        if (out.find(mark) != std::string::npos) return true;
    return false;
}

// Sub code of a logout on the login channel.
constexpr uint16_t kLogoutSub = 3;

using Case = std::tuple<std::string, std::string>;  // state, ending

class ProcessExit : public ::testing::TestWithParam<Case> {};

TEST_P(ProcessExit, EndsWithTheHostsStatusQuicklyAndQuietly) {
    const std::string state = std::get<0>(GetParam());
    const std::string ending = std::get<1>(GetParam());

    // The host's own folder is its application path: its log goes there.
    TempDir app;
    const std::string exe = app.file("exit_host");
    fs::copy_file(EXIT_HOST_EXE, exe);
    { std::ofstream(app.file("LOG.INI")) << "[LOG]\nLEVEL=0\n"; }

    sim::PlatformSetup setup;
    setup.videoFile = FLEET_VIDEO;
    sim::Platform platform;
    const bool online = state != "nothing" && state != "vessick" && state != "quorlin";
    std::unique_ptr<SilentServer> downloads;
    if (online) {
        std::string error;
        bool started = false;
        for (int i = 0; i < 20 && !started; ++i) {
            if (state == "download") {
                // Downloads go to the directory server's port over TCP: a free
                // TCP port first, and the same number for its UDP port.
                downloads = std::make_unique<SilentServer>(0);
                ASSERT_TRUE(downloads->ok());
                setup.dirPort = downloads->port();
            }
            started = platform.Start(setup, &error);
            if (!started && state != "download") break;
        }
        ASSERT_TRUE(started) << error;
    }
    // This toolchain's LeakSanitizer (GCC 12, glibc 2.36) crashes in its
    // exit-time scan whenever threads of a dlopened library still run with
    // dynamic TLS ("Tracer caught signal 11"), whatever the program. Where
    // the host ends with the libraries' threads running, the leak scan is
    // off; AddressSanitizer and UBSan still check every access while the
    // process ends. The other rows keep it.
    const bool threadsAtEnd = ending != "dlclose" && state != "nothing" && state != "uninit";
    ChildOptions options;
    if (threadsAtEnd) {
        const char* asan = std::getenv("ASAN_OPTIONS");
        options.env.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":detect_leaks=0");
    }
    // From "ending" to the child's end.
    Clock::time_point endingAt{};
    bool sawEnding = false;
    options.onOutput = [&](const std::string& out, pid_t) {
        if (!sawEnding && out.find("ending\n") != std::string::npos) {
            sawEnding = true;
            endingAt = Clock::now();
        }
    };
    const ChildRun run = RunChild(exe,
                                  {FLEET_LIB_DIR, state, ending, std::to_string(online ? platform.DirPort() : 0),
                                   setup.device},
                                  options);
    const double endSeconds = std::chrono::duration<double>(Clock::now() - endingAt).count();
    ASSERT_TRUE(run.started);
    ASSERT_FALSE(run.timedOut) << "the host hung:\n" << run.out;
    ASSERT_TRUE(sawEnding) << "the host did not reach its state:\n" << run.out;
    ASSERT_FALSE(WIFSIGNALED(run.status)) << "signal " << WTERMSIG(run.status) << "\n" << run.out;
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), ending == "exit" ? 3 : 0) << run.out;
    EXPECT_FALSE(HasSanitizerReport(run.out)) << run.out;
    EXPECT_LT(endSeconds, 5.0) << run.out;
    if (ending == "dlclose") {
        EXPECT_NE(run.out.find("threads 1\n"), std::string::npos) << "a library thread runs on:\n" << run.out;
    }

    // The two logout packets go out when the host logs out, or when a dlclose
    // runs the un-initialise; an exit leaves the session to time out.
    if (online) {
        const bool loggedOut = state == "logout" || state == "uninit" || ending == "dlclose";
        if (loggedOut) {
            EXPECT_TRUE(platform.WaitLoginPackets(kLogoutSub, 2, 2000));
        } else {
            usleep(100 * 1000);  // what was sent has arrived
        }
        EXPECT_EQ(platform.LoginPackets(kLogoutSub), loggedOut ? 2u : 0u);
    }

    // The download was under way: connected, waiting for its answer.
    if (downloads) {
        EXPECT_TRUE(downloads->HadClient());
    }

    const int logs = CheckLogsEndWhole(fs::path(app.path()) / "Log");
    // A login and a stream write lines at LEVEL 0.
    if (online) {
        EXPECT_GE(logs, 1);
    }
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
    return std::get<0>(info.param) + "_" + std::get<1>(info.param);
}

INSTANTIATE_TEST_SUITE_P(EveryState, ProcessExit,
                         ::testing::Combine(::testing::Values("nothing", "vessick", "quorlin", "login", "logout",
                                                              "uninit", "live", "download"),
                                            ::testing::Values("return", "exit", "dlclose")),
                         CaseName);

}  // namespace
