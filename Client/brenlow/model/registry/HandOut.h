// The registry's arrays for the host: a copy of a list taken under the
// owner's lock, from BrenlowAllocArray, freed with BRENLOW_Release.
#pragma once
#include <vector>

#include "Client/brenlow/config/HostCallbackTable.h"

// count is always written; the array only for a positive count and an out.
// Should the array not be had, the count is 0: never a count without it.
template <class T>
int HandOut(const std::vector<T>& items, T** out, int& count) {
    count = static_cast<int>(items.size());
    if (count <= 0 || !out) return count;
    T* array = BrenlowAllocArray<T>(items.size());
    if (!array) return count = 0;
    for (size_t i = 0; i < items.size(); ++i) array[i] = items[i];
    *out = array;
    return count;
}
