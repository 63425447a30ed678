// Entry points on any media task handle.
#include <cstdint>

#include "task/IOBase.h"
#include "vessick_api.h"

namespace {
CIOBase* TaskOf(void* handle) {
    if (!handle || reinterpret_cast<intptr_t>(handle) == -1) return nullptr;
    return static_cast<CIOBase*>(handle);
}
}  // namespace

VESSICK_API int VESSICK_GetIOTime(void* handle, int* out) {
    CIOBase* task = TaskOf(handle);
    if (!task) return 1;
    return task->GetIOTime(out);
}

VESSICK_API int VESSICK_SetIOTime(void* handle, int value) {
    CIOBase* task = TaskOf(handle);
    if (!task) return 1;
    return task->SetIOTime(value);
}

VESSICK_API int VESSICK_GetFolwTotal(void* handle, int* seconds, int* kilobytes) {
    CIOBase* task = TaskOf(handle);
    if (!task) return 1;
    return task->GetFolwTotal(seconds, kilobytes);
}
