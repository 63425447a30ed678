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
#include <exception>

#include "platform/debug.h"
#include "platform/sync.h"
#include "platform/thread_internal.h"
#include "platform/time.h"

namespace winport {

static constexpr uint32_t kThreadMagic = 0x54485244;  // "THRD"

struct ThreadObj : HandleObject {
    pthread_t tid{};
    DWORD sysId = 0;
    LPTHREAD_START_ROUTINE fn = nullptr;
    void* arg = nullptr;
    int doneFd = -1;
    std::atomic<bool> done{false};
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
    }
    void Unref() {
        if (--refs == 0) delete this;
    }
};

static ThreadObj* AsThread(HANDLE h) {
    auto* o = static_cast<HandleObject*>(h);
    if (!o || o->kind != kThreadMagic) return nullptr;
    return static_cast<ThreadObj*>(o);
}

// Marks the thread ended on every way out, the forced unwind included.
struct DoneGuard {
    ThreadObj* t;
    DWORD code = 0xFFFFFFFFu;
    ~DoneGuard() {
        // A stop that came after the body's last wait must not act at the
        // write below: an unwind out of a destructor ends the process.
        pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
        t->exitCode = code;
        t->done = true;
        uint64_t one = 1;
        ssize_t r = write(t->doneFd, &one, sizeof one);
        (void)r;
        t->Unref();
    }
};

static void* Trampoline(void* p) {
    auto* t = static_cast<ThreadObj*>(p);
    pthread_setcanceltype(PTHREAD_CANCEL_DEFERRED, nullptr);
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
    t->sysId = static_cast<DWORD>(syscall(SYS_gettid));
    sem_post(&t->started);
    DoneGuard guard{t};
    // Only ordinary exceptions are caught: the unwind of a cancellation must
    // pass through untouched.
    try {
        guard.code = t->fn(t->arg);
    } catch (const std::exception&) {
        guard.code = 0xFFFFFFFFu;
        OutputDebugStringA("winport: thread ended by an exception\n");
    }
    return nullptr;
}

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
    if (t->done && !pthread_equal(t->tid, pthread_self())) {
        pthread_join(t->tid, nullptr);
    } else {
        pthread_detach(t->tid);
    }
    t->Unref();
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
    if (t->doneFd < 0) {
        delete t;
        return nullptr;
    }
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    if (stackSize) pthread_attr_setstacksize(&attr, stackSize < 65536 ? 65536 : stackSize);
    int rc = pthread_create(&t->tid, &attr, Trampoline, t);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete t;
        return nullptr;
    }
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
    pthread_cancel(t->tid);
    if (WaitForSingleObject(h, joinMs) == WAIT_OBJECT_0) return TRUE;
    OutputDebugStringA("winport: a cancelled thread did not end in time; it is left to end on its own\n");
    return FALSE;
}

void Sleep(DWORD ms) {
    if (ms == INFINITE) {
        CancelPoint cancelHere;
        for (;;) pause();
    }
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>((ms % 1000) * 1000000L)};
    CancelPoint cancelHere;
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}
