// Display texts of raw record values: list joins, units, headings,
// coordinates, times, durations, sizes, record-file kinds and preview keys.
// Stateless; they read the settings registry and the language table. Every
// number goes through the project's formatter, never the process locale.
#pragma once
#include <cstdint>

#include "Client/brenlow/model/records/GPSTime.h"
#include "Client/brenlow/model/records/PreviewParam.h"
#include "Client/brenlow/brenlow_api.h"
#include "platform/cstring.h"
#include "platform/time.h"

// Lists and tool-tip fragments.
// Appends sep unless text is empty or already ends with it.
BRENLOW_API void AddSeparator(CString& text, const CString& sep);
// An empty item changes nothing; otherwise separator, then item.
BRENLOW_API void AddStringStatus(CString& text, const CString& item, const CString& sep);
BRENLOW_API void FormatProStatus(CString& text, const CString& label, const CString& value);
BRENLOW_API void FormatProStatus(CString& text, const CString& label);
BRENLOW_API void FormatProStatusEx(CString& text, const CString& label, const CString& value);
// "%1".."%9" take that argument (nothing when it is missing); any other "%"
// is copied. A null pattern gives an empty text.
BRENLOW_API CString FormatStringInt(const WCHAR* pattern, int n);
BRENLOW_API CString FormatStringInt2(const WCHAR* pattern, int a, int b);

// Units (setting 512 chooses kilometres, miles or nautical miles).
BRENLOW_API CString FormatLiCheng2String(double km, int withUnit);
BRENLOW_API CString FormatSpeedToString(float kmh);
BRENLOW_API CString FormatYouliang2String(unsigned int& fuel, int whole);
BRENLOW_API int GetGpsDirection(int degrees);
BRENLOW_API CString FormatGpsDirection(int degrees);
BRENLOW_API CString GetFileSize(unsigned int bytes);
BRENLOW_API CString GetFlowTotalStr(unsigned int kb);

// Coordinates in millionths of a degree.
BRENLOW_API CString GetLang(int& v);
BRENLOW_API CString GetLat(int& v);
BRENLOW_API double GetDoubleLang(int& v);
BRENLOW_API double GetDoubleLat(int& v);
BRENLOW_API CString GetLangType(int lng);
BRENLOW_API CString GetLatType(int lat);
BRENLOW_API CString FormatGPSToStrEx(int lng, int lat);

// Times.
BRENLOW_API SYSTEMTIME Vonvert2SystemTime(const _tagGPSTime& time);
// 1, 0 or -1 by year, month, day, hour, minute, second in turn.
BRENLOW_API int CompareGPSTimeEx(const _tagGPSTime& a, const _tagGPSTime& b);
BRENLOW_API CString FormatGpsTime(const _tagGPSTime& time);
BRENLOW_API CString FormatGpsTimeNotYear(const _tagGPSTime& time);
BRENLOW_API CString FormatSystemTime(const SYSTEMTIME& st);
BRENLOW_API CString FormatSystemTimeEx(const SYSTEMTIME& st, int flag);
// Time of day of a second count, taken into 0..86399 by the true modulo.
BRENLOW_API CString FormatSecond(int seconds);
BRENLOW_API CString FormatSecondEx(unsigned int seconds);
BRENLOW_API CString FormatSecondEx(unsigned int seconds, const WCHAR* unused);

// Record files and preview keys.
BRENLOW_API CString GetFileType(int fileType);
BRENLOW_API int IsRecFileAlarmStatus(int fileType, int alarmMask, int checkSetting);
BRENLOW_API CString GetVRKey(int a, int b, int c);
BRENLOW_API CString GetVRKey(const _tagPreviewParam_S& param);
BRENLOW_API CString GetFileName(const CString& path);

namespace display {
// The text ids and divisor of one unit setting; null for an unknown one.
struct UnitTexts {
    double divisor;
    int distanceId;
    int speedId;
};
const UnitTexts* FindUnit(int unitSetting);
// The two unit formatters with the unit setting given.
CString FormatDistance(double km, int withUnit, int unitSetting);
CString FormatSpeed(float kmh, int unitSetting);
// Sector 0..7 shown for a heading, with calibration on or off.
int DirectionSector(int degrees, bool calibrate);
}  // namespace display
