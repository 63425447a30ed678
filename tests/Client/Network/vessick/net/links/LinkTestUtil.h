// Shared bits of the receive-link tests: the messages a link posted, the
// debug trace lines, and the simulated servers stamped with the library's tick.
#pragma once
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "net/links/LinkCommon.h"
#include "support/DebugLines.h"
#include "platform/time.h"

using Msg = std::pair<int, int>;

class MsgLog {
public:
    static void Callback(int kind, int code, void* user) {
        auto* self = static_cast<MsgLog*>(user);
        std::lock_guard<std::mutex> g(self->m_lock);
        self->m_msgs.emplace_back(kind, code);
    }
    std::vector<Msg> Get() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_msgs;
    }
    size_t Count() { return Get().size(); }

private:
    std::mutex m_lock;
    std::vector<Msg> m_msgs;
};

inline uint32_t LibraryTick() { return GetTickCount(); }
