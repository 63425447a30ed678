// Entry points on any media task handle: each forwards to its body in the core.
#include "task/TaskApi.h"
#include "vessick_api.h"

VESSICK_API int VESSICK_GetIOTime(void* handle, int* out) { return TaskGetIOTime(handle, out); }

VESSICK_API int VESSICK_SetIOTime(void* handle, int value) { return TaskSetIOTime(handle, value); }

// Two results come back through pointers, which go to the core as given; neither is tested here.
VESSICK_API int VESSICK_GetFolwTotal(void* handle, int* seconds, int* kilobytes) {
    return TaskGetFolwTotal(handle, seconds, kilobytes);
}

// One close and one message-callback body for every task family.
VESSICK_API int VESSICK_PBClosePlayback(void* handle) { return TaskClose(handle); }
// Like its neighbours, this name differs only in the export: TaskClose gets the bare handle and no
// word of the family, so it has to serve all of them.
VESSICK_API int VESSICK_RACloseRealAudio(void* handle) { return TaskClose(handle); }
VESSICK_API int VESSICK_SNCloseSnapshot(void* handle) { return TaskClose(handle); }
VESSICK_API int VESSICK_TBCloseTalkback(void* handle) { return TaskClose(handle); }
VESSICK_API int VESSICK_TBCloseTalkbackTran(void* handle) { return TaskClose(handle); }

// The four setters end in one body with the same FUNMsgCB type, so a change in TaskSetMsgCallBack
// reaches playback, real audio, snapshot and talkback alike.
VESSICK_API int VESSICK_PBSetPlayMsgCallBack(void* handle, void* user, FUNMsgCB fn) {
    return TaskSetMsgCallBack(handle, user, fn);
}
VESSICK_API int VESSICK_RASetRAudioMsgCallBack(void* handle, void* user, FUNMsgCB fn) {
    return TaskSetMsgCallBack(handle, user, fn);
}
VESSICK_API int VESSICK_SNSetSnapMsgCB(void* handle, void* user, FUNMsgCB fn) {
    return TaskSetMsgCallBack(handle, user, fn);
}
VESSICK_API int VESSICK_TBSetTalkbackMsgCallBack(void* handle, void* user, FUNMsgCB fn) {
    return TaskSetMsgCallBack(handle, user, fn);
}
