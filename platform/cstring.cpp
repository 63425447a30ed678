/*
 * Implements a UTF-16 string class over a single std::u16string, m_s, with int lengths and
 * indexes. Null text pointers count as empty text or leave the string as it is, and positions are
 * clamped or refused rather than trusted. Searches return -1 when nothing is found, edits work in
 * place, and Mid, Left, Right and Tokenize return new strings. Case mapping touches only A to Z
 * and a to z. Code that writes through GetBuffer must call ReleaseBuffer afterwards to set the
 * real length.
 */
#include "platform/cstring.h"

#include <algorithm>

#include "platform/string.h"

namespace {

inline WCHAR LowerAscii(WCHAR c) { return c >= u'A' && c <= u'Z' ? static_cast<WCHAR>(c + 32) : c; }
inline WCHAR UpperAscii(WCHAR c) { return c >= u'a' && c <= u'z' ? static_cast<WCHAR>(c - 32) : c; }

// White space as the Windows runtime classifies it (Unicode White_Space).
inline bool IsSpace(WCHAR c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// The terminator ends the set, so a zero unit is never a member of it.
inline bool InSet(WCHAR c, const WCHAR* set) {
    for (; *set; ++set)
        if (*set == c) return true;
    return false;
}

inline int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

CString::CString(const WCHAR* s) {
    if (s) m_s.assign(s, WcsLen(s));
}

// Takes exactly length units, embedded zeros included, so s must have that many readable. A zero
// or negative length gives an empty string.
CString::CString(const WCHAR* s, int length) {
    if (s && length > 0) m_s.assign(s, static_cast<size_t>(length));
}

CString::CString(WCHAR ch, int repeat) {
    if (repeat > 0) m_s.assign(static_cast<size_t>(repeat), ch);
}

CString::CString(const char* ansi) {
    if (ansi) m_s = AnsiToUtf16(ansi);
}

CString& CString::operator=(const WCHAR* s) {
    if (s) m_s.assign(s, WcsLen(s));  // assign copes with s pointing into m_s
    else m_s.clear();
    return *this;
}

// A zero ch still gives a string of length 1, unlike an empty text.
CString& CString::operator=(WCHAR ch) {
    m_s.assign(1, ch);
    return *this;
}

CString& CString::operator=(const std::u16string& s) {
    m_s = s;
    return *this;
}

// An index equal to the length is out of range too and yields 0, so a loop may run until it reads
// zero.
WCHAR CString::GetAt(int index) const {
    return index >= 0 && index < GetLength() ? m_s[static_cast<size_t>(index)] : WCHAR(0);
}

void CString::SetAt(int index, WCHAR ch) {
    if (index >= 0 && index < GetLength()) m_s[static_cast<size_t>(index)] = ch;
}

WCHAR* CString::GetBuffer() { return m_s.data(); }

// Only ever grows the string, filling with zeros, and GetLength reports the grown size until
// ReleaseBuffer. The pointer holds until the next call that changes the string.
WCHAR* CString::GetBuffer(int minLength) {
    if (minLength > GetLength()) m_s.resize(static_cast<size_t>(minLength));
    return m_s.data();
}

WCHAR* CString::GetBufferSetLength(int length) {
    m_s.resize(static_cast<size_t>(length > 0 ? length : 0));
    return m_s.data();
}

// A negative newLength cuts at the first zero: after GetBuffer(10) and writing "abc" with its
// terminator, n stops at 3. The scan is bounded by the size, so a completely filled buffer keeps
// its whole length. Other values are capped at the current size, so this never lengthens the
// string.
void CString::ReleaseBuffer(int newLength) {
    size_t n;
    if (newLength < 0) {
        n = 0;
        while (n < m_s.size() && m_s[n]) ++n;
    } else {
        n = std::min(static_cast<size_t>(newLength), m_s.size());
    }
    m_s.resize(n);
}

void CString::Preallocate(int length) {
    if (length > 0) m_s.reserve(static_cast<size_t>(length));
}

CString& CString::operator+=(const CString& s) {
    m_s += s.m_s;
    return *this;
}

CString& CString::operator+=(const WCHAR* s) {
    Append(s);
    return *this;
}

CString& CString::operator+=(WCHAR ch) {
    m_s.push_back(ch);
    return *this;
}

CString& CString::operator+=(const std::u16string& s) {
    m_s += s;
    return *this;
}

void CString::Append(const WCHAR* s) {
    if (s) m_s.append(s, WcsLen(s));
}

void CString::Append(const WCHAR* s, int length) {
    if (s && length > 0) m_s.append(s, static_cast<size_t>(length));
}

int CString::Compare(const WCHAR* s) const {
    if (!s) s = u"";
    const WCHAR* a = m_s.c_str();
    // Unit order; an embedded zero ends the comparison as in wcscmp.
    while (*a && *a == *s) {
        ++a;
        ++s;
    }
    return *a < *s ? -1 : (*a > *s ? 1 : 0);
}

// Folds both sides to lower case before ordering, so '_' (0x5F) sorts before 'A' (folded to 0x61),
// while Compare puts 'A' (0x41) first.
int CString::CompareNoCase(const WCHAR* s) const {
    if (!s) s = u"";
    const WCHAR* a = m_s.c_str();
    for (;; ++a, ++s) {
        WCHAR x = LowerAscii(*a), y = LowerAscii(*s);
        if (x != y) return x < y ? -1 : 1;
        if (!x) return 0;
    }
}

int CString::Find(WCHAR ch, int start) const {
    if (start < 0) start = 0;
    if (start >= GetLength()) return -1;
    size_t r = m_s.find(ch, static_cast<size_t>(start));
    return r == std::u16string::npos ? -1 : static_cast<int>(r);
}

int CString::Find(const WCHAR* sub, int start) const {
    if (!sub) return -1;
    if (start < 0) start = 0;
    // A start equal to the length is let through, unlike in the single-character Find, so an empty
    // sub is found at the very end.
    if (start > GetLength()) return -1;
    size_t r = m_s.find(sub, static_cast<size_t>(start), WcsLen(sub));
    return r == std::u16string::npos ? -1 : static_cast<int>(r);
}

int CString::ReverseFind(WCHAR ch) const {
    size_t r = m_s.rfind(ch);
    return r == std::u16string::npos ? -1 : static_cast<int>(r);
}

int CString::FindOneOf(const WCHAR* chars) const {
    if (!chars || !*chars) return -1;
    size_t r = m_s.find_first_of(chars, 0, WcsLen(chars));
    return r == std::u16string::npos ? -1 : static_cast<int>(r);
}

CString CString::Mid(int first) const { return Mid(first, GetLength()); }

// Clamps first before count, so that len - first cannot be negative. On "hello", Mid(3, 10)
// becomes first 3, count 2 and returns "lo".
CString CString::Mid(int first, int count) const {
    int len = GetLength();
    first = Clamp(first, 0, len);
    count = Clamp(count, 0, len - first);
    return CString(m_s.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

CString CString::Left(int count) const {
    count = Clamp(count, 0, GetLength());
    return CString(m_s.substr(0, static_cast<size_t>(count)));
}

CString CString::Right(int count) const {
    int len = GetLength();
    count = Clamp(count, 0, len);
    return CString(m_s.substr(static_cast<size_t>(len - count)));
}

// start is the caller's cursor: pass 0 first, then hand it back unchanged until it becomes -1.
// Runs of separators are skipped, so no empty token is returned. On "a,,b" with ",", the calls
// give "a" (start 2), "b" (start 5), then an empty string with start -1.
CString CString::Tokenize(const WCHAR* separators, int& start) const {
    int len = GetLength();
    if (start >= 0 && start < len) {
        if (!separators || !*separators) {
            CString rest = Mid(start);
            start = len + 1;  // the rest was one token; the next call ends
            return rest;
        }
        size_t from = m_s.find_first_not_of(separators, static_cast<size_t>(start), WcsLen(separators));
        if (from != std::u16string::npos) {
            size_t to = m_s.find_first_of(separators, from, WcsLen(separators));
            if (to == std::u16string::npos) to = m_s.size();
            // Steps past the separator; for the last token this lands beyond the length, which
            // makes the next call end.
            start = static_cast<int>(to) + 1;
            return CString(m_s.substr(from, to - from));
        }
    }
    start = -1;
    return CString();
}

// An index past the end appends and a negative one prepends. Returns the new length.
int CString::Insert(int index, WCHAR ch) {
    index = Clamp(index, 0, GetLength());
    m_s.insert(static_cast<size_t>(index), 1, ch);
    return GetLength();
}

int CString::Insert(int index, const WCHAR* s) {
    if (s && *s) {
        std::u16string add(s, WcsLen(s));  // s may point into this string
        index = Clamp(index, 0, GetLength());
        m_s.insert(static_cast<size_t>(index), add);
    }
    return GetLength();
}

// A negative index is moved to 0 without shortening count, so Delete(-2, 3) removes the first
// three units. count is cut to what remains.
int CString::Delete(int index, int count) {
    int len = GetLength();
    if (index < 0) index = 0;
    if (count > 0 && index < len) m_s.erase(static_cast<size_t>(index), static_cast<size_t>(std::min(count, len - index)));
    return GetLength();
}

int CString::Replace(WCHAR oldCh, WCHAR newCh) {
    int n = 0;
    for (auto& c : m_s)
        if (c == oldCh) {
            c = newCh;
            ++n;
        }
    return n;
}

// Scans left to right and builds the result apart, so inserted text is never searched again and
// replacing "a" with "aa" ends. Matches do not overlap: "aaa" with "aa" to "b" gives "ba" and
// returns 1. A null newText deletes the matches.
int CString::Replace(const WCHAR* oldText, const WCHAR* newText) {
    if (!oldText || !*oldText) return 0;
    std::u16string from(oldText, WcsLen(oldText));
    std::u16string to(newText ? newText : u"", newText ? WcsLen(newText) : 0);
    size_t pos = m_s.find(from);
    if (pos == std::u16string::npos) return 0;
    std::u16string r;
    r.reserve(m_s.size());
    size_t last = 0;
    int n = 0;
    for (; pos != std::u16string::npos; pos = m_s.find(from, last)) {
        r.append(m_s, last, pos - last);
        r += to;
        last = pos + from.size();
        ++n;
    }
    r.append(m_s, last, std::u16string::npos);
    m_s.swap(r);
    return n;
}

// std::remove moves the kept units forward in order and erase drops the leftover tail; the size
// difference is the number removed.
int CString::Remove(WCHAR ch) {
    size_t before = m_s.size();
    m_s.erase(std::remove(m_s.begin(), m_s.end(), ch), m_s.end());
    return static_cast<int>(before - m_s.size());
}

namespace {
// Counts the matching units first and erases them in one go, so the remainder shifts only once.
template <class Pred>
void TrimLeftIf(std::u16string& s, Pred p) {
    size_t i = 0;
    while (i < s.size() && p(s[i])) ++i;
    s.erase(0, i);
}
template <class Pred>
void TrimRightIf(std::u16string& s, Pred p) {
    size_t n = s.size();
    while (n > 0 && p(s[n - 1])) --n;
    s.resize(n);
}
}  // namespace

// Trimming the right end first leaves fewer units for the left erase to shift.
CString& CString::Trim() { return TrimRight().TrimLeft(); }
CString& CString::Trim(WCHAR ch) { return TrimRight(ch).TrimLeft(ch); }
CString& CString::Trim(const WCHAR* chars) { return TrimRight(chars).TrimLeft(chars); }

CString& CString::TrimLeft() {
    TrimLeftIf(m_s, IsSpace);
    return *this;
}
CString& CString::TrimLeft(WCHAR ch) {
    TrimLeftIf(m_s, [ch](WCHAR c) { return c == ch; });
    return *this;
}
// A null set leaves the string unchanged, as does an empty one, because InSet then matches
// nothing.
CString& CString::TrimLeft(const WCHAR* chars) {
    if (chars) TrimLeftIf(m_s, [chars](WCHAR c) { return InSet(c, chars); });
    return *this;
}
CString& CString::TrimRight() {
    TrimRightIf(m_s, IsSpace);
    return *this;
}
CString& CString::TrimRight(WCHAR ch) {
    TrimRightIf(m_s, [ch](WCHAR c) { return c == ch; });
    return *this;
}
CString& CString::TrimRight(const WCHAR* chars) {
    if (chars) TrimRightIf(m_s, [chars](WCHAR c) { return InSet(c, chars); });
    return *this;
}

CString& CString::MakeLower() {
    for (auto& c : m_s) c = LowerAscii(c);
    return *this;
}

CString& CString::MakeUpper() {
    for (auto& c : m_s) c = UpperAscii(c);
    return *this;
}

CString operator+(const CString& a, const CString& b) {
    CString r;
    // Reserves room for both parts, so the two appends need no further allocation.
    r.Preallocate(a.GetLength() + b.GetLength());
    r.Append(a);
    r.Append(b);
    return r;
}

CString operator+(const CString& a, const WCHAR* b) {
    CString r(a);
    r.Append(b);
    return r;
}

CString operator+(const WCHAR* a, const CString& b) {
    CString r(a);
    r.Append(b);
    return r;
}

CString operator+(const CString& a, WCHAR b) {
    CString r(a);
    r.AppendChar(b);
    return r;
}

CString operator+(WCHAR a, const CString& b) {
    CString r(a, 1);
    r.Append(b);
    return r;
}

// Appends into the temporary's own storage and moves it out, so a chain such as a + b + c extends
// one string instead of copying at each step. The left operand is left moved-from.
CString operator+(CString&& a, const CString& b) {
    a.Append(b);
    return std::move(a);
}

CString operator+(CString&& a, const WCHAR* b) {
    a.Append(b);
    return std::move(a);
}

CString operator+(CString&& a, WCHAR b) {
    a.AppendChar(b);
    return std::move(a);
}
