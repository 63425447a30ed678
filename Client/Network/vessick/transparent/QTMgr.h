// The transparent-query manager: queries queued with the EX start run one
// at a time, the lowest task address first, started by the manager's
// thread (at most one start a wake, every 1000 ms). The query it started is
// the busy one until the host closes it (DelQT); a queued query closed while
// it only waited is just removed. Stopping the manager forgets the queue and
// the running query; the tasks stay open.
//
// Its lock guards the queue and the running query; DoOneQT holds it while it
// starts a query (which takes the task's lock).
#pragma once
#include <cstdint>
#include <set>

#include "base/MutexLock.h"
#include "base/ThreadBase.h"

class CIOQueryTransparent;

class CQTMgr {
public:
    static constexpr uint32_t kWakeMs = 1000;

    CQTMgr();
    // Stops the thread; forgets the queue.
    ~CQTMgr();
    CQTMgr(const CQTMgr&) = delete;
    CQTMgr& operator=(const CQTMgr&) = delete;

    // The library's instance (a load-time object).
    static CQTMgr* GetInstance();

    // 0 queued; 1 for null or a task already queued.
    int AddQT(CIOQueryTransparent* task);
    // 0 removed (or not queued); 1 for null.
    int DelQT(CIOQueryTransparent* task);
    // One step of the thread: starts the first queued query when none runs.
    void DoOneQT();

    void StartMgr();
    void StopMgr();

    bool IsRunning() const { return m_thread.IsRunning(); }
    size_t QueuedCount();
    CIOQueryTransparent* RunningQuery();

private:
    static uint32_t ThreadProc(void* self);

    CThreadBase m_thread;
    CMutexLock m_lock;
    std::set<CIOQueryTransparent*> m_queue;
    CIOQueryTransparent* m_pRunning;  // the busy flag: the query it started
    CMutexLock m_lockRun;  // StartMgr and StopMgr one at a time
};
