// A host that ends without un-initialising: returns from main, calls exit()
// or closes the libraries, in every state from nothing loaded to a live view
// streaming. Each case is a child process (the C host exit_host.c) with
// its own application folder and log, against the simulated platform.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "support/TempDir.h"
#include "tools/sim/SimPlatform.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

struct ChildRun {
    bool started = false;
    bool timedOut = false;
    int status = 0;
    std::string out;  // stdout and stderr together
    double endSeconds = -1;  // from "ending" to the child's end
};

// Runs exe with args and extra environment entries ("NAME=value", after the
// test's own, so they win); killed after limitMs.
ChildRun RunChild(const std::string& exe, const std::vector<std::string>& args, const std::vector<std::string>& env,
                  int limitMs) {
    ChildRun run;
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) envText.push_back(*e);
    envText.insert(envText.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (std::string& e : envText) envp.push_back(&e[0]);
    envp.push_back(nullptr);
    std::vector<std::string> argText{exe};
    argText.insert(argText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argText) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return run;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        return run;
    }
    run.started = true;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    Clock::time_point ending{};
    bool sawEnding = false;
    char buf[4096];
    for (;;) {
        if (Clock::now() >= deadline) {
            run.timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
        pollfd pf{fds[0], POLLIN, 0};
        if (poll(&pf, 1, 50) <= 0) continue;
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;  // every copy of the pipe is closed: the child has ended
        run.out.append(buf, static_cast<size_t>(n));
        if (!sawEnding && run.out.find("ending\n") != std::string::npos) {
            sawEnding = true;
            ending = Clock::now();
        }
    }
    close(fds[0]);
    waitpid(pid, &run.status, 0);
    if (sawEnding) run.endSeconds = std::chrono::duration<double>(Clock::now() - ending).count();
    return run;
}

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
    if (online) {
        std::string error;
        ASSERT_TRUE(platform.Start(setup, &error)) << error;
    }
    // This toolchain's LeakSanitizer (GCC 12, glibc 2.36) crashes in its
    // exit-time scan whenever threads of a dlopened library still run with
    // dynamic TLS ("Tracer caught signal 11"), whatever the program. Where
    // the host ends with the libraries' threads running, the leak scan is
    // off; AddressSanitizer and UBSan still check every access while the
    // process ends. The other rows keep it.
    const bool threadsAtEnd = ending != "dlclose" && state != "nothing" && state != "uninit";
    std::vector<std::string> env;
    if (threadsAtEnd) {
        const char* asan = std::getenv("ASAN_OPTIONS");
        env.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":detect_leaks=0");
    }
    const ChildRun run = RunChild(exe,
                                  {FLEET_LIB_DIR, state, ending, std::to_string(online ? platform.DirPort() : 0),
                                   setup.device},
                                  env, 60000);
    ASSERT_TRUE(run.started);
    ASSERT_FALSE(run.timedOut) << "the host hung:\n" << run.out;
    ASSERT_NE(run.endSeconds, -1) << "the host did not reach its state:\n" << run.out;
    ASSERT_FALSE(WIFSIGNALED(run.status)) << "signal " << WTERMSIG(run.status) << "\n" << run.out;
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), ending == "exit" ? 3 : 0) << run.out;
    EXPECT_FALSE(HasSanitizerReport(run.out)) << run.out;
    EXPECT_LT(run.endSeconds, 5.0) << run.out;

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
                                                              "uninit", "live"),
                                            ::testing::Values("return", "exit", "dlclose")),
                         CaseName);

}  // namespace
