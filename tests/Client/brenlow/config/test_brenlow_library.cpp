// libbrenlow.so exports its classes, functions and singleton instances and
// keeps its copy of the base library to itself.
#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

// The defined names of a shared library's dynamic symbol table, demangled,
// read from the file itself.
std::vector<std::string> DefinedDynamicSymbols(const char* path) {
    // A file that cannot be opened reads as empty, fails the size check below and gives no names.
    // The caller has to treat an empty result as a failure.
    std::ifstream in(path, std::ios::binary);
    // The whole file goes into one string, so the offsets in the ELF headers index it directly.
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    const std::string f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> names;
    if (f.size() < sizeof(Elf64_Ehdr)) return names;
    Elf64_Ehdr eh;
    // Headers and symbols are copied out with memcpy instead of being read through a cast pointer,
    // because a record inside the string need not be aligned for its type.
    std::memcpy(&eh, f.data(), sizeof eh);
    // Only a 64-bit ELF file whose section table lies wholly inside it is read on. For example, a
    // table at offset 1000 with 30 headers of 64 bytes needs a file of at least 2920 bytes. The
    // copy below relies on this bound.
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
        eh.e_shoff + static_cast<uint64_t>(eh.e_shnum) * sizeof(Elf64_Shdr) > f.size())
        return names;
    std::vector<Elf64_Shdr> sh(eh.e_shnum);
    std::memcpy(sh.data(), f.data() + eh.e_shoff, eh.e_shnum * sizeof(Elf64_Shdr));
    for (const Elf64_Shdr& s : sh) {
        // The dynamic symbol table is the one the loader uses, and it stays when a library is
        // stripped. Its sh_link is the section number of the string table that holds its names, so
        // it is checked before it indexes sh.
        if (s.sh_type != SHT_DYNSYM || s.sh_link >= sh.size()) continue;
        const Elf64_Shdr& str = sh[s.sh_link];
        // Both the symbols and their strings must lie inside the file, or the offsets used below
        // would run past f. Names gathered so far are still returned.
        if (s.sh_offset + s.sh_size > f.size() || str.sh_offset + str.sh_size > f.size()) return names;
        // The condition asks for room for a whole record, so a partial one at the end is not read:
        // with 24-byte records and a size of 60, offsets 0 and 24 are used and 48 is not.
        for (uint64_t off = 0; off + sizeof(Elf64_Sym) <= s.sh_size; off += sizeof(Elf64_Sym)) {
            Elf64_Sym sym;
            std::memcpy(&sym, f.data() + s.sh_offset + off, sizeof sym);
            // Undefined entries are names the library imports, not exports. A name offset of 0
            // means no name, as in the table's first entry, and one beyond the string table cannot
            // be read. Binding is not looked at, so weak symbols, such as template instances, are
            // listed too; the checks for standard-library copies depend on that.
            if (sym.st_shndx == SHN_UNDEF || sym.st_name == 0 || sym.st_name >= str.sh_size) continue;
            // This points into f and is read up to its null byte. Should the string table lack one
            // at its end, the terminator of f itself still stops the read.
            const char* raw = f.data() + str.sh_offset + sym.st_name;
            int status = 0;
            // Given a null buffer, the demangler allocates the result with malloc, and this loop
            // owns it.
            char* d = abi::__cxa_demangle(raw, nullptr, nullptr, &status);
            // A name that is not mangled, such as g_PathManager, fails to demangle and is kept as
            // it stands. The vector stores a copy, so d can be freed straight after.
            names.push_back(status == 0 && d ? d : raw);
            // After a failed demangling d is null, which free accepts.
            std::free(d);
        }
    }
    return names;
}

// Loads the library the way a host would and keeps the handle for one test. The tests reach it
// through dlsym alone, so they see what is exported and not what a header declares.
class BrenlowLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        // RTLD_NOW resolves the library's undefined functions at once, so a missing one fails here
        // and not at some later call. RTLD_LOCAL keeps its names out of the global scope, which
        // leaves the handle as the way to them.
        lib = dlopen(BRENLOW_SO, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib, nullptr) << dlerror();
    }
    void TearDown() override {
        // Google Test runs TearDown even when the ASSERT in SetUp has failed, and lib is null
        // then.
        if (lib) dlclose(lib);
    }
    void* lib = nullptr;
};

TEST_F(BrenlowLibrary, ExportsItsNamesAndHidesTheBase) {
    // The names are mangled because that is what dlsym looks up. The parameter types are part of
    // them: ShowMsgTipEx ending in PKDsS0_j takes two char16_t strings and an unsigned int, and
    // changing one of these makes the old name disappear. The return type of an ordinary function
    // is not encoded, so a change there goes unnoticed. Names ending in 10m_InstanceE are data, as
    // are the plain g_ names.
    const char* exported[] = {
        "_Z18BRENLOW_Initializev",
        "_Z20BRENLOW_UnInitializev",
        "_Z15BRENLOW_ReleasePv",
        "_Z12ShowMsgTipExPKDsS0_j",
        "_Z12ShowMsgTipExiPKDsj",
        "_Z17FormatAlarmStringiii",
        "_Z18GetGeocoderMapTypev",
        "_ZN13CStaticObjectI16CConfigPlenvoINIE10m_InstanceE",
        "_ZN13CStaticObjectI16CConfigPlenvoINIE11GetInstanceEv",
        "_ZN16CConfigPlenvoINI4InitEv",
        "_ZN13CStaticObjectI8CLangMgrE10m_InstanceE",
        "_ZN8CLangMgr18GetCurrentLangFileEv",
        "_Z12AddComboItemP9CComboBoxPKDsm",
        "_Z15InsertComboItemP9CComboBoxiPKDsm",
        "_ZN16CConfigPlenvoINI10ReadIniIntEi",
        "_ZN16CConfigPlenvoINI13SaveINIToFileEPKDs",
        "_Z12AddSeparatorR7CStringRKS_",
        "_Z14FormatSecondExj",
        "_Z14FormatSecondExjPKDs",
        "_Z16FormatStringInt2PKDsii",
        "_Z18Vonvert2SystemTimeRK11_tagGPSTime",
        "_Z8GetVRKeyRK18_tagPreviewParam_S",
        "_Z8GetVRKeyiii",
        "_Z16FormatGPSToStrExii",
        "_ZN13CStaticObjectI7CSvrVerE10m_InstanceE",
        "_ZN13CStaticObjectI12CVersionsMgrE10m_InstanceE",
        "_ZN13CStaticObjectI11CMgrAppInfoE10m_InstanceE",
        "_ZNK12CVersionsMgr10IsVersionsEii",
        "_ZN11CMgrAppInfo14FalseIP2TrueIPEPKDs",
        "_Z11IsCheckModev",
        "_Z22IsOnlySupportSvrPeoplev",
        "_Z24IsSubiaoBeginAlarmClienti",
        "_Z22IsSubiaoEndAlarmClienti",
        "_Z19IsSubiaoAlarmClienti",
        "_Z25IsSubiaoAlarmSimpleClienti",
        "_Z21IsSBUploadAlarmClientiPKc",
        "_Z21IsSBUploadAlarmClientRK16_tagGPSAlarmInfo",
        "_Z15IsTRASKELCustomv",
        "_Z15IsTmpsParseWordv",
        "_ZN13CStaticObjectI20CUserPrivilegeMangerE10m_InstanceE",
        "_ZN13CStaticObjectI20CUserPrivilegeMangerE11GetInstanceEv",
        "_ZN20CUserPrivilegeManger16SetUserPrivilegeEPv",
        "_ZN20CUserPrivilegeManger11IsPrivilegeEi",
        "_ZN20CUserPrivilegeManger17IsPrivilegeShieldEi",
        "_ZN20CUserPrivilegeManger18GetShieldPrivilegeEPPiRi",
        "_Z16GetGPSStatusTypei",
        "_ZN13CStaticObjectI19CGPSStatusShieldMgrE10m_InstanceE",
        "_ZN19CGPSStatusShieldMgr8IsShieldEi",
        "_ZN13CStaticObjectI26CVMgrDeviceUserAlarmShieldE10m_InstanceE",
        "_ZN13CStaticObjectI26CVMgrDeviceUserAlarmShieldE11GetInstanceEv",
        "_ZN26CVMgrDeviceUserAlarmShield13FindAlarmTypeEi",
        "_ZN26CVMgrDeviceUserAlarmShield11IsShowAlarmEi",
        "_ZN26CVMgrDeviceUserAlarmShield19GetAlarmClassifyStrEi",
        "_ZN13CStaticObjectI10CLayoutMgrE10m_InstanceE",
        "_ZN13CStaticObjectI10CLayoutMgrE11GetInstanceEv",
        "_ZN10CLayoutMgr4InitEv",
        "_ZN10CLayoutMgr17SetClientFunctionEP18_tagClientFunction",
        "_ZN10CLayoutMgr13IsShowRealMapEv",
        "_ZN13CStaticObjectI17CLocalDatabaseMgrE10m_InstanceE",
        "_ZN13CStaticObjectI17CLocalDatabaseMgrE11GetInstanceEv",
        "_ZN17CLocalDatabaseMgr17InitLocalDatabaseEi",
        "_ZN17CLocalDatabaseMgr13US_GetSettingEPKDsS1_",
        "_ZN17CLocalDatabaseMgr12LAL_FindDataER19_tagAlarmBaseAction",
        "_ZN17CLocalDatabaseMgr18MA_FindAddressCityEiiR7CStringS1_",
        "_ZN13CStaticObjectI22CGPSAddreeParseManagerE11GetInstanceEv",
        "_ZN22CGPSAddreeParseManager4InitEv",
        "_ZN22CGPSAddreeParseManager4FreeEv",
        "_ZN22CGPSAddreeParseManager15GetGPSAddressExEiiR7CStringiii",
        "_ZN22CGPSAddreeParseManager17GetGPSAddressCityEiiR7CStringS1_iii",
        "_ZN22CGPSAddreeParseManager20AddGPSAddressParseExEiiii",
        "_ZN13CStaticObjectI21CAdministrativeRegionE10m_InstanceE",
        "_ZN13CStaticObjectI21CAdministrativeRegionE11GetInstanceEv",
        "_ZN21CAdministrativeRegion11GetdispinfoER7LVITEMW",
        "_ZN21CAdministrativeRegion16InitTreeCtrlItemER9CTreeCtrl",
        "_ZN13CStaticObjectI20CVMgrMyMapInfomationE10m_InstanceE",
        "_ZN13CStaticObjectI20CVMgrMyMapInfomationE11GetInstanceEv",
        "_ZN20CVMgrMyMapInfomation12SearchMarkerEPKDsPP16_tagGPSMapMarkerRi",
        "_ZN20CVMgrMyMapInfomation18GetCurMapJingWeiDuEPK18_tagGPSMapMarkerExR7CStringS4_",
        "_ZN13CStaticObjectI14CUserMapConfigE10m_InstanceE",
        "_ZN14CUserMapConfig12GetCentreLatEv",
        "_Z15CopyGPSMarkerExPK18_tagGPSMapMarkerExPS_",
        "_Z15CopyGPSMarkerExPKDsS0_P18_tagGPSMapMarkerEx",
        "_Z15CopyGPSMarkerExPKcS0_P18_tagGPSMapMarkerEx",
        "_Z18ReleaseGPSMarkerExP18_tagGPSMapMarkerEx",
        "_Z27ChangeDevInfoFromUTF8ToAsicP14_tagGPSDevInfoPKS_",
        "_Z16SplitStringToIntPKDsS0_Pji",
        "_Z17HexString2CharArrPKDsPPhRi",
        "_Z22FullComboBoxMarkerTypeR9CComboBox",
        "_Z15IsSupportSafetyv",
        "_Z20IsSupportSafetyBoardv",
        "_Z22IsSupportSafetyMonitorv",
        "_Z25IsSupportSmartCloudScreenv",
        "_ZN13CStaticObjectI8CFactoryE10m_InstanceE",
        "_ZN8CFactory18CreateDeviceObjectEi",
        "_ZN8CFactory18DeleteDeviceObjectERP8CDevBase",
        "_ZN8CFactory19CreateVehicleObjectEv",
        "_ZN8CFactory17DeleteGroupObjectERP9CDevGroup",
        "_ZN13CStaticObjectI15CVehicleBaseMgrE10m_InstanceE",
        "_ZN15CVehicleBaseMgr22UpdateVehiAndGroupInfoEPP12CVehicleBaseiPP9CDevGroupi",
        "_ZN15CVehicleBaseMgr11FreeDevInfoEv",
        "_ZN15CVehicleBaseMgr17FindVehicleByIDNOEPKc",
        "_ZN15CVehicleBaseMgr21FindVechicleFromDevIDEi",
        "_ZN15CVehicleBaseMgr13GetChangeInfoEPP16_tagChangeInfo_SRi",
        "_ZN15CVehicleBaseMgr13GetAddVehicleEPPiRi",
        "_ZN15CVehicleBaseMgr20GetVehicleStatisticsEP23_tagVehicleStatistics_S",
        "_ZN15CVehicleBaseMgr14GetStaticsInfoEP22_tagStatusStatistics_S",
        "_ZN15CVehicleBaseMgr23UpdateAllVehiStatisticsEiPi",
        "_ZN15CVehicleBaseMgr23UpdateAllLostStatisticsEi",
        "_ZN15CVehicleBaseMgr8GetCountEii",
        "_ZN15CGPSStatusParseC1ERK17_tagGPSVehicleGps",
        "_ZN15CGPSStatusParseC1EPK17_tagGPSVehicleGps",
        "_ZN15CGPSStatusParseC1EPK17_tagGPSVehicleGpsm",
        "_ZN15CGPSStatusParse20FormatMDVRStatus2StrEP8CDevBaseR7CStringS3_S3_ii",
        "_ZN15CGPSStatusParse22FormatPeopleStatus2StrEP8CDevBaseR7CStringS3_S3_ii",
        "_ZN15CGPSStatusParse22FormatMDVRStatus2StrExEP8CDevBaseR7CStringS3_S3_",
        "_ZN15CGPSStatusParse22FormatMobileStatus2StrEP8CDevBaseR7CStringS3_",
        "_ZN15CGPSStatusParse19GetVehicleGpsStatusEP12CVehicleBaseP8CDevBaseiR7CStringS5_S5_S5_S5_S5_",
        "_ZN15CGPSStatusParse15GetDriverInfoExEP12CVehicleBaseR7CString",
        "_ZN15CGPSStatusParse16ParseIsDiskAlarmEP12CVehicleBaseR7CString",
        "_ZN15CGPSStatusParse18FormatSubiaoStatusEv",
        "_ZN15CGPSStatusParse10IsValidGPSEv",
        "_ZN15CGPSStatusParse14IsStopAndAccOnEv",
        "_ZN15CGPSStatusParse19FormatStatus2StringEP8CDevBaseR7CStringS3_S3_ii",
        "_ZN15CGPSStatusParse19FormatDevStatus2StrEP8CDevBaseR7CStringS3_S3_",
        "_ZN15CGPSStatusParse21FormatTemperatureInfoEP12CVehicleBaseR7CString",
        "_ZN15CGPSStatusParse20FormatTemperatureStrEP12CVehicleBaseiR7CStringS3_",
        "_ZN15CGPSStatusParse17GetBaseStatusInfoEP8CDevBaseR7CStringS3_S3_ii",
        "_ZN15CGPSStatusParse14GetSpeedStatusER7CStringS1_",
        "_ZN15CGPSStatusParse12GetACCStatusEiR7CString",
        "_ZN15CGPSStatusParse12GetRunStatusER7CString",
        "_ZN15CGPSStatusParse17GetVersion1StatusER7CString",
        "_ZN15CGPSStatusParse18FormatFlowStatusExER7CStringS1_",
        "_ZN15CGPSStatusParse18GetMediaStatusInfoEP8CDevBaseR7CStringS3_S3_ii",
        "_ZN15CGPSStatusParse12GetHDDStatusER7CStringS1_tP12CVehicleBaseRi",
        "_ZN15CGPSStatusParse13SGetDevStatusEiP8CDevBase",
        "_ZN15CGPSStatusParse20FormatDevOtherStatusEP8CDevMDVR",
        "_ZN15CGPSStatusParse18AnalyseAlarmStatusEP8CDevBaseR7CStringS3_i",
        "_ZN15CGPSStatusParse18GetVideo1078StatusER7CStringS1_ii",
        "_ZN15CGPSStatusParse21GetVideo1078DiskErrorEv",
        "_ZN15CGPSStatusParse15GetSB1078StatusER7CStringS1_i",
        "_ZN15CGPSStatusParse19GetSB1078StatusLongER7CStringS1_i",
        "_ZN15CGPSStatusParse16GetLongGPSStatusER7CString",
        "_ZN15CGPSStatusParse16GetVehicleStatusEP8CDevBaseifiRK7CStringS4_S4_",
        "_ZN15CGPSStatusParse23GetVehicleRunningStatusEP8CDevBase",
        "_ZN15CGPSStatusParse21GetVehicleTrackStatusEP8CDevBasefiRK7CStringS4_S4_",
        "_ZN15CGPSStatusParse20GetMDVRRunningStatusEP8CDevMDVRifiRK7CStringS4_S4_",
        "_ZN15CGPSStatusParse22GetPeopleRunningStatusEP8CDevMDVRifiRK7CString",
        "_ZN15CGPSStatusParse19GetDVRRunningStatusEP7CDevDvsi",
        "_ZN15CGPSStatusParse22GetMoblieRunningStatusEP8CDevBasei",
        "_Z25COMMONGROUP_GetGroupImageP9CDevGroup",
        "_Z16GetGroupNameByIDi",
        "_Z17IsSupportDispatchv",
        "_ZN8CDevFunc9GetDevIntEi",
        "_ZN8CDevFunc9GetDevStrEil",
        "_ZN8CDevBase17UpdateVehiRunningEPK16_GPSVehicleStatei",
        "_ZN7CDevDvs9GetIONameEi",
        "_ZN10CDevStatus17UpdateVehiRunningEPK16_GPSVehicleStatei",
        "_ZN12CVehicleBase17UpdateVehiRunningEPK16_GPSVehicleStatei",
        "_ZN12CVehicleFunc9GetDevIntEi",
        "_ZN12CVehicleFunc9GetDevStrEil",
        "_ZN12CVehicleFunc10GetDevInfoEil",
        "_ZN12CVehicleFunc10GetDevListEPPP8CDevBaseRi",
        "_ZN13CStaticObjectI10CMgrConfigE10m_InstanceE",
        "_ZN10CMgrConfig4InitEi",
        "_ZN10CMgrConfig18GetUserAppDataPathEv",
        "_ZN10CMgrConfig16GetTempFileNameWEPKDs",
        "_Z10IsFileEixtPKDsRj",
        "_Z21CheckKestroConfigPathPKDs",
        "_ZN13CStaticObjectI17CConfigSystemNameE10m_InstanceE",
        "_ZN17CConfigSystemName20CheckKestroClientIniEPKDsS1_",
        "_ZN17CConfigSystemName15GetSvrConfigURLEv",
        "_ZN13CStaticObjectI8CMgrLogoE10m_InstanceE",
        "_ZN8CMgrLogo15GetLogoFilePathEv",
        "_ZN8CMgrLogoaSERKS_",
        "_ZN13CStaticObjectI10CWebUrlMgrE10m_InstanceE",
        "_ZN10CWebUrlMgr13GetSvrLogoURLEv",
        "_ZN10CWebUrlMgr12FormatWebUrlE7CStringP8CDevBase",
        "_ZN10CWebUrlMgr12GetWebLogUrlEv",
        "_ZN10CWebUrlMgr17GetWebInfoManagerEi",
        "_ZN10CWebUrlMgr10GetSettingEP8CDevBase",
        "_ZN10CWebUrlMgr18GetResourceCatalogEi",
        "_ZN10CWebUrlMgr9GetOBDUrlEP8CDevBase",
        "_ZN10CWebUrlMgr18GetWeightSenSetUrlEP8CDevBase",
        "_ZN10CWebUrlMgr14GetSafetyBoardEv",
        "_ZN10CWebUrlMgr17GetEvidenceCenterEP16_GPSVehicleAlarm",
        "_ZN10CWebUrlMgr19GetSmartCloudScreenEv",
        "_ZN10CWebUrlMgr17GetSBQueryDevInfoEP8CDevBase",
        "_ZN10CWebUrlMgr16GetSBParamerConfEP8CDevBase",
        "_ZN10CWebUrlMgr17GetSBAlarmFileMgrEv",
        "_ZN10CWebUrlMgr16GetSBDownloadUrlEP16_GPSVehicleAlarm",
        "_ZN10CWebUrlMgr20GetAlarmInterventionEP16_GPSVehicleAlarm",
        "_ZN10CWebUrlMgr23GetDriverIdentificationEP16_GPSVehicleAlarm",
        "_ZN10CWebUrlMgr24GetDriverIdentitySettingEP8CDevBase",
        "_ZN10CWebUrlMgr14GetFaceControlEP16_GPSVehicleAlarm",
        "_ZN10CWebUrlMgr18GetPIRKELOtherInfoEi",
        "_Z17GetJT809AlarmDescP16_GPSVehicleAlarm",
        "g_PathManager",
        "_ZN12CPathManager13GetLogoFolderEv",
        "_ZN13CStaticObjectI10CUIManagerE10m_InstanceE",
        "_ZN10CUIManager9InitUIRGBERK7CString",
        "_ZN10CUIManager12GetUIColorExEi",
        "_ZN10CUIManager15GetDefaultColorEi",
        "_ZN10CUIManager17SavaUIColorToFileEPKDs",
        "_ZN10CUIManager13GetHBrushByUIEi",
        "_ZN10CUIManager15DrawDlgPaneViewEP5GdiDC5CRectiRK7CString",
        "_Z13GetColorBrushj",
        "_Z10ScaleByDpii",
        "g_GlobalFont",
        "_ZN15CExportDataBase14ShowMessageTipEPKDs",
        "_ZN15FormatStringMgr17GetMarkerTypeNameEi",
        "_ZN15FormatStringMgr17GetColorByDevIDNOEPKc",
        "_ZN15FormatStringMgr21FormatSBTireAlarmTypeEi",
        "_ZN13CStaticObjectI10CMgrDevImgE10m_InstanceE",
        "_ZN10CMgrDevImg15GetVehiCurStateEP12CVehicleBase",
        "_ZN10CMgrDevImg15GetVehiCurStateEP12CVehicleBasePi",
        "_ZN10CMgrDevImg11GetVehiIconEP12CVehicleBase",
        "_ZN10CMgrDevImg14GetDispatchImgEiii",
        "_ZN10CMgrDevImg19InitDevStateImgListER10CImageListi",
        "_ZN10CMgrDevImg6AddBmpER7CStringjR10CImageList",
        "_ZN13CStaticObjectI7CMgrJTTE10m_InstanceE",
        "_ZN7CMgrJTT14GetMainStorageEj",
        "_ZN7CMgrJTT16GetAbnormalDriveEji",
        "_ZN11CExportData12GetSheetLangEN15CExportDataBase17enumSheetLangusgeE",
        "_ZN11CExportData14ShowMessageTipEPKDs",
        "_ZN13CStaticObjectI17CTegrinAbnormalIOE10m_InstanceE",
        "_ZN17CTegrinAbnormalIO21IsAlarmStatusAbnormalEjj",
        "_ZN13CStaticObjectI19CAlarmCustomNameMgrE10m_InstanceE",
        "_ZN19CAlarmCustomNameMgr13FormatArmNameEi",
        "_ZN13CStaticObjectI21CSafetyAlarmEnableMgrE10m_InstanceE",
        "_ZN21CSafetyAlarmEnableMgr8IsEnableEi",
        "_ZN21CSafetyAlarmEnableMgr17IsSupportAiEnableEv",
        "_ZN13CStaticObjectI19CRequestTalkbackMgrE10m_InstanceE",
        "_ZN19CRequestTalkbackMgr13InsertRequestEiss",
        "_ZN19CRequestTalkbackMgr11GetdispinfoER7LVITEMW",
        "_ZN19CRequestTalkbackMgr18ExecRequestTimeOutEi",
        "_ZN13CStaticObjectI12CTreeRootMgrE10m_InstanceE",
        "_ZN12CTreeRootMgr18CreateTreeRootDataEP9CTreeCtrl",
        "_ZN12CTreeRootMgr13FindUseFinishERP13CTreeRootData",
        "_ZN12CTreeRootMgr13GetVehicleChnEP9CTreeCtrlP9_TREEITEMRi",
        "_ZN13CTreeRootData11GetItemTypeEP9_TREEITEM",
        "_Z19FillCtrlVehicleInfoP21_tagFillTreeParamEx_S",
        "_Z15SortDevTreeCtrlP9CTreeCtrlP9_TREEITEM",
        "_ZN13CStaticObjectI16CDispatchBaseMgrE10m_InstanceE",
        "_ZN16CDispatchBaseMgr13InitGroupInfoEP20_tagVornPttGroupInfoiP22_tagVornPttGroupMemberi",
        "_ZN16CDispatchBaseMgr10GetVehicleEii",
        "_ZN16CDispatchBaseMgr15GetPttMemberImgERK22_tagVornPttGroupMember",
        "_ZN13CStaticObjectI12CRiskDataMgrE10m_InstanceE",
        "_ZN12CRiskDataMgr14UpdateRiskInfoEP19_tagRiskVehicleInfoi",
        "_ZN12CRiskDataMgr17GetLowRiskVehicleEPPiRii",
        "_ZN16CDevListDataBase19CreateDevListObjectEv",
        "_ZN16CDevListDataBase19DeleteDevListObjectERPS_",
        "_ZN16CDevListDataBaseC1ERKS_",
        "_ZN16CDevListDataBaseaSERKS_",
        "_ZN16CDevListDataBase8SetParamEPK21_tagFillTreeParamEx_S",
        "_ZN16CDevListDataBase14GetMultiVehiIDEPPiRi",
        "_ZN16CDevListDataBase20SetFUNCSelectDevListEPFiPS_E",
        "_ZN16CDevListDataBase5StartEv",
        "_ZN13CStaticObjectI11CDevCtrlMgrE10m_InstanceE",
        "_ZN11CDevCtrlMgr9StartWorkEv",
        "_ZN11CDevCtrlMgr8StopWorkEv",
        "_Z14GETErrorStringi",
        "_Z14GetLanguageStri",
        "_Z23GetNotLevelAlarmTypeStri",
        "_Z20GetShowNameByDevIDNOPKc",
        "_Z13OnIsRegistOCXRK4GUID",
        "_Z13GetFileTypeExP12CVehicleBaseiii",
        "_Z16GetChannelStringii",
        "_Z16GetDevAndChnNamePKDsiR7CStringS2_",
        "_Z15GetDownFilePathPKDsPK11_tagGPSFile",
    };
    // EXPECT lets one run report all missing names. A lookup through a handle covers the library
    // and the libraries it depends on, and it sees dynamic symbols only. A function that exists
    // inside but is hidden therefore gives null, which is what the checks below ask for.
    for (const char* name : exported) EXPECT_NE(dlsym(lib, name), nullptr) << name;
    // The language table is the library's own, never shared.
    EXPECT_EQ(dlsym(lib, "_Z19GetLanguageInstancev"), nullptr);
    // The model's test counts stay inside.
    EXPECT_EQ(dlsym(lib, "_ZN11modelcounts4LiveENS_4KindE"), nullptr);
    // The change tracker is reached only through the registry.
    EXPECT_EQ(dlsym(lib, "_ZN13CStaticObjectI13ChangeTrackerE10m_InstanceE"), nullptr);
    // The parser's gate to the long record stays inside.
    EXPECT_EQ(dlsym(lib, "_ZNK15CGPSStatusParse10LongRecordEv"), nullptr);
    // Other members of this class are in the list above, so visibility is settled member by
    // member. Exporting the class as a whole would make this lookup succeed.
    EXPECT_EQ(dlsym(lib, "_ZN15CGPSStatusParse17GetDiskTypeStringEi"), nullptr);
    // The tool-tip forms over the device as it is.
    EXPECT_EQ(dlsym(lib, "_ZN15CGPSStatusParse5DvrTipEP8CDevBase"), nullptr);
    // So does its insertion rule.
    EXPECT_EQ(dlsym(lib, "_ZN15CGPSStatusParse19InsertAlarmStatusExEiR7CStringS1_RKS0_ii"), nullptr);
    // And the base list's upgrade detail and layout blocks.
    EXPECT_EQ(dlsym(lib, "_ZN15CGPSStatusParse27GetExternDataForUpgradeInfoEP12CVehicleBase"), nullptr);
    // A misspelt or outdated name gives null as well. If the parameters of GetLayoutStatus change,
    // the mangled name here has to change with them, or the check passes without testing anything.
    EXPECT_EQ(dlsym(lib, "_ZN15CGPSStatusParse15GetLayoutStatusEP8CDevBaseR7CStringS3_"), nullptr);
    // The formatters' inner forms stay inside.
    EXPECT_EQ(dlsym(lib, "_ZN7display14FormatDistanceEdii"), nullptr);
    // Functions in a namespace need hiding just as class members do; the namespace is part of the
    // mangled name.
    EXPECT_EQ(dlsym(lib, "_ZN10formattext8FamiliesERm"), nullptr);
}

// Only the members the registry's interface lists leave the library: no
// private helper, no copy of a standard-library template, nothing of the
// allocation or the user-setting store behind the exports.
TEST_F(BrenlowLibrary, ExportsNoHelperAndNoStandardLibraryCopy) {
    // dlsym can only answer for a name already known. Finding an export nobody expected takes the
    // full table, which is why the file itself is read.
    const std::vector<std::string> names = DefinedDynamicSymbols(BRENLOW_SO);
    // The checks in the loop all pass on an empty list, so a file that could not be read must stop
    // the test here.
    ASSERT_GT(names.size(), 20u);
    // A set, because overloads share one name once their parameters are cut off, and constructors
    // and destructors may appear as several symbols.
    std::set<std::string> members;
    // The trailing colons keep out a longer class name with the same beginning.
    const std::string cls = "CConfigPlenvoINI::";
    for (const std::string& n : names) {
        // With a start position of 0, rfind compares the beginning of the name only and gives 0 or
        // npos. A std:: type further on, in a parameter list, is thus allowed.
        EXPECT_NE(n.rfind("std::", 0), 0u) << n;
        // Virtual tables and type information read as, say, vtable for std::..., so the prefix
        // check above does not catch them.
        EXPECT_EQ(n.find(" for std::"), std::string::npos) << n;
        // From here on most checks look anywhere in the name. An exported function that merely
        // takes an Entry as a parameter fails too.
        EXPECT_EQ(n.find("CConfigPlenvoINI::Entry"), std::string::npos) << n;
        EXPECT_EQ(n.find("BrenlowAllocBytes"), std::string::npos) << n;
        EXPECT_EQ(n.find("UserSettingStore"), std::string::npos) << n;
        EXPECT_EQ(n.find("TestReload"), std::string::npos) << n;
        EXPECT_EQ(n.find("TestReset"), std::string::npos) << n;
        EXPECT_EQ(n.find("CMgrAppInfo::Deployment"), std::string::npos) << n;
        // This covers a nested type beginning with Impl in whatever class it sits, along with its
        // members, its virtual table and its type information.
        EXPECT_EQ(n.find("::Impl"), std::string::npos) << n;
        EXPECT_EQ(n.find("SafetyFunction"), std::string::npos) << n;
        EXPECT_EQ(n.find("TestForget"), std::string::npos) << n;
        EXPECT_EQ(n.find("HandleForTests"), std::string::npos) << n;
        // The same prefix test as for std::, written the other way round: npos means the name does
        // not begin with weburl::.
        EXPECT_EQ(n.rfind("weburl::", 0), std::string::npos) << n;
        EXPECT_EQ(n.find("SqlStatement"), std::string::npos) << n;
        EXPECT_EQ(n.find("CLocalDatabaseBase"), std::string::npos) << n;
        EXPECT_EQ(n.find("EscapeFolderPart"), std::string::npos) << n;
        EXPECT_EQ(n.find("SeedFileExclusive"), std::string::npos) << n;
        EXPECT_EQ(n.find("BrushCacheInstances"), std::string::npos) << n;
        // Keeps the part between the class prefix and the first parenthesis. In
        // CConfigPlenvoINI::ReadIniInt(int) the prefix takes 18 characters and the parenthesis is
        // at 28, so 10 are kept: ReadIniInt. A data member has no parenthesis; the count is then
        // huge, and substr stops at the end of the name.
        if (n.rfind(cls, 0) == 0) members.insert(n.substr(cls.size(), n.find('(') - cls.size()));
    }
    // The fixed names are followed by those from the table: CFG_GROUP turns each of its entries
    // into a quoted string and a comma, so a group added there is expected here without an edit.
    // The destructor is listed but no constructor, so exporting one fails the test.
    std::set<std::string> listed = {
        "~CConfigPlenvoINI", "Init", "ReadIniInt", "ReadIniStr", "WriteIniInt", "WriteIniStr", "ReadIniStrEx",
        "WriteIniStrEx", "UpdateIniInt", "UpdateIniStr", "IsCheckNumRange", "ReadMaxInt", "ReadMinInt",
        "ReadDefaultInt", "GetConfigInfo", "SaveINIToFile", "CheckKestroClientIni", "SetTreeAttentionCfg",
        "CheckPathExist", "InsertNewConfig", "InsertNewConfigEx", "InsertNewConfigPath",
#define CFG_GROUP(name) #name,
#include "Client/brenlow/config/ConfigTable.inc"
    };
    // Equality works both ways: a member exported without being listed fails, and so does a listed
    // one that is no longer exported.
    EXPECT_EQ(members, listed);
}

TEST_F(BrenlowLibrary, TheRegistryIsBuiltEmptyAtLoad) {
    // The symbol is the object itself and not a pointer to it, so the address from dlsym can be
    // passed on as the object.
    void* instance = dlsym(lib, "_ZN13CStaticObjectI16CConfigPlenvoINIE10m_InstanceE");
    // On this platform's C++ ABI a non-virtual member function takes the object as a hidden first
    // argument, so it can be called as a plain function with that argument spelled out. Nothing
    // checks these casts: a changed signature has to be followed here by hand.
    auto readInt = reinterpret_cast<int (*)(void*, int)>(dlsym(lib, "_ZN16CConfigPlenvoINI10ReadIniIntEi"));
    auto init = reinterpret_cast<void (*)(void*)>(dlsym(lib, "_ZN16CConfigPlenvoINI4InitEv"));
    // Calling through a null pointer would bring down the whole test program, so a failed lookup
    // ends the test first.
    ASSERT_TRUE(instance && readInt && init);
    // The object can already be used right after loading, and a setting that is not registered
    // reads as 0. This holds only as long as nothing has called Init on this loaded copy, so the
    // read must come before init.
    EXPECT_EQ(readInt(instance, 3), 0) << "nothing registered before Init";
    init(instance);
    // The same call on the same object now gives the default, so it is Init that registers the
    // setting.
    EXPECT_EQ(readInt(instance, 3), 6605) << "the directory port's default after Init";
}

TEST_F(BrenlowLibrary, TheSingletonAccessorIsExportedAndGivesTheLibrarysObject) {
    // GetInstance is a static member and takes no object, hence the empty parameter list.
    auto getInstance =
        reinterpret_cast<void* (*)()>(dlsym(lib, "_ZN13CStaticObjectI16CConfigPlenvoINIE11GetInstanceEv"));
    void* instance = dlsym(lib, "_ZN13CStaticObjectI16CConfigPlenvoINIE10m_InstanceE");
    auto readInt = reinterpret_cast<int (*)(void*, int)>(dlsym(lib, "_ZN16CConfigPlenvoINI10ReadIniIntEi"));
    auto init = reinterpret_cast<void (*)(void*)>(dlsym(lib, "_ZN16CConfigPlenvoINI4InitEv"));
    ASSERT_TRUE(getInstance && instance && readInt && init);
    void* got = getInstance();
    // A static member of a class template can end up with a copy in each module that uses it.
    // Equal addresses show that the accessor hands out the exported object and not a second one.
    EXPECT_EQ(got, instance);
    EXPECT_EQ(getInstance(), got);
    // The object the library itself works on: initialised through the
    // accessor, it answers through the instance.
    init(got);
    // Init went through the accessor's pointer and the read goes through the symbol's. Two
    // separate objects would give 0 here.
    EXPECT_EQ(readInt(instance, 3), 6605);
}

}  // namespace
