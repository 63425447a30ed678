/*
 * Builds recursive mutexes, pollable events and the wait calls on pthreads and eventfd. An event
 * keeps a flag and an eventfd counter in step under its own mutex, so its descriptor is readable
 * while it is set. The waits turn event and thread handles into descriptors and poll them together
 * with the calling thread's stop descriptor. Polling and consuming are separate steps, so a wait
 * for any one handle that loses an auto-reset signal to another waiter polls again against the
 * same deadline.
 */
#include "platform/sync.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/thread_internal.h"
#include "platform/time.h"

void InitializeCriticalSection(CRITICAL_SECTION* cs) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&cs->mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}
void DeleteCriticalSection(CRITICAL_SECTION* cs) { pthread_mutex_destroy(&cs->mutex); }
void EnterCriticalSection(CRITICAL_SECTION* cs) { pthread_mutex_lock(&cs->mutex); }
BOOL TryEnterCriticalSection(CRITICAL_SECTION* cs) { return pthread_mutex_trylock(&cs->mutex) == 0; }
void LeaveCriticalSection(CRITICAL_SECTION* cs) { pthread_mutex_unlock(&cs->mutex); }

// Relaxed order is enough for distinct numbers because the addition itself is atomic; it orders no
// other memory between threads.
uint64_t NextProcessSerial() {
    static std::atomic<uint64_t> s_last{0};
    return s_last.fetch_add(1, std::memory_order_relaxed) + 1;
}

namespace winport {

static constexpr uint32_t kEventMagic = 0x45564E54;  // "EVNT"

struct Event : HandleObject {
    int fd = -1;
    bool manual = false;
    std::mutex m;  // serialises set/reset so the counter never exceeds 1
    bool set = false;
    Event() { kind = kEventMagic; }
    ~Event() override {
        if (fd >= 0) close(fd);
    }
};

// Checks the tag before the downcast, so a thread handle gives nullptr. The tag is read through
// the pointer: h must be null or point to a live handle object.
static Event* AsEvent(HANDLE h) {
    auto* o = static_cast<HandleObject*>(h);
    if (!o || o->kind != kEventMagic) return nullptr;
    return static_cast<Event*>(o);
}

// Consumes the signal of an auto-reset event; false when another waiter got it.
static bool TryConsume(Event* e) {
    // The flag is tested again under the lock, because one signal may have woken several waiters
    // from poll(). The read takes the counter from 1 to 0, so the descriptor stops being readable.
    std::lock_guard<std::mutex> g(e->m);
    if (!e->set) return false;
    uint64_t v;
    if (read(e->fd, &v, sizeof v) != sizeof v) return false;
    e->set = false;
    return true;
}

static bool IsSet(Event* e) {
    std::lock_guard<std::mutex> g(e->m);
    return e->set;
}

}  // namespace winport

using namespace winport;

HANDLE CreateEvent(void*, BOOL manualReset, BOOL initialState, const void*) {
    auto* e = new Event;
    e->fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (e->fd < 0) {
        delete e;
        return nullptr;
    }
    e->manual = manualReset != 0;
    if (initialState) SetEvent(e);
    return e;
}

BOOL SetEvent(HANDLE h) {
    Event* e = AsEvent(h);
    if (!e) return FALSE;
    std::lock_guard<std::mutex> g(e->m);
    // Setting an event that is already set writes nothing, so two sets before a wait release one
    // auto-reset waiter, not two.
    if (!e->set) {
        uint64_t one = 1;
        if (write(e->fd, &one, sizeof one) != sizeof one) return FALSE;
        e->set = true;
    }
    return TRUE;
}

BOOL ResetEvent(HANDLE h) {
    Event* e = AsEvent(h);
    if (!e) return FALSE;
    std::lock_guard<std::mutex> g(e->m);
    if (e->set) {
        uint64_t v;
        if (read(e->fd, &v, sizeof v) != sizeof v) return FALSE;
        e->set = false;
    }
    return TRUE;
}

int GetEventFd(HANDLE h) {
    Event* e = AsEvent(h);
    return e ? e->fd : -1;
}

bool IsEventHandle(HANDLE h) { return AsEvent(h) != nullptr; }

// What PollFds gives besides poll()'s own results: the calling thread was
// stopped by force and nothing polled is ready.
static constexpr int kPollStopped = -2;

// Polls until a descriptor is ready or the deadline passes. The calling
// thread's forced-stop descriptor is watched too; once it is set the poll
// only looks and never blocks.
static int PollFds(std::vector<pollfd>& fds, DWORD ms, uint64_t deadline) {
    const int stopFd = CurrentStopFd();
    // Goes last so that the caller's entries keep their indexes, and is popped before returning
    // because callers poll the same vector again.
    if (stopFd >= 0) fds.push_back(pollfd{stopFd, POLLIN, 0});
    int r;
    bool stopped;
    for (;;) {
        for (auto& p : fds) p.revents = 0;
        stopped = IsCurrentStopForced();
        const int timeout = stopped ? 0 : PollTimeout(ms, deadline);
        r = poll(fds.data(), fds.size(), timeout);
        if (r < 0 && errno == EINTR) continue;
        // PollTimeout caps a single poll at INT_MAX ms, so in a longer wait a poll can time out
        // before the deadline and has to be repeated.
        if (r == 0 && !stopped && timeout != 0 && ms != INFINITE && MonotonicMs() < deadline) continue;
        break;
    }
    if (stopFd >= 0) {
        if (fds.back().revents) {
            stopped = true;
            // The stop descriptor is no result for the caller. If it alone was ready, r drops from
            // 1 to 0 and the call gives kPollStopped; with one event ready too, r drops from 2 to
            // 1 and the event is still reported.
            --r;
        }
        fds.pop_back();
    }
    if (r == 0 && stopped) return kPollStopped;
    return r;
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD ms) {
    if (count == 0 || !handles) return WAIT_FAILED;
    std::vector<pollfd> fds(count);
    for (DWORD i = 0; i < count; ++i) {
        int fd = WaitableFd(handles[i]);
        if (fd < 0) return WAIT_FAILED;
        fds[i] = pollfd{fd, POLLIN, 0};
    }
    const uint64_t deadline = WaitDeadline(ms);
    if (waitAll) {
        // All at once: poll only those not ready yet, then check the whole set.
        for (;;) {
            std::vector<pollfd> pending;
            for (DWORD i = 0; i < count; ++i) {
                Event* e = AsEvent(handles[i]);
                // A thread's done flag is set before its descriptor is signalled, so a thread that
                // poll() reported is found ready on the next pass.
                bool ready = e ? IsSet(e) : IsThreadDone(handles[i]);
                if (!ready) pending.push_back(fds[i]);
            }
            if (pending.empty()) {
                for (DWORD i = 0; i < count; ++i) {
                    Event* e = AsEvent(handles[i]);
                    if (e && !e->manual) TryConsume(e);
                }
                return WAIT_OBJECT_0;
            }
            int r = PollFds(pending, ms, deadline);
            if (r < 0) return WAIT_FAILED;
            if (r == 0) return WAIT_TIMEOUT;
        }
    }
    for (;;) {
        int r = PollFds(fds, ms, deadline);
        if (r < 0) return WAIT_FAILED;
        if (r == 0) return WAIT_TIMEOUT;
        for (DWORD i = 0; i < count; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLERR | POLLHUP))) continue;
            Event* e = AsEvent(handles[i]);
            // Manual events and ended threads stay signalled, so nothing is consumed for them.
            // With handles 0 and 2 both ready, 0 is returned and 2 keeps its signal for a later
            // wait.
            if (!e || e->manual || TryConsume(e)) return WAIT_OBJECT_0 + i;
        }
        // Another waiter took an auto-reset signal; wait again for the rest of the time.
    }
}

DWORD WaitForSingleObject(HANDLE h, DWORD ms) { return WaitForMultipleObjects(1, &h, FALSE, ms); }

BOOL CloseHandle(HANDLE h) {
    if (!h) return FALSE;
    if (Event* e = AsEvent(h)) {
        delete e;
        return TRUE;
    }
    return CloseThreadHandle(h) ? TRUE : FALSE;
}
