// The names that share one body each: one X(name) a line.
#pragma once

// Data callback, FUNDataCB.
#define QUORLIN_DATA_CB_NAMES(X) \
    X(QUORLIN_SetDataCB) \
    X(QUORLIN_DEVRegArmShieldDownCB) \
    X(QUORLIN_DEVRegDevDownCBEx) \
    X(QUORLIN_DEVRegDevStatusCB) \
    X(QUORLIN_DEVRegMapTabDownCB) \
    X(QUORLIN_DEVSetGetDevIPCB) \
    X(QUORLIN_DOWNRegAppInfoCB) \
    X(QUORLIN_OFLSetGetDevTaskCB) \
    X(QUORLIN_OFLSetGetFileInfoCB) \
    X(QUORLIN_USRSetDevFence) \
    X(QUORLIN_USRSetDevOliResistanceCB) \
    X(QUORLIN_USRSetDevSnapshotPlanCB) \
    X(QUORLIN_USRSetDownUsrListCB) \
    X(QUORLIN_USRSetVehiDirveStatus)

// Extra callback, FUNDataExCB.
#define QUORLIN_DATA_EX_CB_NAMES(X) \
    X(QUORLIN_DEVRegUserInfoDownCB) \
    X(QUORLIN_RMSetRemindInfoCB)

// Length callback, FUNDataConfigCB.
#define QUORLIN_DATA_CONFIG_CB_NAMES(X) \
    X(QUORLIN_SetDataConfigCB) \
    X(QUORLIN_DEVRegDevDownDataCBEx) \
    X(QUORLIN_DEVRegDevStatusCBEx) \
    X(QUORLIN_DEVRegPttDownDataCB) \
    X(QUORLIN_RegUserTransparentCB)

// Start of any download.
#define QUORLIN_DOWN_START_NAMES(X) \
    X(QUORLIN_Start) \
    X(QUORLIN_DEVStartArmShieldDown) \
    X(QUORLIN_DEVStartDevStatusDown) \
    X(QUORLIN_DEVStartMapTabDown) \
    X(QUORLIN_DEVStartUserInfoDown) \
    X(QUORLIN_DOWNStartAppInfo) \
    X(QUORLIN_OFLStartGetDevTask) \
    X(QUORLIN_OFLStartGetOflFileInfo) \
    X(QUORLIN_RMStartRemindInfo) \
    X(QUORLIN_StartUserTransparent) \
    X(QUORLIN_USRStartDevFence) \
    X(QUORLIN_USRStartDevOliResistance) \
    X(QUORLIN_USRStartDevSnapshotPlan) \
    X(QUORLIN_USRStartDownUsrList) \
    X(QUORLIN_USRStartVehiDirveStatus) \
    X(QUORLIN_DEVStartPttDown)

// Stop of any download.
#define QUORLIN_DOWN_STOP_NAMES(X) \
    X(QUORLIN_Stop) \
    X(QUORLIN_DEVStopArmShieldDown) \
    X(QUORLIN_DEVStopDevDownEx) \
    X(QUORLIN_DEVStopDevStatusDown) \
    X(QUORLIN_DEVStopGetDevIPt) \
    X(QUORLIN_DEVStopMapTabDown) \
    X(QUORLIN_DEVStopUserInfoDown) \
    X(QUORLIN_DOWNStopAppInfo) \
    X(QUORLIN_OFLStopGetDevTask) \
    X(QUORLIN_OFLStopGetFileInfo) \
    X(QUORLIN_RMStopRemindInfo) \
    X(QUORLIN_StopUserTransparent) \
    X(QUORLIN_USRStopDevFence) \
    X(QUORLIN_USRStopDevOliResistance) \
    X(QUORLIN_USRStopDevSnapshotPlan) \
    X(QUORLIN_USRStopDownUsrList) \
    X(QUORLIN_USRStopVehiDirveStatus) \
    X(QUORLIN_DEVStopPttDown)

// The shared close: downloads, then queries, links and subscriptions.
#define QUORLIN_CLOSE_NAMES(X) \
    X(QUORLIN_CloseUserTransparent) \
    X(QUORLIN_DEVCloseArmShieldDown) \
    X(QUORLIN_DEVCloseDevDownEx) \
    X(QUORLIN_DEVCloseDevStatusDown) \
    X(QUORLIN_DEVCloseGetDevIP) \
    X(QUORLIN_DEVCloseMapTabDown) \
    X(QUORLIN_DEVCloseUserInfoDown) \
    X(QUORLIN_DOWNCloseAppInfo) \
    X(QUORLIN_OFLCloseGetDevTask) \
    X(QUORLIN_OFLCloseGetFileInfo) \
    X(QUORLIN_RMCloseRemindInfo) \
    X(QUORLIN_USRCloseDevFence) \
    X(QUORLIN_USRCloseDevOliResistance) \
    X(QUORLIN_USRCloseDevSnapshotPlan) \
    X(QUORLIN_USRCloseDownUsrList) \
    X(QUORLIN_USRCloseVehiDirveStatus) \
    X(QUORLIN_DEVClosePttDown) \
    X(QUORLIN_Close) \
    X(QUORLIN_CloseAlarmQuery) \
    X(QUORLIN_CloseCustomQuery) \
    X(QUORLIN_CloseUsrLogQuery) \
    X(QUORLIN_CPCloseCheckPostQuery) \
    X(QUORLIN_CloseDloadTaskQuery) \
    X(QUORLIN_FTPCloseFtpTaskQuery) \
    X(QUORLIN_TPCloseTransPort) \
    X(QUORLIN_VTCloseVehiTrack) \
    X(QUORLIN_VTCloseVehiTrackInFence) \
    X(QUORLIN_DLCloseGetDevCfg) \
    X(QUORLIN_ULCloseSetDevCfg) \
    X(QUORLIN_ULCloseUpload) \
    X(QUORLIN_DUCloseDevUpgrade) \
    X(QUORLIN_DUCloseDevUploadFile) \
    X(QUORLIN_VACloseVehiAlarm) \
    X(QUORLIN_VRCloseVehiRun) \
    X(QUORLIN_VSCloseVehiStatus)
