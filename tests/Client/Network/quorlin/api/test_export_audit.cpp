// The export audit of libquorlin.so: the defined dynamic symbols are the
// library's entry points and nothing else; every Windows form resolves to its
// plain body; every handle-taking entry point refuses a null handle without a
// crash or a callback; every open refuses a null place for its handle; every
// close name destroys a live object of its family.
#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "api/DownNames.h"
#include "api/ExportAliases.h"
#include "api/QuorlinGlobal.h"
#include "base/HandleTable.h"
#include "login/DirLogin.h"
#include "platform/module.h"
#include "quorlin_api.h"

namespace {

// The 327 names a host binds (the decorated ones by their plain names).
const char* const kExportNames[] = {
    "QUORLIN_CMDAddMapLine",
    "QUORLIN_CMDReleaseHandle",
    "QUORLIN_CPCloseCheckPostQuery",
    "QUORLIN_CPOpenCheckPostQuery",
    "QUORLIN_CPSetCheckPostQueryCountCB",
    "QUORLIN_CPSetCheckPostQueryDataCB",
    "QUORLIN_CPSetCheckPostQueryMsgCB",
    "QUORLIN_CPStartCheckPostQuery",
    "QUORLIN_CPStopCheckPostQuery",
    "QUORLIN_CS809OpenQuery",
    "QUORLIN_CUOpenOnlineStatusQuery",
    "QUORLIN_CheckLogin",
    "QUORLIN_CheckOnline",
    "QUORLIN_Close",
    "QUORLIN_CloseAlarmQuery",
    "QUORLIN_CloseCustomQuery",
    "QUORLIN_CloseDloadTaskQuery",
    "QUORLIN_CloseUserTransparent",
    "QUORLIN_CloseUsrLogQuery",
    "QUORLIN_DEVCloseArmShieldDown",
    "QUORLIN_DEVCloseDevDownEx",
    "QUORLIN_DEVCloseDevStatusDown",
    "QUORLIN_DEVCloseGetDevIP",
    "QUORLIN_DEVCloseMapTabDown",
    "QUORLIN_DEVClosePttDown",
    "QUORLIN_DEVCloseUserInfoDown",
    "QUORLIN_DEVDeviceChangeCB",
    "QUORLIN_DEVOpenArmShieldDown",
    "QUORLIN_DEVOpenDevDownEx",
    "QUORLIN_DEVOpenDevStatusDown",
    "QUORLIN_DEVOpenGetDevIP",
    "QUORLIN_DEVOpenMapTabDown",
    "QUORLIN_DEVOpenPttDev",
    "QUORLIN_DEVOpenUserInfoDown",
    "QUORLIN_DEVRegArmShieldDownCB",
    "QUORLIN_DEVRegDevDownCBEx",
    "QUORLIN_DEVRegDevDownDataCBEx",
    "QUORLIN_DEVRegDevStatusCB",
    "QUORLIN_DEVRegDevStatusCBEx",
    "QUORLIN_DEVRegMapTabDownCB",
    "QUORLIN_DEVRegPttDownDataCB",
    "QUORLIN_DEVRegUserInfoDownCB",
    "QUORLIN_DEVSetCharEx",
    "QUORLIN_DEVSetGetDevIPCB",
    "QUORLIN_DEVSetMapFormat",
    "QUORLIN_DEVSetStatusDevice",
    "QUORLIN_DEVSetStringMode",
    "QUORLIN_DEVSetUserInfoConfigDown",
    "QUORLIN_DEVStartArmShieldDown",
    "QUORLIN_DEVStartDevDownEx",
    "QUORLIN_DEVStartDevStatusDown",
    "QUORLIN_DEVStartGetDevIP",
    "QUORLIN_DEVStartMapTabDown",
    "QUORLIN_DEVStartPttDown",
    "QUORLIN_DEVStartUserInfoDown",
    "QUORLIN_DEVStopArmShieldDown",
    "QUORLIN_DEVStopDevDownEx",
    "QUORLIN_DEVStopDevStatusDown",
    "QUORLIN_DEVStopGetDevIPt",
    "QUORLIN_DEVStopMapTabDown",
    "QUORLIN_DEVStopPttDown",
    "QUORLIN_DEVStopUserInfoDown",
    "QUORLIN_DLCloseGetDevCfg",
    "QUORLIN_DLOpenGetDevCfg",
    "QUORLIN_DLSetGetDCfgDataCB",
    "QUORLIN_DLSetGetDCfgMsgCB",
    "QUORLIN_DLStartGetDevCfg",
    "QUORLIN_DLStopGetDevCfg",
    "QUORLIN_DOWNCloseAppInfo",
    "QUORLIN_DOWNOpenAppInfo",
    "QUORLIN_DOWNRegAppInfoCB",
    "QUORLIN_DOWNStartAppInfo",
    "QUORLIN_DOWNStopAppInfo",
    "QUORLIN_DUChangeUpgradeFile",
    "QUORLIN_DUCloseDevUpgrade",
    "QUORLIN_DUCloseDevUploadFile",
    "QUORLIN_DUOpenDevUpgrade",
    "QUORLIN_DUOpenDevUploadFile",
    "QUORLIN_DUSetDevUpMsgCB",
    "QUORLIN_DUSetDevUploadFileMsgCB",
    "QUORLIN_DUStartDevUpgrade",
    "QUORLIN_DUStartDevUploadFile",
    "QUORLIN_DUStopDevUgprade",
    "QUORLIN_DUStopDevUploadFile",
    "QUORLIN_FTPCloseFtpTaskQuery",
    "QUORLIN_FTPOpenFtpTaskQuery",
    "QUORLIN_FTPSetFtpTaskQueryCountCB",
    "QUORLIN_FTPSetFtpTaskQueryDataCB",
    "QUORLIN_FTPSetFtpTaskQueryMsgCB",
    "QUORLIN_FTPStartFtpTaskQuery",
    "QUORLIN_FTPStopFtpTaskQuery",
    "QUORLIN_FreePresetGet",
    "QUORLIN_GetDevUpgradeFileInfo",
    "QUORLIN_GetDevUpgradeFileInfoW",
    "QUORLIN_GetDirSvr",
    "QUORLIN_GetDriverFace",
    "QUORLIN_GetGWaySvrAddr",
    "QUORLIN_GetSession",
    "QUORLIN_GetSvrVersion",
    "QUORLIN_GetSvrWorkMode",
    "QUORLIN_Initialize",
    "QUORLIN_IsDispatch",
    "QUORLIN_IsModifyPwd",
    "QUORLIN_LoginDirSvr",
    "QUORLIN_LoginDirSvrMD5",
    "QUORLIN_LogoutDirSvr",
    "QUORLIN_MCAck809Platform",
    "QUORLIN_MCAddDevDloadTask",
    "QUORLIN_MCAddMapMarker",
    "QUORLIN_MCAddMapMarkerByStr",
    "QUORLIN_MCAddMapMarkerInfo",
    "QUORLIN_MCAdjustNetFlowStatistics",
    "QUORLIN_MCChangeUseStatus",
    "QUORLIN_MCChangeUsrPwd",
    "QUORLIN_MCCheckCtrlUsr",
    "QUORLIN_MCClearNetFlowStatistics",
    "QUORLIN_MCCopyDevOflTask",
    "QUORLIN_MCCreateClientAlarm",
    "QUORLIN_MCDelDevDloadTask",
    "QUORLIN_MCDelDevFence",
    "QUORLIN_MCDelDevOflTask",
    "QUORLIN_MCDelMapMarker",
    "QUORLIN_MCDownBatchData",
    "QUORLIN_MCFreePresetGet",
    "QUORLIN_MCGetLastestSnapshot",
    "QUORLIN_MCGetVideoColor",
    "QUORLIN_MCJT809Business",
    "QUORLIN_MCReadDevStatus",
    "QUORLIN_MCReadMotionParam",
    "QUORLIN_MCReadNetFlowStatistics",
    "QUORLIN_MCRegMsgCB",
    "QUORLIN_MCReleaseHandle",
    "QUORLIN_MCReleaseMsg",
    "QUORLIN_MCSendCtrl",
    "QUORLIN_MCSendDispatchCommand",
    "QUORLIN_MCSendFtpTaskCtrl",
    "QUORLIN_MCSendPtz",
    "QUORLIN_MCSendSMS",
    "QUORLIN_MCSendSMSEx",
    "QUORLIN_MCSendSbUpload",
    "QUORLIN_MCSendText",
    "QUORLIN_MCSendTextEx",
    "QUORLIN_MCSendTextMoreEx",
    "QUORLIN_MCSendTextMoreEx2",
    "QUORLIN_MCSendUserText",
    "QUORLIN_MCSetDevFence",
    "QUORLIN_MCSetDevFixGPS",
    "QUORLIN_MCSetDevHandleAlarm",
    "QUORLIN_MCSetDevOflTask",
    "QUORLIN_MCSetDevOliResistance",
    "QUORLIN_MCSetDevOliResistanceOld",
    "QUORLIN_MCSetDevSnapshotPlan",
    "QUORLIN_MCSetGpsInterval",
    "QUORLIN_MCSetMediaFileRemarks",
    "QUORLIN_MCSetMotionParam",
    "QUORLIN_MCSetMulDevOflTask",
    "QUORLIN_MCSetNetFlowParam",
    "QUORLIN_MCSetUsrAiAlarmShield",
    "QUORLIN_MCSetUsrAlarmShield",
    "QUORLIN_MCSetUsrMapConfig",
    "QUORLIN_MCSetVideoColor",
    "QUORLIN_MCStartWork",
    "QUORLIN_MCStopWork",
    "QUORLIN_MCTransparentConfig",
    "QUORLIN_MCTransparentConfigEx",
    "QUORLIN_MCTransparentPortData",
    "QUORLIN_MNCloseNormalCmd",
    "QUORLIN_MNOpenNormalCmd",
    "QUORLIN_MNSetNormalCmdCB",
    "QUORLIN_MNStartNormalCmd",
    "QUORLIN_MNStopNormalCmd",
    "QUORLIN_Md5Encrypt",
    "QUORLIN_OFLCloseGetDevTask",
    "QUORLIN_OFLCloseGetFileInfo",
    "QUORLIN_OFLOpenGetDevOflTask",
    "QUORLIN_OFLOpenGetFileInfo",
    "QUORLIN_OFLSetGetDevTaskCB",
    "QUORLIN_OFLSetGetDevTaskInfo",
    "QUORLIN_OFLSetGetFileInfo",
    "QUORLIN_OFLSetGetFileInfoCB",
    "QUORLIN_OFLSetQueryInfo",
    "QUORLIN_OFLStartGetDevTask",
    "QUORLIN_OFLStartGetOflFileInfo",
    "QUORLIN_OFLStopGetDevTask",
    "QUORLIN_OFLStopGetFileInfo",
    "QUORLIN_OpenAlarmQuery",
    "QUORLIN_OpenDloadTaskQuery",
    "QUORLIN_OpenGetAlarmCustomName",
    "QUORLIN_OpenGetVehicleRiskScore",
    "QUORLIN_OpenQueryCustom",
    "QUORLIN_OpenUserTransparent",
    "QUORLIN_OpenUsrLogQuery",
    "QUORLIN_OpenUsrLogQueryEx",
    "QUORLIN_RMCloseRemindInfo",
    "QUORLIN_RMOpenRemindInfo",
    "QUORLIN_RMSetRemindIDs",
    "QUORLIN_RMSetRemindInfoCB",
    "QUORLIN_RMStartRemindInfo",
    "QUORLIN_RMStopRemindInfo",
    "QUORLIN_RegLoginMsg",
    "QUORLIN_RegUserTransparentCB",
    "QUORLIN_SetAlarmQueryCountCB",
    "QUORLIN_SetAlarmQueryDataCB",
    "QUORLIN_SetAlarmQueryDataExCB",
    "QUORLIN_SetAlarmQueryMsgCB",
    "QUORLIN_SetCustomCountCB",
    "QUORLIN_SetCustomDataCB",
    "QUORLIN_SetCustomMsgCB",
    "QUORLIN_SetDataCB",
    "QUORLIN_SetDataConfigCB",
    "QUORLIN_SetDloadTaskQueryCountCB",
    "QUORLIN_SetDloadTaskQueryDataCB",
    "QUORLIN_SetDloadTaskQueryMsgCB",
    "QUORLIN_SetRecntCount",
    "QUORLIN_SetUserSvrInfo",
    "QUORLIN_SetUserTransData",
    "QUORLIN_SetUsrLogCountCB",
    "QUORLIN_SetUsrLogDataCB",
    "QUORLIN_SetUsrLogMsgCB",
    "QUORLIN_Start",
    "QUORLIN_StartAlarmQuery",
    "QUORLIN_StartAlarmQueryEx",
    "QUORLIN_StartAlarmQueryMore",
    "QUORLIN_StartAlarmQueryStr",
    "QUORLIN_StartCustomQuery",
    "QUORLIN_StartDloadTaskQuery",
    "QUORLIN_StartUserTransparent",
    "QUORLIN_StartUsrLogQuery",
    "QUORLIN_Stop",
    "QUORLIN_StopAlarmQuery",
    "QUORLIN_StopCustomQuery",
    "QUORLIN_StopDloadTaskQuery",
    "QUORLIN_StopUserTransparent",
    "QUORLIN_StopUsrLogQuery",
    "QUORLIN_TPCloseTransPort",
    "QUORLIN_TPOpenTransPortData",
    "QUORLIN_TPSetTransPortDataCB",
    "QUORLIN_TPSetTransPortDataCountCB",
    "QUORLIN_TPSetTransPortMsgCB",
    "QUORLIN_TPStartTransPort",
    "QUORLIN_TPStopTransPort",
    "QUORLIN_ULCloseSetDevCfg",
    "QUORLIN_ULCloseUpload",
    "QUORLIN_ULGetDestFileFtpInfo",
    "QUORLIN_ULGetDestFileID",
    "QUORLIN_ULGetDestFileName",
    "QUORLIN_ULOpenDevParamFile",
    "QUORLIN_ULOpenDevParamFileW",
    "QUORLIN_ULOpenDevUpgradeFile",
    "QUORLIN_ULOpenDevUpgradeFileW",
    "QUORLIN_ULOpenFile2FtpSvrMD5",
    "QUORLIN_ULOpenFile2SvrMD5",
    "QUORLIN_ULOpenFile2SvrMD5Ex",
    "QUORLIN_ULOpenFile2SvrMD5W",
    "QUORLIN_ULOpenSetDevCfg",
    "QUORLIN_ULSetDevIDNO",
    "QUORLIN_ULSetFileInfoMD5Ex",
    "QUORLIN_ULSetFileInfoMD5ExW",
    "QUORLIN_ULSetSetDCfgMsgCB",
    "QUORLIN_ULSetUploadMsgCB",
    "QUORLIN_ULStartSetDevCfg",
    "QUORLIN_ULStartUpload",
    "QUORLIN_ULStopSetDevCfg",
    "QUORLIN_ULStopUpload",
    "QUORLIN_USRCloseDevFence",
    "QUORLIN_USRCloseDevOliResistance",
    "QUORLIN_USRCloseDevSnapshotPlan",
    "QUORLIN_USRCloseDownUsrList",
    "QUORLIN_USRCloseVehiDirveStatus",
    "QUORLIN_USROpenDevFence",
    "QUORLIN_USROpenDevOliResistance",
    "QUORLIN_USROpenDevSnapshotPlan",
    "QUORLIN_USROpenDownUsrList",
    "QUORLIN_USROpenDownUsrListEx",
    "QUORLIN_USROpenVehiDirveStatus",
    "QUORLIN_USRSetDevFence",
    "QUORLIN_USRSetDevOliResistanceCB",
    "QUORLIN_USRSetDevSnapshotPlanCB",
    "QUORLIN_USRSetDownUsrListCB",
    "QUORLIN_USRSetVehiDirveStatus",
    "QUORLIN_USRSetVehiDirveStatusStr",
    "QUORLIN_USRStartDevFence",
    "QUORLIN_USRStartDevOliResistance",
    "QUORLIN_USRStartDevSnapshotPlan",
    "QUORLIN_USRStartDownUsrList",
    "QUORLIN_USRStartVehiDirveStatus",
    "QUORLIN_USRStopDevFence",
    "QUORLIN_USRStopDevOliResistance",
    "QUORLIN_USRStopDevSnapshotPlan",
    "QUORLIN_USRStopDownUsrList",
    "QUORLIN_USRStopVehiDirveStatus",
    "QUORLIN_UnInitialize",
    "QUORLIN_VACloseVehiAlarm",
    "QUORLIN_VAOpenVehiAlarm",
    "QUORLIN_VASetAlarmDevice",
    "QUORLIN_VASetAlarmInfoCB",
    "QUORLIN_VAStartVAChan",
    "QUORLIN_VAStopVAChan",
    "QUORLIN_VRAddDevice",
    "QUORLIN_VRCloseVehiRun",
    "QUORLIN_VRDelDevice",
    "QUORLIN_VROpenVehiRun",
    "QUORLIN_VRSetRunningCB",
    "QUORLIN_VRSetStateExDataCB",
    "QUORLIN_VRStartVRChan",
    "QUORLIN_VRStopVRChan",
    "QUORLIN_VSCloseVehiStatus",
    "QUORLIN_VSOpenVehiStatus",
    "QUORLIN_VSSetStatusCB",
    "QUORLIN_VSSetStatusDevice",
    "QUORLIN_VSStartVSChan",
    "QUORLIN_VSStopVSChan",
    "QUORLIN_VTCloseVehiTrack",
    "QUORLIN_VTCloseVehiTrackInFence",
    "QUORLIN_VTOpenVehiTrack",
    "QUORLIN_VTOpenVehiTrackInFence",
    "QUORLIN_VTSetVTrackCountCB",
    "QUORLIN_VTSetVTrackDataCB",
    "QUORLIN_VTSetVTrackDevCountCB",
    "QUORLIN_VTSetVTrackInFenceDataCB",
    "QUORLIN_VTSetVTrackInFenceMsgCB",
    "QUORLIN_VTSetVTrackMsgCB",
    "QUORLIN_VTSetVehiID",
    "QUORLIN_VTStartVehiTrack",
    "QUORLIN_VTStartVehiTrackInFence",
    "QUORLIN_VTStopVehiTrack",
    "QUORLIN_VTStopVehiTrackInFence",
};

// Defined symbols of an ELF64 shared object's dynamic symbol table.
std::set<std::string> DefinedDynamicSymbols(const std::string& path) {
    // Reads the whole file first, so that offsets taken from its headers can be held against one
    // known size. A file that cannot be opened gives an empty buffer and, through the next check,
    // an empty set.
    std::ifstream in(path, std::ios::binary);
    std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::set<std::string> out;
    // Anything shorter than an ELF header ends here, because the copy below would read past the
    // buffer.
    if (file.size() < sizeof(Elf64_Ehdr)) return out;
    Elf64_Ehdr eh;
    // Headers and symbols are copied out with memcpy instead of being read through a cast pointer,
    // since an offset into a byte buffer carries no promise of alignment.
    std::memcpy(&eh, file.data(), sizeof eh);
    // The magic bytes mark an ELF file, and the class byte tells the 64-bit layout from the 32-bit
    // one. The Elf64 structures used from here on would misread a 32-bit file.
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64) return out;
    // An offset of 0 means that the file has no section header table. Otherwise the table has to
    // end inside the file: with e_shoff 1000 and 30 headers of 64 bytes it ends at 2920, so a file
    // of 2900 bytes is refused.
    if (eh.e_shoff == 0 || eh.e_shentsize != sizeof(Elf64_Shdr) ||
        eh.e_shoff + static_cast<uint64_t>(eh.e_shnum) * sizeof(Elf64_Shdr) > file.size())
        return out;
    std::vector<Elf64_Shdr> sh(eh.e_shnum);
    // All headers are copied before the search, because a symbol table refers to its string table
    // by index and that section may come before or after it.
    std::memcpy(sh.data(), file.data() + eh.e_shoff, eh.e_shnum * sizeof(Elf64_Shdr));
    for (const Elf64_Shdr& s : sh) {
        // The search goes by section type, not by section name. For a dynamic symbol table sh_link
        // is the index of the string table that holds its names, so it is compared with the number
        // of sections before it is used as an index.
        if (s.sh_type != SHT_DYNSYM || s.sh_link >= sh.size() || s.sh_entsize != sizeof(Elf64_Sym)) continue;
        const Elf64_Shdr& str = sh[s.sh_link];
        // Both tables have to lie inside the file. A table that does not is passed over, and its
        // names are then absent from the result, which the calling test reports as missing names
        // or as an empty set.
        if (s.sh_offset + s.sh_size > file.size() || str.sh_offset + str.sh_size > file.size()) continue;
        // Steps through whole entries only. At 24 bytes each, a section of 60 bytes gives the
        // entries at 0 and 24 and leaves the last 12 bytes alone.
        for (uint64_t at = 0; at + sizeof(Elf64_Sym) <= s.sh_size; at += sizeof(Elf64_Sym)) {
            Elf64_Sym sym;
            std::memcpy(&sym, file.data() + s.sh_offset + at, sizeof sym);
            // An undefined section index marks a symbol that the library imports, so it is no
            // export. A name offset of 0 means no name, as in the table's reserved first entry,
            // and an offset past the string table cannot be followed. Type and binding are not
            // looked at, so an exported variable or a weak function counts as well.
            if (sym.st_shndx == SHN_UNDEF || sym.st_name == 0 || sym.st_name >= str.sh_size) continue;
            const char* name = file.data() + str.sh_offset + sym.st_name;
            // strnlen stops at the end of the string table even when the last name there has no
            // terminator. The set keeps a name once if several entries carry it, for instance
            // under different symbol versions.
            out.insert(std::string(name, strnlen(name, str.sh_size - sym.st_name)));
        }
    }
    return out;
}

TEST(ExportAudit, DynamicSymbolsAreTheEntryPointsAlone) {
    // The set sorts the names, which set_difference needs from both of its inputs. It also drops
    // duplicates, so a name written twice in kExportNames would lower the count checked next.
    const std::set<std::string> want(std::begin(kExportNames), std::end(kExportNames));
    ASSERT_EQ(327u, want.size());
    const std::set<std::string> got = DefinedDynamicSymbols(QUORLIN_LIBRARY_FILE);
    // An empty set means that the file could not be read or parsed. Stopping here keeps that apart
    // from a library that lacks all 327 names.
    ASSERT_FALSE(got.empty());
    std::vector<std::string> missing, extra;
    // Collects wanted names that the library does not define; the call after it, with the ranges
    // swapped, collects defined names that nobody listed. Both directions are needed, because
    // equal counts could hide one name exchanged for another.
    std::set_difference(want.begin(), want.end(), got.begin(), got.end(), std::back_inserter(missing));
    std::set_difference(got.begin(), got.end(), want.begin(), want.end(), std::back_inserter(extra));
    // Comparing with an empty vector, not just testing the size, makes gtest print the names
    // themselves. As neither check ends the test, a renamed entry point shows up twice, the old
    // name as missing and the new one as extra.
    EXPECT_EQ(missing, std::vector<std::string>{});
    EXPECT_EQ(extra, std::vector<std::string>{});
}

TEST(ExportAudit, WindowsFormsResolveToTheirPlainBodies) {
    // The lookups below go through this module handle by name, as those of a host that binds at
    // run time do.
    HMODULE module = LoadLibraryA(QUORLIN_LIBRARY_FILE);
    ASSERT_NE(module, nullptr);
    // EXPECT lets the loop run on, so one run reports each name that does not resolve.
    for (const char* name : kExportNames) EXPECT_NE(GetProcAddress(module, name), nullptr) << name;
    size_t count = 0;
    const ExportAlias* table = QuorlinExportAliases(&count);
    // The fixed number makes a change of the alias table visible: a row added or dropped there
    // needs a matching change here. ASSERT is used because the loop below would otherwise work
    // through a table of unexpected length.
    ASSERT_EQ(30u, count);
    std::set<std::string> plains;
    for (size_t i = 0; i < count; ++i) {
        // Adds the Windows name of the row to the failure messages of this pass, since the
        // messages by themselves would show only addresses.
        SCOPED_TRACE(table[i].windowsName);
        void* body = GetProcAddress(module, table[i].plainName);
        // Without this stop, two failed lookups would compare null with null in the next check and
        // pass.
        ASSERT_NE(body, nullptr);
        // Asks for the same address and not just for a non-null one, so a forwarding function with
        // a body of its own would fail here.
        EXPECT_EQ(GetProcAddress(module, table[i].windowsName), body);
        plains.insert(table[i].plainName);
    }
    // 30 rows with 30 different plain names show that no entry point is listed under two Windows
    // forms; a repeated plain name would make the set smaller than the table.
    EXPECT_EQ(30u, plains.size());
    // Forms outside the table, and wrong sizes of forms in it, give nothing.
    for (const char* bad : {"_QUORLIN_Initialize@4", "_QUORLIN_ULOpenFile2FtpSvrMD5@8", "QUORLIN_ULOpenFile2FtpSvrMD5@4",
                            "?QUORLIN_DEVSetMapFormat@@YGHHH@Z", "_QUORLIN_DEVOpenPttDev", "CheckHandle"})
        EXPECT_EQ(GetProcAddress(module, bad), nullptr) << bad;
    // Comes after the last lookup, because the module handle must not be used once it is released.
    FreeLibrary(module);
}

// Arguments for a call with a null handle: callbacks that record being
// called, a zeroed scratch area for every pointer, zero for every number.
std::atomic<int> g_callbacks{0};
// One block stands in for each data pointer, so two pointers in the same call refer to the same
// bytes. Its 1 << 16 = 65536 bytes give an entry point room to read or fill a structure, and the
// 16-byte alignment suits ordinary structure types that the pointer is cast to.
alignas(16) unsigned char g_scratch[1 << 16];

// Declared without a body, so that using it with a type other than the function pointers matched
// below fails to compile.
template <class F>
struct Recorder;
// Takes a function pointer type apart into its result and its parameters, which gives one recorder
// for each callback signature without writing any of them by hand.
template <class R, class... A>
struct Recorder<R (*)(A...)> {
    // A static member has no hidden object argument, so its address is an ordinary function
    // pointer of exactly the type the entry point wants.
    static R Fn(A...) {
        // The counter is shared by all signatures and is atomic, since a callback may arrive on
        // another thread than the test's.
        ++g_callbacks;
        // R() is a zero value for numbers and pointers, and the same line is also valid when the
        // callback returns void.
        return R();
    }
};

// Makes one argument from nothing but its type. CallNull asks for it once per parameter, so a new
// entry point needs no hand-written argument list as long as a zero value or the scratch block
// will do.
template <class T>
T Arg() {
    // The function pointer case has to come first: a function pointer is a pointer too, and in the
    // next branch it would get the address of the scratch bytes, which crash when called. The
    // tests are if constexpr because only the chosen branch has to compile; a cast of the block to
    // an int parameter, for example, would not.
    if constexpr (std::is_pointer_v<T> && std::is_function_v<std::remove_pointer_t<T>>)
        return &Recorder<T>::Fn;
    else if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<T>(g_scratch);
    else
        return T{};
}

// Deduces the remaining parameters from the entry point's own signature and fills them through
// Arg. For a function taking (void*, int, const char*) the call becomes fn(nullptr, 0, scratch).
// The arguments other than the handle are usable ones, so that a refusal points to the handle and
// not to some other null.
template <class... A>
int CallNull(int (*fn)(void*, A...)) {
    // Cleared before each call, because an earlier entry point may have written through one of its
    // pointers and the result of a row must not depend on the rows before it.
    std::memset(g_scratch, 0, sizeof g_scratch);
    return fn(nullptr, Arg<A>()...);
}

// The same for an open, whose first parameter is the place where the handle is to be stored. void*
// and void** give different function types, so exactly one of the two overloads fits an entry
// point, and a function with another first parameter or result type does not compile in the
// tables.
template <class... A>
int CallNull(int (*fn)(void**, A...)) {
    std::memset(g_scratch, 0, sizeof g_scratch);
    // The null here is the missing place for the handle, not a null handle: a call that went ahead
    // would have nowhere to put its new object.
    return fn(nullptr, Arg<A>()...);
}

// One call of the tables below, with its arguments already bound. The wrapper gives entry points
// of quite different signatures one common type, which is what allows them to stand in a single
// array and be run by one loop.
struct NullRow {
    // Family and name serve the failure messages only; no check depends on them.
    const char* family;
    const char* name;
    std::function<int()> call;
    // The result the call must return, so that a loop can also take rows for which 1 is not the
    // expected answer.
    int want;
};
// Builds the printed name and the called function from the same token, so the two cannot drift
// apart when a row is copied and edited. The lambda captures nothing, because the entry point is a
// function with a fixed address, and CallNull picks its overload at compile time.
#define NULL_ROW(family, name, want) \
    NullRow { family, #name, [] { return CallNull(&name); }, want }

// Every entry point whose first argument is a handle, by family. The two
// download setters that report success for any handle give 0.
const NullRow kNullRows[] = {
    // downloads
    NULL_ROW("downloads", QUORLIN_SetDataCB, 1),
    NULL_ROW("downloads", QUORLIN_DEVRegArmShieldDownCB, 1),
    NULL_ROW("downloads", QUORLIN_DEVRegDevDownCBEx, 1),
    NULL_ROW("downloads", QUORLIN_DEVRegDevStatusCB, 1),
    NULL_ROW("downloads", QUORLIN_DEVRegMapTabDownCB, 1),
    NULL_ROW("downloads", QUORLIN_DEVSetGetDevIPCB, 1),
    NULL_ROW("downloads", QUORLIN_DOWNRegAppInfoCB, 1),
    NULL_ROW("downloads", QUORLIN_OFLSetGetDevTaskCB, 1),
    NULL_ROW("downloads", QUORLIN_OFLSetGetFileInfoCB, 1),
    NULL_ROW("downloads", QUORLIN_USRSetDevFence, 1),
    NULL_ROW("downloads", QUORLIN_USRSetDevOliResistanceCB, 1),
    NULL_ROW("downloads", QUORLIN_USRSetDevSnapshotPlanCB, 1),
    NULL_ROW("downloads", QUORLIN_USRSetDownUsrListCB, 1),
    NULL_ROW("downloads", QUORLIN_USRSetVehiDirveStatus, 1),
    NULL_ROW("downloads", QUORLIN_DEVRegUserInfoDownCB, 1),
    NULL_ROW("downloads", QUORLIN_RMSetRemindInfoCB, 1),
    NULL_ROW("downloads", QUORLIN_SetDataConfigCB, 1),
    NULL_ROW("downloads", QUORLIN_DEVRegDevDownDataCBEx, 1),
    NULL_ROW("downloads", QUORLIN_DEVRegDevStatusCBEx, 1),
    NULL_ROW("downloads", QUORLIN_DEVRegPttDownDataCB, 1),
    NULL_ROW("downloads", QUORLIN_RegUserTransparentCB, 1),
    NULL_ROW("downloads", QUORLIN_Start, 1),
    NULL_ROW("downloads", QUORLIN_DEVStartArmShieldDown, 1),
    NULL_ROW("downloads", QUORLIN_DEVStartDevStatusDown, 1),
    NULL_ROW("downloads", QUORLIN_DEVStartMapTabDown, 1),
    NULL_ROW("downloads", QUORLIN_DEVStartUserInfoDown, 1),
    NULL_ROW("downloads", QUORLIN_DOWNStartAppInfo, 1),
    NULL_ROW("downloads", QUORLIN_OFLStartGetDevTask, 1),
    NULL_ROW("downloads", QUORLIN_OFLStartGetOflFileInfo, 1),
    NULL_ROW("downloads", QUORLIN_RMStartRemindInfo, 1),
    NULL_ROW("downloads", QUORLIN_StartUserTransparent, 1),
    NULL_ROW("downloads", QUORLIN_USRStartDevFence, 1),
    NULL_ROW("downloads", QUORLIN_USRStartDevOliResistance, 1),
    NULL_ROW("downloads", QUORLIN_USRStartDevSnapshotPlan, 1),
    NULL_ROW("downloads", QUORLIN_USRStartDownUsrList, 1),
    NULL_ROW("downloads", QUORLIN_USRStartVehiDirveStatus, 1),
    NULL_ROW("downloads", QUORLIN_DEVStartPttDown, 1),
    NULL_ROW("downloads", QUORLIN_DEVStartDevDownEx, 1),
    NULL_ROW("downloads", QUORLIN_Stop, 1),
    NULL_ROW("downloads", QUORLIN_DEVStopArmShieldDown, 1),
    NULL_ROW("downloads", QUORLIN_DEVStopDevDownEx, 1),
    NULL_ROW("downloads", QUORLIN_DEVStopDevStatusDown, 1),
    NULL_ROW("downloads", QUORLIN_DEVStopGetDevIPt, 1),
    NULL_ROW("downloads", QUORLIN_DEVStopMapTabDown, 1),
    NULL_ROW("downloads", QUORLIN_DEVStopUserInfoDown, 1),
    NULL_ROW("downloads", QUORLIN_DOWNStopAppInfo, 1),
    NULL_ROW("downloads", QUORLIN_OFLStopGetDevTask, 1),
    NULL_ROW("downloads", QUORLIN_OFLStopGetFileInfo, 1),
    NULL_ROW("downloads", QUORLIN_RMStopRemindInfo, 1),
    NULL_ROW("downloads", QUORLIN_StopUserTransparent, 1),
    NULL_ROW("downloads", QUORLIN_USRStopDevFence, 1),
    NULL_ROW("downloads", QUORLIN_USRStopDevOliResistance, 1),
    NULL_ROW("downloads", QUORLIN_USRStopDevSnapshotPlan, 1),
    NULL_ROW("downloads", QUORLIN_USRStopDownUsrList, 1),
    NULL_ROW("downloads", QUORLIN_USRStopVehiDirveStatus, 1),
    NULL_ROW("downloads", QUORLIN_DEVStopPttDown, 1),
    NULL_ROW("downloads", QUORLIN_CloseUserTransparent, 1),
    NULL_ROW("downloads", QUORLIN_DEVCloseArmShieldDown, 1),
    NULL_ROW("downloads", QUORLIN_DEVCloseDevDownEx, 1),
    NULL_ROW("downloads", QUORLIN_DEVCloseDevStatusDown, 1),
    NULL_ROW("downloads", QUORLIN_DEVCloseGetDevIP, 1),
    NULL_ROW("downloads", QUORLIN_DEVCloseMapTabDown, 1),
    NULL_ROW("downloads", QUORLIN_DEVCloseUserInfoDown, 1),
    NULL_ROW("downloads", QUORLIN_DOWNCloseAppInfo, 1),
    NULL_ROW("downloads", QUORLIN_OFLCloseGetDevTask, 1),
    NULL_ROW("downloads", QUORLIN_OFLCloseGetFileInfo, 1),
    NULL_ROW("downloads", QUORLIN_RMCloseRemindInfo, 1),
    NULL_ROW("downloads", QUORLIN_USRCloseDevFence, 1),
    NULL_ROW("downloads", QUORLIN_USRCloseDevOliResistance, 1),
    NULL_ROW("downloads", QUORLIN_USRCloseDevSnapshotPlan, 1),
    NULL_ROW("downloads", QUORLIN_USRCloseDownUsrList, 1),
    NULL_ROW("downloads", QUORLIN_USRCloseVehiDirveStatus, 1),
    NULL_ROW("downloads", QUORLIN_DEVClosePttDown, 1),
    NULL_ROW("downloads", QUORLIN_Close, 1),
    NULL_ROW("downloads", QUORLIN_CloseAlarmQuery, 1),
    NULL_ROW("downloads", QUORLIN_CloseCustomQuery, 1),
    NULL_ROW("downloads", QUORLIN_CloseUsrLogQuery, 1),
    NULL_ROW("downloads", QUORLIN_CPCloseCheckPostQuery, 1),
    NULL_ROW("downloads", QUORLIN_CloseDloadTaskQuery, 1),
    NULL_ROW("downloads", QUORLIN_FTPCloseFtpTaskQuery, 1),
    NULL_ROW("downloads", QUORLIN_TPCloseTransPort, 1),
    NULL_ROW("downloads", QUORLIN_VTCloseVehiTrack, 1),
    NULL_ROW("downloads", QUORLIN_VTCloseVehiTrackInFence, 1),
    NULL_ROW("downloads", QUORLIN_DLCloseGetDevCfg, 1),
    NULL_ROW("downloads", QUORLIN_ULCloseSetDevCfg, 1),
    NULL_ROW("downloads", QUORLIN_ULCloseUpload, 1),
    NULL_ROW("downloads", QUORLIN_DUCloseDevUpgrade, 1),
    NULL_ROW("downloads", QUORLIN_DUCloseDevUploadFile, 1),
    NULL_ROW("downloads", QUORLIN_VACloseVehiAlarm, 1),
    NULL_ROW("downloads", QUORLIN_VRCloseVehiRun, 1),
    NULL_ROW("downloads", QUORLIN_VSCloseVehiStatus, 1),
    NULL_ROW("downloads", QUORLIN_CMDReleaseHandle, 1),
    NULL_ROW("downloads", QUORLIN_DEVSetCharEx, 0),
    NULL_ROW("downloads", QUORLIN_DEVSetStringMode, 0),
    NULL_ROW("downloads", QUORLIN_DEVSetStatusDevice, 1),
    NULL_ROW("downloads", QUORLIN_DEVSetMapFormat, 1),
    NULL_ROW("downloads", QUORLIN_DEVSetUserInfoConfigDown, 1),
    NULL_ROW("downloads", QUORLIN_SetUserTransData, 1),
    NULL_ROW("downloads", QUORLIN_DEVStartGetDevIP, 1),
    NULL_ROW("downloads", QUORLIN_OFLSetGetFileInfo, 1),
    NULL_ROW("downloads", QUORLIN_OFLSetQueryInfo, 1),
    NULL_ROW("downloads", QUORLIN_OFLSetGetDevTaskInfo, 1),
    NULL_ROW("downloads", QUORLIN_USRSetVehiDirveStatusStr, 1),
    NULL_ROW("downloads", QUORLIN_RMSetRemindIDs, 1),
    // queries
    NULL_ROW("queries", QUORLIN_SetAlarmQueryDataCB, 1),
    NULL_ROW("queries", QUORLIN_SetAlarmQueryDataExCB, 1),
    NULL_ROW("queries", QUORLIN_SetAlarmQueryCountCB, 1),
    NULL_ROW("queries", QUORLIN_CPSetCheckPostQueryDataCB, 1),
    NULL_ROW("queries", QUORLIN_FTPSetFtpTaskQueryDataCB, 1),
    NULL_ROW("queries", QUORLIN_SetCustomDataCB, 1),
    NULL_ROW("queries", QUORLIN_SetUsrLogDataCB, 1),
    NULL_ROW("queries", QUORLIN_TPSetTransPortDataCB, 1),
    NULL_ROW("queries", QUORLIN_VTSetVTrackDataCB, 1),
    NULL_ROW("queries", QUORLIN_VTSetVTrackInFenceDataCB, 1),
    NULL_ROW("queries", QUORLIN_SetDloadTaskQueryDataCB, 1),
    NULL_ROW("queries", QUORLIN_CPSetCheckPostQueryCountCB, 1),
    NULL_ROW("queries", QUORLIN_FTPSetFtpTaskQueryCountCB, 1),
    NULL_ROW("queries", QUORLIN_SetCustomCountCB, 1),
    NULL_ROW("queries", QUORLIN_SetUsrLogCountCB, 1),
    NULL_ROW("queries", QUORLIN_TPSetTransPortDataCountCB, 1),
    NULL_ROW("queries", QUORLIN_VTSetVTrackCountCB, 1),
    NULL_ROW("queries", QUORLIN_SetDloadTaskQueryCountCB, 1),
    NULL_ROW("queries", QUORLIN_VTSetVTrackDevCountCB, 1),
    NULL_ROW("queries", QUORLIN_CPSetCheckPostQueryMsgCB, 1),
    NULL_ROW("queries", QUORLIN_FTPSetFtpTaskQueryMsgCB, 1),
    NULL_ROW("queries", QUORLIN_SetAlarmQueryMsgCB, 1),
    NULL_ROW("queries", QUORLIN_SetCustomMsgCB, 1),
    NULL_ROW("queries", QUORLIN_SetUsrLogMsgCB, 1),
    NULL_ROW("queries", QUORLIN_TPSetTransPortMsgCB, 1),
    NULL_ROW("queries", QUORLIN_VTSetVTrackInFenceMsgCB, 1),
    NULL_ROW("queries", QUORLIN_VTSetVTrackMsgCB, 1),
    NULL_ROW("queries", QUORLIN_SetDloadTaskQueryMsgCB, 1),
    NULL_ROW("queries", QUORLIN_VTSetVehiID, 1),
    NULL_ROW("queries", QUORLIN_StartAlarmQuery, 1),
    NULL_ROW("queries", QUORLIN_StartAlarmQueryEx, 1),
    NULL_ROW("queries", QUORLIN_StartAlarmQueryMore, 1),
    NULL_ROW("queries", QUORLIN_StartAlarmQueryStr, 1),
    NULL_ROW("queries", QUORLIN_StartUsrLogQuery, 1),
    NULL_ROW("queries", QUORLIN_StartCustomQuery, 1),
    NULL_ROW("queries", QUORLIN_StartDloadTaskQuery, 1),
    NULL_ROW("queries", QUORLIN_CPStartCheckPostQuery, 1),
    NULL_ROW("queries", QUORLIN_FTPStartFtpTaskQuery, 1),
    NULL_ROW("queries", QUORLIN_TPStartTransPort, 1),
    NULL_ROW("queries", QUORLIN_VTStartVehiTrack, 1),
    NULL_ROW("queries", QUORLIN_VTStartVehiTrackInFence, 1),
    NULL_ROW("queries", QUORLIN_CPStopCheckPostQuery, 1),
    NULL_ROW("queries", QUORLIN_FTPStopFtpTaskQuery, 1),
    NULL_ROW("queries", QUORLIN_StopAlarmQuery, 1),
    NULL_ROW("queries", QUORLIN_StopCustomQuery, 1),
    NULL_ROW("queries", QUORLIN_TPStopTransPort, 1),
    NULL_ROW("queries", QUORLIN_StopDloadTaskQuery, 1),
    NULL_ROW("queries", QUORLIN_StopUsrLogQuery, 1),
    NULL_ROW("queries", QUORLIN_VTStopVehiTrack, 1),
    NULL_ROW("queries", QUORLIN_VTStopVehiTrackInFence, 1),
    // data and send links
    NULL_ROW("data and send links", QUORLIN_ULSetUploadMsgCB, 1),
    NULL_ROW("data and send links", QUORLIN_DUSetDevUpMsgCB, 1),
    NULL_ROW("data and send links", QUORLIN_DUSetDevUploadFileMsgCB, 1),
    NULL_ROW("data and send links", QUORLIN_DUStartDevUpgrade, 1),
    NULL_ROW("data and send links", QUORLIN_DUStartDevUploadFile, 1),
    NULL_ROW("data and send links", QUORLIN_DUStopDevUgprade, 1),
    NULL_ROW("data and send links", QUORLIN_DUStopDevUploadFile, 1),
    // configuration
    NULL_ROW("configuration", QUORLIN_DLSetGetDCfgMsgCB, 1),
    NULL_ROW("configuration", QUORLIN_DLSetGetDCfgDataCB, 1),
    NULL_ROW("configuration", QUORLIN_DLStartGetDevCfg, 1),
    NULL_ROW("configuration", QUORLIN_DLStopGetDevCfg, 1),
    NULL_ROW("configuration", QUORLIN_ULSetSetDCfgMsgCB, 1),
    NULL_ROW("configuration", QUORLIN_ULStartSetDevCfg, 1),
    NULL_ROW("configuration", QUORLIN_ULStopSetDevCfg, 1),
    // uploads and upgrade
    NULL_ROW("uploads and upgrade", QUORLIN_ULSetFileInfoMD5Ex, 1),
    NULL_ROW("uploads and upgrade", QUORLIN_ULSetFileInfoMD5ExW, 1),
    NULL_ROW("uploads and upgrade", QUORLIN_ULSetDevIDNO, 1),
    NULL_ROW("uploads and upgrade", QUORLIN_ULStartUpload, 1),
    NULL_ROW("uploads and upgrade", QUORLIN_ULStopUpload, 1),
    NULL_ROW("uploads and upgrade", QUORLIN_ULGetDestFileName, 1),
    NULL_ROW("uploads and upgrade", QUORLIN_ULGetDestFileID, 1),
    NULL_ROW("uploads and upgrade", QUORLIN_ULGetDestFileFtpInfo, 1),
    NULL_ROW("uploads and upgrade", QUORLIN_DUChangeUpgradeFile, 1),
    // subscriptions and poll
    NULL_ROW("subscriptions and poll", QUORLIN_VASetAlarmDevice, 1),
    NULL_ROW("subscriptions and poll", QUORLIN_VASetAlarmInfoCB, 1),
    NULL_ROW("subscriptions and poll", QUORLIN_VAStartVAChan, 1),
    NULL_ROW("subscriptions and poll", QUORLIN_VAStopVAChan, 1),
    NULL_ROW("subscriptions and poll", QUORLIN_VRSetRunningCB, 1),
    NULL_ROW("subscriptions and poll", QUORLIN_VRSetStateExDataCB, 1),
    NULL_ROW("subscriptions and poll", QUORLIN_VRAddDevice, 1),
    NULL_ROW("subscriptions and poll", QUORLIN_VRDelDevice, 1),
    NULL_ROW("subscriptions and poll", QUORLIN_VRStartVRChan, 1),
    NULL_ROW("subscriptions and poll", QUORLIN_VRStopVRChan, 1),
    NULL_ROW("subscriptions and poll", QUORLIN_VSSetStatusCB, 1),
    NULL_ROW("subscriptions and poll", QUORLIN_VSSetStatusDevice, 1),
    NULL_ROW("subscriptions and poll", QUORLIN_VSStartVSChan, 1),
    NULL_ROW("subscriptions and poll", QUORLIN_VSStopVSChan, 1),
    // commands
    NULL_ROW("commands", QUORLIN_MCReleaseHandle, 1),
    // HTTP command
    NULL_ROW("HTTP command", QUORLIN_MNSetNormalCmdCB, 1),
    NULL_ROW("HTTP command", QUORLIN_MNStartNormalCmd, 1),
    NULL_ROW("HTTP command", QUORLIN_MNStopNormalCmd, 1),
    NULL_ROW("HTTP command", QUORLIN_MNCloseNormalCmd, 1),
};

// Like NULL_ROW but with the expected result fixed at 1, as the open rows have no exception.
// Taking the address of an open gives CallNull its void** form.
#define OPEN_ROW(family, name) \
    NullRow { family, #name, [] { return CallNull(&name); }, 1 }

// Opens that take the place of the handle first are built by the macro; where it stands elsewhere
// CallNull cannot be used, and the row is written out by hand with its own lambda.
const NullRow kOpenRows[] = {
    // downloads
    OPEN_ROW("downloads", QUORLIN_DOWNOpenAppInfo),
    OPEN_ROW("downloads", QUORLIN_DEVOpenDevDownEx),
    OPEN_ROW("downloads", QUORLIN_DEVOpenPttDev),
    OPEN_ROW("downloads", QUORLIN_DEVOpenDevStatusDown),
    OPEN_ROW("downloads", QUORLIN_DEVOpenArmShieldDown),
    OPEN_ROW("downloads", QUORLIN_DEVOpenMapTabDown),
    OPEN_ROW("downloads", QUORLIN_DEVOpenUserInfoDown),
    OPEN_ROW("downloads", QUORLIN_OpenUserTransparent),
    OPEN_ROW("downloads", QUORLIN_USROpenDownUsrList),
    OPEN_ROW("downloads", QUORLIN_USROpenDownUsrListEx),
    OPEN_ROW("downloads", QUORLIN_USROpenDevOliResistance),
    OPEN_ROW("downloads", QUORLIN_USROpenDevSnapshotPlan),
    OPEN_ROW("downloads", QUORLIN_DEVOpenGetDevIP),
    OPEN_ROW("downloads", QUORLIN_USROpenDevFence),
    OPEN_ROW("downloads", QUORLIN_OFLOpenGetFileInfo),
    OPEN_ROW("downloads", QUORLIN_OFLOpenGetDevOflTask),
    OPEN_ROW("downloads", QUORLIN_USROpenVehiDirveStatus),
    OPEN_ROW("downloads", QUORLIN_RMOpenRemindInfo),
    OPEN_ROW("downloads", QUORLIN_CUOpenOnlineStatusQuery),
    OPEN_ROW("downloads", QUORLIN_CS809OpenQuery),
    OPEN_ROW("downloads", QUORLIN_GetDriverFace),
    OPEN_ROW("downloads", QUORLIN_OpenGetAlarmCustomName),
    OPEN_ROW("downloads", QUORLIN_OpenGetVehicleRiskScore),
    // queries
    OPEN_ROW("queries", QUORLIN_OpenAlarmQuery),
    OPEN_ROW("queries", QUORLIN_OpenUsrLogQuery),
    OPEN_ROW("queries", QUORLIN_OpenUsrLogQueryEx),
    OPEN_ROW("queries", QUORLIN_OpenQueryCustom),
    OPEN_ROW("queries", QUORLIN_OpenDloadTaskQuery),
    OPEN_ROW("queries", QUORLIN_CPOpenCheckPostQuery),
    OPEN_ROW("queries", QUORLIN_FTPOpenFtpTaskQuery),
    OPEN_ROW("queries", QUORLIN_TPOpenTransPortData),
    OPEN_ROW("queries", QUORLIN_VTOpenVehiTrack),
    OPEN_ROW("queries", QUORLIN_VTOpenVehiTrackInFence),
    // configuration
    OPEN_ROW("configuration", QUORLIN_DLOpenGetDevCfg),
    OPEN_ROW("configuration", QUORLIN_ULOpenSetDevCfg),
    // uploads and upgrade
    OPEN_ROW("uploads and upgrade", QUORLIN_ULOpenDevUpgradeFile),
    OPEN_ROW("uploads and upgrade", QUORLIN_ULOpenDevUpgradeFileW),
    OPEN_ROW("uploads and upgrade", QUORLIN_ULOpenDevParamFile),
    OPEN_ROW("uploads and upgrade", QUORLIN_ULOpenDevParamFileW),
    OPEN_ROW("uploads and upgrade", QUORLIN_ULOpenFile2SvrMD5),
    OPEN_ROW("uploads and upgrade", QUORLIN_ULOpenFile2SvrMD5W),
    OPEN_ROW("uploads and upgrade", QUORLIN_ULOpenFile2SvrMD5Ex),
    OPEN_ROW("uploads and upgrade", QUORLIN_ULOpenFile2FtpSvrMD5),
    OPEN_ROW("uploads and upgrade", QUORLIN_DUOpenDevUpgrade),
    OPEN_ROW("uploads and upgrade", QUORLIN_DUOpenDevUploadFile),
    // subscriptions and poll
    OPEN_ROW("subscriptions and poll", QUORLIN_VAOpenVehiAlarm),
    OPEN_ROW("subscriptions and poll", QUORLIN_VROpenVehiRun),
    OPEN_ROW("subscriptions and poll", QUORLIN_VSOpenVehiStatus),
    // HTTP command
    OPEN_ROW("HTTP command", QUORLIN_MNOpenNormalCmd),
    // The two command-like opens take the place of the handle last.
    NullRow{"downloads", "QUORLIN_CMDAddMapLine",
            [] { return QUORLIN_CMDAddMapLine(g_scratch, nullptr, &Recorder<FUNDataCB>::Fn, nullptr); }, 1},
    NullRow{"downloads", "QUORLIN_MCAddMapMarkerByStr",
            [] {
                // The texts and the callback are real ones, and the last argument is the null
                // under test. The callback is a recorder, so a command that was sent in spite of
                // the missing place and then reported back would be counted in g_callbacks.
                return QUORLIN_MCAddMapMarkerByStr("a", "b", "c", nullptr, &Recorder<FUNDataCB>::Fn, nullptr);
            },
            1},
};

// Groups the tests that call entry points directly; the two symbol tests above do not need its
// clean-up and stand outside it.
class ExportNulls : public ::testing::Test {
protected:
    // gtest runs this even when an ASSERT has ended the test body early, so DeleteDirLogin is
    // reached on that path too and one test's login object is not carried into the next.
    void TearDown() override { DeleteDirLogin(); }
};

TEST_F(ExportNulls, EveryHandleCallRefusesANullHandle) {
    // Guards the table itself: a row lost in an edit would otherwise make the test pass with less
    // covered. A new row needs this number raised with it.
    EXPECT_EQ(196u, std::size(kNullRows));
    // Taken before the calls and compared as a difference later, so handles that are already open
    // when the test starts do not matter.
    const size_t open = OpenHandleCount();
    // The counter is global and other tests of the program use it as well, so each test starts it
    // again from zero.
    g_callbacks = 0;
    // Compares with the row's own result, because a few calls answer 0. A failing row does not end
    // the loop, and the message names its family and function.
    for (const NullRow& r : kNullRows) EXPECT_EQ(r.want, r.call()) << r.family << ": " << r.name;
    // A callback need not come from the calling thread, so the test gives a wrongly started task
    // 50 ms to report before the counter is read. One that came later would go unnoticed, and
    // reading the counter without the wait would miss more of them.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(0, g_callbacks.load());
    // A refused call must not leave an object behind, nor may it close one that belongs to
    // somebody else; either would move the count away from its first value.
    EXPECT_EQ(open, OpenHandleCount());
    // This name has no row in kNullRows and is called by hand. It is therefore not part of the
    // 196, and neither is the extra call after it, whose name the table does hold.
    EXPECT_EQ(1, QUORLIN_MCReleaseMsg(nullptr));
    EXPECT_EQ(1, QUORLIN_MCReleaseHandle(nullptr));
}

TEST_F(ExportNulls, EveryOpenRefusesANullPlaceForItsHandle) {
    // Holds the open table to its size, macro rows and the hand-written ones together, so that no
    // open drops out unnoticed.
    EXPECT_EQ(51u, std::size(kOpenRows));
    const size_t open = OpenHandleCount();
    g_callbacks = 0;
    for (const NullRow& r : kOpenRows) {
        // The literal 1 is enough here, since the rows of this table were all built with 1 as
        // their expected result.
        EXPECT_EQ(1, r.call()) << r.family << ": " << r.name;
        // Checked after each row and not once at the end, so the message names the open that left
        // an object behind. The base value is not moved along, which means that after one such row
        // the later ones fail too: the first name reported is the one to look at.
        EXPECT_EQ(open, OpenHandleCount()) << r.name;
    }
    // Waits as the null handle test does, before the counter is read, for a callback on another
    // thread.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(0, g_callbacks.load());
}

// Each close name with an open of its family.
struct CloseRow {
    // The close name as text, for the messages and for counting the different names at the end of
    // the test.
    const char* close;
    // Each close has this one signature, so a plain function pointer is enough.
    int (*fn)(void*);
    // Opens differ in their parameters, so the row wraps the call and leaves only the place for
    // the handle open. Unlike the null rows, these calls are meant to succeed and get real
    // arguments.
    std::function<int(void**)> open;
};
// The opening lambda is taken as a variadic argument because the preprocessor splits at commas
// that are not inside round brackets. The list {1, 2} in one of the rows would otherwise be cut in
// two; __VA_ARGS__ puts the pieces together again, commas included.
#define CLOSE_ROW(close, ...) \
    CloseRow { #close, &close, __VA_ARGS__ }
// For opens that can be called with the place for the handle alone; the rows that need more
// arguments write their lambda out.
#define PLAIN(name) [](void** h) { return name(h); }

// A close name appears once for each open it is tried with. QUORLIN_ULCloseUpload has eight rows,
// one for each way of opening an upload, and QUORLIN_Close has four. The order of the rows does
// not matter, as each pass of the test opens and closes its own object.
const CloseRow kCloseRows[] = {
    // downloads and server tables
    CLOSE_ROW(QUORLIN_CloseUserTransparent, PLAIN(QUORLIN_OpenUserTransparent)),
    CLOSE_ROW(QUORLIN_DEVCloseArmShieldDown, PLAIN(QUORLIN_DEVOpenArmShieldDown)),
    CLOSE_ROW(QUORLIN_DEVCloseDevDownEx, PLAIN(QUORLIN_DEVOpenDevDownEx)),
    CLOSE_ROW(QUORLIN_DEVCloseDevStatusDown, PLAIN(QUORLIN_DEVOpenDevStatusDown)),
    CLOSE_ROW(QUORLIN_DEVCloseGetDevIP, PLAIN(QUORLIN_DEVOpenGetDevIP)),
    CLOSE_ROW(QUORLIN_DEVCloseMapTabDown, PLAIN(QUORLIN_DEVOpenMapTabDown)),
    CLOSE_ROW(QUORLIN_DEVCloseUserInfoDown, PLAIN(QUORLIN_DEVOpenUserInfoDown)),
    CLOSE_ROW(QUORLIN_DOWNCloseAppInfo, PLAIN(QUORLIN_DOWNOpenAppInfo)),
    CLOSE_ROW(QUORLIN_OFLCloseGetDevTask, PLAIN(QUORLIN_OFLOpenGetDevOflTask)),
    CLOSE_ROW(QUORLIN_OFLCloseGetFileInfo, PLAIN(QUORLIN_OFLOpenGetFileInfo)),
    CLOSE_ROW(QUORLIN_RMCloseRemindInfo, [](void** h) { return QUORLIN_RMOpenRemindInfo(h, 1, g_scratch); }),
    CLOSE_ROW(QUORLIN_USRCloseDevFence, PLAIN(QUORLIN_USROpenDevFence)),
    CLOSE_ROW(QUORLIN_USRCloseDevOliResistance, PLAIN(QUORLIN_USROpenDevOliResistance)),
    CLOSE_ROW(QUORLIN_USRCloseDevSnapshotPlan, PLAIN(QUORLIN_USROpenDevSnapshotPlan)),
    CLOSE_ROW(QUORLIN_USRCloseDownUsrList, [](void** h) { return QUORLIN_USROpenDownUsrList(h, 1, 0); }),
    CLOSE_ROW(QUORLIN_USRCloseDownUsrList, [](void** h) { return QUORLIN_USROpenDownUsrListEx(h, 1, 0); }),
    CLOSE_ROW(QUORLIN_USRCloseVehiDirveStatus, PLAIN(QUORLIN_USROpenVehiDirveStatus)),
    CLOSE_ROW(QUORLIN_DEVClosePttDown, PLAIN(QUORLIN_DEVOpenPttDev)),
    CLOSE_ROW(QUORLIN_CMDReleaseHandle, PLAIN(QUORLIN_DOWNOpenAppInfo)),
    CLOSE_ROW(QUORLIN_Close, [](void** h) { return QUORLIN_CUOpenOnlineStatusQuery(h, "x", 1); }),
    CLOSE_ROW(QUORLIN_Close, PLAIN(QUORLIN_CS809OpenQuery)),
    CLOSE_ROW(QUORLIN_Close, [](void** h) { return QUORLIN_OpenGetAlarmCustomName(h, "en"); }),
    CLOSE_ROW(QUORLIN_Close, [](void** h) {
        // Static, so the pointer given to the open stays valid after the lambda has returned, for
        // as long as the object exists. The 2 in the call is the number of elements and has to
        // follow the array.
        static const int ids[] = {1, 2};
        return QUORLIN_OpenGetVehicleRiskScore(h, ids, 2);
    }),
    // queries
    CLOSE_ROW(QUORLIN_CloseAlarmQuery, [](void** h) { return QUORLIN_OpenAlarmQuery(h, 0, 0); }),
    CLOSE_ROW(QUORLIN_CloseCustomQuery, PLAIN(QUORLIN_OpenQueryCustom)),
    CLOSE_ROW(QUORLIN_CloseUsrLogQuery, PLAIN(QUORLIN_OpenUsrLogQuery)),
    CLOSE_ROW(QUORLIN_CloseUsrLogQuery, [](void** h) { return QUORLIN_OpenUsrLogQueryEx(h, 0, 0); }),
    CLOSE_ROW(QUORLIN_CPCloseCheckPostQuery, [](void** h) { return QUORLIN_CPOpenCheckPostQuery(h, 0, 0); }),
    CLOSE_ROW(QUORLIN_CloseDloadTaskQuery, [](void** h) { return QUORLIN_OpenDloadTaskQuery(h, 0, 0); }),
    CLOSE_ROW(QUORLIN_FTPCloseFtpTaskQuery, [](void** h) { return QUORLIN_FTPOpenFtpTaskQuery(h, 0, 0); }),
    CLOSE_ROW(QUORLIN_TPCloseTransPort, [](void** h) { return QUORLIN_TPOpenTransPortData(h, 0, 0); }),
    CLOSE_ROW(QUORLIN_VTCloseVehiTrack, PLAIN(QUORLIN_VTOpenVehiTrack)),
    CLOSE_ROW(QUORLIN_VTCloseVehiTrackInFence, PLAIN(QUORLIN_VTOpenVehiTrackInFence)),
    // configuration
    CLOSE_ROW(QUORLIN_DLCloseGetDevCfg, [](void** h) { return QUORLIN_DLOpenGetDevCfg(h, "DEV"); }),
    CLOSE_ROW(QUORLIN_ULCloseSetDevCfg, [](void** h) { return QUORLIN_ULOpenSetDevCfg(h, "DEV", 1, "cfg"); }),
    // uploads and upgrade
    CLOSE_ROW(QUORLIN_ULCloseUpload, [](void** h) { return QUORLIN_ULOpenDevUpgradeFile(h, g_scratch, "/none"); }),
    CLOSE_ROW(QUORLIN_ULCloseUpload, [](void** h) { return QUORLIN_ULOpenDevUpgradeFileW(h, g_scratch, u"/none"); }),
    CLOSE_ROW(QUORLIN_ULCloseUpload, [](void** h) { return QUORLIN_ULOpenDevParamFile(h, "/none"); }),
    CLOSE_ROW(QUORLIN_ULCloseUpload, [](void** h) { return QUORLIN_ULOpenDevParamFileW(h, u"/none"); }),
    CLOSE_ROW(QUORLIN_ULCloseUpload, [](void** h) { return QUORLIN_ULOpenFile2SvrMD5(h, "/none", 1); }),
    CLOSE_ROW(QUORLIN_ULCloseUpload, [](void** h) { return QUORLIN_ULOpenFile2SvrMD5W(h, u"/none", 1); }),
    CLOSE_ROW(QUORLIN_ULCloseUpload, PLAIN(QUORLIN_ULOpenFile2SvrMD5Ex)),
    CLOSE_ROW(QUORLIN_ULCloseUpload, PLAIN(QUORLIN_ULOpenFile2FtpSvrMD5)),
    CLOSE_ROW(QUORLIN_DUCloseDevUpgrade,
              [](void** h) { return QUORLIN_DUOpenDevUpgrade(h, "DEV", g_scratch, 1, "text"); }),
    CLOSE_ROW(QUORLIN_DUCloseDevUploadFile,
              [](void** h) { return QUORLIN_DUOpenDevUploadFile(h, "DEV", 1, "name", 2, "text"); }),
    // subscriptions and poll
    CLOSE_ROW(QUORLIN_VACloseVehiAlarm, PLAIN(QUORLIN_VAOpenVehiAlarm)),
    CLOSE_ROW(QUORLIN_VRCloseVehiRun, PLAIN(QUORLIN_VROpenVehiRun)),
    CLOSE_ROW(QUORLIN_VSCloseVehiStatus, PLAIN(QUORLIN_VSOpenVehiStatus)),
    // HTTP command
    CLOSE_ROW(QUORLIN_MNCloseNormalCmd, [](void** h) { return QUORLIN_MNOpenNormalCmd(h, "cmd", "a=1", ""); }),
};

// Takes each row through the whole life of an object: open, count one more, close, count back,
// then refuse the same handle and a null one. The count is what shows that the close really
// removed the object and did not merely report success.
TEST_F(ExportNulls, EveryCloseNameDestroysALiveObjectOfItsFamily) {
    std::set<std::string> names;
    for (const CloseRow& r : kCloseRows) {
        SCOPED_TRACE(r.close);
        // A set, because rows repeat names: the 49 rows hold two names twice, one four times and
        // one eight times, which is 12 repeats and leaves 37 names.
        names.insert(r.close);
        // Taken anew in each pass, so a row that leaves an object behind does not make the
        // following rows fail as well.
        const size_t before = OpenHandleCount();
        void* h = nullptr;
        // ASSERT, since without an object the rest of the pass would test nothing. It ends the
        // whole test, so the rows after a failed open are not run.
        ASSERT_EQ(0, r.open(&h));
        ASSERT_NE(nullptr, h);
        // Exactly one more: an open that registered a second object would fail here, and so would
        // one that returned a handle without registering it.
        EXPECT_EQ(before + 1, OpenHandleCount());
        EXPECT_EQ(0, r.fn(h));
        EXPECT_EQ(before, OpenHandleCount());
        // The handle is stale now and has to get the same answer as null, so a close has to find
        // out whether the handle is still live before it uses the object behind it.
        EXPECT_EQ(1, r.fn(h));
        EXPECT_EQ(1, r.fn(nullptr));
    }
    // The 35 names of the shared close, the download release and the HTTP
    // command's close.
    EXPECT_EQ(37u, names.size());
}

// Names that share a body act on every object of the family that body
// serves: the callback registrations, starts and stops of the downloads,
// and the shared close on any family.
TEST_F(ExportNulls, SharedBodiesServeTheirWholeFamily) {
// Turns a list of names into initialisers: a list of a and b expands to &a, &b, and the trailing
// comma is allowed in braces. The lists are macros that apply their argument to each name, so a
// name added to one is tested here without further change.
#define AS_FN(name) &name,
    // The array type states the signature the whole list must share, so a name with different
    // parameters stops the build. The same holds for the five arrays that follow.
    int (*const dataCB[])(void*, void*, FUNDataCB) = {QUORLIN_DATA_CB_NAMES(AS_FN)};
    int (*const dataExCB[])(void*, void*, FUNDataExCB) = {QUORLIN_DATA_EX_CB_NAMES(AS_FN)};
    int (*const configCB[])(void*, void*, FUNDataConfigCB) = {QUORLIN_DATA_CONFIG_CB_NAMES(AS_FN)};
    int (*const starts[])(void*) = {QUORLIN_DOWN_START_NAMES(AS_FN)};
    int (*const stops[])(void*) = {QUORLIN_DOWN_STOP_NAMES(AS_FN)};
    int (*const closes[])(void*) = {QUORLIN_CLOSE_NAMES(AS_FN)};
#undef AS_FN
    void* down = nullptr;
    // One object, opened under a single name, receives the calls of each list in turn. That is the
    // claim being tested: the names differ, but none of them is tied to the kind of download that
    // it mentions.
    ASSERT_EQ(0, QUORLIN_DEVOpenPttDev(&down));
    // Registering null has to succeed, unlike a call with a null handle. It also leaves the object
    // without a receiver, so the starts further down run without callbacks.
    for (auto fn : dataCB) EXPECT_EQ(0, fn(down, nullptr, nullptr));
    for (auto fn : dataExCB) EXPECT_EQ(0, fn(down, nullptr, nullptr));
    for (auto fn : configCB) EXPECT_EQ(0, fn(down, nullptr, nullptr));
    // Every start name starts it (no login: the run fails on its own), every
    // stop name stops it.
    ASSERT_EQ(std::size(starts), std::size(stops) - 2);
    // Runs over the longer list, and the remainder reuses starts for the two stops that have no
    // partner. With 16 starts and 18 stops, say, i = 16 and 17 would pair with starts 0 and 1. The
    // trace prints i, since the arrays hold no names.
    for (size_t i = 0; i < std::size(stops); ++i) {
        SCOPED_TRACE(i);
        // Each start is followed by a stop in the same pass, so the next start finds the object
        // stopped again. The 0 tells only that the start was accepted, not that a run finished.
        EXPECT_EQ(0, starts[i % std::size(starts)](down));
        EXPECT_EQ(0, stops[i](down));
    }
    // Closed through its own name after the last stop; the object is not used by the loop that
    // follows.
    EXPECT_EQ(0, QUORLIN_DEVClosePttDown(down));
    // Any close name takes an object of any family.
    for (auto fn : closes) {
        // A new object for each pass, because a successful close destroys the one it was given.
        void* h = nullptr;
        // Opens an upload on purpose, as most names in the list speak of other kinds of objects.
        // The result is asserted so that a close is not tried on a null handle, which would fail
        // for the wrong reason.
        ASSERT_EQ(0, QUORLIN_ULOpenDevParamFile(&h, "/none"));
        EXPECT_EQ(0, fn(h));
    }
}

}  // namespace
