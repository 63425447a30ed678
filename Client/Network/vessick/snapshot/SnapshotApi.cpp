/*
 * Connects the C-style entry points to the objects behind them. Snapshot calls look their handle
 * up first and return 1 when that fails, while the timer calls go straight to the one manager
 * instance and need no handle. A snapshot is opened, given its callback and then started, so that
 * its first pieces have a receiver.
 */
#include "SnapshotApi.h"

#include <new>

#include "IOSnapshot.h"
#include "MgrSnapshot.h"

namespace {
CHandleRef<CIOSnapshot> Find(void* handle, const char* caller) { return LookupHandle<CIOSnapshot>(handle, caller); }
}  // namespace

// The caller's handle is written only on success. Just the low byte of the type is kept: 0x102
// becomes 2.
int SnapOpen(void** handle, const char* devIDNO, int channel, int type) {
    if (!handle || !devIDNO) return 1;
    auto* task = new (std::nothrow) CIOSnapshot();
    if (!task) return 1;
    task->SetDevice(devIDNO, channel, 0, 0);
    task->SetSnapType(type & 0xFF);
    void* id = RegisterHandle(task);
    if (!id) return 1;
    *handle = id;
    return 0;
}

int SnapSetDataCB(void* handle, void* user, FUNSnapDataCB fn) {
    auto t = Find(handle, __func__);
    return t ? t->SetSnapDataCB(user, fn) : 1;
}

int SnapStart(void* handle) {
    auto t = Find(handle, __func__);
    return t ? t->StartSnapshot() : 1;
}

int SnapStop(void* handle) {
    auto t = Find(handle, __func__);
    // StopFromHost rather than Stop, because the host may call this from inside one of the task's
    // own callbacks.
    return t ? t->StopFromHost() : 1;
}

int SnapTimerOpen() { return CMgrSnapshot::GetInstance()->OpenTimer(); }
int SnapTimerSetInterval(unsigned ms) { return CMgrSnapshot::GetInstance()->SetPollInterval(ms); }
int SnapTimerSetDataCB(void* user, FUNSnapTimerCB fn) { return CMgrSnapshot::GetInstance()->SetDataCB(user, fn); }
int SnapTimerSetDev(const char* devIDNO, int channel, int operation, int interval, int gap, int pictures) {
    return CMgrSnapshot::GetInstance()->SetSnapshotDev(devIDNO, channel, operation, interval, gap, pictures);
}
int SnapTimerStop() { return CMgrSnapshot::GetInstance()->StopTimer(); }
