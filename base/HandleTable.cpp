#include "base/HandleTable.h"

#include <cstdio>
#include <mutex>
#include <new>
#include <unordered_map>

#include "platform/debug.h"
#include "platform/sync.h"

static_assert(sizeof(void*) == sizeof(uint64_t), "handles are 64-bit ids");

namespace {
// Bit 62 set, bit 63 clear: outside the canonical addresses of both 48-bit
// and 57-bit x86-64 paging, so no id is ever a mappable address.
constexpr uintptr_t kHandleBase = uintptr_t{1} << 62;

using Map = std::unordered_map<uintptr_t, CHandleObject*>;

// Constant-initialised (the lock's constructor is constexpr and its
// destructor trivial), so it is usable before any dynamic initialiser and
// after its own destructor: at unload the map goes (a table in an unloaded
// library would leak it) and later calls find nothing. Objects still open
// then are the host's: they are not closed behind its back.
struct Table {
    std::mutex lock;
    Map* objects = nullptr;
    bool ended = false;
    ~Table() {
        std::lock_guard<std::mutex> guard(lock);
        delete objects;
        objects = nullptr;
        ended = true;
    }
};
Table g_table;

Table& TheTable() { return g_table; }
}  // namespace

void* RegisterHandle(CHandleObject* object) {
    if (!object) return nullptr;
    const uintptr_t id = kHandleBase + static_cast<uintptr_t>(NextProcessSerial());
    object->m_handleId = id;
    object->m_handleRefs.store(1, std::memory_order_relaxed);
    Table& t = TheTable();
    bool stored = false;
    {
        std::lock_guard<std::mutex> guard(t.lock);
        try {
            if (!t.ended) {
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
    std::lock_guard<std::mutex> guard(t.lock);
    if (!t.objects) return nullptr;
    auto it = t.objects->find(id);
    if (it == t.objects->end()) return nullptr;
    // The table's own reference keeps the count above 0 while the id is in.
    it->second->m_handleRefs.fetch_add(1, std::memory_order_relaxed);
    return it->second;
}

void ReleaseHandle(CHandleObject* object) {
    if (object && object->m_handleRefs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete object;
}

bool RemoveHandle(const void* handle, bool (*accept)(CHandleObject*)) {
    const uintptr_t id = reinterpret_cast<uintptr_t>(handle);
    if (id < kHandleBase) return false;
    CHandleObject* object = nullptr;
    {
        Table& t = TheTable();
        std::lock_guard<std::mutex> guard(t.lock);
        if (!t.objects) return false;
        auto it = t.objects->find(id);
        if (it == t.objects->end() || !accept(it->second)) return false;
        object = it->second;
        t.objects->erase(it);
    }
    ReleaseHandle(object);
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
    std::lock_guard<std::mutex> guard(t.lock);
    return t.objects ? t.objects->size() : 0;
}
