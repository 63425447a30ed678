// What the unload hooks rely on at exit: the watch that tells exit from
// dlclose, and static storage whose object exit never destroys. Each case
// ends a forked child and reads its status.
#include "platform/process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include <gtest/gtest.h>

namespace {

// Exit status of a child running body, which must end the process itself.
template <class F>
int ChildStatus(F body) {
    const pid_t pid = fork();
    if (pid == 0) {
        body();
        _exit(100);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void ReportExiting() { _exit(IsProcessExiting() ? 7 : 8); }

// Its destructor ends the process with 9: visible in the status if exit ran it.
struct EndsOnDestroy {
    int value;
    explicit EndsOnDestroy(int v) : value(v) {}
    ~EndsOnDestroy() { _exit(9); }
};

struct Counted {
    int* destroyed;
    explicit Counted(int* d) : destroyed(d) {}
    ~Counted() { ++*destroyed; }
};

TEST(ExitWatch, NotExitingWhileTheProgramRuns) {
    WatchProcessExit();
    EXPECT_FALSE(IsProcessExiting());
}

TEST(ExitWatch, WhatRunsAfterTheWatchAtExitSeesTheProcessExiting) {
    // atexit functions run last registered first: this one after the watch's.
    EXPECT_EQ(ChildStatus([] {
                  std::atexit(ReportExiting);
                  WatchProcessExit();
                  std::exit(0);
              }),
              7);
    // Without a watch nothing is known.
    EXPECT_EQ(ChildStatus([] {
                  std::atexit(ReportExiting);
                  std::exit(0);
              }),
              8);
}

TEST(ExitWatch, ExitDestroysNoLeftAtExitObject) {
    EXPECT_EQ(ChildStatus([] {
                  static LeftAtExit<EndsOnDestroy> kept(5);
                  if (kept->value != 5) _exit(1);
                  std::exit(0);
              }),
              0);
    // The same object as a plain static is destroyed by exit.
    EXPECT_EQ(ChildStatus([] {
                  static EndsOnDestroy plain(5);
                  std::exit(0);
              }),
              9);
}

TEST(ExitWatch, DestroyRunsTheDestructorOnce) {
    int destroyed = 0;
    LeftAtExit<Counted> kept(&destroyed);
    EXPECT_EQ((*kept).destroyed, &destroyed);
    kept.Destroy();
    EXPECT_EQ(destroyed, 1);
    kept.Destroy();
    EXPECT_EQ(destroyed, 1);
}

}  // namespace
