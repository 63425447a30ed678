// Exported entry points of the data links; each only forwards. Handles go
// through LookupHandle: a bad handle, or one of another family, gives 1.
#include <new>

#include "api/LinkNames.h"
#include "api/QuorlinGlobal.h"
#include "datalink/DevCfg.h"
#include "quorlin_api.h"

namespace {
// The typed lookup happens once and the plain pointer is borrowed from ref. Being a named local,
// ref lives until the return expression has run. __func__ passes the name of this helper, not that
// of the exported function.
int SendSetMsgCB(void* handle, void* user, FUNLinkMsgCB fn) {
    const CHandleRef<CIDataSend> ref = LookupHandle<CIDataSend>(handle, __func__);
    CIDataSend* link = ref.Get();
    return link ? link->SetMsgCallBack(user, fn) : 1;
}
// The result of StartSend goes back as it is, so a 1 from here need not mean a bad handle.
int SendStart(void* handle) {
    const CHandleRef<CIDataSend> ref = LookupHandle<CIDataSend>(handle, __func__);
    CIDataSend* link = ref.Get();
    return link ? link->StartSend() : 1;
}
int SendStop(void* handle) {
    const CHandleRef<CIDataSend> ref = LookupHandle<CIDataSend>(handle, __func__);
    CIDataSend* link = ref.Get();
    return link ? link->Stop() : 1;
}
// An open stores the new handle, or null when there was no memory (or no
// room in the table), and gives 0 either way.
int OpenLink(void** out, CQuorlinObject* link) {
    *out = nullptr;
    // The result of CheckHandle is dropped, which is why *out is cleared first. Callers have to
    // test the handle, not the return value.
    CheckHandle(out, link);
    return 0;
}
}  // namespace

#define QUORLIN_SEND_MSG_CB_BODY(name) \
    QUORLIN_API int name(void* handle, void* pUsr, FUNLinkMsgCB fn) { return SendSetMsgCB(handle, pUsr, fn); }
#define QUORLIN_SEND_START_BODY(name) \
    QUORLIN_API int name(void* handle) { return SendStart(handle); }
#define QUORLIN_SEND_STOP_BODY(name) \
    QUORLIN_API int name(void* handle) { return SendStop(handle); }

QUORLIN_SEND_MSG_CB_NAMES(QUORLIN_SEND_MSG_CB_BODY)
QUORLIN_SEND_START_NAMES(QUORLIN_SEND_START_BODY)
QUORLIN_SEND_STOP_NAMES(QUORLIN_SEND_STOP_BODY)

QUORLIN_API int QUORLIN_DLOpenGetDevCfg(void** handle, const char* devIdno) {
    // Checked before the object is made, so a null pointer leaves nothing to delete.
    if (!handle) return 1;
    return OpenLink(handle, new (std::nothrow) CIGetDevCfg(devIdno));
}

QUORLIN_API int QUORLIN_DLSetGetDCfgMsgCB(void* handle, void* pUsr, FUNLinkMsgCB fn) {
    // Looks for CIGetDevCfg, not CIDataSend, so the shared send bodies above cannot serve this
    // family.
    const CHandleRef<CIGetDevCfg> ref = LookupHandle<CIGetDevCfg>(handle, __func__);
    CIGetDevCfg* link = ref.Get();
    return link ? link->SetMsgCallBack(pUsr, fn) : 1;
}

QUORLIN_API int QUORLIN_DLSetGetDCfgDataCB(void* handle, void* pUsr, FUNCfgDataCB fn) {
    const CHandleRef<CIGetDevCfg> ref = LookupHandle<CIGetDevCfg>(handle, __func__);
    CIGetDevCfg* link = ref.Get();
    if (!link) return 1;
    // The setter's outcome is not reported, so 0 only says that the handle was good.
    link->SetCfgDataCallBack(pUsr, fn);
    return 0;
}

QUORLIN_API int QUORLIN_DLStartGetDevCfg(void* handle) {
    const CHandleRef<CIGetDevCfg> ref = LookupHandle<CIGetDevCfg>(handle, __func__);
    CIGetDevCfg* link = ref.Get();
    return link ? link->Start() : 1;
}

QUORLIN_API int QUORLIN_DLStopGetDevCfg(void* handle) {
    const CHandleRef<CIGetDevCfg> ref = LookupHandle<CIGetDevCfg>(handle, __func__);
    CIGetDevCfg* link = ref.Get();
    return link ? link->Stop() : 1;
}

// The message callback, start and stop names for this link are in LinkNames.h and look the handle
// up as CIDataSend; its close is in the shared list of DownNames.h.
QUORLIN_API int QUORLIN_ULOpenSetDevCfg(void** handle, const char* devIdno, int value, const char* text) {
    if (!handle) return 1;
    return OpenLink(handle, new (std::nothrow) CISetDevCfg(devIdno, value, text));
}
