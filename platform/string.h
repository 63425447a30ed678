// Character-set conversions: UTF-8 <-> UTF-16 by our own exact code, and the
// process-wide "ANSI code page" (default CP936) through iconv.
#pragma once
#include <string>
#include <string_view>

#include "platform/export.h"
#include "platform/wintypes.h"

// Invalid UTF-8 (one U+FFFD for each maximal invalid subpart: overlong
// forms, encoded surrogates, values past U+10FFFF, cut sequences) and lone
// surrogates become U+FFFD.
WINPORT_API std::u16string Utf8ToUtf16(std::string_view in);
WINPORT_API std::string Utf16ToUtf8(std::u16string_view in);

// The ANSI code page is an iconv charset name; default "CP936". A name iconv
// does not know is ignored (the code page stays as it was).
WINPORT_API void SetAnsiCodePage(const char* iconvName);
WINPORT_API std::string GetAnsiCodePage();
// Characters the code page cannot hold become '?'; invalid input U+FFFD.
WINPORT_API std::u16string AnsiToUtf16(std::string_view in);
WINPORT_API std::string Utf16ToAnsi(std::u16string_view in);

// Length of a zero-terminated UTF-16 text.
inline size_t WcsLen(const WCHAR* s) {
    size_t n = 0;
    if (s)
        while (s[n]) ++n;
    return n;
}

// _wtoi/atoi, independent of the locale: leading blanks, an optional sign,
// digits up to the first other character; saturates at INT_MIN/INT_MAX.
// A null text gives 0.
WINPORT_API int Wtoi(const WCHAR* s);
WINPORT_API int Atoi(const char* s);
