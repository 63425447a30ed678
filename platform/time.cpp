/*
 * Supplies the monotonic and wall clocks, each with an offset that tests can move, and converts
 * between FILETIME, SYSTEMTIME, DOS and 64-bit Unix times. UTC conversions go through a day count
 * relative to 1970-01-01 and use plain arithmetic. Local conversions ask the C library for the
 * zone rules, with those calls serialised by g_zoneLock. Range checks come before results are
 * handed out, and failure is reported as FALSE, false or -1 depending on the function.
 */
#include "platform/time.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>

static std::atomic<int64_t> g_tickOffset{0};
// In milliseconds; shifts the wall clock read through NowMs and leaves the ticks alone.
static std::atomic<int64_t> g_clockOffset{0};

uint64_t MonotonicMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec / 1000000);
}

// The offset moves just the ticks handed to callers. MonotonicMs stays as it is, so deadlines
// computed from it do not jump when a test moves the ticks.
ULONGLONG GetTickCount64() { return static_cast<ULONGLONG>(static_cast<int64_t>(MonotonicMs()) + g_tickOffset.load()); }
// Keeps the low 32 bits, so the value wraps to 0 after 4294967295 ms, about 49.7 days.
DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }
static std::atomic<void (*)()> g_tickListener{nullptr};

// Runs on the thread that changed the offset, after the new value is stored, so the listener can
// read it back. The pointer is loaded once, so it cannot become null between the test and the
// call.
static void TickOffsetChanged() {
    if (void (*listener)() = g_tickListener.load()) listener();
}

void SetTickTestOffset(int64_t off) {
    g_tickOffset = off;
    TickOffsetChanged();
}
void AddTickTestOffset(int64_t d) {
    g_tickOffset += d;
    TickOffsetChanged();
}
void SetTickTestOffsetListener(void (*listener)()) { g_tickListener = listener; }
int64_t GetTickTestOffset() { return g_tickOffset.load(); }

void SetClockTestOffset(int64_t off) { g_clockOffset = off; }
void AddClockTestOffset(int64_t d) { g_clockOffset += d; }
int64_t GetClockTestOffset() { return g_clockOffset.load(); }

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The 0 for a bad month also keeps the table index within 0 to 11.
    if (m < 1 || m > 12) return 0;
    return (m == 2 && IsLeapYear(y)) ? 29 : kDays[m - 1];
}

// Eras of 400 years repeat exactly; March-based years put the leap day last.
int64_t DaysFromCivil(int64_t y, int m, int d) {
    // January and February count as months 10 and 11 of the year before. For 1970-01-01 that gives
    // y 1969, era 4, yoe 369, mp 10, doy 306 and doe 135080; 4 * 146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted first: year -1 becomes -400 /
    // 400 = era -1, with yoe 399 instead of a negative value.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t mp = (m + 9) % 12;
    // (153 * mp + 2) / 5 is the number of days before month mp, counted from March: 0, 31, 61 and
    // so on.
    const int64_t doy = (153 * mp + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int64_t* year, int* month, int* day) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Takes out the leap days before dividing by 365. The last term matters on the final day of an
    // era: doe 146096 gives (146096 - 100 + 4 - 1) / 365 = 399, where leaving it out would give
    // 400.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    // Turns March-based months back: mp 0 to 9 become 3 to 12, and 10 and 11 become 1 and 2, which
    // belong to the next calendar year.
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    *year = yoe + era * 400 + (m <= 2);
    *month = m;
    *day = d;
}

namespace {

// The month is checked before the day because the day's limit depends on it. wDayOfWeek is not
// looked at.
bool ValidFields(const SYSTEMTIME& st, int minYear, int maxYear) {
    return st.wYear >= minYear && st.wYear <= maxYear && st.wMonth >= 1 && st.wMonth <= 12 && st.wDay >= 1 &&
           st.wDay <= DaysInMonth(st.wYear, st.wMonth) && st.wHour < 24 && st.wMinute < 60 && st.wSecond < 60 &&
           st.wMilliseconds < 1000;
}

// Seconds since 1970 and milliseconds into a UTC SYSTEMTIME; false when the
// year does not fit.
bool FillUtc(int64_t secs, int ms, SYSTEMTIME* st) {
    int64_t days = secs / 86400;
    int64_t rem = secs % 86400;
    // Times before 1970 leave a negative remainder. For secs -1, days goes from 0 to -1 and rem
    // becomes 86399, which is 1969-12-31 23:59:59.
    if (rem < 0) {
        rem += 86400;
        --days;
    }
    int64_t y;
    int m, d;
    CivilFromDays(days, &y, &m, &d);
    // wYear is an unsigned 16-bit field. Nothing has been written to st yet, so a failure leaves
    // it as it was.
    if (y < 1 || y > 65535) return false;
    st->wYear = static_cast<WORD>(y);
    st->wMonth = static_cast<WORD>(m);
    st->wDay = static_cast<WORD>(d);
    // 1970-01-01 was a Thursday.
    int64_t dow = (days + 4) % 7;
    if (dow < 0) dow += 7;
    st->wDayOfWeek = static_cast<WORD>(dow);
    st->wHour = static_cast<WORD>(rem / 3600);
    st->wMinute = static_cast<WORD>(rem / 60 % 60);
    st->wSecond = static_cast<WORD>(rem % 60);
    st->wMilliseconds = static_cast<WORD>(ms);
    return true;
}

int64_t NowMs() {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000 + g_clockOffset.load();
}

// Rounds toward minus infinity: -1500 by 1000 gives -2, leaving a remainder of 500, so
// milliseconds before 1970 stay within 0 to 999.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// The C library's zone conversions share its zone state: glibc guards it
// with a lock of its own that the thread checker cannot see, so calls from
// here take this one too.
std::mutex g_zoneLock;

bool LocalTm(time_t tt, tm* lt) {
    std::lock_guard<std::mutex> lock(g_zoneLock);
    return localtime_r(&tt, lt) != nullptr;
}

// UTC offset in seconds of the zone at the UTC instant t.
bool OffsetAtUtc(int64_t t, long* offset) {
    time_t tt = static_cast<time_t>(t);
    tm lt;
    if (!LocalTm(tt, &lt)) return false;
    *offset = lt.tm_gmtoff;
    return true;
}

// mktime of local calendar fields; false when it fails.
bool MkLocal(int64_t y, int mon, int d, int h, int mi, int s, int64_t* out) {
    tm lt;
    std::memset(&lt, 0, sizeof lt);
    lt.tm_year = static_cast<int>(y - 1900);
    lt.tm_mon = mon - 1;
    lt.tm_mday = d;
    lt.tm_hour = h;
    lt.tm_min = mi;
    lt.tm_sec = s;
    lt.tm_isdst = -1;  // the zone knows whether summer time applies that day
    time_t r;
    int error;
    {
        std::lock_guard<std::mutex> lock(g_zoneLock);
        // -1 is also the valid result for one second before 1970, so errno tells the two apart. It
        // has to be cleared first, since a success need not reset it, and is copied before other
        // calls can change it.
        errno = 0;
        r = mktime(&lt);
        error = errno;
    }
    if (r == static_cast<time_t>(-1) && error != 0) return false;
    *out = static_cast<int64_t>(r);
    return true;
}

}  // namespace

BOOL SystemTimeToFileTime(const SYSTEMTIME* st, FILETIME* ft) {
    if (!st || !ft || !ValidFields(*st, 1601, 30827)) return FALSE;
    const int64_t secs = DaysFromCivil(st->wYear, st->wMonth, st->wDay) * 86400 + st->wHour * 3600 +
                         st->wMinute * 60 + st->wSecond + kFileTimeEpochDelta;
    const uint64_t v = static_cast<uint64_t>(secs) * kFileTimePerSecond + st->wMilliseconds * 10000ull;
    *ft = UInt64ToFileTime(v);
    return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* ft, SYSTEMTIME* st) {
    if (!ft || !st) return FALSE;
    const uint64_t v = FileTimeToUInt64(*ft);
    // A value with the top bit set would be negative as a signed 64-bit number, and is refused.
    if (v >> 63) return FALSE;
    const int64_t secs = static_cast<int64_t>(v / kFileTimePerSecond) - kFileTimeEpochDelta;
    const int ms = static_cast<int>(v % kFileTimePerSecond / 10000);
    return FillUtc(secs, ms, st) ? TRUE : FALSE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local) {
    if (!utc || !local) return FALSE;
    const int64_t v = static_cast<int64_t>(FileTimeToUInt64(*utc));
    if (v < 0) return FALSE;
    long off = 0;
    // The offset is the one in force at the converted instant, so a July time gets summer time
    // even when the call is made in winter.
    if (!OffsetAtUtc(FloorDiv(v, kFileTimePerSecond) - kFileTimeEpochDelta, &off)) return FALSE;
    const int64_t r = v + static_cast<int64_t>(off) * kFileTimePerSecond;
    if (r < 0) return FALSE;
    *local = UInt64ToFileTime(static_cast<uint64_t>(r));
    return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* local, FILETIME* utc) {
    if (!local || !utc) return FALSE;
    const int64_t v = static_cast<int64_t>(FileTimeToUInt64(*local));
    if (v < 0) return FALSE;
    const int64_t secs = v / kFileTimePerSecond - kFileTimeEpochDelta;
    // mktime works in whole seconds, so the part below a second is kept aside and added back
    // unchanged.
    const int64_t frac = v % kFileTimePerSecond;
    SYSTEMTIME st;
    if (!FillUtc(secs, 0, &st)) return FALSE;
    int64_t t = 0;
    if (!MkLocal(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, &t)) return FALSE;
    const int64_t r = (t + kFileTimeEpochDelta) * kFileTimePerSecond + frac;
    if (r < 0) return FALSE;
    *utc = UInt64ToFileTime(static_cast<uint64_t>(r));
    return TRUE;
}

BOOL FileTimeToDosDateTime(const FILETIME* ft, WORD* dosDate, WORD* dosTime) {
    SYSTEMTIME st;
    if (!ft || !dosDate || !dosTime || !FileTimeToSystemTime(ft, &st)) return FALSE;
    // The year has 7 bits counted from 1980, hence 2107 as the last. 2024-03-15 packs as 44 << 9 |
    // 3 << 5 | 15 = 0x586F. Seconds are stored halved, so 59 becomes 29 and reads back as 58.
    if (st.wYear < 1980 || st.wYear > 2107) return FALSE;
    *dosDate = static_cast<WORD>(((st.wYear - 1980) << 9) | (st.wMonth << 5) | st.wDay);
    *dosTime = static_cast<WORD>((st.wHour << 11) | (st.wMinute << 5) | (st.wSecond / 2));
    return TRUE;
}

void GetSystemTime(SYSTEMTIME* st) {
    if (!st) return;
    const int64_t ms = NowMs();
    std::memset(st, 0, sizeof *st);
    FillUtc(FloorDiv(ms, 1000), static_cast<int>(ms - FloorDiv(ms, 1000) * 1000), st);
}

void GetLocalTime(SYSTEMTIME* st) {
    if (!st) return;
    const int64_t ms = NowMs();
    const int64_t secs = FloorDiv(ms, 1000);
    std::memset(st, 0, sizeof *st);
    long off = 0;
    OffsetAtUtc(secs, &off);
    // Adding the offset first lets the UTC split produce local fields. The milliseconds come from
    // the unshifted time, as the offset is in whole seconds.
    FillUtc(secs + off, static_cast<int>(ms - secs * 1000), st);
}

void GetSystemTimeAsFileTime(FILETIME* ft) {
    if (!ft) return;
    const int64_t ms = NowMs();
    *ft = UInt64ToFileTime(static_cast<uint64_t>((ms + kFileTimeEpochDelta * 1000) * 10000));
}

int64_t Time64Now() { return FloorDiv(NowMs(), 1000); }

bool Time64ToLocalSystemTime(int64_t t, SYSTEMTIME* st) {
    if (!st) return false;
    // Cleared before the range check, so a failed call leaves zeros; on success wMilliseconds
    // stays 0.
    std::memset(st, 0, sizeof *st);
    if (t < 0 || t > kMaxTime64) return false;
    time_t tt = static_cast<time_t>(t);
    tm lt;
    if (!LocalTm(tt, &lt)) return false;
    st->wYear = static_cast<WORD>(lt.tm_year + 1900);
    st->wMonth = static_cast<WORD>(lt.tm_mon + 1);
    st->wDayOfWeek = static_cast<WORD>(lt.tm_wday);
    st->wDay = static_cast<WORD>(lt.tm_mday);
    st->wHour = static_cast<WORD>(lt.tm_hour);
    st->wMinute = static_cast<WORD>(lt.tm_min);
    st->wSecond = static_cast<WORD>(lt.tm_sec);
    return true;
}

int64_t LocalSystemTimeToTime64(const SYSTEMTIME& st) {
    if (!ValidFields(st, 1, 65535)) return -1;
    int64_t t = 0;
    if (!MkLocal(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, &t)) return -1;
    // Refusing negative times keeps -1 free to mean failure alone.
    if (t < 0 || t > kMaxTime64) return -1;
    return t;
}

bool Time64ToUtcSystemTime(int64_t t, SYSTEMTIME* st) {
    if (!st) return false;
    std::memset(st, 0, sizeof *st);
    if (t < 0 || t > kMaxTime64) return false;
    return FillUtc(t, 0, st);
}

int64_t UtcSystemTimeToTime64(const SYSTEMTIME& st) {
    if (!ValidFields(st, 1, 65535)) return -1;
    // wMilliseconds has to be valid but is dropped, so 12:00:00.999 gives the same result as
    // 12:00:00.000.
    const int64_t t = DaysFromCivil(st.wYear, st.wMonth, st.wDay) * 86400 + st.wHour * 3600 + st.wMinute * 60 +
                      st.wSecond;
    if (t < 0 || t > kMaxTime64) return -1;
    return t;
}
