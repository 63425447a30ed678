// Bodies of the transparent-query and transparent-port entry points (the
// exported VESSICK_QT and VESSICK_TP names forward here). Handles are
// CIOQueryTransparent and CTransparentPort ids of the handle table; a
// handle that names no open task of the family gives 1.
#pragma once
#include "vessick_api.h"

int QTOpen(void** handle, const char* devIDNO);
int QTSetMsgCB(void* handle, void* user, FUNMsgCB fn);
int QTSetDataCB(void* handle, void* user, FUNQueryTransDataCB fn);
int QTStart(void* handle, int type, const char* param);
int QTStartEx(void* handle, int type, const char* param);
int QTStop(void* handle);
int QTClose(void* handle);
int QTStartMgr();
int QTStopMgr();

int TPOpen(void** handle, const char* devIDNO);
int TPSetMsgCB(void* handle, void* user, FUNMsgCB fn);
int TPSetDataCB(void* handle, void* user, FUNTranPortDataCB fn);
int TPStart(void* handle, int channel);
int TPSend(void* handle, unsigned value, const void* data, int length);
int TPStop(void* handle);
int TPClose(void* handle);
