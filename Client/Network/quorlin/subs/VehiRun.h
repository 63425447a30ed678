// Running states by subscription. The host adds and deletes devices by id
// at any time; a thread of the object hands the changed set to talvane at
// most once a second (DevListProcess), in ascending id. Deliveries of a
// running state (104 or 176 bytes) and of a state extension (552 bytes)
// reach their callbacks on talvane's thread; other lengths are dropped.
//
// Locks: the device map's lock is taken by the host's add and delete and by
// the list thread, which calls talvane under it (talvane calls nothing of
// ours back there).
#pragma once
#include <atomic>
#include <map>
#include <mutex>

#include "base/ThreadBase.h"
#include "quorlin_api.h"
#include "subs/SubscribeBase.h"
#include "talvane/talvane.h"

class CIVRVehiRun : public CSubscribeBase {
public:
    static constexpr const char* kHandleFamily = "running-state subscription";
    static constexpr uint32_t kListRoundMs = 1000;
    static constexpr int kShortState = 104;
    static constexpr int kLongState = 176;
    static constexpr int kStateEx = 552;

    CIVRVehiRun();
    ~CIVRVehiRun() override;

    void SetRunningCB(void* user, FUNVehiRunningCB fn);
    void SetStateExDataCB(void* user, FUNStateExDataCB fn);
    // 1 for an id already there (or a null IDNO); else 0.
    int AddDevice(int id, const char* idno);
    // 1 for an absent id; else 0.
    int DelDevice(int id);
    // 1 while the thread runs (or when it cannot start); else 0.
    int Start();
    // 1 when no thread runs; else joins it, stops the deliveries, 0.
    int Stop();
    void OnSubsData(int a, const void* data, int length, int d) override;

private:
    static uint32_t ThreadProc(void* self);
    void DevListProcess();
    void SendDevList();

    std::atomic<FUNVehiRunningCB> m_pfnRunning{nullptr};
    std::atomic<void*> m_runningUser{nullptr};
    std::atomic<FUNStateExDataCB> m_pfnStateEx{nullptr};
    std::atomic<void*> m_stateExUser{nullptr};
    std::mutex m_lock;
    std::map<int, SubsDevItem> m_devices;
    bool m_changed = true;
    std::mutex m_runLock;  // Start against Stop from host threads
    CThreadBase m_thread;
};
