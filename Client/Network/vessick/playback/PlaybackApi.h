// Bodies of the playback entry points (api/PlaybackExports.cpp forwards).
// Every body but the open returns 1 for a handle that names no open
// playback task.
#pragma once
#include "vessick_api.h"

// On 0, *handle holds the value the other functions take; on 1 it is unchanged. A null pointer is
// refused.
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
int PlaybackSetGPSInfoCallBack(void* handle, void* user, FUNPlaybackGPSCB fn);
// Bit n of the mask picks channel n, for bits 0 to 15: a mask of 0x5 asks for channels 0 and 2, in
// that order.
int PlaybackStartMul(void* handle, const _tagGPSFile* file, int mask, int begMs, int endMs, int iFramesOnly,
                     HWND window, int streamParam);
// The ';' separators count towards the 1279 characters: 16 files need 15 of them, which leaves
// 1264 for the names.
int PlaybackStartEx(void* handle, const PlaybackFileSet* set, HWND window, int streamParam);
// Give one of the two paths and pass null for the other.
int PlaybackStartDown(void* handle, const _tagGPSFile* file, int channel, int begMs, int endMs, int iFramesOnly,
                      const char* path, const WCHAR* widePath);
int PlaybackStopDown(void* handle);
int PlaybackPause(void* handle, int pause);
int PlaybackSetPlayRate(void* handle, int rate);
int PlaybackSetPlayIFrame(void* handle, int on);
int PlaybackSetPlayBackIFrame(void* handle, int on);
// The result is 1 even for a valid handle, so do not read it as a failed seek.
int PlaybackSetPlayTime(void* handle, int offsetMs);
// The position is that of channel 0, also when several channels play.
int PlaybackGetPlayTime(void* handle, int* ms);
int PlaybackGetDownTime(void* handle, int* ms);
int PlaybackPlaySound(void* handle, int on);
int PlaybackPlaySoundEx(void* handle, int channel, int on);
int PlaybackSetVolume(void* handle, int volume);
int PlaybackAdjustedWndRect(void* handle);
int PlaybackCaptureBMP(void* handle, const char* path);
int PlaybackCaptureBMPEx(void* handle, int channel, const char* path);
int PlaybackPlayOneFrame(void* handle, int a, int b);
int PlaybackStartPlayRecord(void* handle, int channel, const char* path);
int PlaybackStopPlayRecord(void* handle, int channel);
// A 1 is also the answer for an unknown handle or without a decoder, so alone it does not show
// that a recording is running.
int PlaybackIsPlayRecord(void* handle, int channel);
