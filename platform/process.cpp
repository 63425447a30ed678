#include "platform/process.h"

#include <atomic>
#include <cstdlib>
#include <type_traits>

namespace {

// Enough for every load and start of a long-running host; the first one
// made after main is all that counts.
constexpr int kMaxWatches = 64;

std::atomic<bool> g_exiting{false};
std::atomic<int> g_watches{0};

void OnExit() { g_exiting.store(true); }

}  // namespace

void WatchProcessExit() {
    if (g_watches.fetch_add(1) >= kMaxWatches) return;
    // Registered under this library's own handle: dlclose of another library
    // never runs it, and it runs at exit before every unload hook.
    std::atexit(OnExit);
}

bool IsProcessExiting() { return g_exiting.load(); }

static_assert(std::is_trivially_destructible<LeftAtExit<std::atomic<int>>>::value,
              "exit must register no destructor for it");
