// Bodies of the snapshot and timed-snapshot entry points (the exported
// VESSICK_SN names forward here). Snapshot handles are CIOSnapshot ids of
// the handle table; every call taking one returns 1 for a null, -1,
// closed, forged or other family's handle. The close and the message
// callback are the media tasks' shared bodies (task/TaskApi.h).
#pragma once
#include "vessick_api.h"

int SnapOpen(void** handle, const char* devIDNO, int channel, int type);
int SnapSetDataCB(void* handle, void* user, FUNSnapDataCB fn);
int SnapStart(void* handle);
int SnapStop(void* handle);

int SnapTimerOpen();
int SnapTimerSetInterval(unsigned ms);
int SnapTimerSetDataCB(void* user, FUNSnapTimerCB fn);
int SnapTimerSetDev(const char* devIDNO, int channel, int operation, int interval, int gap, int pictures);
int SnapTimerStop();
