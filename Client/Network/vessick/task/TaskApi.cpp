/*
 * Resolves a handle to a task of any media family through the common base class and forwards the
 * call, holding the reference until the task's method returns.
 */
#include "TaskApi.h"

#include "IOBase.h"

int TaskGetIOTime(void* handle, int* out) {
    CHandleRef<CIOBase> task = LookupHandle<CIOBase>(handle, __func__);
    if (!task) return 1;
    return task->GetIOTime(out);
}

int TaskSetIOTime(void* handle, int value) {
    CHandleRef<CIOBase> task = LookupHandle<CIOBase>(handle, __func__);
    if (!task) return 1;
    return task->SetIOTime(value);
}

int TaskGetFolwTotal(void* handle, int* seconds, int* kilobytes) {
    CHandleRef<CIOBase> task = LookupHandle<CIOBase>(handle, __func__);
    if (!task) return 1;
    return task->GetFolwTotal(seconds, kilobytes);
}

// Takes no reference of its own first; the true or false of CloseHandleOf is turned into 0 or 1.
int TaskClose(void* handle) { return CloseHandleOf<CIOBase>(handle, __func__) ? 0 : 1; }

int TaskSetMsgCallBack(void* handle, void* user, FUNMsgCB fn) {
    CHandleRef<CIOBase> task = LookupHandle<CIOBase>(handle, __func__);
    if (!task) return 1;
    return task->SetMsgCallBack(user, fn);
}
