// Exported entry points of the file uploads and the device upgrade; each
// only forwards. Handles go through LookupHandle: a bad handle, or one of
// another family, gives 1. Opens return 1 with the handle variable as it
// was when there is no place for the handle or no memory.
#include <new>

#include "api/QuorlinGlobal.h"
#include "base/ByteOrder.h"
#include "platform/string.h"
#include "quorlin_api.h"
#include "upload/Upload.h"

namespace {
// Takes over the link. The null of a failed allocation may be passed straight in, since
// CheckHandle turns it into 1; the callers therefore need no test of their own.
int OpenUpload(void** out, CQuorlinObject* link) { return CheckHandle(out, link); }

// Looks the handle up as T and runs f on the object. The reference is held until f returns, so a
// close elsewhere cannot delete the link in the middle of the call. The caller's name is a
// parameter because __func__ in here would name this template and not the entry point.
template <class T, class F>
int WithLink(void* handle, const char* caller, F f) {
    const CHandleRef<T> ref = LookupHandle<T>(handle, caller);
    T* link = ref.Get();
    return link ? f(link) : 1;
}

// Common end of the narrow and wide queries. The block at info is written as a DevUpgradeFileInfo
// and no size is passed, so the caller has to provide at least that much room.
int ClassifyAt(const std::string& utf8, const std::u16string& name, void* info) {
    if (!info) return 1;
    GetPackageInfo(utf8, name, static_cast<DevUpgradeFileInfo*>(info));
    return 0;
}
}  // namespace

QUORLIN_API int QUORLIN_GetDevUpgradeFileInfo(const char* path, void* info) {
    // A null path becomes an empty string here, because building a std::string from a null pointer
    // is undefined.
    return ClassifyAt(path ? path : "", NarrowFileName(path), info);
}

QUORLIN_API int QUORLIN_GetDevUpgradeFileInfoW(const WCHAR* path, void* info) {
    // The path is converted to UTF-8, while the file name is taken from the wide text directly.
    return ClassifyAt(path ? Utf16ToUtf8(std::u16string_view(path, WcsLen(path))) : "", WideFileName(path), info);
}

QUORLIN_API int QUORLIN_ULOpenDevUpgradeFile(void** handle, const void* info, const char* path) {
    // Tested before the allocation, so no link is built just to be deleted by CheckHandle.
    if (!handle) return 1;
    auto* link = new (std::nothrow) CULDevUpgradeFile(info);
    // The size is read as a little-endian 32-bit value, whatever the host's byte order; without an
    // info block it is passed as 0.
    if (link) link->SetPath(path, info ? ReadLE32(static_cast<const DevUpgradeFileInfo*>(info)->size) : 0);
    return OpenUpload(handle, link);
}

QUORLIN_API int QUORLIN_ULOpenDevUpgradeFileW(void** handle, const void* info, const WCHAR* path) {
    if (!handle) return 1;
    auto* link = new (std::nothrow) CULDevUpgradeFile(info);
    if (link) link->SetPathW(path, info ? ReadLE32(static_cast<const DevUpgradeFileInfo*>(info)->size) : 0);
    return OpenUpload(handle, link);
}

QUORLIN_API int QUORLIN_ULOpenDevParamFile(void** handle, const char* path) {
    if (!handle) return 1;
    // The narrow form passes null as the second, wide path.
    return OpenUpload(handle, new (std::nothrow) CULDevParamFile(path, nullptr));
}

QUORLIN_API int QUORLIN_ULOpenDevParamFileW(void** handle, const WCHAR* path) {
    if (!handle) return 1;
    // A null wide path is replaced by an empty one, so the second argument is non-null in every
    // wide call. A null there therefore occurs only in the narrow form.
    return OpenUpload(handle, new (std::nothrow) CULDevParamFile(nullptr, path ? path : u""));
}

QUORLIN_API int QUORLIN_ULOpenFile2SvrMD5(void** handle, const char* path, int value) {
    if (!handle) return 1;
    return OpenUpload(handle, new (std::nothrow) CULFile2SvrMD5(path, nullptr, value));
}

QUORLIN_API int QUORLIN_ULOpenFile2SvrMD5W(void** handle, const WCHAR* path, int value) {
    if (!handle) return 1;
    return OpenUpload(handle, new (std::nothrow) CULFile2SvrMD5(nullptr, path ? path : u"", value));
}

// Opens the link without a file; the path and its info block come later through
// QUORLIN_ULSetFileInfoMD5Ex or its wide twin.
QUORLIN_API int QUORLIN_ULOpenFile2SvrMD5Ex(void** handle) {
    if (!handle) return 1;
    return OpenUpload(handle, new (std::nothrow) CULFile2SvrMD5Ex());
}

QUORLIN_API int QUORLIN_ULOpenFile2FtpSvrMD5(void** handle) {
    if (!handle) return 1;
    return OpenUpload(handle, new (std::nothrow) CULFile2SvrMD5Ftp());
}

QUORLIN_API int QUORLIN_ULSetFileInfoMD5Ex(void* handle, const char* path, const void* info) {
    return WithLink<CULFile2SvrMD5Ex>(handle, __func__,
                                      [&](CULFile2SvrMD5Ex* l) { return l->SetFileInfoMD5Ex(path, nullptr, info); });
}

QUORLIN_API int QUORLIN_ULSetFileInfoMD5ExW(void* handle, const WCHAR* path, const void* info) {
    return WithLink<CULFile2SvrMD5Ex>(
        handle, __func__, [&](CULFile2SvrMD5Ex* l) { return l->SetFileInfoMD5Ex(nullptr, path ? path : u"", info); });
}

QUORLIN_API int QUORLIN_ULSetDevIDNO(void* handle, const char* idno) {
    // Looked up as the base CULFile and not as one concrete class, so the same calls serve the
    // different uploads derived from it.
    return WithLink<CULFile>(handle, __func__, [&](CULFile* l) { return l->SetDevIDNO(idno); });
}

QUORLIN_API int QUORLIN_ULStartUpload(void* handle) {
    return WithLink<CULFile>(handle, __func__, [](CULFile* l) { return l->StartUpload(); });
}

QUORLIN_API int QUORLIN_ULStopUpload(void* handle) {
    return WithLink<CULFile>(handle, __func__, [](CULFile* l) { return l->StopUpload(); });
}

QUORLIN_API int QUORLIN_ULGetDestFileName(void* handle, int* value, char* name) {
    return WithLink<CULFile>(handle, __func__, [&](CULFile* l) {
        l->GetDestFileName(value, name);
        // Tells only that the handle was good, not whether a name was available.
        return 0;
    });
}

QUORLIN_API int QUORLIN_ULGetDestFileID(void* handle, int* id) {
    return WithLink<CULFile>(handle, __func__, [&](CULFile* l) {
        l->GetDestFileID(id);
        return 0;
    });
}

QUORLIN_API int QUORLIN_ULGetDestFileFtpInfo(void* handle, char* address, int* port, char* user, char* password,
                                             char* path) {
    return WithLink<CULFile>(handle, __func__, [&](CULFile* l) {
        l->GetDestFileFtpInfo(address, port, user, password, path);
        return 0;
    });
}

QUORLIN_API int QUORLIN_DUOpenDevUpgrade(void** handle, const char* devIdno, const void* info, int value,
                                         const char* text) {
    if (!handle) return 1;
    return OpenUpload(handle, new (std::nothrow) CULUpgradeDevice(devIdno, info, value, text));
}

QUORLIN_API int QUORLIN_DUChangeUpgradeFile(void* handle, const void* bytes) {
    // Looked up as the general send link; ChangeUpgradeFileOf then works from that base pointer.
    // No length goes with the bytes.
    return WithLink<CIDataSend>(handle, __func__, [&](CIDataSend* l) {
        return ChangeUpgradeFileOf(l, static_cast<const uint8_t*>(bytes));
    });
}

QUORLIN_API int QUORLIN_DUOpenDevUploadFile(void** handle, const char* devIdno, int valueA, const char* name,
                                            int valueB, const char* text) {
    if (!handle) return 1;
    // valueA and valueB are both int, so swapping them would still compile; the order has to match
    // the constructor.
    return OpenUpload(handle, new (std::nothrow) CULDevUploadFile(devIdno, valueA, name, valueB, text));
}
