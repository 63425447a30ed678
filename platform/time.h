// Millisecond tick, clocks and calendar times.
#pragma once
#include <cstdint>

#include "platform/export.h"
#include "platform/wintypes.h"

// 32-bit millisecond tick that wraps like the Windows one, plus a
// process-wide test offset so tests can start near the wrap or jump over
// long waits without sleeping.
WINPORT_API DWORD GetTickCount();
WINPORT_API ULONGLONG GetTickCount64();
WINPORT_API void SetTickTestOffset(int64_t offsetMs);
WINPORT_API void AddTickTestOffset(int64_t deltaMs);
WINPORT_API int64_t GetTickTestOffset();
// Called after each change of the tick test offset, on the changing thread
// (the task pool wakes its paced objects with it). One listener; null none.
WINPORT_API void SetTickTestOffsetListener(void (*listener)());

// Monotonic milliseconds without the test offset (for real waits).
WINPORT_API uint64_t MonotonicMs();

// SYSTEMTIME, calendar time as Windows keeps it, comes from fleetcore/types.h.
static_assert(sizeof(SYSTEMTIME) == 16, "SYSTEMTIME is 16 bytes");

// 100-nanosecond intervals since 1601-01-01 00:00 UTC (or local, for a
// "local file time").
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};
static_assert(sizeof(FILETIME) == 8, "FILETIME is 8 bytes");

// Ticks of 100 ns in one second, and the seconds from 1601 to 1970.
constexpr int64_t kFileTimePerSecond = 10000000;
constexpr int64_t kFileTimeEpochDelta = 11644473600LL;

inline uint64_t FileTimeToUInt64(const FILETIME& ft) {
    return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}
inline FILETIME UInt64ToFileTime(uint64_t v) {
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(v);
    ft.dwHighDateTime = static_cast<DWORD>(v >> 32);
    return ft;
}

// Proleptic Gregorian calendar.
WINPORT_API bool IsLeapYear(int year);
// 0 for a month outside 1..12.
WINPORT_API int DaysInMonth(int year, int month);
// Days since 1970-01-01 of a date (month 1..12, day 1..31), and back.
WINPORT_API int64_t DaysFromCivil(int64_t year, int month, int day);
WINPORT_API void CivilFromDays(int64_t days, int64_t* year, int* month, int* day);

// Field checks as Windows makes them: year 1601..30827, a real date, time of
// day in range; the day of week is ignored. FALSE for invalid input.
WINPORT_API BOOL SystemTimeToFileTime(const SYSTEMTIME* st, FILETIME* ft);
// Fills the day of week. FALSE when the value is 2^63 or more.
WINPORT_API BOOL FileTimeToSystemTime(const FILETIME* ft, SYSTEMTIME* st);

// UTC <-> local file times. Unlike Windows, which applies today's bias to
// every date, the zone's rules at that instant are used, so a summer date
// converted in winter keeps its hour.
WINPORT_API BOOL FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local);
WINPORT_API BOOL LocalFileTimeToFileTime(const FILETIME* local, FILETIME* utc);
// MS-DOS date and time (2-second steps) of a file time; FALSE before 1980
// or after 2107.
WINPORT_API BOOL FileTimeToDosDateTime(const FILETIME* ft, WORD* dosDate, WORD* dosTime);

// The present time, shifted by the clock test offset.
WINPORT_API void GetSystemTime(SYSTEMTIME* st);
WINPORT_API void GetLocalTime(SYSTEMTIME* st);
WINPORT_API void GetSystemTimeAsFileTime(FILETIME* ft);
// Seconds since 1970-01-01 UTC (the C runtime's 64-bit time).
WINPORT_API int64_t Time64Now();
// Process-wide shift of the wall clock (not of the tick), for tests.
WINPORT_API void SetClockTestOffset(int64_t offsetMs);
WINPORT_API void AddClockTestOffset(int64_t deltaMs);
WINPORT_API int64_t GetClockTestOffset();

// 64-bit times are valid from 1970-01-01 00:00:00 to 3000-12-31 23:59:59
// UTC, the C runtime's range.
constexpr int64_t kMaxTime64 = 32535215999LL;

// Local calendar time of a 64-bit time through localtime_r (milliseconds 0).
// false, and *st all zero, when the value is out of range.
WINPORT_API bool Time64ToLocalSystemTime(int64_t t, SYSTEMTIME* st);
// 64-bit time of a local calendar time through mktime; the zone decides
// whether daylight saving applies on that date. -1 for fields out of range
// (no normalisation: 31 April is not 1 May) or a result out of range.
WINPORT_API int64_t LocalSystemTimeToTime64(const SYSTEMTIME& st);
// The same in UTC, by our own calendar code.
WINPORT_API bool Time64ToUtcSystemTime(int64_t t, SYSTEMTIME* st);
WINPORT_API int64_t UtcSystemTimeToTime64(const SYSTEMTIME& st);
