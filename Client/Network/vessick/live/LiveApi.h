// Bodies of the live-view entry points; the exported VESSICK_ names forward
// here. A handle is an id of the handle table (base/HandleTable.h) naming a
// CLiveView; every call returns 1 for a handle that names no open live view
// (null, -1, closed, forged, another family's).
#pragma once
#include <cstdint>

#include "LiveTypes.h"
#include "dralcet/dralcet.h"
#include "platform/wintypes.h"

int LiveOpenRealPlay(const char* devIDNO, int channel, int streamType, int fourthValue, int unused,
                     LiveHandle** out);
int LiveOpenRealPlayEx(const char* devIDNO, int channel, int streamType, int fourthValue, int unused,
                       LiveHandle** out);
int LiveCloseRealPlay(LiveHandle* handle);
int LiveSetRealServer(LiveHandle* handle, const char* address, unsigned short port, const char* session);
int LiveSetRealParam(LiveHandle* handle, int flag, int unused1, int unused2);
int LiveSetUseRtsp(LiveHandle* handle, int useRtsp);
int LiveSetRealMsgCallBack(LiveHandle* handle, void* user, FUNMsgCB fn);
int LiveSetRealDataCallBack(LiveHandle* handle, void* user, FUNRealDataCB fn);
int LiveSetRealDataCallBackEx(LiveHandle* handle, void* user, void* fn);
int LiveSetRealDecCallBack(LiveHandle* handle, void* user, DRALCET_FUNDecCB fn);
int LiveSetRealDisplayCallBack(LiveHandle* handle, void* user, DRALCET_FUNDisplayCB fn);
int LiveSetRealDecUsrDataCallBack(LiveHandle* handle, void* user, DRALCET_FUNUsrDataCB fn);
int LiveStartRealPlay(LiveHandle* handle, HWND window, int mode);
int LiveStopRealPlay(LiveHandle* handle);
int LiveStartView(LiveHandle* handle, HWND window, int mode);
int LiveStopView(LiveHandle* handle);
int LiveSetStreamMode(LiveHandle* handle, int mode);
int LiveSetDelayTime(LiveHandle* handle, int a, int b);
int LiveAdjustedWndRect(LiveHandle* handle);
int LivePlaySound(LiveHandle* handle, int on);
int LiveRequireAudio(LiveHandle* handle);
int LiveSetVolume(LiveHandle* handle, int volume);
int LiveCaptureBMP(LiveHandle* handle, const char* path);
int LiveCaptureJPEG(LiveHandle* handle, const char* path);
int LiveFlashWnd(LiveHandle* handle);
// GetDivPlay, GetDivRect, SetDivPlay, SetDivRect, SetDivHwnd: 0 with a play
// handle, 1 without.
int LiveDivBody(LiveHandle* handle, intptr_t unused1, intptr_t unused2);
int LiveShowOSDText(LiveHandle* handle, intptr_t v1, intptr_t v2, intptr_t v3, intptr_t v4, intptr_t v5,
                    intptr_t v6);
int LivePtzCtrl(LiveHandle* handle, int a, int b, int c);
int LiveSwitchStream(LiveHandle* handle, int stream);
int LiveGetFlowRate(LiveHandle* handle, int* kbps);
int LiveGetRealIOTime(LiveHandle* handle, int* out);
int LiveSetRealIOTime(LiveHandle* handle, int value);
int LiveGetRealFolwTotal(LiveHandle* handle, int* seconds, int* kilobytes);
