// Bounded waits on real time for tests.
#pragma once
#include <chrono>
#include <thread>

// Polls pred every millisecond for at most ms milliseconds.
template <class Pred>
bool WaitFor(Pred pred, int ms = 10000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
