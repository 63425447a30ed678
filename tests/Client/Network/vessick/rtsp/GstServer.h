// The GStreamer RTSP server of tests/fixtures/rtsp as a child process: started
// on 127.0.0.1 with a port of its choosing, ended by its process id.
#pragma once
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

// Construction blocks until the script has announced its port or the wait ends. A failed pipe,
// spawn or announcement leaves port() at 0, so callers test that before connecting.
class GstRtspServerProcess {
public:
    // Extra arguments after the mount ("--width", "1920", ...).
    GstRtspServerProcess(const std::string& script, const std::string& mount,
                         const std::vector<std::string>& extra = {}) {
        int out[2];
        if (pipe(out) != 0) return;
        std::vector<std::string> args = {"/usr/bin/python3", script, "--mount", mount};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        // argv points into the strings of args, so args must not change or go away before
        // posix_spawn returns.
        for (std::string& a : args) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        if (posix_spawn(&m_pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&fa);
        // With the parent's write end closed, a child that exits early gives end of file, and the
        // loop below breaks instead of waiting out the 20 s.
        close(out[1]);
        // "PORT <n>" within 20 s.
        std::string line;
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (m_pid > 0 && std::chrono::steady_clock::now() < until) {
            pollfd pf{out[0], POLLIN, 0};
            // Waiting in slices of 100 ms lets a silent child still meet the deadline.
            if (poll(&pf, 1, 100) <= 0) continue;
            char c;
            if (read(out[0], &c, 1) != 1) break;
            if (c == '\n') {
                // "PORT 8554" gives 8554 from offset 5. Only the first line counts: any other text
                // ends the wait with m_port still 0.
                if (line.rfind("PORT ", 0) == 0) m_port = std::atoi(line.c_str() + 5);
                break;
            }
            line += c;
        }
        close(out[0]);
    }
    ~GstRtspServerProcess() { Stop(); }
    GstRtspServerProcess(const GstRtspServerProcess&) = delete;
    GstRtspServerProcess& operator=(const GstRtspServerProcess&) = delete;

    int port() const { return m_port; }

    void Stop() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGTERM);
        // SIGTERM gets 100 rounds of 50 ms, about 5 s, before SIGKILL. Resetting m_pid once the
        // child is reaped makes a second Stop(), such as the destructor's, do nothing rather than
        // signal a reused id.
        for (int i = 0; i < 100; ++i) {
            if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                m_pid = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    int m_port = 0;
};
