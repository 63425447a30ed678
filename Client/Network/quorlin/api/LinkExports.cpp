// Exported entry points of the data links; each only forwards. Handles go
// through CQuorlinRef: a bad handle, or one of another family, gives 1.
#include <new>

#include "api/LinkNames.h"
#include "api/QuorlinGlobal.h"
#include "datalink/DevCfg.h"
#include "quorlin_api.h"

namespace {
int SendSetMsgCB(void* handle, void* user, FUNLinkMsgCB fn) {
    CQuorlinRef ref(handle);
    CIDataSend* link = ref.As<CIDataSend>();
    return link ? link->SetMsgCallBack(user, fn) : 1;
}
int SendStart(void* handle) {
    CQuorlinRef ref(handle);
    CIDataSend* link = ref.As<CIDataSend>();
    return link ? link->StartSend() : 1;
}
int SendStop(void* handle) {
    CQuorlinRef ref(handle);
    CIDataSend* link = ref.As<CIDataSend>();
    // From the link's own callback a stop could not wait for itself.
    if (!link || link->OnOwnThread()) return 1;
    return link->Stop();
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
    if (!handle) return 1;
    CIGetDevCfg* link = new (std::nothrow) CIGetDevCfg(devIdno);
    *handle = link ? static_cast<void*>(static_cast<CQuorlinObject*>(link)) : nullptr;
    return 0;
}

QUORLIN_API int QUORLIN_DLSetGetDCfgMsgCB(void* handle, void* pUsr, FUNLinkMsgCB fn) {
    CQuorlinRef ref(handle);
    CIGetDevCfg* link = ref.As<CIGetDevCfg>();
    return link ? link->SetMsgCallBack(pUsr, fn) : 1;
}

QUORLIN_API int QUORLIN_DLSetGetDCfgDataCB(void* handle, void* pUsr, FUNCfgDataCB fn) {
    CQuorlinRef ref(handle);
    CIGetDevCfg* link = ref.As<CIGetDevCfg>();
    if (!link) return 1;
    link->SetCfgDataCallBack(pUsr, fn);
    return 0;
}

QUORLIN_API int QUORLIN_DLStartGetDevCfg(void* handle) {
    CQuorlinRef ref(handle);
    CIGetDevCfg* link = ref.As<CIGetDevCfg>();
    return link ? link->Start() : 1;
}

QUORLIN_API int QUORLIN_DLStopGetDevCfg(void* handle) {
    CQuorlinRef ref(handle);
    CIGetDevCfg* link = ref.As<CIGetDevCfg>();
    return link ? link->Stop() : 1;
}

QUORLIN_API int QUORLIN_ULOpenSetDevCfg(void** handle, const char* devIdno, int value, const char* text) {
    if (!handle) return 1;
    CISetDevCfg* link = new (std::nothrow) CISetDevCfg(devIdno, value, text);
    *handle = link ? static_cast<void*>(static_cast<CQuorlinObject*>(link)) : nullptr;
    return 0;
}
