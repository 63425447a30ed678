// Fixes the wall clock of the platform layer at a chosen UTC second for the
// scope (through the clock test offset), and gives local times around it.
#pragma once
#include <cstdint>

#include "base/TimeHelpers.h"
#include "Client/brenlow/model/records/GPSTime.h"
#include "platform/time.h"

class FixedClock {
public:
    explicit FixedClock(int64_t utcSeconds) {
        m_old = GetClockTestOffset();
        SetClockTestOffset(0);
        FILETIME ft;
        GetSystemTimeAsFileTime(&ft);
        const int64_t nowMs = static_cast<int64_t>(FileTimeToUInt64(ft) / 10000) - kFileTimeEpochDelta * 1000;
        SetClockTestOffset(utcSeconds * 1000 - nowMs);
    }
    ~FixedClock() { SetClockTestOffset(m_old); }
    FixedClock(const FixedClock&) = delete;
    FixedClock& operator=(const FixedClock&) = delete;

private:
    int64_t m_old = 0;
};

// The packed local GPS time of a 64-bit time.
inline _tagGPSTime LocalGpsTime(int64_t t) {
    SYSTEMTIME st{};
    Time64ToLocalSystemTime(t, &st);
    _tagGPSTime g;
    g.Set(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
    return g;
}
