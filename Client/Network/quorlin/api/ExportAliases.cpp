/*
 * Keeps a constant table that maps Windows-decorated export names to plain ones, and hands it out
 * through one accessor. The caller gets a pointer to the first row and, if it asks, the number of
 * rows; nothing is allocated. In the 32-bit __stdcall form the figure after the @ is the size of
 * the arguments in bytes, so three 4-byte arguments give @12. A row must therefore change together
 * with the parameter list of its function.
 */
#include "api/ExportAliases.h"

namespace {
// Every decorated form, also of entry points still to come: a form resolves
// as soon as its plain body exists.
const ExportAlias kAliases[] = {
    {"_QUORLIN_CloseDloadTaskQuery@4", "QUORLIN_CloseDloadTaskQuery"},
    {"_QUORLIN_DEVClosePttDown@4", "QUORLIN_DEVClosePttDown"},
    {"_QUORLIN_DEVOpenPttDev@4", "QUORLIN_DEVOpenPttDev"},
    {"_QUORLIN_DEVRegDevDownDataCBEx@12", "QUORLIN_DEVRegDevDownDataCBEx"},
    {"_QUORLIN_DEVRegDevStatusCBEx@12", "QUORLIN_DEVRegDevStatusCBEx"},
    {"_QUORLIN_DEVRegPttDownDataCB@12", "QUORLIN_DEVRegPttDownDataCB"},
    {"_QUORLIN_DEVStartPttDown@4", "QUORLIN_DEVStartPttDown"},
    {"_QUORLIN_DEVStopPttDown@4", "QUORLIN_DEVStopPttDown"},
    {"_QUORLIN_MCAck809Platform@16", "QUORLIN_MCAck809Platform"},
    {"_QUORLIN_MCAddMapMarkerByStr@24", "QUORLIN_MCAddMapMarkerByStr"},
    {"_QUORLIN_MCChangeUseStatus@24", "QUORLIN_MCChangeUseStatus"},
    {"_QUORLIN_MCCreateClientAlarm@20", "QUORLIN_MCCreateClientAlarm"},
    {"_QUORLIN_MCDownBatchData@16", "QUORLIN_MCDownBatchData"},
    {"_QUORLIN_MCJT809Business@16", "QUORLIN_MCJT809Business"},
    {"_QUORLIN_MCSendFtpTaskCtrl@24", "QUORLIN_MCSendFtpTaskCtrl"},
    {"_QUORLIN_MCSendSbUpload@24", "QUORLIN_MCSendSbUpload"},
    {"_QUORLIN_MCSendTextMoreEx@16", "QUORLIN_MCSendTextMoreEx"},
    {"_QUORLIN_MCSendUserText@28", "QUORLIN_MCSendUserText"},
    {"_QUORLIN_MCSetMediaFileRemarks@20", "QUORLIN_MCSetMediaFileRemarks"},
    {"_QUORLIN_OpenDloadTaskQuery@12", "QUORLIN_OpenDloadTaskQuery"},
    {"_QUORLIN_SetDloadTaskQueryCountCB@12", "QUORLIN_SetDloadTaskQueryCountCB"},
    {"_QUORLIN_SetDloadTaskQueryDataCB@12", "QUORLIN_SetDloadTaskQueryDataCB"},
    {"_QUORLIN_SetDloadTaskQueryMsgCB@12", "QUORLIN_SetDloadTaskQueryMsgCB"},
    {"_QUORLIN_StartDloadTaskQuery@28", "QUORLIN_StartDloadTaskQuery"},
    {"_QUORLIN_StopDloadTaskQuery@4", "QUORLIN_StopDloadTaskQuery"},
    {"_QUORLIN_ULGetDestFileFtpInfo@24", "QUORLIN_ULGetDestFileFtpInfo"},
    {"_QUORLIN_ULOpenFile2FtpSvrMD5@4", "QUORLIN_ULOpenFile2FtpSvrMD5"},
    {"_QUORLIN_USROpenDownUsrListEx@12", "QUORLIN_USROpenDownUsrListEx"},
    {"_QUORLIN_VTSetVTrackDevCountCB@12", "QUORLIN_VTSetVTrackDevCountCB"},
    // long, int -> int, __stdcall
    {"?QUORLIN_DEVSetMapFormat@@YGHJH@Z", "QUORLIN_DEVSetMapFormat"},
};
}  // namespace

// The table is static, so the pointer stays valid while the library is loaded and must not be
// freed. No end row marks the last entry, so a caller that walks the table needs the count.
const ExportAlias* QuorlinExportAliases(size_t* count) {
    // A null count is allowed and just skips the store. The number is worked out from the array,
    // so added rows are counted without a change here.
    if (count) *count = sizeof kAliases / sizeof kAliases[0];
    return kAliases;
}
