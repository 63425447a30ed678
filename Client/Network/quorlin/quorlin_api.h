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

/* Management commands. The message record handed to the callbacks; on a
   64-bit host it is 64 bytes: the six values and the command are pointer
   sized, as several of them are addresses into the command (valid until
   the command is destroyed). It lives until QUORLIN_MCReleaseMsg. */
typedef struct _tagMngCmdMsg {
    int32_t nCmdType;
    int32_t nResult; /* 0 success, else the answer's result, 101 no answer */
    intptr_t lParam1;
    intptr_t lParam2;
    intptr_t lParam3;
    intptr_t lParam4;
    intptr_t lParam5;
    intptr_t lParam6;
    void* hCmd; /* the same value as the command's handle */
} _tagMngCmdMsg;
typedef void (*FUNCmdMsgCB)(const _tagMngCmdMsg* pMsg, void* pUsr);

/* The manager: 0, or 1 when already running (start) or when the socket or
   thread cannot be made. */
QUORLIN_API int QUORLIN_MCStartWork(void);
QUORLIN_API int QUORLIN_MCStopWork(void);
QUORLIN_API int QUORLIN_MCRegMsgCB(void* pUsr, FUNCmdMsgCB fn);
/* 1 for a null, unknown or already released message or handle. */
QUORLIN_API int QUORLIN_MCReleaseMsg(const _tagMngCmdMsg* pMsg);
QUORLIN_API int QUORLIN_MCReleaseHandle(void* handle);

/* Senders: 0 when the command was entered, 101 while no login is active
   (no message follows, *handle is not written). */
QUORLIN_API int QUORLIN_MCSendSMS(const char* devIdno, int value, const char* phone, const char* text);
QUORLIN_API int QUORLIN_MCSendSMSEx(const char* devIdno, int value, const char* phone, const char* text);
QUORLIN_API int QUORLIN_MCSendText(const char* devIdno, const char* text, void* pUsr, FUNCmdMsgCB fn);
QUORLIN_API int QUORLIN_MCSendTextEx(const char* devIdno, const char* text, void* pUsr, FUNCmdMsgCB fn);
QUORLIN_API int QUORLIN_MCSendTextMoreEx(const char* devIdno, const char* text, void* pUsr, FUNCmdMsgCB fn);
QUORLIN_API int QUORLIN_MCSendTextMoreEx2(const char* devIdno, const char* text, int first, int second, void* pUsr,
                                          FUNCmdMsgCB fn);
QUORLIN_API int QUORLIN_MCReadDevStatus(const char* devIdno, void* pUsr, FUNCmdMsgCB fn);
/* block: 1028 bytes (Ex: 2052 bytes); null sends zeros. */
QUORLIN_API int QUORLIN_MCTransparentConfig(const char* devIdno, int value, const void* block, void* pUsr,
                                            FUNCmdMsgCB fn, void** handle);
QUORLIN_API int QUORLIN_MCTransparentConfigEx(const char* devIdno, int value, const void* block, void* pUsr,
                                              FUNCmdMsgCB fn, void** handle);

#ifdef __cplusplus
}
#endif
#endif
