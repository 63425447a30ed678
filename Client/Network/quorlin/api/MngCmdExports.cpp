// Exported command manager and send entry points; each only forwards.
#include "api/QuorlinGlobal.h"
#include "mngcmd/MngCmdMgr.h"
#include "mngcmd/MngCmdTypes.h"
#include "quorlin_api.h"

QUORLIN_API int QUORLIN_MCStartWork() {
    CQuorlinControl control;
    return GetMngCmdMgr()->StartWork();
}

QUORLIN_API int QUORLIN_MCStopWork() {
    CQuorlinControl control;
    return GetMngCmdMgr()->StopWork();
}
QUORLIN_API int QUORLIN_MCRegMsgCB(void* pUsr, FUNCmdMsgCB fn) { return GetMngCmdMgr()->RegMsgCB(pUsr, fn); }
QUORLIN_API int QUORLIN_MCReleaseMsg(const _tagMngCmdMsg* pMsg) { return GetMngCmdMgr()->ReleaseMsg(pMsg); }
QUORLIN_API int QUORLIN_MCReleaseHandle(void* handle) { return GetMngCmdMgr()->ReleaseHandle(handle); }

QUORLIN_API int QUORLIN_MCSendSMS(const char* devIdno, int value, const char* phone, const char* text) {
    return SendNewMngCmd(new CIMngCmdSMS(devIdno, value, phone, text, false), nullptr, nullptr, nullptr);
}

QUORLIN_API int QUORLIN_MCSendSMSEx(const char* devIdno, int value, const char* phone, const char* text) {
    return SendNewMngCmd(new CIMngCmdSMS(devIdno, value, phone, text, true), nullptr, nullptr, nullptr);
}

QUORLIN_API int QUORLIN_MCSendText(const char* devIdno, const char* text, void* pUsr, FUNCmdMsgCB fn) {
    return SendNewMngCmd(new CIMngCmdText(devIdno, text, false, false, 0, 0), pUsr, fn, nullptr);
}

QUORLIN_API int QUORLIN_MCSendTextEx(const char* devIdno, const char* text, void* pUsr, FUNCmdMsgCB fn) {
    return SendNewMngCmd(new CIMngCmdText(devIdno, text, true, false, 0, 0), pUsr, fn, nullptr);
}

QUORLIN_API int QUORLIN_MCSendTextMoreEx(const char* devIdno, const char* text, void* pUsr, FUNCmdMsgCB fn) {
    return SendNewMngCmd(new CIMngCmdText(devIdno, text, true, true, 0, 0), pUsr, fn, nullptr);
}

QUORLIN_API int QUORLIN_MCSendTextMoreEx2(const char* devIdno, const char* text, int first, int second, void* pUsr,
                                          FUNCmdMsgCB fn) {
    return SendNewMngCmd(new CIMngCmdText(devIdno, text, true, true, static_cast<uint16_t>(first),
                                          static_cast<uint16_t>(second)),
                         pUsr, fn, nullptr);
}

QUORLIN_API int QUORLIN_MCReadDevStatus(const char* devIdno, void* pUsr, FUNCmdMsgCB fn) {
    return SendNewMngCmd(new CIMngCmdReadStatus(devIdno), pUsr, fn, nullptr);
}

QUORLIN_API int QUORLIN_MCTransparentConfig(const char* devIdno, int value, const void* block, void* pUsr,
                                            FUNCmdMsgCB fn, void** handle) {
    return SendNewMngCmd(new CIMngCmdTransparentConfig(devIdno, value, block), pUsr, fn, handle);
}

QUORLIN_API int QUORLIN_MCTransparentConfigEx(const char* devIdno, int value, const void* block, void* pUsr,
                                              FUNCmdMsgCB fn, void** handle) {
    return SendNewMngCmd(new CIMngCmdTransparentConfigEx(devIdno, value, block), pUsr, fn, handle);
}
