#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <new>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/process.h"
#include "talvane/talvane_test.h"

namespace {
constexpr size_t kSessionSize = 40;
constexpr size_t kAddressChars = 79;
constexpr int kMaxItems = 1 << 20;
// Ids in a range no user-space address uses.
constexpr uintptr_t kHandleBase = static_cast<uintptr_t>(0x7A1Aull << 48);

struct Record {
    int a = 0, d = 0;
    std::vector<uint8_t> bytes;
};

struct Sub {
    uintptr_t id = 0;
    int kind = 0;
    std::mutex lock;
    std::condition_variable cv;
    std::string address;
    unsigned short port = 0;
    std::string session;
    FUNSubsDataCB fn = nullptr;
    void* user = nullptr;
    std::unique_ptr<SubsDevItem[]> created;
    std::vector<SubsDevItem> devices;
    bool haveDevices = false, lastNull = false;
    int deviceCalls = 0;
    std::deque<Record> queue;
    bool started = false, delivering = false;
    unsigned generation = 0;  // a stop moves it on; a worker of an older one ends
    std::thread worker;
};

struct Call {
    std::string name;
    void* handle;
};

struct Engine {
    std::mutex lock;
    std::map<uintptr_t, std::shared_ptr<Sub>> subs;
    uintptr_t nextId = 1;
    std::vector<Call> calls;
    std::map<std::string, int> results;
    int initCount = 0, unInitCount = 0, lastMode = -1, sessionCount = 0;
    char session[kSessionSize] = {};
};

// Delivery threads use it until the process has gone: it has no destructor
// that exit runs (platform/process.h).
LeftAtExit<Engine> g_engine;
thread_local bool t_layerThread = false;

Engine& E() { return *g_engine; }

// Records the call; a chosen non-zero result replaces the call.
int Enter(const char* name, void* handle) {
    Engine& e = E();
    std::lock_guard<std::mutex> g(e.lock);
    e.calls.push_back(Call{name, handle});
    auto it = e.results.find(name);
    return it == e.results.end() ? 0 : it->second;
}

std::shared_ptr<Sub> Find(const void* handle) {
    Engine& e = E();
    std::lock_guard<std::mutex> g(e.lock);
    auto it = e.subs.find(reinterpret_cast<uintptr_t>(handle));
    return it == e.subs.end() ? nullptr : it->second;
}

void Copy(char* out, int size, const std::string& text) {
    if (!out || size <= 0) return;
    std::snprintf(out, static_cast<size_t>(size), "%s", text.c_str());
}

void Deliver(std::shared_ptr<Sub> s, unsigned generation) {
    t_layerThread = true;
    std::unique_lock<std::mutex> g(s->lock);
    for (;;) {
        s->cv.wait(g, [&] { return s->generation != generation || !s->queue.empty(); });
        if (s->generation != generation) break;
        Record r = std::move(s->queue.front());
        s->queue.pop_front();
        const FUNSubsDataCB fn = s->fn;
        void* user = s->user;
        s->delivering = true;
        g.unlock();
        if (fn) fn(r.a, r.bytes.data(), static_cast<int>(r.bytes.size()), r.d, user);
        g.lock();
        s->delivering = false;
        s->cv.notify_all();
    }
}

// 1 when not started. Joins the worker unless called on it.
int Stop(Sub& s) {
    std::thread worker;
    {
        std::lock_guard<std::mutex> g(s.lock);
        if (!s.started) return 1;
        s.started = false;
        ++s.generation;
        s.queue.clear();
        worker = std::move(s.worker);
        s.cv.notify_all();
    }
    if (!worker.joinable()) return 0;
    if (worker.get_id() == std::this_thread::get_id())
        worker.detach();  // ends after the delivery it runs now
    else
        worker.join();
    std::lock_guard<std::mutex> g(s.lock);
    s.delivering = false;
    s.cv.notify_all();
    return 0;
}

void CloseAll() {
    std::map<uintptr_t, std::shared_ptr<Sub>> subs;
    {
        Engine& e = E();
        std::lock_guard<std::mutex> g(e.lock);
        subs.swap(e.subs);
    }
    for (auto& kv : subs) Stop(*kv.second);
}
}  // namespace

TALVANE_API int TALVANE_Initialize(int mode) {
    WatchProcessExit();
    Enter("Initialize", nullptr);
    Engine& e = E();
    std::lock_guard<std::mutex> g(e.lock);
    ++e.initCount;
    e.lastMode = mode;
    return 0;
}

TALVANE_API int TALVANE_UnInitialize() {
    Enter("UnInitialize", nullptr);
    CloseAll();
    Engine& e = E();
    std::lock_guard<std::mutex> g(e.lock);
    ++e.unInitCount;
    return 0;
}

TALVANE_API int TALVANE_SetSession(const char* session) {
    Enter("SetSession", nullptr);
    Engine& e = E();
    std::lock_guard<std::mutex> g(e.lock);
    ++e.sessionCount;
    std::snprintf(e.session, sizeof e.session, "%s", session ? session : "");
    for (auto& kv : e.subs) {
        std::lock_guard<std::mutex> sg(kv.second->lock);
        kv.second->session = e.session;
    }
    return 0;
}

TALVANE_API int TALVANE_OpenSubscribe(void** handle, int kind) {
    if (int r = Enter("OpenSubscribe", nullptr)) return r;
    if (!handle) return 1;
    auto s = std::make_shared<Sub>();
    s->kind = kind;
    Engine& e = E();
    std::lock_guard<std::mutex> g(e.lock);
    s->id = kHandleBase + e.nextId++;
    s->session = e.session;
    e.subs[s->id] = s;
    *handle = reinterpret_cast<void*>(s->id);
    return 0;
}

TALVANE_API int TALVANE_SetSubsServer(void* handle, const char* address, unsigned short port) {
    if (int r = Enter("SetSubsServer", handle)) return r;
    auto s = Find(handle);
    if (!s) return 1;
    std::lock_guard<std::mutex> g(s->lock);
    s->address = address ? std::string(address).substr(0, kAddressChars) : std::string();
    s->port = port;
    return 0;
}

TALVANE_API int TALVANE_SetSubsDataCB(void* handle, void* user, FUNSubsDataCB fn) {
    if (int r = Enter("SetSubsDataCB", handle)) return r;
    auto s = Find(handle);
    if (!s) return 1;
    std::lock_guard<std::mutex> g(s->lock);
    s->fn = fn;
    s->user = user;
    return 0;
}

TALVANE_API int TALVANE_CreateDevInfo(void* handle, SubsDevItem** items, int count) {
    if (int r = Enter("CreateDevInfo", handle)) return r;
    auto s = Find(handle);
    if (!s || !items || count < 1 || count > kMaxItems) return 1;
    std::unique_ptr<SubsDevItem[]> array(new (std::nothrow) SubsDevItem[static_cast<size_t>(count)]());
    if (!array) return 1;
    std::lock_guard<std::mutex> g(s->lock);
    s->created = std::move(array);
    *items = s->created.get();
    return 0;
}

TALVANE_API int TALVANE_SetSubsDevice(void* handle, const SubsDevItem* items, int count) {
    if (int r = Enter("SetSubsDevice", handle)) return r;
    auto s = Find(handle);
    if (!s || count < 0 || count > kMaxItems || (count > 0 && !items)) return 1;
    std::vector<SubsDevItem> copy(items ? items : static_cast<const SubsDevItem*>(nullptr),
                                  items ? items + count : static_cast<const SubsDevItem*>(nullptr));
    std::lock_guard<std::mutex> g(s->lock);
    s->devices.swap(copy);
    s->haveDevices = true;
    s->lastNull = items == nullptr;
    ++s->deviceCalls;
    return 0;
}

TALVANE_API int TALVANE_StartWork(void* handle) {
    if (int r = Enter("StartWork", handle)) return r;
    auto s = Find(handle);
    if (!s) return 1;
    std::lock_guard<std::mutex> g(s->lock);
    if (s->started) return 1;
    s->started = true;
    s->worker = std::thread(Deliver, s, s->generation);
    return 0;
}

TALVANE_API int TALVANE_StopWork(void* handle) {
    if (int r = Enter("StopWork", handle)) return r;
    auto s = Find(handle);
    return s ? Stop(*s) : 1;
}

TALVANE_API int TALVANE_CloseSubscribe(void* handle) {
    if (int r = Enter("CloseSubscribe", handle)) return r;
    std::shared_ptr<Sub> s;
    {
        Engine& e = E();
        std::lock_guard<std::mutex> g(e.lock);
        auto it = e.subs.find(reinterpret_cast<uintptr_t>(handle));
        if (it == e.subs.end()) return 1;
        s = std::move(it->second);
        e.subs.erase(it);
    }
    Stop(*s);
    return 0;
}

TALVANE_API int TALVANE_TestInitCount() {
    Engine& e = E();
    std::lock_guard<std::mutex> g(e.lock);
    return e.initCount;
}

TALVANE_API int TALVANE_TestUnInitCount() {
    Engine& e = E();
    std::lock_guard<std::mutex> g(e.lock);
    return e.unInitCount;
}

TALVANE_API int TALVANE_TestLastInitMode() {
    Engine& e = E();
    std::lock_guard<std::mutex> g(e.lock);
    return e.lastMode;
}

TALVANE_API int TALVANE_TestSessionCount() {
    Engine& e = E();
    std::lock_guard<std::mutex> g(e.lock);
    return e.sessionCount;
}

TALVANE_API void TALVANE_TestGetSession(char* out, int size) {
    Engine& e = E();
    std::lock_guard<std::mutex> g(e.lock);
    Copy(out, size, e.session);
}

TALVANE_API void TALVANE_TestReset() {
    CloseAll();
    Engine& e = E();
    std::lock_guard<std::mutex> g(e.lock);
    e.initCount = e.unInitCount = e.sessionCount = 0;
    e.lastMode = -1;
    e.session[0] = 0;
    e.calls.clear();
    e.results.clear();
}

TALVANE_API int TALVANE_TestInject(void* handle, int a, const void* data, int length, int d) {
    auto s = Find(handle);
    if (!s || length < 0 || (length > 0 && !data)) return 1;
    Record r;
    r.a = a;
    r.d = d;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (length > 0) r.bytes.assign(p, p + length);
    std::lock_guard<std::mutex> g(s->lock);
    if (!s->started) return 1;
    s->queue.push_back(std::move(r));
    s->cv.notify_all();
    return 0;
}

TALVANE_API int TALVANE_TestWaitDelivered(void* handle, int ms) {
    auto s = Find(handle);
    if (!s) return 1;
    std::unique_lock<std::mutex> g(s->lock);
    const bool idle = s->cv.wait_for(g, std::chrono::milliseconds(ms < 0 ? 0 : ms),
                                     [&] { return s->queue.empty() && !s->delivering; });
    return idle ? 0 : 1;
}

TALVANE_API int TALVANE_TestOnLayerThread() { return t_layerThread ? 1 : 0; }

TALVANE_API int TALVANE_TestOpenCount() {
    Engine& e = E();
    std::lock_guard<std::mutex> g(e.lock);
    return static_cast<int>(e.subs.size());
}

TALVANE_API int TALVANE_TestGetKind(void* handle) {
    auto s = Find(handle);
    return s ? s->kind : -1;
}

TALVANE_API int TALVANE_TestGetServer(void* handle, char* address, int size, unsigned short* port) {
    auto s = Find(handle);
    if (!s) return 1;
    std::lock_guard<std::mutex> g(s->lock);
    Copy(address, size, s->address);
    if (port) *port = s->port;
    return 0;
}

TALVANE_API int TALVANE_TestGetSubsSession(void* handle, char* out, int size) {
    auto s = Find(handle);
    if (!s) return 1;
    std::lock_guard<std::mutex> g(s->lock);
    Copy(out, size, s->session);
    return 0;
}

TALVANE_API int TALVANE_TestGetDevices(void* handle, SubsDevItem* out, int max, int* calls, int* wasNull) {
    auto s = Find(handle);
    if (!s) return -1;
    std::lock_guard<std::mutex> g(s->lock);
    if (calls) *calls = s->deviceCalls;
    if (wasNull) *wasNull = s->lastNull ? 1 : 0;
    if (!s->haveDevices) return -1;
    const int n = static_cast<int>(s->devices.size());
    if (out)
        for (int i = 0; i < n && i < max; ++i) out[i] = s->devices[static_cast<size_t>(i)];
    return n;
}

TALVANE_API int TALVANE_TestCallCount() {
    Engine& e = E();
    std::lock_guard<std::mutex> g(e.lock);
    return static_cast<int>(e.calls.size());
}

TALVANE_API int TALVANE_TestGetCall(int index, char* name, int size, void** handle) {
    Engine& e = E();
    std::lock_guard<std::mutex> g(e.lock);
    if (index < 0 || static_cast<size_t>(index) >= e.calls.size()) return 1;
    const Call& c = e.calls[static_cast<size_t>(index)];
    Copy(name, size, c.name);
    if (handle) *handle = c.handle;
    return 0;
}

TALVANE_API void TALVANE_TestSetResult(const char* name, int result) {
    if (!name) return;
    Engine& e = E();
    std::lock_guard<std::mutex> g(e.lock);
    if (result == 0)
        e.results.erase(name);
    else
        e.results[name] = result;
}

// dlclose: ends what still runs and frees the engine. At exit delivery
// threads may still run: all of it is left to the operating system.
__attribute__((destructor)) static void TalvaneUnload() {
    if (IsProcessExiting()) return;
    CloseAll();
    g_engine.Destroy();
}
