// Thread pool on std::thread. One process-wide lock guards every pool's
// queue and the object table: the work done under it is a few pointer moves
// per pass, and one lock makes removal from any thread simple to get right.
#include "skennow/skennow.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/debug.h"
#include "platform/process.h"
#include "platform/time.h"

namespace {

using Clock = std::chrono::steady_clock;

// How late a due entry may be before a second worker is woken for it.
constexpr std::chrono::milliseconds kBacklog{1};

struct Pool;
struct Entry;
using ReadyQueue = std::multimap<Clock::time_point, Entry*>;

// Bookkeeping of one registered object; lives apart from the object so the
// object may be deleted while its entry is still being retired.
struct Entry {
    CSkennowTask* object = nullptr;
    Pool* pool = nullptr;
    Clock::time_point due;
    Clock::duration pace = std::chrono::milliseconds(SKENNOW_PASS_MS);  // from one pass to the next
    ReadyQueue::iterator slot;
    ReadyQueue::node_type node;  // the queue's node while not queued: a pass allocates nothing
    bool queued = false;
    bool running = false;
    bool removed = false;
    bool woken = false;  // woken during its Run: it runs again at once
    int waiters = 0;  // threads in SKENNOW_DelTPThread waiting for this Run
};

// One worker at a time (the timer) sleeps until the first entry is due; the
// others sleep untimed until they are needed, so that a due entry wakes one
// thread, not all of them.
struct Pool {
    ReadyQueue ready;  // by due time; equal times keep FIFO order
    std::condition_variable wake;   // the workers that are not the timer
    std::condition_variable timer;  // the timer
    bool timerTaken = false;
    Clock::time_point timerDue;
    std::vector<std::thread> threads;
    bool stopping = false;
    // Passes fall on one tick per pool (every SKENNOW_PASS_MS from here): the
    // objects due at a tick run one after another in one wake-up of the pool,
    // not one wake-up each.
    const Clock::time_point epoch = Clock::now();

    // The first tick at or after `t`.
    Clock::time_point TickAtOrAfter(Clock::time_point t) const {
        const Clock::duration pass = std::chrono::milliseconds(SKENNOW_PASS_MS);
        if (t <= epoch) return epoch;
        return epoch + ((t - epoch + pass - Clock::duration(1)) / pass) * pass;
    }
};

// Workers use what follows until the process has gone: none of it may have
// a destructor that exit runs (platform/process.h).
std::mutex g_lock;
LeftAtExit<std::condition_variable> g_runEnded;  // some entry's Run returned
LeftAtExit<std::unordered_map<CSkennowTask*, Entry*>> g_objects;
LeftAtExit<std::set<std::shared_ptr<Pool>>> g_pools;

thread_local Entry* t_current = nullptr;  // the entry whose Run this thread is in

void Log(const char* text) { OutputDebugStringA(text); }

std::shared_ptr<Pool> FindPool(HSKENNOW handle) {
    for (const auto& p : *g_pools)
        if (p.get() == handle) return p;
    return nullptr;
}

// Under g_lock. Wakes the timer when the entry is due before it, else a
// worker when nobody watches the queue (`byWorker`: the caller is a worker
// about to look at the queue itself).
void Enqueue(Pool& pool, Entry* e, Clock::time_point due, bool byWorker = false) {
    e->due = due;
    if (e->node) {
        e->node.key() = due;
        e->slot = pool.ready.insert(std::move(e->node));
    } else {
        e->slot = pool.ready.emplace(due, e);
    }
    e->queued = true;
    if (pool.timerTaken) {
        if (due < pool.timerDue) pool.timer.notify_one();
    } else if (!byWorker) {
        pool.wake.notify_one();
    }
}

void Dequeue(Entry* e) {
    if (e->queued) {
        e->node = e->pool->ready.extract(e->slot);
        e->queued = false;
    }
}

// Under g_lock: the entry's pass moved to `due` when it waits for a later one.
void Advance(Entry* e, Clock::time_point due) {
    if (!e->queued || e->due <= due) return;
    Dequeue(e);
    Enqueue(*e->pool, e, due);
}

// The tick test offset moved (tests jump long waits): every waiting object
// runs at once and looks at the tick again.
void OnTickJump() {
    std::lock_guard<std::mutex> lk(g_lock);
    const Clock::time_point now = Clock::now();
    for (auto& kv : *g_objects)
        if (!kv.second->removed) Advance(kv.second, now);
}

void Retire(Entry* e) {
    auto it = g_objects->find(e->object);
    if (it != g_objects->end() && it->second == e) g_objects->erase(it);
    delete e;
}

void Worker(std::shared_ptr<Pool> pool) {
    pthread_setname_np(pthread_self(), "skennow");  // for per-thread CPU figures
    std::unique_lock<std::mutex> lk(g_lock);
    while (!pool->stopping) {
        if (pool->ready.empty()) {
            pool->wake.wait(lk);
            continue;
        }
        auto first = pool->ready.begin();
        Clock::time_point now = Clock::now();
        if (first->first > now) {
            if (pool->timerTaken) {
                pool->wake.wait(lk);
                continue;
            }
            // The due time is kept: the entry may leave the queue while this
            // thread waits.
            pool->timerTaken = true;
            pool->timerDue = first->first;
            pool->timer.wait_until(lk, pool->timerDue);
            pool->timerTaken = false;
            continue;
        }
        Entry* e = first->second;
        e->node = pool->ready.extract(first);
        e->queued = false;
        e->running = true;
        e->woken = false;
        // Runs are short: this thread takes what is due after this Run (the
        // objects of one tick run in one wake-up); another worker is woken
        // only for a backlog, an entry left waiting past its tick by
        // kBacklog already.
        if (!pool->timerTaken && !pool->ready.empty() && pool->ready.begin()->first + kBacklog <= now)
            pool->wake.notify_one();
        lk.unlock();

        t_current = e;
        e->object->Run();
        t_current = nullptr;

        lk.lock();
        e->running = false;
        if (e->removed) {
            // Removed during its Run: the object may be gone already.
            if (e->waiters == 0) Retire(e);
            g_runEnded->notify_all();
        } else if (pool->stopping) {
            g_runEnded->notify_all();
        } else if (e->woken) {
            // Work came for it during the Run.
            e->woken = false;
            Enqueue(*pool, e, now, true);
        } else {
            // The tick a pace after the one this pass was due at; one that
            // came late (a slow Run, a busy machine) takes the next tick to come.
            Clock::time_point next = std::max(e->due + e->pace, now);
            Enqueue(*pool, e, pool->TickAtOrAfter(next), true);
        }
    }
}

}  // namespace

SKENNOW_API int SKENNOW_Initialize() { return 0; }

SKENNOW_API HSKENNOW SKENNOW_StartSkennow(unsigned threads) {
    WatchProcessExit();
    SetTickTestOffsetListener(OnTickJump);
    if (threads == 0) {
        Log("SKENNOW_StartSkennow: 0 threads asked, starting 1");
        threads = 1;
    }
    auto pool = std::make_shared<Pool>();
    std::lock_guard<std::mutex> lk(g_lock);
    for (unsigned i = 0; i < threads; ++i) {
        try {
            pool->threads.emplace_back(Worker, pool);
        } catch (const std::exception&) {
            char line[96];
            std::snprintf(line, sizeof line, "SKENNOW_StartSkennow: thread %u of %u could not start", i + 1, threads);
            Log(line);
            break;
        }
    }
    if (pool->threads.empty()) return nullptr;
    g_pools->insert(pool);
    return pool.get();
}

SKENNOW_API int SKENNOW_AddTPThread(HSKENNOW handle, CSkennowTask* object) {
    if (!object) return 1;
    std::lock_guard<std::mutex> lk(g_lock);
    std::shared_ptr<Pool> pool = FindPool(handle);
    if (!pool || pool->stopping) return 1;
    if (g_objects->count(object)) return 1;
    Entry* e = new Entry;
    e->object = object;
    e->pool = pool.get();
    g_objects->emplace(object, e);
    Enqueue(*pool, e, Clock::now());
    return 0;
}

SKENNOW_API int SKENNOW_DelTPThread(CSkennowTask* object) {
    std::unique_lock<std::mutex> lk(g_lock);
    auto it = g_objects->find(object);
    if (it == g_objects->end()) return 1;
    Entry* e = it->second;
    if (e == t_current) {
        // Inside its own Run: it is never called again; the worker retires
        // the entry once this Run has returned.
        e->removed = true;
        return 0;
    }
    if (!e->running) {
        Dequeue(e);
        Retire(e);
        return 0;
    }
    e->removed = true;
    ++e->waiters;
    g_runEnded->wait(lk, [e] { return !e->running; });
    if (--e->waiters == 0) Retire(e);
    return 0;
}

SKENNOW_API int SKENNOW_WakeTPThread(CSkennowTask* object) {
    std::lock_guard<std::mutex> lk(g_lock);
    auto it = g_objects->find(object);
    if (it == g_objects->end() || it->second->removed) return 1;
    Entry* e = it->second;
    if (e->running)
        e->woken = true;
    else
        Advance(e, Clock::now());
    return 0;
}

SKENNOW_API int SKENNOW_PaceTPThread(CSkennowTask* object, unsigned ms) {
    ms = std::min(std::max(ms, static_cast<unsigned>(SKENNOW_PASS_MS)), SKENNOW_MAX_PACE_MS);
    std::lock_guard<std::mutex> lk(g_lock);
    auto it = g_objects->find(object);
    if (it == g_objects->end() || it->second->removed) return 1;
    Entry* e = it->second;
    e->pace = std::chrono::milliseconds(ms);
    if (!e->running) Advance(e, e->pool->TickAtOrAfter(Clock::now() + e->pace));
    return 0;
}

SKENNOW_API int SKENNOW_StopSkennow(HSKENNOW handle) {
    std::vector<std::thread> threads;
    {
        std::unique_lock<std::mutex> lk(g_lock);
        std::shared_ptr<Pool> pool = FindPool(handle);
        if (!pool) return 1;
        pool->stopping = true;
        pool->wake.notify_all();
        pool->timer.notify_all();
        g_pools->erase(pool);
        Pool* p = pool.get();
        // Wait for Runs under way, except the one this thread may be in.
        g_runEnded->wait(lk, [p] {
            for (const auto& kv : *g_objects)
                if (kv.second->pool == p && kv.second->running && kv.second != t_current) return false;
            return true;
        });
        for (auto i = g_objects->begin(); i != g_objects->end();) {
            Entry* e = i->second;
            if (e->pool == p && e->waiters == 0 && !e->running) {
                i = g_objects->erase(i);
                delete e;
            } else {
                if (e->pool == p) e->removed = true;  // retired when its Run returns
                ++i;
            }
        }
        p->ready.clear();
        threads.swap(p->threads);
    }
    for (auto& t : threads) {
        if (t.get_id() == std::this_thread::get_id())
            t.detach();  // this worker ends once its Run returns
        else
            t.join();
    }
    return 0;
}

SKENNOW_API int SKENNOW_UnInitialize() {
    std::vector<HSKENNOW> pools;
    {
        std::lock_guard<std::mutex> lk(g_lock);
        for (const auto& p : *g_pools) pools.push_back(p.get());
    }
    for (HSKENNOW p : pools) SKENNOW_StopSkennow(p);
    return 0;
}

// dlclose: stops the pools still running and frees the statics. At exit the
// workers may still run: all of it is left to the operating system.
__attribute__((destructor)) static void SkennowUnload() {
    if (IsProcessExiting()) return;
    SetTickTestOffsetListener(nullptr);
    SKENNOW_UnInitialize();
    {
        std::lock_guard<std::mutex> lk(g_lock);
        for (auto& kv : *g_objects) delete kv.second;
        g_objects->clear();
    }
    g_pools.Destroy();
    g_objects.Destroy();
    g_runEnded.Destroy();
}
