/*
 * Maps opaque handles to CIHttpCmd objects and forwards each call, reporting plain 0 or 1. The
 * reference from a lookup stays in a local until the forwarded call has returned, and an unknown
 * handle ends the call before any object is touched.
 */
#include "http/HttpCmdApi.h"

#include <new>

#include "api/QuorlinGlobal.h"
#include "http/HttpCmd.h"

int HttpCmdOpen(void** out, const char* name, const char* query, const char* body) {
    if (!out) return 1;
    CIHttpCmd* cmd = new (std::nothrow) CIHttpCmd(name, query, body);
    return CheckHandle(out, cmd);
}

int HttpCmdSetCB(void* handle, void* user, FUNHttpCmdCB fn) {
    CHandleRef<CIHttpCmd> cmd = LookupHandle<CIHttpCmd>(handle, __func__);
    if (!cmd.Get()) return 1;
    cmd.Get()->SetCallback(user, fn);
    return 0;
}

int HttpCmdStart(void* handle) {
    CHandleRef<CIHttpCmd> cmd = LookupHandle<CIHttpCmd>(handle, __func__);
    return cmd.Get() ? cmd.Get()->Start() : 1;
}

int HttpCmdStop(void* handle) {
    CHandleRef<CIHttpCmd> cmd = LookupHandle<CIHttpCmd>(handle, __func__);
    return cmd.Get() ? cmd.Get()->Stop() : 1;
}

int HttpCmdClose(void* handle) {
    {
        // Only this family's handles: the shared close would take any.
        CHandleRef<CIHttpCmd> cmd = LookupHandle<CIHttpCmd>(handle, __func__);
        // Leaving this block drops the reference before CloseQuorlinObject gets the same handle.
        if (!cmd.Get()) return 1;
    }
    return CloseQuorlinObject(handle);
}
