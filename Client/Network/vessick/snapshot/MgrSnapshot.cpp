/*
 * Keeps a map of snapshot jobs and moves their pictures to the host through a queue. The timer
 * thread runs the jobs in PollJobs; a finished picture is copied into the queue by QueuePicture,
 * and the delivery thread takes it out in DeliverOne, so a slow host callback does not hold up the
 * jobs. SetSnapshotDev edits the map under the same device lock PollJobs holds, so a job is not
 * run while it is being changed or released.
 */
#include "MgrSnapshot.h"

#include <cstdio>
#include <cstring>

#include "DownSnapshot.h"
#include "base/TimeHelpers.h"
#include "core/VessickLog.h"
#include "platform/debug.h"
#include "platform/process.h"

namespace {
// "end==================添加抓拍 [设备%s][通道%d][类型%d][定时抓拍间隔%d][连续抓拍间隔%d][连续抓拍数目%d]"
// in the Chinese code page.
constexpr char kSetDevEndFormat[] =
    "end==================\xCC\xED\xBC\xD3\xD7\xA5\xC5\xC4 [\xC9\xE8\xB1\xB8%s][\xCD\xA8\xB5\xC0%d][\xC0\xE0\xD0\xCD%d]"
    "[\xB6\xA8\xCA\xB1\xD7\xA5\xC5\xC4\xBC\xE4\xB8\xF4%d][\xC1\xAC\xD0\xF8\xD7\xA5\xC5\xC4\xBC\xE4\xB8\xF4%d]"
    "[\xC1\xAC\xD0\xF8\xD7\xA5\xC5\xC4\xCA\xFD\xC4\xBF%d]";

void DelStep(int step) {
    char line[96];
    snprintf(line, sizeof line, "VESSICK_SNAPSHOT_TIMER_DEV_DEL CMgrSnapshot::SetSnapshotDev   %d", step);
    VessickLog(2, "%s", line);
    OutputDebugStringA(line);
}
}  // namespace

CMgrSnapshot::CMgrSnapshot(PoolGetter pool)
    : m_pool(pool),
      m_dwPollMs(kDefaultPollMs),
      m_dwLastPoll(GetTickCount()),
      m_pCBUser(nullptr),
      m_fnCB(nullptr),
      m_bRunning(false) {}

CMgrSnapshot::~CMgrSnapshot() { StopTimer(); }

// Device "1001" on channel 2 gives "1001&2". The number is cut to 40 characters, as the job's own
// copy is, so two longer numbers that differ only after that share one job. The 16 spare bytes
// hold the separator, a full negative int and the terminator.
std::string CMgrSnapshot::Key(const char* devIDNO, int channel) {
    char key[CDownObject::kIDNOChars + 16];
    snprintf(key, sizeof key, "%.*s&%d", static_cast<int>(CDownObject::kIDNOChars), devIDNO ? devIDNO : "", channel);
    return key;
}

int CMgrSnapshot::OpenTimer() {
    CAutoLock run(&m_lockRun);
    if (m_bRunning) return 0;
    WatchProcessExit();
    m_timer.StartThread(&CMgrSnapshot::TimerProc, this);
    m_bRunning = true;
    m_delivery.StartThread(&CMgrSnapshot::DeliveryProc, this);
    return 0;
}

int CMgrSnapshot::StopTimer() {
    {
        // Done even when the timer was never opened, because SetSnapshotDev can add jobs without
        // it.
        CAutoLock dev(&m_lockDev);
        ReleaseJobsLocked();
    }
    {
        CAutoLock run(&m_lockRun);
        if (m_bRunning) {
            // The device lock must be free here: the timer thread takes it in PollJobs, and the
            // join would wait for ever. A job added since the first release is caught by the
            // second one below.
            m_timer.StopThread(INFINITE);
            m_delivery.StopThread(INFINITE);
            CAutoLock dev(&m_lockDev);
            ReleaseJobsLocked();
            m_bRunning = false;
        }
    }
    // Pictures nobody will take any more.
    std::deque<Picture> dropped;
    {
        // The swap keeps the lock short; the pictures are freed when the function returns, after
        // the lock is gone.
        CAutoLock queue(&m_lockQueue);
        dropped.swap(m_pictures);
    }
    return 0;
}

// The timer thread wakes about once in 1000 ms, so a shorter interval still means one pass per
// wake.
int CMgrSnapshot::SetPollInterval(unsigned ms) {
    m_dwPollMs = ms;
    return 0;
}

int CMgrSnapshot::SetDataCB(void* user, FUNSnapTimerCB fn) {
    // DeliverOne holds this lock during the host's callback, so a change from another thread waits
    // for a running call, and the old function is not called after this returns.
    CAutoLock lock(&m_lockCB);
    m_pCBUser = user;
    m_fnCB = fn;
    return 0;
}

void CMgrSnapshot::ReleaseJobsLocked() {
    // The pool is asked for only when there are jobs to return, so a call with an empty map does
    // not touch a pool that is not yet built or already gone.
    CSnapshotPool* pool = m_jobs.empty() ? nullptr : m_pool();
    for (auto& kv : m_jobs) {
        // Stop comes first: it ends the task's callbacks, which could otherwise still finish a
        // picture while the manager pointer is being cleared.
        kv.second->Stop();
        kv.second->SetManager(nullptr);
        if (pool) pool->Release(kv.second);
    }
    m_jobs.clear();
}

// Returns 0 only when the map or a schedule changed. Adding a key that exists leaves its job as it
// was and returns 1, as do changing or deleting a missing key, a null device and an unknown
// operation.
int CMgrSnapshot::SetSnapshotDev(const char* devIDNO, int channel, int operation, int interval, int gap,
                                 int pictures) {
    int result = 1;
    if (devIDNO) {
        const std::string key = Key(devIDNO, channel);
        CAutoLock dev(&m_lockDev);
        auto it = m_jobs.find(key);
        switch (operation) {
            case kOpAdd:
                if (it == m_jobs.end()) {
                    CSnapshotPool* pool = m_pool();
                    CDownSnapshot* job = pool ? pool->Get() : nullptr;
                    if (job) {
                        job->SetDevice(devIDNO, channel);
                        job->SetManager(this);
                        job->SetSchedule(interval, gap, pictures);
                        m_jobs.emplace(key, job);
                        result = 0;
                    }
                }
                break;
            case kOpChange:
                if (it != m_jobs.end()) {
                    it->second->SetSchedule(interval, gap, pictures);
                    result = 0;
                }
                break;
            case kOpDelete:
                DelStep(1);
                if (it != m_jobs.end()) {
                    DelStep(2);
                    CDownSnapshot* job = it->second;
                    job->Stop();
                    DelStep(3);
                    job->SetManager(nullptr);
                    // The entry goes before the job is returned, since the pool may hand the same
                    // object out again for another key.
                    m_jobs.erase(it);
                    DelStep(4);
                    if (CSnapshotPool* pool = m_pool()) pool->Release(job);
                    DelStep(5);
                    result = 0;
                }
                DelStep(6);
                break;
            default:
                break;
        }
    }
    VessickLog(2, kSetDevEndFormat, devIDNO ? devIDNO : "", channel, operation, interval, gap, pictures);
    OutputDebugStringA("CMgrSnapshot::SetSnapshotDev   end");
    return result;
}

void CMgrSnapshot::QueuePicture(const char* devIDNO, int channel, const uint8_t* data, size_t length) {
    // The host's callback takes the length as an int, hence the upper bound.
    if (!data || length == 0 || length > 0x7FFFFFFF) return;
    Picture p;
    p.devIDNO.assign(devIDNO ? devIDNO : "", devIDNO ? strnlen(devIDNO, kPictureIDNOChars) : 0);
    p.channel = channel;
    // The copy is made before the queue lock is taken, so that a large picture does not block the
    // delivery thread. The job is then free to reuse its buffer.
    p.data.assign(data, data + length);
    CAutoLock queue(&m_lockQueue);
    m_pictures.push_back(std::move(p));
}

void CMgrSnapshot::PollJobs() {
    CAutoLock dev(&m_lockDev);
    if (!IsTickElapsed(m_dwLastPoll, m_dwPollMs.load())) return;
    for (auto& kv : m_jobs) kv.second->Run();
    // Taken after the jobs ran, so the interval counts from the end of one pass to the start of
    // the next.
    m_dwLastPoll = GetTickCount();
}

bool CMgrSnapshot::DeliverOne() {
    Picture p;
    {
        CAutoLock queue(&m_lockQueue);
        if (m_pictures.empty()) return false;
        // Moved out under the queue lock and delivered without it, so jobs can queue more pictures
        // while the host works on this one.
        p = std::move(m_pictures.front());
        m_pictures.pop_front();
    }
    CAutoLock lock(&m_lockCB);
    if (m_fnCB)
        m_fnCB(p.devIDNO.c_str(), p.channel, p.data.data(), static_cast<int>(p.data.size()), m_pCBUser);
    return true;
}

size_t CMgrSnapshot::JobCount() {
    CAutoLock dev(&m_lockDev);
    return m_jobs.size();
}

size_t CMgrSnapshot::QueuedPictures() {
    CAutoLock queue(&m_lockQueue);
    return m_pictures.size();
}

CDownSnapshot* CMgrSnapshot::FindJob(const char* devIDNO, int channel) {
    CAutoLock dev(&m_lockDev);
    auto it = m_jobs.find(Key(devIDNO, channel));
    return it == m_jobs.end() ? nullptr : it->second;
}

uint32_t CMgrSnapshot::TimerProc(void* self) {
    auto* m = static_cast<CMgrSnapshot*>(self);
    while (!m->m_timer.WaitStop(kTimerWakeMs)) m->PollJobs();
    return 0;
}

// One picture per wake limits the rate to about ten a second; a backlog of 30 takes at least three
// seconds to clear.
uint32_t CMgrSnapshot::DeliveryProc(void* self) {
    auto* m = static_cast<CMgrSnapshot*>(self);
    while (!m->m_delivery.WaitStop(kDeliveryWakeMs)) m->DeliverOne();
    return 0;
}
