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

/* Directory queries. Records and counts reach the host on the query's
   thread and are valid only during the call. The message callback gets
   (1, code) for a failure (101, 110 or the server's status) and (3, 0) at
   the end of the answer. Every call returns 1 for a bad handle. */
typedef void (*FUNQueryDataCB)(const void* record, void* pUsr);
typedef void (*FUNQueryDataExCB)(const void* record, int length, void* pUsr);
/* value: the count frame's first u32, or a pointer to its body. */
typedef void (*FUNQueryCountCB)(intptr_t value, void* pUsr);

// Opens: 0 with *handle set (null when out of memory), 1 for no handle.
QUORLIN_API int QUORLIN_OpenAlarmQuery(void** handle, int open1, int open2);
QUORLIN_API int QUORLIN_OpenUsrLogQuery(void** handle);
QUORLIN_API int QUORLIN_OpenUsrLogQueryEx(void** handle, int open1, int open2);
QUORLIN_API int QUORLIN_OpenQueryCustom(void** handle);
QUORLIN_API int QUORLIN_OpenDloadTaskQuery(void** handle, int open1, int open2);
QUORLIN_API int QUORLIN_CPOpenCheckPostQuery(void** handle, int open1, int open2);
QUORLIN_API int QUORLIN_FTPOpenFtpTaskQuery(void** handle, int open1, int open2);
QUORLIN_API int QUORLIN_TPOpenTransPortData(void** handle, int open1, int open2);
QUORLIN_API int QUORLIN_VTOpenVehiTrack(void** handle);
QUORLIN_API int QUORLIN_VTOpenVehiTrackInFence(void** handle);

// Callbacks: 0, set before the start.
QUORLIN_API int QUORLIN_SetAlarmQueryDataCB(void* handle, void* pUsr, FUNQueryDataCB fn);
QUORLIN_API int QUORLIN_SetAlarmQueryDataExCB(void* handle, void* pUsr, FUNQueryDataExCB fn);
QUORLIN_API int QUORLIN_SetAlarmQueryCountCB(void* handle, void* pUsr, FUNQueryCountCB fn);
QUORLIN_API int QUORLIN_CPSetCheckPostQueryDataCB(void* handle, void* pUsr, FUNQueryDataCB fn);
QUORLIN_API int QUORLIN_FTPSetFtpTaskQueryDataCB(void* handle, void* pUsr, FUNQueryDataCB fn);
QUORLIN_API int QUORLIN_SetCustomDataCB(void* handle, void* pUsr, FUNQueryDataExCB fn);
QUORLIN_API int QUORLIN_SetUsrLogDataCB(void* handle, void* pUsr, FUNQueryDataCB fn);
QUORLIN_API int QUORLIN_TPSetTransPortDataCB(void* handle, void* pUsr, FUNQueryDataCB fn);
QUORLIN_API int QUORLIN_VTSetVTrackDataCB(void* handle, void* pUsr, FUNQueryDataCB fn);
QUORLIN_API int QUORLIN_VTSetVTrackInFenceDataCB(void* handle, void* pUsr, FUNQueryDataCB fn);
QUORLIN_API int QUORLIN_SetDloadTaskQueryDataCB(void* handle, void* pUsr, FUNQueryDataCB fn);
QUORLIN_API int QUORLIN_CPSetCheckPostQueryCountCB(void* handle, void* pUsr, FUNQueryCountCB fn);
QUORLIN_API int QUORLIN_FTPSetFtpTaskQueryCountCB(void* handle, void* pUsr, FUNQueryCountCB fn);
QUORLIN_API int QUORLIN_SetCustomCountCB(void* handle, void* pUsr, FUNQueryCountCB fn);
QUORLIN_API int QUORLIN_SetUsrLogCountCB(void* handle, void* pUsr, FUNQueryCountCB fn);
QUORLIN_API int QUORLIN_TPSetTransPortDataCountCB(void* handle, void* pUsr, FUNQueryCountCB fn);
QUORLIN_API int QUORLIN_VTSetVTrackCountCB(void* handle, void* pUsr, FUNQueryCountCB fn);
QUORLIN_API int QUORLIN_SetDloadTaskQueryCountCB(void* handle, void* pUsr, FUNQueryCountCB fn);
QUORLIN_API int QUORLIN_VTSetVTrackDevCountCB(void* handle, void* pUsr, FUNQueryCountCB fn);
QUORLIN_API int QUORLIN_CPSetCheckPostQueryMsgCB(void* handle, void* pUsr, FUNLinkMsgCB fn);
QUORLIN_API int QUORLIN_FTPSetFtpTaskQueryMsgCB(void* handle, void* pUsr, FUNLinkMsgCB fn);
QUORLIN_API int QUORLIN_SetAlarmQueryMsgCB(void* handle, void* pUsr, FUNLinkMsgCB fn);
QUORLIN_API int QUORLIN_SetCustomMsgCB(void* handle, void* pUsr, FUNLinkMsgCB fn);
QUORLIN_API int QUORLIN_SetUsrLogMsgCB(void* handle, void* pUsr, FUNLinkMsgCB fn);
QUORLIN_API int QUORLIN_TPSetTransPortMsgCB(void* handle, void* pUsr, FUNLinkMsgCB fn);
QUORLIN_API int QUORLIN_VTSetVTrackInFenceMsgCB(void* handle, void* pUsr, FUNLinkMsgCB fn);
QUORLIN_API int QUORLIN_VTSetVTrackMsgCB(void* handle, void* pUsr, FUNLinkMsgCB fn);
QUORLIN_API int QUORLIN_SetDloadTaskQueryMsgCB(void* handle, void* pUsr, FUNLinkMsgCB fn);
QUORLIN_API int QUORLIN_VTSetVehiID(void* handle, int vehicleId);

// Starts: 0, or 1 while a run is held (until its stop, even when it ended
// by itself; nothing changes) or for parameters refused. Arrays are
// copied; device IDNOs are 32 bytes apart; null times are sent as zeros.
QUORLIN_API int QUORLIN_StartAlarmQuery(void* handle, const char* idnos, int devices, const void* filters,
                                        int filterCount, const SYSTEMTIME* begin, const SYSTEMTIME* end);
QUORLIN_API int QUORLIN_StartAlarmQueryEx(void* handle, const char* idnos, int devices, const void* filters,
                                          int filterCount, const SYSTEMTIME* begin, const SYSTEMTIME* end);
QUORLIN_API int QUORLIN_StartAlarmQueryMore(void* handle, const char* idnos, int devices, const void* filters,
                                            int filterCount, const SYSTEMTIME* begin, const SYSTEMTIME* end);
QUORLIN_API int QUORLIN_StartAlarmQueryStr(void* handle, const char* idnos, int devices, const void* filters,
                                           int filterCount, const SYSTEMTIME* begin, const SYSTEMTIME* end);
QUORLIN_API int QUORLIN_StartUsrLogQuery(void* handle, const unsigned int* ids, int count, const SYSTEMTIME* begin,
                                         const SYSTEMTIME* end);
/* Refuses a null text or one of 1024 characters or more. */
QUORLIN_API int QUORLIN_StartCustomQuery(void* handle, const unsigned int* ids, int count, int value,
                                         const char* text, const char* type);
QUORLIN_API int QUORLIN_StartDloadTaskQuery(void* handle, const char* idnos, int devices, int value,
                                            const char* text, const SYSTEMTIME* begin, const SYSTEMTIME* end);
QUORLIN_API int QUORLIN_CPStartCheckPostQuery(void* handle, int value, const SYSTEMTIME* begin, const SYSTEMTIME* end);
QUORLIN_API int QUORLIN_FTPStartFtpTaskQuery(void* handle, int value, const char* idnos, int devices,
                                             const SYSTEMTIME* begin, const SYSTEMTIME* end);
QUORLIN_API int QUORLIN_TPStartTransPort(void* handle, const char* idnos, int devices, int value,
                                         const SYSTEMTIME* begin, const SYSTEMTIME* end);
QUORLIN_API int QUORLIN_VTStartVehiTrack(void* handle, const char* idno, const SYSTEMTIME* begin,
                                         const SYSTEMTIME* end, int a, int b, int c);
/* Refuses null ids or a count below 1. */
QUORLIN_API int QUORLIN_VTStartVehiTrackInFence(void* handle, const unsigned int* ids, int count,
                                                const SYSTEMTIME* begin, const SYSTEMTIME* end, int a, int b,
                                                const char* text1, const char* text2, int c);

// Stops, returning 1 when nothing runs and 0 after a stop.
QUORLIN_API int QUORLIN_CPStopCheckPostQuery(void* handle);
QUORLIN_API int QUORLIN_FTPStopFtpTaskQuery(void* handle);
QUORLIN_API int QUORLIN_StopAlarmQuery(void* handle);
QUORLIN_API int QUORLIN_StopCustomQuery(void* handle);
QUORLIN_API int QUORLIN_TPStopTransPort(void* handle);
QUORLIN_API int QUORLIN_StopDloadTaskQuery(void* handle);
// Stops, returning 0 when nothing runs and 1 after a stop (1 also for a
// bad handle).
QUORLIN_API int QUORLIN_StopUsrLogQuery(void* handle);
QUORLIN_API int QUORLIN_VTStopVehiTrack(void* handle);
QUORLIN_API int QUORLIN_VTStopVehiTrackInFence(void* handle);

// Data links. Messages of a link (FUNLinkMsgCB, on its worker thread):
// kind 1 failure with its code, 2 a write succeeded, 3 progress in percent
// (send links) or the end of the data (receive links).
// One frame of configuration data, its length and its tag; valid only
// during the call.
typedef void (*FUNCfgDataCB)(const void* pData, int nLength, int nTag, void* pUsr);

// Configuration read: open gives 0 (with *handle null when there was no
// memory); start 1 when it started the link, 0 when it runs already; stop 1
// when it stopped a running link, 0 when none ran. 1 for a bad handle.
QUORLIN_API int QUORLIN_DLOpenGetDevCfg(void** handle, const char* devIdno);
QUORLIN_API int QUORLIN_DLSetGetDCfgMsgCB(void* handle, void* pUsr, FUNLinkMsgCB fn);
QUORLIN_API int QUORLIN_DLSetGetDCfgDataCB(void* handle, void* pUsr, FUNCfgDataCB fn);
QUORLIN_API int QUORLIN_DLStartGetDevCfg(void* handle);
QUORLIN_API int QUORLIN_DLStopGetDevCfg(void* handle);
// Configuration write: the text is cut to 259 characters. 0 (with *handle
// null when there was no memory), 1 without a place for the handle.
QUORLIN_API int QUORLIN_ULOpenSetDevCfg(void** handle, const char* devIdno, int value, const char* text);
// Every send link: message callback 0; start 0 when it started, 1 while a
// run is held; stop 0 when it stopped one, 1 when none was held. 1 for a bad
// handle.
QUORLIN_API int QUORLIN_ULSetUploadMsgCB(void* handle, void* pUsr, FUNLinkMsgCB fn);
QUORLIN_API int QUORLIN_ULSetSetDCfgMsgCB(void* handle, void* pUsr, FUNLinkMsgCB fn);
QUORLIN_API int QUORLIN_DUSetDevUpMsgCB(void* handle, void* pUsr, FUNLinkMsgCB fn);
QUORLIN_API int QUORLIN_DUSetDevUploadFileMsgCB(void* handle, void* pUsr, FUNLinkMsgCB fn);
QUORLIN_API int QUORLIN_ULStartSetDevCfg(void* handle);
QUORLIN_API int QUORLIN_DUStartDevUpgrade(void* handle);
QUORLIN_API int QUORLIN_DUStartDevUploadFile(void* handle);
QUORLIN_API int QUORLIN_ULStopSetDevCfg(void* handle);
QUORLIN_API int QUORLIN_DUStopDevUgprade(void* handle);
QUORLIN_API int QUORLIN_DUStopDevUploadFile(void* handle);

// File uploads and the device upgrade. Records: DevUpgradeFileInfo 40 bytes
// (char[32] name, u32 kind 1 upgrade / 3 other, u32 size), FileInfoMD5Ex 232
// (the library fills the u32 size at 64 and the MD5 text, char[40], at 68),
// the changed upgrade file 364. A narrow path is UTF-8 (at most 259 bytes),
// a wide one UTF-16 (at most 519 characters); a longer one never opens.
// Names that go to the server or into a DevUpgradeFileInfo are in the ANSI
// code page. Opens: 0, or 1 with *handle unchanged. Every call that takes a
// handle returns 1 for a bad one; setters of the request return 1 between a
// start and its stop.
QUORLIN_API int QUORLIN_GetDevUpgradeFileInfo(const char* path, void* info);
QUORLIN_API int QUORLIN_GetDevUpgradeFileInfoW(const WCHAR* path, void* info);
QUORLIN_API int QUORLIN_ULOpenDevUpgradeFile(void** handle, const void* info, const char* path);
QUORLIN_API int QUORLIN_ULOpenDevUpgradeFileW(void** handle, const void* info, const WCHAR* path);
QUORLIN_API int QUORLIN_ULOpenDevParamFile(void** handle, const char* path);
QUORLIN_API int QUORLIN_ULOpenDevParamFileW(void** handle, const WCHAR* path);
QUORLIN_API int QUORLIN_ULOpenFile2SvrMD5(void** handle, const char* path, int value);
QUORLIN_API int QUORLIN_ULOpenFile2SvrMD5W(void** handle, const WCHAR* path, int value);
QUORLIN_API int QUORLIN_ULOpenFile2SvrMD5Ex(void** handle);
QUORLIN_API int QUORLIN_ULOpenFile2FtpSvrMD5(void** handle);
QUORLIN_API int QUORLIN_ULSetFileInfoMD5Ex(void* handle, const char* path, const void* info);
QUORLIN_API int QUORLIN_ULSetFileInfoMD5ExW(void* handle, const WCHAR* path, const void* info);
QUORLIN_API int QUORLIN_ULSetDevIDNO(void* handle, const char* devIdno);
// Start: 1 when the file is open already or does not open (no thread, no
// message). Stop: 1 when no file is open.
QUORLIN_API int QUORLIN_ULStartUpload(void* handle);
QUORLIN_API int QUORLIN_ULStopUpload(void* handle);
// After message 2: the server record's first word and the destination name
// (256 bytes), its id, the FTP fields (32, port, 32, 32, 260 bytes).
QUORLIN_API int QUORLIN_ULGetDestFileName(void* handle, int* value, char* name);
QUORLIN_API int QUORLIN_ULGetDestFileID(void* handle, int* id);
QUORLIN_API int QUORLIN_ULGetDestFileFtpInfo(void* handle, char* address, int* port, char* user, char* password,
                                             char* path);
QUORLIN_API int QUORLIN_DUOpenDevUpgrade(void** handle, const char* devIdno, const void* info, int value,
                                         const char* text);
QUORLIN_API int QUORLIN_DUChangeUpgradeFile(void* handle, const void* bytes);
QUORLIN_API int QUORLIN_DUOpenDevUploadFile(void** handle, const char* devIdno, int valueA, const char* name,
                                            int valueB, const char* text);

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
/* Senders that report only to the manager's callback. The password goes
   out as its digest (upper case for the control), never in the clear. */
QUORLIN_API int QUORLIN_MCSendCtrl(const char* devIdno, int value, const char* text, const char* password);
QUORLIN_API int QUORLIN_MCSetGpsInterval(const char* devIdno, int v1, int v2, int v3, int v4);
QUORLIN_API int QUORLIN_MCCheckCtrlUsr(const char* account, const char* password);
QUORLIN_API int QUORLIN_MCSendPtz(const char* devIdno, int v1, int v2, int v3, int v4, void* pUsr, FUNCmdMsgCB fn);
QUORLIN_API int QUORLIN_MCFreePresetGet(const char* devIdno, int value, void* pUsr, FUNCmdMsgCB fn, void** handle);
/* Sent once; the message points at the two plain texts (kept in the
   command until it is destroyed, then cleared). */
QUORLIN_API int QUORLIN_MCChangeUsrPwd(const char* oldPassword, const char* newPassword, void* pUsr, FUNCmdMsgCB fn,
                                       void** handle);
QUORLIN_API int QUORLIN_MCReadMotionParam(const char* devIdno, int value, void* pUsr, FUNCmdMsgCB fn, void** handle);
/* param: 44 bytes; null sends zeros (so for every record below). */
QUORLIN_API int QUORLIN_MCSetMotionParam(const char* devIdno, int value, const void* param, void* pUsr,
                                         FUNCmdMsgCB fn, void** handle);
QUORLIN_API int QUORLIN_MCReadNetFlowStatistics(const char* devIdno, void* pUsr, FUNCmdMsgCB fn, void** handle);
/* param: 108 bytes. */
QUORLIN_API int QUORLIN_MCSetNetFlowParam(const char* devIdno, const void* param, void* pUsr, FUNCmdMsgCB fn,
                                          void** handle);
QUORLIN_API int QUORLIN_MCClearNetFlowStatistics(const char* devIdno, void* pUsr, FUNCmdMsgCB fn, void** handle);
QUORLIN_API int QUORLIN_MCAdjustNetFlowStatistics(const char* devIdno, int value, void* pUsr, FUNCmdMsgCB fn,
                                                  void** handle);
/* Shield lists: 1 (no command) for a count below 0 or above 717 (AI form:
   716), which would not fit the packet; longer than a datagram goes by
   TCP. The plain form is sent once. */
QUORLIN_API int QUORLIN_MCSetUsrAlarmShield(const int* values, int count, void* pUsr, FUNCmdMsgCB fn,
                                            void** handle);
QUORLIN_API int QUORLIN_MCSetUsrAiAlarmShield(int kind, const int* values, int count, void* pUsr, FUNCmdMsgCB fn,
                                              void** handle);
/* marker: 672 bytes; info: 36 bytes. */
QUORLIN_API int QUORLIN_MCAddMapMarker(const void* marker, void* pUsr, FUNCmdMsgCB fn, void** handle);
QUORLIN_API int QUORLIN_MCAddMapMarkerInfo(const void* info, void* pUsr, FUNCmdMsgCB fn, void** handle);
QUORLIN_API int QUORLIN_MCDelMapMarker(int markerId, void* pUsr, FUNCmdMsgCB fn, void** handle);
/* record: 308 bytes. */
QUORLIN_API int QUORLIN_MCSendDispatchCommand(const char* devIdno, const void* record, void* pUsr, FUNCmdMsgCB fn,
                                              void** handle);
/* config: 144 bytes; sent once. */
QUORLIN_API int QUORLIN_MCSetUsrMapConfig(const void* config, void* pUsr, FUNCmdMsgCB fn, void** handle);
/* At most 256 bytes of data are sent; 1 for a length below 0. */
QUORLIN_API int QUORLIN_MCTransparentPortData(const char* devIdno, int value, const void* data, int length,
                                              void* pUsr, FUNCmdMsgCB fn, void** handle);
QUORLIN_API int QUORLIN_MCGetVideoColor(const char* devIdno, int value, void* pUsr, FUNCmdMsgCB fn, void** handle);
QUORLIN_API int QUORLIN_MCSetVideoColor(const char* devIdno, int value, int c1, int c2, int c3, int c4, int c5,
                                        void* pUsr, FUNCmdMsgCB fn, void** handle);
QUORLIN_API int QUORLIN_MCGetLastestSnapshot(const char* devIdno, int value, void* pUsr, FUNCmdMsgCB fn,
                                             void** handle);
/* record: 44 bytes starting with the device IDNO. */
QUORLIN_API int QUORLIN_MCSetDevFixGPS(const void* record, void* pUsr, FUNCmdMsgCB fn, void** handle);
/* record: 464, 596 and 580 bytes. */
QUORLIN_API int QUORLIN_MCSetDevHandleAlarm(const void* record, void* pUsr, FUNCmdMsgCB fn, void** handle);
QUORLIN_API int QUORLIN_MCAck809Platform(const void* record, void* pUsr, FUNCmdMsgCB fn, void** handle);
QUORLIN_API int QUORLIN_MCJT809Business(const void* record, void* pUsr, FUNCmdMsgCB fn, void** handle);
QUORLIN_API int QUORLIN_MCSendUserText(int value, const char* text, int first, int second, void* pUsr,
                                       FUNCmdMsgCB fn, void** handle);
/* record: 444 bytes; its first 32-bit value 4 picks the other codes. */
QUORLIN_API int QUORLIN_MCSendFtpTaskCtrl(const char* devIdno, int ignored, const void* record, void* pUsr,
                                          FUNCmdMsgCB fn, void** handle);
/* alarm: 748 bytes starting with the device IDNO; extra: 464 bytes or null. */
QUORLIN_API int QUORLIN_MCCreateClientAlarm(const void* alarm, const void* extra, void* pUsr, FUNCmdMsgCB fn,
                                            void** handle);
/* record: 328 bytes. */
QUORLIN_API int QUORLIN_MCSetMediaFileRemarks(const void* record, const char* remark, void* pUsr, FUNCmdMsgCB fn,
                                              void** handle);
/* At most 100 ids are sent; 1 for a count below 0. */
QUORLIN_API int QUORLIN_MCChangeUseStatus(const int* ids, int count, int value, void* pUsr, FUNCmdMsgCB fn,
                                          void** handle);
QUORLIN_API int QUORLIN_MCSendSbUpload(const char* devIdno, const char* first, const char* second, void* pUsr,
                                       FUNCmdMsgCB fn, void** handle);

/* Vehicle alarms (VA) and running states (VR) by subscription, and the
   vehicle-status poll (VS). Open after the login: a subscription talks to
   the server the login holds then. Opens: 0 with *handle set (null when no
   object could be made), 1 for a null out-pointer. Every other call: 1 for
   a bad handle. Records are the server's bytes, valid only during the call:
   an alarm is the 748-byte alarm record (length: the bytes delivered, at
   least 748); a running state a 104- or 176-byte state record; a state
   extension 552 bytes; the poll's states count 104-byte records, rest the
   answer's bytes after them. Alarms and running states come on the
   subscription client's thread, the poll's answer on the poll thread. */
typedef void (*FUNVehiAlarmCB)(const void* alarm, int length, void* pUsr);
typedef void (*FUNVehiRunningCB)(const void* state, void* pUsr);
typedef void (*FUNStateExDataCB)(const void* data, void* pUsr);
typedef void (*FUNVehiStatusCB)(const void* states, const void* rest, int count, void* pUsr);

QUORLIN_API int QUORLIN_VAOpenVehiAlarm(void** handle);
/* count IDNOs 32 bytes apart (at most 31 characters each); below 0 clears
   the set. 0, or 1 when the list could not be handed over. */
QUORLIN_API int QUORLIN_VASetAlarmDevice(void* handle, const char* idnos, int count);
QUORLIN_API int QUORLIN_VASetAlarmInfoCB(void* handle, void* pUsr, FUNVehiAlarmCB fn);
/* The subscription client's result. */
QUORLIN_API int QUORLIN_VAStartVAChan(void* handle);
QUORLIN_API int QUORLIN_VAStopVAChan(void* handle);

QUORLIN_API int QUORLIN_VROpenVehiRun(void** handle);
QUORLIN_API int QUORLIN_VRSetRunningCB(void* handle, void* pUsr, FUNVehiRunningCB fn);
QUORLIN_API int QUORLIN_VRSetStateExDataCB(void* handle, void* pUsr, FUNStateExDataCB fn);
/* 1 for an id already added (add) or absent (delete). Changes reach the
   subscription at most once a second. */
QUORLIN_API int QUORLIN_VRAddDevice(void* handle, int id, const char* idno);
QUORLIN_API int QUORLIN_VRDelDevice(void* handle, int id);
/* 1 when already started / not started. */
QUORLIN_API int QUORLIN_VRStartVRChan(void* handle);
QUORLIN_API int QUORLIN_VRStopVRChan(void* handle);

QUORLIN_API int QUORLIN_VSOpenVehiStatus(void** handle);
QUORLIN_API int QUORLIN_VSSetStatusCB(void* handle, void* pUsr, FUNVehiStatusCB fn);
/* A copy of count IDNOs 32 bytes apart (none for 0 or less). */
QUORLIN_API int QUORLIN_VSSetStatusDevice(void* handle, const char* idnos, int count);
/* The first poll 300000 ms after the start, then every 300000 ms; a failed
   one again after 2000 ms. 1 when already started / not started. */
QUORLIN_API int QUORLIN_VSStartVSChan(void* handle);
QUORLIN_API int QUORLIN_VSStopVSChan(void* handle);

/* HTTP commands of the platform's web interface: one GET (or, with a body,
   a POST) of "/2/74?query" to the logged-in directory server. The callback
   comes once on the command's thread: nMsg 0 status 200, 1 another status
   (or no attempt left), 6 no HTTP answer, 101 no connection or the request
   not sent, 110 closed or silent for 30 s; szContent is the body (an empty
   text when there is none) for 0 and 1, else null, valid during the call. */
typedef void (*FUNHttpCmdCB)(int nMsg, const char* szContent, void* pUsr);
QUORLIN_API int QUORLIN_MNOpenNormalCmd(void** handle, const char* name, const char* query, const char* body);
QUORLIN_API int QUORLIN_MNSetNormalCmdCB(void* handle, void* pUsr, FUNHttpCmdCB fn);
QUORLIN_API int QUORLIN_MNStartNormalCmd(void* handle);
/* No callback follows once it returns; waits for the command's thread. */
QUORLIN_API int QUORLIN_MNStopNormalCmd(void* handle);
QUORLIN_API int QUORLIN_MNCloseNormalCmd(void* handle);

#ifdef __cplusplus
}
#endif
#endif
