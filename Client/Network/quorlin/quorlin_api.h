// The exported QUORLIN_ entry points of the network client library. They
// live in the library's core and carry QUORLIN_API, which keeps them visible
// in libquorlin.so (the core is linked with EXPORT_CORE).
#pragma once
#include <cstdint>

#include "platform/export.h"
#include "platform/wintypes.h"

#define QUORLIN_API extern "C" FLEET_EXPORT

// Login messages and the device-change notification: fn(value, pUsr).
typedef void (*FUNMsgCB)(int nMsg, void* pUsr);

// Global start and stop, retry budget.
QUORLIN_API int QUORLIN_Initialize(int reserved);
QUORLIN_API int QUORLIN_UnInitialize();
QUORLIN_API int QUORLIN_SetRecntCount(int count);

// Directory login and session.
QUORLIN_API int QUORLIN_RegLoginMsg(void* pUsr, FUNMsgCB fn);
QUORLIN_API int QUORLIN_LoginDirSvr(const char* address, unsigned short port, const char* company, const char* user,
                                    const char* password, int option);
QUORLIN_API int QUORLIN_LoginDirSvrMD5(const char* address, unsigned short port, const char* company,
                                       const char* user, const char* password, int option);
QUORLIN_API int QUORLIN_LogoutDirSvr();
QUORLIN_API int QUORLIN_GetDirSvr(char* address, int addressSize, unsigned short* port, char* session,
                                  int sessionSize);
QUORLIN_API int QUORLIN_SetUserSvrInfo(const char* address, unsigned short port);
QUORLIN_API int QUORLIN_GetSession(char* session, int size);
QUORLIN_API int QUORLIN_GetSvrVersion();
QUORLIN_API int QUORLIN_GetSvrWorkMode();
QUORLIN_API int QUORLIN_IsDispatch();
QUORLIN_API int QUORLIN_IsModifyPwd();
QUORLIN_API int QUORLIN_GetGWaySvrAddr(char* address, int size, unsigned short* port);
QUORLIN_API int QUORLIN_CheckLogin(const char* user, const char* password, const char* address, unsigned short port);
QUORLIN_API int QUORLIN_CheckOnline(const char* text, const char* address, unsigned short port);
QUORLIN_API int QUORLIN_FreePresetGet(const char* deviceIdno, int value, const char* address, unsigned short port,
                                      int* result);

// Device-change notification (server packet 13 on the login channel).
QUORLIN_API int QUORLIN_DEVDeviceChangeCB(void* pUsr, FUNMsgCB fn);
// Lowercase hex MD5 of the text; 0 with 32 digits and a zero when outLen >= 33, else 1.
QUORLIN_API int QUORLIN_Md5Encrypt(const char* text, char* out, int outLen);
