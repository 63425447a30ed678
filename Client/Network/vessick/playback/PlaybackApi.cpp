/*
 * Turns flat calls on an opaque handle into method calls on a CPlayback task. The open call
 * creates the task and registers it, and the value registration gives back is what the caller
 * passes to the other functions. Each of those looks the task up afresh, makes one call on it
 * while the returned reference is still in scope, and hands back the task's result, or 0 where it
 * passes no result on. Nothing is cached here between calls, and play state and locking stay in
 * the task. A failed lookup gives 1, the same value the task uses for a refusal, so the result
 * alone does not tell the two apart.
 */
#include "PlaybackApi.h"

#include <new>

#include "Playback.h"

namespace {
// The caller's name comes in as a parameter because __func__ names the function it is written in;
// used here, it would name this helper for every entry point.
CHandleRef<CPlayback> PlaybackOf(void* handle, const char* caller) { return LookupHandle<CPlayback>(handle, caller); }
}  // namespace

// The caller's variable is written only after both the allocation and the registration have
// succeeded, so on a return of 1 it keeps its old value.
int PlaybackOpen(void** handle) {
    // Tested before the task is created, so this refusal leaves nothing to undo.
    if (!handle) return 1;
    // The nothrow form gives null when memory for the task runs out, which the next test turns
    // into a return of 1 instead of an exception leaving this function.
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
    // Only the low 16 bits of the port are passed on: 65537 arrives as 1 and -1 as 65535.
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
    // The setter returns nothing, so the 0 below says only that the handle named a task.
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

int PlaybackSetGPSInfoCallBack(void* handle, void* user, FUNPlaybackGPSCB fn) {
    auto p = PlaybackOf(handle, __func__);
    if (!p) return 1;
    p->SetGpsCallBack(user, fn);
    return 0;
}

int PlaybackStartMul(void* handle, const _tagGPSFile* file, int mask, int begMs, int endMs, int iFramesOnly,
                     HWND window, int streamParam) {
    auto p = PlaybackOf(handle, __func__);
    return p ? p->StartPlaybackMul(file, mask, begMs, endMs, iFramesOnly, window, streamParam) : 1;
}

int PlaybackStartEx(void* handle, const PlaybackFileSet* set, HWND window, int streamParam) {
    auto p = PlaybackOf(handle, __func__);
    return p ? p->StartPlaybackEx(set, window, streamParam) : 1;
}

int PlaybackStartDown(void* handle, const _tagGPSFile* file, int channel, int begMs, int endMs, int iFramesOnly,
                      const char* path, const WCHAR* widePath) {
    auto p = PlaybackOf(handle, __func__);
    return p ? p->StartDown(file, channel, begMs, endMs, iFramesOnly, path, widePath) : 1;
}

int PlaybackStopDown(void* handle) {
    auto p = PlaybackOf(handle, __func__);
    return p ? p->StopDown() : 1;
}

int PlaybackPause(void* handle, int pause) {
    auto p = PlaybackOf(handle, __func__);
    return p ? p->Pause(pause) : 1;
}

int PlaybackSetPlayRate(void* handle, int rate) {
    auto p = PlaybackOf(handle, __func__);
    return p ? p->SetPlayRate(rate) : 1;
}

int PlaybackSetPlayIFrame(void* handle, int on) {
    auto p = PlaybackOf(handle, __func__);
    return p ? p->SetPlayIFrame(on) : 1;
}

int PlaybackSetPlayBackIFrame(void* handle, int on) {
    auto p = PlaybackOf(handle, __func__);
    return p ? p->SetPlayBackIFrame(on) : 1;
}

int PlaybackSetPlayTime(void* handle, int offsetMs) {
    auto p = PlaybackOf(handle, __func__);
    // The task's SetPlayTime returns 1 in every case, so this function gives 1 whether or not the
    // handle was found.
    return p ? p->SetPlayTime(offsetMs) : 1;
}

int PlaybackGetPlayTime(void* handle, int* ms) {
    auto p = PlaybackOf(handle, __func__);
    return p ? p->GetPlayTime(ms) : 1;
}

int PlaybackGetDownTime(void* handle, int* ms) {
    auto p = PlaybackOf(handle, __func__);
    return p ? p->GetDownTime(ms) : 1;
}

int PlaybackPlaySound(void* handle, int on) {
    auto p = PlaybackOf(handle, __func__);
    return p ? p->PlaySound(on) : 1;
}

int PlaybackPlaySoundEx(void* handle, int channel, int on) {
    auto p = PlaybackOf(handle, __func__);
    return p ? p->PlaySoundEx(channel, on) : 1;
}

int PlaybackSetVolume(void* handle, int volume) {
    auto p = PlaybackOf(handle, __func__);
    return p ? p->SetVolume(volume) : 1;
}

int PlaybackAdjustedWndRect(void* handle) {
    auto p = PlaybackOf(handle, __func__);
    return p ? p->AdjustedWndRect() : 1;
}

int PlaybackCaptureBMP(void* handle, const char* path) {
    auto p = PlaybackOf(handle, __func__);
    return p ? p->CaptureBMP(path) : 1;
}

int PlaybackCaptureBMPEx(void* handle, int channel, const char* path) {
    auto p = PlaybackOf(handle, __func__);
    return p ? p->CaptureBMPEx(channel, path) : 1;
}

int PlaybackPlayOneFrame(void* handle, int a, int b) {
    auto p = PlaybackOf(handle, __func__);
    return p ? p->PlayOneFrame(a, b) : 1;
}

int PlaybackStartPlayRecord(void* handle, int channel, const char* path) {
    auto p = PlaybackOf(handle, __func__);
    return p ? p->StartPlayRecord(channel, path) : 1;
}

int PlaybackStopPlayRecord(void* handle, int channel) {
    auto p = PlaybackOf(handle, __func__);
    return p ? p->StopPlayRecord(channel) : 1;
}

int PlaybackIsPlayRecord(void* handle, int channel) {
    auto p = PlaybackOf(handle, __func__);
    return p ? p->IsPlayRecord(channel) : 1;
}
