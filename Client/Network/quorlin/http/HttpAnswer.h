// The answer of an HTTP command read as HTTP/1.1: the status line, the
// header block up to the first blank line, and a body framed by
// Content-Length or chunked transfer. Pure functions over the bytes
// received so far, so the command and a fuzz target share them.
//
// Limits: a header block that is not complete within kMaxHttpHeaderBytes,
// a Content-Length (or a sum of chunks) above kMaxHttpBodyBytes, and a chunk
// line longer than kMaxHttpChunkLine are refused; nothing is ever read past
// the bytes given.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr size_t kMaxHttpHeaderBytes = 64 * 1024;
constexpr size_t kMaxHttpBodyBytes = 64 * 1024 * 1024;
constexpr size_t kMaxHttpChunkLine = 1024;

struct HttpAnswerInfo {
    enum State {
        kIncomplete,  // more bytes are needed
        kComplete,    // the answer ends at `total`
        kRefused,     // past a limit, or a chunked body that cannot be read
    };
    State state = kIncomplete;
    size_t headerEnd = 0;      // first byte after "\r\n\r\n" (once complete)
    size_t total = 0;          // bytes of the whole answer (once complete)
    bool isHttp = false;       // the first line begins with "HTTP/"
    int statusCode = 0;        // its three digits, 0 when there are none
    bool chunked = false;      // the last transfer coding is "chunked"
    size_t contentLength = 0;  // Content-Length (0: none or not all digits)
    size_t statusLineLength = 0;
};

// Looks at the first n bytes of an answer.
HttpAnswerInfo InspectHttpAnswer(const char* p, size_t n);

// Content-Length's value: blanks around it are trimmed; all digits gives
// the number (0 for none), anything else 0. False when the digits exceed
// the body limit (overflow included).
bool ParseHttpContentLength(const char* p, size_t n, size_t* out);

// The body of a complete answer, joined from its chunks when chunked, moved
// to start at the header end inside p and followed by a zero there (p must
// hold info.total + 1 bytes). Returns the content's length.
size_t TakeHttpContent(char* p, const HttpAnswerInfo& info);
