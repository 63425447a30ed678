#include "platform/string.h"

#include <iconv.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/debug.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "char16_t buffers are handed to iconv as UTF-16LE");

namespace {

inline uint64_t Load8(const unsigned char* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// Eight bytes (little-endian word) to eight UTF-16 units.
inline void Widen8(uint64_t word, char16_t* o) {
#if defined(__SSE2__)
    __m128i v = _mm_cvtsi64_si128(static_cast<long long>(word));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi8(v, _mm_setzero_si128()));
#else
    for (int k = 0; k < 8; ++k) o[k] = static_cast<char16_t>((word >> (8 * k)) & 0xFF);
#endif
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view in) {
    const unsigned char* __restrict s = reinterpret_cast<const unsigned char*>(in.data());
    const size_t n = in.size();
    // Never more units than bytes. Decoded into raw memory and copied once:
    // resizing a u16string first would fill it unit by unit.
    char16_t stackBuf[256];
    std::unique_ptr<char16_t[]> heapBuf;
    char16_t* const begin = n <= 256 ? stackBuf : (heapBuf.reset(new char16_t[n]), heapBuf.get());
    char16_t* __restrict o = begin;
    size_t i = 0;
    while (i < n) {
        // Runs of ASCII, eight bytes at a time. All eight are widened even
        // when only a head of them is ASCII (the output has room: it never
        // runs ahead of the input), and only that head is kept.
        while (i + 8 <= n) {
            uint64_t word = Load8(s + i);
            Widen8(word, o);
            uint64_t high = word & 0x8080808080808080ull;
            if (high == 0) {
                o += 8;
                i += 8;
                continue;
            }
            size_t ascii = static_cast<size_t>(__builtin_ctzll(high) >> 3);
            o += ascii;
            i += ascii;
            break;
        }
        if (i >= n) break;
        unsigned c = s[i];
        if (c < 0x80) {
            *o++ = static_cast<char16_t>(c);
            ++i;
            continue;
        }
        // Well-formed two- and three-byte forms (most non-ASCII text) first.
        if ((c & 0xF0) == 0xE0) {
            // A run of three-byte characters (CJK text) stays in this loop.
            bool done = false;
            while (i + 2 < n && (s[i] & 0xF0) == 0xE0) {
                unsigned c0 = s[i], c1 = s[i + 1], c2 = s[i + 2];
                if (((c1 & 0xC0) != 0x80) | ((c2 & 0xC0) != 0x80)) break;
                unsigned v = ((c0 & 0x0F) << 12) | ((c1 & 0x3F) << 6) | (c2 & 0x3F);
                if (v < 0x800 || (v >= 0xD800 && v <= 0xDFFF)) break;
                *o++ = static_cast<char16_t>(v);
                i += 3;
                done = true;
            }
            if (done) continue;
        } else if ((c & 0xE0) == 0xC0 && c >= 0xC2 && i + 1 < n && (s[i + 1] & 0xC0) == 0x80) {
            *o++ = static_cast<char16_t>(((c & 0x1F) << 6) | (s[i + 1] & 0x3F));
            i += 2;
            continue;
        }
        // Lead byte: count of continuation bytes and the range the first of
        // them must lie in (which rules out overlong forms, surrogates and
        // values past U+10FFFF). Each maximal invalid subpart gives one U+FFFD.
        unsigned need, cp, lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            need = 1; cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            need = 2; cp = c & 0x0F;
            if (c == 0xE0) lo = 0xA0;
            else if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            need = 3; cp = c & 0x07;
            if (c == 0xF0) lo = 0x90;
            else if (c == 0xF4) hi = 0x8F;
        } else {
            *o++ = u'\xFFFD';
            ++i;
            continue;
        }
        size_t j = i + 1;
        if (j >= n || s[j] < lo || s[j] > hi) {
            *o++ = u'\xFFFD';
            i = j;
            continue;
        }
        cp = (cp << 6) | (s[j] & 0x3F);
        bool bad = false;
        for (unsigned k = 1; k < need; ++k) {
            ++j;
            if (j >= n || (s[j] & 0xC0) != 0x80) {
                bad = true;
                break;
            }
            cp = (cp << 6) | (s[j] & 0x3F);
        }
        if (bad) {
            *o++ = u'\xFFFD';
            i = j;
            continue;
        }
        i = j + 1;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            *o++ = static_cast<char16_t>(0xD800 + (cp >> 10));
            *o++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            *o++ = static_cast<char16_t>(cp);
        }
    }
    return std::u16string(begin, static_cast<size_t>(o - begin));
}

std::string Utf16ToUtf8(std::u16string_view in) {
    const char16_t* s = in.data();
    const size_t n = in.size();
    std::string out;
    out.resize(n * 3);  // a unit gives at most 3 bytes, a pair 4
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    size_t i = 0;
    while (i < n) {
        while (i + 4 <= n && ((s[i] | s[i + 1] | s[i + 2] | s[i + 3]) & 0xFF80) == 0) {
            o[0] = static_cast<unsigned char>(s[i]);
            o[1] = static_cast<unsigned char>(s[i + 1]);
            o[2] = static_cast<unsigned char>(s[i + 2]);
            o[3] = static_cast<unsigned char>(s[i + 3]);
            o += 4;
            i += 4;
        }
        if (i >= n) break;
        unsigned cp = s[i++];
        if (cp < 0x80) {
            *o++ = static_cast<unsigned char>(cp);
            continue;
        }
        if (cp < 0x800) {
            *o++ = static_cast<unsigned char>(0xC0 | (cp >> 6));
            *o++ = static_cast<unsigned char>(0x80 | (cp & 0x3F));
            continue;
        }
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            if (cp <= 0xDBFF && i < n && s[i] >= 0xDC00 && s[i] <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i++] - 0xDC00u);
                *o++ = static_cast<unsigned char>(0xF0 | (cp >> 18));
                *o++ = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
                *o++ = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
                *o++ = static_cast<unsigned char>(0x80 | (cp & 0x3F));
                continue;
            }
            cp = 0xFFFD;  // lone surrogate
        }
        *o++ = static_cast<unsigned char>(0xE0 | (cp >> 12));
        *o++ = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        *o++ = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    }
    out.resize(static_cast<size_t>(o - reinterpret_cast<unsigned char*>(out.data())));
    return out;
}

namespace {

// A fixed array, not a std::string: threads convert text while exit runs
// the destructors of statics.
std::mutex g_cpLock;
char g_codePage[64] = "CP936";
std::atomic<unsigned> g_cpGeneration{1};

const iconv_t kBadCd = reinterpret_cast<iconv_t>(-1);

// iconv descriptors are not thread-safe, and opening one costs more than a
// short conversion; each thread keeps its own pair for the current code page.
struct ThreadConverters {
    unsigned generation = 0;
    iconv_t toWide = kBadCd;
    iconv_t fromWide = kBadCd;
    void Close() {
        if (toWide != kBadCd) iconv_close(toWide);
        if (fromWide != kBadCd) iconv_close(fromWide);
        toWide = fromWide = kBadCd;
    }
    ~ThreadConverters() { Close(); }
};

ThreadConverters& Converters() {
    thread_local ThreadConverters tc;
    unsigned gen = g_cpGeneration.load(std::memory_order_acquire);
    if (tc.generation != gen) {
        tc.Close();
        std::string cp = GetAnsiCodePage();
        tc.toWide = iconv_open("UTF-16LE", cp.c_str());
        tc.fromWide = iconv_open(cp.c_str(), "UTF-16LE");
        tc.generation = gen;
    }
    return tc;
}

}  // namespace

void SetAnsiCodePage(const char* name) {
    if (!name || !*name) return;
    // An unknown charset would turn every later conversion into '?': keep the
    // one we have.
    iconv_t probe = iconv_open("UTF-16LE", name);
    if (probe == kBadCd) {
        OutputDebugStringA("SetAnsiCodePage: unknown charset, code page kept\n");
        return;
    }
    iconv_close(probe);
    if (std::strlen(name) >= sizeof g_codePage) {
        OutputDebugStringA("SetAnsiCodePage: charset name too long, code page kept\n");
        return;
    }
    std::lock_guard<std::mutex> g(g_cpLock);
    std::strcpy(g_codePage, name);
    g_cpGeneration.fetch_add(1, std::memory_order_release);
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
    iconv_t cd = Converters().toWide;
    if (cd == kBadCd) {
        for (unsigned char c : in) out.push_back(c < 0x80 ? c : u'\xFFFD');
        return out;
    }
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // One byte never gives more than one unit, nor a four-byte sequence more
    // than two.
    out.resize(in.size());
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = reinterpret_cast<char*>(out.data());
    size_t dstLeft = out.size() * 2;
    while (srcLeft > 0) {
        size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        if (r != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) {  // cannot happen by the bound above; stay safe
            size_t used = out.size() * 2 - dstLeft;
            out.resize(out.size() * 2 + 8);
            dst = reinterpret_cast<char*>(out.data()) + used;
            dstLeft = out.size() * 2 - used;
            continue;
        }
        // Invalid or truncated input: one replacement per bad byte.
        if (dstLeft < 2) {
            size_t used = out.size() * 2 - dstLeft;
            out.resize(out.size() + 8);
            dst = reinterpret_cast<char*>(out.data()) + used;
            dstLeft = out.size() * 2 - used;
        }
        const char16_t rep = u'\xFFFD';
        std::memcpy(dst, &rep, 2);
        dst += 2;
        dstLeft -= 2;
        ++src;
        --srcLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    out.resize((out.size() * 2 - dstLeft) / 2);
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
    iconv_t cd = Converters().fromWide;
    if (cd == kBadCd) {
        for (char16_t c : in) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
        return out;
    }
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    out.resize(in.size() * 2 + 16);
    char* src = reinterpret_cast<char*>(const_cast<char16_t*>(in.data()));
    char* const srcBegin = src;
    size_t srcLeft = in.size() * 2;
    char* dst = out.data();
    size_t dstLeft = out.size();
    auto grow = [&](size_t extra) {
        size_t used = out.size() - dstLeft;
        out.resize(out.size() + extra);
        dst = out.data() + used;
        dstLeft = out.size() - used;
    };
    while (srcLeft > 0) {
        size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        if (r != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) {
            grow(out.size() + 16);
            continue;
        }
        // Unmappable character (a surrogate pair counts as one), lone
        // surrogate or a pair cut at the end.
        size_t idx = static_cast<size_t>(src - srcBegin) / 2;
        size_t skip = 1;
        if (idx + 1 < in.size() && in[idx] >= 0xD800 && in[idx] <= 0xDBFF && in[idx + 1] >= 0xDC00 &&
            in[idx + 1] <= 0xDFFF)
            skip = 2;
        if (dstLeft < 1) grow(16);
        *dst++ = '?';
        --dstLeft;
        src += 2 * skip;
        srcLeft -= 2 * skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    // Stateful code pages end with a shift back to the initial state.
    for (;;) {
        size_t r = iconv(cd, nullptr, nullptr, &dst, &dstLeft);
        if (r != static_cast<size_t>(-1) || errno != E2BIG) break;
        grow(16);
    }
    out.resize(out.size() - dstLeft);
    return out;
}

namespace {
template <class Ch>
int ToIntImpl(const Ch* s) {
    if (!s) return 0;
    while (*s == ' ' || (*s >= '\t' && *s <= '\r')) ++s;
    bool neg = false;
    if (*s == '-' || *s == '+') neg = *s++ == '-';
    long long v = 0;
    for (; *s >= '0' && *s <= '9'; ++s) {
        v = v * 10 + (*s - '0');
        if (v > static_cast<long long>(INT_MAX) + 1) {
            v = static_cast<long long>(INT_MAX) + 1;  // saturates; keep scanning nothing more
            break;
        }
    }
    if (neg) return v >= static_cast<long long>(INT_MAX) + 1 ? INT_MIN : static_cast<int>(-v);
    return v > INT_MAX ? INT_MAX : static_cast<int>(v);
}
}  // namespace

int Wtoi(const WCHAR* s) { return ToIntImpl(s); }
int Atoi(const char* s) { return ToIntImpl(s); }
