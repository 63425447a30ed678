/*
 * Builds and edits a narrow byte text held in one std::string, in the wide build alone. Numbers
 * enter through the formatting constructor, which uses the public TrimRight, and list texts grow
 * through AddStringStatus, which relies on AddSeparator. Null pointers are accepted and mostly
 * read as an empty text or as nothing to do.
 */
#include "base/StringSTL.h"

#if BASE_WIDE

#include <cstring>
#include <stdexcept>

CStringSTL::CStringSTL(const char* text) {
    if (text) m_str = text;
}

CStringSTL::CStringSTL(double value, const char* format) {
    if (!format) format = "%lf";
    FormatAppend(m_str, format, value);
    // Only a fraction at the end of the text loses its zeros: "100" (a format
    // without fraction digits) and exponents ("1.0e+00") stay as they are.
    size_t dot = m_str.rfind('.');
    if (dot == std::string::npos) return;
    for (size_t i = dot + 1; i < m_str.size(); ++i)
        if (m_str[i] < '0' || m_str[i] > '9') return;
    // "2.000000" shrinks to "2." here and the next step puts one zero back, giving "2.0". The
    // point stops the trim, so digits before it are out of reach.
    TrimRight('0');
    if (!m_str.empty() && m_str.back() == '.') m_str.push_back('0');
}

CStringSTL& CStringSTL::operator=(const char* text) {
    if (text) m_str.assign(text);
    else m_str.clear();
    return *this;
}

char CStringSTL::GetAt(int index) const {
    if (index < 0 || index >= GetLength()) throw std::out_of_range("CStringSTL::GetAt");
    return m_str[static_cast<size_t>(index)];
}

void CStringSTL::Append(const char* text) {
    if (text) m_str.append(text);
}

void CStringSTL::AddSeparator(const char* separator) {
    if (!m_str.empty() && separator) m_str.append(separator);
}

void CStringSTL::AddStringStatus(const char* item, const char* separator) {
    if (!item || !*item) return;
    // Runs before the item is added, so the first item gets no separator: "a" then "b" with ", "
    // gives "a, b".
    AddSeparator(separator);
    m_str.append(item);
}

int CStringSTL::Find(const char* text) const {
    if (!text) return -1;
    size_t r = m_str.find(text);
    return r == std::string::npos ? -1 : static_cast<int>(r);
}

void CStringSTL::MakeUpper() {
    for (char& c : m_str)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
}

void CStringSTL::MakeLower() {
    for (char& c : m_str)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
}

void CStringSTL::TrimRight(char c) {
    size_t n = m_str.size();
    while (n > 0 && m_str[n - 1] == c) --n;
    if (n == 0) return;  // empty, or nothing but c
    m_str.resize(n);
}

CStringSTL CStringSTL::Right(int count) const {
    if (count <= 0) return CStringSTL();
    size_t n = static_cast<size_t>(count);
    if (n >= m_str.size()) return *this;
    return CStringSTL(m_str.substr(m_str.size() - n));
}

int CStringSTL::Compare(const CStringSTL& other) const {
    int r = m_str.compare(other.m_str);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int CStringSTL::Compare(const char* text) const {
    // Not limited to -1, 0 and 1 like the other results: against null, "A" gives 65.
    if (!text) return m_str.empty() ? 0 : static_cast<int>(static_cast<signed char>(m_str[0]));
    int r = m_str.compare(text);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

bool CStringSTL::operator!=(const char* text) const { return m_str != (text ? text : ""); }

// Swapping with a temporary lets the buffer go with it, whereas clear() would normally keep the
// capacity.
void CStringSTL::Empty() { std::string().swap(m_str); }

CStringSTL FormatDoubleSTL(double value) { return CStringSTL(value); }

#endif  // BASE_WIDE
