// Entry points on any media task handle: each forwards to its body in the core.
#include "task/TaskApi.h"
#include "vessick_api.h"

VESSICK_API int VESSICK_GetIOTime(void* handle, int* out) { return TaskGetIOTime(handle, out); }

VESSICK_API int VESSICK_SetIOTime(void* handle, int value) { return TaskSetIOTime(handle, value); }

VESSICK_API int VESSICK_GetFolwTotal(void* handle, int* seconds, int* kilobytes) {
    return TaskGetFolwTotal(handle, seconds, kilobytes);
}
