// Listen, talkback and broadcast entry points: each forwards to its body in
// the core. The broadcast close is the shared body of every
// CSharedCloseObject family.
#include "audio/AudioApi.h"
#include "core/HandleObject.h"
#include "vessick_api.h"

// The unnamed fifth argument is accepted and dropped, so no value given there changes the listen
// link. The other arguments go on in the same order.
VESSICK_API int VESSICK_RAOpenRealAudio(const char* devIDNO, int channel, int streamType, int value, int,
                                        void** handle) {
    return AudioOpenListen(devIDNO, channel, streamType, value, handle);
}

// This and the four exports below share one body that gets only the handle, not the prefix used. A
// change in AudioTaskSetRealServer therefore reaches all five, and behaviour for one family has to
// be chosen from the handle.
VESSICK_API int VESSICK_RASetRealServer(void* handle, const char* address, int port, const char* session) {
    return AudioTaskSetRealServer(handle, address, port, session);
}
VESSICK_API int VESSICK_BCSetRealServer(void* handle, const char* address, int port, const char* session) {
    return AudioTaskSetRealServer(handle, address, port, session);
}
VESSICK_API int VESSICK_QTSetRealServer(void* handle, const char* address, int port, const char* session) {
    return AudioTaskSetRealServer(handle, address, port, session);
}
VESSICK_API int VESSICK_SNSetRealServer(void* handle, const char* address, int port, const char* session) {
    return AudioTaskSetRealServer(handle, address, port, session);
}
VESSICK_API int VESSICK_TBSetRealServer(void* handle, const char* address, int port, const char* session) {
    return AudioTaskSetRealServer(handle, address, port, session);
}

// The listen settings have bodies of their own, apart from the talkback ones further down, so a
// change to delay, sound, volume or gain here does not carry over to talkback.
VESSICK_API int VESSICK_RASetAudioDelay(void* handle, int delay) { return AudioListenSetDelay(handle, delay); }
VESSICK_API int VESSICK_RAStartRealAudio(void* handle) { return AudioListenStart(handle); }
VESSICK_API int VESSICK_RAStopRealAudio(void* handle) { return AudioListenStop(handle); }
VESSICK_API int VESSICK_RAPlaySound(void* handle, int on) { return AudioListenPlaySound(handle, on); }
VESSICK_API int VESSICK_RASetVolume(void* handle, int volume) { return AudioListenSetVolume(handle, volume); }
VESSICK_API int VESSICK_RASetGain(void* handle, double gain) { return AudioListenSetGain(handle, gain); }

// Passes false where the Tran form passes true; that flag is the sole difference between the two
// opens, so a fix to the shared body serves both.
VESSICK_API int VESSICK_TBOpenTalkback(const char* devIDNO, int channel, int value, void** handle) {
    return AudioOpenTalkback(devIDNO, channel, value, false, handle);
}
// Same arguments as the plain open, with the flag set to true. Keep the two signatures alike when
// one changes.
VESSICK_API int VESSICK_TBOpenTalkbackTran(const char* devIDNO, int channel, int value, void** handle) {
    return AudioOpenTalkback(devIDNO, channel, value, true, handle);
}
VESSICK_API int VESSICK_TBSetAudioType(void* handle, int type) { return AudioTalkbackSetAudioType(handle, type); }
VESSICK_API int VESSICK_TBSetAudioDelay(void* handle, int delay) { return AudioTalkbackSetDelay(handle, delay); }
VESSICK_API int VESSICK_TBSetEchoCancellation(void* handle, int on) {
    return AudioTalkbackSetEchoCancellation(handle, on);
}
// Start and stop are shared with broadcast: the TB and BC exports call the same body, which cannot
// tell from its arguments which name the host used. Any change to AudioTalkbackStart or
// AudioTalkbackStop must hold for both kinds of handle.
VESSICK_API int VESSICK_TBStartTalkback(void* handle) { return AudioTalkbackStart(handle); }
VESSICK_API int VESSICK_BCStartBroadcast(void* handle) { return AudioTalkbackStart(handle); }
VESSICK_API int VESSICK_TBStopTalkback(void* handle) { return AudioTalkbackStop(handle); }
VESSICK_API int VESSICK_BCStopBroadcast(void* handle) { return AudioTalkbackStop(handle); }
VESSICK_API int VESSICK_TBPlaySound(void* handle, int on) { return AudioTalkbackPlaySound(handle, on); }
VESSICK_API int VESSICK_TBSetVolume(void* handle, int volume) { return AudioTalkbackSetVolume(handle, volume); }
VESSICK_API int VESSICK_TBSetGain(void* handle, double gain) { return AudioTalkbackSetGain(handle, gain); }
// The user value comes before the function, as in the other callback setters; swapping them in the
// body's call would not match its parameter types.
VESSICK_API int VESSICK_TBSetAudioDataCB(void* handle, void* user, FUNTalkbackAudioCB fn) {
    return AudioTalkbackSetDataCB(handle, user, fn);
}
// The stamp stays split in two unsigned words, low before high, and is not joined here.
VESSICK_API int VESSICK_TBInputAudioData(void* handle, const void* data, int length, int type, unsigned stampLow,
                                         unsigned stampHigh) {
    return AudioTalkbackInput(handle, data, length, type, stampLow, stampHigh);
}

// Takes no device, unlike the listen and talkback opens; devices are named afterwards through
// BCAddDevice, by IDNO and channel.
VESSICK_API int VESSICK_BCOpenBroadcast(void** handle) { return AudioOpenBroadcast(handle); }
VESSICK_API int VESSICK_BCSetBroadcastMsgCallBack(void* handle, void* user, FUNMsgCB fn) {
    return AudioBroadcastSetMsgCallBack(handle, user, fn);
}
VESSICK_API int VESSICK_BCAddDevice(void* handle, const char* devIDNO, int channel) {
    return AudioBroadcastAddDevice(handle, devIDNO, channel);
}
// Takes the same IDNO and channel pair as the add, so one channel of a device can be named without
// the others.
VESSICK_API int VESSICK_BCDelDevice(void* handle, const char* devIDNO, int channel) {
    return AudioBroadcastDelDevice(handle, devIDNO, channel);
}
VESSICK_API int VESSICK_BCCloseBroadcast(void* handle) { return CloseHandleObject(handle); }
