// The newest GPS and status record of one device or vehicle, and its
// service-fee state. Embedded in every device and every vehicle.
//
// Records arrive from the subscription thread in any order and in two forms
// (104-byte short, 176-byte long); a long record always replaces the stored
// one, a short one only an older one. Writers of one status are serialised by
// their owner (a vehicle's own status by its routing thread, a device's under
// the vehicle's device-list lock). The record itself sits behind a small lock
// (its own, or the owner's when shared, see ShareRecordLock), held only
// while bytes are copied in or out, so a reader on any
// thread gets a whole record through CopyVehiRunning, never one half
// replaced. GetVehiRunning hands out the buffer itself for the owner's thread
// and the host, as the interface has it.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Client/brenlow/brenlow_api.h"
#include "Client/brenlow/model/records/ClientRecords.h"
#include "Client/brenlow/model/records/GPSRecords.h"
#include "base/SpinLock.h"

class BRENLOW_API CDevStatus {
public:
    enum : int {
        kFeeNormal = 1,
        kFeeExpiring = 16,  // within 7 days
        kFeeExpired = 256,  // ended or stopped
    };

    CDevStatus();
    // A copy takes the other's record and fee state as they are now.
    CDevStatus(const CDevStatus& other);
    CDevStatus& operator=(const CDevStatus& other);
    virtual ~CDevStatus();

    // Takes a whole record whose form bits claim at most `len` bytes; one
    // that claims more is refused (0, nothing stored). 1 when taken.
    int UpdateVehiRunning(const void* state, size_t len, int checkTime);
    // The host's form: the record is as long as its own form bits say.
    int UpdateVehiRunning(const _GPSVehicleState* state, int checkTime);
    _GPSVehicleState* GetVehiRunning() { return &m_state; }
    const _GPSVehicleState* GetVehiRunning() const { return &m_state; }
    // A consistent copy of the stored record, safe while another thread
    // takes a new one.
    void CopyVehiRunning(_GPSVehicleState* out) const;
    int IsUpdateVehiRunning() const { return m_changed.load(std::memory_order_acquire); }
    void SetUpdateVehiRunning() { m_changed.store(0, std::memory_order_release); }
    int IsVehiRunningValid() const;

    // Recomputed from the vehicle's client record; null changes nothing.
    void UpdateConstsStatus(const _tagGPSDevInfoClient* info);
    int GetConstsStatus() const { return m_feeStatus.load(std::memory_order_relaxed); }
    int GetConstsStatus(int& status, int& days) const;
    int IsConstsExpired() const { return GetConstsStatus() == kFeeExpired ? 1 : 0; }

    // The routing path's form: the caller has checked that `state` holds
    // the whole form its bits claim (isLong: 176 bytes, else 104). Inline,
    // as it runs for every routed state.
    int TakeChecked(const uint8_t* state, bool isLong, int checkTime) {
        {
            RecordHold hold(*this);
            if (!StoreLocked(state, isLong, checkTime)) return 0;
        }
        m_changed.store(1, std::memory_order_release);
        return 1;
    }
    // As TakeChecked, for an owner that holds the shared record lock (see
    // ShareRecordLock) already.
    int TakeCheckedShared(const uint8_t* state, bool isLong, int checkTime) {
        if (!StoreLocked(state, isLong, checkTime)) return 0;
        m_changed.store(1, std::memory_order_release);
        return 1;
    }
    // The record is guarded by the owner's recursive lock in place of its
    // own from now on, so an owner already holding that lock takes a record
    // without another lock. Set before the status is shared; a copy of the
    // status has its own lock again.
    void ShareRecordLock(CRecursiveSpinLock* lock) { m_shared = lock; }

private:
    // The record's lock: the status's own, or the owner's shared one.
    class RecordHold {
    public:
        explicit RecordHold(const CDevStatus& s) : m_s(s) {
            if (m_s.m_shared)
                m_s.m_shared->Lock();
            else
                m_s.m_lock.Lock();
        }
        ~RecordHold() {
            if (m_s.m_shared)
                m_s.m_shared->Unlock();
            else
                m_s.m_lock.Unlock();
        }
        RecordHold(const RecordHold&) = delete;
        RecordHold& operator=(const RecordHold&) = delete;

    private:
        const CDevStatus& m_s;
    };
    // The taking itself; the record lock is held. Fixed-size copies: a
    // short record clears what lies behind it.
    bool StoreLocked(const uint8_t* in, bool isLong, int checkTime) {
        if (!isLong && checkTime != 0 && !m_first.load(std::memory_order_relaxed) && !IsNewerShort(in)) return false;
        uint8_t* out = reinterpret_cast<uint8_t*>(&m_state);
        if (isLong) {
            std::memcpy(out, in, _GPSVehicleState::kLongSize);
        } else {
            std::memcpy(out, in, _GPSVehicleState::kShortSize);
            std::memset(out + _GPSVehicleState::kShortSize, 0,
                        _GPSVehicleState::kLongSize - _GPSVehicleState::kShortSize);
        }
        // Under the lock: two writers never both take the first record.
        m_first.store(0, std::memory_order_relaxed);
        return true;
    }
    // A short record's time is later than the stored one's.
    bool IsNewerShort(const uint8_t* in) const;
    // Over m_state only, unless shared: held for one 176-byte copy.
    mutable CSpinLock m_lock;
    CRecursiveSpinLock* m_shared = nullptr;
    _GPSVehicleState m_state;
    std::atomic<int> m_feeStatus{kFeeNormal};
    std::atomic<int> m_feeDays{0};
    std::atomic<int> m_changed{1};
    std::atomic<uint8_t> m_first{1};
};

namespace devstatus {
// Remaining fee days of a span of whole seconds: whole days, then one more
// day away from zero unless the span is zero.
int FeeDaysOfSpan(int64_t seconds);
// Fee status of remaining days.
int FeeStatusOfDays(int days);
// 1 when the 68 bytes after the time are not all zero and the time has a
// year and a month.
bool IsRecordValid(const _GPSVehicleState& state);
}  // namespace devstatus
