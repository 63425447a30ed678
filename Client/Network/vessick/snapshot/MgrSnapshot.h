// The timed-snapshot manager: one job per device channel (key "%s&%d"),
// borrowed from the library's job pool; a timer thread that runs the jobs
// and a delivery thread that hands finished pictures to the host, one per
// 100 ms wake, oldest first, under the callback lock.
//
// Lock order: device lock, then a job's lock (Run) or the pool's lock; a
// job's lock, then the picture-queue lock (a finished picture).
//
// Unload: the jobs come from a pool built after the manager, so destroyed
// before it. StopTimer returns every job to the pool and joins both
// threads; the library's unload hook calls it before the pool goes, and the
// destructor calls it again (then a no-op).
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "base/MutexLock.h"
#include "base/ObjPool.h"
#include "base/ThreadBase.h"
#include "vessick_api.h"

class CDownSnapshot;
using CSnapshotPool = CObjPool<CDownSnapshot>;

class CMgrSnapshot {
public:
    static constexpr uint32_t kTimerWakeMs = 1000;
    static constexpr uint32_t kDeliveryWakeMs = 100;
    static constexpr uint32_t kDefaultPollMs = 100;
    static constexpr size_t kPictureIDNOChars = 63;
    enum { kOpAdd = 0, kOpDelete = 1, kOpChange = 2 };

    // pool() gives the job pool when a job is first needed (it may be built
    // after the manager).
    using PoolGetter = CSnapshotPool* (*)();
    explicit CMgrSnapshot(PoolGetter pool);
    ~CMgrSnapshot();
    CMgrSnapshot(const CMgrSnapshot&) = delete;
    CMgrSnapshot& operator=(const CMgrSnapshot&) = delete;

    // The library's instance (a load-time object).
    static CMgrSnapshot* GetInstance();

    // Entry points; each returns its documented result.
    int OpenTimer();
    int StopTimer();
    int SetPollInterval(unsigned ms);
    int SetDataCB(void* user, FUNSnapTimerCB fn);
    int SetSnapshotDev(const char* devIDNO, int channel, int operation, int interval, int gap, int pictures);

    // A finished picture from a job (under its lock).
    void QueuePicture(const char* devIDNO, int channel, const uint8_t* data, size_t length);

    // One step of each thread (the threads call these; tests too).
    void PollJobs();
    // Hands over the oldest picture; false when none was queued.
    bool DeliverOne();

    bool IsRunning() const { return m_bRunning.load(); }
    size_t JobCount();
    size_t QueuedPictures();
    // The job of a key, for tests (valid while the key is in the map).
    CDownSnapshot* FindJob(const char* devIDNO, int channel);

private:
    struct Picture {
        std::string devIDNO;
        int channel = 0;
        std::vector<uint8_t> data;
    };

    static std::string Key(const char* devIDNO, int channel);
    // Under the device lock: every job stopped, returned and forgotten.
    void ReleaseJobsLocked();
    static uint32_t TimerProc(void* self);
    static uint32_t DeliveryProc(void* self);

    PoolGetter m_pool;
    CThreadBase m_timer;
    CThreadBase m_delivery;
    CMutexLock m_lockDev;
    std::map<std::string, CDownSnapshot*> m_jobs;
    CMutexLock m_lockQueue;
    std::deque<Picture> m_pictures;
    std::atomic<uint32_t> m_dwPollMs;
    uint32_t m_dwLastPoll;  // timer thread, under the device lock
    CMutexLock m_lockCB;
    void* m_pCBUser;
    FUNSnapTimerCB m_fnCB;
    CMutexLock m_lockRun;  // OpenTimer and StopTimer one at a time
    std::atomic<bool> m_bRunning;
};
