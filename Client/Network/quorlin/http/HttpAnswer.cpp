/*
 * Reads the bytes of an HTTP answer received so far and decides whether it is complete, needs more
 * or must be refused. Inspection keeps no state between calls: it starts at the first byte each
 * time, finds the header block, then frames the body by chunks or by Content-Length. The content
 * is taken in a second step that rewrites the buffer, so it belongs after an inspection that
 * reported a complete answer. One chunk walker serves both steps, first to check and then to join.
 */
#include "http/HttpAnswer.h"

#include <cstring>

namespace {
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool EqualNoCase(const char* p, size_t n, const char* text) {
    if (std::strlen(text) != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (Lower(p[i]) != Lower(text[i])) return false;
    return true;
}

// Position of "\r\n" in [from, end), or end.
size_t FindLineEnd(const char* p, size_t from, size_t end) {
    for (size_t i = from; i + 1 < end; ++i)
        if (p[i] == '\r' && p[i + 1] == '\n') return i;
    return end;
}

// Returns the index of the first "\r" of the blank-line sequence, or n when it is not there; a
// real match is always below n.
size_t FindHeaderEnd(const char* p, size_t n) {
    for (size_t i = 0; i + 3 < n; ++i)
        if (p[i] == '\r' && p[i + 1] == '\n' && p[i + 2] == '\r' && p[i + 3] == '\n') return i;
    return n;
}

void Trim(const char** p, size_t* n) {
    while (*n && IsBlank(**p)) ++*p, --*n;
    while (*n && IsBlank((*p)[*n - 1])) --*n;
}

// Needs a space, three digits, then a space or the line's end: "HTTP/1.1 200 OK" gives 200, while
// "HTTP/1.1 2000" gives 0.
int StatusCode(const char* line, size_t n) {
    size_t i = 0;
    while (i < n && line[i] != ' ') ++i;
    if (i + 4 > n) return 0;
    ++i;
    int code = 0;
    for (size_t k = 0; k < 3; ++k) {
        if (line[i + k] < '0' || line[i + k] > '9') return 0;
        code = code * 10 + (line[i + k] - '0');
    }
    return i + 3 == n || line[i + 3] == ' ' ? code : 0;
}

// The last transfer coding of the value is "chunked".
bool EndsChunked(const char* v, size_t n) {
    Trim(&v, &n);
    static const char kChunked[] = "chunked";
    const size_t k = sizeof kChunked - 1;
    if (n < k || !EqualNoCase(v + n - k, k, kChunked)) return false;
    // The character before the word must separate it, so "gzip, chunked" counts and "xchunked"
    // does not.
    return n == k || IsBlank(v[n - k - 1]) || v[n - k - 1] == ',';
}

// Walks the chunks from `at`; sets info's state and total. Also joins them
// at `out` when out is given (the answer must be complete then).
void WalkChunks(const char* p, size_t n, size_t at, HttpAnswerInfo* info, char* out, size_t* outLength) {
    size_t sum = 0;
    for (;;) {
        const size_t lineEnd = FindLineEnd(p, at, n);
        if (lineEnd == n) {
            // No line end yet: more bytes may bring it, unless the unfinished line has already
            // reached 1024 bytes.
            info->state = n - at >= kMaxHttpChunkLine ? HttpAnswerInfo::kRefused : HttpAnswerInfo::kIncomplete;
            return;
        }
        if (lineEnd - at > kMaxHttpChunkLine) {
            info->state = HttpAnswerInfo::kRefused;
            return;
        }
        size_t size = 0, digits = 0, i = at;
        for (; i < lineEnd; ++i, ++digits) {
            const char c = Lower(p[i]);
            const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (d < 0) break;
            // Checked before multiplying, so size cannot overflow. The last digit may still pass
            // the limit: with sum 0, hex 4000001 gets through here and is refused after the loop,
            // while 4000000 (64 MiB) is accepted.
            if (size > (kMaxHttpBodyBytes - sum) / 16) {
                info->state = HttpAnswerInfo::kRefused;
                return;
            }
            size = size * 16 + static_cast<size_t>(d);
        }
        while (i < lineEnd && IsBlank(p[i])) ++i;
        // A chunk line needs at least one digit; after it only blanks, or an extension begun by
        // ";", which is skipped.
        if (digits == 0 || (i < lineEnd && p[i] != ';') || size > kMaxHttpBodyBytes - sum) {
            info->state = HttpAnswerInfo::kRefused;
            return;
        }
        at = lineEnd + 2;
        if (size == 0) break;
        // The data and its closing "\r\n" must both be present before either is looked at.
        if (n - at < size + 2) {
            info->state = HttpAnswerInfo::kIncomplete;
            return;
        }
        if (p[at + size] != '\r' || p[at + size + 1] != '\n') {
            info->state = HttpAnswerInfo::kRefused;
            return;
        }
        // The target always lies before the source, because each chunk has its size line in front,
        // so joining in place overwrites only bytes already read. The ranges can overlap, hence
        // memmove.
        if (out) std::memmove(out + sum, p + at, size);
        sum += size;
        at += size + 2;
    }
    // Trailer lines up to the empty one, within the header limit.
    const size_t trailers = at;
    for (;;) {
        const size_t lineEnd = FindLineEnd(p, at, n);
        if (lineEnd == n || lineEnd - trailers > kMaxHttpHeaderBytes) {
            const bool over = n - trailers > kMaxHttpHeaderBytes;
            info->state = over ? HttpAnswerInfo::kRefused : HttpAnswerInfo::kIncomplete;
            return;
        }
        const bool empty = lineEnd == at;
        at = lineEnd + 2;
        if (empty) break;
    }
    info->state = HttpAnswerInfo::kComplete;
    info->total = at;
    if (outLength) *outLength = sum;
}
}  // namespace

bool ParseHttpContentLength(const char* p, size_t n, size_t* out) {
    Trim(&p, &n);
    *out = 0;
    size_t value = 0;
    for (size_t i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9') return true;
        const size_t d = static_cast<size_t>(p[i] - '0');
        // Keeps value * 10 + d within the limit without overflow: 67108864 passes, since 6710886
        // is not above (67108864 - 4) / 10, but a last digit of 5 is refused.
        if (value > (kMaxHttpBodyBytes - d) / 10) {
            // Past the limit, unless a later character makes it no number.
            for (size_t k = i + 1; k < n; ++k)
                if (p[k] < '0' || p[k] > '9') return true;
            return false;
        }
        value = value * 10 + d;
    }
    *out = value;
    return true;
}

HttpAnswerInfo InspectHttpAnswer(const char* p, size_t n) {
    HttpAnswerInfo info;
    static const char kHttp[] = "HTTP/";
    info.isHttp = n >= 5 && EqualNoCase(p, 5, kHttp);
    // The search stops at the header limit, so a blank line found beyond it does not count.
    const size_t window = n < kMaxHttpHeaderBytes ? n : kMaxHttpHeaderBytes;
    const size_t blank = FindHeaderEnd(p, window);
    if (blank == window) {
        info.state = n >= kMaxHttpHeaderBytes ? HttpAnswerInfo::kRefused : HttpAnswerInfo::kIncomplete;
        return info;
    }
    info.headerEnd = blank + 4;
    // The bound takes in the "\r\n" of the last header line but not the blank line's, so the last
    // header ends like the others.
    const size_t statusEnd = FindLineEnd(p, 0, blank + 2);
    info.statusLineLength = statusEnd;
    if (!info.isHttp) {
        info.state = HttpAnswerInfo::kComplete;
        info.total = info.headerEnd;
        return info;
    }
    info.statusCode = StatusCode(p, statusEnd);
    bool haveLength = false;
    for (size_t at = statusEnd + 2; at < blank + 2;) {
        const size_t end = FindLineEnd(p, at, blank + 2);
        const char* colon = static_cast<const char*>(std::memchr(p + at, ':', end - at));
        if (colon) {
            const size_t nameLength = static_cast<size_t>(colon - (p + at));
            const char* value = colon + 1;
            const size_t valueLength = end - (at + nameLength + 1);
            // The first Content-Length counts and later ones are skipped, while each
            // Transfer-Encoding line replaces the result of the one before.
            if (!haveLength && EqualNoCase(p + at, nameLength, "Content-Length")) {
                haveLength = true;
                if (!ParseHttpContentLength(value, valueLength, &info.contentLength)) {
                    info.state = HttpAnswerInfo::kRefused;
                    return info;
                }
            } else if (EqualNoCase(p + at, nameLength, "Transfer-Encoding")) {
                info.chunked = EndsChunked(value, valueLength);
            }
        }
        at = end + 2;
    }
    if (info.chunked) {
        // The chunks frame the body; a Content-Length beside them is ignored.
        info.contentLength = 0;
        WalkChunks(p, n, info.headerEnd, &info, nullptr, nullptr);
        return info;
    }
    // With neither chunks nor a length, contentLength is 0 and the answer ends at its headers.
    if (n - info.headerEnd >= info.contentLength) {
        info.state = HttpAnswerInfo::kComplete;
        info.total = info.headerEnd + info.contentLength;
    }
    return info;
}

size_t TakeHttpContent(char* p, const HttpAnswerInfo& info) {
    if (info.state != HttpAnswerInfo::kComplete) return 0;
    size_t length = info.contentLength;
    if (info.chunked) {
        // Works on a copy because the walk sets state and total. Joining destroys the chunk
        // framing, so a chunked answer can be taken only once: "3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n"
        // leaves "abcde" and length 5.
        HttpAnswerInfo again = info;
        length = 0;
        WalkChunks(p, info.total, info.headerEnd, &again, p + info.headerEnd, &length);
    }
    p[info.headerEnd + length] = 0;
    return length;
}
