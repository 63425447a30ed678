/*
 * Checks the calendar and clock functions against fixed values and against their own inverses.
 * Dates go from civil days to SYSTEMTIME, FILETIME, Unix seconds and packed DOS words, and most
 * are converted back so that an error in either direction shows. Local conversions depend on the
 * process time zone, so a ZoneScope precedes them. The clock offset is shared state too, and the
 * last test sets it back to zero.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/time.h"
#include "support/TimeZone.h"

namespace {
// Central Europe with its summer time, written as a POSIX rule so no zone
// database is needed; and a zone without summer time.
const char* kBerlin = "CET-1CEST,M3.5.0,M10.5.0/3";
// POSIX writes offsets as what must be added to local time to get UTC, so -8 means eight hours
// ahead.
const char* kShanghai = "CST-8";

}  // namespace

TEST(Time, CivilDaysRoundTripOverCenturies) {
    // A previous month of 0 means there is no previous day yet, so the first pass skips the
    // successor check.
    int64_t prevY = 0;
    int prevM = 0, prevD = 0;
    // From 1600 to 2400 day by day: every day follows the previous one.
    for (int64_t z = DaysFromCivil(1600, 1, 1); z <= DaysFromCivil(2400, 12, 31); ++z) {
        int64_t y;
        int m, d;
        CivilFromDays(z, &y, &m, &d);
        // ASSERT stops at the first wrong day; EXPECT could report some 292,000 of them.
        ASSERT_EQ(DaysFromCivil(y, m, d), z);
        if (prevM) {
            const bool nextDay = y == prevY && m == prevM && d == prevD + 1;
            const bool nextMonth = y == prevY && m == prevM + 1 && d == 1 && prevD == DaysInMonth(static_cast<int>(prevY), prevM);
            const bool nextYear = y == prevY + 1 && m == 1 && d == 1 && prevM == 12 && prevD == 31;
            ASSERT_TRUE(nextDay || nextMonth || nextYear) << y << "-" << m << "-" << d;
        }
        prevY = y;
        prevM = m;
        prevD = d;
    }
    EXPECT_EQ(DaysFromCivil(1970, 1, 1), 0);
    // 2000 is a leap year because 400 divides it, 1900 is not, and a month outside 1 to 12 has 0
    // days.
    EXPECT_EQ(DaysInMonth(2000, 2), 29);
    EXPECT_EQ(DaysInMonth(1900, 2), 28);
    EXPECT_EQ(DaysInMonth(2024, 2), 29);
    EXPECT_EQ(DaysInMonth(2023, 13), 0);
}

TEST(Time, SystemTimeAndFileTimeTable) {
    // File times count 100 ns units from 1601, so 999 ms adds 9990000. Weekdays count from Sunday
    // as 0: 1 January 1601 is a Monday, 1.
    struct {
        SYSTEMTIME st;
        uint64_t ft;
        int dayOfWeek;
    } cases[] = {
        {St(1601, 1, 1), 0, 1},
        {St(1970, 1, 1), 116444736000000000ull, 4},
        {St(2000, 2, 29, 23, 59, 59, 999), 125963423999990000ull, 2},
        {St(2019, 1, 17, 8, 0, 0), 131921856000000000ull, 4},
    };
    for (const auto& c : cases) {
        FILETIME ft;
        ASSERT_TRUE(SystemTimeToFileTime(&c.st, &ft));
        EXPECT_EQ(FileTimeToUInt64(ft), c.ft);
        SYSTEMTIME back;
        ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
        EXPECT_EQ(back.wYear, c.st.wYear);
        EXPECT_EQ(back.wMonth, c.st.wMonth);
        EXPECT_EQ(back.wDay, c.st.wDay);
        EXPECT_EQ(back.wHour, c.st.wHour);
        EXPECT_EQ(back.wMinute, c.st.wMinute);
        EXPECT_EQ(back.wSecond, c.st.wSecond);
        EXPECT_EQ(back.wMilliseconds, c.st.wMilliseconds);
        EXPECT_EQ(back.wDayOfWeek, c.dayOfWeek);
    }
    // Each entry breaks one rule: a day its month lacks, a month, hour, minute or millisecond out
    // of range, or a date before the 1601 epoch.
    const SYSTEMTIME bad[] = {St(2019, 2, 29), St(2019, 13, 1), St(1600, 12, 31), St(2019, 4, 31),
                              St(2019, 1, 0),  St(2019, 1, 1, 24), St(2019, 1, 1, 0, 60), St(2019, 1, 1, 0, 0, 0, 1000)};
    for (const auto& b : bad) {
        FILETIME ft{1, 1};
        EXPECT_FALSE(SystemTimeToFileTime(&b, &ft)) << b.wYear << "-" << b.wMonth << "-" << b.wDay;
    }
    // A file time with its top bit set must be refused.
    FILETIME huge = UInt64ToFileTime(1ull << 63);
    SYSTEMTIME st;
    EXPECT_FALSE(FileTimeToSystemTime(&huge, &st));
}

TEST(Time, LocalTimeKeepsTheHourAcrossSummerTime) {
    // The change falls at 1616893200, 01:00 UTC: one second earlier is 01:59:59 local, and the
    // next local time is 03:00:00. No row lies inside the repeated autumn hour, so each local time
    // maps back to one UTC value.
    struct {
        const char* tz;
        int64_t utc;
        SYSTEMTIME local;
    } cases[] = {
        // Winter, the hour before the change, the first summer hour, summer,
        // the ambiguous autumn hour's second pass, after it.
        {kBerlin, 1616893200 - 1, St(2021, 3, 28, 1, 59, 59)},
        {kBerlin, 1616893200, St(2021, 3, 28, 3, 0, 0)},
        {kBerlin, 1625140800, St(2021, 7, 1, 14, 0, 0)},
        {kBerlin, 1635642000 + 3600, St(2021, 10, 31, 3, 0, 0)},
        {kBerlin, 1609502400, St(2021, 1, 1, 13, 0, 0)},
        {kShanghai, 1625140800, St(2021, 7, 1, 20, 0, 0)},
        {kShanghai, 1609502400, St(2021, 1, 1, 20, 0, 0)},
    };
    for (const auto& c : cases) {
        ZoneScope zone(c.tz);
        SCOPED_TRACE(std::string(c.tz) + " " + std::to_string(c.utc));
        SYSTEMTIME st;
        ASSERT_TRUE(Time64ToLocalSystemTime(c.utc, &st));
        EXPECT_EQ(st.wYear, c.local.wYear);
        EXPECT_EQ(st.wMonth, c.local.wMonth);
        EXPECT_EQ(st.wDay, c.local.wDay);
        EXPECT_EQ(st.wHour, c.local.wHour);
        EXPECT_EQ(st.wMinute, c.local.wMinute);
        EXPECT_EQ(st.wSecond, c.local.wSecond);
        EXPECT_EQ(LocalSystemTimeToTime64(c.local), c.utc);

        // The same through file times.
        FILETIME utc = UInt64ToFileTime(static_cast<uint64_t>((c.utc + kFileTimeEpochDelta) * kFileTimePerSecond));
        FILETIME local, back;
        ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
        SYSTEMTIME viaFile;
        ASSERT_TRUE(FileTimeToSystemTime(&local, &viaFile));
        // The offset must be the one valid on that date: noon UTC gives 14 in July in Berlin,
        // while a winter offset would give 13.
        EXPECT_EQ(viaFile.wHour, c.local.wHour);
        ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
        EXPECT_EQ(FileTimeToUInt64(back), FileTimeToUInt64(utc));
    }
}

TEST(Time, OutOfRangeTimesGiveZerosOrMinusOne) {
    ZoneScope zone(kShanghai);
    SYSTEMTIME st = St(2020, 1, 1);
    // Eight hours add only 28800 seconds, so the local time is still before 1970. The structure
    // held 2020, so the zeros show that failure clears it.
    EXPECT_FALSE(Time64ToLocalSystemTime(-100000, &st));
    EXPECT_EQ(st.wYear, 0);
    EXPECT_EQ(st.wMonth, 0);
    EXPECT_FALSE(Time64ToLocalSystemTime(kMaxTime64 + 1, &st));
    EXPECT_EQ(st.wYear, 0);
    EXPECT_TRUE(Time64ToUtcSystemTime(kMaxTime64, &st));
    EXPECT_EQ(st.wYear, 3000);
    // Three ways to get -1: 30 February, month 0, and a date before 1970.
    EXPECT_EQ(LocalSystemTimeToTime64(St(2019, 2, 30)), -1);
    EXPECT_EQ(LocalSystemTimeToTime64(St(2019, 0, 1)), -1);
    EXPECT_EQ(LocalSystemTimeToTime64(St(1960, 1, 1)), -1);
    EXPECT_EQ(UtcSystemTimeToTime64(St(1970, 1, 1)), 0);
    EXPECT_EQ(UtcSystemTimeToTime64(St(2019, 1, 17, 8)), 1547712000);
}

TEST(Time, DosDateTimeOfAFileTime) {
    FILETIME ft;
    SYSTEMTIME st = St(2019, 1, 17, 13, 45, 31);
    ASSERT_TRUE(SystemTimeToFileTime(&st, &ft));
    WORD d = 0, t = 0;
    ASSERT_TRUE(FileTimeToDosDateTime(&ft, &d, &t));
    EXPECT_EQ(d, ((2019 - 1980) << 9) | (1 << 5) | 17);
    // DOS time keeps seconds in steps of two, so 31 is stored as 15.
    EXPECT_EQ(t, (13 << 11) | (45 << 5) | 15);
    // DOS years are stored as an offset from 1980, so 1979 cannot be expressed.
    st = St(1979, 12, 31);
    ASSERT_TRUE(SystemTimeToFileTime(&st, &ft));
    EXPECT_FALSE(FileTimeToDosDateTime(&ft, &d, &t));
}

TEST(Time, ClockTestOffsetShiftsWallClockOnly) {
    SetClockTestOffset(0);
    const int64_t before = Time64Now();
    const DWORD tickBefore = GetTickCount();
    // The offset is in milliseconds; this is ten days.
    SetClockTestOffset(86400LL * 1000 * 10);
    const int64_t after = Time64Now();
    const DWORD tickAfter = GetTickCount();
    // Reset before the checks, so that no later clock reading is shifted.
    SetClockTestOffset(0);
    EXPECT_GE(after - before, 86400 * 10);
    EXPECT_LE(after - before, 86400 * 10 + 2);
    // The unsigned difference stays right even if the tick counter wraps between the readings.
    EXPECT_LT(tickAfter - tickBefore, 60000u);
    SYSTEMTIME utc, local;
    ZoneScope zone(kShanghai);
    GetSystemTime(&utc);
    GetLocalTime(&local);
    // Eight hours ahead, give or take a second boundary.
    const int64_t u = UtcSystemTimeToTime64(utc), l = UtcSystemTimeToTime64(local);
    EXPECT_GE(l - u, 8 * 3600);
    EXPECT_LE(l - u, 8 * 3600 + 1);
}
