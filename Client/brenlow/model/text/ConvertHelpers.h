// Conversions between the forms the servers, the INI files and the host's
// controls use. No state; any thread.
#pragma once
#include "Client/brenlow/brenlow_api.h"
#include "Client/brenlow/model/records/DevRecords.h"
#include "platform/cstring.h"
#include "platform/ui.h"
#include "platform/wintypes.h"

// dst = src with its text fields converted from UTF-8 to the ANSI code page,
// each cut on a whole character. The names at 36 and 106 are converted as
// one joined text; when the first runs into the second, the second holds
// the rest of the join. src and dst may be the same record.
BRENLOW_API void ChangeDevInfoFromUTF8ToAsic(_tagGPSDevInfo* dst, const _tagGPSDevInfo* src);
// The first number ends at a delimiter, every later one at "-" only; at
// most 1023 characters are read. Entries past the numbers found stay.
BRENLOW_API void SplitStringToInt(const WCHAR* text, const WCHAR* delimiters, ULONG* values, int count);
// Hex digits (blanks and line ends skipped) to bytes. *buf null: a new
// zero-terminated array freed by BRENLOW_Release; otherwise the caller's
// buffer of len bytes. 0 only when that buffer is too small.
BRENLOW_API int HexString2CharArr(const WCHAR* hex, unsigned char** buf, int& len);
// "RRGGBB" to a COLORREF; 0 unless six characters.
BRENLOW_API COLORREF FormatColorString2Int(const CString& colour);
// Decimal degrees to millionths, truncated toward zero (C-locale digits).
BRENLOW_API int FormatStrToInt(const WCHAR* text);
// 1 when the distance is 0 or under 60 per unit of time (time 0 counts 1).
BRENLOW_API int IsValidDistance(double distance, long time);
BRENLOW_API void FullComboBoxMarkerType(CComboBox& box);
