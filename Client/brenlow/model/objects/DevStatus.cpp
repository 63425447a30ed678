/*
 * Takes in GPS state records and derives the service-fee state. An incoming record has its claimed
 * size checked against the given length, is stored under the record lock, and then raises the
 * changed flag. Fee status and days are separate atomics outside that lock, worked out from the
 * client record and the local clock, so they move on only when UpdateConstsStatus runs again.
 */
#include "Client/brenlow/model/objects/DevStatus.h"

#include <cstring>

#include "Client/brenlow/config/SvrVer.h"
#include "Client/brenlow/model/text/DisplayFormat.h"
#include "base/TimeHelpers.h"
#include "platform/time.h"

namespace devstatus {

int FeeDaysOfSpan(int64_t seconds) {
    // The span is whole seconds, so the half second that the day count
    // rounds by never moves it: whole days are the truncated quotient.
    int64_t days = seconds / 86400;
    // A started day counts in full and an exact one gains a day: 1 second gives 1, 86400 give 2,
    // -1 gives -1, and 0 stays 0.
    if (seconds > 0) ++days;
    if (seconds < 0) --days;
    if (days > INT32_MAX) return INT32_MAX;
    if (days < INT32_MIN) return INT32_MIN;
    return static_cast<int>(days);
}

// Days 0 to 7 count as expiring. With the rounding above, 604799 seconds left give 7 and are
// expiring, while 604800 give 8 and are normal.
int FeeStatusOfDays(int days) {
    if (days < 0) return CDevStatus::kFeeExpired;
    if (days <= 7) return CDevStatus::kFeeExpiring;
    return CDevStatus::kFeeNormal;
}

bool IsRecordValid(const _GPSVehicleState& state) {
    const uint8_t* gps = state.GetGps().Bytes();
    bool any = false;
    // Starts behind the time, so a record holding nothing but a time is not valid.
    for (size_t i = sizeof(_tagGPSTime); i < _tagGPSVehicleGps::kSize; ++i)
        if (gps[i]) {
            any = true;
            break;
        }
    const _tagGPSTime& t = state.GetGps().Time;
    return any && t.GetYearField() != 0 && t.GetMonth() != 0;
}

}  // namespace devstatus

CDevStatus::CDevStatus() { std::memset(static_cast<void*>(&m_state), 0, sizeof m_state); }

CDevStatus::CDevStatus(const CDevStatus& other) {
    other.CopyVehiRunning(&m_state);
    m_feeStatus = other.m_feeStatus.load();
    m_feeDays = other.m_feeDays.load();
    m_changed = other.m_changed.load();
    m_first = other.m_first.load();
}

CDevStatus& CDevStatus::operator=(const CDevStatus& other) {
    if (this == &other) return *this;
    // Going through a local copy means the two record locks are never held together, so two
    // statuses assigned to each other on different threads cannot deadlock.
    _GPSVehicleState copy;
    other.CopyVehiRunning(&copy);
    {
        RecordHold hold(*this);
        m_state = copy;
    }
    m_feeStatus = other.m_feeStatus.load();
    m_feeDays = other.m_feeDays.load();
    m_changed = other.m_changed.load();
    m_first = other.m_first.load();
    return *this;
}

CDevStatus::~CDevStatus() = default;

int CDevStatus::UpdateVehiRunning(const _GPSVehicleState* state, int checkTime) {
    if (!state) return 0;
    return UpdateVehiRunning(state, state->Size(), checkTime);
}

int CDevStatus::UpdateVehiRunning(const void* data, size_t len, int checkTime) {
    const size_t need = _GPSVehicleState::ClaimedSize(data, len);
    // A record claiming 176 bytes in a buffer of 104 stops here, before anything is stored.
    if (need == 0 || len < need) return 0;
    return TakeChecked(static_cast<const uint8_t*>(data), need == _GPSVehicleState::kLongSize, checkTime);
}

bool CDevStatus::IsNewerShort(const uint8_t* in) const {
    _tagGPSTime time;
    // Copied out because the raw bytes need not be aligned for the time structure. StoreLocked
    // calls this with the record lock held, so m_state can be read directly.
    std::memcpy(&time, in + _GPSVehicleState::kIdnoSize, sizeof time);
    return CompareGPSTimeEx(time, m_state.GetGps().Time) == 1;
}

void CDevStatus::CopyVehiRunning(_GPSVehicleState* out) const {
    if (!out) return;
    RecordHold hold(*this);
    *out = m_state;
}

int CDevStatus::IsVehiRunningValid() const {
    RecordHold hold(*this);
    return devstatus::IsRecordValid(m_state) ? 1 : 0;
}

void CDevStatus::UpdateConstsStatus(const _tagGPSDevInfoClient* info) {
    if (!info) return;
    // On this server version the use status alone decides. This and the other early returns leave
    // m_feeDays as it was.
    if (IsSvrVerV7()) {
        m_feeStatus = info->cUseStatus != 0 ? kFeeExpired : kFeeNormal;
        return;
    }
    if (info->cFeeCheck != 1) {
        m_feeStatus = kFeeNormal;
        return;
    }
    SYSTEMTIME start;
    Time64ToSystemTime(&start, info->nPayStartTime);
    if (start.wYear == 0) {
        // A pay start before 1970 names no local time: the period cannot be
        // placed, so the fee is left as not checked.
        m_feeStatus = kFeeNormal;
        return;
    }
    SYSTEMTIME end = start;
    // Days are added before months, and the order matters: 30 January plus one day and one month
    // ends on the last day of February, while months first would reach 1 March.
    AddDateToSystemTime(&end, &start, 0, 0, info->cFeeDays);
    // A zero year marks a failed addition; the last good date is kept instead.
    if (end.wYear == 0) end = start;
    if (info->cFeeMonths > 0) {
        // A day the new month lacks becomes its last day (31 January plus
        // one month ends on the last day of February).
        SYSTEMTIME moved;
        AddDateToSystemTime(&moved, &end, 0, info->cFeeMonths, 0);
        if (moved.wYear != 0) end = moved;
    }
    SYSTEMTIME now;
    GetLocalTime(&now);
    const int days = devstatus::FeeDaysOfSpan(DiffSystemTime(&end, &now));
    m_feeDays = days;
    m_feeStatus = devstatus::FeeStatusOfDays(days);
}

// Returns the days, unlike the overload without arguments, which returns the status. The two loads
// are separate, so an update between them can pair an old status with new days.
int CDevStatus::GetConstsStatus(int& status, int& days) const {
    status = m_feeStatus.load(std::memory_order_relaxed);
    days = m_feeDays.load(std::memory_order_relaxed);
    return days;
}
