/*
 * Turns host handles into query or port tasks and forwards each call to the task, giving 1 when
 * the lookup fails. A query is opened, given its callbacks, then started either directly by
 * QTStart or through the manager by QTStartEx; QTClose takes it out of the manager before
 * destroying it. Ports go through the same handle table but have no manager. The query calls also
 * log their arguments and results, with host texts cut to a fixed length first.
 */
#include "TransparentApi.h"

#include <cstring>
#include <new>
#include <string>

#include "IOQueryTransparent.h"
#include "QTMgr.h"
#include "TransparentPort.h"
#include "core/VessickLog.h"

namespace {
// Texts from the host go into log lines bounded to their field.
std::string Bounded(const char* text, size_t chars) {
    // Reads no further than `chars` bytes, so a text without a terminator in that range is cut
    // there; null gives an empty string.
    return text ? std::string(text, strnlen(text, chars)) : std::string();
}
std::string Param(const char* p) { return Bounded(p, CIOQueryTransparent::kParamChars); }
// On a 64-bit platform only the low 32 bits of the address remain, which is what the %d fields
// print.
int PtrNumber(const void* p) { return static_cast<int>(reinterpret_cast<intptr_t>(p)); }
template <class F>
int FnNumber(F fn) {
    return static_cast<int>(reinterpret_cast<intptr_t>(fn));
}

CHandleRef<CIOQueryTransparent> FindQuery(void* handle, const char* caller) {
    return LookupHandle<CIOQueryTransparent>(handle, caller);
}
CHandleRef<CTransparentPort> FindPort(void* handle, const char* caller) {
    return LookupHandle<CTransparentPort>(handle, caller);
}

// Creates a task and publishes it under a new handle id. The host's handle variable is written
// only on success; after a result of 1 it keeps its old value.
template <class T>
int OpenTask(void** handle, const char* devIDNO) {
    if (!handle || !devIDNO) return 1;
    T* task = new (std::nothrow) T();
    if (!task) return 1;
    // Set before registration, so no call can find the task by its handle while the device is
    // still missing.
    task->SetDevice(devIDNO, 0, 0, 0);
    void* id = RegisterHandle(task);
    if (!id) return 1;
    *handle = id;
    return 0;
}
}  // namespace

int QTOpen(void** handle, const char* devIDNO) {
    const std::string id = Bounded(devIDNO, 255);
    VessickLog(2, "VESSICK_QTOpenQueryTransparent start [szDevIDNO:%s 1]", id.c_str());
    // Gets the host's own pointer and not the bounded copy, so a null device still fails although
    // it was logged as empty text.
    const int result = OpenTask<CIOQueryTransparent>(handle, devIDNO);
    if (result == 0) VessickLog(2, "VESSICK_QTOpenQueryTransparent[szDevIDNO:%s VESSICK_OK]", id.c_str());
    VessickLog(2, "VESSICK_QTOpenQueryTransparent end %d[szDevIDNO:%s 1]", result, id.c_str());
    return result;
}

int QTSetMsgCB(void* handle, void* user, FUNMsgCB fn) {
    VessickLog(2, "VESSICK_QTSetQueryTransparentMsgCB[start]");
    int result = 1;
    if (auto t = FindQuery(handle, __func__)) {
        result = t->SetMsgCallBack(user, fn);
        VessickLog(2, "VESSICK_QTSetQueryTransparentMsgCB[pUsr:%d FUNMsgCB:%d, VESSICK_OK]", PtrNumber(user),
                   FnNumber(fn));
    }
    VessickLog(2, "VESSICK_QTSetQueryTransparentMsgCB[end] %d", result);
    return result;
}

int QTSetDataCB(void* handle, void* user, FUNQueryTransDataCB fn) {
    VessickLog(2, "VESSICK_QTSetQueryTransparentDataCB start");
    int result = 1;
    if (auto t = FindQuery(handle, __func__)) {
        result = t->SetQueryDataCB(user, fn);
        VessickLog(2, "VESSICK_QTSetQueryTransparentDataCB[pUsr:%d FUNQueryDataCB:%d, VESSICK_OK]", PtrNumber(user),
                   FnNumber(fn));
    }
    VessickLog(2, "VESSICK_QTSetQueryTransparentDataCB end %d", result);
    return result;
}

int QTStart(void* handle, int type, const char* param) {
    const std::string p = Param(param);
    VessickLog(2, "VESSICK_QTStartQueryTransparent[nType:%d szParam:%s, start]", type, p.c_str());
    int result = 1;
    if (auto t = FindQuery(handle, __func__)) {
        // A running query keeps its end flag and its parameters, and the result stays 1. For an
        // idle one the flag is cleared before the start, so that the end of this run is reported
        // again.
        if (!t->IsRunning()) {
            t->ClearEndFlag();
            t->SetQuery(type, param);
            result = t->StartQuery();
        }
        if (result == 0) VessickLog(2, "VESSICK_QTStartQueryTransparent[nType:%d szParam:%s 1]", type, p.c_str());
    }
    VessickLog(2, "VESSICK_QTStartQueryTransparent end %d [nType:%d szParam:%s]", result, type, p.c_str());
    return result;
}

int QTStartEx(void* handle, int type, const char* param) {
    const std::string p = Param(param);
    VessickLog(2, "VESSICK_QTStartQueryTransparentEX[nType:%d szParam:%s, start]", type, p.c_str());
    int result = 1;
    if (auto t = FindQuery(handle, __func__)) {
        // A running query keeps the parameters it was started with, but is still queued below.
        if (!t->IsRunning()) t->SetQuery(type, param);
        // The result is not used: a query that is already queued also gives 0. The end flag is not
        // cleared on this path, so a task that has reported an end and is queued again stays
        // silent at its next one.
        CQTMgr::GetInstance()->AddQT(t.Get());
        result = 0;
        VessickLog(2, "VESSICK_QTStartQueryTransparentEX[nType:%d szParam:%s 1]", type, p.c_str());
    }
    VessickLog(2, "VESSICK_QTStartQueryTransparentEX end %d [nType:%d szParam:%s]", result, type, p.c_str());
    return result;
}

int QTStop(void* handle) {
    VessickLog(2, "VESSICK_QTStopQueryTransparent start");
    int result = 1;
    if (auto t = FindQuery(handle, __func__)) {
        VessickLog(2, "VESSICK_QTStopQueryTransparent 2");
        // Stops the task alone. A query started by the manager keeps its running mark, so the next
        // queued one has to wait until this one is closed.
        result = t->StopFromHost();
    }
    VessickLog(2, "VESSICK_QTStopQueryTransparent end %d", result);
    return result;
}

int QTClose(void* handle) {
    VessickLog(2, "VESSICK_QTCloseQueryTransparent start");
    int result = 1;
    {
        // The inner block ends this reference before CloseHandleOf runs below.
        auto t = FindQuery(handle, __func__);
        // Refused there anyway; the queue is left alone.
        if (t && !CIOBase::InCallbackScope()) CQTMgr::GetInstance()->DelQT(t.Get());
    }
    if (CloseHandleOf<CIOQueryTransparent>(handle, __func__)) result = 0;
    VessickLog(2, "VESSICK_QTCloseQueryTransparent end");
    return result;
}

// Calling it again while the thread runs changes nothing.
int QTStartMgr() {
    CQTMgr::GetInstance()->StartMgr();
    return 1;
}

// A query that the manager has already started is not stopped, only forgotten.
int QTStopMgr() {
    CQTMgr::GetInstance()->StopMgr();
    return 1;
}

// The channel is not asked for here; TPStart supplies it.
int TPOpen(void** handle, const char* devIDNO) { return OpenTask<CTransparentPort>(handle, devIDNO); }

int TPSetMsgCB(void* handle, void* user, FUNMsgCB fn) {
    auto t = FindPort(handle, __func__);
    return t ? t->SetMsgCallBack(user, fn) : 1;
}

int TPSetDataCB(void* handle, void* user, FUNTranPortDataCB fn) {
    auto t = FindPort(handle, __func__);
    return t ? t->SetPortDataCB(user, fn) : 1;
}

int TPStart(void* handle, int channel) {
    auto t = FindPort(handle, __func__);
    return t ? t->StartTran(channel) : 1;
}

// A result of 0 means queued, not sent. The data are copied into a network buffer before the
// return, so the host may reuse its own memory at once.
int TPSend(void* handle, unsigned value, const void* data, int length) {
    auto t = FindPort(handle, __func__);
    return t ? t->SendTranPort(value, data, length) : 1;
}

int TPStop(void* handle) {
    auto t = FindPort(handle, __func__);
    return t ? t->StopFromHost() : 1;
}

int TPClose(void* handle) { return CloseHandleOf<CTransparentPort>(handle, __func__) ? 0 : 1; }
