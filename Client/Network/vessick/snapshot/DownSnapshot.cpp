/*
 * Takes pictures of one device channel on a schedule. Run starts a snapshot task when a picture is
 * due; the task's callbacks feed AddData with pieces and OnTaskMessage with its end, and
 * FinishLocked queues a gapless picture with the manager. m_bBusy allows one picture at a time,
 * and m_lock guards the state shared with the callbacks. Methods ending in Locked expect the
 * caller to hold it.
 */
#include "DownSnapshot.h"

#include <algorithm>
#include <cstring>

#include "IOSnapshot.h"
#include "MgrSnapshot.h"
#include "core/VessickLog.h"
#include "base/TimeHelpers.h"
#include "task/MediaTypes.h"

namespace {
uint32_t SecondsToMs(int seconds) {
    if (seconds <= 0) return 0;
    const uint64_t ms = static_cast<uint64_t>(seconds) * 1000u;
    // 5,000,000 seconds would be 5,000,000,000 ms, more than 32 bits hold, so the wait is capped
    // at 4294967295 instead of wrapping to a short one.
    return ms > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(ms);
}
}  // namespace

CDownObject::CDownObject() : m_szDevIDNO{}, m_nChannel(0) {}
CDownObject::~CDownObject() = default;

void CDownObject::SetDevice(const char* devIDNO, int channel) {
    memset(m_szDevIDNO, 0, sizeof m_szDevIDNO);
    if (devIDNO) memcpy(m_szDevIDNO, devIDNO, strnlen(devIDNO, kIDNOChars));
    m_nChannel = channel;
}

CDownSnapshot::CDownSnapshot()
    : m_pManager(nullptr),
      m_pTask(nullptr),
      m_bBusy(false),
      m_nReceived(0),
      m_bSpoiled(false),
      m_dwSeriesTick(0),
      m_dwPictureTick(0),
      m_nInterval(0),
      m_nGap(0),
      m_nPictures(0),
      m_nTaken(0) {}

CDownSnapshot::~CDownSnapshot() { Stop(); }

void CDownSnapshot::SetSchedule(int intervalSeconds, int gapSeconds, int pictures) {
    CAutoLock lock(&m_lock);
    m_nInterval = intervalSeconds;
    m_nGap = gapSeconds;
    m_nPictures = pictures;
    m_bBusy = false;
    m_nReceived = 0;
    // A tick of 0 lies far back, so the first picture does not wait for a gap counted from now.
    m_dwPictureTick = 0;
    m_nTaken = 0;
    m_dwSeriesTick = GetTickCount();
}

// Answering true also moves the ticks, so the caller must then take the picture. With 3 pictures,
// a gap of 5 and an interval of 60, starts are at least 5 seconds apart; after the third, the next
// series waits until 60 seconds after the last one began.
bool CDownSnapshot::IsDueLocked() {
    if (m_bBusy) return false;
    if (m_nTaken < m_nPictures) {
        if (!IsTickElapsed(m_dwPictureTick, SecondsToMs(m_nGap))) return false;
        m_dwPictureTick = GetTickCount();
        return true;
    }
    if (!IsTickElapsed(m_dwSeriesTick, SecondsToMs(m_nInterval))) return false;
    m_nTaken = 0;
    m_dwSeriesTick = m_dwPictureTick = GetTickCount();
    return true;
}

int CDownSnapshot::Run() {
    {
        CAutoLock lock(&m_lock);
        if (!IsDueLocked()) return 0;
    }
    // The previous task is still held even when its picture is done, because FinishLocked runs
    // inside its callback and does not delete it.
    Stop();
    auto* task = new CIOSnapshot();
    task->SetDevice(m_szDevIDNO, m_nChannel, 0, 0);
    task->SetMsgCallBack(this, &CDownSnapshot::MsgThunk);
    task->SetSnapDataCB(this, &CDownSnapshot::DataThunk);
    {
        CAutoLock lock(&m_lock);
        FreeBufferLocked();
        m_buffer.resize(kInitialCapacity);
        // Set before the task starts, as AddData drops pieces while this is false.
        m_bBusy = true;
        m_pTask = task;
    }
    if (task->StartSnapshot() != 0) {
        VessickLog(2, "CDownSnapshot[%08X]::Run [%s][%d] not started", LogId(this), m_szDevIDNO, m_nChannel);
        CAutoLock lock(&m_lock);
        // A failed start still counts as a taken picture, so the series moves on.
        FinishLocked(false);
    }
    return 1;
}

void CDownSnapshot::Stop() {
    CIOSnapshot* task;
    {
        CAutoLock lock(&m_lock);
        // The pointer is taken out under the lock, but the task is stopped outside it: clearing a
        // callback waits for one still running, and that one may itself be waiting for m_lock.
        task = m_pTask;
        m_pTask = nullptr;
    }
    if (task) {
        // Each clear waits for a callback of that kind still running.
        task->SetMsgCallBack(nullptr, nullptr);
        task->SetSnapDataCB(nullptr, nullptr);
        task->Stop();
        CIOBase::DeleteTask(task);
    }
    CAutoLock lock(&m_lock);
    m_bBusy = false;
    FreeBufferLocked();
}

void CDownSnapshot::AddData(const void* data, int length, uint32_t offset) {
    if (!data || length < 1) return;
    CAutoLock lock(&m_lock);
    if (!m_bBusy || m_bSpoiled) return;
    // Added in 64 bits, so an offset near the 32-bit limit cannot wrap round to a small end.
    const uint64_t end = static_cast<uint64_t>(offset) + static_cast<uint64_t>(length);
    if (end > kMaxPictureBytes) {
        VessickLog(2, "CDownSnapshot[%08X]::AddData [%s][%d] piece at %u of %d bytes past %u: no picture", LogId(this),
                   m_szDevIDNO, m_nChannel, offset, length, static_cast<unsigned>(kMaxPictureBytes));
        m_bSpoiled = true;
        // Finishing clears m_bBusy, so later pieces of this picture are dropped by the test above.
        FinishLocked(false);
        return;
    }
    if (end > m_buffer.size()) m_buffer.resize(static_cast<size_t>(end));
    memcpy(m_buffer.data() + offset, data, static_cast<size_t>(length));
    m_nReceived += static_cast<size_t>(length);
    // Merge [offset, end) into the covered ranges.
    uint64_t b = offset, e = end;
    // With [0,100) and [200,300) covered, the piece [100,200) touches the range before it and
    // becomes [0,200), then takes in the one that starts at 200 and is stored as [0,300). Repeated
    // pieces merge the same way.
    auto it = m_covered.upper_bound(b);
    if (it != m_covered.begin()) {
        auto prev = std::prev(it);
        if (prev->second >= b) {
            b = prev->first;
            e = std::max(e, prev->second);
            it = m_covered.erase(prev);
        }
    }
    while (it != m_covered.end() && it->first <= e) {
        e = std::max(e, it->second);
        it = m_covered.erase(it);
    }
    m_covered[b] = e;
}

// The extent is the end of the covered range, not the buffer's size, which starts at
// kInitialCapacity.
bool CDownSnapshot::CoveredWithoutGap(size_t* extent) const {
    if (m_covered.size() != 1 || m_covered.begin()->first != 0) return false;
    *extent = static_cast<size_t>(m_covered.begin()->second);
    return true;
}

void CDownSnapshot::OnTaskMessage(int code) {
    // These codes leave the picture running. Any other code ends it, and only kMsgDone lets it be
    // delivered.
    if (code == kMsgStatusOk || code == kMsgStreamAccepted || code == -7) return;
    CAutoLock lock(&m_lock);
    FinishLocked(code == CIOSnapshot::kMsgDone);
}

void CDownSnapshot::FinishLocked(bool deliver) {
    // A second end message finds m_bBusy false, so a picture is counted once.
    if (!m_bBusy) return;
    if (deliver && !m_covered.empty()) {
        size_t extent = 0;
        if (!CoveredWithoutGap(&extent)) {
            VessickLog(2, "CDownSnapshot[%08X]::Finish [%s][%d] pieces leave a gap (%u bytes received): no picture",
                       LogId(this), m_szDevIDNO, m_nChannel, static_cast<unsigned>(m_nReceived));
        } else if (m_pManager) {
            // The buffer is freed right after this call, so QueuePicture has to copy the bytes
            // before it returns.
            m_pManager->QueuePicture(m_szDevIDNO, m_nChannel, m_buffer.data(), extent);
        }
    }
    FreeBufferLocked();
    m_bBusy = false;
    ++m_nTaken;
}

void CDownSnapshot::FreeBufferLocked() {
    // Swapping with an empty vector gives the memory back between pictures; clear() would keep it.
    std::vector<uint8_t>().swap(m_buffer);
    m_nReceived = 0;
    m_covered.clear();
    m_bSpoiled = false;
}

bool CDownSnapshot::IsBusy() {
    CAutoLock lock(&m_lock);
    return m_bBusy;
}

int CDownSnapshot::TakenInSeries() {
    CAutoLock lock(&m_lock);
    return m_nTaken;
}

bool CDownSnapshot::HasTask() {
    CAutoLock lock(&m_lock);
    return m_pTask != nullptr;
}

size_t CDownSnapshot::BufferCapacity() {
    CAutoLock lock(&m_lock);
    return m_buffer.size();
}

void CDownSnapshot::MsgThunk(int code, void* user) { static_cast<CDownSnapshot*>(user)->OnTaskMessage(code); }

void CDownSnapshot::DataThunk(const void* data, int length, int offset, void* user) {
    // A negative offset becomes at least 2147483648, so kMaxPictureBytes has to stay below that
    // for AddData to refuse it.
    static_cast<CDownSnapshot*>(user)->AddData(data, length, static_cast<uint32_t>(offset));
}
