// Hands the keys of an id map to the host as an array it frees with
// BRENLOW_Release.
#pragma once
#include <map>

#include "Client/brenlow/config/HostCallbackTable.h"

// count is always set; *out gets a new array of the keys in ascending order
// only when there are keys and out is given (and stays untouched otherwise).
template <class V, class C, class A>
void MapKeysToArray(int& count, const std::map<int, V, C, A>& map, int** out) {
    count = static_cast<int>(map.size());
    if (count == 0 || out == nullptr) return;
    int* keys = BrenlowAllocArray<int>(map.size());
    if (keys == nullptr) {
        count = 0;
        return;
    }
    size_t i = 0;
    for (const auto& kv : map) keys[i++] = kv.first;
    *out = keys;
}
