// Transparent query and port entry points: each forwards to its body in the core.
#include "transparent/TransparentApi.h"
#include "vessick_api.h"

VESSICK_API int VESSICK_QTOpenQueryTransparent(void** handle, const char* devIDNO) { return QTOpen(handle, devIDNO); }
VESSICK_API int VESSICK_QTSetQueryTransparentMsgCB(void* handle, void* user, FUNMsgCB fn) {
    return QTSetMsgCB(handle, user, fn);
}
// Query data and port data use different callback types, FUNQueryTransDataCB here and
// FUNTranPortDataCB below, while messages share FUNMsgCB.
VESSICK_API int VESSICK_QTSetQueryTransparentDataCB(void* handle, void* user, FUNQueryTransDataCB fn) {
    return QTSetDataCB(handle, user, fn);
}
VESSICK_API int VESSICK_QTStartQueryTransparent(void* handle, int type, const char* param) {
    return QTStart(handle, type, param);
}
// Has the same parameters as VESSICK_QTStartQueryTransparent and differs only in the body it
// reaches, so picking the wrong one compiles without a word.
VESSICK_API int VESSICK_QTStartQueryTransparentEX(void* handle, int type, const char* param) {
    return QTStartEx(handle, type, param);
}
VESSICK_API int VESSICK_QTStopQueryTransparent(void* handle) { return QTStop(handle); }
VESSICK_API int VESSICK_QTCloseQueryTransparent(void* handle) { return QTClose(handle); }
// The manager's start and stop take no handle, so they stand apart from the open, start, stop and
// close of a single query.
VESSICK_API int VESSICK_QTStartQueryTransparentMgr(void) { return QTStartMgr(); }
VESSICK_API int VESSICK_QTStopQueryTransparentMgr(void) { return QTStopMgr(); }

VESSICK_API int VESSICK_TPOpenTransparentPort(void** handle, const char* devIDNO) { return TPOpen(handle, devIDNO); }
VESSICK_API int VESSICK_TPSetTranPortMsgCB(void* handle, void* user, FUNMsgCB fn) { return TPSetMsgCB(handle, user, fn); }
VESSICK_API int VESSICK_TPSetTranPortDataCB(void* handle, void* user, FUNTranPortDataCB fn) {
    return TPSetDataCB(handle, user, fn);
}
// The third parameter has no name and is dropped; only the channel reaches TPStart.
VESSICK_API int VESSICK_TPStartTran(void* handle, int channel, int) { return TPStart(handle, channel); }
// The length travels beside the data, which have no type of their own, so the caller must state it
// in bytes.
VESSICK_API int VESSICK_TPSendTranPort(void* handle, unsigned value, const void* data, int length) {
    return TPSend(handle, value, data, length);
}
VESSICK_API int VESSICK_TPStopTran(void* handle) { return TPStop(handle); }
VESSICK_API int VESSICK_TPCloseTransparentPort(void* handle) { return TPClose(handle); }
