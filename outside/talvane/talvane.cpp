#include <cstdio>
#include <mutex>

#include "talvane/talvane_test.h"

namespace {
constexpr size_t kSessionSize = 40;

struct State {
    std::mutex lock;
    int initCount = 0;
    int unInitCount = 0;
    int lastMode = -1;
    bool running = false;
    int sessionCount = 0;
    char session[kSessionSize] = {};
};

State& Get() {
    static State s;
    return s;
}
}  // namespace

TALVANE_API int TALVANE_Initialize(int mode) {
    State& s = Get();
    std::lock_guard<std::mutex> g(s.lock);
    ++s.initCount;
    s.lastMode = mode;
    s.running = true;
    return 0;
}

TALVANE_API int TALVANE_UnInitialize() {
    State& s = Get();
    std::lock_guard<std::mutex> g(s.lock);
    ++s.unInitCount;
    s.running = false;
    return 0;
}

TALVANE_API int TALVANE_SetSession(const char* session) {
    State& s = Get();
    std::lock_guard<std::mutex> g(s.lock);
    ++s.sessionCount;
    std::snprintf(s.session, sizeof s.session, "%s", session ? session : "");
    return 0;
}

TALVANE_API int TALVANE_TestInitCount() {
    State& s = Get();
    std::lock_guard<std::mutex> g(s.lock);
    return s.initCount;
}

TALVANE_API int TALVANE_TestUnInitCount() {
    State& s = Get();
    std::lock_guard<std::mutex> g(s.lock);
    return s.unInitCount;
}

TALVANE_API int TALVANE_TestLastInitMode() {
    State& s = Get();
    std::lock_guard<std::mutex> g(s.lock);
    return s.lastMode;
}

TALVANE_API int TALVANE_TestSessionCount() {
    State& s = Get();
    std::lock_guard<std::mutex> g(s.lock);
    return s.sessionCount;
}

TALVANE_API void TALVANE_TestGetSession(char* out, int size) {
    if (!out || size <= 0) return;
    State& s = Get();
    std::lock_guard<std::mutex> g(s.lock);
    std::snprintf(out, static_cast<size_t>(size), "%s", s.session);
}

TALVANE_API void TALVANE_TestReset() {
    State& s = Get();
    std::lock_guard<std::mutex> g(s.lock);
    s.initCount = s.unInitCount = s.sessionCount = 0;
    s.lastMode = -1;
    s.running = false;
    s.session[0] = 0;
}
