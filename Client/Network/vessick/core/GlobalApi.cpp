/*
 * Starts and stops the decoder, network pool and thread pool as one unit, with CGlobal registered
 * as a task of the thread pool. One mutex serialises start and stop, and the pool handle doubles
 * as the started mark. The handle is atomic, so it can be read without the mutex.
 */
#include "GlobalApi.h"

#include <atomic>
#include <mutex>

#include "Global.h"
#include "VessickLog.h"
#include "dralcet/dralcet.h"
#include "platform/process.h"
#include "wirrock/wirrock.h"

namespace {
// Start and stop may come from quorlin and from the host at once.
std::mutex g_initLock;
std::atomic<HSKENNOW> g_pool{nullptr};
std::atomic<void*> g_module{nullptr};
}  // namespace

// Too large a value is replaced, not cut to the limit: netA 100000 stays, 100001 becomes 128. Zero
// passes unchanged.
InitSizes ClampInitSizes(unsigned netA, unsigned netB, unsigned poolThreads) {
    InitSizes s{netA, netB, poolThreads};
    if (s.netA > 100000) s.netA = 128;
    if (s.netB > 100000) s.netB = 2000;
    if (s.poolThreads > 200) s.poolThreads = 2;
    return s;
}

int GlobalInitialize(int decFlag, unsigned netA, unsigned netB, unsigned poolThreads) {
    std::lock_guard<std::mutex> g(g_initLock);
    // A repeated start reports success and ignores its new arguments.
    if (g_pool.load()) return 0;
    WatchProcessExit();
    InitSizes s = ClampInitSizes(netA, netB, poolThreads);
    DRALCET_Initialize(decFlag);
    WIRROCK_Initialize();
    WIRROCK_StartWirrock(s.netA, s.netB);
    SKENNOW_Initialize();
    HSKENNOW pool = SKENNOW_StartSkennow(s.poolThreads);
    if (!pool) {
        // Undone in reverse, so that a later call starts all of it again.
        VessickLog(3, "VESSICK_Initialize thread pool of %u threads not started", s.poolThreads);
        SKENNOW_UnInitialize();
        WIRROCK_StopWirrock();
        WIRROCK_UnInitialize();
        DRALCET_UnInitialize(0);
        return 1;
    }
    // Published only after the pool has started, so a failed start leaves the library marked as
    // not initialised.
    g_pool = pool;
    CGlobal* global = CGlobal::GetInstance();
    global->SetDecFlag(decFlag);
    if (!global->IsInPool()) {
        // Zero means the pool took the task; otherwise the flag stays 0 and shutdown does not try
        // to remove it.
        if (SKENNOW_AddTPThread(pool, global) == 0) global->SetInPool(1);
    }
    return 0;
}

int GlobalUnInitialize() {
    std::lock_guard<std::mutex> g(g_initLock);
    HSKENNOW pool = g_pool.load();
    if (!pool) return 0;
    DRALCET_UnInitialize(0);
    WIRROCK_StopWirrock();
    WIRROCK_UnInitialize();
    CGlobal* global = CGlobal::GetInstance();
    if (global->IsInPool()) {
        // The task leaves the pool before the pool stops; the CGlobal object itself lives on for a
        // later start.
        SKENNOW_DelTPThread(global);
        global->SetInPool(0);
    }
    SKENNOW_StopSkennow(pool);
    g_pool = nullptr;
    SKENNOW_UnInitialize();
    return 0;
}

HSKENNOW GetSkennowPool() { return g_pool.load(); }
bool IsVessickInitialized() { return g_pool.load() != nullptr; }

void SetVessickModule(void* module) { g_module = module; }
void* GetVessickModule() { return g_module.load(); }
