/*
 * Turns host calls on a live-view handle into calls on the view's task or on one of the task's 16
 * channel objects. An open call builds a CLiveView around its own or a shared task and registers
 * it; the later calls, except the close, resolve the handle through Usable and hold the reference
 * until they return. Settings made on the task, such as server, transport, audio and stream, count
 * for all views of a shared task, while callbacks and decoder belong to a channel. A result of 1
 * means the handle or an argument was refused, and some calls pass on the result of the task or
 * decoder instead.
 */
#include "LiveApi.h"

#include <cstring>
#include <new>
#include <string>

#include "IRPChannel.h"
#include "IRPTransmit.h"
#include "core/Global.h"
#include "core/VessickIni.h"

namespace {
// Handed to the task as the parser buffer size on each start; 307200 is 300 times 1024.
constexpr int kStartBufferSize = 307200;

// Needed because CIRPTransmit::Channel masks its index instead of refusing it: 16 would reach
// channel 0 and -1 would reach channel 15.
bool ChannelInRange(int channel) { return channel >= 0 && channel < kLiveChannels; }

// The open view behind the handle, with a task and a channel in range;
// empty (and a debug line) otherwise.
CHandleRef<CLiveView> Usable(LiveHandle* handle, const char* caller) {
    CHandleRef<CLiveView> view = LookupHandle<CLiveView>(handle, caller);
    // Dropping the reference here leaves callers a single test: an empty result covers a bad
    // handle, a view without a task and a channel out of range.
    if (view && !(view->task && ChannelInRange(view->channel))) view.Reset();
    return view;
}

// Needs a non-empty result of Usable, since neither the view nor its task is tested here.
CIRPChannel& ChannelOf(const CHandleRef<CLiveView>& v) { return v->task->Channel(v->channel); }

// Registers the view and hands its handle out; 1 when the table is full.
int HandOut(CLiveView* view, LiveHandle** out) {
    void* handle = RegisterHandle(view);
    // The host's pointer is written only on success, so after a 1 it still holds what it held
    // before.
    if (!handle) return 1;
    *out = static_cast<LiveHandle*>(handle);
    return 0;
}
}  // namespace

CLiveView::~CLiveView() {
    // The task is null when LiveOpenRealPlayEx deletes a view for which it got no shared task;
    // there is nothing to give back then.
    if (!task) return;
    if (shared) {
        // The key that opened the task: its full stream type.
        CGlobal::GetInstance()->ReleaseSharedLive(task, task->GetStreamType());
    } else {
        // From inside one of its callbacks the delete waits for it.
        CIOBase::DeleteTask(task);
    }
}

// Opens a view with a task of its own. The device is set before HandOut registers the view, so a
// handle never leads to a task without its device.
int LiveOpenRealPlay(const char* devIDNO, int channel, int streamType, int fourthValue, int /*unused*/,
                     LiveHandle** out) {
    // The channel picks one of the task's 16 channel objects.
    if (!out || !devIDNO || !ChannelInRange(channel)) return 1;
    // Only own tasks have their stream type passed through IniLiveStreamType here;
    // LiveOpenRealPlayEx uses the host's value as the table key.
    streamType = IniLiveStreamType(streamType);
    CIRPTransmit* task = new (std::nothrow) CIRPTransmit(0);
    if (!task) return 1;
    CLiveView* view = new (std::nothrow) CLiveView(0, task, channel);
    if (!view) {
        // No view owns the task yet, so it has to be deleted here; from the next step on the
        // CLiveView destructor does that.
        delete task;
        return 1;
    }
    task->SetDevice(devIDNO, channel, streamType, fourthValue);
    return HandOut(view, out);
}

int LiveOpenRealPlayEx(const char* devIDNO, int channel, int streamType, int fourthValue, int /*unused*/,
                       LiveHandle** out) {
    if (!out || !devIDNO || !ChannelInRange(channel)) return 1;
    // The view is allocated before the shared task is fetched, so a failed allocation leaves no
    // task reference to release.
    CLiveView* view = new (std::nothrow) CLiveView(1, nullptr, channel);
    if (!view) return 1;
    // The task keeps 31 characters of the IDNO; its key must be the one its
    // close builds from them.
    const std::string id(devIDNO, strnlen(devIDNO, CIOBase::kIDNOSize - 1));
    // Points into the local string, which lives until the function returns. An IDNO of 40
    // characters is looked up by its first 31.
    devIDNO = id.c_str();
    CIRPTransmit* task = CGlobal::GetInstance()->GetSharedLive(devIDNO, streamType);
    if (!task) {
        delete view;
        return 1;
    }
    // A running task already has them (and its pool step reads them).
    if (!task->IsRunning()) {
        // The requests carry the shared channel value 99, while the view keeps the host's channel
        // to pick its decoder and callbacks.
        task->SetDevice(devIDNO, kLiveSharedChannel, streamType, fourthValue);
        task->SetTransport(kLiveTransportConn);
    }
    view->task = task;
    return HandOut(view, out);
}

// The task is not touched here: the CLiveView destructor deletes or releases it once the last
// reference to the view is gone.
int LiveCloseRealPlay(LiveHandle* handle) { return CloseHandleOf<CLiveView>(handle, __func__) ? 0 : 1; }

int LiveSetRealServer(LiveHandle* handle, const char* address, unsigned short port, const char* session) {
    auto v = Usable(handle, __func__);
    if (!v) return 1;
    v->task->SetRealServer(address, port, session);
    return 0;
}

// Only the flag is used; the other two arguments are ignored.
int LiveSetRealParam(LiveHandle* handle, int flag, int, int) {
    auto v = Usable(handle, __func__);
    if (!v) return 1;
    v->task->SetRequestFlag1(flag);
    return 0;
}

int LiveSetUseRtsp(LiveHandle* handle, int useRtsp) {
    auto v = Usable(handle, __func__);
    if (!v) return 1;
    // A shared task stays on platform framing whatever the host asks for, and the call still
    // returns 0. For an own task any non-zero value selects RTSP; the HTTP transport cannot be
    // chosen here.
    if (v->task->IsShared())
        v->task->SetTransport(kLiveTransportConn);
    else
        v->task->SetTransport(useRtsp ? kLiveTransportRtsp : kLiveTransportConn);
    return 0;
}

int LiveSetRealMsgCallBack(LiveHandle* handle, void* user, FUNMsgCB fn) {
    auto v = Usable(handle, __func__);
    if (!v) return 1;
    // Callbacks are set on the channel object, not on the view, so two shared handles with the
    // same device, stream type and channel act on the same callbacks.
    ChannelOf(v).SetMsgCallBack(user, fn);
    return 0;
}

int LiveSetRealDataCallBack(LiveHandle* handle, void* user, FUNRealDataCB fn) {
    auto v = Usable(handle, __func__);
    if (!v) return 1;
    ChannelOf(v).SetRealDataCallBack(user, fn);
    return 0;
}

int LiveSetRealDataCallBackEx(LiveHandle* handle, void* user, void* fn) {
    auto v = Usable(handle, __func__);
    if (!v) return 1;
    ChannelOf(v).SetRealDataCallBackEx(user, fn);
    return 0;
}

int LiveSetRealDecCallBack(LiveHandle* handle, void* user, DRALCET_FUNDecCB fn) {
    auto v = Usable(handle, __func__);
    if (!v) return 1;
    ChannelOf(v).SetDecCallBack(user, fn);
    return 0;
}

int LiveSetRealDisplayCallBack(LiveHandle* handle, void* user, DRALCET_FUNDisplayCB fn) {
    auto v = Usable(handle, __func__);
    if (!v) return 1;
    ChannelOf(v).SetDisplayCallBack(user, fn);
    return 0;
}

int LiveSetRealDecUsrDataCallBack(LiveHandle* handle, void* user, DRALCET_FUNUsrDataCB fn) {
    auto v = Usable(handle, __func__);
    if (!v) return 1;
    ChannelOf(v).SetUsrDataCallBack(user, fn);
    return 0;
}

int LiveStartRealPlay(LiveHandle* handle, HWND window, int mode) {
    auto v = Usable(handle, __func__);
    if (!v) return 1;
    return v->task->StartRealPlay(v->channel, window, mode, kStartBufferSize);
}

int LiveStopRealPlay(LiveHandle* handle) {
    auto v = Usable(handle, __func__);
    if (!v) return 1;
    return v->task->StopRealPlay(v->channel);
}

// Opens the channel's decoder without any call on the task, unlike LiveStartRealPlay, which goes
// through the task with the same window and mode.
int LiveStartView(LiveHandle* handle, HWND window, int mode) {
    auto v = Usable(handle, __func__);
    if (!v) return 1;
    ChannelOf(v).OpenDecoder(window, mode);
    return 0;
}

int LiveStopView(LiveHandle* handle) {
    auto v = Usable(handle, __func__);
    if (!v) return 1;
    ChannelOf(v).CloseDecoder();
    return 0;
}

int LiveSetStreamMode(LiveHandle* handle, int mode) {
    auto v = Usable(handle, __func__);
    if (!v) return 1;
    return ChannelOf(v).WithPlay(1, [&](DRALCET_HANDLE p) { return DRALCET_SetStreamMode(p, mode); });
}

int LiveSetDelayTime(LiveHandle* handle, int a, int b) {
    auto v = Usable(handle, __func__);
    if (!v) return 1;
    return ChannelOf(v).WithPlay(1, [&](DRALCET_HANDLE p) { return DRALCET_SetDelayTime(p, a, b); });
}

int LiveAdjustedWndRect(LiveHandle* handle) {
    auto v = Usable(handle, __func__);
    if (!v) return 1;
    // The result is dropped, so the host gets 0 for any usable handle, whatever the decoder
    // answers.
    ChannelOf(v).WithPlay(0, [](DRALCET_HANDLE p) { return DRALCET_AdjustedWndRect(p); });
    return 0;
}

int LivePlaySound(LiveHandle* handle, int on) {
    auto v = Usable(handle, __func__);
    if (!v) return 1;
    if (on) {
        // The audio request is kept once per task and so concerns all channels of a shared one;
        // the sound call below reaches only this channel's decoder.
        v->task->WantAudio();
        ChannelOf(v).WithPlay(0, [](DRALCET_HANDLE p) { return DRALCET_PlaySound(p); });
    } else {
        v->task->DropAudio();
        ChannelOf(v).WithPlay(0, [](DRALCET_HANDLE p) { return DRALCET_StopSound(p); });
    }
    return 0;
}

int LiveRequireAudio(LiveHandle* handle) {
    auto v = Usable(handle, __func__);
    if (!v) return 1;
    // Asks for audio without the play-sound call to the decoder that LivePlaySound makes.
    v->task->WantAudio();
    return 0;
}

int LiveSetVolume(LiveHandle* handle, int volume) {
    auto v = Usable(handle, __func__);
    if (!v) return 1;
    return ChannelOf(v).WithPlay(1, [&](DRALCET_HANDLE p) {
        // Only the low 16 bits are kept: 65536 becomes 0 and -1 becomes 65535.
        DRALCET_SetVolume(p, static_cast<uint16_t>(volume & 0xFFFF));
        return 0;
    });
}

int LiveCaptureBMP(LiveHandle* handle, const char* path) {
    auto v = Usable(handle, __func__);
    if (!v) return 1;
    return ChannelOf(v).WithPlay(1, [&](DRALCET_HANDLE p) { return DRALCET_CaptureBMP(p, path); });
}

int LiveCaptureJPEG(LiveHandle* handle, const char* path) {
    auto v = Usable(handle, __func__);
    if (!v) return 1;
    return ChannelOf(v).WithPlay(1, [&](DRALCET_HANDLE p) {
        DRALCET_CaptureJPEG(p, path);
        return 0;
    });
}

int LiveFlashWnd(LiveHandle* handle) {
    auto v = Usable(handle, __func__);
    if (!v) return 1;
    return ChannelOf(v).WithPlay(1, [](DRALCET_HANDLE p) { return DRALCET_FlashWnd(p); });
}

int LiveDivBody(LiveHandle* handle, intptr_t, intptr_t) {
    auto v = Usable(handle, __func__);
    if (!v) return 1;
    return ChannelOf(v).HasDecoder() ? 0 : 1;
}

int LiveShowOSDText(LiveHandle* handle, intptr_t v1, intptr_t v2, intptr_t v3, intptr_t v4, intptr_t v5,
                    intptr_t v6) {
    auto v = Usable(handle, __func__);
    if (!v) return 1;
    return ChannelOf(v).WithPlay(1, [&](DRALCET_HANDLE p) {
        DRALCET_ShowOSDText(p, v1, v2, v3, v4, v5, v6);
        return 0;
    });
}

int LivePtzCtrl(LiveHandle* handle, int a, int b, int c) {
    auto v = Usable(handle, __func__);
    if (!v) return 1;
    return v->task->PtzCtrl(v->channel, a, b, c);
}

int LiveSwitchStream(LiveHandle* handle, int stream) {
    auto v = Usable(handle, __func__);
    if (!v) return 1;
    // Acts on the whole task, so on a shared one the other views get the new stream too.
    v->task->SwitchStream(stream);
    return 0;
}

int LiveGetFlowRate(LiveHandle* handle, int* kbps) {
    auto v = Usable(handle, __func__);
    // A null result pointer is refused like a bad handle, before the task is asked.
    if (!v || !kbps) return 1;
    v->task->GetFlowRate(kbps);
    return 0;
}

int LiveGetRealIOTime(LiveHandle* handle, int* out) {
    auto v = Usable(handle, __func__);
    if (!v || !out) return 1;
    v->task->GetIOTime(out);
    return 0;
}

int LiveSetRealIOTime(LiveHandle* handle, int value) {
    auto v = Usable(handle, __func__);
    if (!v) return 1;
    v->task->SetIOTime(value);
    return 0;
}

int LiveGetRealFolwTotal(LiveHandle* handle, int* seconds, int* kilobytes) {
    auto v = Usable(handle, __func__);
    if (!v || !seconds || !kilobytes) return 1;
    return v->task->GetFolwTotal(seconds, kilobytes);
}
