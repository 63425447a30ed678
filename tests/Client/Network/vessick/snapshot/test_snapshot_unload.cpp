// The library unloaded with the timed snapshots and the query manager
// running (queries queued): by dlclose and by process exit. Under the sanitized build a use after free or a leak fails
// the child.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/ChildProcess.h"

namespace {

TEST(SnapshotUnload, ClosedOrExitedWithTheTimerRunning) {
    for (const char* mode : {"close", "exit"}) {
        SCOPED_TRACE(mode);
        ChildOptions opt;
        opt.timeoutMs = 60000;
        // LeakSanitizer's exit-time scan crashes while threads of a dlopened
        // library still run ("Tracer caught signal 11"): at exit the leak
        // scan is off; every access is still checked. A dlclose keeps it.
        if (std::string(mode) == "exit") {
            const char* asan = std::getenv("ASAN_OPTIONS");
            opt.env.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":detect_leaks=0");
        }
        const ChildRun run = RunChild(UNLOAD_HOST_EXE, {VESSICK_LIBRARY_FILE, mode}, opt);
        ASSERT_TRUE(run.started);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.ExitCode(), 0) << run.out;
        EXPECT_NE(run.out.find("done"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("ERROR: AddressSanitizer"), std::string::npos) << run.out;
    }
}

}  // namespace
