/*
 * Spawns a child program with its stdout on a pipe, reads the port it prints there, and later ends
 * and reaps it. Start calls Stop first, so one object holds at most one child, and a child that
 * gives no valid port is ended the same way.
 */
#include "tools/sim/SimProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "tools/sim/SimNet.h"

extern char** environ;

namespace sim {

PortServerProcess::~PortServerProcess() { Stop(); }

bool PortServerProcess::Start(const std::vector<std::string>& args) {
    Stop();
    if (args.empty()) return false;
    int pipeFd[2];
    if (pipe2(pipeFd, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicate on descriptor 1 loses close-on-exec, so the child keeps its stdout while the
    // pipe's own descriptors close at exec.
    posix_spawn_file_actions_adddup2(&actions, pipeFd[1], 1);
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (std::string& a : copy) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's copy open, read would not see end of file when the child exits early.
    close(pipeFd[1]);
    if (rc != 0) {
        close(pipeFd[0]);
        return false;
    }
    m_pid = pid;
    m_out = pipeFd[0];
    // "PORT <n>\n" within 10 s.
    std::string line;
    for (int waited = 0; waited < 10000 && line.find('\n') == std::string::npos;) {
        pollfd p = {m_out, POLLIN, 0};
        const int r = poll(&p, 1, 100);
        waited += 100;
        if (r <= 0) continue;
        char buf[64];
        const ssize_t n = read(m_out, buf, sizeof buf);
        if (n <= 0) break;
        line.append(buf, size_t(n));
    }
    unsigned port = 0;
    if (sscanf(line.c_str(), "PORT %u", &port) != 1 || port == 0 || port > 65535) {
        Stop();
        return false;
    }
    m_port = uint16_t(port);
    return true;
}

void PortServerProcess::Stop() {
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        int status = 0;
        // A successful waitpid has reaped the child; the next call then returns -1, not 0, and
        // SIGKILL is skipped.
        for (int i = 0; i < 500 && waitpid(m_pid, &status, WNOHANG) == 0; ++i) SleepMs(10);
        if (waitpid(m_pid, &status, WNOHANG) == 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, &status, 0);
        }
        m_pid = -1;
    }
    if (m_out >= 0) {
        close(m_out);
        m_out = -1;
    }
    m_port = 0;
}

}  // namespace sim
