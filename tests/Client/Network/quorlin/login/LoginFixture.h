// Shared pieces of the login tests: recorders in front of the media
// library's entry points, the host's message callback, tick jumps.
#pragma once
#include <dlfcn.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/time.h"

// What the library handed to the media library. The definitions below
// stand in front of libvessick.so's (this executable's symbols win) and
// pass each call on to it.
struct VessickCalls {
    std::mutex lock;
    std::vector<std::pair<std::string, int>> dirSvr;
    std::vector<std::string> sessions;
    std::vector<int> talvaneCountAtSession;  // TALVANE_SetSession calls made before each
    std::vector<std::vector<unsigned>> inits;
    int unInits = 0;

    void Reset() {
        std::lock_guard<std::mutex> g(lock);
        dirSvr.clear();
        sessions.clear();
        talvaneCountAtSession.clear();
        inits.clear();
        unInits = 0;
    }
};
inline VessickCalls g_vessick;

template <class F>
F NextSymbol(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// Message sink of QUORLIN_RegLoginMsg.
class Messages {
public:
    static void Callback(int msg, void* usr) { static_cast<Messages*>(usr)->Add(msg); }
    void Add(int msg) {
        std::lock_guard<std::mutex> g(m_lock);
        m_msgs.push_back(msg);
        m_cv.notify_all();
    }
    // Waits (real time, bounded) for at least n messages.
    bool WaitFor(size_t n, int ms = 8000) {
        std::unique_lock<std::mutex> g(m_lock);
        return m_cv.wait_for(g, std::chrono::milliseconds(ms), [&] { return m_msgs.size() >= n; });
    }
    std::vector<int> Get() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_msgs;
    }
    void Clear() {
        std::lock_guard<std::mutex> g(m_lock);
        m_msgs.clear();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_cv;
    std::vector<int> m_msgs;
};

inline void SleepRealMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Moves the tick on once the client is waiting (a short real pause first,
// so the jump lands inside the wait it is meant to end).
inline void JumpTick(int64_t ms) {
    SleepRealMs(30);
    AddTickTestOffset(ms);
}

// Polls a condition for a bounded real time.
template <class P>
bool WaitUntil(P pred, int ms = 8000) {
    for (int waited = 0; waited < ms; waited += 10) {
        if (pred()) return true;
        SleepRealMs(10);
    }
    return pred();
}

// MD5 of "abc" (RFC 1321 test suite).
constexpr char kMd5Abc[] = "900150983cd24fb0d6963f7d28e17f72";
