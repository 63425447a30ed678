// Vehicle alarms by subscription: the host names the devices, every
// delivery of at least a whole alarm record (748 bytes) reaches its
// callback on talvane's thread, with its length.
#pragma once
#include <atomic>

#include "quorlin_api.h"
#include "subs/SubscribeBase.h"

class CIVAVehiAlarm : public CSubscribeBase {
public:
    static constexpr const char* kHandleFamily = "vehicle alarm subscription";
    static constexpr int kAlarmBytes = 748;
    static constexpr const char* kNotifyDevice = "@@NOTIFY_EVENT@@";

    CIVAVehiAlarm();
    ~CIVAVehiAlarm() override;

    // count IDNOs 32 bytes apart, plus the notification pseudo-device; a
    // count below 0 clears the set. 1 when the list cannot be made.
    int SetAlarmDevice(const char* idnos, int count);
    void SetAlarmInfoCB(void* user, FUNVehiAlarmCB fn);
    void OnSubsData(int a, const void* data, int length, int d) override;

private:
    std::atomic<FUNVehiAlarmCB> m_pfnAlarm{nullptr};
    std::atomic<void*> m_alarmUser{nullptr};
};
