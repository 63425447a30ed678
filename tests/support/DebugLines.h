// Collects the lines of the debug-output sink while it lives (one at a
// time: it replaces any other sink and removes itself at the end).
#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "platform/debug.h"

class DebugLines {
public:
    DebugLines() { SetDebugOutputSink(&DebugLines::Sink, this); }
    ~DebugLines() { SetDebugOutputSink(nullptr, nullptr); }
    DebugLines(const DebugLines&) = delete;
    DebugLines& operator=(const DebugLines&) = delete;

    std::vector<std::string> Get() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_lines;
    }
    int CountOf(const std::string& text) {
        std::lock_guard<std::mutex> g(m_lock);
        int n = 0;
        for (const std::string& l : m_lines)
            if (l.find(text) != std::string::npos) ++n;
        return n;
    }
    bool Has(const std::string& text) { return CountOf(text) > 0; }

private:
    static void Sink(const char* text, void* user) {
        auto* self = static_cast<DebugLines*>(user);
        std::lock_guard<std::mutex> g(self->m_lock);
        self->m_lines.emplace_back(text);
    }
    std::mutex m_lock;
    std::vector<std::string> m_lines;
};
