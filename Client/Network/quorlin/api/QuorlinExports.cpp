// Exported global and login entry points; each only forwards.
#include "api/QuorlinGlobal.h"
#include "dirsvr/DirDev.h"
#include "login/DirLogin.h"
#include "md5/MD5Digest.h"
#include "quorlin_api.h"
#include "talvane/talvane.h"
#include "vessick_api.h"

// The reserved argument is ignored and the result is 0 whatever the two library calls return.
QUORLIN_API int QUORLIN_Initialize(int /*reserved*/) {
    CQuorlinControl control;
    VESSICK_Initialize(0, 128, 2000, 2);
    TALVANE_Initialize(1);
    return 0;
}

// Returns 1 with nothing torn down when called on the login thread; otherwise the result is that
// of the TALVANE_UnInitialize call alone.
QUORLIN_API int QUORLIN_UnInitialize() {
    CQuorlinControl control;
    // It waits for the login thread, so it cannot run on it.
    if (IsLoginThread()) return 1;
    // Logs out while the login object still exists. The reference from GetDirLogin ends with this
    // statement, so this thread no longer holds the object when DeleteDirLogin runs.
    GetDirLogin()->LogoutDirSvr();
    DeleteDirLogin();
    DeleteDirDev();
    VESSICK_UnInitialize();
    return TALVANE_UnInitialize();
}

QUORLIN_API int QUORLIN_SetRecntCount(int count) { return SetRecntCount(count); }

QUORLIN_API int QUORLIN_RegLoginMsg(void* pUsr, FUNMsgCB fn) {
    CQuorlinControl control;
    return GetDirLogin()->RegLoginMsg(pUsr, fn);
}

QUORLIN_API int QUORLIN_LoginDirSvr(const char* address, unsigned short port, const char* company, const char* user,
                                    const char* password, int option) {
    CQuorlinControl control;
    // Done under the same lock as the login, so two host threads logging in at once cannot leave
    // VESSICK with one address and the login object with the other. A failed login does not undo
    // it.
    VESSICK_SetDirSvr(address, port);
    return GetDirLogin()->LoginDirSvr(address, port, company, user, password, option, false);
}

QUORLIN_API int QUORLIN_LoginDirSvrMD5(const char* address, unsigned short port, const char* company,
                                       const char* user, const char* password, int option) {
    CQuorlinControl control;
    VESSICK_SetDirSvr(address, port);
    // The final true is the only difference from QUORLIN_LoginDirSvr, so a change to the steps of
    // one belongs in both.
    return GetDirLogin()->LoginDirSvr(address, port, company, user, password, option, true);
}

QUORLIN_API int QUORLIN_LogoutDirSvr() {
    CQuorlinControl control;
    return GetDirLogin()->LogoutDirSvr();
}

// Takes no control lock, like the other queries below, so it need not wait for a host call that
// holds it. The shared reference from GetDirLogin keeps the object alive until the expression
// ends, even if an un-initialise drops it meanwhile.
QUORLIN_API int QUORLIN_GetDirSvr(char* address, int addressSize, unsigned short* port, char* session,
                                  int sessionSize) {
    return GetDirLogin()->GetDirSvr(address, addressSize, port, session, sessionSize);
}

QUORLIN_API int QUORLIN_SetUserSvrInfo(const char* address, unsigned short port) {
    CQuorlinControl control;
    return GetDirLogin()->SetUserSvrInfo(address, port);
}

QUORLIN_API int QUORLIN_GetSession(char* session, int size) { return GetDirLogin()->CopySession(session, size); }

QUORLIN_API int QUORLIN_GetSvrVersion() { return GetDirLogin()->GetSvrVersion(); }
QUORLIN_API int QUORLIN_GetSvrWorkMode() { return GetDirLogin()->GetSvrWorkMode(); }
QUORLIN_API int QUORLIN_IsDispatch() { return GetDirLogin()->IsDispatch(); }
QUORLIN_API int QUORLIN_IsModifyPwd() { return GetDirLogin()->IsModifyPwd(); }

QUORLIN_API int QUORLIN_GetGWaySvrAddr(char* address, int size, unsigned short* port) {
    return GetDirLogin()->GetGWaySvrAddr(address, size, port);
}

QUORLIN_API int QUORLIN_CheckLogin(const char* user, const char* password, const char* address, unsigned short port) {
    return GetDirLogin()->CheckLogin(user, password, address, port);
}

QUORLIN_API int QUORLIN_CheckOnline(const char* text, const char* address, unsigned short port) {
    return GetDirLogin()->CheckOnline(text, address, port);
}

QUORLIN_API int QUORLIN_FreePresetGet(const char* deviceIdno, int value, const char* address, unsigned short port,
                                      int* result) {
    return GetDirLogin()->FreePresetGet(deviceIdno, value, address, port, result);
}

QUORLIN_API int QUORLIN_DEVDeviceChangeCB(void* pUsr, FUNMsgCB fn) { return DEVDeviceChangeCB(pUsr, fn); }

QUORLIN_API int QUORLIN_Md5Encrypt(const char* text, char* out, int outLen) { return Md5Encrypt(text, out, outLen); }
