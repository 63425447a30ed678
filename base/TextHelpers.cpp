/*
 * Converts text between UTF-8, UTF-16 and the ANSI code page, splits and joins lists, URL-encodes
 * and tests for two fixed texts. UTF-16 is the hub: UTF-8 reaches ANSI only by way of it.
 * NarrowView and WideView turn a pointer and length into a view, and PutWhole fills caller buffers
 * on an all-or-nothing basis, while UTF8ToAnsiBuf cuts instead. The splitters share ForEachPiece,
 * each callback deciding what becomes of empty pieces, and they add to the caller's container
 * without clearing it.
 */
#include "base/TextHelpers.h"

#include <climits>
#include <cstring>
#include <string_view>

#include "platform/string.h"

namespace {

// Walks the pieces of [text, end) between separators, the piece after the
// last separator included.
template <class Ch, class Fn>
void ForEachPiece(const Ch* text, Ch separator, Fn fn) {
    const Ch* b = text;
    for (const Ch* p = text;; ++p) {
        if (*p == separator || *p == 0) {
            // The terminator decides the end even when the separator is itself 0, so such a call
            // yields the whole text as one piece instead of running past it.
            bool last = *p == 0;
            fn(b, p, last);
            if (last) return;
            b = p + 1;
        }
    }
}

// The _wtoi rule on a piece that is not terminated.
template <class Ch>
int ParseInt(const Ch* p, const Ch* e) {
    while (p < e && (*p == ' ' || (*p >= '\t' && *p <= '\r'))) ++p;
    bool neg = false;
    if (p < e && (*p == '-' || *p == '+')) neg = *p++ == '-';
    long long v = 0;
    // 2147483648, one above INT_MAX, is the magnitude of INT_MIN. Holding v there keeps long digit
    // runs from overflowing, and the sign then picks the result: "2147483648" gives INT_MAX,
    // "-2147483648" gives INT_MIN.
    const long long limit = static_cast<long long>(INT_MAX) + 1;
    for (; p < e && *p >= '0' && *p <= '9'; ++p) {
        v = v * 10 + (*p - '0');
        if (v >= limit) {
            v = limit;
            break;
        }
    }
    if (neg) return v >= limit ? INT_MIN : static_cast<int>(-v);
    return v > INT_MAX ? INT_MAX : static_cast<int>(v);
}

}  // namespace

void SplitToStringVector(const char* text, char separator, std::vector<std::string>& out) {
    if (!text) return;
    ForEachPiece(text, separator, [&](const char* b, const char* e, bool) { out.emplace_back(b, e); });
}

#if BASE_WIDE

namespace {

std::string_view NarrowView(const char* text, int length) {
    // A length below -1 is treated like a null text, before the cast to size_t could turn it into
    // a huge count.
    if (!text || length < -1) return {};
    return length == -1 ? std::string_view(text) : std::string_view(text, static_cast<size_t>(length));
}

std::u16string_view WideView(const WCHAR* text, int length) {
    if (!text || length < -1) return {};
    return length == -1 ? std::u16string_view(text, WcsLen(text))
                        : std::u16string_view(text, static_cast<size_t>(length));
}

// Copies a whole result and its terminator, or leaves an empty text.
template <class Ch, class Str>
int PutWhole(const Str& s, Ch* out, int outUnits) {
    if (outUnits <= 0) return 0;
    // The terminator needs a unit too: "abc" fits in 4 units and returns 4, while 3 units get an
    // empty text and 0. An empty result that fits returns 1, which tells it from a failure.
    if (s.size() + 1 > static_cast<size_t>(outUnits)) {
        out[0] = 0;
        return 0;
    }
    std::memcpy(out, s.data(), s.size() * sizeof(Ch));
    out[s.size()] = 0;
    return static_cast<int>(s.size() + 1);
}

}  // namespace

std::u16string AnsiToUnicode(const char* text, int length) { return AnsiToUtf16(NarrowView(text, length)); }

std::u16string UTF8ToUnicode(const char* text, int length) { return Utf8ToUtf16(NarrowView(text, length)); }

std::u16string UTF8ToUnicode(const std::string& text) { return Utf8ToUtf16(text); }

std::string UnicodeToAnsi(const WCHAR* text, int length) { return Utf16ToAnsi(WideView(text, length)); }

std::string UnicodeToAnsi(const std::u16string& text) { return Utf16ToAnsi(text); }

std::string UnicodeToUTF8(const WCHAR* text, int length) { return Utf16ToUtf8(WideView(text, length)); }

std::string UTF8ToAnsi(const char* text, int length) {
    std::u16string w = Utf8ToUtf16(NarrowView(text, length));
    if (w.empty()) return {};
    return Utf16ToAnsi(w);
}

std::string UTF8ToAnsi(const std::string& text) { return UTF8ToAnsi(text.data(), static_cast<int>(text.size())); }

int UTF8ToUnicodeBuf(const char* text, WCHAR* out, int outChars) {
    if (!out) return 0;
    if (!text) {
        if (outChars > 0) out[0] = 0;
        return 0;
    }
    return PutWhole<WCHAR>(Utf8ToUtf16(text), out, outChars);
}

int UnicodeToAnsiBuf(const WCHAR* text, char* out, int outBytes) {
    if (!out) return 0;
    if (!text) {
        if (outBytes > 0) out[0] = 0;
        return 0;
    }
    return PutWhole<char>(Utf16ToAnsi(std::u16string_view(text, WcsLen(text))), out, outBytes);
}

int UnicodeToUTF8Buf(const WCHAR* text, char* out, int outBytes) {
    if (!out) return 0;
    if (!text) {
        if (outBytes > 0) out[0] = 0;
        return 0;
    }
    return PutWhole<char>(Utf16ToUtf8(std::u16string_view(text, WcsLen(text))), out, outBytes);
}

int UTF8ToAnsiBuf(const char* text, char* out, int outSize) {
    if (!text || !out || outSize <= 0) return 0;
    // One byte is held back, so n never exceeds outSize - 1 and the zero fill at the end writes at
    // least the terminator.
    const size_t room = static_cast<size_t>(outSize) - 1;
    std::u16string w = Utf8ToUtf16(text);
    std::string a = w.empty() ? std::string() : Utf16ToAnsi(w);
    size_t n = a.size();
    if (n > room) {
        // Cut at the last whole character that fits, so no lead byte is left
        // without its trail byte.
        n = 0;
        for (size_t i = 0; i < w.size();) {
            // A surrogate pair is converted as one character, since neither half is a character
            // alone. With room 4 and characters of 1, 2 and 2 bytes, n reaches 3 and stops there,
            // as 5 would not fit.
            size_t units = (w[i] >= 0xD800 && w[i] <= 0xDBFF && i + 1 < w.size() && w[i + 1] >= 0xDC00 &&
                            w[i + 1] <= 0xDFFF)
                               ? 2
                               : 1;
            size_t bytes = Utf16ToAnsi(std::u16string_view(w.data() + i, units)).size();
            if (n + bytes > room) break;
            n += bytes;
            i += units;
        }
    }
    std::memcpy(out, a.data(), n);
    std::memset(out + n, 0, static_cast<size_t>(outSize) - n);
    return static_cast<int>(n);
}

void SplitToIntVector(const WCHAR* text, WCHAR separator, std::vector<int>& out) {
    if (!text) return;
    ForEachPiece(text, separator, [&](const WCHAR* b, const WCHAR* e, bool) {
        // A piece that is not empty but has no digits still counts as 0: "7,,x" gives 7 and 0.
        if (b != e) out.push_back(ParseInt(b, e));
    });
}

void SplitToIntSet(const WCHAR* text, WCHAR separator, std::map<int, int>& out) {
    if (!text) return;
    ForEachPiece(text, separator, [&](const WCHAR* b, const WCHAR* e, bool) {
        // emplace leaves a key that is already in the map with the value it has.
        if (b != e) out.emplace(ParseInt(b, e), 0);
    });
}

void SplitToIntSet(const char* text, char separator, std::map<int, int>& out) {
    if (!text) return;
    // Widening before splitting keeps the trail byte of a double-byte character from being taken
    // for a separator of the same value.
    std::u16string w = AnsiToUtf16(text);
    std::u16string sep = AnsiToUtf16(std::string_view(&separator, 1));
    SplitToIntSet(w.c_str(), sep.empty() ? WCHAR(0) : sep[0], out);
}

void SplitToWStringVector(const WCHAR* text, WCHAR separator, std::vector<std::u16string>& out) {
    if (!text) return;
    ForEachPiece(text, separator, [&](const WCHAR* b, const WCHAR* e, bool last) {
        if (!last || b != e) out.emplace_back(b, e);
    });
}

std::string* ConcatStringsPairs(std::string* out, int count, const std::pair<const char*, int>* pairs, size_t given) {
    if (!out) return nullptr;
    // Emptied before the pairs are read, so none of the texts may point into out's own buffer.
    out->clear();
    size_t n = count > 0 ? static_cast<size_t>(count) : 0;
    if (n > given) n = given;
    for (size_t i = 0; i < n; ++i) {
        const char* t = pairs[i].first;
        // A length of 0 or below -1 adds nothing. With a positive length strnlen stops at that
        // limit, so the text needs no terminator within it.
        int len = pairs[i].second;
        if (!t) continue;
        if (len == -1) out->append(t);
        else if (len > 0) out->append(t, strnlen(t, static_cast<size_t>(len)));
    }
    return out;
}

std::u16string UrlEncode(const WCHAR* text) {
    std::u16string r;
    if (!text) return r;
    std::string u = Utf16ToUtf8(std::u16string_view(text, WcsLen(text)));
    r.reserve(u.size() * 3);
    static const char kHex[] = "0123456789ABCDEF";
    // The unsigned type keeps c >> 4 within 0..15 for bytes from 0x80 up. U+00E9 is the bytes C3
    // A9 and becomes "%C3%A9".
    for (unsigned char c : u) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
            c == '.' || c == '_') {
            r.push_back(c);
        } else if (c == ' ') {
            r.push_back(u'+');
        } else {
            r.push_back(u'%');
            r.push_back(static_cast<char16_t>(kHex[c >> 4]));
            r.push_back(static_cast<char16_t>(kHex[c & 15]));
        }
    }
    return r;
}

namespace {
inline char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Case-blind comparison of the first n bytes (n = SIZE_MAX: whole texts).
bool EqualNoCase(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
        // The bytes match here, so a zero ends both texts. This is what stops a comparison with n
        // = SIZE_MAX.
        if (!a[i]) return true;
    }
    return true;
}
}  // namespace

int IsNotifyEventText(const char* text) {
    return text && EqualNoCase(text, "@@NOTIFY_EVENT@@", SIZE_MAX) ? 1 : 0;
}

int IsSBACText(const char* text) { return text && *text && EqualNoCase(text, "SBAC=", 5) ? 1 : 0; }

#endif  // BASE_WIDE
