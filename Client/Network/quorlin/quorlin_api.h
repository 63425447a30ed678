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

// Server-data downloads. Reports reach the host on the download's thread;
// data is valid only during the call. Kinds 3 (success, data -> 0) and 2
// (failure, data -> the 32-bit code) end a run.
typedef void (*FUNDataCB)(int nKind, const void* pData, void* pUsr);
typedef void (*FUNDataExCB)(int nKind, int nExtra, const void* pData, void* pUsr);
typedef void (*FUNDataConfigCB)(int nKind, const void* pData, int nLength, void* pUsr);

// Callback registrations: (handle, user, fn); 0, or 1 for a bad handle.
QUORLIN_API int QUORLIN_SetDataCB(void* handle, void* pUsr, FUNDataCB fn);
QUORLIN_API int QUORLIN_DEVRegArmShieldDownCB(void* handle, void* pUsr, FUNDataCB fn);
QUORLIN_API int QUORLIN_DEVRegDevDownCBEx(void* handle, void* pUsr, FUNDataCB fn);
QUORLIN_API int QUORLIN_DEVRegDevStatusCB(void* handle, void* pUsr, FUNDataCB fn);
QUORLIN_API int QUORLIN_DEVRegMapTabDownCB(void* handle, void* pUsr, FUNDataCB fn);
QUORLIN_API int QUORLIN_DEVSetGetDevIPCB(void* handle, void* pUsr, FUNDataCB fn);
QUORLIN_API int QUORLIN_DOWNRegAppInfoCB(void* handle, void* pUsr, FUNDataCB fn);
QUORLIN_API int QUORLIN_OFLSetGetDevTaskCB(void* handle, void* pUsr, FUNDataCB fn);
QUORLIN_API int QUORLIN_OFLSetGetFileInfoCB(void* handle, void* pUsr, FUNDataCB fn);
QUORLIN_API int QUORLIN_USRSetDevFence(void* handle, void* pUsr, FUNDataCB fn);
QUORLIN_API int QUORLIN_USRSetDevOliResistanceCB(void* handle, void* pUsr, FUNDataCB fn);
QUORLIN_API int QUORLIN_USRSetDevSnapshotPlanCB(void* handle, void* pUsr, FUNDataCB fn);
QUORLIN_API int QUORLIN_USRSetDownUsrListCB(void* handle, void* pUsr, FUNDataCB fn);
QUORLIN_API int QUORLIN_USRSetVehiDirveStatus(void* handle, void* pUsr, FUNDataCB fn);
QUORLIN_API int QUORLIN_DEVRegUserInfoDownCB(void* handle, void* pUsr, FUNDataExCB fn);
QUORLIN_API int QUORLIN_RMSetRemindInfoCB(void* handle, void* pUsr, FUNDataExCB fn);
QUORLIN_API int QUORLIN_SetDataConfigCB(void* handle, void* pUsr, FUNDataConfigCB fn);
QUORLIN_API int QUORLIN_DEVRegDevDownDataCBEx(void* handle, void* pUsr, FUNDataConfigCB fn);
QUORLIN_API int QUORLIN_DEVRegDevStatusCBEx(void* handle, void* pUsr, FUNDataConfigCB fn);
QUORLIN_API int QUORLIN_DEVRegPttDownDataCB(void* handle, void* pUsr, FUNDataConfigCB fn);
QUORLIN_API int QUORLIN_RegUserTransparentCB(void* handle, void* pUsr, FUNDataConfigCB fn);
// Start: 0, or 1 while a run is held or for a bad handle.
QUORLIN_API int QUORLIN_Start(void* handle);
QUORLIN_API int QUORLIN_DEVStartArmShieldDown(void* handle);
QUORLIN_API int QUORLIN_DEVStartDevStatusDown(void* handle);
QUORLIN_API int QUORLIN_DEVStartMapTabDown(void* handle);
QUORLIN_API int QUORLIN_DEVStartUserInfoDown(void* handle);
QUORLIN_API int QUORLIN_DOWNStartAppInfo(void* handle);
QUORLIN_API int QUORLIN_OFLStartGetDevTask(void* handle);
QUORLIN_API int QUORLIN_OFLStartGetOflFileInfo(void* handle);
QUORLIN_API int QUORLIN_RMStartRemindInfo(void* handle);
QUORLIN_API int QUORLIN_StartUserTransparent(void* handle);
QUORLIN_API int QUORLIN_USRStartDevFence(void* handle);
QUORLIN_API int QUORLIN_USRStartDevOliResistance(void* handle);
QUORLIN_API int QUORLIN_USRStartDevSnapshotPlan(void* handle);
QUORLIN_API int QUORLIN_USRStartDownUsrList(void* handle);
QUORLIN_API int QUORLIN_USRStartVehiDirveStatus(void* handle);
QUORLIN_API int QUORLIN_DEVStartPttDown(void* handle);
QUORLIN_API int QUORLIN_DEVStartDevDownEx(void* handle, int unused1, int unused2);
// Stop: 0, or 1 when nothing runs or for a bad handle.
QUORLIN_API int QUORLIN_Stop(void* handle);
QUORLIN_API int QUORLIN_DEVStopArmShieldDown(void* handle);
QUORLIN_API int QUORLIN_DEVStopDevDownEx(void* handle);
QUORLIN_API int QUORLIN_DEVStopDevStatusDown(void* handle);
QUORLIN_API int QUORLIN_DEVStopGetDevIPt(void* handle);
QUORLIN_API int QUORLIN_DEVStopMapTabDown(void* handle);
QUORLIN_API int QUORLIN_DEVStopUserInfoDown(void* handle);
QUORLIN_API int QUORLIN_DOWNStopAppInfo(void* handle);
QUORLIN_API int QUORLIN_OFLStopGetDevTask(void* handle);
QUORLIN_API int QUORLIN_OFLStopGetFileInfo(void* handle);
QUORLIN_API int QUORLIN_RMStopRemindInfo(void* handle);
QUORLIN_API int QUORLIN_StopUserTransparent(void* handle);
QUORLIN_API int QUORLIN_USRStopDevFence(void* handle);
QUORLIN_API int QUORLIN_USRStopDevOliResistance(void* handle);
QUORLIN_API int QUORLIN_USRStopDevSnapshotPlan(void* handle);
QUORLIN_API int QUORLIN_USRStopDownUsrList(void* handle);
QUORLIN_API int QUORLIN_USRStopVehiDirveStatus(void* handle);
QUORLIN_API int QUORLIN_DEVStopPttDown(void* handle);
// The shared close of every family: 0 when the object was deleted, 1 for a
// bad handle.
QUORLIN_API int QUORLIN_CloseUserTransparent(void* handle);
QUORLIN_API int QUORLIN_DEVCloseArmShieldDown(void* handle);
QUORLIN_API int QUORLIN_DEVCloseDevDownEx(void* handle);
QUORLIN_API int QUORLIN_DEVCloseDevStatusDown(void* handle);
QUORLIN_API int QUORLIN_DEVCloseGetDevIP(void* handle);
QUORLIN_API int QUORLIN_DEVCloseMapTabDown(void* handle);
QUORLIN_API int QUORLIN_DEVCloseUserInfoDown(void* handle);
QUORLIN_API int QUORLIN_DOWNCloseAppInfo(void* handle);
QUORLIN_API int QUORLIN_OFLCloseGetDevTask(void* handle);
QUORLIN_API int QUORLIN_OFLCloseGetFileInfo(void* handle);
QUORLIN_API int QUORLIN_RMCloseRemindInfo(void* handle);
QUORLIN_API int QUORLIN_USRCloseDevFence(void* handle);
QUORLIN_API int QUORLIN_USRCloseDevOliResistance(void* handle);
QUORLIN_API int QUORLIN_USRCloseDevSnapshotPlan(void* handle);
QUORLIN_API int QUORLIN_USRCloseDownUsrList(void* handle);
QUORLIN_API int QUORLIN_USRCloseVehiDirveStatus(void* handle);
QUORLIN_API int QUORLIN_DEVClosePttDown(void* handle);
QUORLIN_API int QUORLIN_Close(void* handle);
QUORLIN_API int QUORLIN_CloseAlarmQuery(void* handle);
QUORLIN_API int QUORLIN_CloseCustomQuery(void* handle);
QUORLIN_API int QUORLIN_CloseUsrLogQuery(void* handle);
QUORLIN_API int QUORLIN_CPCloseCheckPostQuery(void* handle);
QUORLIN_API int QUORLIN_CloseDloadTaskQuery(void* handle);
QUORLIN_API int QUORLIN_FTPCloseFtpTaskQuery(void* handle);
QUORLIN_API int QUORLIN_TPCloseTransPort(void* handle);
QUORLIN_API int QUORLIN_VTCloseVehiTrack(void* handle);
QUORLIN_API int QUORLIN_VTCloseVehiTrackInFence(void* handle);
QUORLIN_API int QUORLIN_DLCloseGetDevCfg(void* handle);
QUORLIN_API int QUORLIN_ULCloseSetDevCfg(void* handle);
QUORLIN_API int QUORLIN_ULCloseUpload(void* handle);
QUORLIN_API int QUORLIN_DUCloseDevUpgrade(void* handle);
QUORLIN_API int QUORLIN_DUCloseDevUploadFile(void* handle);
QUORLIN_API int QUORLIN_VACloseVehiAlarm(void* handle);
QUORLIN_API int QUORLIN_VRCloseVehiRun(void* handle);
QUORLIN_API int QUORLIN_VSCloseVehiStatus(void* handle);
// Stop, then close.
QUORLIN_API int QUORLIN_CMDReleaseHandle(void* handle);

// Opens: 0 with *handle set, or 1 with *handle unchanged.
QUORLIN_API int QUORLIN_DOWNOpenAppInfo(void** handle);
// The device list of the logged-in server's kind.
QUORLIN_API int QUORLIN_DEVOpenDevDownEx(void** handle);
QUORLIN_API int QUORLIN_DEVOpenPttDev(void** handle);
QUORLIN_API int QUORLIN_DEVOpenDevStatusDown(void** handle);
// Device-list modes: 0 always; each acts only on a list of its own kind.
QUORLIN_API int QUORLIN_DEVSetCharEx(void* handle, int value);
QUORLIN_API int QUORLIN_DEVSetStringMode(void* handle, int mode);
// States of count devices (IDNOs 32 bytes apart): 0, or 1.
QUORLIN_API int QUORLIN_DEVSetStatusDevice(void* handle, const char* idnos, int count);


// Server tables. Setters: 0, or 1 for a handle that is no download of
// their type.
QUORLIN_API int QUORLIN_DEVOpenArmShieldDown(void** handle);
QUORLIN_API int QUORLIN_DEVOpenMapTabDown(void** handle);
// Non-zero: the map-format items instead of markers and lines.
QUORLIN_API int QUORLIN_DEVSetMapFormat(void* handle, int value);
QUORLIN_API int QUORLIN_DEVOpenUserInfoDown(void** handle);
// Sections by mask bit; reported with the bit as extra, to an extra
// callback registered with a user value.
QUORLIN_API int QUORLIN_DEVSetUserInfoConfigDown(void* handle, int mask);
// One kind 3 carries the reply; no other success report.
QUORLIN_API int QUORLIN_OpenUserTransparent(void** handle);
// The request is a copy of length bytes; 1 also for a length below 0.
QUORLIN_API int QUORLIN_SetUserTransData(void* handle, const void* data, int length);
QUORLIN_API int QUORLIN_USROpenDownUsrList(void** handle, int value, int unused);
QUORLIN_API int QUORLIN_USROpenDownUsrListEx(void** handle, int value, int unused);
QUORLIN_API int QUORLIN_USROpenDevOliResistance(void** handle);
QUORLIN_API int QUORLIN_USROpenDevSnapshotPlan(void** handle);
QUORLIN_API int QUORLIN_DEVOpenGetDevIP(void** handle);
// Asks for count devices (IDNOs 32 bytes apart) and starts.
QUORLIN_API int QUORLIN_DEVStartGetDevIP(void* handle, const char* idnos, int count);
QUORLIN_API int QUORLIN_USROpenDevFence(void** handle);
QUORLIN_API int QUORLIN_OFLOpenGetFileInfo(void** handle);
QUORLIN_API int QUORLIN_OFLSetGetFileInfo(void* handle, int a, int b, int c, int d, int e);
// first16 and second16 point at 16 bytes each; a null one leaves its field.
QUORLIN_API int QUORLIN_OFLSetQueryInfo(void* handle, const char* text, const void* first16, const void* second16);
QUORLIN_API int QUORLIN_OFLOpenGetDevOflTask(void** handle);
QUORLIN_API int QUORLIN_OFLSetGetDevTaskInfo(void* handle, const char* idno, int value);
QUORLIN_API int QUORLIN_USROpenVehiDirveStatus(void** handle);
QUORLIN_API int QUORLIN_USRSetVehiDirveStatusStr(void* handle, int on);
// range: 16 bytes, or null for zeros.
QUORLIN_API int QUORLIN_RMOpenRemindInfo(void** handle, int type, const void* range);
// 0 when the list was stored, 1 for a bad handle or count.
QUORLIN_API int QUORLIN_RMSetRemindIDs(void* handle, const int* ids, int count);
QUORLIN_API int QUORLIN_CUOpenOnlineStatusQuery(void** handle, const char* text, int value);
QUORLIN_API int QUORLIN_CS809OpenQuery(void** handle);
QUORLIN_API int QUORLIN_GetDriverFace(void** handle, int value, const char* idno);
// A null language asks for "chinese".
QUORLIN_API int QUORLIN_OpenGetAlarmCustomName(void** handle, const char* language);
QUORLIN_API int QUORLIN_OpenGetVehicleRiskScore(void** handle, const int* ids, int count);

// Changes on the server: made, given the callback, started; 0 once made,
// 1 with no object for a count below 0 or a missing list. Once the request
// went out no second one follows (a lost reply ends with kind 2). Release
// with QUORLIN_CMDReleaseHandle.
/* line: the 220672-byte map line. The added line and marker report kind 1
   with the server's 32-bit answer as the data argument itself. */
QUORLIN_API int QUORLIN_CMDAddMapLine(const void* line, void* pUsr, FUNDataCB fn, void** handle);
QUORLIN_API int QUORLIN_MCAddMapMarkerByStr(const char* text1, const char* text2, const char* text3, void* pUsr,
                                            FUNDataCB fn, void** handle);
/* 1068-byte records; the older form 1064-byte ones. */
QUORLIN_API int QUORLIN_MCSetDevOliResistance(const void* records, int count, void* pUsr, FUNDataCB fn,
                                              void** handle);
QUORLIN_API int QUORLIN_MCSetDevOliResistanceOld(const void* records, int count, void* pUsr, FUNDataCB fn,
                                                 void** handle);
/* 156-byte plans; the report needs a user value. */
QUORLIN_API int QUORLIN_MCSetDevSnapshotPlan(const void* plans, int count, void* pUsr, FUNDataCB fn, void** handle);
/* fence: the 604-byte record. */
QUORLIN_API int QUORLIN_MCSetDevFence(const void* fence, const char* idnos, int count, void* pUsr, FUNDataCB fn,
                                      void** handle);
QUORLIN_API int QUORLIN_MCDelDevFence(const int* ids, int count, void* pUsr, FUNDataCB fn, void** handle);
/* task: the 100-byte record. */
QUORLIN_API int QUORLIN_MCSetDevOflTask(const void* task, void* pUsr, FUNDataCB fn, void** handle);
QUORLIN_API int QUORLIN_MCSetMulDevOflTask(const char* idnos, int count, int first, int second, void* pUsr,
                                           FUNDataCB fn, void** handle);
QUORLIN_API int QUORLIN_MCCopyDevOflTask(const char* idnos, int value, int count, const char* name, void* pUsr,
                                         FUNDataCB fn, void** handle);
QUORLIN_API int QUORLIN_MCDelDevOflTask(const char* idnos, int count, void* pUsr, FUNDataCB fn, void** handle);
/* 688-byte task records. */
QUORLIN_API int QUORLIN_MCAddDevDloadTask(const void* tasks, int count, void* pUsr, FUNDataCB fn, void** handle);
QUORLIN_API int QUORLIN_MCDelDevDloadTask(const int* ids, int count, void* pUsr, FUNDataCB fn, void** handle);
/* Fetches data (retried like a list); reports to the length callback. */
QUORLIN_API int QUORLIN_MCDownBatchData(int unused, void* pUsr, FUNDataConfigCB fn, void** handle);

#ifdef __cplusplus
}
#endif
#endif
