/*
 * Opens listen, talkback and broadcast tasks and carries out later calls on them by handle. An
 * open clears the caller's handle, builds the task, gives it its device where it has one, and puts
 * it in the handle table. The later calls look the handle up as the class they need and forward to
 * the task, answering 1 when the lookup finds nothing. No task pointer is kept here, so the table
 * is the only link between an open and the calls after it.
 */
#include "audio/AudioApi.h"

#include <new>

#include "audio/IOBroadcast.h"
#include "audio/IRealAudio.h"

namespace {
template <class T>
CHandleRef<T> Find(void* handle, const char* caller) {
    // T decides which handles are accepted: one that belongs to another family comes back empty,
    // and the callers below turn that into 1.
    return LookupHandle<T>(handle, caller);
}

// The table takes the task; 1 when it cannot.
int Register(CHandleObject* task, void** handle) {
    void* h = RegisterHandle(task);
    *handle = h;
    return h ? 0 : 1;
}
}  // namespace

// ---- listen ----

int AudioOpenListen(const char* devIDNO, int channel, int streamType, int value, void** handle) {
    if (!handle) return 1;
    *handle = nullptr;
    // *handle is already null here, so this failure and the ones after it leave the caller with
    // null, not an old value.
    if (!devIDNO) return 1;
    // The nothrow form gives null when memory runs out, so the failure becomes a result of 1 and
    // no exception leaves the call.
    auto* task = new (std::nothrow) CIRealAudio();
    if (!task) return 1;
    // The device is set before Register, since the task can be looked up as soon as the table has
    // it.
    task->SetDevice(devIDNO, channel, streamType, value);
    return Register(task, handle);
}

int AudioListenSetDelay(void* handle, int delay) {
    auto t = Find<CIRealAudio>(handle, __func__);
    return t ? t->SetAudioDelay(delay) : 1;
}

int AudioListenStart(void* handle) {
    auto t = Find<CIRealAudio>(handle, __func__);
    return t ? t->StartRealAudio() : 1;
}

int AudioListenStop(void* handle) {
    auto t = Find<CIRealAudio>(handle, __func__);
    return t ? t->StopRealAudio() : 1;
}

int AudioListenPlaySound(void* handle, int on) {
    auto t = Find<CIRealAudio>(handle, __func__);
    return t ? t->PlaySound(on) : 1;
}

int AudioListenSetVolume(void* handle, int volume) {
    auto t = Find<CIRealAudio>(handle, __func__);
    return t ? t->SetVolume(volume) : 1;
}

int AudioListenSetGain(void* handle, double gain) {
    auto t = Find<CIRealAudio>(handle, __func__);
    return t ? t->SetGain(gain) : 1;
}

int AudioTaskSetRealServer(void* handle, const char* address, int port, const char* session) {
    // Looked up as CIOBase, not CIRealAudio, so that one body can serve several task families.
    auto t = Find<CIOBase>(handle, __func__);
    if (!t) return 1;
    // Only the low 16 bits of the port are kept and no value is refused: 70000 becomes 4464 and -1
    // becomes 65535.
    t->SetRealServer(address, port & 0xFFFF, session);
    return 0;
}

// ---- talkback ----

int AudioOpenTalkback(const char* devIDNO, int channel, int value, bool callerAudio, void** handle) {
    if (!handle) return 1;
    *handle = nullptr;
    if (!devIDNO) return 1;
    // The choice holds for the task's whole life. AudioTalkbackSetDataCB and AudioTalkbackInput
    // look for CIOTalkbackTran, so they return 1 on a task opened without callerAudio.
    CIOTalkback* task = callerAudio ? new (std::nothrow) CIOTalkbackTran() : new (std::nothrow) CIOTalkback();
    if (!task) return 1;
    // The 0 stands in the stream type's place, which AudioOpenListen fills from its caller.
    task->SetDevice(devIDNO, channel, 0, value);
    return Register(task, handle);
}

int AudioTalkbackSetAudioType(void* handle, int type) {
    auto t = Find<CIOTalkback>(handle, __func__);
    return t ? t->SetAudioType(type) : 1;
}

int AudioTalkbackSetDelay(void* handle, int delay) {
    auto t = Find<CIOTalkback>(handle, __func__);
    return t ? t->SetAudioDelay(delay) : 1;
}

int AudioTalkbackSetEchoCancellation(void* handle, int on) {
    auto t = Find<CIOTalkback>(handle, __func__);
    return t ? t->SetEchoCancellation(on) : 1;
}

int AudioTalkbackStart(void* handle) {
    auto t = Find<CIOTalkback>(handle, __func__);
    return t ? t->OpenAudio() : 1;
}

int AudioTalkbackStop(void* handle) {
    auto t = Find<CIOTalkback>(handle, __func__);
    return t ? t->CloseAudio() : 1;
}

int AudioTalkbackPlaySound(void* handle, int on) {
    auto t = Find<CIOTalkback>(handle, __func__);
    return t ? t->PlaySound(on) : 1;
}

int AudioTalkbackSetVolume(void* handle, int volume) {
    auto t = Find<CIOTalkback>(handle, __func__);
    return t ? t->SetVolume(volume) : 1;
}

int AudioTalkbackSetGain(void* handle, double gain) {
    auto t = Find<CIOTalkback>(handle, __func__);
    return t ? t->SetGain(gain) : 1;
}

int AudioTalkbackSetDataCB(void* handle, void* user, FUNTalkbackAudioCB fn) {
    auto t = Find<CIOTalkbackTran>(handle, __func__);
    return t ? t->SetAudioDataCB(user, fn) : 1;
}

int AudioTalkbackInput(void* handle, const void* data, int length, int type, unsigned stampLow,
                       unsigned stampHigh) {
    auto t = Find<CIOTalkbackTran>(handle, __func__);
    return t ? t->InputAudioData(data, length, static_cast<uint32_t>(type), stampLow, stampHigh) : 1;
}

// ---- broadcast ----

int AudioOpenBroadcast(void** handle) {
    // No device is asked for here; devices join the open task through AudioBroadcastAddDevice.
    if (!handle) return 1;
    *handle = nullptr;
    auto* task = new (std::nothrow) CIOBroadcast();
    if (!task) return 1;
    return Register(task, handle);
}

int AudioBroadcastSetMsgCallBack(void* handle, void* user, FUNMsgCB fn) {
    auto t = Find<CIOBroadcast>(handle, __func__);
    return t ? t->SetMsgCallBack(user, fn) : 1;
}

int AudioBroadcastAddDevice(void* handle, const char* devIDNO, int channel) {
    auto t = Find<CIOBroadcast>(handle, __func__);
    return t ? t->AddDevice(devIDNO, channel) : 1;
}

int AudioBroadcastDelDevice(void* handle, const char* devIDNO, int channel) {
    auto t = Find<CIOBroadcast>(handle, __func__);
    return t ? t->DelDevice(devIDNO, channel) : 1;
}
