// Exported directory-query entry points; each looks its handle up once and
// forwards to the query.
#include <new>

#include "api/QuorlinGlobal.h"
#include "query/DirQuery.h"
#include "quorlin_api.h"

namespace {

// An allocation that failed stores null and still returns 0.
template <class T>
int Open(void** out, T* query) {
    // The callers below allocate before this test, so a null out has to delete the query here or
    // it would leak. Deleting null is harmless, which covers a failed allocation too.
    if (!out) {
        delete query;
        return 1;
    }
    // The null test comes first, so CheckHandle is not reached without a query. As 0 is returned
    // whenever out is valid, callers must test the stored handle and not just the result.
    if (!query || CheckHandle(out, query) != 0) *out = nullptr;
    return 0;
}

// Runs fn on the handle's query of type T; 1 for any other handle.
template <class T, class F>
int With(void* handle, const char* caller, F fn) {
    // The named ref lives until fn has returned, so the query reference given to fn must not be
    // kept beyond that call. The lambdas below can capture by reference because fn runs before
    // With returns.
    CHandleRef<T> ref = LookupHandle<T>(handle, caller);
    return ref ? fn(*ref) : 1;
}

QueryTimes Times(const SYSTEMTIME* begin, const SYSTEMTIME* end) { return QueryTimes{begin, end}; }

// Looks the handle up as CIDirRecvEx so that one helper can serve the different query classes.
// __func__ is read outside the lambda and so gives SetData, not the name of the exported function.
int SetData(void* handle, void* user, FUNQueryAnyCB fn) {
    return With<CIDirRecvEx>(handle, __func__, [&](CIDirRecvEx& q) {
        q.SetDataCallBack(user, fn);
        return 0;
    });
}

int SetCount(void* handle, void* user, FUNQueryCountCB fn) {
    return With<CIDirRecvEx>(handle, __func__, [&](CIDirRecvEx& q) {
        q.SetCountCallBack(user, fn);
        return 0;
    });
}

// Unlike the data and count setters, this one passes on the query's own result, so a value other
// than 0 can also come from a good handle.
int SetMsg(void* handle, void* user, FUNLinkMsgCB fn) {
    return With<CIDirRecvEx>(handle, __func__, [&](CIDirRecvEx& q) { return q.SetMsgCallBack(user, fn); });
}

// One of two ways to stop. The QUERY_STOP rows below pick it for six queries, among them the alarm
// and custom ones.
int StopHeld(void* handle) {
    return With<CIDirRecvEx>(handle, __func__, [](CIDirRecvEx& q) { return q.StopHeld(); });
}

// The other way to stop, picked by the user log and both vehicle track rows. A further query has
// to choose the form that fits its class, as both compile for each handle.
int StopLinkForm(void* handle) {
    return With<CIDirRecvEx>(handle, __func__, [](CIDirRecvEx& q) { return q.StopLinkForm(); });
}

// The four exported alarm starts come together here and differ only in v. Their parameters are
// otherwise the same and are passed on in the same order.
int StartAlarm(void* handle, CIDirAlarmQuery::Variant v, const char* idnos, int devices, const void* filters,
               int filterCount, const SYSTEMTIME* begin, const SYSTEMTIME* end) {
    return With<CIDirAlarmQuery>(handle, __func__, [&](CIDirAlarmQuery& q) {
        return q.Start(v, idnos, devices, filters, filterCount, Times(begin, end));
    });
}

// Erases the callback type so that one slot can hold different signatures. C++ allows such a
// pointer to be called only after it is cast back to its real type, so the query has to know which
// signature it was given. The compiler no longer checks this once the cast is made.
template <class F>
FUNQueryAnyCB Any(F fn) {
    return reinterpret_cast<FUNQueryAnyCB>(fn);
}

// The conversion wraps and does not fail: 5 stays 5, and -1 becomes 4294967295.
uint32_t U(int v) { return static_cast<uint32_t>(v); }

}  // namespace

// The query is allocated before Open looks at handle, and Open deletes it again if handle is null.
QUORLIN_API int QUORLIN_OpenAlarmQuery(void** handle, int open1, int open2) {
    return Open(handle, new (std::nothrow) CIDirAlarmQuery(U(open1), U(open2)));
}
// Same as the Ex form below with both numbers 0.
QUORLIN_API int QUORLIN_OpenUsrLogQuery(void** handle) { return Open(handle, new (std::nothrow) CIDirUsrLog(0, 0)); }
QUORLIN_API int QUORLIN_OpenUsrLogQueryEx(void** handle, int open1, int open2) {
    return Open(handle, new (std::nothrow) CIDirUsrLog(U(open1), U(open2)));
}
QUORLIN_API int QUORLIN_OpenQueryCustom(void** handle) { return Open(handle, new (std::nothrow) CIDirCustomQuery); }
// Three 4-byte arguments, as the @12 of its decorated name says.
QUORLIN_API int QUORLIN_OpenDloadTaskQuery(void** handle, int open1, int open2) {
    return Open(handle, new (std::nothrow) CDirDloadTaskQuery(U(open1), U(open2)));
}
QUORLIN_API int QUORLIN_CPOpenCheckPostQuery(void** handle, int open1, int open2) {
    return Open(handle, new (std::nothrow) CDirCheckPostQuery(U(open1), U(open2)));
}
QUORLIN_API int QUORLIN_FTPOpenFtpTaskQuery(void** handle, int open1, int open2) {
    return Open(handle, new (std::nothrow) CIDirFtpTaskQuery(U(open1), U(open2)));
}
QUORLIN_API int QUORLIN_TPOpenTransPortData(void** handle, int open1, int open2) {
    return Open(handle, new (std::nothrow) CTransPortDataQuery(U(open1), U(open2)));
}
QUORLIN_API int QUORLIN_VTOpenVehiTrack(void** handle) { return Open(handle, new (std::nothrow) CIVehiTrack); }
QUORLIN_API int QUORLIN_VTOpenVehiTrackInFence(void** handle) {
    return Open(handle, new (std::nothrow) CIVehiTrackInFence);
}

// Looks for CIDirAlarmQuery itself and not the shared CIDirRecvEx, so a handle of another kind of
// query gives 1.
QUORLIN_API int QUORLIN_SetAlarmQueryDataCB(void* handle, void* pUsr, FUNQueryDataCB fn) {
    return With<CIDirAlarmQuery>(handle, __func__, [&](CIDirAlarmQuery& q) {
        q.SetDataCallBack(pUsr, Any(fn));
        return 0;
    });
}
// Fills a second slot, apart from the one set by SetDataCallBack. The function type goes through
// unchanged, so no cast is needed here.
QUORLIN_API int QUORLIN_SetAlarmQueryDataExCB(void* handle, void* pUsr, FUNQueryDataExCB fn) {
    return With<CIDirAlarmQuery>(handle, __func__, [&](CIDirAlarmQuery& q) {
        q.SetLongDataCallBack(pUsr, fn);
        return 0;
    });
}
QUORLIN_API int QUORLIN_SetAlarmQueryCountCB(void* handle, void* pUsr, FUNQueryCountCB fn) {
    return With<CIDirAlarmQuery>(handle, __func__, [&](CIDirAlarmQuery& q) {
        q.SetCountCallBack(pUsr, fn);
        return 0;
    });
}

// The type parameter keeps the real callback type in the exported signature, so callers are still
// checked, while Any removes it for the shared setter. SetData returns 1 for a handle it cannot
// resolve and 0 otherwise.
#define QUERY_DATA_CB(name, type) \
    QUORLIN_API int name(void* handle, void* pUsr, type fn) { return SetData(handle, pUsr, Any(fn)); }
// The type in a row must be the one the query calls back with, since the cast hides a mismatch.
// QUORLIN_SetCustomDataCB is the only row with FUNQueryDataExCB.
QUERY_DATA_CB(QUORLIN_CPSetCheckPostQueryDataCB, FUNQueryDataCB)
QUERY_DATA_CB(QUORLIN_FTPSetFtpTaskQueryDataCB, FUNQueryDataCB)
QUERY_DATA_CB(QUORLIN_SetCustomDataCB, FUNQueryDataExCB)
QUERY_DATA_CB(QUORLIN_SetUsrLogDataCB, FUNQueryDataCB)
QUERY_DATA_CB(QUORLIN_TPSetTransPortDataCB, FUNQueryDataCB)
QUERY_DATA_CB(QUORLIN_VTSetVTrackDataCB, FUNQueryDataCB)
QUERY_DATA_CB(QUORLIN_VTSetVTrackInFenceDataCB, FUNQueryDataCB)
QUERY_DATA_CB(QUORLIN_SetDloadTaskQueryDataCB, FUNQueryDataCB)

#define QUERY_COUNT_CB(name) \
    QUORLIN_API int name(void* handle, void* pUsr, FUNQueryCountCB fn) { return SetCount(handle, pUsr, fn); }
QUERY_COUNT_CB(QUORLIN_CPSetCheckPostQueryCountCB)
QUERY_COUNT_CB(QUORLIN_FTPSetFtpTaskQueryCountCB)
QUERY_COUNT_CB(QUORLIN_SetCustomCountCB)
QUERY_COUNT_CB(QUORLIN_SetUsrLogCountCB)
QUERY_COUNT_CB(QUORLIN_TPSetTransPortDataCountCB)
QUERY_COUNT_CB(QUORLIN_VTSetVTrackCountCB)
QUERY_COUNT_CB(QUORLIN_SetDloadTaskQueryCountCB)

#define QUERY_MSG_CB(name) \
    QUORLIN_API int name(void* handle, void* pUsr, FUNLinkMsgCB fn) { return SetMsg(handle, pUsr, fn); }
QUERY_MSG_CB(QUORLIN_CPSetCheckPostQueryMsgCB)
QUERY_MSG_CB(QUORLIN_FTPSetFtpTaskQueryMsgCB)
QUERY_MSG_CB(QUORLIN_SetAlarmQueryMsgCB)
QUERY_MSG_CB(QUORLIN_SetCustomMsgCB)
QUERY_MSG_CB(QUORLIN_SetUsrLogMsgCB)
QUERY_MSG_CB(QUORLIN_TPSetTransPortMsgCB)
QUERY_MSG_CB(QUORLIN_VTSetVTrackInFenceMsgCB)
QUERY_MSG_CB(QUORLIN_VTSetVTrackMsgCB)
QUERY_MSG_CB(QUORLIN_SetDloadTaskQueryMsgCB)

#define QUERY_STOP(name, body) \
    QUORLIN_API int name(void* handle) { return body(handle); }
QUERY_STOP(QUORLIN_CPStopCheckPostQuery, StopHeld)
QUERY_STOP(QUORLIN_FTPStopFtpTaskQuery, StopHeld)
QUERY_STOP(QUORLIN_StopAlarmQuery, StopHeld)
QUERY_STOP(QUORLIN_StopCustomQuery, StopHeld)
QUERY_STOP(QUORLIN_TPStopTransPort, StopHeld)
QUERY_STOP(QUORLIN_StopDloadTaskQuery, StopHeld)
QUERY_STOP(QUORLIN_StopUsrLogQuery, StopLinkForm)
QUERY_STOP(QUORLIN_VTStopVehiTrack, StopLinkForm)
QUERY_STOP(QUORLIN_VTStopVehiTrackInFence, StopLinkForm)

QUORLIN_API int QUORLIN_VTSetVehiID(void* handle, int vehicleId) {
    // Accepts only a CIVehiTrack handle. The ID is set apart from the start call, which has no
    // parameter for it.
    return With<CIVehiTrack>(handle, __func__, [&](CIVehiTrack& q) {
        q.SetVehiID(U(vehicleId));
        return 0;
    });
}
QUORLIN_API int QUORLIN_VTSetVTrackDevCountCB(void* handle, void* pUsr, FUNQueryCountCB fn) {
    // A separate callback from the one QUORLIN_VTSetVTrackCountCB sets through SetCount, although
    // both have the type FUNQueryCountCB.
    return With<CIVehiTrack>(handle, __func__, [&](CIVehiTrack& q) {
        q.SetDevCountCallBack(pUsr, fn);
        return 0;
    });
}

// The two pointer and count pairs, idnos with devices and filters with filterCount, go on
// unchecked to the query's Start.
QUORLIN_API int QUORLIN_StartAlarmQuery(void* handle, const char* idnos, int devices, const void* filters,
                                        int filterCount, const SYSTEMTIME* begin, const SYSTEMTIME* end) {
    return StartAlarm(handle, CIDirAlarmQuery::kPlain, idnos, devices, filters, filterCount, begin, end);
}
QUORLIN_API int QUORLIN_StartAlarmQueryEx(void* handle, const char* idnos, int devices, const void* filters,
                                          int filterCount, const SYSTEMTIME* begin, const SYSTEMTIME* end) {
    return StartAlarm(handle, CIDirAlarmQuery::kEx, idnos, devices, filters, filterCount, begin, end);
}
QUORLIN_API int QUORLIN_StartAlarmQueryMore(void* handle, const char* idnos, int devices, const void* filters,
                                            int filterCount, const SYSTEMTIME* begin, const SYSTEMTIME* end) {
    return StartAlarm(handle, CIDirAlarmQuery::kMore, idnos, devices, filters, filterCount, begin, end);
}
QUORLIN_API int QUORLIN_StartAlarmQueryStr(void* handle, const char* idnos, int devices, const void* filters,
                                           int filterCount, const SYSTEMTIME* begin, const SYSTEMTIME* end) {
    return StartAlarm(handle, CIDirAlarmQuery::kStr, idnos, devices, filters, filterCount, begin, end);
}
QUORLIN_API int QUORLIN_StartUsrLogQuery(void* handle, const unsigned int* ids, int count, const SYSTEMTIME* begin,
                                         const SYSTEMTIME* end) {
    // Takes numeric IDs where the alarm starts take a device string. Times packs the two time
    // pointers into one argument, begin first.
    return With<CIDirUsrLog>(handle, __func__, [&](CIDirUsrLog& q) { return q.Start(ids, count, Times(begin, end)); });
}
QUORLIN_API int QUORLIN_StartCustomQuery(void* handle, const unsigned int* ids, int count, int value,
                                         const char* text, const char* type) {
    return With<CIDirCustomQuery>(handle, __func__,
                                  [&](CIDirCustomQuery& q) { return q.Start(ids, count, U(value), text, type); });
}
QUORLIN_API int QUORLIN_StartDloadTaskQuery(void* handle, const char* idnos, int devices, int value,
                                            const char* text, const SYSTEMTIME* begin, const SYSTEMTIME* end) {
    // Seven 4-byte parameters give the @28 of the decorated name in the alias table.
    return With<CDirDloadTaskQuery>(handle, __func__, [&](CDirDloadTaskQuery& q) {
        return q.Start(idnos, devices, U(value), text, Times(begin, end));
    });
}
QUORLIN_API int QUORLIN_CPStartCheckPostQuery(void* handle, int value, const SYSTEMTIME* begin,
                                              const SYSTEMTIME* end) {
    return With<CDirCheckPostQuery>(handle, __func__,
                                    [&](CDirCheckPostQuery& q) { return q.Start(U(value), Times(begin, end)); });
}
QUORLIN_API int QUORLIN_FTPStartFtpTaskQuery(void* handle, int value, const char* idnos, int devices,
                                             const SYSTEMTIME* begin, const SYSTEMTIME* end) {
    // Here value comes before the device list, while QUORLIN_TPStartTransPort below has it after
    // the count. Each lambda follows the order of its own Start.
    return With<CIDirFtpTaskQuery>(handle, __func__, [&](CIDirFtpTaskQuery& q) {
        return q.Start(U(value), idnos, devices, Times(begin, end));
    });
}
QUORLIN_API int QUORLIN_TPStartTransPort(void* handle, const char* idnos, int devices, int value,
                                         const SYSTEMTIME* begin, const SYSTEMTIME* end) {
    return With<CTransPortDataQuery>(handle, __func__, [&](CTransPortDataQuery& q) {
        return q.Start(idnos, devices, U(value), Times(begin, end));
    });
}
QUORLIN_API int QUORLIN_VTStartVehiTrack(void* handle, const char* idno, const SYSTEMTIME* begin,
                                         const SYSTEMTIME* end, int a, int b, int c) {
    // The three ints follow the time pair and pass through U, so a negative one arrives as a large
    // unsigned number.
    return With<CIVehiTrack>(handle, __func__,
                             [&](CIVehiTrack& q) { return q.Start(idno, Times(begin, end), U(a), U(b), U(c)); });
}
QUORLIN_API int QUORLIN_VTStartVehiTrackInFence(void* handle, const unsigned int* ids, int count,
                                                const SYSTEMTIME* begin, const SYSTEMTIME* end, int a, int b,
                                                const char* text1, const char* text2, int c) {
    // The order is easy to get wrong: a and b come before the two texts and c after them. This is
    // another class than CIVehiTrack, so a handle from QUORLIN_VTOpenVehiTrack does not belong
    // here.
    return With<CIVehiTrackInFence>(handle, __func__, [&](CIVehiTrackInFence& q) {
        return q.Start(ids, count, Times(begin, end), U(a), U(b), text1, text2, U(c));
    });
}
