/*
 * Runs each thread around a reference-counted object with two eventfds, one readable once the body
 * has ended and one readable once a stop is forced. CreateThread passes the object to Trampoline,
 * which runs the body, publishes the exit code and drops the thread's reference; closing the
 * handle drops the other, and the last one out frees the object. StopThreadForcibly kills nothing:
 * it sets a flag and signals the stop descriptor, which Sleep and the layer's waits find through
 * t_self, and then waits for the end.
 */
#include "platform/thread.h"

#include <poll.h>
#include <pthread.h>
#include <semaphore.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>

#include "platform/debug.h"
#include "platform/sync.h"
#include "platform/thread_internal.h"
#include "platform/time.h"

namespace winport {

static constexpr uint32_t kThreadMagic = 0x54485244;  // "THRD"
static constexpr DWORD kStoppedExitCode = 0xFFFFFFFFu;

struct ThreadObj : HandleObject {
    pthread_t tid{};
    DWORD sysId = 0;
    LPTHREAD_START_ROUTINE fn = nullptr;
    void* arg = nullptr;
    int doneFd = -1;
    int stopFd = -1;  // set once, never cleared, on a forced stop
    std::atomic<bool> done{false};
    std::atomic<bool> forced{false};
    std::atomic<DWORD> exitCode{STILL_ACTIVE};
    std::atomic<int> refs{2};  // the handle and the running thread
    std::atomic<bool> released{false};
    sem_t started;
    ThreadObj() {
        kind = kThreadMagic;
        sem_init(&started, 0, 0);
    }
    ~ThreadObj() override {
        sem_destroy(&started);
        if (doneFd >= 0) close(doneFd);
        if (stopFd >= 0) close(stopFd);
    }
    void Unref() {
        if (--refs == 0) delete this;
    }
};

static thread_local ThreadObj* t_self = nullptr;

static ThreadObj* AsThread(HANDLE h) {
    auto* o = static_cast<HandleObject*>(h);
    if (!o || o->kind != kThreadMagic) return nullptr;
    return static_cast<ThreadObj*>(o);
}

static void Signal(int fd) {
    uint64_t one = 1;
    ssize_t r = write(fd, &one, sizeof one);
    (void)r;
}

static void* Trampoline(void* p) {
    auto* t = static_cast<ThreadObj*>(p);
    // Has to be stored before sem_post, since CreateThread reads sysId as soon as the semaphore
    // lets it go.
    t->sysId = static_cast<DWORD>(syscall(SYS_gettid));
    t_self = t;
    sem_post(&t->started);
    DWORD code = kStoppedExitCode;
    try {
        code = t->fn(t->arg);
    } catch (...) {
        OutputDebugStringA("winport: thread ended by an exception\n");
    }
    // A stopped thread ends with the stop's code, as a terminated one would.
    t->exitCode = t->forced ? kStoppedExitCode : code;
    // The order matters: exitCode is stored before done, so whoever sees done reads the final
    // code, and done is stored before the signal, so a woken waiter finds it true. Unref comes
    // last because it may free the object.
    t->done = true;
    Signal(t->doneFd);
    t_self = nullptr;
    t->Unref();
    return nullptr;
}

int CurrentStopFd() { return t_self ? t_self->stopFd : -1; }

bool IsCurrentStopForced() { return t_self && t_self->forced; }

int WaitableFd(HANDLE h) {
    if (ThreadObj* t = AsThread(h)) return t->doneFd;
    return GetEventFd(h);
}

bool IsThreadDone(HANDLE h) {
    ThreadObj* t = AsThread(h);
    return t && t->done;
}

bool CloseThreadHandle(HANDLE h) {
    ThreadObj* t = AsThread(h);
    if (!t || t->released.exchange(true)) return false;
    // An ended thread can be joined with hardly any delay. A running one, or one closing its own
    // handle, is detached instead, so the close neither blocks nor joins itself; pthreads then
    // reclaims it when it ends.
    if (t->done && !pthread_equal(t->tid, pthread_self())) {
        pthread_join(t->tid, nullptr);
    } else {
        pthread_detach(t->tid);
    }
    t->Unref();
    return true;
}

// A join: watches only the end of the thread, whatever the caller's state.
static bool WaitDone(ThreadObj* t, DWORD ms) {
    const uint64_t deadline = WaitDeadline(ms);
    pollfd p{t->doneFd, POLLIN, 0};
    while (!t->done) {
        const int timeout = PollTimeout(ms, deadline);
        // With ms 0 the first pass ends here, so the call just reports the present state.
        if (timeout == 0) return t->done;
        p.revents = 0;
        if (poll(&p, 1, timeout) < 0 && errno != EINTR) return t->done;
    }
    return true;
}

}  // namespace winport

using namespace winport;

HANDLE CreateThread(void*, size_t stackSize, LPTHREAD_START_ROUTINE fn, void* arg, DWORD, DWORD* threadId) {
    if (!fn) return nullptr;
    auto* t = new ThreadObj;
    t->fn = fn;
    t->arg = arg;
    t->doneFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    t->stopFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (t->doneFd < 0 || t->stopFd < 0) {
        // No thread has taken its reference yet, so the object is deleted directly; Unref would
        // merely bring the count from 2 to 1.
        delete t;
        return nullptr;
    }
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // Zero keeps the pthread default, and a small request such as 4096 is raised to 65536.
    if (stackSize) pthread_attr_setstacksize(&attr, stackSize < 65536 ? 65536 : stackSize);
    int rc = pthread_create(&t->tid, &attr, Trampoline, t);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete t;
        return nullptr;
    }
    // The body may already be over when this returns; the handle's reference still keeps t valid
    // for reading sysId.
    while (sem_wait(&t->started) != 0 && errno == EINTR) {
    }
    if (threadId) *threadId = t->sysId;
    return t;
}

BOOL GetExitCodeThread(HANDLE h, DWORD* code) {
    ThreadObj* t = AsThread(h);
    if (!t || !code) return FALSE;
    *code = t->done ? t->exitCode.load() : STILL_ACTIVE;
    return TRUE;
}

DWORD GetCurrentThreadId() { return static_cast<DWORD>(syscall(SYS_gettid)); }

bool IsCurrentThread(HANDLE h) {
    ThreadObj* t = AsThread(h);
    return t && pthread_equal(t->tid, pthread_self());
}

BOOL StopThreadForcibly(HANDLE h, DWORD joinMs) {
    ThreadObj* t = AsThread(h);
    if (!t) return FALSE;
    if (t->done) return TRUE;
    if (pthread_equal(t->tid, pthread_self())) return FALSE;
    // The flag is set first, so a thread woken by the descriptor already finds itself stopped. The
    // exchange keeps a repeated stop from signalling again.
    if (!t->forced.exchange(true)) Signal(t->stopFd);
    return WaitDone(t, joinMs) ? TRUE : FALSE;
}

bool IsThreadStopForced() { return IsCurrentStopForced(); }

void Sleep(DWORD ms) {
    const int stopFd = CurrentStopFd();
    if (stopFd < 0) {
        if (ms == INFINITE) {
            for (;;) pause();
        }
        timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>((ms % 1000) * 1000000L)};
        // nanosleep writes the unslept rest back into ts, so an interrupted sleep goes on with
        // what is left instead of starting over.
        while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
        }
        return;
    }
    // A thread of this layer sleeps on its stop descriptor, so a forced stop wakes it.
    const uint64_t deadline = WaitDeadline(ms);
    pollfd p{stopFd, POLLIN, 0};
    while (!IsCurrentStopForced()) {
        const int timeout = PollTimeout(ms, deadline);
        if (timeout == 0) return;
        p.revents = 0;
        if (poll(&p, 1, timeout) < 0 && errno != EINTR) return;
    }
}
