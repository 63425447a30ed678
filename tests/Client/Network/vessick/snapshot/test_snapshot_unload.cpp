// The library unloaded with the timed snapshots and the query manager
// running (queries queued): by dlclose and by process exit. Under the sanitized build a use after free or a leak fails
// the child.
#include <gtest/gtest.h>

#include "support/ChildProcess.h"

namespace {

TEST(SnapshotUnload, ClosedOrExitedWithTheTimerRunning) {
    for (const char* mode : {"close", "exit"}) {
        SCOPED_TRACE(mode);
        ChildOptions opt;
        opt.timeoutMs = 60000;
        const ChildRun run = RunChild(UNLOAD_HOST_EXE, {VESSICK_LIBRARY_FILE, mode}, opt);
        ASSERT_TRUE(run.started);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.ExitCode(), 0) << run.out;
        EXPECT_NE(run.out.find("done"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("ERROR: AddressSanitizer"), std::string::npos) << run.out;
    }
}

}  // namespace
