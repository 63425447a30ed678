/*
 * Subscribes to the alarms of a device list named by the host and forwards the records to its
 * callback. SetAlarmDevice builds the whole list anew on each call, while OnSubsData reads the
 * callback pair from atomics, so neither waits for the other.
 */
#include "subs/VehiAlarm.h"

#include "base/LogWriter.h"
#include "talvane/talvane.h"

namespace {
// Most devices one list may name (talvane's own limit is higher).
constexpr int kMaxDevices = 1 << 19;
// "订阅车辆报警[%s]" in the Chinese code page.
constexpr char kTraceFormat[] = "\xB6\xA9\xD4\xC4\xB3\xB5\xC1\xBE\xB1\xA8\xBE\xAF[%s]";
}  // namespace

CIVAVehiAlarm::CIVAVehiAlarm() : CSubscribeBase(kKindAlarm) {}

CIVAVehiAlarm::~CIVAVehiAlarm() { CloseSubscription(); }

void CIVAVehiAlarm::SetAlarmInfoCB(void* user, FUNVehiAlarmCB fn) {
    // The user goes in before the function: OnSubsData loads them in the opposite order, so a
    // delivery that sees the new function also sees its user.
    m_alarmUser.store(user);
    m_pfnAlarm.store(fn);
}

int CIVAVehiAlarm::SetAlarmDevice(const char* idnos, int count) {
    if (count < 0) return TALVANE_SetSubsDevice(SubsHandle(), nullptr, 0) == 0 ? 0 : 1;
    if (count > kMaxDevices || (count > 0 && !idnos)) {
        WriteLog(GetLogWriter(), 4, "CIVAVehiAlarm::SetAlarmDevice refused: %d devices", count);
        return 1;
    }
    SubsDevItem* items = nullptr;
    // One entry more than count holds kNotifyDevice, so a count of 0 still subscribes to it.
    if (TALVANE_CreateDevInfo(SubsHandle(), &items, count + 1) != 0 || !items) return 1;
    for (int i = 0; i < count; ++i) {
        CopyIdno31(items[i].idno, idnos + 32 * static_cast<size_t>(i));
        items[i].value = 0;
        DebugTrace(kTraceFormat, items[i].idno);
    }
    CopyIdno31(items[count].idno, kNotifyDevice);
    items[count].value = 0;
    return TALVANE_SetSubsDevice(SubsHandle(), items, count + 1) == 0 ? 0 : 1;
}

void CIVAVehiAlarm::OnSubsData(int /*a*/, const void* data, int length, int /*d*/) {
    const FUNVehiAlarmCB fn = m_pfnAlarm.load();
    if (fn && data && length >= kAlarmBytes) fn(data, length, m_alarmUser.load());
}
