// Text helpers shared by the libraries: character-set conversions, splitting
// and joining, URL encoding and two fixed-text tests.
//
// A length of -1 means up to the terminating zero (which is not part of the
// result); any other non-negative length takes exactly that many units,
// zeros included. Null texts give empty results. The conversions and the
// wide splits exist only in the wide build; the narrow split into texts in
// both.
#pragma once
#include <cstddef>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/wintypes.h"

// Appends every piece between separators and the piece after the last one,
// empty pieces included (an empty text gives one empty piece; a null text
// gives nothing). The vector is not cleared.
void SplitToStringVector(const char* text, char separator, std::vector<std::string>& out);

#if BASE_WIDE

std::u16string AnsiToUnicode(const char* text, int length = -1);
std::u16string UTF8ToUnicode(const char* text, int length = -1);
std::u16string UTF8ToUnicode(const std::string& text);
std::string UnicodeToAnsi(const WCHAR* text, int length = -1);
std::string UnicodeToAnsi(const std::u16string& text);
std::string UnicodeToUTF8(const WCHAR* text, int length = -1);
// UTF-8 to the ANSI code page through UTF-16.
std::string UTF8ToAnsi(const char* text, int length = -1);
std::string UTF8ToAnsi(const std::string& text);

// Buffer forms: zero-terminated in, zero-terminated out. They return the
// units written, terminator included; 0 when a pointer is null or the whole
// result does not fit, and then the buffer holds an empty text if it has
// room for one. Nothing is ever written past outChars/outBytes.
int UTF8ToUnicodeBuf(const char* text, WCHAR* out, int outChars);
int UnicodeToAnsiBuf(const WCHAR* text, char* out, int outBytes);
int UnicodeToUTF8Buf(const WCHAR* text, char* out, int outBytes);
// Copies at most outSize - 1 bytes of UTF8ToAnsi(text), never splitting a
// character, pads the rest of the buffer with zeros and returns the bytes
// copied (terminator not counted); 0 and nothing written when a pointer is
// null or outSize is not positive.
int UTF8ToAnsiBuf(const char* text, char* out, int outSize);

// Splits into integers by the _wtoi rule; empty pieces are skipped.
void SplitToIntVector(const WCHAR* text, WCHAR separator, std::vector<int>& out);
// Each integer becomes a key with value 0; duplicates collapse.
void SplitToIntSet(const WCHAR* text, WCHAR separator, std::map<int, int>& out);
// ANSI text, widened first, then as above.
void SplitToIntSet(const char* text, char separator, std::map<int, int>& out);
// Empty inner pieces are kept, an empty last piece is dropped (an empty text
// gives nothing).
void SplitToWStringVector(const WCHAR* text, WCHAR separator, std::vector<std::u16string>& out);

// out is emptied, then each (text, length) pair appended: length -1 up to
// the terminator, otherwise at most length bytes, ending early at a zero.
// Returns out (null when out is null). The template keeps the pairs typed:
// count beyond the pairs given is cut to them.
std::string* ConcatStringsPairs(std::string* out, int count, const std::pair<const char*, int>* pairs, size_t given);

namespace text_detail {
inline void FillPairs(std::pair<const char*, int>*) {}
template <class T, class L, class... R>
void FillPairs(std::pair<const char*, int>* p, const T& text, const L& length, const R&... rest) {
    static_assert(std::is_convertible_v<const T&, const char*>, "text of a pair must be a narrow text");
    static_assert(std::is_integral_v<L>, "length of a pair must be an integer");
    p->first = text;
    p->second = static_cast<int>(length);
    FillPairs(p + 1, rest...);
}
}  // namespace text_detail

template <class... A>
std::string* ConcatStrings(std::string* out, int count, const A&... args) {
    static_assert(sizeof...(A) % 2 == 0, "ConcatStrings takes (text, length) pairs");
    std::pair<const char*, int> pairs[sizeof...(A) / 2 + 1];
    text_detail::FillPairs(pairs, args...);
    return ConcatStringsPairs(out, count, pairs, sizeof...(A) / 2);
}

inline std::string* ConcatStrings2(std::string* out, const char* text1, int length1, const char* text2,
                                   int length2) {
    const std::pair<const char*, int> pairs[2] = {{text1, length1}, {text2, length2}};
    return ConcatStringsPairs(out, 2, pairs, 2);
}

// UTF-8 bytes of the text: A-Z a-z 0-9 * - . _ kept, space as '+', every
// other byte as %XX (upper-case hex).
std::u16string UrlEncode(const WCHAR* text);

// 1 when the text equals "@@NOTIFY_EVENT@@" ignoring case.
int IsNotifyEventText(const char* text);
// 1 when the text is not empty and starts with "SBAC=" ignoring case.
int IsSBACText(const char* text);

#endif  // BASE_WIDE
