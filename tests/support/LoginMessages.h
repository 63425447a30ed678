// Message sink of QUORLIN_RegLoginMsg for tests that log in to the simulated
// directory server and wait for one message.
#pragma once
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

struct LoginMessages {
    static void Callback(int msg, void* usr) {
        auto* self = static_cast<LoginMessages*>(usr);
        std::lock_guard<std::mutex> g(self->lock);
        self->msgs.push_back(msg);
        self->cv.notify_all();
    }
    // Waits (real time, bounded) until msg has come.
    bool WaitFor(int msg) {
        std::unique_lock<std::mutex> g(lock);
        return cv.wait_for(g, std::chrono::seconds(10),
                           [&] { return std::find(msgs.begin(), msgs.end(), msg) != msgs.end(); });
    }
    std::mutex lock;
    std::condition_variable cv;
    std::vector<int> msgs;
};
