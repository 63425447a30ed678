// Exported download entry points and the shared close; each only forwards.
#include "api/DownNames.h"
#include "api/QuorlinGlobal.h"
#include "down/DownApi.h"
#include "quorlin_api.h"

// An X-macro list in DownNames.h calls the macro it is given once for each name, so the one body
// here becomes a whole family of exported functions. A further entry point with this signature
// needs only another X(name) line in the list, not another body.
#define QUORLIN_DATA_CB_BODY(name) \
    QUORLIN_API int name(void* handle, void* pUsr, FUNDataCB fn) { return DownSetDataCB(handle, pUsr, fn); }
// The callback type in the signature decides the setter. Naming FUNDataExCB here keeps the
// compiler checking what a caller passes, so a name moved to the wrong list changes its exported
// signature.
#define QUORLIN_DATA_EX_CB_BODY(name) \
    QUORLIN_API int name(void* handle, void* pUsr, FUNDataExCB fn) { return DownSetDataExCB(handle, pUsr, fn); }
#define QUORLIN_DATA_CONFIG_CB_BODY(name) \
    QUORLIN_API int name(void* handle, void* pUsr, FUNDataConfigCB fn) { return DownSetDataConfigCB(handle, pUsr, fn); }
// A start of this shape gets nothing but the handle, so whatever the download needs has to be
// fixed by the open call and the setters before it.
#define QUORLIN_DOWN_START_BODY(name) \
    QUORLIN_API int name(void* handle) { return DownStart(handle); }
#define QUORLIN_DOWN_STOP_BODY(name) \
    QUORLIN_API int name(void* handle) { return DownStop(handle); }
// Goes to CloseQuorlinObject instead of a Down function because the close list also holds names
// for queries and links. The names share this body, so the result depends on the handle and not on
// the name used.
#define QUORLIN_CLOSE_BODY(name) \
    QUORLIN_API int name(void* handle) { return CloseQuorlinObject(handle); }

// X(QUORLIN_SetDataCB) turns into a complete definition of QUORLIN_SetDataCB that calls
// DownSetDataCB. The expansions are function definitions, so no semicolon follows these lines.
QUORLIN_DATA_CB_NAMES(QUORLIN_DATA_CB_BODY)
QUORLIN_DATA_EX_CB_NAMES(QUORLIN_DATA_EX_CB_BODY)
QUORLIN_DATA_CONFIG_CB_NAMES(QUORLIN_DATA_CONFIG_CB_BODY)
QUORLIN_DOWN_START_NAMES(QUORLIN_DOWN_START_BODY)
QUORLIN_DOWN_STOP_NAMES(QUORLIN_DOWN_STOP_BODY)
QUORLIN_CLOSE_NAMES(QUORLIN_CLOSE_BODY)

QUORLIN_API int QUORLIN_DEVStartDevDownEx(void* handle, int /*unused1*/, int /*unused2*/) { return DownStart(handle); }
// Calls DownRelease, not the CloseQuorlinObject behind the close names, so the two calls are not
// interchangeable.
QUORLIN_API int QUORLIN_CMDReleaseHandle(void* handle) { return DownRelease(handle); }

// For the opens that go to DownOpen, the kind constant is the only thing that tells one from
// another. Later calls see just the handle, so a wrong constant here still compiles and opens the
// wrong download.
QUORLIN_API int QUORLIN_DOWNOpenAppInfo(void** handle) { return DownOpen(handle, kDownAppInfo); }
// The device list has an open function of its own and passes no kind constant.
QUORLIN_API int QUORLIN_DEVOpenDevDownEx(void** handle) { return DownOpenDevList(handle); }
// The callback, start, stop and close that go with this open are the PttDown names in DownNames.h.
// That callback is registered as FUNDataConfigCB, not FUNDataCB.
QUORLIN_API int QUORLIN_DEVOpenPttDev(void** handle) { return DownOpen(handle, kDownConfigDevPtt); }
QUORLIN_API int QUORLIN_DEVOpenDevStatusDown(void** handle) { return DownOpen(handle, kDownConfigDevStatus); }
// The value is not checked or converted at this layer, and the result of the Down call goes back
// to the caller unchanged.
QUORLIN_API int QUORLIN_DEVSetCharEx(void* handle, int value) { return DownSetCharEx(handle, value); }
QUORLIN_API int QUORLIN_DEVSetStringMode(void* handle, int mode) { return DownSetStringMode(handle, mode); }
QUORLIN_API int QUORLIN_DEVSetStatusDevice(void* handle, const char* idnos, int count) {
    return DownSetStatusDevice(handle, idnos, count);
}

QUORLIN_API int QUORLIN_DEVOpenArmShieldDown(void** handle) { return DownOpen(handle, kDownArmShield); }
QUORLIN_API int QUORLIN_DEVOpenMapTabDown(void** handle) { return DownOpen(handle, kDownMapTab); }
// The alias table also maps a C++-mangled name to this body. Its first parameter is a long where
// this one is a pointer; both take 4 bytes on 32-bit Windows.
QUORLIN_API int QUORLIN_DEVSetMapFormat(void* handle, int value) { return DownSetMapFormat(handle, value); }
QUORLIN_API int QUORLIN_DEVOpenUserInfoDown(void** handle) { return DownOpen(handle, kDownUserConfig); }
QUORLIN_API int QUORLIN_DEVSetUserInfoConfigDown(void* handle, int mask) { return DownSetUserInfoMask(handle, mask); }
QUORLIN_API int QUORLIN_OpenUserTransparent(void** handle) { return DownOpen(handle, kDownTransparent); }
QUORLIN_API int QUORLIN_SetUserTransData(void* handle, const void* data, int length) {
    return DownSetTransData(handle, data, length);
}
// Differs from the Ex form below only in the false flag. The last argument is accepted and
// dropped.
QUORLIN_API int QUORLIN_USROpenDownUsrList(void** handle, int value, int /*unused*/) {
    return DownOpenUserList(handle, value, false);
}
// The unused parameter has to stay: the decorated name _QUORLIN_USROpenDownUsrListEx@12 counts
// three 4-byte arguments, and removing one would leave 8.
QUORLIN_API int QUORLIN_USROpenDownUsrListEx(void** handle, int value, int /*unused*/) {
    return DownOpenUserList(handle, value, true);
}
QUORLIN_API int QUORLIN_USROpenDevOliResistance(void** handle) { return DownOpen(handle, kDownOilResistance); }
QUORLIN_API int QUORLIN_USROpenDevSnapshotPlan(void** handle) { return DownOpen(handle, kDownSnapshotPlan); }
QUORLIN_API int QUORLIN_DEVOpenGetDevIP(void** handle) { return DownOpen(handle, kDownDevIP); }
// This start also takes the device list, which is why it is written out here instead of standing
// among the handle-only start names. The matching callback, stop and close are in the shared
// lists.
QUORLIN_API int QUORLIN_DEVStartGetDevIP(void* handle, const char* idnos, int count) {
    return DownStartGetDevIP(handle, idnos, count);
}
QUORLIN_API int QUORLIN_USROpenDevFence(void** handle) { return DownOpen(handle, kDownDevFence); }
QUORLIN_API int QUORLIN_OFLOpenGetFileInfo(void** handle) { return DownOpen(handle, kDownOflFileInfo); }
// Five ints are handed on by position, so two of them swapped would still compile.
QUORLIN_API int QUORLIN_OFLSetGetFileInfo(void* handle, int a, int b, int c, int d, int e) {
    return DownSetOflFileInfo(handle, a, b, c, d, e);
}
// No length travels with the two untyped pointers, so the caller has to supply blocks as large as
// DownSetOflQueryInfo reads.
QUORLIN_API int QUORLIN_OFLSetQueryInfo(void* handle, const char* text, const void* first16, const void* second16) {
    return DownSetOflQueryInfo(handle, text, first16, second16);
}
QUORLIN_API int QUORLIN_OFLOpenGetDevOflTask(void** handle) { return DownOpen(handle, kDownDevOflTask); }
QUORLIN_API int QUORLIN_OFLSetGetDevTaskInfo(void* handle, const char* idno, int value) {
    return DownSetOflTaskInfo(handle, idno, value);
}
QUORLIN_API int QUORLIN_USROpenVehiDirveStatus(void** handle) { return DownOpen(handle, kDownDriveStatus); }
QUORLIN_API int QUORLIN_USRSetVehiDirveStatusStr(void* handle, int on) { return DownSetDriveStatusText(handle, on); }
// The type and the range are fixed at open. The IDs follow through QUORLIN_RMSetRemindIDs, and the
// start name in DownNames.h takes only the handle.
QUORLIN_API int QUORLIN_RMOpenRemindInfo(void** handle, int type, const void* range) {
    return DownOpenRemind(handle, type, range);
}
QUORLIN_API int QUORLIN_RMSetRemindIDs(void* handle, const int* ids, int count) {
    return DownSetRemindIds(handle, ids, count);
}
// From here to QUORLIN_OpenGetVehicleRiskScore the opens have no start, stop or close names of
// their own. QUORLIN_Start, QUORLIN_Stop and QUORLIN_Close have the same bodies as the specific
// names and take a bare handle.
QUORLIN_API int QUORLIN_CUOpenOnlineStatusQuery(void** handle, const char* text, int value) {
    return DownOpenOnline(handle, text, value);
}
QUORLIN_API int QUORLIN_CS809OpenQuery(void** handle) { return DownOpen(handle, kDownLinkStatus); }
QUORLIN_API int QUORLIN_GetDriverFace(void** handle, int value, const char* idno) {
    return DownOpenDriverFace(handle, value, idno);
}
QUORLIN_API int QUORLIN_OpenGetAlarmCustomName(void** handle, const char* language) {
    return DownOpenAlarmCustomName(handle, language);
}
QUORLIN_API int QUORLIN_OpenGetVehicleRiskScore(void** handle, const int* ids, int count) {
    return DownOpenRiskScore(handle, ids, count);
}

// From here on the callback and the place for the handle arrive in one call, and the handle
// pointer comes last, not first as in the opens.
QUORLIN_API int QUORLIN_CMDAddMapLine(const void* line, void* pUsr, FUNDataCB fn, void** handle) {
    return DownAddMapLine(line, pUsr, fn, handle);
}
// Six 4-byte arguments match the @24 of the decorated name in the alias table, so a changed
// parameter list needs a changed row there.
QUORLIN_API int QUORLIN_MCAddMapMarkerByStr(const char* text1, const char* text2, const char* text3, void* pUsr,
                                            FUNDataCB fn, void** handle) {
    return DownAddMapMarker(text1, text2, text3, pUsr, fn, handle);
}
// Shares DownSetOilResistance with the Old form below; the flag, false here and true there,
// selects the form.
QUORLIN_API int QUORLIN_MCSetDevOliResistance(const void* records, int count, void* pUsr, FUNDataCB fn,
                                              void** handle) {
    return DownSetOilResistance(records, count, false, pUsr, fn, handle);
}
QUORLIN_API int QUORLIN_MCSetDevOliResistanceOld(const void* records, int count, void* pUsr, FUNDataCB fn,
                                                 void** handle) {
    return DownSetOilResistance(records, count, true, pUsr, fn, handle);
}
QUORLIN_API int QUORLIN_MCSetDevSnapshotPlan(const void* plans, int count, void* pUsr, FUNDataCB fn, void** handle) {
    return DownSetSnapshotPlans(plans, count, pUsr, fn, handle);
}
QUORLIN_API int QUORLIN_MCSetDevFence(const void* fence, const char* idnos, int count, void* pUsr, FUNDataCB fn,
                                      void** handle) {
    return DownSetFence(fence, idnos, count, pUsr, fn, handle);
}
QUORLIN_API int QUORLIN_MCDelDevFence(const int* ids, int count, void* pUsr, FUNDataCB fn, void** handle) {
    return DownDelFences(ids, count, pUsr, fn, handle);
}
QUORLIN_API int QUORLIN_MCSetDevOflTask(const void* task, void* pUsr, FUNDataCB fn, void** handle) {
    return DownSetOflTask(task, pUsr, fn, handle);
}
QUORLIN_API int QUORLIN_MCSetMulDevOflTask(const char* idnos, int count, int first, int second, void* pUsr,
                                           FUNDataCB fn, void** handle) {
    return DownSetMulOflTask(idnos, count, first, second, pUsr, fn, handle);
}
// Here value stands between the list and its count, unlike the neighbouring calls where count
// follows idnos directly. Both are ints, so a swap would compile.
QUORLIN_API int QUORLIN_MCCopyDevOflTask(const char* idnos, int value, int count, const char* name, void* pUsr,
                                         FUNDataCB fn, void** handle) {
    return DownCopyOflTask(idnos, value, count, name, pUsr, fn, handle);
}
QUORLIN_API int QUORLIN_MCDelDevOflTask(const char* idnos, int count, void* pUsr, FUNDataCB fn, void** handle) {
    return DownDelOflTask(idnos, count, pUsr, fn, handle);
}
QUORLIN_API int QUORLIN_MCAddDevDloadTask(const void* tasks, int count, void* pUsr, FUNDataCB fn, void** handle) {
    return DownAddDloadTasks(tasks, count, pUsr, fn, handle);
}
QUORLIN_API int QUORLIN_MCDelDevDloadTask(const int* ids, int count, void* pUsr, FUNDataCB fn, void** handle) {
    return DownDelDloadTasks(ids, count, pUsr, fn, handle);
}
// The first argument is dropped but still counts in the decorated @16, four arguments of 4 bytes.
// The callback is a FUNDataConfigCB, unlike the FUNDataCB of the calls above.
QUORLIN_API int QUORLIN_MCDownBatchData(int /*unused*/, void* pUsr, FUNDataConfigCB fn, void** handle) {
    return DownBatchData(pUsr, fn, handle);
}
