/*
 * Formats text printf-style from an array of typed arguments instead of a C argument list, for
 * narrow and UTF-16 output alike. FormatImpl walks the format, fills a Spec for each conversion,
 * takes the next argument and hands both to a helper that appends to the output. Because an
 * argument carries its own kind and size, it can be converted or refused rather than misread. A
 * mismatch or missing argument makes the result false, yet the walk goes on, so the output holds
 * whatever could be formatted.
 */
#include "platform/format.h"

#include <locale.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/string.h"

using fmt_detail::ArgKind;
using fmt_detail::FormatArg;

namespace {

// Field widths and precisions beyond this are cut; no text needs them and an
// absurd width in a format must not exhaust memory.
constexpr int kMaxField = 1000000;

enum class Len { None, hh, h, l, ll, L, I64, I32, I, w, z, j, t };

// One parsed conversion. A negative width given by '*' is stored as left plus a positive width, so
// width stays at or above zero.
struct Spec {
    bool left = false, plus = false, space = false, alt = false, zero = false;
    int width = 0;
    int prec = -1;  // -1: none
    Len len = Len::None;
    char conv = 0;
};

// Made once and kept for the life of the process; floating-point output uses it so that the
// decimal point is '.' in any process locale.
locale_t CLocale() {
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

template <class Ch>
void AppendAscii(std::basic_string<Ch>& out, const char* s, size_t n) {
    if constexpr (std::is_same_v<Ch, char>) {
        out.append(s, n);
    } else {
        size_t at = out.size();
        out.resize(at + n);
        for (size_t i = 0; i < n; ++i) out[at + i] = static_cast<Ch>(static_cast<unsigned char>(s[i]));
    }
}

template <class Ch>
void Pad(std::basic_string<Ch>& out, int n, Ch c) {
    if (n > 0) out.append(static_cast<size_t>(n), c);
}

// A field body (already in the output's character type) padded to the width.
template <class Ch>
void EmitPadded(std::basic_string<Ch>& out, const Spec& sp, const Ch* body, size_t n, bool zeroPad) {
    int fill = sp.width > static_cast<int>(n) ? sp.width - static_cast<int>(n) : 0;
    if (!sp.left) Pad(out, fill, static_cast<Ch>(zeroPad ? '0' : ' '));
    out.append(body, n);
    if (sp.left) Pad(out, fill, static_cast<Ch>(' '));
}

// Bits the length modifier asks for; a wider argument keeps its own width
// unless h/hh asked for less explicitly.
int EffectiveBits(Len len, const FormatArg& a) {
    int bits;
    switch (len) {
        // Returned at once, so even a wider argument is cut: %hd with 70000 prints 4464.
        case Len::hh: return 8;
        case Len::h: return 16;
        case Len::ll: case Len::I64: case Len::j: case Len::L: case Len::I: case Len::z: case Len::t:
            bits = 64;
            break;
        // Covers no modifier, l, w and I32: 32 bits, as long has on Windows. A 64-bit argument
        // still prints whole.
        default:
            bits = 32;
            break;
    }
    int own = a.bytes * 8;
    return own > bits ? own : bits;
}

// The argument as integer bits for an integer conversion; false on mismatch.
bool IntegerBits(const FormatArg& a, uint64_t& bits, FormatArg& widened) {
    widened = a;
    switch (a.kind) {
        case ArgKind::Int:
        case ArgKind::UInt:
            bits = a.bits;
            return true;
        case ArgKind::Double: {
            // A double given to %d prints its integer part.
            double d = a.d;
            int64_t v = 0;
            // Converting a NaN or an out-of-range double to an integer is undefined in C++, so
            // these cases are settled before the cast: NaN gives 0 and the rest stop at the
            // nearest limit.
            if (std::isnan(d)) v = 0;
            else if (d >= 9223372036854775807.0) v = INT64_MAX;
            else if (d <= -9223372036854775808.0) v = INT64_MIN;
            else v = static_cast<int64_t>(d);
            bits = static_cast<uint64_t>(v);
            widened.bytes = 8;
            return true;
        }
        case ArgKind::Pointer:
            bits = reinterpret_cast<uintptr_t>(a.p);
            widened.bytes = sizeof(void*);
            return true;
        default:
            return false;
    }
}

// Writes fill, sign or prefix, zeros, then digits. For %+06d with 42, two digits and '+' make a
// total of 3, so three zeros are added and the text is "+00042".
template <class Ch>
void EmitInteger(std::basic_string<Ch>& out, const Spec& sp, const FormatArg& a, uint64_t raw) {
    int bits = EffectiveBits(sp.len, a);
    uint64_t mask = bits >= 64 ? ~0ull : ((1ull << bits) - 1);
    uint64_t v = raw & mask;
    bool isSigned = sp.conv == 'd' || sp.conv == 'i';
    bool neg = false;
    // For %hhd with 200 the low byte is 0xC8; its top bit is set, so it extends to -56.
    if (isSigned && bits < 64 && (v >> (bits - 1)) & 1) v |= ~mask;  // sign-extend
    if (isSigned && static_cast<int64_t>(v) < 0) {
        neg = true;
        // Negating in unsigned arithmetic also works for INT64_MIN, whose magnitude does not fit
        // in int64_t.
        v = 0 - v;
    }
    unsigned base = 10;
    const char* digitsSet = "0123456789abcdef";
    if (sp.conv == 'o') base = 8;
    else if (sp.conv == 'x') base = 16;
    else if (sp.conv == 'X') { base = 16; digitsSet = "0123456789ABCDEF"; }

    char digits[72];
    int nd = 0;
    // Digits come out lowest first and are written backwards below. Zero yields none here; the
    // minimum of one digit then supplies its "0" as padding. Even 64 bits in octal need just 22
    // places.
    for (uint64_t t = v; t; t /= base) digits[nd++] = digitsSet[t % base];
    int minDigits = sp.prec >= 0 ? sp.prec : 1;
    // %#o asks for a leading zero unless the precision already brings one: 8 has digits "10", so
    // the minimum becomes 3 and gives "010".
    if (sp.conv == 'o' && sp.alt && (nd == 0 || minDigits <= nd)) minDigits = nd + 1;  // leading 0
    // Zero with precision 0 prints no digits, except under %#o, which keeps its "0".
    if (v == 0 && sp.prec == 0 && !(sp.conv == 'o' && sp.alt)) minDigits = 0;

    char prefix[3];
    int np = 0;
    if (isSigned) {
        if (neg) prefix[np++] = '-';
        else if (sp.plus) prefix[np++] = '+';
        else if (sp.space) prefix[np++] = ' ';
    } else if (sp.alt && base == 16 && v != 0) {
        prefix[np++] = '0';
        prefix[np++] = sp.conv;
    }
    int zeros = minDigits > nd ? minDigits - nd : 0;
    int total = np + zeros + nd;
    // The zero flag yields to '-' and to a precision. The width is filled through zeros, so they
    // land between the sign and the digits.
    if (sp.zero && !sp.left && sp.prec < 0 && sp.width > total) {
        zeros += sp.width - total;
        total = sp.width;
    }
    int fill = sp.width > total ? sp.width - total : 0;
    if (!sp.left) Pad(out, fill, static_cast<Ch>(' '));
    AppendAscii(out, prefix, static_cast<size_t>(np));
    Pad(out, zeros, static_cast<Ch>('0'));
    for (int i = nd - 1; i >= 0; --i) out.push_back(static_cast<Ch>(digits[i]));
    if (sp.left) Pad(out, fill, static_cast<Ch>(' '));
}

template <class Ch>
void EmitDouble(std::basic_string<Ch>& out, const Spec& sp, double d) {
    char f[32];
    int k = 0;
    f[k++] = '%';
    if (sp.left) f[k++] = '-';
    if (sp.plus) f[k++] = '+';
    if (sp.space) f[k++] = ' ';
    if (sp.alt) f[k++] = '#';
    if (sp.zero) f[k++] = '0';
    f[k++] = '*';
    f[k++] = '.';
    f[k++] = '*';
    f[k++] = sp.conv;
    f[k] = 0;
    int prec = sp.prec >= 0 ? sp.prec : 6;
    char stackBuf[512];
    // uselocale changes just the calling thread; every way out below must put the old locale back.
    locale_t old = uselocale(CLocale());
    int n = std::snprintf(stackBuf, sizeof stackBuf, f, sp.width, prec, d);
    // snprintf returns the length it needed, so a long result such as %.600f of 1.0, 602
    // characters, is made again in a buffer of the right size.
    if (n >= static_cast<int>(sizeof stackBuf)) {
        std::vector<char> big(static_cast<size_t>(n) + 1);
        std::snprintf(big.data(), big.size(), f, sp.width, prec, d);
        uselocale(old);
        AppendAscii(out, big.data(), static_cast<size_t>(n));
        return;
    }
    uselocale(old);
    if (n > 0) AppendAscii(out, stackBuf, static_cast<size_t>(n));
}

// Text of a string argument in the output's character type.
template <class Ch>
std::basic_string_view<Ch> StringOf(const FormatArg& a, std::basic_string<Ch>& scratch) {
    // The returned view points into the argument's text, a constant or scratch, so the caller must
    // keep scratch alive while it uses the view.
    static const char kNullN[] = "(null)";
    static const char16_t kNullW[] = u"(null)";
    if (a.kind == ArgKind::NarrowStr) {
        std::string_view v = a.s ? (a.len == fmt_detail::kTerminated ? std::string_view(a.s)
                                                                     : std::string_view(a.s, a.len))
                                 : std::string_view(kNullN);
        if constexpr (std::is_same_v<Ch, char>) {
            return v;
        } else {
            scratch = a.s ? AnsiToUtf16(v) : std::u16string(kNullW);
            return scratch;
        }
    }
    std::u16string_view v = a.w ? (a.len == fmt_detail::kTerminated ? std::u16string_view(a.w, WcsLen(a.w))
                                                                     : std::u16string_view(a.w, a.len))
                                : std::u16string_view(kNullW);
    if constexpr (std::is_same_v<Ch, char16_t>) {
        return v;
    } else {
        scratch = a.w ? Utf16ToAnsi(v) : std::string(kNullN);
        return scratch;
    }
}

template <class Ch>
bool FormatImpl(std::basic_string<Ch>& out, const Ch* fmt, const FormatArg* args, size_t count) {
    constexpr bool kWideOut = std::is_same_v<Ch, char16_t>;
    if (!fmt) return false;
    bool ok = true;
    size_t next = 0;
    const Ch* p = fmt;
    // Arguments go in order, each '*' taking one before the value: %*.*f uses three. One of the
    // wrong kind is still used up, so later conversions keep their places.
    auto takeArg = [&](const FormatArg*& a) {
        if (next < count) {
            a = &args[next++];
            return true;
        }
        a = nullptr;
        return false;
    };
    while (*p) {
        if (*p != '%') {
            const Ch* q = p;
            while (*q && *q != '%') ++q;
            out.append(p, static_cast<size_t>(q - p));
            p = q;
            continue;
        }
        // Kept so that a specification that cannot be read is copied out as written.
        const Ch* start = p++;
        if (*p == '%') {
            out.push_back(static_cast<Ch>('%'));
            ++p;
            continue;
        }
        Spec sp;
        for (;; ++p) {
            if (*p == '-') sp.left = true;
            else if (*p == '+') sp.plus = true;
            else if (*p == ' ') sp.space = true;
            else if (*p == '#') sp.alt = true;
            else if (*p == '0') sp.zero = true;
            else break;
        }
        if (*p == '*') {
            ++p;
            const FormatArg* a;
            uint64_t bits;
            FormatArg wa;
            if (takeArg(a) && (a->kind == ArgKind::Int || a->kind == ArgKind::UInt) && IntegerBits(*a, bits, wa)) {
                int64_t w = static_cast<int64_t>(bits);
                // Arguments narrower than 8 bytes are read as signed 32-bit, so -8 is seen as
                // negative whatever fills the upper bits; it then means left-aligned in width 8.
                if (a->bytes < 8) w = static_cast<int32_t>(bits);
                if (w < 0) {
                    sp.left = true;
                    w = w == INT64_MIN ? kMaxField : -w;
                }
                sp.width = static_cast<int>(w > kMaxField ? kMaxField : w);
            } else {
                ok = false;
            }
        } else {
            while (*p >= '0' && *p <= '9') {
                // The test before the multiplication keeps the value below ten million, so a long
                // run of digits cannot overflow int; the run is still read to its end.
                if (sp.width < kMaxField) sp.width = sp.width * 10 + (*p - '0');
                ++p;
            }
            if (sp.width > kMaxField) sp.width = kMaxField;
        }
        if (*p == '.') {
            ++p;
            sp.prec = 0;
            if (*p == '*') {
                ++p;
                const FormatArg* a;
                if (takeArg(a) && (a->kind == ArgKind::Int || a->kind == ArgKind::UInt)) {
                    int64_t v = static_cast<int64_t>(a->bits);
                    if (a->bytes < 8) v = static_cast<int32_t>(a->bits);
                    // A negative precision from '*' counts as none given.
                    sp.prec = v < 0 ? -1 : static_cast<int>(v > kMaxField ? kMaxField : v);
                } else {
                    ok = false;
                }
            } else {
                while (*p >= '0' && *p <= '9') {
                    if (sp.prec < kMaxField) sp.prec = sp.prec * 10 + (*p - '0');
                    ++p;
                }
                if (sp.prec > kMaxField) sp.prec = kMaxField;
            }
        }
        switch (*p) {
            case 'h':
                ++p;
                if (*p == 'h') { sp.len = Len::hh; ++p; } else sp.len = Len::h;
                break;
            case 'l':
                ++p;
                if (*p == 'l') { sp.len = Len::ll; ++p; } else sp.len = Len::l;
                break;
            case 'L': ++p; sp.len = Len::L; break;
            case 'w': ++p; sp.len = Len::w; break;
            case 'z': ++p; sp.len = Len::z; break;
            case 'j': ++p; sp.len = Len::j; break;
            case 't': ++p; sp.len = Len::t; break;
            case 'q': ++p; sp.len = Len::ll; break;
            case 'I':
                // MSVC's I64 and I32; p[2] is read after p[1] has matched, so the look-ahead stops
                // at the terminator.
                if (p[1] == '6' && p[2] == '4') { sp.len = Len::I64; p += 3; }
                else if (p[1] == '3' && p[2] == '2') { sp.len = Len::I32; p += 3; }
                else { sp.len = Len::I; ++p; }
                break;
            default:
                break;
        }
        Ch c = *p;
        if (c == 0 || c > 0x7F) {  // incomplete or unknown: written as it stands
            // p stays on this character: a zero ends the loop, and another one is copied as
            // ordinary text in the next round.
            out.append(start, static_cast<size_t>(p - start));
            ok = false;
            continue;
        }
        sp.conv = static_cast<char>(c);
        ++p;
        const FormatArg* a = nullptr;
        switch (sp.conv) {
            case 'd': case 'i': case 'u': case 'o': case 'x': case 'X': {
                uint64_t bits;
                FormatArg wa;
                if (takeArg(a) && IntegerBits(*a, bits, wa)) EmitInteger(out, sp, wa, bits);
                else ok = false;
                break;
            }
            case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A': {
                if (!takeArg(a)) { ok = false; break; }
                if (a->kind == ArgKind::Double) {
                    EmitDouble(out, sp, a->d);
                } else if (a->kind == ArgKind::Int) {
                    // Signed values pass through int64_t; the raw 64 bits of -1 would otherwise
                    // become about 1.8e19.
                    EmitDouble(out, sp, static_cast<double>(static_cast<int64_t>(a->bits)));
                } else if (a->kind == ArgKind::UInt) {
                    EmitDouble(out, sp, static_cast<double>(a->bits));
                } else {
                    ok = false;
                }
                break;
            }
            case 'c': case 'C': {
                if (!takeArg(a) || (a->kind != ArgKind::Int && a->kind != ArgKind::UInt)) { ok = false; break; }
                bool wideChar;
                // An argument of a character type decides by itself, with 2 meaning wide.
                // Otherwise l or w asks for wide and h for narrow, and without them c follows the
                // output type and C the opposite one.
                if (a->charType) wideChar = a->charType == 2;
                else if (sp.len == Len::l || sp.len == Len::w) wideChar = true;
                else if (sp.len == Len::h) wideChar = false;
                else wideChar = (sp.conv == 'c') == kWideOut;
                Ch body[8];
                size_t n = 0;
                if (wideChar) {
                    char16_t wc = static_cast<char16_t>(a->bits & 0xFFFF);
                    if constexpr (kWideOut) {
                        body[n++] = wc;
                    } else {
                        std::string s = Utf16ToAnsi(std::u16string_view(&wc, 1));
                        for (char b : s) if (n < 8) body[n++] = b;
                    }
                } else {
                    char b = static_cast<char>(a->bits & 0xFF);
                    if constexpr (kWideOut) {
                        std::u16string s = AnsiToUtf16(std::string_view(&b, 1));
                        for (char16_t u : s) if (n < 8) body[n++] = u;
                    } else {
                        body[n++] = b;
                    }
                }
                EmitPadded(out, sp, body, n, sp.zero && !sp.left);
                break;
            }
            case 's': case 'S': {
                if (!takeArg(a) || (a->kind != ArgKind::NarrowStr && a->kind != ArgKind::WideStr)) {
                    ok = false;
                    break;
                }
                std::basic_string<Ch> scratch;
                std::basic_string_view<Ch> v = StringOf<Ch>(*a, scratch);
                // Precision counts units of the output after conversion: %.3s of "abcdef" gives
                // "abc". s and S act alike, since the argument's kind tells narrow from wide.
                if (sp.prec >= 0 && static_cast<size_t>(sp.prec) < v.size()) v = v.substr(0, static_cast<size_t>(sp.prec));
                EmitPadded(out, sp, v.data(), v.size(), sp.zero && !sp.left);
                break;
            }
            case 'p': {
                if (!takeArg(a)) { ok = false; break; }
                uint64_t bits;
                FormatArg wa;
                if (a->kind == ArgKind::NarrowStr) bits = reinterpret_cast<uintptr_t>(a->s);
                else if (a->kind == ArgKind::WideStr) bits = reinterpret_cast<uintptr_t>(a->w);
                else if (!IntegerBits(*a, bits, wa)) { ok = false; break; }
                char hex[16];
                // Sixteen upper-case digits without 0x, filled from the last: 0x1A2B gives
                // 0000000000001A2B. The zero flag and precision have no effect.
                for (int i = 15; i >= 0; --i, bits >>= 4) hex[i] = "0123456789ABCDEF"[bits & 15];
                Ch body[16];
                for (int i = 0; i < 16; ++i) body[i] = static_cast<Ch>(hex[i]);
                EmitPadded(out, sp, body, 16, false);
                break;
            }
            // The argument is used up so that the following conversions still meet their own.
            case 'n':
                // Never writes through an argument.
                takeArg(a);
                ok = false;
                break;
            default:
                // No argument is taken; %y comes out as "%y".
                out.append(start, static_cast<size_t>(p - start));
                ok = false;
                break;
        }
    }
    return ok;
}

}  // namespace

// Text is appended, so earlier content of out stays. No argument may point into out, because
// growing it can move its buffer. A null format returns false and adds nothing.
bool FormatAppendArgs(std::u16string& out, const char16_t* format, const FormatArg* args, size_t count) {
    return FormatImpl(out, format, args, count);
}

bool FormatAppendArgs(std::string& out, const char* format, const FormatArg* args, size_t count) {
    return FormatImpl(out, format, args, count);
}
