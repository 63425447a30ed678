#include "LiveApi.h"

#include <cstring>
#include <new>
#include <string>

#include "IRPChannel.h"
#include "IRPTransmit.h"
#include "core/Global.h"
#include "core/VessickIni.h"

namespace {
constexpr int kStartBufferSize = 307200;

bool ChannelInRange(int channel) { return channel >= 0 && channel < kLiveChannels; }

// A valid handle with a task and a channel in range.
bool Usable(const LiveHandle* h) { return IsLiveHandle(h) && h->task && ChannelInRange(h->channel); }

CIRPChannel& ChannelOf(LiveHandle* h) { return h->task->Channel(h->channel); }
}  // namespace

bool IsLiveHandle(const LiveHandle* handle) {
    return handle && reinterpret_cast<intptr_t>(handle) != static_cast<intptr_t>(-1);
}

int LiveOpenRealPlay(const char* devIDNO, int channel, int streamType, int fourthValue, int /*unused*/,
                     LiveHandle** out) {
    // The channel picks one of the task's 16 channel objects.
    if (!out || !devIDNO || !ChannelInRange(channel)) return 1;
    streamType = IniLiveStreamType(streamType);
    CIRPTransmit* task = new (std::nothrow) CIRPTransmit(0);
    if (!task) return 1;
    LiveHandle* handle = new (std::nothrow) LiveHandle{0, task, channel};
    if (!handle) {
        delete task;
        return 1;
    }
    task->SetDevice(devIDNO, channel, streamType, fourthValue);
    *out = handle;
    return 0;
}

int LiveOpenRealPlayEx(const char* devIDNO, int channel, int streamType, int fourthValue, int /*unused*/,
                       LiveHandle** out) {
    if (!out || !devIDNO || !ChannelInRange(channel)) return 1;
    LiveHandle* handle = new (std::nothrow) LiveHandle{1, nullptr, channel};
    if (!handle) return 1;
    // The task keeps 31 characters of the IDNO; its key must be the one its
    // close builds from them.
    const std::string id(devIDNO, strnlen(devIDNO, CIOBase::kIDNOSize - 1));
    devIDNO = id.c_str();
    CIRPTransmit* task = CGlobal::GetInstance()->GetSharedLive(devIDNO, streamType);
    if (!task) {
        delete handle;
        return 1;
    }
    // A running task already has them (and its pool step reads them).
    if (!task->IsRunning()) {
        task->SetDevice(devIDNO, kLiveSharedChannel, streamType, fourthValue);
        task->SetTransport(kLiveTransportConn);
    }
    handle->task = task;
    *out = handle;
    return 0;
}

int LiveCloseRealPlay(LiveHandle* handle) {
    if (!IsLiveHandle(handle)) return 1;
    if (CIRPTransmit* task = handle->task) {
        if (handle->shared) {
            // The key that opened the task: its full stream type.
            CGlobal::GetInstance()->ReleaseSharedLive(task, task->GetStreamType());
        } else {
            // From inside one of its callbacks the delete waits for it.
            CIOBase::DeleteTask(task);
        }
    }
    delete handle;
    return 0;
}

int LiveSetRealServer(LiveHandle* handle, const char* address, unsigned short port, const char* session) {
    if (!Usable(handle)) return 1;
    handle->task->SetRealServer(address, port, session);
    return 0;
}

int LiveSetRealParam(LiveHandle* handle, int flag, int, int) {
    if (!Usable(handle)) return 1;
    handle->task->SetRequestFlag1(flag);
    return 0;
}

int LiveSetUseRtsp(LiveHandle* handle, int useRtsp) {
    if (!Usable(handle)) return 1;
    if (handle->task->IsShared())
        handle->task->SetTransport(kLiveTransportConn);
    else
        handle->task->SetTransport(useRtsp ? kLiveTransportRtsp : kLiveTransportConn);
    return 0;
}

int LiveSetRealMsgCallBack(LiveHandle* handle, void* user, FUNMsgCB fn) {
    if (!Usable(handle)) return 1;
    ChannelOf(handle).SetMsgCallBack(user, fn);
    return 0;
}

int LiveSetRealDataCallBack(LiveHandle* handle, void* user, FUNRealDataCB fn) {
    if (!Usable(handle)) return 1;
    ChannelOf(handle).SetRealDataCallBack(user, fn);
    return 0;
}

int LiveSetRealDataCallBackEx(LiveHandle* handle, void* user, void* fn) {
    if (!Usable(handle)) return 1;
    ChannelOf(handle).SetRealDataCallBackEx(user, fn);
    return 0;
}

int LiveSetRealDecCallBack(LiveHandle* handle, void* user, DRALCET_FUNDecCB fn) {
    if (!Usable(handle)) return 1;
    ChannelOf(handle).SetDecCallBack(user, fn);
    return 0;
}

int LiveSetRealDisplayCallBack(LiveHandle* handle, void* user, DRALCET_FUNDisplayCB fn) {
    if (!Usable(handle)) return 1;
    ChannelOf(handle).SetDisplayCallBack(user, fn);
    return 0;
}

int LiveSetRealDecUsrDataCallBack(LiveHandle* handle, void* user, DRALCET_FUNUsrDataCB fn) {
    if (!Usable(handle)) return 1;
    ChannelOf(handle).SetUsrDataCallBack(user, fn);
    return 0;
}

int LiveStartRealPlay(LiveHandle* handle, HWND window, int mode) {
    if (!Usable(handle)) return 1;
    return handle->task->StartRealPlay(handle->channel, window, mode, kStartBufferSize);
}

int LiveStopRealPlay(LiveHandle* handle) {
    if (!Usable(handle)) return 1;
    return handle->task->StopRealPlay(handle->channel);
}

int LiveStartView(LiveHandle* handle, HWND window, int mode) {
    if (!Usable(handle)) return 1;
    ChannelOf(handle).OpenDecoder(window, mode);
    return 0;
}

int LiveStopView(LiveHandle* handle) {
    if (!Usable(handle)) return 1;
    ChannelOf(handle).CloseDecoder();
    return 0;
}

int LiveSetStreamMode(LiveHandle* handle, int mode) {
    if (!Usable(handle)) return 1;
    return ChannelOf(handle).WithPlay(1, [&](DRALCET_HANDLE p) { return DRALCET_SetStreamMode(p, mode); });
}

int LiveSetDelayTime(LiveHandle* handle, int a, int b) {
    if (!Usable(handle)) return 1;
    return ChannelOf(handle).WithPlay(1, [&](DRALCET_HANDLE p) { return DRALCET_SetDelayTime(p, a, b); });
}

int LiveAdjustedWndRect(LiveHandle* handle) {
    if (!Usable(handle)) return 1;
    ChannelOf(handle).WithPlay(0, [](DRALCET_HANDLE p) { return DRALCET_AdjustedWndRect(p); });
    return 0;
}

int LivePlaySound(LiveHandle* handle, int on) {
    if (!Usable(handle)) return 1;
    if (on) {
        handle->task->WantAudio();
        ChannelOf(handle).WithPlay(0, [](DRALCET_HANDLE p) { return DRALCET_PlaySound(p); });
    } else {
        handle->task->DropAudio();
        ChannelOf(handle).WithPlay(0, [](DRALCET_HANDLE p) { return DRALCET_StopSound(p); });
    }
    return 0;
}

int LiveRequireAudio(LiveHandle* handle) {
    if (!Usable(handle)) return 1;
    handle->task->WantAudio();
    return 0;
}

int LiveSetVolume(LiveHandle* handle, int volume) {
    if (!Usable(handle)) return 1;
    return ChannelOf(handle).WithPlay(1, [&](DRALCET_HANDLE p) {
        DRALCET_SetVolume(p, static_cast<uint16_t>(volume & 0xFFFF));
        return 0;
    });
}

int LiveCaptureBMP(LiveHandle* handle, const char* path) {
    if (!Usable(handle)) return 1;
    return ChannelOf(handle).WithPlay(1, [&](DRALCET_HANDLE p) { return DRALCET_CaptureBMP(p, path); });
}

int LiveCaptureJPEG(LiveHandle* handle, const char* path) {
    if (!Usable(handle)) return 1;
    return ChannelOf(handle).WithPlay(1, [&](DRALCET_HANDLE p) {
        DRALCET_CaptureJPEG(p, path);
        return 0;
    });
}

int LiveFlashWnd(LiveHandle* handle) {
    if (!Usable(handle)) return 1;
    return ChannelOf(handle).WithPlay(1, [](DRALCET_HANDLE p) { return DRALCET_FlashWnd(p); });
}

int LiveDivBody(LiveHandle* handle, intptr_t, intptr_t) {
    if (!Usable(handle)) return 1;
    return ChannelOf(handle).HasDecoder() ? 0 : 1;
}

int LiveShowOSDText(LiveHandle* handle, intptr_t v1, intptr_t v2, intptr_t v3, intptr_t v4, intptr_t v5,
                    intptr_t v6) {
    if (!Usable(handle)) return 1;
    return ChannelOf(handle).WithPlay(1, [&](DRALCET_HANDLE p) {
        DRALCET_ShowOSDText(p, v1, v2, v3, v4, v5, v6);
        return 0;
    });
}

int LivePtzCtrl(LiveHandle* handle, int a, int b, int c) {
    if (!Usable(handle)) return 1;
    return handle->task->PtzCtrl(handle->channel, a, b, c);
}

int LiveSwitchStream(LiveHandle* handle, int stream) {
    if (!Usable(handle)) return 1;
    handle->task->SwitchStream(stream);
    return 0;
}

int LiveGetFlowRate(LiveHandle* handle, int* kbps) {
    if (!Usable(handle) || !kbps) return 1;
    handle->task->GetFlowRate(kbps);
    return 0;
}

int LiveGetRealIOTime(LiveHandle* handle, int* out) {
    if (!Usable(handle) || !out) return 1;
    handle->task->GetIOTime(out);
    return 0;
}

int LiveSetRealIOTime(LiveHandle* handle, int value) {
    if (!Usable(handle)) return 1;
    handle->task->SetIOTime(value);
    return 0;
}

int LiveGetRealFolwTotal(LiveHandle* handle, int* seconds, int* kilobytes) {
    if (!Usable(handle) || !seconds || !kilobytes) return 1;
    return handle->task->GetFolwTotal(seconds, kilobytes);
}
