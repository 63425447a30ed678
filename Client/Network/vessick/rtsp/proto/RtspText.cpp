/*
 * Builds the text of the requests and reads answers out of a byte buffer. The request formatters
 * end in FormatInto, which gives the length written or -1 when the text does not fit.
 * RtspReadAnswer keeps nothing between calls: the caller passes the same bytes again with more
 * behind them until the answer is whole, then moves on by the consumed count.
 */
#include "RtspText.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

const char kRtspUserAgent[] = "Mirevant (6.1.0.1 2012-06-14)";

// Three bytes become four characters of six bits each, so "Man" gives "TWFu"; no bytes give an
// empty string.
std::string RtspBase64Encode(const void* data, size_t length) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const uint8_t* p = static_cast<const uint8_t*>(data);
    std::string out;
    out.reserve((length + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        uint32_t v = (uint32_t(p[i]) << 16) | (uint32_t(p[i + 1]) << 8) | p[i + 2];
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    // One or two bytes are left: the missing ones count as zero bits and '=' fills the group to
    // four, so "M" gives "TQ==" and "Ma" gives "TWE=".
    if (i < length) {
        uint32_t v = uint32_t(p[i]) << 16;
        if (i + 1 < length) v |= uint32_t(p[i + 1]) << 8;
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += (i + 1 < length) ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

static char Lower(char c);
static std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// The first pass only measures, the second writes. The first uses up its argument list, so the
// second needs the copy made before it. The extra character takes the terminator and is cut off
// again; a failed or empty format gives an empty string.
static std::string Format(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    va_list ap2;
    va_copy(ap2, ap);
    int n = std::vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    std::string out;
    if (n > 0) {
        out.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(&out[0], out.size(), fmt, ap2);
        out.resize(static_cast<size_t>(n));
    }
    va_end(ap2);
    return out;
}

// Eight fields joined by commas, the second and the last fixed. The stream type keeps its low byte
// as a signed number, so 255 is written as -1.
std::string RtspPathText(const RtspPathInfo& info) {
    return Format("%s,%d,%s,%d,%d,%d,%d,0", info.session.c_str(), 3, info.devIDNO.c_str(), info.channel,
                  static_cast<int>(static_cast<signed char>(info.streamType & 0xFF)), info.decFlag ? 1 : 0,
                  info.requestFlag1);
}

std::string RtspBuildUrl(const char* address, int port, const RtspPathInfo& info) {
    std::string path = RtspPathText(info);
    return Format("rtsp://%s:%d/%s", address ? address : "", port, RtspBase64Encode(path.data(), path.size()).c_str());
}

static int FormatInto(char* out, size_t capacity, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
static int FormatInto(char* out, size_t capacity, const char* fmt, ...) {
    if (!out || capacity == 0) return -1;
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(out, capacity, fmt, ap);
    va_end(ap);
    // vsnprintf returns the full length without the terminator, so a text of exactly capacity
    // characters does not fit either. The buffer is emptied, so a cut request is never left in it.
    if (n < 0 || static_cast<size_t>(n) >= capacity) {
        out[0] = 0;
        return -1;
    }
    return n;
}

int RtspFormatOptions(char* out, size_t capacity, const char* url, int cseq) {
    return FormatInto(out, capacity, "OPTIONS %s RTSP/1.0\r\nCSeq: %d\r\nUser-Agent: %s\r\n\r\n", url, cseq,
                      kRtspUserAgent);
}

int RtspFormatDescribe(char* out, size_t capacity, const char* url, int cseq) {
    return FormatInto(out, capacity, "DESCRIBE %s RTSP/1.0\r\nCSeq: %d\r\nUser-Agent: %s\r\n\r\n", url, cseq,
                      kRtspUserAgent);
}

// With a base B, "track1" gives B/track1 and an empty control gives B followed by a slash.
std::string RtspSetupUrl(const char* url, const char* control) {
    const std::string base = url ? url : "";
    const char* c = control ? control : "";
    // RFC 2326 C.1.1: an absolute control URL stands alone, "*" is the base
    // itself, anything else is relative to the base.
    if (std::strncmp(c, "*", 2) == 0) return base;
    static const char kScheme[] = "rtsp://";
    bool absolute = true;
    // Compares without regard to case and stops at the first difference, so a control shorter than
    // the scheme is not read past its end.
    for (size_t i = 0; i + 1 < sizeof kScheme && absolute; ++i) absolute = c[i] && Lower(c[i]) == kScheme[i];
    if (absolute) return c;
    return base + "/" + c;
}

int RtspFormatSetup(char* out, size_t capacity, const char* url, const char* control, int cseq, const char* session,
                    int rtpChannel, int rtcpChannel) {
    // The first SETUP has no session yet and leaves the whole line out; later ones carry it just
    // before Transport.
    std::string line;
    if (session && *session) line = Format("Session: %s\r\n", session);
    const std::string target = RtspSetupUrl(url, control);
    return FormatInto(out, capacity,
                      "SETUP %s RTSP/1.0\r\nCSeq: %d\r\nUser-Agent: %s\r\n%sTransport: "
                      "RTP/AVP/TCP;unicast;interleaved=%d-%d\r\n\r\n",
                      target.c_str(), cseq, kRtspUserAgent, line.c_str(), rtpChannel, rtcpChannel);
}

int RtspFormatPlay(char* out, size_t capacity, const char* url, int cseq, const char* session) {
    return FormatInto(out, capacity,
                      "PLAY %s RTSP/1.0\r\nCSeq: %d\r\nUser-Agent: %s\r\nSession: %s\r\nRange: npt=0.000-\r\n\r\n", url,
                      cseq, kRtspUserAgent, session ? session : "");
}

// The parameter goes out as a header line of its own and no body follows, hence no Content-Length.
int RtspFormatSetParameter(char* out, size_t capacity, const char* url, int cseq, const char* session,
                           const char* name, const char* value) {
    return FormatInto(out, capacity, "SET_PARAMETER %s RTSP/1.0\r\nCSeq: %d\r\nUser-Agent: %s\r\nSession: %s\r\n%s: %s\r\n\r\n",
                      url, cseq, kRtspUserAgent, session ? session : "", name ? name : "", value ? value : "");
}

int RtspFormatTeardown(char* out, size_t capacity, const char* url, int cseq, const char* session) {
    return FormatInto(out, capacity, "TEARDOWN %s RTSP/1.0\r\nCSeq: %d\r\nUser-Agent: %s\r\nSession: %s\r\n\r\n", url,
                      cseq, kRtspUserAgent, session ? session : "");
}

static char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The name in the buffer has no terminator, so the lengths are compared before the characters.
static bool NameIs(const char* p, size_t n, const char* name) {
    size_t m = std::strlen(name);
    if (n != m) return false;
    for (size_t i = 0; i < n; ++i)
        if (Lower(p[i]) != Lower(name[i])) return false;
    return true;
}

// Reads four bytes, which the caller must have. Case does not count here but does in
// RtspReadAnswer, so a message starting with "rtsp/" is measured as an answer and then skipped
// whole.
bool RtspStartsAnswer(const char* p) {
    return Lower(p[0]) == 'r' && Lower(p[1]) == 't' && Lower(p[2]) == 's' && Lower(p[3]) == 'p';
}

static bool IsBlank(char c) { return c == ' ' || c == '\t'; }
static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Decimal digits to the first other character; false without a digit or on
// overflow past `limit`.
static bool ParseUnsigned(const char* p, const char* end, unsigned long long limit, unsigned long long* out,
                          const char** stop) {
    unsigned long long v = 0;
    const char* q = p;
    while (q < end && IsDigit(*q)) {
        v = v * 10 + static_cast<unsigned>(*q - '0');
        // Tested after each digit, so the number stays near the limit: with 0xFFFFFFFF it is at
        // most ten times that plus 9 before it is refused, far below what 64 bits hold.
        if (v > limit) return false;
        ++q;
    }
    if (q == p) return false;
    *out = v;
    if (stop) *stop = q;
    return true;
}

// Works in three steps: find the end of the header block, read the status and the fields, then
// check that the whole body is there. The caller must look at result first, since status and
// fields may be filled in while the body is still to come. bodyOffset counts from data.
RtspAnswer RtspReadAnswer(const char* data, size_t length) {
    RtspAnswer a;
    if (!data) return a;
    // The header block: lines up to an empty line; each line and the block
    // are capped, also while incomplete.
    size_t headerEnd = 0;
    size_t lineStart = 0;
    size_t scan = length < kRtspMaxHeaderBlock ? length : kRtspMaxHeaderBlock;
    for (size_t i = 0; i < scan; ++i) {
        if (data[i] != '\n') continue;
        if (i - lineStart > kRtspMaxHeaderLine) {
            a.result = RtspAnswer::FATAL;
            a.why = "header line too long";
            return a;
        }
        lineStart = i + 1;
        // Only CR LF CR LF ends the block, and i is then at its last byte; two bare LFs do not end
        // it.
        if (i >= 3 && data[i - 1] == '\r' && data[i - 2] == '\n' && data[i - 3] == '\r') {
            headerEnd = i + 1;
            break;
        }
    }
    if (headerEnd == 0) {
        // The unfinished last line counts too, so a line without an end fails at the line cap and
        // need not first fill the block.
        if (scan - lineStart > kRtspMaxHeaderLine) {
            a.result = RtspAnswer::FATAL;
            a.why = "header line too long";
        } else if (length >= kRtspMaxHeaderBlock) {
            a.result = RtspAnswer::FATAL;
            a.why = "header block too long";
        }
        return a;  // NEED_MORE unless a cap was passed
    }

    // Status line "RTSP/<version> <status>".
    bool statusOk = false;
    {
        const char* p = data;
        const char* end = data + headerEnd;
        // A line that fails here does not stop the reading: the length is still needed to step
        // over the whole message.
        if (headerEnd > 5 && std::memcmp(p, "RTSP/", 5) == 0) {
            const char* q = p + 5;
            const char* v = q;
            while (q < end && !IsBlank(*q) && *q != '\r' && *q != '\n') ++q;
            if (q > v) {
                while (q < end && (IsBlank(*q) || *q == '\r' || *q == '\n')) {
                    if (*q == '\n') break;  // the status stays on the first line
                    ++q;
                }
                unsigned long long st = 0;
                // For "RTSP/1.0 200 OK" this reads 200 and ignores the text after it. Without a
                // number on the first line it stands at the LF and fails.
                if (ParseUnsigned(q, end, 0xFFFFFFFFull, &st, nullptr)) {
                    a.status = static_cast<unsigned>(st);
                    statusOk = true;
                }
            }
        }
    }

    // Header fields.
    bool haveLength = false;
    unsigned long long contentLength = 0;
    const char* p = data;
    const char* blockEnd = data + headerEnd;
    // The block was found by its closing LF, so memchr always has one to find.
    const char* line = static_cast<const char*>(std::memchr(p, '\n', headerEnd)) + 1;  // skip the first line
    while (line < blockEnd) {
        const char* nl = static_cast<const char*>(std::memchr(line, '\n', static_cast<size_t>(blockEnd - line)));
        const char* lineEnd = nl ? nl : blockEnd;
        const char* valueEnd = lineEnd;
        if (valueEnd > line && valueEnd[-1] == '\r') --valueEnd;
        // The name is everything up to the first colon, so a blank before the colon makes it a
        // different name. Lines without a colon, such as the closing empty one, are passed over.
        const char* colon = static_cast<const char*>(std::memchr(line, ':', static_cast<size_t>(valueEnd - line)));
        if (colon) {
            const char* v = colon + 1;
            while (v < valueEnd && IsBlank(*v)) ++v;
            size_t nameLen = static_cast<size_t>(colon - line);
            if (NameIs(line, nameLen, "CSeq")) {
                unsigned long long c = 0;
                if (ParseUnsigned(v, valueEnd, 0xFFFFFFFFull, &c, nullptr)) a.cseq = static_cast<unsigned>(c);
            } else if (NameIs(line, nameLen, "Content-Length")) {
                unsigned long long c = 0;
                const char* stop = nullptr;
                // Read strictly, because this number decides where the next message or packet
                // starts; a wrong one would put all that follows out of step.
                if (!ParseUnsigned(v, valueEnd, kRtspMaxBody, &c, &stop)) {
                    a.result = RtspAnswer::FATAL;
                    a.why = "bad or too large Content-Length";
                    return a;
                }
                while (stop < valueEnd && IsBlank(*stop)) ++stop;
                // Only blanks may follow the digits, and a repeated field must agree: 120 twice is
                // accepted, 120 and then 130 is fatal.
                if (stop != valueEnd || (haveLength && c != contentLength)) {
                    a.result = RtspAnswer::FATAL;
                    a.why = "bad Content-Length";
                    return a;
                }
                haveLength = true;
                contentLength = c;
            } else if (NameIs(line, nameLen, "Session")) {
                // The text before the first ';' is the session itself: "12345678;timeout=60" gives
                // "12345678", which later requests send back.
                const char* e = v;
                while (e < valueEnd && *e != ';') ++e;
                while (e > v && IsBlank(e[-1])) --e;
                size_t n = static_cast<size_t>(e - v);
                if (n > kRtspSessionTextSize - 1) n = kRtspSessionTextSize - 1;
                a.session.assign(v, n);
            }
        }
        line = lineEnd + 1;
    }

    // Without a Content-Length the body is empty. A block of 120 bytes with a length of 300 needs
    // 420 bytes before anything is consumed.
    size_t total = headerEnd + static_cast<size_t>(contentLength);
    if (length < total) return a;  // body not complete: wait
    a.consumed = total;
    a.bodyOffset = headerEnd;
    a.bodyLength = static_cast<size_t>(contentLength);
    // consumed is already set, so a skipped message is stepped over with its body.
    if (!statusOk) {
        a.result = RtspAnswer::SKIP;
        a.why = "not an RTSP status line";
    } else if (a.cseq == 0) {
        // CRtspExchange numbers its requests from 1, so 0 matches none of them.
        a.result = RtspAnswer::SKIP;
        a.why = "no CSeq";
    } else {
        a.result = RtspAnswer::ANSWER;
    }
    return a;
}
