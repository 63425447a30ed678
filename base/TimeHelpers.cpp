/*
 * Does tick, calendar and 64-bit time arithmetic and unpacks GPS times. Calendar sums go through
 * ToTicks to a 64-bit count of 100 ns units and back, so the conversion itself rejects invalid
 * dates. AddDateToSystemTime settles year and month by hand first, then hands over to
 * AddSecondsToSystemTime. Failure shows only in the result: an all-zero time, 0 or -1, depending
 * on the function.
 */
#include "base/TimeHelpers.h"

#include <cstring>

BOOL IsTickElapsed(DWORD start, DWORD ms) {
    const DWORD now = GetTickCount();
    if (now >= start) return now - start >= ms;
    // Unsigned subtraction spans the wrap: start 0xFFFFFFF0 and now 0x10 differ by 32, counted
    // here as 31.
    return now - start - 1 >= ms;
}

namespace {
void Zero(SYSTEMTIME* st) { std::memset(st, 0, sizeof *st); }

bool ToTicks(const SYSTEMTIME* st, int64_t* ticks) {
    FILETIME ft;
    if (!st || !SystemTimeToFileTime(st, &ft)) return false;
    *ticks = static_cast<int64_t>(FileTimeToUInt64(ft));
    return true;
}
}  // namespace

void AddSecondsToSystemTime(SYSTEMTIME* out, const SYSTEMTIME* in, int64_t seconds) {
    if (!out) return;
    int64_t ticks = 0;
    // Built apart and stored at the end, so out may be the same object as in.
    SYSTEMTIME result;
    Zero(&result);
    int64_t delta = 0, moved = 0;
    // A move that leaves the 64-bit scale leaves the calendar too.
    if (ToTicks(in, &ticks) && !__builtin_mul_overflow(seconds, kFileTimePerSecond, &delta) &&
        !__builtin_add_overflow(ticks, delta, &moved) && moved >= 0) {
        const FILETIME ft = UInt64ToFileTime(static_cast<uint64_t>(moved));
        if (!FileTimeToSystemTime(&ft, &result)) Zero(&result);
    }
    *out = result;
}

void AddDateToSystemTime(SYSTEMTIME* out, const SYSTEMTIME* in, int years, int months, int days) {
    if (!out) return;
    int64_t ticks = 0;
    // Besides rejecting a bad time, this ensures a month of 1 to 12, on which the single fold
    // below relies.
    if (!ToTicks(in, &ticks)) {
        Zero(out);
        return;
    }
    SYSTEMTIME st = *in;
    // Sums in 64 bits: any int count must reach the range checks, not wrap.
    int64_t year = static_cast<int64_t>(st.wYear) + years;
    // Leaves at most 11 months either way, so one fold is enough. November plus 14 months: one
    // year and 2 months, then month 13 becomes January of the year after.
    if (months < -11 || months > 11) {
        year += months / 12;
        months %= 12;
    }
    int month = st.wMonth + months;
    if (month > 12) {
        month -= 12;
        ++year;
    } else if (month <= 0) {
        month += 12;
        --year;
    }
    // Must come before the WORD casts, which could wrap a year out of range into a plausible one.
    // Years before 1601 pass here and fail in the conversion.
    if (year < 1 || year > 30827) {
        Zero(out);
        return;
    }
    st.wYear = static_cast<WORD>(year);
    st.wMonth = static_cast<WORD>(month);
    // The day moves with the month in one step: 31 March + 1 month - 3 days
    // is 28 April. Only a day the month does not have (31 April) is pulled
    // back to the month's last day.
    const int64_t day = static_cast<int64_t>(st.wDay) + days;
    if (days != 0 && day >= 1 && day <= 28) {
        st.wDay = static_cast<WORD>(day);
    } else {
        // 31 January plus 1 month and 1 day in a common year: day 32 is outside 1..28, so the day
        // is cut to 28 February and one day added, giving 1 March.
        const int last = DaysInMonth(static_cast<int>(year), month);
        if (st.wDay > last) st.wDay = static_cast<WORD>(last);
        if (days != 0) {
            AddSecondsToSystemTime(out, &st, static_cast<int64_t>(days) * 86400);
            return;
        }
    }
    // Fills the day of week, and zeroes a time that names no date.
    AddSecondsToSystemTime(out, &st, 0);
}

int64_t DiffSystemTime(const SYSTEMTIME* a, const SYSTEMTIME* b) {
    int64_t ta = 0, tb = 0;
    if (!ToTicks(a, &ta) || !ToTicks(b, &tb)) return 0;
    return (ta - tb) / kFileTimePerSecond;
}

void Time64ToSystemTime(SYSTEMTIME* out, int64_t t) {
    if (out) Time64ToLocalSystemTime(t, out);
}

int64_t SystemTimeToTime64(const SYSTEMTIME* in) { return in ? LocalSystemTimeToTime64(*in) : -1; }

void UnpackGPSTime(SYSTEMTIME* out, uint32_t packed) {
    if (!out) return;
    Zero(out);
    _tagGPSTime t;
    t.SetWord(packed);
    if (t.IsNoTime()) return;
    out->wYear = static_cast<WORD>(t.GetYear());
    out->wMonth = static_cast<WORD>(t.GetMonth());
    out->wDay = static_cast<WORD>(t.GetDay());
    out->wHour = static_cast<WORD>(t.GetHour());
    out->wMinute = static_cast<WORD>(t.GetMinute());
    out->wSecond = static_cast<WORD>(t.GetSecond());
}

void UnpackGPSTime(SYSTEMTIME* out, const _tagGPSTime& packed) { UnpackGPSTime(out, packed.GetWord()); }

int64_t GPSTimeToTime64(uint32_t packed) {
    SYSTEMTIME st;
    UnpackGPSTime(&st, packed);
    // UnpackGPSTime leaves year 0 for "no time". Testing it before the conversion keeps that case
    // at 0, apart from the -1 of bad fields.
    if (st.wYear == 0) return 0;
    return SystemTimeToTime64(&st);
}

int64_t GPSTimeToTime64(const _tagGPSTime& packed) { return GPSTimeToTime64(packed.GetWord()); }

BOOL IsValidGPSData(const _tagGPSVehicleGps* record) {
    if (!record) return FALSE;
    return record->IsPositionValid() && record->GetLongitude() != 0 && record->GetLatitude() != 0;
}

BOOL IsLastGPSData(const _tagGPSVehicleGps* record) { return record && record->IsLastPosition(); }
