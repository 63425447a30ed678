#include "platform/string.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <mutex>

std::u16string Utf8ToUtf16(std::string_view in) {
    std::u16string out;
    out.reserve(in.size());
    const auto* s = reinterpret_cast<const unsigned char*>(in.data());
    const size_t n = in.size();
    size_t i = 0;
    while (i < n) {
        unsigned c = s[i];
        if (c < 0x80) {
            out.push_back(static_cast<char16_t>(c));
            ++i;
            continue;
        }
        unsigned need, cp, min;
        if (c >= 0xC2 && c <= 0xDF) {
            need = 1; cp = c & 0x1F; min = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            need = 2; cp = c & 0x0F; min = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            need = 3; cp = c & 0x07; min = 0x10000;
        } else {
            out.push_back(u'\xFFFD');
            ++i;
            continue;
        }
        size_t j = 1;
        for (; j <= need && i + j < n; ++j) {
            unsigned cc = s[i + j];
            if ((cc & 0xC0) != 0x80) break;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (j <= need) {  // truncated or broken: replace what was consumed
            out.push_back(u'\xFFFD');
            i += j;
            continue;
        }
        i += need + 1;
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(u'\xFFFD');
        } else if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view in) {
    std::string out;
    out.reserve(in.size() * 3 / 2 + 1);
    const size_t n = in.size();
    for (size_t i = 0; i < n; ++i) {
        unsigned cp = in[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (in[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

namespace {

std::mutex g_cpLock;
std::string g_codePage = "CP936";

// iconv descriptors are not thread-safe; each call opens its own pair.
struct Iconv {
    iconv_t cd;
    Iconv(const char* to, const char* from) : cd(iconv_open(to, from)) {}
    ~Iconv() {
        if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    }
    bool ok() const { return cd != reinterpret_cast<iconv_t>(-1); }
};

}  // namespace

void SetAnsiCodePage(const char* name) {
    if (!name || !*name) return;
    std::lock_guard<std::mutex> g(g_cpLock);
    g_codePage = name;
}

std::string GetAnsiCodePage() {
    std::lock_guard<std::mutex> g(g_cpLock);
    return g_codePage;
}

std::u16string AnsiToUtf16(std::string_view in) {
    std::u16string out;
    if (in.empty()) return out;
    // ASCII needs no converter.
    size_t k = 0;
    while (k < in.size() && static_cast<unsigned char>(in[k]) < 0x80) ++k;
    if (k == in.size()) {
        out.assign(in.begin(), in.end());
        return out;
    }
    Iconv cv("UTF-16LE", GetAnsiCodePage().c_str());
    if (!cv.ok()) {
        for (unsigned char c : in) out.push_back(c < 0x80 ? c : u'\xFFFD');
        return out;
    }
    std::string buf(in.size() * 4 + 8, '\0');
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    while (srcLeft > 0) {
        char* dst = buf.data();
        size_t dstLeft = buf.size();
        size_t r = iconv(cv.cd, &src, &srcLeft, &dst, &dstLeft);
        size_t produced = buf.size() - dstLeft;
        for (size_t i = 0; i + 1 < produced; i += 2)
            out.push_back(static_cast<char16_t>(static_cast<unsigned char>(buf[i]) |
                                                (static_cast<unsigned char>(buf[i + 1]) << 8)));
        if (r == static_cast<size_t>(-1)) {
            if (errno == E2BIG) continue;
            // Invalid or truncated input: one replacement per bad byte.
            out.push_back(u'\xFFFD');
            ++src;
            --srcLeft;
            iconv(cv.cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return out;
}

std::string Utf16ToAnsi(std::u16string_view in) {
    std::string out;
    if (in.empty()) return out;
    size_t k = 0;
    while (k < in.size() && in[k] < 0x80) ++k;
    if (k == in.size()) {
        out.assign(in.begin(), in.end());
        return out;
    }
    Iconv cv(GetAnsiCodePage().c_str(), "UTF-16LE");
    std::string le;
    le.resize(in.size() * 2);
    for (size_t i = 0; i < in.size(); ++i) {
        le[2 * i] = static_cast<char>(in[i] & 0xFF);
        le[2 * i + 1] = static_cast<char>(in[i] >> 8);
    }
    if (!cv.ok()) {
        for (char16_t c : in) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
        return out;
    }
    std::string buf(in.size() * 4 + 8, '\0');
    char* src = le.data();
    size_t srcLeft = le.size();
    while (srcLeft > 0) {
        char* dst = buf.data();
        size_t dstLeft = buf.size();
        size_t r = iconv(cv.cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buf.data(), buf.size() - dstLeft);
        if (r == static_cast<size_t>(-1)) {
            if (errno == E2BIG) continue;
            // Unmappable character (a surrogate pair counts as one) or lone surrogate.
            size_t idx = static_cast<size_t>(src - le.data()) / 2;
            size_t skip = 1;
            if (idx + 1 < in.size() && in[idx] >= 0xD800 && in[idx] <= 0xDBFF && in[idx + 1] >= 0xDC00 &&
                in[idx + 1] <= 0xDFFF)
                skip = 2;
            out.push_back('?');
            src += 2 * skip;
            srcLeft -= 2 * skip;
            iconv(cv.cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return out;
}
