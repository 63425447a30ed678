// A program run as a child process, its output (stdout and stderr together)
// read until it ends or its time runs out.
#pragma once
#include <sys/types.h>
#include <sys/wait.h>

#include <functional>
#include <string>
#include <vector>

struct ChildOptions {
    // Extra "NAME=value" entries; each replaces the test's own NAME.
    std::vector<std::string> env;
    // "NAME=" prefixes left out of the test's own environment.
    std::vector<std::string> dropEnv;
    // Killed (SIGKILL) once this has passed.
    int timeoutMs = 60000;
    // Called after each read with everything read so far.
    std::function<void(const std::string& out, pid_t pid)> onOutput;
};

struct ChildRun {
    bool started = false;
    bool timedOut = false;
    int status = 0;  // as waitpid gives it
    std::string out;
    int ExitCode() const { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
};

ChildRun RunChild(const std::string& exe, const std::vector<std::string>& args, const ChildOptions& options = {});
