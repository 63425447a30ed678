// CString: the MFC wide string, over UTF-16 (char16_t). Positions and
// lengths count UTF-16 units, as on Windows. Case rules are those of the C
// runtime's "C" locale (ASCII letters only), so results never depend on the
// process locale.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/export.h"
#include "platform/format.h"
#include "platform/wintypes.h"

class WINPORT_API CString {
public:
    CString() = default;
    CString(const CString&) = default;
    CString(CString&&) noexcept = default;
    CString& operator=(const CString&) = default;
    CString& operator=(CString&&) noexcept = default;

    CString(const WCHAR* s);  // null gives an empty string
    CString(const WCHAR* s, int length);
    explicit CString(WCHAR ch, int repeat = 1);
    CString(const std::u16string& s) : m_s(s) {}
    CString(std::u16string&& s) noexcept : m_s(std::move(s)) {}
    explicit CString(std::u16string_view s) : m_s(s) {}
    // From the ANSI code page, as CStringW(LPCSTR) does.
    explicit CString(const char* ansi);

    CString& operator=(const WCHAR* s);
    CString& operator=(WCHAR ch);
    CString& operator=(const std::u16string& s);

    // Length and access.
    int GetLength() const { return static_cast<int>(m_s.size()); }
    bool IsEmpty() const { return m_s.empty(); }
    void Empty() { m_s.clear(); }
    const WCHAR* GetString() const { return m_s.c_str(); }
    operator const WCHAR*() const { return m_s.c_str(); }
    // Out-of-range reads give 0 and out-of-range writes do nothing.
    WCHAR GetAt(int index) const;
    void SetAt(int index, WCHAR ch);
    template <class I, class = std::enable_if_t<std::is_integral_v<I>>>
    WCHAR operator[](I index) const {
        return GetAt(static_cast<int>(index));
    }
    const std::u16string& Str() const { return m_s; }
    std::u16string_view View() const { return m_s; }

    // Buffer access: GetBuffer(n) gives room for at least n units plus a
    // terminator; ReleaseBuffer(-1) takes the length up to the first zero.
    WCHAR* GetBuffer();
    WCHAR* GetBuffer(int minLength);
    WCHAR* GetBufferSetLength(int length);
    void ReleaseBuffer(int newLength = -1);
    void Preallocate(int length);

    // Joining.
    CString& operator+=(const CString& s);
    CString& operator+=(const WCHAR* s);
    CString& operator+=(WCHAR ch);
    CString& operator+=(const std::u16string& s);
    void Append(const WCHAR* s);
    void Append(const WCHAR* s, int length);
    void Append(const CString& s) { m_s += s.m_s; }
    void AppendChar(WCHAR ch) { m_s.push_back(ch); }

    // Comparison: wcscmp order (<0, 0, >0); CompareNoCase folds ASCII letters.
    int Compare(const WCHAR* s) const;
    int CompareNoCase(const WCHAR* s) const;

    // Searching; -1 when not found or when start lies beyond the text.
    int Find(WCHAR ch, int start = 0) const;
    int Find(const WCHAR* sub, int start = 0) const;
    int ReverseFind(WCHAR ch) const;
    int FindOneOf(const WCHAR* chars) const;

    // Extraction; counts are clamped to the text.
    CString Mid(int first) const;
    CString Mid(int first, int count) const;
    CString Left(int count) const;
    CString Right(int count) const;
    // Next token after start, skipping leading separators; start becomes -1
    // (and the result empty) once no token is left.
    CString Tokenize(const WCHAR* separators, int& start) const;

    // Editing; each returns the new length or the count of changes.
    int Insert(int index, WCHAR ch);
    int Insert(int index, const WCHAR* s);
    int Delete(int index, int count = 1);
    int Replace(WCHAR oldCh, WCHAR newCh);
    int Replace(const WCHAR* oldText, const WCHAR* newText);
    int Remove(WCHAR ch);

    // Trimming: without an argument, Unicode white space.
    CString& Trim();
    CString& Trim(WCHAR ch);
    CString& Trim(const WCHAR* chars);
    CString& TrimLeft();
    CString& TrimLeft(WCHAR ch);
    CString& TrimLeft(const WCHAR* chars);
    CString& TrimRight();
    CString& TrimRight(WCHAR ch);
    CString& TrimRight(const WCHAR* chars);

    CString& MakeLower();
    CString& MakeUpper();

    // printf with MSVC's wide rules; see platform/format.h.
    // Formats into a new text first: an argument may be this string itself.
    template <class... A>
    void Format(const WCHAR* format, const A&... args) {
        std::u16string s;
        if (format) FormatAppend(s, format, args...);
        m_s.swap(s);
    }
    template <class... A>
    void AppendFormat(const WCHAR* format, const A&... args) {
        if (!format) return;
        std::u16string s;
        FormatAppend(s, format, args...);
        m_s += s;
    }

private:
    std::u16string m_s;
};

WINPORT_API CString operator+(const CString& a, const CString& b);
WINPORT_API CString operator+(const CString& a, const WCHAR* b);
WINPORT_API CString operator+(const WCHAR* a, const CString& b);
WINPORT_API CString operator+(const CString& a, WCHAR b);
WINPORT_API CString operator+(WCHAR a, const CString& b);
WINPORT_API CString operator+(CString&& a, const CString& b);
WINPORT_API CString operator+(CString&& a, const WCHAR* b);
WINPORT_API CString operator+(CString&& a, WCHAR b);

// Comparisons by UTF-16 unit order, as wcscmp.
inline bool operator==(const CString& a, const CString& b) { return a.Str() == b.Str(); }
inline bool operator!=(const CString& a, const CString& b) { return a.Str() != b.Str(); }
inline bool operator<(const CString& a, const CString& b) { return a.Str() < b.Str(); }
inline bool operator>(const CString& a, const CString& b) { return a.Str() > b.Str(); }
inline bool operator<=(const CString& a, const CString& b) { return a.Str() <= b.Str(); }
inline bool operator>=(const CString& a, const CString& b) { return a.Str() >= b.Str(); }
inline bool operator==(const CString& a, const WCHAR* b) { return a.Compare(b) == 0; }
inline bool operator!=(const CString& a, const WCHAR* b) { return a.Compare(b) != 0; }
inline bool operator<(const CString& a, const WCHAR* b) { return a.Compare(b) < 0; }
inline bool operator>(const CString& a, const WCHAR* b) { return a.Compare(b) > 0; }
inline bool operator<=(const CString& a, const WCHAR* b) { return a.Compare(b) <= 0; }
inline bool operator>=(const CString& a, const WCHAR* b) { return a.Compare(b) >= 0; }
inline bool operator==(const WCHAR* a, const CString& b) { return b.Compare(a) == 0; }
inline bool operator!=(const WCHAR* a, const CString& b) { return b.Compare(a) != 0; }
inline bool operator<(const WCHAR* a, const CString& b) { return b.Compare(a) > 0; }
inline bool operator>(const WCHAR* a, const CString& b) { return b.Compare(a) < 0; }
inline bool operator<=(const WCHAR* a, const CString& b) { return b.Compare(a) >= 0; }
inline bool operator>=(const WCHAR* a, const CString& b) { return b.Compare(a) <= 0; }

namespace std {
template <>
struct hash<CString> {
    size_t operator()(const CString& s) const noexcept { return hash<u16string>()(s.Str()); }
};
}  // namespace std
