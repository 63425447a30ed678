// Record-file search entry points; the bodies are CISearchFile's. The close
// is the shared body of every CSharedCloseObject family.
#include <memory>

#include "core/HandleObject.h"
#include "search/ISearchFile.h"
#include "vessick_api.h"

namespace {
// The one step from a raw handle to a CISearchFile. The entry points below keep the result in a
// local, so the reference lives until the forwarded call has returned, and they answer 1 when it
// is empty.
CHandleRef<CISearchFile> SearchOf(void* handle) { return FindHandleAs<CISearchFile>(handle); }
}  // namespace

// The result is 1 only for a null handle pointer. When MakeSearchFile yields nothing the call
// still returns 0 and stores null, so a caller tells a usable search by *handle.
VESSICK_API int VESSICK_SFOpenSrchFile(void** handle, const char* devIDNO, int searchType, int locationCode) {
    if (!handle) return 1;
    // The unique_ptr owns the object until it is moved into AddHandleObject; after that this
    // function keeps no pointer to it.
    std::unique_ptr<CISearchFile> search = MakeSearchFile(devIDNO, searchType, locationCode);
    *handle = search ? AddHandleObject(std::move(search)) : nullptr;
    return 0;
}

// The last parameter has no name and goes no further: only address and port reach the search.
VESSICK_API int VESSICK_SFSetRealServer(void* handle, const char* address, int port, const char*) {
    auto s = SearchOf(handle);
    return s ? s->SetRealServer(address, port) : 1;
}

VESSICK_API int VESSICK_SFSetSearchMsgCB(void* handle, void* user, FUNLinkMsgCB fn) {
    auto s = SearchOf(handle);
    return s ? s->SetMsgCB(user, fn) : 1;
}

VESSICK_API int VESSICK_SFGetSearchMsg(void* handle, int* kind, int* code) {
    auto s = SearchOf(handle);
    // Both outputs are tested before GetMsg, so a call with either one null returns 1 without
    // asking for a message.
    if (!s || !kind || !code) return 1;
    return s->GetMsg(kind, code);
}

VESSICK_API int VESSICK_SFSetSearchFileCB(void* handle, void* user, FUNSearchFileCB fn) {
    auto s = SearchOf(handle);
    return s ? s->SetSearchFileCB(user, fn) : 1;
}

VESSICK_API int VESSICK_SFStartSearchFile(void* handle, int year, int month, int day, int valueA, int valueB,
                                          int begSecond, int endSecond, int valueC) {
    auto s = SearchOf(handle);
    return s ? s->StartSearchFile(year, month, day, valueA, valueB, begSecond, endSecond, valueC) : 1;
}

// Carries a full date for each end of the range, where VESSICK_SFStartSearchFile has one date for
// both seconds.
VESSICK_API int VESSICK_SFStartSearchFileEx(void* handle, int begYear, int begMonth, int begDay, int begSecond,
                                            int endYear, int endMonth, int endDay, int endSecond, int valueA,
                                            int valueB, int valueC) {
    auto s = SearchOf(handle);
    return s ? s->StartSearchFileEx(begYear, begMonth, begDay, begSecond, endYear, endMonth, endDay, endSecond,
                                    valueA, valueB, valueC)
             : 1;
}

VESSICK_API int VESSICK_SFStartSearchFileMoreEx(void* handle, const SearchFileMoreParam* param) {
    auto s = SearchOf(handle);
    // The next line dereferences param, so null has to be turned away here.
    if (!s || !param) return 1;
    return s->StartSearchFileMoreEx(*param);
}

VESSICK_API int VESSICK_SFStartSearchAlarmFile(void* handle, int value1, const char* alarmText, int value3,
                                               int value4, int value5) {
    auto s = SearchOf(handle);
    return s ? s->StartSearchAlarmFile(value1, alarmText, value3, value4, value5) : 1;
}

VESSICK_API int VESSICK_SFSetSearchParam(void* handle, int value) {
    auto s = SearchOf(handle);
    return s ? s->SetSearchParam(value) : 1;
}

VESSICK_API int VESSICK_SFSetSearchLabel(void* handle, const char* label) {
    auto s = SearchOf(handle);
    return s ? s->SetSearchLabel(label) : 1;
}

VESSICK_API int VESSICK_SFSetSearchCompanyID(void* handle, int id) {
    auto s = SearchOf(handle);
    return s ? s->SetCompanyID(id) : 1;
}

VESSICK_API int VESSICK_SFStopSearchFile(void* handle) {
    auto s = SearchOf(handle);
    return s ? s->Stop() : 1;
}

// Passes the raw handle on without SearchOf, unlike the calls above, so no CISearchFile lookup is
// made here.
VESSICK_API int VESSICK_SFCloseSearchFile(void* handle) { return CloseHandleObject(handle); }
