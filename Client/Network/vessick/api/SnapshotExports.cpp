// Snapshot and timed-snapshot entry points: each forwards to its body in the core.
#include "snapshot/SnapshotApi.h"
#include "vessick_api.h"

// The same body as VESSICK_SNOpenSnapshotEx, with type fixed at 0.
VESSICK_API int VESSICK_SNOpenSnapshot(void** handle, const char* devIDNO, int channel) {
    return SnapOpen(handle, devIDNO, channel, 0);
}
VESSICK_API int VESSICK_SNOpenSnapshotEx(void** handle, const char* devIDNO, int channel, int type) {
    return SnapOpen(handle, devIDNO, channel, type);
}
VESSICK_API int VESSICK_SNSetSnapDataCB(void* handle, void* user, FUNSnapDataCB fn) {
    return SnapSetDataCB(handle, user, fn);
}
VESSICK_API int VESSICK_SNStartSnapshot(void* handle) { return SnapStart(handle); }
// Stopping is apart from closing: the handle is given up through VESSICK_SNCloseSnapshot, which
// ends in TaskClose.
VESSICK_API int VESSICK_SNStopSnapshot(void* handle) { return SnapStop(handle); }

// The timer calls from here to VESSICK_SNStopSnapshotTimer take no handle, so nothing passed in
// tells one user of the timer from another.
VESSICK_API int VESSICK_SNOpenSnapshotTimer(void) { return SnapTimerOpen(); }
VESSICK_API int VESSICK_SNSetSnapshotTimerInterval(unsigned ms) { return SnapTimerSetInterval(ms); }
VESSICK_API int VESSICK_SNSetSnapshotTimerDataCB(void* user, FUNSnapTimerCB fn) { return SnapTimerSetDataCB(user, fn); }
// Device and channel come with the call itself, as there is no handle that could hold them.
VESSICK_API int VESSICK_SNSetSnapshotDev(const char* devIDNO, int channel, int operation, int interval, int gap,
                                         int pictures) {
    return SnapTimerSetDev(devIDNO, channel, operation, interval, gap, pictures);
}
VESSICK_API int VESSICK_SNStopSnapshotTimer(void) { return SnapTimerStop(); }
