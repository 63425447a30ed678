// Remote playback entry points; the bodies are in playback/PlaybackApi.cpp.
// The close and the message callback are the shared task bodies
// (TaskExports.cpp).
#include "playback/PlaybackApi.h"
#include "vessick_api.h"

VESSICK_API int VESSICK_PBOpenPlayBack(void** handle) { return PlaybackOpen(handle); }

VESSICK_API int VESSICK_PBSetRealServer(void* handle, const char* address, int port, const char* session) {
    return PlaybackSetRealServer(handle, address, port, session);
}

VESSICK_API int VESSICK_PBGetPlayMsg(void* handle, int* message) { return PlaybackGetPlayMsg(handle, message); }

VESSICK_API int VESSICK_PBSetFrameDataCallBack(void* handle, void* user, FUNRealDataCB fn) {
    return PlaybackSetFrameDataCallBack(handle, user, fn);
}

VESSICK_API int VESSICK_PBSetRealDecCallBack(void* handle, void* user, DRALCET_FUNDecCB fn) {
    return PlaybackSetRealDecCallBack(handle, user, fn);
}

VESSICK_API int VESSICK_PBSetServerMulti(void* handle, int on) { return PlaybackSetServerMulti(handle, on); }

VESSICK_API int VESSICK_PBStartPlayback(void* handle, const _tagGPSFile* file, int channel, int begMs, int endMs,
                                        int iFramesOnly, HWND window, int streamParam) {
    return PlaybackStart(handle, file, channel, begMs, endMs, iFramesOnly, window, streamParam);
}

VESSICK_API int VESSICK_PBStopPlayback(void* handle) { return PlaybackStop(handle); }

VESSICK_API int VESSICK_PBGetFlowRate(void* handle, int* rate) { return PlaybackGetFlowRate(handle, rate); }
