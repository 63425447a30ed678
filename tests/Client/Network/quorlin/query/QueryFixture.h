// Queries against the simulated directory server after a login there, and a
// recorder of what the query callbacks and the message callback got.
#pragma once
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Client/Network/quorlin/down/DownFixture.h"
#include "quorlin_api.h"
#include "tools/sim/SimQuery.h"
#include "tools/sim/SimStorage.h"
#include "tests/support/WaitFor.h"

inline uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// One callback call: 'd' data, 'x' long-form data, 'c' count, 'n' device
// count; how: 'v' a value, 'p' a pointer to the body ('-' for records).
struct Event {
    char cb;
    void* user;
    uint32_t marker;  // the record's or body's first u32, or the value
    int length;       // long form only
    char how;
    sim::Bytes bytes;  // the first copyBytes of a record
    bool operator==(const Event& o) const {
        return cb == o.cb && user == o.user && marker == o.marker && how == o.how;
    }
};

class Recorder {
public:
    Recorder() { Global() = this; }
    ~Recorder() { Global() = nullptr; }
    static Recorder*& Global() {
        static Recorder* g = nullptr;
        return g;
    }
    static Recorder* Of(void* user) { return user ? static_cast<Recorder*>(user) : Global(); }

    static void Data(const void* r, void* u) { Of(u)->Record('d', u, static_cast<const uint8_t*>(r), -1); }
    static void DataEx(const void* r, int n, void* u) { Of(u)->Record('x', u, static_cast<const uint8_t*>(r), n); }
    static void Count(intptr_t v, void* u) { Of(u)->CountAs('c', v, u); }
    static void DevCount(intptr_t v, void* u) { Of(u)->CountAs('n', v, u); }
    static void Msg(int kind, int code, void* u) {
        Recorder* r = Of(u);
        std::lock_guard<std::mutex> g(r->m_lock);
        r->m_msgs.emplace_back(kind, code);
        r->m_cv.notify_all();
    }

    // Markers are small: a value that is one is a value, else a pointer.
    void CountAs(char cb, intptr_t v, void* u) {
        Event e{cb, u, 0, -1, 'v', {}};
        if (v >= 0 && v < 0x10000) {
            e.marker = static_cast<uint32_t>(v);
        } else {
            e.how = 'p';
            e.marker = Le32(reinterpret_cast<const uint8_t*>(v));
        }
        Add(std::move(e));
    }
    void Record(char cb, void* u, const uint8_t* r, int n) {
        const size_t copy = sizeOf ? sizeOf(r) : n >= 0 ? static_cast<size_t>(n) : 4;
        Event e{cb, u, Le32(r), n, '-', sim::Bytes(r, r + copy)};
        Add(std::move(e));
    }
    void Add(Event e) {
        std::lock_guard<std::mutex> g(m_lock);
        m_events.push_back(std::move(e));
    }
    std::vector<Event> Events() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_events;
    }
    std::vector<std::pair<int, int>> Msgs() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_msgs;
    }
    bool WaitMsgs(size_t n, int ms = 8000) {
        std::unique_lock<std::mutex> g(m_lock);
        return m_cv.wait_for(g, std::chrono::milliseconds(ms), [&] { return m_msgs.size() >= n; });
    }
    void Clear() {
        std::lock_guard<std::mutex> g(m_lock);
        m_events.clear();
        m_msgs.clear();
    }
    // Bytes a record callback copies (the long form: its length; else 4).
    std::function<size_t(const uint8_t*)> sizeOf;

private:
    std::mutex m_lock;
    std::condition_variable m_cv;
    std::vector<Event> m_events;
    std::vector<std::pair<int, int>> m_msgs;
};

inline sim::Bytes U32Bytes(uint32_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}
inline sim::Bytes TimeBytes(const SYSTEMTIME& t) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&t);
    return sim::Bytes(p, p + sizeof t);
}
// 32-byte IDNO slots, each text copied whole (a 32-character text fills its slot).
inline std::string Slots(const std::vector<std::string>& ids) {
    std::string out;
    for (const std::string& s : ids) {
        std::string slot(32, '\0');
        std::memcpy(&slot[0], s.data(), std::min<size_t>(s.size(), 32));
        out += slot;
    }
    return out;
}

class QueryFixture : public DownFixture {
protected:
    void Answer(const sim::QueryAnswer& a) { m_dir->SetTcpScript(sim::QueryScript(a)); }
    Recorder m_rec;
};
