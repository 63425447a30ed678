// Bodies of the listen, talkback and broadcast entry points (the exported
// VESSICK_ names forward here). Every body but the opens returns 1 for a
// handle that names no open task of its family (null, -1, closed, forged,
// another family's).
#pragma once
#include <cstdint>

#include "audio/IOTalkback.h"
#include "task/MediaTypes.h"

// Listen.
int AudioOpenListen(const char* devIDNO, int channel, int streamType, int value, void** handle);
int AudioListenSetDelay(void* handle, int delay);
int AudioListenStart(void* handle);
int AudioListenStop(void* handle);
int AudioListenPlaySound(void* handle, int on);
int AudioListenSetVolume(void* handle, int volume);
int AudioListenSetGain(void* handle, double gain);

// The set-server body of the media-task families that share it.
int AudioTaskSetRealServer(void* handle, const char* address, int port, const char* session);

// Talkback (and, for start and stop, broadcast).
int AudioOpenTalkback(const char* devIDNO, int channel, int value, bool callerAudio, void** handle);
int AudioTalkbackSetAudioType(void* handle, int type);
int AudioTalkbackSetDelay(void* handle, int delay);
int AudioTalkbackSetEchoCancellation(void* handle, int on);
int AudioTalkbackStart(void* handle);
int AudioTalkbackStop(void* handle);
int AudioTalkbackPlaySound(void* handle, int on);
int AudioTalkbackSetVolume(void* handle, int volume);
int AudioTalkbackSetGain(void* handle, double gain);
int AudioTalkbackSetDataCB(void* handle, void* user, FUNTalkbackAudioCB fn);
int AudioTalkbackInput(void* handle, const void* data, int length, int type, unsigned stampLow, unsigned stampHigh);

// Broadcast.
int AudioOpenBroadcast(void** handle);
int AudioBroadcastSetMsgCallBack(void* handle, void* user, FUNMsgCB fn);
int AudioBroadcastAddDevice(void* handle, const char* devIDNO, int channel);
int AudioBroadcastDelDevice(void* handle, const char* devIDNO, int channel);
