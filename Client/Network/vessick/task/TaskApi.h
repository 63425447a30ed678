// Bodies of the entry points on any media task handle (the exported
// VESSICK_ names forward here). 1 for a handle that names no open task.
#pragma once

int TaskGetIOTime(void* handle, int* out);
int TaskSetIOTime(void* handle, int value);
// Also 1 while the task has no session.
int TaskGetFolwTotal(void* handle, int* seconds, int* kilobytes);
