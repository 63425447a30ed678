// RTSP texts of the media session: the Base64 stream path, the request
// texts and the reader of answers. Plain functions over bytes, so each part
// can be checked on its own.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Request kinds of the pending-request table.
enum RtspRequestKind {
    RTSP_REQ_OPTIONS = 1,
    RTSP_REQ_DESCRIBE = 2,
    RTSP_REQ_SETUP = 3,
    RTSP_REQ_PLAY = 4,
    RTSP_REQ_SET_PARAMETER = 5,
    RTSP_REQ_TEARDOWN = 6,
};

extern const char kRtspUserAgent[];

// Standard Base64 with "=" padding.
std::string RtspBase64Encode(const void* data, size_t length);

// Fields of the stream path; the text is "%s,%d,%s,%d,%d,%d,%d,0".
struct RtspPathInfo {
    std::string session;  // the login session text
    std::string devIDNO;
    int channel = 0;
    int streamType = 0;   // only its low byte counts (sign-extended)
    int decFlag = 0;      // 1 when the library decodes
    int requestFlag1 = 0;
};
std::string RtspPathText(const RtspPathInfo& info);
// "rtsp://%s:%d/%s" with the Base64 of the path text.
std::string RtspBuildUrl(const char* address, int port, const RtspPathInfo& info);

// Request texts, formatted into out (capacity bytes, zero-terminated).
// Each returns the text length, or -1 when it does not fit.
int RtspFormatOptions(char* out, size_t capacity, const char* url, int cseq);
int RtspFormatDescribe(char* out, size_t capacity, const char* url, int cseq);
// The URL a SETUP names for a track: an absolute control as it stands, "*"
// the base, any other control (also none) behind the base and a '/'.
std::string RtspSetupUrl(const char* url, const char* control);
// session: "" while no session is known (no Session line then).
int RtspFormatSetup(char* out, size_t capacity, const char* url, const char* control, int cseq, const char* session,
                    int rtpChannel, int rtcpChannel);
int RtspFormatPlay(char* out, size_t capacity, const char* url, int cseq, const char* session);
int RtspFormatSetParameter(char* out, size_t capacity, const char* url, int cseq, const char* session,
                           const char* name, const char* value);
int RtspFormatTeardown(char* out, size_t capacity, const char* url, int cseq, const char* session);

// Caps on what an answer may need. The receive buffer is 102400 bytes; an
// answer past these caps cannot be a media server's and fails the session.
constexpr size_t kRtspMaxHeaderLine = 4096;
constexpr size_t kRtspMaxHeaderBlock = 16384;
constexpr size_t kRtspMaxBody = 65536;
constexpr size_t kRtspSessionTextSize = 260;  // 259 characters and the zero

// One answer (or other message) cut from the start of a buffer.
struct RtspAnswer {
    enum Result {
        NEED_MORE,  // not complete yet: wait for more bytes
        SKIP,       // not an answer we can use: drop `consumed` bytes
        ANSWER,     // a complete answer: `consumed` bytes with its body
        FATAL,      // past a cap or malformed framing: the session fails
    };
    Result result = NEED_MORE;
    size_t consumed = 0;
    unsigned status = 0;
    unsigned cseq = 0;
    std::string session;  // value of "Session:" up to ';', trimmed, <= 259 chars
    size_t bodyOffset = 0;
    size_t bodyLength = 0;
    const char* why = "";  // reason of SKIP or FATAL for the log
};
RtspAnswer RtspReadAnswer(const char* data, size_t length);

// Case-insensitive test of "RTSP" at p (4 bytes must be readable).
bool RtspStartsAnswer(const char* p);
