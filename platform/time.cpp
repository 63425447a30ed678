#include "platform/time.h"

#include <atomic>
#include <ctime>

static std::atomic<int64_t> g_tickOffset{0};

uint64_t MonotonicMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec / 1000000);
}

ULONGLONG GetTickCount64() { return static_cast<ULONGLONG>(static_cast<int64_t>(MonotonicMs()) + g_tickOffset.load()); }
DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }
void SetTickTestOffset(int64_t off) { g_tickOffset = off; }
void AddTickTestOffset(int64_t d) { g_tickOffset += d; }
int64_t GetTickTestOffset() { return g_tickOffset.load(); }
