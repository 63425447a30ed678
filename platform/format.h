// printf-style formatting with MSVC's rules, type-checked: every argument
// carries its own type, so a wrong conversion letter can neither read past
// the arguments nor misread a string; a mismatch is reported, not guessed.
//
// Wide formats (char16_t) follow MSVC's wide printf: %s and %ls/%ws take a
// wide string, %S and %hs a narrow one, %c a wide and %C/%hc a narrow
// character. Narrow formats: %s narrow, %S wide. Since the argument's type is
// known, a narrow string given to a wide conversion (or the reverse) is
// converted through the ANSI code page instead of being misread.
// Numbers never depend on the process locale.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/export.h"

namespace fmt_detail {

enum class ArgKind : uint8_t { None, Int, UInt, Double, NarrowStr, WideStr, Pointer };

struct FormatArg {
    ArgKind kind = ArgKind::None;
    uint8_t bytes = 0;  // width of an integer argument's own type
    uint8_t charType = 0;  // 1: char, 2: char16_t (for %c)
    union {
        uint64_t bits;  // integers, sign- or zero-extended from their own width
        double d;
        const char* s;
        const char16_t* w;
        const void* p;
    };
    size_t len = 0;  // string length in units; SIZE_MAX: zero-terminated
    FormatArg() : bits(0) {}
};

constexpr size_t kTerminated = SIZE_MAX;

template <class T, class = void>
struct HasGetString : std::false_type {};
template <class T>
struct HasGetString<T, std::void_t<decltype(std::declval<const T&>().GetString()),
                                   decltype(std::declval<const T&>().GetLength())>> : std::true_type {};

template <class T>
FormatArg MakeArg(const T& v) {
    using D = std::decay_t<const T>;  // keeps the const of array elements
    FormatArg a;
    if constexpr (std::is_enum_v<D>) {
        return MakeArg(static_cast<std::underlying_type_t<D>>(v));
    } else if constexpr (std::is_same_v<D, bool>) {
        a.kind = ArgKind::Int;
        a.bytes = 4;
        a.bits = v ? 1 : 0;
    } else if constexpr (std::is_integral_v<D>) {
        if constexpr (std::is_same_v<D, char>) a.charType = 1;
        if constexpr (std::is_same_v<D, char16_t>) a.charType = 2;
        a.kind = std::is_signed_v<D> ? ArgKind::Int : ArgKind::UInt;
        a.bytes = sizeof(D);
        if constexpr (std::is_signed_v<D>)
            a.bits = static_cast<uint64_t>(static_cast<int64_t>(v));
        else
            a.bits = static_cast<uint64_t>(v);
    } else if constexpr (std::is_floating_point_v<D>) {
        a.kind = ArgKind::Double;
        a.d = static_cast<double>(v);
    } else if constexpr (std::is_same_v<D, const char*> || std::is_same_v<D, char*> ||
                         std::is_same_v<D, const unsigned char*> || std::is_same_v<D, unsigned char*> ||
                         std::is_same_v<D, const signed char*> || std::is_same_v<D, signed char*>) {
        a.kind = ArgKind::NarrowStr;
        a.s = reinterpret_cast<const char*>(static_cast<D>(v));
        a.len = kTerminated;
    } else if constexpr (std::is_same_v<D, const char16_t*> || std::is_same_v<D, char16_t*>) {
        a.kind = ArgKind::WideStr;
        a.w = static_cast<D>(v);
        a.len = kTerminated;
    } else if constexpr (std::is_same_v<D, std::string> || std::is_same_v<D, std::string_view>) {
        a.kind = ArgKind::NarrowStr;
        a.s = v.data();
        a.len = v.size();
    } else if constexpr (std::is_same_v<D, std::u16string> || std::is_same_v<D, std::u16string_view>) {
        a.kind = ArgKind::WideStr;
        a.w = v.data();
        a.len = v.size();
    } else if constexpr (HasGetString<D>::value) {
        using R = std::decay_t<decltype(v.GetString())>;
        static_assert(std::is_same_v<R, const char16_t*> || std::is_same_v<R, const char*>,
                      "string class argument must yield a narrow or wide text");
        if constexpr (std::is_same_v<R, const char16_t*>) {
            a.kind = ArgKind::WideStr;
            a.w = v.GetString();
        } else {
            a.kind = ArgKind::NarrowStr;
            a.s = v.GetString();
        }
        a.len = static_cast<size_t>(v.GetLength());
    } else if constexpr (std::is_null_pointer_v<D>) {
        a.kind = ArgKind::Pointer;
        a.p = nullptr;
    } else if constexpr (std::is_pointer_v<D>) {
        a.kind = ArgKind::Pointer;
        a.p = reinterpret_cast<const void*>(v);
    } else {
        static_assert(sizeof(D) == 0, "type cannot be a format argument");
    }
    return a;
}

}  // namespace fmt_detail

// Appends the formatted text to out. Returns false when the format asked for
// an argument that is missing or of another kind (that conversion then writes
// nothing) or contains an incomplete or unknown conversion (written as is);
// the rest of the text is still produced.
WINPORT_API bool FormatAppendArgs(std::u16string& out, const char16_t* format, const fmt_detail::FormatArg* args,
                                  size_t count);
WINPORT_API bool FormatAppendArgs(std::string& out, const char* format, const fmt_detail::FormatArg* args,
                                  size_t count);

template <class Ch, class... A>
bool FormatAppend(std::basic_string<Ch>& out, const Ch* format, const A&... args) {
    const fmt_detail::FormatArg list[] = {fmt_detail::MakeArg(args)..., fmt_detail::FormatArg()};
    return FormatAppendArgs(out, format, list, sizeof...(A));
}

template <class... A>
std::u16string FormatW(const char16_t* format, const A&... args) {
    std::u16string s;
    FormatAppend(s, format, args...);
    return s;
}

template <class... A>
std::string FormatA(const char* format, const A&... args) {
    std::string s;
    FormatAppend(s, format, args...);
    return s;
}
