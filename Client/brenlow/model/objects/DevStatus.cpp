#include "Client/brenlow/model/objects/DevStatus.h"

#include <cstring>
#include <thread>

#include "Client/brenlow/config/SvrVer.h"
#include "Client/brenlow/model/text/DisplayFormat.h"
#include "base/TimeHelpers.h"
#include "platform/time.h"

namespace devstatus {

int FeeDaysOfSpan(int64_t seconds) {
    // The span is whole seconds, so the half second that the day count
    // rounds by never moves it: whole days are the truncated quotient.
    int64_t days = seconds / 86400;
    if (seconds > 0) ++days;
    if (seconds < 0) --days;
    if (days > INT32_MAX) return INT32_MAX;
    if (days < INT32_MIN) return INT32_MIN;
    return static_cast<int>(days);
}

int FeeStatusOfDays(int days) {
    if (days < 0) return CDevStatus::kFeeExpired;
    if (days <= 7) return CDevStatus::kFeeExpiring;
    return CDevStatus::kFeeNormal;
}

bool IsRecordValid(const _GPSVehicleState& state) {
    const uint8_t* gps = state.GetGps().Bytes();
    bool any = false;
    for (size_t i = sizeof(_tagGPSTime); i < _tagGPSVehicleGps::kSize; ++i)
        if (gps[i]) {
            any = true;
            break;
        }
    const _tagGPSTime& t = state.GetGps().Time;
    return any && t.GetYearField() != 0 && t.GetMonth() != 0;
}

}  // namespace devstatus

namespace {

// The record as words for the sequence counter's atomic copies; may_alias
// because the words lie over the record's own byte fields.
typedef uint64_t __attribute__((may_alias)) RecordWord;
constexpr size_t kLongWords = _GPSVehicleState::kLongSize / 8;
constexpr size_t kShortWords = _GPSVehicleState::kShortSize / 8;
static_assert(kLongWords * 8 == _GPSVehicleState::kLongSize && kShortWords * 8 == _GPSVehicleState::kShortSize,
              "records copy as whole words");

// A waiter on a writer backs off to the scheduler after a short spin.
void Backoff(unsigned& spins) {
    if (++spins > 64) {
        spins = 0;
        std::this_thread::yield();
    }
}

}  // namespace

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
    _GPSVehicleState copy;
    other.CopyVehiRunning(&copy);
    const uint32_t odd = BeginWrite();
    StoreWords<0, kLongWords>(reinterpret_cast<const uint8_t*>(&copy));
    EndWrite(odd);
    m_feeStatus = other.m_feeStatus.load();
    m_feeDays = other.m_feeDays.load();
    m_changed = other.m_changed.load();
    m_first = other.m_first.load();
    return *this;
}

CDevStatus::~CDevStatus() = default;

uint32_t CDevStatus::BeginWrite() {
    uint32_t seq = m_seq.load(std::memory_order_relaxed);
    unsigned spins = 0;
    for (;;) {
        if (!(seq & 1u) &&
            m_seq.compare_exchange_weak(seq, seq + 1, std::memory_order_acquire, std::memory_order_relaxed))
            return seq + 1;
        if (seq & 1u) {
            Backoff(spins);
            seq = m_seq.load(std::memory_order_relaxed);
        }
    }
}

template <size_t From, size_t To>
void CDevStatus::StoreWords(const uint8_t* in) {
    // Release stores: a reader that sees any new word also sees the odd
    // counter that came before it, so it copies again.
    RecordWord* out = reinterpret_cast<RecordWord*>(&m_state);
    for (size_t i = From; i < To; ++i) {
        uint64_t w = 0;  // null: zeros
        if (in) std::memcpy(&w, in + i * 8, 8);
        __atomic_store_n(out + i, w, __ATOMIC_RELEASE);
    }
}

int CDevStatus::UpdateVehiRunning(const _GPSVehicleState* state, int checkTime) {
    if (!state) return 0;
    return UpdateVehiRunning(state, state->Size(), checkTime);
}

int CDevStatus::UpdateVehiRunning(const void* data, size_t len, int checkTime) {
    const size_t need = _GPSVehicleState::ClaimedSize(data, len);
    if (need == 0 || len < need) return 0;
    return TakeChecked(static_cast<const uint8_t*>(data), need == _GPSVehicleState::kLongSize, checkTime);
}

int CDevStatus::TakeChecked(const uint8_t* in, bool isLong, int checkTime) {
    _tagGPSTime time;
    std::memcpy(&time, in + _GPSVehicleState::kIdnoSize, sizeof time);
    const uint32_t odd = BeginWrite();
    // Only writers change the record, and they exclude each other here, so
    // the stored time reads plainly.
    if (!m_first.load(std::memory_order_relaxed) && checkTime != 0 && !isLong &&
        CompareGPSTimeEx(time, m_state.GetGps().Time) != 1) {
        // Nothing stored: the counter goes back, and a reader that began
        // before keeps its copy.
        m_seq.store(odd - 1, std::memory_order_release);
        return 0;
    }
    // Fixed-size copies: a short record clears what lies behind it.
    if (isLong) {
        StoreWords<0, kLongWords>(in);
    } else {
        StoreWords<0, kShortWords>(in);
        StoreWords<kShortWords, kLongWords>(nullptr);
    }
    m_first.store(0, std::memory_order_relaxed);
    EndWrite(odd);
    m_changed.store(1, std::memory_order_release);
    return 1;
}

void CDevStatus::CopyVehiRunning(_GPSVehicleState* out) const {
    if (!out) return;
    const RecordWord* in = reinterpret_cast<const RecordWord*>(&m_state);
    uint64_t words[kLongWords];
    unsigned spins = 0;
    for (;;) {
        const uint32_t seq = m_seq.load(std::memory_order_acquire);
        if (!(seq & 1u)) {
            // Acquire loads keep the second look at the counter behind them.
            for (size_t i = 0; i < kLongWords; ++i) words[i] = __atomic_load_n(in + i, __ATOMIC_ACQUIRE);
            if (m_seq.load(std::memory_order_relaxed) == seq) break;
        }
        Backoff(spins);
    }
    std::memcpy(static_cast<void*>(out), words, sizeof words);
}

int CDevStatus::IsVehiRunningValid() const {
    _GPSVehicleState st;
    CopyVehiRunning(&st);
    return devstatus::IsRecordValid(st) ? 1 : 0;
}

void CDevStatus::UpdateConstsStatus(const _tagGPSDevInfoClient* info) {
    if (!info) return;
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
    AddDateToSystemTime(&end, &start, 0, 0, info->cFeeDays);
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

int CDevStatus::GetConstsStatus(int& status, int& days) const {
    status = m_feeStatus.load(std::memory_order_relaxed);
    days = m_feeDays.load(std::memory_order_relaxed);
    return days;
}
