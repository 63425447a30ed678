// Bodies of the playback entry points (api/PlaybackExports.cpp forwards).
// Every body but the open returns 1 for a handle that names no open
// playback task.
#pragma once
#include "vessick_api.h"

int PlaybackOpen(void** handle);
int PlaybackSetRealServer(void* handle, const char* address, int port, const char* session);
int PlaybackGetPlayMsg(void* handle, int* message);
int PlaybackSetFrameDataCallBack(void* handle, void* user, FUNRealDataCB fn);
int PlaybackSetRealDecCallBack(void* handle, void* user, DRALCET_FUNDecCB fn);
int PlaybackSetServerMulti(void* handle, int on);
int PlaybackStart(void* handle, const _tagGPSFile* file, int channel, int begMs, int endMs, int iFramesOnly,
                  HWND window, int streamParam);
int PlaybackStop(void* handle);
int PlaybackGetFlowRate(void* handle, int* rate);
