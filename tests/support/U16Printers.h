// GoogleTest printers for UTF-16 text: CString and std::u16string print as
// readable UTF-8 in u"..." (control characters and lone surrogates escaped),
// so a failed comparison of Chinese text shows the text itself.
// Include before any assertion on such values.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/cstring.h"
#include "platform/string.h"

namespace u16print {

inline void Print(std::u16string_view s, std::ostream* os) {
    std::string out = "u\"";
    for (size_t i = 0; i < s.size(); ++i) {
        char16_t c = s[i];
        bool pair = c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF;
        char esc[16];
        if (pair) {
            out += Utf16ToUtf8(s.substr(i, 2));
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            std::snprintf(esc, sizeof esc, "\\x%04X", static_cast<unsigned>(c));
            out += esc;
        } else if (c == u'"' || c == u'\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            std::snprintf(esc, sizeof esc, "\\x%02X", static_cast<unsigned>(c));
            out += esc;
        } else {
            out += Utf16ToUtf8(s.substr(i, 1));
        }
    }
    out += '"';
    *os << out;
}

}  // namespace u16print

inline void PrintTo(const CString& s, std::ostream* os) { u16print::Print(s.View(), os); }

namespace testing {
namespace internal {
template <>
class UniversalPrinter<std::u16string> {
public:
    static void Print(const std::u16string& s, std::ostream* os) { u16print::Print(s, os); }
};

// A u"..." literal compared with a CString prints as text, not as a pointer.
inline std::string FormatU16Pointer(const char16_t* s) {
    if (!s) return "NULL";
    std::ostringstream os;
    u16print::Print(std::u16string_view(s), &os);
    return os.str();
}
template <>
class FormatForComparison<const char16_t*, CString> {
public:
    static std::string Format(const char16_t* s) { return FormatU16Pointer(s); }
};
template <>
class FormatForComparison<char16_t*, CString> {
public:
    static std::string Format(const char16_t* s) { return FormatU16Pointer(s); }
};
}  // namespace internal
}  // namespace testing
