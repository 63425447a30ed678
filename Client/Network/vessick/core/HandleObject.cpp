#include "core/HandleObject.h"

#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace {

struct HandleTable {
    std::mutex lock;
    std::unordered_map<uintptr_t, std::shared_ptr<CHandleObject>> live;
    uintptr_t next = 1;
};

HandleTable& Table() {
    // Destroyed at unload with the library's other statics; objects still
    // open then are stopped and freed with it.
    static HandleTable table;
    return table;
}

bool IsUsable(void* handle) {
    const uintptr_t id = reinterpret_cast<uintptr_t>(handle);
    return id != 0 && id != UINTPTR_MAX;
}

}  // namespace

void* AddHandleObject(std::unique_ptr<CHandleObject> object) {
    if (!object) return nullptr;
    HandleTable& t = Table();
    std::lock_guard<std::mutex> g(t.lock);
    const uintptr_t id = t.next++;
    t.live.emplace(id, std::shared_ptr<CHandleObject>(std::move(object)));
    return reinterpret_cast<void*>(id);
}

std::shared_ptr<CHandleObject> FindHandleObject(void* handle) {
    if (!IsUsable(handle)) return {};
    HandleTable& t = Table();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.live.find(reinterpret_cast<uintptr_t>(handle));
    return it == t.live.end() ? nullptr : it->second;
}

int CloseHandleObject(void* handle) {
    if (!IsUsable(handle)) return 1;
    std::shared_ptr<CHandleObject> object;
    {
        HandleTable& t = Table();
        std::lock_guard<std::mutex> g(t.lock);
        auto it = t.live.find(reinterpret_cast<uintptr_t>(handle));
        if (it == t.live.end()) return 1;
        object = std::move(it->second);
        t.live.erase(it);
    }
    object.reset();  // destroyed outside the table's lock: it stops its worker
    return 0;
}
