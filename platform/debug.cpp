/*
 * Hands debug text to one shared sink, or to stderr as a fallback; wide text is converted and then
 * takes the narrow path.
 */
#include "platform/debug.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/string.h"

namespace {
std::mutex g_sinkLock;
DebugSinkFn g_sink = nullptr;
void* g_sinkUser = nullptr;
}  // namespace

void SetDebugOutputSink(DebugSinkFn fn, void* user) {
    std::lock_guard<std::mutex> g(g_sinkLock);
    g_sink = fn;
    g_sinkUser = user;
}

void OutputDebugStringA(const char* text) {
    if (!text) return;
    std::lock_guard<std::mutex> g(g_sinkLock);
    if (g_sink) {
        // The sink runs under the lock, so it must not call back into these functions.
        g_sink(text, g_sinkUser);
    } else if (std::getenv("WINPORT_DEBUG")) {
        std::fputs(text, stderr);
    }
}

void OutputDebugStringW(const WCHAR* text) {
    if (!text) return;
    OutputDebugStringA(Utf16ToUtf8(text).c_str());
}
