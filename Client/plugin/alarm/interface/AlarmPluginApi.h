// The alarm plug-in interface: the records that cross between the host and
// an alarm plug-in, the two callbacks and the PA_ entry points, which each
// plug-in exports under these plain names. Records are byte arrays read and
// written through little-endian accessors; text is UTF-16.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Client/brenlow/model/records/GPSRecords.h"
#include "Client/brenlow/model/records/RecordBytes.h"
#include "platform/file.h"
#include "platform/wintypes.h"

// Filled by PA_FormatAlarmString: the alarm's name and whether its type was
// an end code (-1 set by the host stays -1).
struct AlarmNameOut {
    static constexpr size_t kNameChars = 260;
    WCHAR name[kNameChars];  //   0
    uint8_t isEnd[4];        // 520 int32

    static constexpr size_t kSize = 524;
    int32_t GetIsEnd() const { return rec::LoadLeI32(isEnd); }
    void SetIsEnd(int32_t v) { rec::StoreLe32(isEnd, static_cast<uint32_t>(v)); }
};

// Handed to FUNAlarmLinkCB, one per linkable alarm type.
struct AlarmLinkRecord {
    static constexpr size_t kNameChars = 260;
    WCHAR name[kNameChars];   //   0
    uint8_t code[4];          // 520 int32 start code
    _tagGPSAlarmInfo alarm;   // 524 zero but its alarm type

    static constexpr size_t kSize = 1240;
    int32_t GetCode() const { return rec::LoadLeI32(code); }
    void SetCode(int32_t v) { rec::StoreLe32(code, static_cast<uint32_t>(v)); }
};

// Handed to FUNAlarmShieldCB and filled by PA_FindAlarmShield.
struct AlarmShieldRecord {
    static constexpr size_t kNameChars = 63;
    uint8_t type[4];          //   0 int32 start code
    uint8_t endType[4];       //   4 int32, -1 none
    WCHAR name[kNameChars];   //   8
    uint8_t flags[2];         // 134 bit 0: no-link-marked

    static constexpr size_t kSize = 136;
    int32_t GetType() const { return rec::LoadLeI32(type); }
    void SetType(int32_t v) { rec::StoreLe32(type, static_cast<uint32_t>(v)); }
    int32_t GetEndType() const { return rec::LoadLeI32(endType); }
    void SetEndType(int32_t v) { rec::StoreLe32(endType, static_cast<uint32_t>(v)); }
    uint16_t GetFlags() const { return rec::LoadLe16(flags); }
    void SetFlags(uint16_t v) { rec::StoreLe16(flags, v); }
};

static_assert(sizeof(WCHAR) == 2, "UTF-16 units");
static_assert(sizeof(AlarmNameOut) == AlarmNameOut::kSize, "AlarmNameOut size");
static_assert(offsetof(AlarmNameOut, isEnd) == 520, "AlarmNameOut.isEnd");
static_assert(sizeof(AlarmLinkRecord) == AlarmLinkRecord::kSize, "AlarmLinkRecord size");
static_assert(offsetof(AlarmLinkRecord, code) == 520, "AlarmLinkRecord.code");
static_assert(offsetof(AlarmLinkRecord, alarm) == 524, "AlarmLinkRecord.alarm");
static_assert(sizeof(AlarmShieldRecord) == AlarmShieldRecord::kSize, "AlarmShieldRecord size");
static_assert(offsetof(AlarmShieldRecord, endType) == 4, "AlarmShieldRecord.endType");
static_assert(offsetof(AlarmShieldRecord, name) == 8, "AlarmShieldRecord.name");
static_assert(offsetof(AlarmShieldRecord, flags) == 134, "AlarmShieldRecord.flags");
static_assert(sizeof(_tagGPSAlarmInfo) == 716 && sizeof(_GPSVehicleAlarm) == 748, "alarm records");

struct _tagAlarmBaseAction;

// The host's user value comes back unchanged; pointer-sized.
typedef void (*FUNAlarmLinkCB)(void* user, AlarmLinkRecord* record);
typedef void (*FUNAlarmShieldCB)(AlarmShieldRecord* record, void* user);

// The entry points, as the host binds them by name.
extern "C" {
typedef int (*PFN_PA_SetModule)(HMODULE module);
typedef int (*PFN_PA_SetLangPath)(const WCHAR* fileName);
typedef int (*PFN_PA_Initialize)();
typedef int (*PFN_PA_UnInitialize)();
typedef int (*PFN_PA_SendMsg)(int32_t a, int32_t b, int32_t c);
typedef int (*PFN_PA_IsShowAlarm)(const _tagGPSAlarmInfo* alarm);
typedef int (*PFN_PA_FormatAlarmString)(const _tagGPSAlarmInfo* alarm, int devId, AlarmNameOut* name,
                                        WCHAR* detail, int detailLen);
typedef int (*PFN_PA_GetAlarmHandle)(const _GPSVehicleAlarm* alarm);
typedef int (*PFN_PA_AnalyMultiAlarm)(const _GPSVehicleAlarm* first, const _GPSVehicleAlarm* second,
                                      const _GPSVehicleAlarm** chosen);
typedef int (*PFN_PA_GetAlarmLinkInfo)(int vehiId, void* user, FUNAlarmLinkCB cb);
typedef int (*PFN_PA_GetAlarmShield)(void* user, FUNAlarmShieldCB cb);
typedef int (*PFN_PA_FindAlarmShield)(int type, AlarmShieldRecord* record);
typedef int (*PFN_PA_SetAlarmActionFilePath)(const WCHAR* path);
typedef int (*PFN_PA_GetDevAction)(_tagAlarmBaseAction* row);
typedef int (*PFN_PA_SetDevAction)(int count, _tagAlarmBaseAction* rows);
typedef int (*PFN_PA_GetDefultAction)(_tagAlarmBaseAction* row);
typedef int (*PFN_PA_SetDefultAction)(_tagAlarmBaseAction* row);
typedef int (*PFN_PA_UpdateAction)(_tagAlarmBaseAction* row);

int PA_SetModule(HMODULE module);
int PA_SetLangPath(const WCHAR* fileName);
int PA_Initialize();
int PA_UnInitialize();
int PA_SendMsg(int32_t a, int32_t b, int32_t c);
int PA_IsShowAlarm(const _tagGPSAlarmInfo* alarm);
int PA_FormatAlarmString(const _tagGPSAlarmInfo* alarm, int devId, AlarmNameOut* name, WCHAR* detail,
                         int detailLen);
int PA_GetAlarmHandle(const _GPSVehicleAlarm* alarm);
int PA_AnalyMultiAlarm(const _GPSVehicleAlarm* first, const _GPSVehicleAlarm* second,
                       const _GPSVehicleAlarm** chosen);
int PA_GetAlarmLinkInfo(int vehiId, void* user, FUNAlarmLinkCB cb);
int PA_GetAlarmShield(void* user, FUNAlarmShieldCB cb);
int PA_FindAlarmShield(int type, AlarmShieldRecord* record);
int PA_SetAlarmActionFilePath(const WCHAR* path);
int PA_GetDevAction(_tagAlarmBaseAction* row);
int PA_SetDevAction(int count, _tagAlarmBaseAction* rows);
int PA_GetDefultAction(_tagAlarmBaseAction* row);
int PA_SetDefultAction(_tagAlarmBaseAction* row);
int PA_UpdateAction(_tagAlarmBaseAction* row);
}

// The 18 names of the standard plug-in (the custom one lacks
// PA_AnalyMultiAlarm).
inline constexpr const char* kAlarmPluginNames[] = {
    "PA_SetModule",       "PA_SetLangPath",      "PA_Initialize",           "PA_UnInitialize",
    "PA_SendMsg",         "PA_IsShowAlarm",      "PA_FormatAlarmString",    "PA_GetAlarmHandle",
    "PA_AnalyMultiAlarm", "PA_GetAlarmLinkInfo", "PA_GetAlarmShield",       "PA_FindAlarmShield",
    "PA_SetAlarmActionFilePath", "PA_GetDevAction", "PA_SetDevAction",   "PA_GetDefultAction",
    "PA_SetDefultAction", "PA_UpdateAction"};
