// Broadcast: the microphone's encoded audio to a set of devices through the
// server, which the task keeps informed of the set (frame 22, the whole list
// in key order, whenever it changed and after every connect). Its handle is
// one of the shared-close families; the talkback entry points take it too.
#pragma once
#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "audio/IOTalkback.h"
#include "core/HandleObject.h"

class CIOBroadcast : public CIOTalkback, public CSharedCloseObject {
public:
    static constexpr const char* kHandleFamily = "broadcast";

    CIOBroadcast();
    ~CIOBroadcast() override;

    // The talkback reset, message 0, then the whole list.
    void Reset() override;
    // The descriptor under the device-set lock: an add may rename the
    // task's device while it runs.
    void FillAddrRequest(uint8_t* body) override;
    int FillStreamRequest(uint8_t* body, int capacity) override;
    void OnRecvPack(const uint8_t* header, const char* body, int bodyLength) override;
    // The talkback work, then the list when it changed.
    void DoWork() override;

    // 0 added; 1 when already in the set (or no IDNO).
    int AddDevice(const char* devIDNO, int channel);
    // 0 removed; 1 when not in the set.
    int DelDevice(const char* devIDNO, int channel);

    // The set in key order (tests).
    std::vector<BroadcastDeviceEntry> Devices();
    int ListChanged() const { return m_nChanged.load(); }

private:
    // Under the device-set lock, only when the list changed.
    void SendList();

    CMutexLock m_lockDevices;
    std::map<std::string, BroadcastDeviceEntry> m_devices;
    std::atomic<int> m_nChanged;
    // Set by Reset after message 0. The session counts as up before Reset
    // runs, and a work step in between would send the list twice.
    std::atomic<int> m_nListReady;
};
