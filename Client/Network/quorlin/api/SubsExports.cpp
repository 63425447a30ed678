// Exported subscription and status-poll entry points; each only forwards.
#include <new>

#include "api/QuorlinGlobal.h"
#include "quorlin_api.h"
#include "subs/VehiAlarm.h"
#include "subs/VehiRun.h"
#include "subs/VehiStatus.h"

namespace {
// A null handle when no object could be made, as the subscriptions have it.
template <class T>
int OpenSubsObject(void** handle) {
    // The result is 1 only when there is no place for the handle. A failed allocation or
    // registration still returns 0, so the host has to test the handle itself and not just the
    // return value.
    if (!handle) return 1;
    T* object = new (std::nothrow) T();
    // The null test comes first, so CheckHandle sees only real objects. On failure the caller's
    // variable is overwritten with null, whatever it held before.
    if (!object || CheckHandle(handle, object) != 0) *handle = nullptr;
    return 0;
}
}  // namespace

QUORLIN_API int QUORLIN_VAOpenVehiAlarm(void** handle) { return OpenSubsObject<CIVAVehiAlarm>(handle); }

QUORLIN_API int QUORLIN_VASetAlarmDevice(void* handle, const char* idnos, int count) {
    // The reference lasts until the function returns, so a close on another thread deletes the
    // object only after this call is over. A handle that does not name an open object of this
    // class gives 1.
    CHandleRef<CIVAVehiAlarm> va = LookupHandle<CIVAVehiAlarm>(handle, __func__);
    return va ? va->SetAlarmDevice(idnos, count) : 1;
}

QUORLIN_API int QUORLIN_VASetAlarmInfoCB(void* handle, void* pUsr, FUNVehiAlarmCB fn) {
    CHandleRef<CIVAVehiAlarm> va = LookupHandle<CIVAVehiAlarm>(handle, __func__);
    if (!va) return 1;
    va->SetAlarmInfoCB(pUsr, fn);
    // Tells only that the handle was good; the setter itself reports nothing to the host.
    return 0;
}

QUORLIN_API int QUORLIN_VAStartVAChan(void* handle) {
    CHandleRef<CIVAVehiAlarm> va = LookupHandle<CIVAVehiAlarm>(handle, __func__);
    return va ? va->StartWork() : 1;
}

// Stops the work but does not close the handle, which still has to be closed separately.
QUORLIN_API int QUORLIN_VAStopVAChan(void* handle) {
    CHandleRef<CIVAVehiAlarm> va = LookupHandle<CIVAVehiAlarm>(handle, __func__);
    return va ? va->StopWork() : 1;
}

QUORLIN_API int QUORLIN_VROpenVehiRun(void** handle) { return OpenSubsObject<CIVRVehiRun>(handle); }

QUORLIN_API int QUORLIN_VRSetRunningCB(void* handle, void* pUsr, FUNVehiRunningCB fn) {
    CHandleRef<CIVRVehiRun> vr = LookupHandle<CIVRVehiRun>(handle, __func__);
    if (!vr) return 1;
    vr->SetRunningCB(pUsr, fn);
    return 0;
}

// Set separately from the running callback, with its own user pointer, so a host wanting both has
// to make both calls.
QUORLIN_API int QUORLIN_VRSetStateExDataCB(void* handle, void* pUsr, FUNStateExDataCB fn) {
    CHandleRef<CIVRVehiRun> vr = LookupHandle<CIVRVehiRun>(handle, __func__);
    if (!vr) return 1;
    vr->SetStateExDataCB(pUsr, fn);
    return 0;
}

// The host should keep the id it passes here: QUORLIN_VRDelDevice names the device by id alone,
// without the idno.
QUORLIN_API int QUORLIN_VRAddDevice(void* handle, int id, const char* idno) {
    CHandleRef<CIVRVehiRun> vr = LookupHandle<CIVRVehiRun>(handle, __func__);
    return vr ? vr->AddDevice(id, idno) : 1;
}

QUORLIN_API int QUORLIN_VRDelDevice(void* handle, int id) {
    CHandleRef<CIVRVehiRun> vr = LookupHandle<CIVRVehiRun>(handle, __func__);
    return vr ? vr->DelDevice(id) : 1;
}

QUORLIN_API int QUORLIN_VRStartVRChan(void* handle) {
    CHandleRef<CIVRVehiRun> vr = LookupHandle<CIVRVehiRun>(handle, __func__);
    return vr ? vr->Start() : 1;
}

QUORLIN_API int QUORLIN_VRStopVRChan(void* handle) {
    CHandleRef<CIVRVehiRun> vr = LookupHandle<CIVRVehiRun>(handle, __func__);
    return vr ? vr->Stop() : 1;
}

QUORLIN_API int QUORLIN_VSOpenVehiStatus(void** handle) { return OpenSubsObject<CIVSVehiStatus>(handle); }

QUORLIN_API int QUORLIN_VSSetStatusCB(void* handle, void* pUsr, FUNVehiStatusCB fn) {
    CHandleRef<CIVSVehiStatus> vs = LookupHandle<CIVSVehiStatus>(handle, __func__);
    if (!vs) return 1;
    vs->SetStatusCB(pUsr, fn);
    return 0;
}

QUORLIN_API int QUORLIN_VSSetStatusDevice(void* handle, const char* idnos, int count) {
    CHandleRef<CIVSVehiStatus> vs = LookupHandle<CIVSVehiStatus>(handle, __func__);
    return vs ? vs->SetStatusDevice(idnos, count) : 1;
}

// Passes on the object's own result, so the host sees the 1 of a bad handle and the outcome of
// Start through the same value.
QUORLIN_API int QUORLIN_VSStartVSChan(void* handle) {
    CHandleRef<CIVSVehiStatus> vs = LookupHandle<CIVSVehiStatus>(handle, __func__);
    return vs ? vs->Start() : 1;
}

QUORLIN_API int QUORLIN_VSStopVSChan(void* handle) {
    CHandleRef<CIVSVehiStatus> vs = LookupHandle<CIVSVehiStatus>(handle, __func__);
    return vs ? vs->Stop() : 1;
}
