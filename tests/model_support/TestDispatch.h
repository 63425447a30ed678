// Dispatch mode for model tests. The test executable's own definition of
// QUORLIN_IsDispatch wins over the network library's, so a test chooses
// the answer. Include this in one source of the test executable only.
#pragma once
#include <atomic>

#include "Client/Network/quorlin/quorlin_api.h"

inline std::atomic<int>& TestDispatchMode() {
    static std::atomic<int> mode{0};
    return mode;
}

QUORLIN_API int QUORLIN_IsDispatch(void) { return TestDispatchMode().load(); }
