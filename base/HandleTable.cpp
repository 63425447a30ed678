#include "base/HandleTable.h"

#include <pthread.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <new>
#include <unordered_map>

#include "platform/debug.h"
#include "platform/process.h"
#include "platform/sync.h"

static_assert(sizeof(void*) == sizeof(uint64_t), "handles are 64-bit ids");

namespace {
// Bit 62 set, bit 63 clear: outside the canonical addresses of both 48-bit
// and 57-bit x86-64 paging, so no id is ever a mappable address.
constexpr uintptr_t kHandleBase = uintptr_t{1} << 62;

using Map = std::unordered_map<uintptr_t, CHandleObject*>;

// The map's lock: glibc's adaptive mutex spins briefly before it sleeps,
// which suits a hold of one hash lookup under calls from many threads.
// Constant-initialised and trivially destructible.
class TableLock {
public:
    void lock() { pthread_mutex_lock(&m_mutex); }
    void unlock() { pthread_mutex_unlock(&m_mutex); }

private:
    pthread_mutex_t m_mutex = PTHREAD_ADAPTIVE_MUTEX_INITIALIZER_NP;
};

// Constant-initialised (its lock is constant-initialised and trivially
// destructible), so it is usable before any dynamic initialiser and
// after its own destructor: at unload the map goes (a table in an unloaded
// library would leak it) and later calls find nothing. Objects still open
// then are the host's: they are not closed behind its back.
struct Table {
    TableLock lock;
    Map* objects = nullptr;
    bool ended = false;
    // Closes waiting for calls in flight; a call dropping the second-last
    // reference wakes them.
    std::condition_variable_any* released = nullptr;
    std::atomic<int> closers{0};
    ~Table() { Free(); }
    void Free() {
        // At exit the library's workers still run and may use the table.
        if (IsProcessExiting()) return;
        std::lock_guard<TableLock> guard(lock);
        delete objects;
        objects = nullptr;
        delete released;
        released = nullptr;
        ended = true;
    }
};
Table g_table;

Table& TheTable() { return g_table; }

// The references this thread holds, innermost last; deeper nesting than
// this is counted but not recorded (a close then waits as for any call).
constexpr int kHeldMax = 16;
thread_local CHandleObject* t_held[kHeldMax];
thread_local int t_depth = 0;

void NoteHeld(CHandleObject* object) {
    if (t_depth < kHeldMax) t_held[t_depth] = object;
    ++t_depth;
}

void NoteDropped(CHandleObject* object) {
    const int recorded = t_depth < kHeldMax ? t_depth : kHeldMax;
    for (int i = recorded - 1; i >= 0; --i) {
        if (t_held[i] != object) continue;
        for (int j = i; j + 1 < recorded; ++j) t_held[j] = t_held[j + 1];
        break;
    }
    if (t_depth > 0) --t_depth;
}

bool HeldHere(const CHandleObject* object) {
    const int recorded = t_depth < kHeldMax ? t_depth : kHeldMax;
    for (int i = 0; i < recorded; ++i)
        if (t_held[i] == object) return true;
    return false;
}
}  // namespace

void* RegisterHandle(CHandleObject* object) {
    if (!object) return nullptr;
    const uintptr_t id = kHandleBase + static_cast<uintptr_t>(NextProcessSerial());
    object->m_handleId = id;
    object->m_handleRefs.store(1, std::memory_order_relaxed);
    Table& t = TheTable();
    bool stored = false;
    {
        std::lock_guard<TableLock> guard(t.lock);
        try {
            if (!t.ended) {
                if (!t.released) t.released = new std::condition_variable_any;
                if (!t.objects) t.objects = new Map;
                stored = t.objects->emplace(id, object).second;
            }
        } catch (const std::bad_alloc&) {
        }
    }
    if (!stored) {
        delete object;
        return nullptr;
    }
    return reinterpret_cast<void*>(id);
}

CHandleObject* AcquireHandle(const void* handle) {
    const uintptr_t id = reinterpret_cast<uintptr_t>(handle);
    if (id < kHandleBase) return nullptr;  // null, -1 and every address
    Table& t = TheTable();
    CHandleObject* object = nullptr;
    {
        std::lock_guard<TableLock> guard(t.lock);
        if (!t.objects) return nullptr;
        auto it = t.objects->find(id);
        if (it == t.objects->end()) return nullptr;
        // The table's own reference keeps the count above 0 while the id is in.
        object = it->second;
        object->m_handleRefs.fetch_add(1, std::memory_order_relaxed);
    }
    NoteHeld(object);
    return object;
}

void ReleaseHandle(CHandleObject* object) {
    if (!object) return;
    NoteDropped(object);
    const int32_t before = object->m_handleRefs.fetch_sub(1);
    // The object may be gone from here on: only the last reference touches it.
    if (before == 1) {
        delete object;
        return;
    }
    Table& t = TheTable();
    if (before == 2 && t.closers.load() > 0) {
        std::lock_guard<TableLock> guard(t.lock);
        if (t.released) t.released->notify_all();
    }
}

bool RemoveHandle(const void* handle, bool (*accept)(CHandleObject*)) {
    const uintptr_t id = reinterpret_cast<uintptr_t>(handle);
    if (id < kHandleBase) return false;
    Table& t = TheTable();
    CHandleObject* object = nullptr;
    bool deferred = false;
    {
        std::unique_lock<TableLock> guard(t.lock);
        if (!t.objects) return false;
        auto it = t.objects->find(id);
        if (it == t.objects->end() || !accept(it->second) || it->second->OnOwnThread()) return false;
        object = it->second;
        t.objects->erase(it);
        deferred = HeldHere(object);
        if (!deferred) {
            // Wait for the calls in flight; the table's reference is then the
            // only one and nobody can take another.
            ++t.closers;
            t.released->wait(guard, [object] { return object->m_handleRefs.load() == 1; });
            --t.closers;
        }
    }
    // Closed inside a call on this thread: the table's reference goes, and
    // the call's own reference deletes the object as the call returns.
    if (deferred)
        object->m_handleRefs.fetch_sub(1);
    else
        delete object;
    return true;
}

void ReportRefusedHandle(const void* handle, const char* family, const char* caller) {
    char line[160];
    snprintf(line, sizeof line, "%s: handle 0x%llx is no open %s", caller ? caller : "handle",
             static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(handle)), family ? family : "object");
    OutputDebugStringA(line);
}

size_t OpenHandleCount() {
    Table& t = TheTable();
    std::lock_guard<TableLock> guard(t.lock);
    return t.objects ? t.objects->size() : 0;
}

std::vector<void*> OpenHandlesWhere(bool (*accept)(CHandleObject*)) {
    std::vector<void*> out;
    Table& t = TheTable();
    std::lock_guard<TableLock> guard(t.lock);
    if (!t.objects) return out;
    for (const auto& kv : *t.objects)
        if (accept(kv.second)) out.push_back(reinterpret_cast<void*>(kv.first));
    return out;
}

void ReleaseHandleTable() { TheTable().Free(); }
