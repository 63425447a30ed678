// Client forms of the server's vehicle, device and group records, held
// inside the model objects and handed to the host. They keep wide text and
// the long IDNOs; they are not wire records. Conversions from the server
// records are below.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "Client/brenlow/model/records/DevRecords.h"
#include "Client/brenlow/model/records/ServerFacts.h"
#include "platform/cstring.h"

// Long IDNO and name buffers: at most 95 bytes, the last byte always zero.
constexpr size_t kLongTextSize = 96;

// Copies `text` into a long buffer, at most 95 bytes, zero-filled behind.
// The cut may fall inside a multi-byte character.
inline void SetLongText(char (&dst)[kLongTextSize], std::string_view text) {
    rec::StoreField(reinterpret_cast<uint8_t*>(dst), kLongTextSize, text.data(), text.size());
}
inline std::string GetLongText(const char (&src)[kLongTextSize]) {
    return std::string(src, rec::FieldLen(src, kLongTextSize));
}

// Inside every device.
struct _tagGPSDeviceClient {
    int32_t nID = 0;
    char szVehiIDNO[kLongTextSize] = {};   // first part + continuation
    char szDevIDNO[kLongTextSize] = {};
    CString strTextR1;
    CString strChnList;                    // "1,2,3"
    CString strIoInList;
    CString strIoOutList;
    CString strTextR5;
    int32_t nCapability = 0;
    int32_t nDevType = 0;                  // 3 = DVS kind
    int32_t nDevIntA = 0;
    uint8_t cMainDev = 0;
    uint8_t cProtocol = 0;
    uint8_t cDevByteA = 0;
    uint8_t cDiskType = 0;
    uint8_t cFactoryType = 0;
    uint8_t cFactoryDevType = 0;
    int32_t nOnline = 0;
    uint8_t cProtocolVersion = 0;
    uint8_t cExtProtocol = 0;
    uint8_t cLoginType = 0;
    uint8_t cDevByteB = 0;
    uint16_t usChnClosedMask = 0;          // bit n = channel n
    uint16_t usChnPtzClosedMask = 0;

    std::string GetVehiIDNO() const { return GetLongText(szVehiIDNO); }
    std::string GetDevIDNO() const { return GetLongText(szDevIDNO); }
};

// Inside every vehicle.
struct _tagGPSDevInfoClient {
    static constexpr int kChnNames = 16;
    static constexpr int kIoInNames = 16;
    static constexpr int kSensors = 6;
    static constexpr int kTexts = 7;
    static constexpr int kInstallTexts = 10;

    int32_t nID = 0;
    char szVehiName[kLongTextSize] = {};   // UTF-8; the vehicle IDNO
    CString strVehiName;
    CString strPeopleName;                 // set only at run time
    int32_t nGroupID = 0;
    uint8_t cColorIndex = 0;
    uint8_t cIconType = 0;
    uint8_t cChnCount = 0;
    uint8_t cIoInCount = 0;
    uint8_t cSensorCount = 0;
    CString strChnName[kChnNames];
    CString strIoInName[kIoInNames];
    int32_t nSensorType[kSensors] = {};
    CString strSensorName[kSensors];
    uint8_t cFeeCheck = 0;
    uint8_t cServiceMonths = 0;
    uint8_t cFeeMonths = 0;
    int8_t cFeeDays = 0;
    int32_t nPayStartTime = 0;             // seconds since 1970
    uint8_t cUseStatus = 0;
    CString strText[kTexts];               // T1-T7
    int16_t sShortA = 0;
    int32_t nReserved = 0;
    CString strLinesOperation;
    int32_t nInstallFlag = 0;              // bits 0-4 gate the install pairs
    CString strInstall[kInstallTexts];

    std::string GetVehiName() const { return GetLongText(szVehiName); }
};

// Inside every group.
struct _tagGPSDEVGroupClient {
    int32_t nID = 0;
    CString strName;
    int32_t nParentID = 0;
    int32_t nLevel = 0;
};

// An empty vehicle client record: every number zero, every text empty.
void InitDevInfoClient(_tagGPSDevInfoClient* out);
// An empty device client record, both IDNO buffers zero-filled.
void InitDeviceClient(_tagGPSDeviceClient* out);

// Server vehicle record into a fresh client record. Texts are UTF-8, or the
// ANSI code page on old-level servers. Null pointers do nothing.
void ConvertDevInfo(const _tagGPSDevInfo* src, _tagGPSDevInfoClient* out, const RecordTextMode& mode);
void ConvertDevInfo(const _tagGPSDevInfo* src, _tagGPSDevInfoClient* out);

// Relation record into a fresh device client record; its texts are always
// UTF-8.
void ConvertDevRelation(const _tagGPSVehiDevRelation* src, _tagGPSDeviceClient* out);

// Server group record into a group client record.
void ConvertGroupInfo(const _tagGPSDEVGroup* src, _tagGPSDEVGroupClient* out, const RecordTextMode& mode);
void ConvertGroupInfo(const _tagGPSDEVGroup* src, _tagGPSDEVGroupClient* out);
