/*
 * Checks tick, calendar, zone and packed-time helpers, mostly through tables of inputs with
 * expected results. Dates are compared as text made by Show, which leaves out the weekday, so that
 * is checked apart where it matters. Tick checks shift the tick with a process-wide test offset
 * and run inside WithSteadyTick, and the offset must go back to 0 afterwards. Checks that depend
 * on the zone, or must not, set one through ZoneScope before converting. Output structs are often
 * filled with junk or a real date first, so a result of zeros proves that the helper wrote it.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "base/TimeHelpers.h"
#include "support/TimeZone.h"

namespace {

// POSIX zone strings, where the sign is reversed: CET-1 is UTC+1, with summer time from the last
// Sunday of March to the last Sunday of October, and CST-8 is UTC+8 with no summer time. One zone
// with clock changes and one without catch helpers that apply a fixed offset.
const char* const kZones[] = {"CET-1CEST,M3.5.0,M10.5.0/3", "CST-8"};

std::string Show(const SYSTEMTIME& st) {
    char buf[64];
    // Seven 16-bit fields of at most 5 digits, 6 separators and the terminator need 42 bytes, so
    // even a struct filled with 0xFF fits in the buffer.
    std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u.%03u", st.wYear, st.wMonth, st.wDay, st.wHour,
                  st.wMinute, st.wSecond, st.wMilliseconds);
    return buf;
}

// Runs the check with the tick standing still: retried until the tick did
// not move while it ran.
template <class F>
void WithSteadyTick(F check) {
    // The limit turns a tick that moves during every attempt into a test failure instead of an
    // endless loop.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const DWORD before = GetTickCount();
        // The check returns false if it saw the tick move before it could judge its result. The
        // second comparison covers a move later in the check, and then the whole check runs again
        // with a new tick.
        if (check(before) && GetTickCount() == before) return;
    }
    ADD_FAILURE() << "the tick never stood still";
}

}  // namespace

TEST(TimeHelpers, TickElapsedAcrossTheWrap) {
    // The wrapped rows expect one tick less than the true distance. With now 256 and start 256 -
    // 512 = 4294967040, the count is (4294967295 - 4294967040) + 256 = 511, so a wait of 511 has
    // elapsed and one of 512 has not.
    struct {
        const char* what;
        DWORD nowTarget;  // where the tick is placed
        DWORD back;       // start = now - back (modulo 2^32)
        DWORD ms;
        BOOL expect;
    } cases[] = {
        {"plain, just elapsed", 100000, 512, 512, TRUE},
        {"plain, not yet", 100000, 511, 512, FALSE},
        {"wrapped: 512 counts as 511", 256, 512, 511, TRUE},
        {"wrapped: so 512 is not yet", 256, 512, 512, FALSE},
        {"wrapped at the very wrap", 0, 1, 0, TRUE},
        {"long waits across the wrap", 5000, 70000, 60000, TRUE},
        {"zero wait", 100000, 0, 0, TRUE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared first, because the next line must read the unshifted tick to work out the new
        // offset.
        SetTickTestOffset(0);
        // Only the low 32 bits matter to GetTickCount. The offset is signed since the target may
        // lie below the present tick: low bits of 1000000 and a target of 256 give -999744.
        SetTickTestOffset(static_cast<int64_t>(c.nowTarget) - static_cast<int64_t>(GetTickCount64() & 0xFFFFFFFFu));
        WithSteadyTick([&](DWORD now) {
            const DWORD start = now - c.back;
            const BOOL got = IsTickElapsed(start, c.ms);
            // Comes before the expectation, so a result measured while the tick moved is retried
            // and not reported as a failure.
            if (GetTickCount() != now) return false;
            EXPECT_EQ(got, c.expect) << "now " << now << " start " << start;
            return true;
        });
    }
    SetTickTestOffset(0);
}

TEST(TimeHelpers, DateArithmeticAcrossMonthAndYearEnds) {
    // Years and months move first. If the day number plus the day count exists in the target
    // month, it is used as it is: 31 January + 1 month - 5 days gives 26 February. Otherwise the
    // day is clamped and the days are counted from there: 31 March + 1 month - 31 days goes from
    // 30 April to 30 March.
    struct {
        SYSTEMTIME in;
        int years, months, days;
        SYSTEMTIME out;
    } cases[] = {
        {St(2019, 11, 15, 10, 20, 30, 400), 0, 3, 0, St(2019 + 1, 2, 15, 10, 20, 30, 400)},
        {St(2019, 1, 20), 0, -13, 0, St(2017, 12, 20)},
        {St(2019, 1, 27, 23, 59, 59), 0, 0, 5, St(2019, 2, 1, 23, 59, 59)},
        {St(2019, 12, 31, 12), 0, 0, 1, St(2020, 1, 1, 12)},
        {St(2020, 1, 1), 0, 0, -1, St(2019, 12, 31)},
        {St(2019, 1, 1), 0, 0, 365, St(2020, 1, 1)},
        {St(2019, 3, 1), 0, 0, -1, St(2019, 2, 28)},
        {St(2020, 3, 1), 0, 0, -1, St(2020, 2, 29)},
        {St(2019, 5, 10), 0, 0, 18, St(2019, 5, 28)},
        {St(2019, 12, 5), 0, 1, 0, St(2020, 1, 5)},
        {St(2019, 1, 5), 0, -1, 0, St(2018, 12, 5)},
        {St(2019, 1, 10), 1, 0, 0, St(2020, 1, 10)},
        {St(2019, 6, 10), -2, 25, 0, St(2019, 7, 10)},
        // Impossible days clamp to the month's last day.
        {St(2019, 1, 31), 0, 1, 0, St(2019, 2, 28)},
        {St(2020, 1, 31), 0, 1, 0, St(2020, 2, 29)},
        {St(2019, 3, 31), 0, -1, 0, St(2019, 2, 28)},
        {St(2019, 8, 31), 0, 1, 0, St(2019, 9, 30)},
        {St(2019, 1, 31), 0, 13, 0, St(2020, 2, 29)},
        {St(2020, 2, 29), 1, 0, 0, St(2021, 2, 28)},
        {St(2019, 1, 31), 0, 1, 1, St(2019, 3, 1)},
        // The day moves in the same step as the month, counted from the first day.
        {St(2019, 1, 31), 0, 1, -5, St(2019, 2, 26)},
        {St(2019, 3, 31), 0, 1, -3, St(2019, 4, 28)},
        {St(2019, 3, 31, 8), 0, 1, -30, St(2019, 4, 1, 8)},
        {St(2019, 3, 31), 0, 1, -31, St(2019, 3, 30)},
        {St(2020, 12, 31), 0, 2, -3, St(2021, 2, 28)},
        {St(2019, 12, 15), 0, 1, 20, St(2020, 2, 4)},
        {St(2019, 3, 5), 0, 0, -10, St(2019, 2, 23)},
        {St(2019, 1, 10), 0, -1, -15, St(2018, 11, 25)},
    };
    // Calendar arithmetic must not depend on the zone. The table includes 31 March 2019, the day
    // the clocks change in the first zone.
    for (const char* tz : kZones) {
        ZoneScope zone(tz);
        for (const auto& c : cases) {
            SYSTEMTIME out;
            AddDateToSystemTime(&out, &c.in, c.years, c.months, c.days);
            EXPECT_EQ(Show(out), Show(c.out)) << tz << ": " << Show(c.in) << " + " << c.years << "y " << c.months
                                              << "m " << c.days << "d";
            // The round trip proves that the result is a real date and supplies a weekday derived
            // from it to compare with.
            FILETIME ft;
            SYSTEMTIME check;
            ASSERT_TRUE(SystemTimeToFileTime(&out, &ft));
            ASSERT_TRUE(FileTimeToSystemTime(&ft, &check));
            EXPECT_EQ(out.wDayOfWeek, check.wDayOfWeek) << Show(out);
        }
    }
    // There is no month 13. The output starts as a real date, so year 0 can only come from the
    // call.
    SYSTEMTIME bad = St(2019, 13, 1), out = St(2000, 1, 1);
    AddDateToSystemTime(&out, &bad, 0, 1, 0);
    EXPECT_EQ(out.wYear, 0);
    // In place works.
    SYSTEMTIME same = St(2019, 1, 31);
    AddDateToSystemTime(&same, &same, 0, 1, 0);
    EXPECT_EQ(Show(same), Show(St(2019, 2, 28)));
}

TEST(TimeHelpers, SecondsAndDifferences) {
    const SYSTEMTIME a = St(2019, 12, 31, 23, 59, 59, 500);
    SYSTEMTIME out;
    // One second carries through minute, hour, day, month and year, while the 500 milliseconds
    // stay.
    AddSecondsToSystemTime(&out, &a, 1);
    EXPECT_EQ(Show(out), "2020-01-01 00:00:00.500");
    AddSecondsToSystemTime(&out, &a, -86400LL * 366);
    EXPECT_EQ(Show(out), "2018-12-30 23:59:59.500");
    const SYSTEMTIME bad = St(2019, 2, 29);
    AddSecondsToSystemTime(&out, &bad, 1);
    EXPECT_EQ(out.wYear, 0);

    // Milliseconds count, and the difference is cut toward zero: 0.900 s minus 2.100 s is -1.2 s,
    // which gives -1 and not -2. An impossible date such as 30 February gives 0, the same answer
    // as equal times.
    struct {
        SYSTEMTIME a, b;
        int64_t diff;
    } cases[] = {
        {St(2020, 1, 1, 10, 0, 0, 900), St(2020, 1, 1, 10, 0, 2, 100), -1},
        {St(2020, 1, 1, 10, 0, 2, 100), St(2020, 1, 1, 10, 0, 0, 900), 1},
        {St(2020, 3, 1), St(2020, 2, 28), 2 * 86400},
        {St(2021, 1, 1), St(2020, 1, 1), 366 * 86400},
        {St(2020, 1, 1, 0, 0, 0, 999), St(2020, 1, 1), 0},
        {St(2020, 2, 30), St(2020, 1, 1), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(DiffSystemTime(&c.a, &c.b), c.diff) << Show(c.a) << " - " << Show(c.b);
}

TEST(TimeHelpers, Time64ConversionsFollowTheZone) {
    // The same local noon maps to different UTC seconds: 11:00 UTC in CET, 10:00 in CEST and 04:00
    // in the second zone in both seasons.
    struct {
        const char* tz;
        SYSTEMTIME local;
        int64_t utc;
    } cases[] = {
        {kZones[0], St(2021, 1, 15, 12, 0, 0), 1610708400},  // CET: UTC+1
        {kZones[0], St(2021, 7, 15, 12, 0, 0), 1626343200},  // CEST: UTC+2
        {kZones[1], St(2021, 1, 15, 12, 0, 0), 1610683200},
        {kZones[1], St(2021, 7, 15, 12, 0, 0), 1626321600},
    };
    for (const auto& c : cases) {
        ZoneScope zone(c.tz);
        EXPECT_EQ(SystemTimeToTime64(&c.local), c.utc) << c.tz << " " << Show(c.local);
        SYSTEMTIME back;
        Time64ToSystemTime(&back, c.utc);
        EXPECT_EQ(Show(back), Show(c.local)) << c.tz;
        // The packed GPS time carries local time too.
        _tagGPSTime packed;
        packed.Set(c.local.wYear, c.local.wMonth, c.local.wDay, c.local.wHour, c.local.wMinute, c.local.wSecond);
        EXPECT_EQ(GPSTimeToTime64(packed), c.utc) << c.tz;
    }
    SYSTEMTIME zero = St(2020, 1, 1);
    // -1 is also what SystemTimeToTime64 returns for an impossible date, so a failed conversion
    // passed on becomes a zeroed time.
    Time64ToSystemTime(&zero, -1);
    EXPECT_EQ(zero.wYear, 0);
    EXPECT_EQ(zero.wDay, 0);
    const SYSTEMTIME bad = St(2021, 4, 31);
    EXPECT_EQ(SystemTimeToTime64(&bad), -1);
}

TEST(TimeHelpers, PackedGpsTimeRoundTrips) {
    // The word holds the year since 2000 in bits 0-5, month in 6-9, day in 10-14, hour in 15-19,
    // minute in 20-25 and second in 26-31. For 17 January 2019 that is 19 + 64 + 17408 = 17491.
    // Five hour bits can hold 31, so unpacking may show values that no clock has.
    struct {
        uint32_t word;
        std::string fields;  // after UnpackGPSTime
        bool convertible;
    } cases[] = {
        {19u | (1u << 6) | (17u << 10), "2019-01-17 00:00:00.000", true},
        {63u | (12u << 6) | (31u << 10) | (23u << 15) | (59u << 20) | (59u << 26), "2063-12-31 23:59:59.000", true},
        {1u | (2u << 6) | (29u << 10), "2001-02-29 00:00:00.000", false},  // no such day
        {20u | (5u << 6) | (5u << 10) | (31u << 15), "2020-05-05 31:00:00.000", false},
        // No time: year field 0, month 0, or the whole word 0.
        {0u, "0000-00-00 00:00:00.000", false},
        {(5u << 6) | (5u << 10), "0000-00-00 00:00:00.000", false},
        {20u | (5u << 10), "0000-00-00 00:00:00.000", false},
    };
    for (const char* tz : kZones) {
        ZoneScope zone(tz);
        for (const auto& c : cases) {
            SYSTEMTIME st;
            // Junk in every byte exposes a field that unpacking leaves unwritten, including the
            // weekday.
            std::memset(&st, 0xFF, sizeof st);
            UnpackGPSTime(&st, c.word);
            EXPECT_EQ(Show(st), c.fields) << std::hex << c.word;
            EXPECT_EQ(st.wDayOfWeek, 0);
            // Three outcomes are kept apart: a real time converts, "no time" gives 0, and fields
            // that form no real date or hour give -1. The 2063 row also needs more than 32 signed
            // bits of seconds.
            const int64_t t = GPSTimeToTime64(c.word);
            if (c.convertible) {
                SYSTEMTIME back;
                Time64ToSystemTime(&back, t);
                _tagGPSTime again;
                again.Set(back.wYear, back.wMonth, back.wDay, back.wHour, back.wMinute, back.wSecond);
                EXPECT_EQ(again.GetWord(), c.word) << tz;
            } else if (st.wYear == 0) {
                EXPECT_EQ(t, 0) << std::hex << c.word;
            } else {
                EXPECT_EQ(t, -1) << std::hex << c.word;
            }
        }
    }
}

TEST(TimeHelpers, GpsRecordTests) {
    // A valid record needs bit 0 of status word 1 and both coordinates nonzero; negative ones are
    // fine. The last-record mark is bit 18 of status word 2 and does not depend on validity. The
    // final row sets the other bits of both words to show that they don't count.
    struct {
        uint32_t status1, status2;
        int32_t lon, lat;
        BOOL valid, last;
    } cases[] = {
        {1, 0, 114000000, 22000000, TRUE, FALSE},
        {1, 1u << 18, -114000000, -22000000, TRUE, TRUE},
        {0, 1u << 18, 114000000, 22000000, FALSE, TRUE},
        {1, 0, 0, 22000000, FALSE, FALSE},
        {1, 0, 114000000, 0, FALSE, FALSE},
        {0xFFFFFFFEu, ~(1u << 18), 1, 1, FALSE, FALSE},
    };
    for (const auto& c : cases) {
        _tagGPSVehicleGps rec;
        std::memset(&rec, 0, sizeof rec);
        rec.SetStatus1(c.status1);
        rec.SetStatus2(c.status2);
        rec.SetLongitude(c.lon);
        rec.SetLatitude(c.lat);
        EXPECT_EQ(IsValidGPSData(&rec), c.valid) << c.status1 << " " << c.lon << " " << c.lat;
        EXPECT_EQ(IsLastGPSData(&rec), c.last) << c.status2;
        // The fields sit at the offsets the servers send them in.
        EXPECT_EQ(rec.Bytes()[16] & 1, static_cast<int>(c.status1 & 1));
        // Status word 2 starts at byte 20, and bit 18 is bit 2 of its third byte, hence byte 22
        // shifted by 2.
        EXPECT_EQ((rec.Bytes()[22] >> 2) & 1, static_cast<int>((c.status2 >> 18) & 1));
    }
    EXPECT_FALSE(IsValidGPSData(nullptr));
    EXPECT_FALSE(IsLastGPSData(nullptr));
}

// A move past the calendar's end gives "no time", however far: 2^57 seconds
// is 0 modulo 2^64 on the 100 ns scale and must not read as "no move".
TEST(TimeHelpers, MovesBeyondTheCalendarGiveNoTime) {
    const SYSTEMTIME a = St(2019, 12, 31, 23, 59, 59, 500);
    // INT64_MIN has no positive counterpart, so negating it would overflow. 10^12 seconds is about
    // 31,700 years, beyond SYSTEMTIME's last year 30827; as 10^19 units of 100 ns it fits an
    // unsigned 64-bit value but not a signed one.
    const int64_t seconds[] = {int64_t(1) << 57, -(int64_t(1) << 57), INT64_MAX, INT64_MIN, 1000000000000LL};
    for (int64_t s : seconds) {
        SYSTEMTIME out;
        std::memset(&out, 0xAB, sizeof out);
        AddSecondsToSystemTime(&out, &a, s);
        EXPECT_EQ(Show(out), "0000-00-00 00:00:00.000") << s;
    }
    SYSTEMTIME out;
    AddDateToSystemTime(&out, &a, 0, 0, INT_MAX);
    EXPECT_EQ(out.wYear, 0);
    AddDateToSystemTime(&out, &a, 0, 0, INT_MIN);
    EXPECT_EQ(out.wYear, 0);
    // Twelve months carry into one more year, which INT_MAX years cannot take in an int. The
    // INT_MIN call below is the mirror case.
    AddDateToSystemTime(&out, &a, INT_MAX, 12, 0);
    EXPECT_EQ(out.wYear, 0);
    AddDateToSystemTime(&out, &a, INT_MIN, -12, 0);
    EXPECT_EQ(out.wYear, 0);
}
