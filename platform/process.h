// Process exit as the libraries see it.
//
// exit() runs the atexit functions and the destructors of statics built
// after the program started while every other thread still runs, and only
// then the libraries' unload hooks. dlclose runs a library's hooks alone.
// So objects that threads use must not be statics with destructors, and an
// unload hook that finds the process exiting leaves threads and what they
// use to the operating system instead of stopping or freeing them.
#pragma once
#include <new>
#include <utility>

#include "platform/export.h"

// Arms the watch behind IsProcessExiting. Call it from load hooks and from
// every start of threads: each call (up to a bound) registers one more
// atexit function, because one registered while a linked library loads,
// before main, would only run after the unload hooks.
WINPORT_API void WatchProcessExit();
// True once exit() has begun (after an armed watch).
WINPORT_API bool IsProcessExiting();

// Static storage for an object that other threads may still use while the
// process exits: built during static initialisation, never destroyed by exit.
// Destroy() is for an unload hook that has stopped those threads (after
// dlclose nothing may be left on the heap that only this library knew).
template <class T>
class LeftAtExit {
public:
    template <class... A>
    explicit LeftAtExit(A&&... args) {
        new (m_storage) T(std::forward<A>(args)...);
        m_alive = true;
    }
    LeftAtExit(const LeftAtExit&) = delete;
    LeftAtExit& operator=(const LeftAtExit&) = delete;
    ~LeftAtExit() = default;  // trivial: exit registers nothing for it

    T* Get() { return std::launder(reinterpret_cast<T*>(m_storage)); }
    T* operator->() { return Get(); }
    T& operator*() { return *Get(); }

    void Destroy() {
        if (!m_alive) return;
        m_alive = false;
        Get()->~T();
    }

private:
    alignas(T) unsigned char m_storage[sizeof(T)];
    bool m_alive = false;
};
