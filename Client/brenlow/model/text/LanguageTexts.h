// Texts not tied to one record: error codes, the interface's words for the
// tracked object (vehicles or people), names of alarm types without a
// level, a vehicle's name by device IDNO, and the registered-control test.
#pragma once
#include <cstdint>

#include "Client/brenlow/brenlow_api.h"
#include "platform/cstring.h"

#ifndef GUID_DEFINED
#define GUID_DEFINED
struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
static_assert(sizeof(GUID) == 16, "GUID is 16 bytes");
#endif

// Every code without its own text, zero and negatives included, gives 10534.
BRENLOW_API CString GETErrorString(int code);
BRENLOW_API CString IDIRErrorString(int code);
// Term types 1 to 17; any other type is empty.
BRENLOW_API CString GetLanguageStr(int type);
BRENLOW_API CString GetNotLevelAlarmTypeStr(int alarmType);
BRENLOW_API CString GetShowNameByDevIDNO(const char* devIdno);
BRENLOW_API CString ConvertGUID2Str(const GUID& guid);
// 1 when the class id (without braces) names an in-process server file that
// exists.
BRENLOW_API int OnIsRegistOCX(const WCHAR* clsid);
BRENLOW_API int OnIsRegistOCX(const GUID& guid);

namespace langtexts {
struct ErrorText {
    int code;
    int textId;
};
// The codes with their own text, ascending.
const ErrorText* ErrorTable(size_t& count);
}  // namespace langtexts
