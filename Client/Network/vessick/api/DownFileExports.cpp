// Record-file download entry points; the bodies are CIDownFile's. The close
// is the shared body of every CSharedCloseObject family.
#include <memory>
#include <new>
#include <string>

#include "core/HandleObject.h"
#include "download/IDownFile.h"
#include "vessick_api.h"

namespace {
// Every entry point below that works on an open download looks its handle up afresh here and keeps
// the result in a local until it returns. A lookup that finds nothing tests false and gives the
// host 1.
CHandleRef<CIDownFile> DownOf(void* handle) { return FindHandleAs<CIDownFile>(handle); }
}  // namespace

VESSICK_API int VESSICK_DFOpenDownFile(void** handle, int value) {
    if (!handle) return 1;
    // Failed allocation gives null instead of an exception, and the handle is then stored as null.
    // Ownership moves into AddHandleObject.
    std::unique_ptr<CIDownFile> down(new (std::nothrow) CIDownFile(value));
    *handle = down ? AddHandleObject(std::move(down)) : nullptr;
    // Also covers an add that yielded no handle.
    return *handle ? 0 : 1;
}

// The last argument, the session text, is ignored.
VESSICK_API int VESSICK_DFSetRealServer(void* handle, const char* address, int port, const char*) {
    auto d = DownOf(handle);
    return d ? d->SetRealServer(address, port) : 1;
}

VESSICK_API int VESSICK_DFSetDFileMsgCB(void* handle, void* user, FUNLinkMsgCB fn) {
    auto d = DownOf(handle);
    return d ? d->SetMsgCB(user, fn) : 1;
}

VESSICK_API int VESSICK_DFGetDFileMsg(void* handle, int* kind, int* code) {
    auto d = DownOf(handle);
    // Both outputs are required; with either one null, GetMsg is not called.
    if (!d || !kind || !code) return 1;
    return d->GetMsg(kind, code);
}

VESSICK_API int VESSICK_DFGetFlowRate(void* handle, int* rate) {
    auto d = DownOf(handle);
    return d ? d->GetFlowRate(rate) : 1;
}

VESSICK_API int VESSICK_DFStartDownFile(void* handle, const _tagGPSFile* file, const char* path) {
    auto d = DownOf(handle);
    // Must come before the call, which dereferences file; an empty path is refused like a null
    // one.
    if (!d || !file || !path || !*path) return 1;
    return d->StartDownFile(*file, path);
}

VESSICK_API int VESSICK_DFStartDownFileW(void* handle, const _tagGPSFile* file, const WCHAR* path) {
    auto d = DownOf(handle);
    // The same conditions for a UTF-16 path, whose first unit is tested for zero.
    if (!d || !file || !path || !*path) return 1;
    return d->StartDownFileW(*file, path);
}

VESSICK_API int VESSICK_DFStopDownFile(void* handle) {
    auto d = DownOf(handle);
    return d ? d->StopDownFile() : 1;
}

VESSICK_API int VESSICK_DFCloseDownFile(void* handle) { return CloseHandleObject(handle); }
