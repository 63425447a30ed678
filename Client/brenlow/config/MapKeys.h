// Hands the keys of an id map or set to the host as an array it frees with
// BRENLOW_Release.
#pragma once
#include <map>
#include <set>
#include <vector>

#include "Client/brenlow/config/HostCallbackTable.h"

namespace mapkeys_detail {
template <class C, class Key>
void KeysToArray(int& count, const C& keys, int** out, Key key) {
    count = static_cast<int>(keys.size());
    if (count == 0 || out == nullptr) return;
    int* array = BrenlowAllocArray<int>(keys.size());
    if (array == nullptr) {
        count = 0;
        return;
    }
    size_t i = 0;
    for (const auto& k : keys) array[i++] = key(k);
    *out = array;
}
}  // namespace mapkeys_detail

// The same for ids the caller sorted.
inline void SortedKeysToArray(int& count, const std::vector<int>& ids, int** out) {
    mapkeys_detail::KeysToArray(count, ids, out, [](int k) { return k; });
}

// count is always set; *out gets a new array of the keys in ascending order
// only when there are keys and out is given (and stays untouched otherwise).
template <class V, class C, class A>
void MapKeysToArray(int& count, const std::map<int, V, C, A>& map, int** out) {
    mapkeys_detail::KeysToArray(count, map, out, [](const auto& kv) { return kv.first; });
}

template <class C, class A>
void MapKeysToArray(int& count, const std::set<int, C, A>& set, int** out) {
    mapkeys_detail::KeysToArray(count, set, out, [](int k) { return k; });
}
