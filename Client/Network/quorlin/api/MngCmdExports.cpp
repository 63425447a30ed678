// Exported command manager and send entry points; each only forwards.
#include "api/QuorlinGlobal.h"
#include "mngcmd/MngCmdMgr.h"
#include "mngcmd/MngCmdDeviceTypes.h"
#include "mngcmd/MngCmdServerTypes.h"
#include "mngcmd/MngCmdTypes.h"
#include "quorlin_api.h"

QUORLIN_API int QUORLIN_MCStartWork() {
    // A scoped object: it is built before the manager is reached and destroyed only after
    // StartWork has returned. It must stay a named local, because an unnamed temporary would be
    // gone before the call.
    CQuorlinControl control;
    return GetMngCmdMgr()->StartWork();
}

QUORLIN_API int QUORLIN_MCStopWork() {
    // Brackets the stop in the same way as the start. The other manager calls below do without it.
    CQuorlinControl control;
    return GetMngCmdMgr()->StopWork();
}
// Registers a callback with the manager itself, while many of the sends below hand over pUsr and
// fn together with a single command.
QUORLIN_API int QUORLIN_MCRegMsgCB(void* pUsr, FUNCmdMsgCB fn) { return GetMngCmdMgr()->RegMsgCB(pUsr, fn); }
QUORLIN_API int QUORLIN_MCReleaseMsg(const _tagMngCmdMsg* pMsg) { return GetMngCmdMgr()->ReleaseMsg(pMsg); }
// Takes a handle, the type that sends with a void** parameter give back, and not a message, which
// goes to ReleaseMsg.
QUORLIN_API int QUORLIN_MCReleaseHandle(void* handle) { return GetMngCmdMgr()->ReleaseHandle(handle); }

// The pattern for the sends below: build a command, pass it straight to SendNewMngCmd and return
// its result. No pointer to the command is kept here, so this layer cannot delete or reuse it.
// Plain new throws when memory runs out, so SendNewMngCmd is not called with null for that reason.
// The three nulls mean that no user pointer, callback or handle is wanted.
QUORLIN_API int QUORLIN_MCSendSMS(const char* devIdno, int value, const char* phone, const char* text) {
    return SendNewMngCmd(new CIMngCmdSMS(devIdno, value, phone, text, false), nullptr, nullptr, nullptr);
}

// Differs from QUORLIN_MCSendSMS only in the last flag, true instead of false.
QUORLIN_API int QUORLIN_MCSendSMSEx(const char* devIdno, int value, const char* phone, const char* text) {
    return SendNewMngCmd(new CIMngCmdSMS(devIdno, value, phone, text, true), nullptr, nullptr, nullptr);
}

// The four text sends share CIMngCmdText and differ in two flags and two numbers: false and false
// here, true and false for Ex, true and true for both MoreEx forms.
QUORLIN_API int QUORLIN_MCSendText(const char* devIdno, const char* text, void* pUsr, FUNCmdMsgCB fn) {
    return SendNewMngCmd(new CIMngCmdText(devIdno, text, false, false, 0, 0), pUsr, fn, nullptr);
}

QUORLIN_API int QUORLIN_MCSendTextEx(const char* devIdno, const char* text, void* pUsr, FUNCmdMsgCB fn) {
    return SendNewMngCmd(new CIMngCmdText(devIdno, text, true, false, 0, 0), pUsr, fn, nullptr);
}

// Gives the same command as QUORLIN_MCSendTextMoreEx2 with first and second both 0.
QUORLIN_API int QUORLIN_MCSendTextMoreEx(const char* devIdno, const char* text, void* pUsr, FUNCmdMsgCB fn) {
    return SendNewMngCmd(new CIMngCmdText(devIdno, text, true, true, 0, 0), pUsr, fn, nullptr);
}

QUORLIN_API int QUORLIN_MCSendTextMoreEx2(const char* devIdno, const char* text, int first, int second, void* pUsr,
                                          FUNCmdMsgCB fn) {
    // The casts keep the low 16 bits, so 65535 passes unchanged, 65536 becomes 0 and -1 becomes
    // 65535. Callers have to stay within 0 to 65535 for the number to survive.
    return SendNewMngCmd(new CIMngCmdText(devIdno, text, true, true, static_cast<uint16_t>(first),
                                          static_cast<uint16_t>(second)),
                         pUsr, fn, nullptr);
}

// A callback is passed on but no handle, so the caller has nothing to give to
// QUORLIN_MCReleaseHandle afterwards.
QUORLIN_API int QUORLIN_MCReadDevStatus(const char* devIdno, void* pUsr, FUNCmdMsgCB fn) {
    return SendNewMngCmd(new CIMngCmdReadStatus(devIdno), pUsr, fn, nullptr);
}

// The block comes without a length, so the caller must supply as much as the command class reads.
// The Ex form below has the same parameters and differs only in the class it builds.
QUORLIN_API int QUORLIN_MCTransparentConfig(const char* devIdno, int value, const void* block, void* pUsr,
                                            FUNCmdMsgCB fn, void** handle) {
    return SendNewMngCmd(new CIMngCmdTransparentConfig(devIdno, value, block), pUsr, fn, handle);
}

QUORLIN_API int QUORLIN_MCTransparentConfigEx(const char* devIdno, int value, const void* block, void* pUsr,
                                              FUNCmdMsgCB fn, void** handle) {
    return SendNewMngCmd(new CIMngCmdTransparentConfigEx(devIdno, value, block), pUsr, fn, handle);
}

namespace {
// Counts and lengths below 0 (and lists that would not fit the packet) are
// refused before any command is made.
constexpr int kRefused = 1;
}  // namespace

// Offers neither callback nor handle, so the return value is all that this call itself gives back.
QUORLIN_API int QUORLIN_MCSendCtrl(const char* devIdno, int value, const char* text, const char* password) {
    return SendNewMngCmd(new CIMngCmdCtrl(devIdno, value, text, password), nullptr, nullptr, nullptr);
}

// The four values go on in the order given and unchecked; being plain ints, they can be swapped
// without a compiler error.
QUORLIN_API int QUORLIN_MCSendPtz(const char* devIdno, int v1, int v2, int v3, int v4, void* pUsr, FUNCmdMsgCB fn) {
    return SendNewMngCmd(new CIMngCmdPtz(devIdno, v1, v2, v3, v4), pUsr, fn, nullptr);
}

QUORLIN_API int QUORLIN_MCFreePresetGet(const char* devIdno, int value, void* pUsr, FUNCmdMsgCB fn, void** handle) {
    return SendNewMngCmd(new CIMngCmdFreePresetGet(devIdno, value), pUsr, fn, handle);
}

// The old password comes first and the new one second. Both are plain strings, so the compiler
// would not notice a swap.
QUORLIN_API int QUORLIN_MCChangeUsrPwd(const char* oldPassword, const char* newPassword, void* pUsr, FUNCmdMsgCB fn,
                                       void** handle) {
    return SendNewMngCmd(new CIMngCmdChangeUsrPwd(oldPassword, newPassword), pUsr, fn, handle);
}

QUORLIN_API int QUORLIN_MCSetGpsInterval(const char* devIdno, int v1, int v2, int v3, int v4) {
    return SendNewMngCmd(new CIMngCmdGpsInterval(devIdno, v1, v2, v3, v4), nullptr, nullptr, nullptr);
}

// Takes no callback, so an answer cannot be tied to this call through a pUsr of its own.
QUORLIN_API int QUORLIN_MCCheckCtrlUsr(const char* account, const char* password) {
    return SendNewMngCmd(new CIMngCmdCheckCtrlUsr(account, password), nullptr, nullptr, nullptr);
}

QUORLIN_API int QUORLIN_MCReadMotionParam(const char* devIdno, int value, void* pUsr, FUNCmdMsgCB fn, void** handle) {
    return SendNewMngCmd(new CIMngCmdReadMotionParam(devIdno, value), pUsr, fn, handle);
}

QUORLIN_API int QUORLIN_MCSetMotionParam(const char* devIdno, int value, const void* param, void* pUsr,
                                         FUNCmdMsgCB fn, void** handle) {
    return SendNewMngCmd(new CIMngCmdSetMotionParam(devIdno, value, param), pUsr, fn, handle);
}

QUORLIN_API int QUORLIN_MCReadNetFlowStatistics(const char* devIdno, void* pUsr, FUNCmdMsgCB fn, void** handle) {
    return SendNewMngCmd(new CIMngCmdReadNetFlowStatistics(devIdno), pUsr, fn, handle);
}

QUORLIN_API int QUORLIN_MCSetNetFlowParam(const char* devIdno, const void* param, void* pUsr, FUNCmdMsgCB fn,
                                          void** handle) {
    return SendNewMngCmd(new CIMngCmdSetNetFlowParam(devIdno, param), pUsr, fn, handle);
}

QUORLIN_API int QUORLIN_MCClearNetFlowStatistics(const char* devIdno, void* pUsr, FUNCmdMsgCB fn, void** handle) {
    return SendNewMngCmd(new CIMngCmdClearNetFlowStatistics(devIdno), pUsr, fn, handle);
}

QUORLIN_API int QUORLIN_MCAdjustNetFlowStatistics(const char* devIdno, int value, void* pUsr, FUNCmdMsgCB fn,
                                                  void** handle) {
    return SendNewMngCmd(new CIMngCmdAdjustNetFlowStatistics(devIdno, value), pUsr, fn, handle);
}

QUORLIN_API int QUORLIN_MCSetUsrAlarmShield(const int* values, int count, void* pUsr, FUNCmdMsgCB fn,
                                            void** handle) {
    // Both ends are allowed: 0 and kMaxCount pass, while -1 and kMaxCount + 1 give 1. The test
    // comes before new, so a refusal leaves nothing to free and never reaches the callback.
    if (count < 0 || count > CIMngCmdSetUsrAlarmShield::kMaxCount) return kRefused;
    return SendNewMngCmd(new CIMngCmdSetUsrAlarmShield(values, count), pUsr, fn, handle);
}

QUORLIN_API int QUORLIN_MCSetUsrAiAlarmShield(int kind, const int* values, int count, void* pUsr, FUNCmdMsgCB fn,
                                              void** handle) {
    // Uses the limit of its own class, not that of the plain shield above, so the two can differ.
    // The kind is passed on without a check.
    if (count < 0 || count > CIMngCmdSetUsrAiAlarmShield::kMaxCount) return kRefused;
    return SendNewMngCmd(new CIMngCmdSetUsrAiAlarmShield(kind, values, count), pUsr, fn, handle);
}

// The record is an untyped pointer with no size, so its layout has to be the one the command class
// expects. The same holds for the other sends here that take a record, an info or a config
// pointer.
QUORLIN_API int QUORLIN_MCAddMapMarker(const void* marker, void* pUsr, FUNCmdMsgCB fn, void** handle) {
    return SendNewMngCmd(new CIMngCmdAddMapMarker(marker), pUsr, fn, handle);
}

QUORLIN_API int QUORLIN_MCAddMapMarkerInfo(const void* info, void* pUsr, FUNCmdMsgCB fn, void** handle) {
    return SendNewMngCmd(new CIMngCmdAddMapMarkerInfo(info), pUsr, fn, handle);
}

QUORLIN_API int QUORLIN_MCDelMapMarker(int markerId, void* pUsr, FUNCmdMsgCB fn, void** handle) {
    return SendNewMngCmd(new CIMngCmdDelMapMarker(markerId), pUsr, fn, handle);
}

QUORLIN_API int QUORLIN_MCSendDispatchCommand(const char* devIdno, const void* record, void* pUsr, FUNCmdMsgCB fn,
                                              void** handle) {
    return SendNewMngCmd(new CIMngCmdSendDispatchCommand(devIdno, record), pUsr, fn, handle);
}

QUORLIN_API int QUORLIN_MCSetUsrMapConfig(const void* config, void* pUsr, FUNCmdMsgCB fn, void** handle) {
    return SendNewMngCmd(new CIMngCmdSetUsrMapConfig(config), pUsr, fn, handle);
}

QUORLIN_API int QUORLIN_MCTransparentPortData(const char* devIdno, int value, const void* data, int length,
                                              void* pUsr, FUNCmdMsgCB fn, void** handle) {
    // A length of 0 passes and only negative ones are refused. Turned into an unsigned 32-bit
    // size, -1 would read as 4294967295.
    if (length < 0) return kRefused;
    return SendNewMngCmd(new CIMngCmdTransparentData(devIdno, value, data, length), pUsr, fn, handle);
}

QUORLIN_API int QUORLIN_MCGetVideoColor(const char* devIdno, int value, void* pUsr, FUNCmdMsgCB fn, void** handle) {
    return SendNewMngCmd(new CIMngCmdGetVideoColor(devIdno, value), pUsr, fn, handle);
}

QUORLIN_API int QUORLIN_MCSetVideoColor(const char* devIdno, int value, int c1, int c2, int c3, int c4, int c5,
                                        void* pUsr, FUNCmdMsgCB fn, void** handle) {
    // Gathers the loose arguments into the array form the constructor takes, with c1 at index 0
    // and c5 at index 4. The array is gone when this function returns, so the command must copy
    // the values and not keep the pointer.
    const int colours[5] = {c1, c2, c3, c4, c5};
    return SendNewMngCmd(new CIMngCmdSetVideoColor(devIdno, value, colours), pUsr, fn, handle);
}

QUORLIN_API int QUORLIN_MCGetLastestSnapshot(const char* devIdno, int value, void* pUsr, FUNCmdMsgCB fn,
                                             void** handle) {
    return SendNewMngCmd(new CIMngCmdGetLastestSnapshot(devIdno, value), pUsr, fn, handle);
}

// There is no devIdno parameter here, so the record is the only input the command gets.
QUORLIN_API int QUORLIN_MCSetDevFixGPS(const void* record, void* pUsr, FUNCmdMsgCB fn, void** handle) {
    return SendNewMngCmd(new CIMngCmdSetDevFixGPS(record), pUsr, fn, handle);
}

QUORLIN_API int QUORLIN_MCSetDevHandleAlarm(const void* record, void* pUsr, FUNCmdMsgCB fn, void** handle) {
    return SendNewMngCmd(new CIMngCmdDevHandleAlarm(record), pUsr, fn, handle);
}

// The alias table lists this name and QUORLIN_MCJT809Business below with @16, which is their four
// parameters at 4 bytes each.
QUORLIN_API int QUORLIN_MCAck809Platform(const void* record, void* pUsr, FUNCmdMsgCB fn, void** handle) {
    return SendNewMngCmd(new CIMngCmdAck809Platform(record), pUsr, fn, handle);
}

QUORLIN_API int QUORLIN_MCJT809Business(const void* record, void* pUsr, FUNCmdMsgCB fn, void** handle) {
    return SendNewMngCmd(new CIMngCmdJT809Business(record), pUsr, fn, handle);
}

// Starts with an int where other sends have a device string. Unlike QUORLIN_MCSendTextMoreEx2, it
// hands first and second over without narrowing them to 16 bits.
QUORLIN_API int QUORLIN_MCSendUserText(int value, const char* text, int first, int second, void* pUsr,
                                       FUNCmdMsgCB fn, void** handle) {
    return SendNewMngCmd(new CIMngCmdUserText(value, text, first, second), pUsr, fn, handle);
}

// The second argument is dropped but has to remain in the signature: the decorated name ends in
// @24, six arguments of 4 bytes, and the plain body must take the same six.
QUORLIN_API int QUORLIN_MCSendFtpTaskCtrl(const char* devIdno, int /*ignored*/, const void* record, void* pUsr,
                                          FUNCmdMsgCB fn, void** handle) {
    return SendNewMngCmd(new CIMngCmdSendFtpTaskCtrl(devIdno, record), pUsr, fn, handle);
}

QUORLIN_API int QUORLIN_MCCreateClientAlarm(const void* alarm, const void* extra, void* pUsr, FUNCmdMsgCB fn,
                                            void** handle) {
    return SendNewMngCmd(new CIMngCmdCreateAlarm(alarm, extra), pUsr, fn, handle);
}

QUORLIN_API int QUORLIN_MCSetMediaFileRemarks(const void* record, const char* remark, void* pUsr, FUNCmdMsgCB fn,
                                              void** handle) {
    return SendNewMngCmd(new CIMngCmdSetMediaRemarks(record, remark), pUsr, fn, handle);
}

QUORLIN_API int QUORLIN_MCChangeUseStatus(const int* ids, int count, int value, void* pUsr, FUNCmdMsgCB fn,
                                          void** handle) {
    // Refuses a negative count before the command exists; a count of 0 goes through. No upper
    // limit is tested at this point.
    if (count < 0) return kRefused;
    return SendNewMngCmd(new CIMngCmdChangeUseStatus(ids, count, value), pUsr, fn, handle);
}

QUORLIN_API int QUORLIN_MCSendSbUpload(const char* devIdno, const char* first, const char* second, void* pUsr,
                                       FUNCmdMsgCB fn, void** handle) {
    // The class name is spelled CImng with a small m, unlike the other commands here, so a
    // case-sensitive search for CIMng misses it.
    return SendNewMngCmd(new CImngCmdSendSbUpload(devIdno, first, second), pUsr, fn, handle);
}
