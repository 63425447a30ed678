// Live-view entry points: each forwards to its body in the core.
#include "live/LiveApi.h"
#include "vessick_api.h"

// The handle comes back through out and is what the other live calls take. Even the argument named
// unused is forwarded, so its handling is up to the body.
VESSICK_API int VESSICK_OpenRealPlay(const char* devIDNO, int channel, int streamType, int fourthValue, int unused,
                                     LiveHandle** out) {
    return LiveOpenRealPlay(devIDNO, channel, streamType, fourthValue, unused, out);
}
// Has the same signature as the plain open but a separate body, so a change to one open does not
// reach the other.
VESSICK_API int VESSICK_OpenRealPlayEx(const char* devIDNO, int channel, int streamType, int fourthValue, int unused,
                                       LiveHandle** out) {
    return LiveOpenRealPlayEx(devIDNO, channel, streamType, fourthValue, unused, out);
}
VESSICK_API int VESSICK_CloseRealPlay(LiveHandle* handle) { return LiveCloseRealPlay(handle); }
// The port is an unsigned short here, while the audio and playback exports take an int. A host's
// int is cut to 16 bits on the way in: 65537 arrives as 1.
VESSICK_API int VESSICK_SetRealServer(LiveHandle* handle, const char* address, unsigned short port,
                                      const char* session) {
    return LiveSetRealServer(handle, address, port, session);
}
VESSICK_API int VESSICK_SetRealParam(LiveHandle* handle, int flag, int unused1, int unused2) {
    return LiveSetRealParam(handle, flag, unused1, unused2);
}
VESSICK_API int VESSICK_SetUseRtsp(LiveHandle* handle, int useRtsp) { return LiveSetUseRtsp(handle, useRtsp); }
VESSICK_API int VESSICK_SetRealMsgCallBack(LiveHandle* handle, void* user, FUNMsgCB fn) {
    return LiveSetRealMsgCallBack(handle, user, fn);
}
VESSICK_API int VESSICK_SetRealDataCallBack(LiveHandle* handle, void* user, FUNRealDataCB fn) {
    return LiveSetRealDataCallBack(handle, user, fn);
}
// The function is an untyped pointer, so the compiler cannot check its signature against the one
// the body calls. A change to that signature would go unnoticed until the callback runs; the
// setter above has a typed one.
VESSICK_API int VESSICK_SetRealDataCallBackEx(LiveHandle* handle, void* user, void* fn) {
    return LiveSetRealDataCallBackEx(handle, user, fn);
}
// This and the next two setters take the dralcet library's own function types, so a change to
// those types changes this interface too.
VESSICK_API int VESSICK_SetRealDecCallBack(LiveHandle* handle, void* user, DRALCET_FUNDecCB fn) {
    return LiveSetRealDecCallBack(handle, user, fn);
}
VESSICK_API int VESSICK_SetRealDisplayCallBack(LiveHandle* handle, void* user, DRALCET_FUNDisplayCB fn) {
    return LiveSetRealDisplayCallBack(handle, user, fn);
}
VESSICK_API int VESSICK_SetRealDecUsrDataCallBack(LiveHandle* handle, void* user, DRALCET_FUNUsrDataCB fn) {
    return LiveSetRealDecUsrDataCallBack(handle, user, fn);
}
// StartRealPlay and StartView take the same arguments but reach separate bodies, as do their
// stops. Do not merge them on the strength of the matching signatures.
VESSICK_API int VESSICK_StartRealPlay(LiveHandle* handle, HWND window, int mode) {
    return LiveStartRealPlay(handle, window, mode);
}
VESSICK_API int VESSICK_StopRealPlay(LiveHandle* handle) { return LiveStopRealPlay(handle); }
VESSICK_API int VESSICK_StartView(LiveHandle* handle, HWND window, int mode) {
    return LiveStartView(handle, window, mode);
}
VESSICK_API int VESSICK_StopView(LiveHandle* handle) { return LiveStopView(handle); }
VESSICK_API int VESSICK_SetStreamMode(LiveHandle* handle, int mode) { return LiveSetStreamMode(handle, mode); }
VESSICK_API int VESSICK_SetDelayTime(LiveHandle* handle, int a, int b) { return LiveSetDelayTime(handle, a, b); }
VESSICK_API int VESSICK_AdjustedWndRect(LiveHandle* handle) { return LiveAdjustedWndRect(handle); }
VESSICK_API int VESSICK_PlaySound(LiveHandle* handle, int on) { return LivePlaySound(handle, on); }
VESSICK_API int VESSICK_RequireAudio(LiveHandle* handle) { return LiveRequireAudio(handle); }
VESSICK_API int VESSICK_SetVolume(LiveHandle* handle, int volume) { return LiveSetVolume(handle, volume); }
VESSICK_API int VESSICK_CaptureBMP(LiveHandle* handle, const char* path) { return LiveCaptureBMP(handle, path); }
VESSICK_API int VESSICK_CaptureJPEG(LiveHandle* handle, const char* path) { return LiveCaptureJPEG(handle, path); }
VESSICK_API int VESSICK_FlashWnd(LiveHandle* handle) { return LiveFlashWnd(handle); }
// All five Div exports, gets and sets alike, end in the same LiveDivBody, which is not told which
// one was called. Giving one of them behaviour of its own needs a separate body or an extra
// argument. The intptr_t parameters are wide enough to hold a pointer or an integer.
VESSICK_API int VESSICK_GetDivPlay(LiveHandle* handle, intptr_t unused1, intptr_t unused2) {
    return LiveDivBody(handle, unused1, unused2);
}
VESSICK_API int VESSICK_GetDivRect(LiveHandle* handle, intptr_t unused1, intptr_t unused2) {
    return LiveDivBody(handle, unused1, unused2);
}
VESSICK_API int VESSICK_SetDivPlay(LiveHandle* handle, intptr_t unused1, intptr_t unused2) {
    return LiveDivBody(handle, unused1, unused2);
}
VESSICK_API int VESSICK_SetDivRect(LiveHandle* handle, intptr_t unused1, intptr_t unused2) {
    return LiveDivBody(handle, unused1, unused2);
}
VESSICK_API int VESSICK_SetDivHwnd(LiveHandle* handle, intptr_t unused1, intptr_t unused2) {
    return LiveDivBody(handle, unused1, unused2);
}
// The six values are intptr_t, so each slot can carry an integer or a pointer without loss. They
// go on by position alone, so a swapped pair would compile without complaint.
VESSICK_API int VESSICK_ShowOSDText(LiveHandle* handle, intptr_t v1, intptr_t v2, intptr_t v3, intptr_t v4, intptr_t v5,
                                    intptr_t v6) {
    return LiveShowOSDText(handle, v1, v2, v3, v4, v5, v6);
}
// Three plain ints handed over in order; nothing here limits their range.
VESSICK_API int VESSICK_PtzCtrl(LiveHandle* handle, int a, int b, int c) { return LivePtzCtrl(handle, a, b, c); }
VESSICK_API int VESSICK_SwitchStream(LiveHandle* handle, int stream) { return LiveSwitchStream(handle, stream); }
// The figure is returned through the pointer, and the return value is whatever the body gives, so
// the two must not be confused.
VESSICK_API int VESSICK_GetFlowRate(LiveHandle* handle, int* kbps) { return LiveGetFlowRate(handle, kbps); }
// The get writes through a pointer while the set below takes a plain value.
VESSICK_API int VESSICK_GetRealIOTime(LiveHandle* handle, int* out) { return LiveGetRealIOTime(handle, out); }
VESSICK_API int VESSICK_SetRealIOTime(LiveHandle* handle, int value) { return LiveSetRealIOTime(handle, value); }
// The spelling is part of the exported name: correcting it would break hosts that link to it or
// look it up.
VESSICK_API int VESSICK_GetRealFolwTotal(LiveHandle* handle, int* seconds, int* kilobytes) {
    return LiveGetRealFolwTotal(handle, seconds, kilobytes);
}
