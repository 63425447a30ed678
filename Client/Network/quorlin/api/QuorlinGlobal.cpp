#include "api/QuorlinGlobal.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "base/LogWriter.h"
#include "base/ModuleFile.h"

namespace {
// Constant-initialised: the load hook may run before dynamic initialisers.
std::atomic<int> g_recntCount{2};
CModuleFile g_moduleFile;
std::mutex g_control;
thread_local bool t_worker = false;
}  // namespace

CQuorlinControl::CQuorlinControl() : m_locked(!t_worker) {
    if (m_locked) g_control.lock();
}

CQuorlinControl::~CQuorlinControl() {
    if (m_locked) g_control.unlock();
}

void MarkQuorlinWorkerThread() { t_worker = true; }

bool IsQuorlinWorkerThread() { return t_worker; }

int GetRecntCount() { return g_recntCount.load(); }

int SetRecntCount(int count) {
    int kept = count;
    if (kept <= 0) kept = 1;
    if (kept >= 10) kept = 10;
    g_recntCount.store(kept);
    return count;
}

void SetQuorlinModuleFile(const char* path) { g_moduleFile.Set(path); }

std::string GetQuorlinModuleFile() { return g_moduleFile.Get(); }

std::string GetQuorlinIniPath() { return g_moduleFile.IniPath(); }

int CheckHandle(void** out, void* object) {
    if (!object || !out) return 1;
    *out = object;
    return 0;
}

namespace {
// Live handles by address, with the references taken on each; a closing
// entry takes no new references.
struct HandleEntry {
    int refs = 0;
    bool closing = false;
};
// Set once the table is gone at unload; constant-initialised, so objects
// freed by later unload code see it and leave the table alone.
std::atomic<bool> g_handlesGone{false};
struct HandleTable {
    ~HandleTable() { g_handlesGone = true; }
    std::mutex lock;
    std::condition_variable released;
    std::unordered_map<const void*, HandleEntry> live;
};
HandleTable* Handles() {
    static HandleTable table;
    return g_handlesGone ? nullptr : &table;
}

bool IsHandleValue(const void* handle) {
    return handle && reinterpret_cast<intptr_t>(handle) != static_cast<intptr_t>(-1);
}
}  // namespace

CQuorlinObject::CQuorlinObject() {
    if (HandleTable* t = Handles()) {
        std::lock_guard<std::mutex> g(t->lock);
        t->live[this];
    }
}

CQuorlinObject::~CQuorlinObject() {
    if (HandleTable* t = Handles()) {
        std::lock_guard<std::mutex> g(t->lock);
        t->live.erase(this);
    }
}

CQuorlinRef::CQuorlinRef(const void* handle) : m_object(nullptr) {
    HandleTable* t = Handles();
    if (!IsHandleValue(handle) || !t) return;
    std::lock_guard<std::mutex> g(t->lock);
    auto it = t->live.find(handle);
    if (it == t->live.end() || it->second.closing) return;
    ++it->second.refs;
    // The key is the object's address as CQuorlinObject*.
    m_object = static_cast<CQuorlinObject*>(const_cast<void*>(it->first));
}

CQuorlinRef::~CQuorlinRef() {
    HandleTable* t = Handles();
    if (!m_object || !t) return;
    std::lock_guard<std::mutex> g(t->lock);
    auto it = t->live.find(m_object);
    if (it != t->live.end() && --it->second.refs == 0) t->released.notify_all();
}

int CloseQuorlinObject(const void* handle) {
    HandleTable* t = Handles();
    if (!IsHandleValue(handle) || !t) return 1;
    CQuorlinObject* object = nullptr;
    {
        std::unique_lock<std::mutex> g(t->lock);
        auto it = t->live.find(handle);
        if (it == t->live.end() || it->second.closing) return 1;
        object = static_cast<CQuorlinObject*>(const_cast<void*>(it->first));
        if (object->OnOwnThread()) {
            WriteLog(GetLogWriter(), 4, "CloseQuorlinObject refused on the object's own thread");
            return 1;
        }
        it->second.closing = true;
        t->released.wait(g, [&] {
            auto e = t->live.find(handle);
            return e == t->live.end() || e->second.refs == 0;
        });
        t->live.erase(handle);
    }
    delete object;
    return 0;
}
