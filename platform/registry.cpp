/*
 * Serves the registry calls from an in-memory table under one mutex. Opening an installed key
 * hands out a number that stands for its root and lower-case path, not for its value, so each
 * query looks the value up afresh and sees later changes. Clearing the keys leaves handles open;
 * querying one then reports ERROR_FILE_NOT_FOUND until its key is installed again.
 */
#include "platform/registry.h"

#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace {

struct Store {
    std::mutex lock;
    // (root, lower-case key) -> default value, if any.
    std::map<std::pair<uintptr_t, std::u16string>, std::optional<std::u16string>> keys;
    // Open handles -> the key they name.
    std::map<uintptr_t, std::pair<uintptr_t, std::u16string>> open;
    // Counts up and is not wound back by a close, so a closed handle is refused rather than naming
    // a newer key.
    uintptr_t next = 0x1000;
};

Store& S() {
    static Store* s = new Store;  // outlives every static user
    return *s;
}

std::u16string Lower(const WCHAR* s) {
    std::u16string out;
    // Folds A to Z only. A null pointer gives the same empty string as "".
    for (; s && *s; ++s) out.push_back(*s >= u'A' && *s <= u'Z' ? static_cast<char16_t>(*s + 32) : *s);
    return out;
}

}  // namespace

int32_t RegOpenKeyW(HKEY root, const WCHAR* subKey, HKEY* out) {
    if (!out) return ERROR_INVALID_HANDLE;
    Store& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    auto name = std::make_pair(reinterpret_cast<uintptr_t>(root), Lower(subKey));
    if (!s.keys.count(name)) return ERROR_FILE_NOT_FOUND;
    const uintptr_t h = s.next++;
    s.open[h] = name;
    *out = reinterpret_cast<HKEY>(h);
    return ERROR_SUCCESS;
}

int32_t RegQueryValueExW(HKEY key, const WCHAR* name, uint32_t*, uint32_t* type, uint8_t* data, uint32_t* size) {
    Store& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    auto h = s.open.find(reinterpret_cast<uintptr_t>(key));
    if (h == s.open.end()) return ERROR_INVALID_HANDLE;
    if (name && *name) return ERROR_FILE_NOT_FOUND;  // only default values are kept
    auto k = s.keys.find(h->second);
    if (k == s.keys.end() || !k->second) return ERROR_FILE_NOT_FOUND;
    // Counts the terminating zero: "abc" needs (3 + 1) * 2 = 8 bytes.
    const uint32_t bytes = static_cast<uint32_t>((k->second->size() + 1) * sizeof(char16_t));
    if (type) *type = REG_SZ;
    if (!size) return data ? ERROR_INVALID_HANDLE : ERROR_SUCCESS;
    // A short buffer stays untouched and size reports the need. With null data the same size comes
    // back as success, so a caller can ask first and then allocate.
    if (data && *size < bytes) {
        *size = bytes;
        return ERROR_MORE_DATA;
    }
    if (data) std::memcpy(data, k->second->c_str(), bytes);
    *size = bytes;
    return ERROR_SUCCESS;
}

int32_t RegCloseKey(HKEY key) {
    Store& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    return s.open.erase(reinterpret_cast<uintptr_t>(key)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

void RegTestSetKey(HKEY root, const WCHAR* subKey, const WCHAR* defaultValue) {
    Store& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    // Indexing creates the key even without a default value: it then opens, but a query finds
    // nothing.
    auto& v = s.keys[std::make_pair(reinterpret_cast<uintptr_t>(root), Lower(subKey))];
    if (defaultValue)
        v = std::u16string(defaultValue);
    else
        v.reset();
}

void RegTestClear() {
    Store& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    s.keys.clear();
}
