#include "PlaybackApi.h"

#include <new>

#include "Playback.h"

namespace {
CHandleRef<CPlayback> PlaybackOf(void* handle, const char* caller) { return LookupHandle<CPlayback>(handle, caller); }
}  // namespace

int PlaybackOpen(void** handle) {
    if (!handle) return 1;
    CPlayback* task = new (std::nothrow) CPlayback();
    if (!task) return 1;
    void* h = RegisterHandle(task);
    if (!h) return 1;
    *handle = h;
    return 0;
}

int PlaybackSetRealServer(void* handle, const char* address, int port, const char* session) {
    auto p = PlaybackOf(handle, __func__);
    if (!p) return 1;
    p->SetRealServer(address, port & 0xFFFF, session);
    return 0;
}

int PlaybackGetPlayMsg(void* handle, int* message) {
    auto p = PlaybackOf(handle, __func__);
    return p ? p->GetPlayMsg(message) : 1;
}

int PlaybackSetFrameDataCallBack(void* handle, void* user, FUNRealDataCB fn) {
    auto p = PlaybackOf(handle, __func__);
    return p ? p->SetDataCallBack(user, fn) : 1;
}

int PlaybackSetRealDecCallBack(void* handle, void* user, DRALCET_FUNDecCB fn) {
    auto p = PlaybackOf(handle, __func__);
    if (!p) return 1;
    p->SetDecCallBack(user, fn);
    return 0;
}

int PlaybackSetServerMulti(void* handle, int on) {
    auto p = PlaybackOf(handle, __func__);
    if (!p) return 1;
    p->SetServerMulti(on);
    return 0;
}

int PlaybackStart(void* handle, const _tagGPSFile* file, int channel, int begMs, int endMs, int iFramesOnly,
                  HWND window, int streamParam) {
    auto p = PlaybackOf(handle, __func__);
    return p ? p->StartPlayback(file, channel, begMs, endMs, iFramesOnly, window, streamParam) : 1;
}

int PlaybackStop(void* handle) {
    auto p = PlaybackOf(handle, __func__);
    return p ? p->StopPlay() : 1;
}

int PlaybackGetFlowRate(void* handle, int* rate) {
    auto p = PlaybackOf(handle, __func__);
    return p ? p->GetFlowRate(rate) : 1;
}
