/* The exported QUORLIN_ entry points of the network client library, as
   hosts include them (installed as fleetcore/quorlin_api.h). Plain C99 or
   C++: it includes nothing but fleetcore/types.h. The library's own code
   includes this same file, so a definition that strays from its declaration
   does not compile. */
#ifndef FLEETCORE_QUORLIN_API_H
#define FLEETCORE_QUORLIN_API_H

#include "fleetcore/types.h"

/* The bodies carry QUORLIN_API too, which keeps them visible in
   libquorlin.so (the core is linked with EXPORT_CORE). */
#ifdef __cplusplus
#define QUORLIN_API extern "C" FLEETCORE_EXPORT
extern "C" {
#else
#define QUORLIN_API FLEETCORE_EXPORT
#endif

/* Login messages and the device-change notification use FUNMsgCB
   (fleetcore/types.h): fn(value, pUsr). */

// Global start and stop, retry budget.
QUORLIN_API int QUORLIN_Initialize(int reserved);
QUORLIN_API int QUORLIN_UnInitialize(void);
QUORLIN_API int QUORLIN_SetRecntCount(int count);

// Directory login and session.
QUORLIN_API int QUORLIN_RegLoginMsg(void* pUsr, FUNMsgCB fn);
QUORLIN_API int QUORLIN_LoginDirSvr(const char* address, unsigned short port, const char* company, const char* user,
                                    const char* password, int option);
QUORLIN_API int QUORLIN_LoginDirSvrMD5(const char* address, unsigned short port, const char* company,
                                       const char* user, const char* password, int option);
QUORLIN_API int QUORLIN_LogoutDirSvr(void);
QUORLIN_API int QUORLIN_GetDirSvr(char* address, int addressSize, unsigned short* port, char* session,
                                  int sessionSize);
QUORLIN_API int QUORLIN_SetUserSvrInfo(const char* address, unsigned short port);
QUORLIN_API int QUORLIN_GetSession(char* session, int size);
QUORLIN_API int QUORLIN_GetSvrVersion(void);
QUORLIN_API int QUORLIN_GetSvrWorkMode(void);
QUORLIN_API int QUORLIN_IsDispatch(void);
QUORLIN_API int QUORLIN_IsModifyPwd(void);
QUORLIN_API int QUORLIN_GetGWaySvrAddr(char* address, int size, unsigned short* port);
QUORLIN_API int QUORLIN_CheckLogin(const char* user, const char* password, const char* address, unsigned short port);
QUORLIN_API int QUORLIN_CheckOnline(const char* text, const char* address, unsigned short port);
QUORLIN_API int QUORLIN_FreePresetGet(const char* deviceIdno, int value, const char* address, unsigned short port,
                                      int* result);

// Device-change notification (server packet 13 on the login channel).
QUORLIN_API int QUORLIN_DEVDeviceChangeCB(void* pUsr, FUNMsgCB fn);
// Lowercase hex MD5 of the text; 0 with 32 digits and a zero when outLen >= 33, else 1.
QUORLIN_API int QUORLIN_Md5Encrypt(const char* text, char* out, int outLen);

#ifdef __cplusplus
}
#endif
#endif
