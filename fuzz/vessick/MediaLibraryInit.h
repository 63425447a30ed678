// The media library's pools, started once for a target's whole run and
// stopped before the libraries' static objects go. Included by exactly one
// source of each target.
#pragma once
#include <cstdlib>

#include "core/GlobalApi.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    GlobalInitialize(0, 128, 2000, 2);
    std::atexit([] { GlobalUnInitialize(); });
    return 0;
}
