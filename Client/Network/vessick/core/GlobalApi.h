// Bodies of the library's global entry points (the exported names forward
// here) and the library-wide pool handle.
#pragma once
#include <cstdint>

#include "skennow/skennow.h"

// Sizes as the pools get them: network sizes above 100000 become 128 and
// 2000, more than 200 pool threads become 2.
struct InitSizes {
    unsigned netA;
    unsigned netB;
    unsigned poolThreads;
};
InitSizes ClampInitSizes(unsigned netA, unsigned netB, unsigned poolThreads);

// Starts the decoder, network pool and thread pool once; later calls change
// nothing until GlobalUnInitialize. Returns 0.
int GlobalInitialize(int decFlag, unsigned netA, unsigned netB, unsigned poolThreads);
// Stops them when started; returns 0.
int GlobalUnInitialize();
// Thread-pool handle; null while not initialised.
HSKENNOW GetSkennowPool();
bool IsVessickInitialized();

// Module handle of the loaded library (stored at load).
void SetVessickModule(void* module);
void* GetVessickModule();
