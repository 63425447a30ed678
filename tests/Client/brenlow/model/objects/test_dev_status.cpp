// The record a status keeps and its service-fee state.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Client/brenlow/config/SvrVer.h"
#include "Client/brenlow/model/objects/DevStatus.h"
#include "model_support/TestClock.h"
#include "model_support/TestStates.h"
#include "support/TimeZone.h"

namespace {

// Tests feed CDevStatus with running-state records and device-info rows and read back what it
// kept. UpdateVehiRunning decides from time, record form and its check argument whether a record
// replaces the stored one; validity and the changed flag are tracked apart from that decision.
// UpdateConstsStatus turns the pay start, the fee period and the server version into a status of
// 1, 16 or 256 and a day count. The fee table depends on process-wide state, namely the server
// version, the clock and the time zone, so the order of its setup steps matters.
const _tagGPSTime kT1 = GpsTime(2026, 3, 1, 10, 0, 0);
// Five seconds after kT1; the tests use the pair as older and newer.
const _tagGPSTime kT2 = GpsTime(2026, 3, 1, 10, 0, 5);

// Checks the bytes past the short form, from 104 up to kLongSize. A short record that replaces a
// long one must leave nothing of the old extension behind.
bool ExtensionZero(const _GPSVehicleState& st) {
    for (size_t i = _GPSVehicleState::kShortSize; i < _GPSVehicleState::kLongSize; ++i)
        if (StateByte(st, i)) return false;
    return true;
}

TEST(DevStatus, StartValues) {
    CDevStatus s;
    EXPECT_EQ(s.GetConstsStatus(), 1);
    // A new object already reports a change although it holds no valid record, so the two answers
    // have to be read together.
    EXPECT_EQ(s.IsUpdateVehiRunning(), 1);
    EXPECT_EQ(s.IsVehiRunningValid(), 0);
    int status = -1, days = -1;
    // The return value of this overload is the day count, not a success code.
    EXPECT_EQ(s.GetConstsStatus(status, days), 0);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(days, 0);
    EXPECT_EQ(s.UpdateVehiRunning(nullptr, 1), 0);
}

// With the check on, a short record is dropped if it is older than the stored one, or if it has
// the same time as a stored long one. A long record is taken even when older. With the check off,
// an older short record is taken as well.
TEST(DevStatus, TakingRule) {
    struct Step {
        const _tagGPSTime* time;
        bool isLong;
        uint8_t marker;
        int checkTime;
    };
    struct Case {
        const char* name;
        bool hasStored;
        Step stored;
        Step in;
        int result;
        // Byte 60 carries the marker: 2 in the stored record and 3 in the incoming one, so it
        // tells which of them survived.
        uint8_t keptMarker;
        bool keptLong;
    } cases[] = {
        {"first record, even with a time check", false, {}, {&kT1, false, 1, 1}, 1, 1, false},
        {"check off: an older short record is taken", true, {&kT2, true, 2, 1}, {&kT1, false, 3, 0}, 1, 3, false},
        {"short of the same time over a long one", true, {&kT1, true, 2, 1}, {&kT1, false, 3, 1}, 0, 2, true},
        {"short older than the stored one", true, {&kT2, false, 2, 1}, {&kT1, false, 3, 1}, 0, 2, false},
        {"an older long record still replaces", true, {&kT2, true, 2, 1}, {&kT1, true, 3, 1}, 1, 3, true},
        {"a newer short replaces a long one", true, {&kT1, true, 2, 1}, {&kT2, false, 3, 1}, 1, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDevStatus s;
        if (c.hasStored) {
            const _GPSVehicleState st = MakeState(*c.stored.time, c.stored.isLong, c.stored.marker);
            ASSERT_EQ(s.UpdateVehiRunning(&st, c.stored.checkTime), 1);
        }
        const _GPSVehicleState in = MakeState(*c.in.time, c.in.isLong, c.in.marker);
        EXPECT_EQ(s.UpdateVehiRunning(&in, c.in.checkTime), c.result);
        _GPSVehicleState kept;
        s.CopyVehiRunning(&kept);
        EXPECT_EQ(StateByte(kept, 60), c.keptMarker);
        EXPECT_EQ(kept.IsLongForm(), c.keptLong);
        if (!c.keptLong) {
            EXPECT_TRUE(ExtensionZero(kept));
        }
        EXPECT_EQ(s.IsVehiRunningValid(), 1);
    }
}

TEST(DevStatus, YearZeroIsStoredButInvalid) {
    CDevStatus s;
    _tagGPSTime noYear;
    noYear.SetWord(0);
    noYear.Set(2000, 5, 1, 1, 1, 1);  // year field 0
    const _GPSVehicleState st = MakeState(noYear, false, 9);
    // Taking a record and judging it are separate steps: the update returns 1 and marker 9 is
    // stored, yet the validity test says no.
    EXPECT_EQ(s.UpdateVehiRunning(&st, 1), 1);
    EXPECT_EQ(StateByte(*s.GetVehiRunning(), 60), 9);
    EXPECT_EQ(s.IsVehiRunningValid(), 0);
    // A good time with nothing behind it is not valid either.
    CDevStatus empty;
    _GPSVehicleState bare = MakeState(kT1, false, 0);
    EXPECT_EQ(empty.UpdateVehiRunning(&bare, 1), 1);
    EXPECT_EQ(empty.IsVehiRunningValid(), 0);
}

TEST(DevStatus, ChangedFlag) {
    CDevStatus s;
    // Despite its name this call clears the flag. A taken record raises it again, a refused one
    // leaves it alone.
    s.SetUpdateVehiRunning();
    EXPECT_EQ(s.IsUpdateVehiRunning(), 0);
    const _GPSVehicleState a = MakeState(kT2, false, 1);
    ASSERT_EQ(s.UpdateVehiRunning(&a, 1), 1);
    EXPECT_EQ(s.IsUpdateVehiRunning(), 1);
    s.SetUpdateVehiRunning();
    const _GPSVehicleState older = MakeState(kT1, false, 2);
    EXPECT_EQ(s.UpdateVehiRunning(&older, 1), 0);
    EXPECT_EQ(s.IsUpdateVehiRunning(), 0);
}

TEST(DevStatus, ShortBufferClaimingTheLongFormIsRefused) {
    CDevStatus s;
    const _GPSVehicleState st = MakeState(kT1, true, 4);
    // The middle argument is the buffer's length in bytes. A record marked long needs kLongSize of
    // them; with less, neither the stored record nor the changed flag may move.
    EXPECT_EQ(s.UpdateVehiRunning(&st, _GPSVehicleState::kShortSize, 1), 0);
    EXPECT_EQ(s.UpdateVehiRunning(&st, 47, 1), 0);
    EXPECT_EQ(StateByte(*s.GetVehiRunning(), 60), 0);
    EXPECT_EQ(s.IsUpdateVehiRunning(), 1);  // untouched start value
    EXPECT_EQ(s.UpdateVehiRunning(&st, _GPSVehicleState::kLongSize, 1), 1);
    // A short record needs no more than its 104 bytes.
    CDevStatus t;
    const _GPSVehicleState sh = MakeState(kT1, false, 5);
    EXPECT_EQ(t.UpdateVehiRunning(&sh, _GPSVehicleState::kShortSize, 1), 1);
}

TEST(DevStatus, SpanToFeeDays) {
    // A started day counts as a whole one in both directions: 3 days 2 hours give 4, and half a
    // day past gives -1. Below, negative days mean 256, 0 to 7 mean 16, and 8 or more mean 1.
    EXPECT_EQ(devstatus::FeeDaysOfSpan(3 * 86400 + 2 * 3600), 4);
    EXPECT_EQ(devstatus::FeeDaysOfSpan(-43200), -1);
    EXPECT_EQ(devstatus::FeeDaysOfSpan(0), 0);
    EXPECT_EQ(devstatus::FeeDaysOfSpan(5 * 86400 - 3600), 5);
    EXPECT_EQ(devstatus::FeeStatusOfDays(-1), 256);
    EXPECT_EQ(devstatus::FeeStatusOfDays(0), 16);
    EXPECT_EQ(devstatus::FeeStatusOfDays(7), 16);
    EXPECT_EQ(devstatus::FeeStatusOfDays(8), 1);
}

class DevStatusFee : public ::testing::TestWithParam<const char*> {
protected:
    // The version lives in a singleton, so a value left behind by one case would change the rule
    // used in the next.
    void SetUp() override { CSvrVer::GetInstance()->SetSvrVer(0); }
    void TearDown() override { CSvrVer::GetInstance()->SetSvrVer(0); }
};

int64_t LocalTime64(int y, int mo, int d, int h, int mi, int s) { return LocalSystemTimeToTime64(St(y, mo, d, h, mi, s)); }

TEST_P(DevStatusFee, Table) {
    // The zone has to be set before the first LocalTime64 call, because now and the January row
    // are local times converted under the zone in force.
    ZoneScope zone(GetParam());
    const int64_t now = LocalTime64(2026, 2, 20, 9, 0, 0);
    FixedClock clock(now);
    // With version 2 the status follows cUseStatus alone and the day count stays. Otherwise the
    // end of the period is compared with now: an end exactly 5 days ago gives -6. 31 January 10:00
    // plus a month is held to 28 February 10:00, which is 8 days 1 hour ahead and counts as 9.
    struct Case {
        const char* name;
        int v7;
        int feeCheck;
        int useStatus;
        int64_t payStart;
        int feeDays;
        int feeMonths;
        int status;
        int days;  // INT32_MIN: kept from before (42)
    } cases[] = {
        {"V7 in use", 1, 1, 0, now - 3600, 5, 0, 1, INT32_MIN},
        {"V7 stopped", 1, 1, 2, now - 3600, 5, 0, 256, INT32_MIN},
        {"5 days from an hour ago", 0, 1, 0, now - 3600, 5, 0, 16, 5},
        {"10 days from an hour ago", 0, 1, 0, now - 3600, 10, 0, 1, 10},
        {"ended period", 0, 1, 0, now - 10 * 86400, 5, 0, 256, -6},
        {"3 days 2 hours left", 0, 1, 0, now - 22 * 3600, 4, 0, 16, 4},
        {"half a day past", 0, 1, 0, now - 12 * 3600, 0, 0, 256, -1},
        {"31 January plus a month", 0, 1, 0, LocalTime64(2026, 1, 31, 10, 0, 0), 0, 1, 1, 9},
        {"fee check off", 0, 0, 0, now - 10 * 86400, 5, 0, 1, INT32_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDevStatus s;
        _tagGPSDevInfoClient info;
        InitDevInfoClient(&info);
        // Leave a known day count behind first, to see which rows keep it.
        info.cFeeCheck = 1;
        // An hour ago plus 42 days leaves 41 days 23 hours, which counts as 42. This needs version
        // 0, since the V7 rule would not write the day count.
        info.nPayStartTime = static_cast<int32_t>(now - 3600);
        info.cFeeDays = 42;
        s.UpdateConstsStatus(&info);
        int st = 0, days = 0;
        s.GetConstsStatus(st, days);
        ASSERT_EQ(days, 42);

        CSvrVer::GetInstance()->SetSvrVer(c.v7 ? 2 : 0);
        info.cFeeCheck = static_cast<uint8_t>(c.feeCheck);
        info.cUseStatus = static_cast<uint8_t>(c.useStatus);
        info.nPayStartTime = static_cast<int32_t>(c.payStart);
        info.cFeeDays = static_cast<int8_t>(c.feeDays);
        info.cFeeMonths = static_cast<uint8_t>(c.feeMonths);
        s.UpdateConstsStatus(&info);
        // Back to 0 before the next row, whose first update relies on the older rule.
        CSvrVer::GetInstance()->SetSvrVer(0);
        EXPECT_EQ(s.GetConstsStatus(st, days), c.days == INT32_MIN ? 42 : c.days);
        EXPECT_EQ(st, c.status);
        EXPECT_EQ(s.IsConstsExpired(), c.status == 256 ? 1 : 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Zones, DevStatusFee, ::testing::Values("UTC0", "CST-8"));

TEST(DevStatus, PayStartBefore1970LeavesTheFeeUnchecked) {
    CDevStatus s;
    _tagGPSDevInfoClient info;
    InitDevInfoClient(&info);
    info.cFeeCheck = 1;
    // One day before 1970 plus 3 days would be long over and give 256 if it were counted; the
    // status stays 1 instead.
    info.nPayStartTime = -86400;
    info.cFeeDays = 3;
    s.UpdateConstsStatus(&info);
    EXPECT_EQ(s.GetConstsStatus(), 1);
    s.UpdateConstsStatus(nullptr);
    EXPECT_EQ(s.GetConstsStatus(), 1);
}

// A reader copying the record while another thread keeps replacing it sees
// one whole record each time: every marker byte from the same state.
TEST(DevStatus, CopyIsNeverTorn) {
    CDevStatus s;
    _GPSVehicleState a = MakeState(kT1, true, 0x11), b = MakeState(kT2, true, 0x22);
    // From byte 36 on each record repeats one value, so a mixture of two updates shows as two
    // different bytes.
    std::memset(reinterpret_cast<uint8_t*>(&a) + 36, 0x11, sizeof a - 36);
    std::memset(reinterpret_cast<uint8_t*>(&b) + 36, 0x22, sizeof b - 36);
    // The memset has overwritten the form word too, so both records are marked long again.
    a.GetGps().SetRecordForm(2);
    b.GetGps().SetRecordForm(2);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        // Both records are long, and a long record is taken even when older, so every call really
        // replaces the stored one despite the time check.
        for (int i = 0; i < 20000 && !stop; ++i) s.UpdateVehiRunning(i % 2 ? &a : &b, 1);
    });
    int torn = 0;
    for (int i = 0; i < 20000; ++i) {
        _GPSVehicleState c;
        s.CopyVehiRunning(&c);
        const uint8_t first = StateByte(c, 36);
        for (size_t k = 36; k < sizeof c; ++k)
            if (k < 44 || k >= 48) {  // the form word differs by design
                if (StateByte(c, k) != first) {
                    ++torn;
                    break;
                }
            }
    }
    stop = true;
    writer.join();
    EXPECT_EQ(torn, 0);
}

}  // namespace
