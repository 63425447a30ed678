// Bodies of the entry points on any media task handle (the exported
// VESSICK_ names forward here). 1 for a handle that names no open task.
#pragma once
#include "MediaTypes.h"

int TaskGetIOTime(void* handle, int* out);
int TaskSetIOTime(void* handle, int value);
// Also 1 while the task has no session.
int TaskGetFolwTotal(void* handle, int* seconds, int* kilobytes);
// The shared close of every task family: 0 when the task was destroyed
// (stopped first), 1 otherwise (also from inside the task's callbacks).
int TaskClose(void* handle);
// The shared message-callback setter of every task family.
int TaskSetMsgCallBack(void* handle, void* user, FUNMsgCB fn);
