// The base's own texts (TCHAR: UTF-16 in the wide build, UTF-8 in the narrow
// one) as UTF-8, for the platform calls that take file names.
#pragma once
#include <string>

#include "platform/string.h"
#include "platform/wintypes.h"

// Null gives "".
inline std::string TcharToUtf8(LPCTSTR s) {
    if (!s) return {};
#ifdef UNICODE
    return Utf16ToUtf8(std::u16string_view(s, WcsLen(s)));
#else
    return s;
#endif
}
