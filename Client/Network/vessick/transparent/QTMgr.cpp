/*
 * Holds queued queries in a set and lets a worker thread start one whenever none is marked as
 * running. ThreadProc calls DoOneQT after each timed wait, and DelQT clears the mark so that a
 * later wake can start the next query. One lock covers the queue and the mark, another the start
 * and stop of the thread.
 */
#include "QTMgr.h"

#include "IOQueryTransparent.h"
#include "core/VessickLog.h"
#include "platform/process.h"

namespace {
// Log lines name a task by its address as a number.
int AddrNumber(const void* p) { return static_cast<int>(reinterpret_cast<intptr_t>(p)); }
}  // namespace

CQTMgr::CQTMgr() : m_pRunning(nullptr) {}

CQTMgr::~CQTMgr() { StopMgr(); }

int CQTMgr::AddQT(CIOQueryTransparent* task) {
    VessickLog(2, "CQTMgr::AddQT %d start", AddrNumber(task));
    int result = 1;
    if (task) {
        CAutoLock lock(&m_lock);
        // The set refuses a duplicate, so adding a queued task again changes nothing and gives 1.
        if (m_queue.insert(task).second) {
            task->SetManager(this);
            result = 0;
        }
    }
    VessickLog(2, "CQTMgr::AddQT %d end", result);
    return result;
}

int CQTMgr::DelQT(CIOQueryTransparent* task) {
    VessickLog(2, "CQTMgr::DelQT %d start", AddrNumber(task));
    int result = 1;
    if (task) {
        CAutoLock lock(&m_lock);
        if (m_queue.erase(task)) task->SetManager(nullptr);
        if (m_pRunning == task) m_pRunning = nullptr;
        result = 0;
    }
    VessickLog(2, "CQTMgr::DelQT %d end", result);
    return result;
}

void CQTMgr::DoOneQT() {
    CAutoLock lock(&m_lock);
    if (m_pRunning || m_queue.empty()) return;
    CIOQueryTransparent* task = *m_queue.begin();
    VessickLog(2, "CQTMgr::DoOneQT %d start", AddrNumber(task));
    task->StartQuery();  // a running task stays as it is
    // Marked whatever StartQuery returned. The task also stays in the set, so QueuedCount includes
    // it until DelQT.
    m_pRunning = task;
    VessickLog(2, "CQTMgr::DoOneQT %d end", AddrNumber(task));
}

void CQTMgr::StartMgr() {
    CAutoLock run(&m_lockRun);
    if (m_thread.IsRunning()) return;
    WatchProcessExit();
    m_thread.StartThread(&CQTMgr::ThreadProc, this);
}

void CQTMgr::StopMgr() {
    {
        CAutoLock run(&m_lockRun);
        // Waits without m_lock, because a DoOneQT in progress needs that lock to finish.
        m_thread.StopThread(INFINITE);
    }
    CAutoLock lock(&m_lock);
    // Clears the back pointers so that a task destroyed later does not call DelQT on this manager.
    for (CIOQueryTransparent* t : m_queue) t->SetManager(nullptr);
    m_queue.clear();
    m_pRunning = nullptr;
}

size_t CQTMgr::QueuedCount() {
    CAutoLock lock(&m_lock);
    return m_queue.size();
}

CIOQueryTransparent* CQTMgr::RunningQuery() {
    CAutoLock lock(&m_lock);
    return m_pRunning;
}

uint32_t CQTMgr::ThreadProc(void* self) {
    auto* m = static_cast<CQTMgr*>(self);
    while (!m->m_thread.WaitStop(kWakeMs)) m->DoOneQT();
    return 0;
}
