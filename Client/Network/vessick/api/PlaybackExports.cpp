// Remote playback entry points; the bodies are in playback/PlaybackApi.cpp.
// The close and the message callback are the shared task bodies
// (TaskExports.cpp).
#include "playback/PlaybackApi.h"
#include "vessick_api.h"

// Opens with no device or file; those details come with the start calls, so the handle exists
// before anything is chosen to play.
VESSICK_API int VESSICK_PBOpenPlayBack(void** handle) { return PlaybackOpen(handle); }

VESSICK_API int VESSICK_PBSetRealServer(void* handle, const char* address, int port, const char* session) {
    return PlaybackSetRealServer(handle, address, port, session);
}

VESSICK_API int VESSICK_PBGetPlayMsg(void* handle, int* message) { return PlaybackGetPlayMsg(handle, message); }

// Uses FUNRealDataCB, the same function type as the live data callback, so changing that type
// affects both live view and playback.
VESSICK_API int VESSICK_PBSetFrameDataCallBack(void* handle, void* user, FUNRealDataCB fn) {
    return PlaybackSetFrameDataCallBack(handle, user, fn);
}

VESSICK_API int VESSICK_PBSetRealDecCallBack(void* handle, void* user, DRALCET_FUNDecCB fn) {
    return PlaybackSetRealDecCallBack(handle, user, fn);
}

VESSICK_API int VESSICK_PBSetServerMulti(void* handle, int on) { return PlaybackSetServerMulti(handle, on); }

// Takes one channel and a range whose ends are named in milliseconds; 90 seconds into the file
// would be 90000.
VESSICK_API int VESSICK_PBStartPlayback(void* handle, const _tagGPSFile* file, int channel, int begMs, int endMs,
                                        int iFramesOnly, HWND window, int streamParam) {
    return PlaybackStart(handle, file, channel, begMs, endMs, iFramesOnly, window, streamParam);
}

VESSICK_API int VESSICK_PBStopPlayback(void* handle) { return PlaybackStop(handle); }

VESSICK_API int VESSICK_PBGetFlowRate(void* handle, int* rate) { return PlaybackGetFlowRate(handle, rate); }

VESSICK_API int VESSICK_PBSetGPSInfoCallBack(void* handle, void* user, FUNPlaybackGPSCB fn) {
    return PlaybackSetGPSInfoCallBack(handle, user, fn);
}

// The fourth-from-first slot of the single start, channel, is a mask here, and both are ints, so
// the compiler cannot catch a mix-up. The value 3 is one channel number there, but a mask with two
// bits set here.
VESSICK_API int VESSICK_PBStartPlaybackMul(void* handle, const _tagGPSFile* file, int channelMask, int begMs,
                                           int endMs, int iFramesOnly, HWND window, int streamParam) {
    return PlaybackStartMul(handle, file, channelMask, begMs, endMs, iFramesOnly, window, streamParam);
}

// The set stands in for the file, channel and range arguments of the other starts; window and
// stream parameter stay separate.
VESSICK_API int VESSICK_PBStartPlaybackEx(void* handle, const PlaybackFileSet* set, HWND window, int streamParam) {
    return PlaybackStartEx(handle, set, window, streamParam);
}

VESSICK_API int VESSICK_PBStartDown(void* handle, const _tagGPSFile* file, int channel, int begMs, int endMs,
                                    int iFramesOnly, const char* path, int) {
    // One body serves both path forms and gets exactly one non-null path: this export fills the
    // narrow slot, the W form the wide one. A null path is answered with 1 here, since otherwise
    // both slots would be null. The trailing unnamed int is ignored.
    return path ? PlaybackStartDown(handle, file, channel, begMs, endMs, iFramesOnly, path, nullptr) : 1;
}

VESSICK_API int VESSICK_PBStartDownW(void* handle, const _tagGPSFile* file, int channel, int begMs, int endMs,
                                     int iFramesOnly, const WCHAR* path, int) {
    // Null goes in the narrow slot and the UTF-16 path in the last one; exchanging them would not
    // compile.
    return path ? PlaybackStartDown(handle, file, channel, begMs, endMs, iFramesOnly, nullptr, path) : 1;
}

// One stop serves both the narrow and the wide download start.
VESSICK_API int VESSICK_PBStopDown(void* handle) { return PlaybackStopDown(handle); }

VESSICK_API int VESSICK_PBPause(void* handle, int pause) { return PlaybackPause(handle, pause); }

VESSICK_API int VESSICK_PBSetPlayRate(void* handle, int rate) { return PlaybackSetPlayRate(handle, rate); }

// Easily confused with PBSetPlayBackIFrame below, which has the same signature but another body.
VESSICK_API int VESSICK_PBSetPlayIFrame(void* handle, int on) { return PlaybackSetPlayIFrame(handle, on); }

VESSICK_API int VESSICK_PBSetPlayBackIFrame(void* handle, int on) { return PlaybackSetPlayBackIFrame(handle, on); }

// Takes the position as a value, while the get below returns it through a pointer.
VESSICK_API int VESSICK_PBSetPlayTime(void* handle, int offsetMs) { return PlaybackSetPlayTime(handle, offsetMs); }

VESSICK_API int VESSICK_PBGetPlayTime(void* handle, int* ms) { return PlaybackGetPlayTime(handle, ms); }

// Separate from PBGetPlayTime, with a body of its own.
VESSICK_API int VESSICK_PBGetDownTime(void* handle, int* ms) { return PlaybackGetDownTime(handle, ms); }

VESSICK_API int VESSICK_PBPlaySound(void* handle, int on) { return PlaybackPlaySound(handle, on); }

// Adds a channel to PBPlaySound and calls a different body.
VESSICK_API int VESSICK_PBPlaySoundEx(void* handle, int channel, int on) { return PlaybackPlaySoundEx(handle, channel, on); }

VESSICK_API int VESSICK_PBSetVolume(void* handle, int volume) { return PlaybackSetVolume(handle, volume); }

VESSICK_API int VESSICK_PBAdjustedWndRect(void* handle) { return PlaybackAdjustedWndRect(handle); }

VESSICK_API int VESSICK_PBCaptureBMP(void* handle, const char* path) { return PlaybackCaptureBMP(handle, path); }

VESSICK_API int VESSICK_PBCaptureBMPEx(void* handle, int channel, const char* path) { return PlaybackCaptureBMPEx(handle, channel, path); }

VESSICK_API int VESSICK_PBPlayOneFrame(void* handle, int a, int b) { return PlaybackPlayOneFrame(handle, a, b); }

// The path is given only at the start; the stop and the query below name the recording by handle
// and channel alone.
VESSICK_API int VESSICK_PBStartPlayRecord(void* handle, int channel, const char* path) { return PlaybackStartPlayRecord(handle, channel, path); }

VESSICK_API int VESSICK_PBStopPlayRecord(void* handle, int channel) { return PlaybackStopPlayRecord(handle, channel); }

VESSICK_API int VESSICK_PBIsPlayRecord(void* handle, int channel) { return PlaybackIsPlayRecord(handle, channel); }
