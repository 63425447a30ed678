/*
 * Starts a program with an adjusted environment and collects its stdout and stderr through one
 * pipe. RunChildOnce builds the argument and environment lists, spawns the child, reads until the
 * pipe closes or the deadline passes, and then reaps it. RunChild wraps this and repeats a run at
 * most once.
 */
#include "support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

extern char** environ;

namespace {

// The result points into the strings, so texts must outlive it unchanged. The closing null ends
// the list for posix_spawn.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> p;
    for (std::string& t : texts) p.push_back(&t[0]);
    p.push_back(nullptr);
    return p;
}

bool Dropped(const char* entry, const std::vector<std::string>& drop) {
    for (const std::string& d : drop)
        if (std::strncmp(entry, d.c_str(), d.size()) == 0) return true;
    return false;
}

}  // namespace

static ChildRun RunChildOnce(const std::string& exe, const std::vector<std::string>& args, const ChildOptions& options) {
    ChildRun run;
    std::vector<std::string> drop = options.dropEnv;
    // "A=1" yields the prefix "A=", so the inherited A is removed but AB stays.
    for (const std::string& e : options.env)
        if (e.find('=') != std::string::npos) drop.push_back(e.substr(0, e.find('=') + 1));
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e)
        if (!Dropped(*e, drop)) envText.push_back(*e);
    envText.insert(envText.end(), options.env.begin(), options.env.end());
    std::vector<std::string> argText{exe};
    argText.insert(argText.end(), args.begin(), args.end());
    std::vector<char*> envp = Pointers(envText);
    std::vector<char*> argv = Pointers(argText);

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return run;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The duplicates on 1 and 2 do not inherit close-on-exec, so they survive the exec while the
    // original pipe ends close.
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    // The parent must close its write end, or the read would never see the end of the output.
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        return run;
    }
    run.started = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.timeoutMs);
    char buf[4096];
    for (;;) {
        // Checked on every pass, so a child that keeps writing cannot outlast its time.
        if (std::chrono::steady_clock::now() >= deadline) {
            run.timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
        pollfd pf{fds[0], POLLIN, 0};
        // The 50 ms limit brings a silent child back to the deadline check.
        if (poll(&pf, 1, 50) <= 0) continue;
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;  // every copy of the pipe is closed: the child has ended
        run.out.append(buf, static_cast<size_t>(n));
        if (options.onOutput) options.onOutput(run.out, pid);
    }
    close(fds[0]);
    // Also needed after a kill, so that no zombie remains.
    waitpid(pid, &run.status, 0);
    return run;
}

// LeakSanitizer's exit-time scan can itself crash (its tracer thread takes a
// signal while threads of the child are ending); that says nothing of the
// child, so such a run is made once more. A leak report is not retried.
ChildRun RunChild(const std::string& exe, const std::vector<std::string>& args, const ChildOptions& options) {
    ChildRun run = RunChildOnce(exe, args, options);
    if (!run.timedOut && run.out.find("LeakSanitizer has encountered a fatal error") != std::string::npos)
        run = RunChildOnce(exe, args, options);
    return run;
}
