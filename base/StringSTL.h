// CStringSTL: a narrow text with printf-style formatting, used to build the
// status texts. Formatting never depends on the process locale.
#pragma once
#include <string>

#include "platform/format.h"

#if BASE_WIDE

class CStringSTL {
public:
    CStringSTL() = default;
    CStringSTL(const char* text);  // null gives an empty text
    CStringSTL(const CStringSTL&) = default;
    CStringSTL& operator=(const CStringSTL&) = default;
    CStringSTL(const std::string& text) : m_str(text) {}
    // The number formatted, and then, when the text ends in a decimal
    // fraction, its trailing zeros removed ("2.500000" -> "2.5", "2.000000"
    // -> "2.0"); digits before the point are never touched ("100" stays).
    explicit CStringSTL(double value, const char* format = "%lf");

    CStringSTL& operator=(const char* text);

    const char* GetString() const { return m_str.c_str(); }
    int GetLength() const { return static_cast<int>(m_str.size()); }
    bool IsEmpty() const { return m_str.empty(); }
    // Throws std::out_of_range for an index outside the text.
    char GetAt(int index) const;

    // Replaces the text; returns its length, or -1 with the text unchanged
    // for a null format or one that does not match its arguments.
    template <class... A>
    int Format(const char* format, const A&... args) {
        if (!format) return -1;
        std::string s;
        if (!FormatAppend(s, format, args...)) return -1;
        m_str.swap(s);
        return GetLength();
    }

    void Append(const char* text);
    void Append(const CStringSTL& other) { m_str += other.m_str; }
    void AppendChar(char c) { m_str.push_back(c); }
    // Appends the separator only to a text that is not empty.
    void AddSeparator(const char* separator);
    // Separator (when needed) and item, when the item is neither null nor empty.
    void AddStringStatus(const char* item, const char* separator);

    int Find(const char* text) const;
    void MakeUpper();
    void MakeLower();
    // Removes the trailing run of c, unless the whole text is that run.
    void TrimRight(char c);
    CStringSTL Right(int count) const;

    int Compare(const CStringSTL& other) const;
    // A null text: 0 for an empty string, else the first byte (signed).
    int Compare(const char* text) const;
    bool operator!=(const CStringSTL& other) const { return m_str != other.m_str; }
    bool operator!=(const char* text) const;

    void Empty();

private:
    [[maybe_unused]] int m_nValue = 0;
    std::string m_str;
};

// "%lf" of the value, trailing fraction zeros removed as above.
CStringSTL FormatDoubleSTL(double value);

#endif  // BASE_WIDE
