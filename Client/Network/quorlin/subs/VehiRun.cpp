/*
 * Keeps a device map edited by the host and lets a list thread pass it to talvane, while
 * deliveries are sorted to two callbacks by their length. AddDevice and DelDevice merely edit the
 * map and set m_changed; the thread's next round sends the complete list, so many edits within a
 * round cost one call. Start opens the deliveries before the thread, and Stop ends the thread
 * before them.
 */
#include "subs/VehiRun.h"

#include <cstring>

#include "base/LogWriter.h"
#include "platform/sync.h"

CIVRVehiRun::CIVRVehiRun() : CSubscribeBase(kKindRunning) {}

CIVRVehiRun::~CIVRVehiRun() {
    StopWork();
    // The list thread uses the subscription handle and the map, so it is joined before the handle
    // closes.
    m_thread.StopThread(INFINITE);
    CloseSubscription();
}

void CIVRVehiRun::SetRunningCB(void* user, FUNVehiRunningCB fn) {
    m_runningUser.store(user);
    m_pfnRunning.store(fn);
}

void CIVRVehiRun::SetStateExDataCB(void* user, FUNStateExDataCB fn) {
    m_stateExUser.store(user);
    m_pfnStateEx.store(fn);
}

int CIVRVehiRun::AddDevice(int id, const char* idno) {
    if (!idno) return 1;
    SubsDevItem item;
    CopyIdno31(item.idno, idno);
    item.value = 0;
    std::lock_guard<std::mutex> g(m_lock);
    // emplace leaves an existing entry untouched, so giving an id a new IDNO takes DelDevice
    // first.
    if (!m_devices.emplace(id, item).second) return 1;
    m_changed = true;
    return 0;
}

int CIVRVehiRun::DelDevice(int id) {
    std::lock_guard<std::mutex> g(m_lock);
    if (m_devices.erase(id) == 0) return 1;
    m_changed = true;
    return 0;
}

int CIVRVehiRun::Start() {
    std::lock_guard<std::mutex> run(m_runLock);
    if (m_thread.IsRunning()) return 1;
    StartWork();
    if (m_thread.StartThread(&CIVRVehiRun::ThreadProc, this) != 1) {
        WriteLog(GetLogWriter(), 4, "CIVRVehiRun::Start: the list thread did not start");
        StopWork();
        return 1;
    }
    return 0;
}

int CIVRVehiRun::Stop() {
    std::lock_guard<std::mutex> run(m_runLock);
    if (!m_thread.IsRunning()) return 1;
    m_thread.StopThread(INFINITE);
    StopWork();
    return 0;
}

void CIVRVehiRun::OnSubsData(int /*a*/, const void* data, int length, int /*d*/) {
    if (!data) return;
    if (length == kShortState || length == kLongState) {
        if (const FUNVehiRunningCB fn = m_pfnRunning.load()) fn(data, m_runningUser.load());
    } else if (length == kStateEx) {
        if (const FUNStateExDataCB fn = m_pfnStateEx.load()) fn(data, m_stateExUser.load());
    }
}

uint32_t CIVRVehiRun::ThreadProc(void* self) {
    static_cast<CIVRVehiRun*>(self)->DevListProcess();
    return 0;
}

// WaitStop doubles as the round's pause and the stop signal, so the first list goes out about a
// second after the start.
void CIVRVehiRun::DevListProcess() {
    while (!m_thread.WaitStop(kListRoundMs)) SendDevList();
}

void CIVRVehiRun::SendDevList() {
    std::lock_guard<std::mutex> g(m_lock);
    if (!m_changed) return;
    // m_changed starts as true, so a first round without devices clears the list at talvane too.
    if (m_devices.empty()) {
        TALVANE_SetSubsDevice(SubsHandle(), nullptr, 0);
        m_changed = false;
        return;
    }
    const int count = static_cast<int>(m_devices.size());
    SubsDevItem* items = nullptr;
    if (TALVANE_CreateDevInfo(SubsHandle(), &items, count) != 0 || !items) {
        // Kept as changed: the next round tries again.
        WriteLog(GetLogWriter(), 4, "CIVRVehiRun: no list of %d devices from the subscription client", count);
        return;
    }
    int i = 0;
    for (const auto& kv : m_devices) items[i++] = kv.second;
    TALVANE_SetSubsDevice(SubsHandle(), items, count);
    m_changed = false;
}
