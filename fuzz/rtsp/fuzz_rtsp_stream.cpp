// The interleaved stream after PLAY (the exchange is played to that point
// with good answers first), then the depacketiser on its own with both
// codecs over packets framed by a 16-bit length.
#include <cstddef>
#include <cstdint>
#include <string>

#include "rtsp/proto/RtspExchange.h"

namespace {
class NullSink : public IRtspExchangeSink {
public:
    int SendBytes(const char*, int) override { return 1; }
    void OnPlaying() override {}
    void OnFrame(const char* data, int length, int, uint32_t, uint32_t) override {
        // Every byte handed on must be readable.
        volatile uint8_t x = 0;
        // The volatile sink forces each read to happen, so a sanitizer can see a frame whose
        // length runs past its data.
        for (int i = 0; i < length; ++i) x = static_cast<uint8_t>(x ^ static_cast<uint8_t>(data[i]));
        (void)x;
    }
    void OnFailed(const char*) override {}
};

class NullNal : public IRtpNalSink {
public:
    void OnVideoData(const uint8_t* data, size_t length, uint32_t, uint32_t) override {
        // Length is tested first, which keeps the four index reads in bounds; a unit needs the 00
        // 00 00 01 start code plus at least one byte.
        if (length < 5 || data[0] != 0 || data[1] != 0 || data[2] != 0 || data[3] != 1) __builtin_trap();
    }
};

// Fed in order, one per request, with CSeq counting from 1; the second's Content-Length must equal
// its SDP line, 22 bytes with CRLF.
const char* const kAnswers[] = {
    "RTSP/1.0 200 OK\r\nCSeq: 1\r\n\r\n",
    "RTSP/1.0 200 OK\r\nCSeq: 2\r\nContent-Length: 22\r\n\r\nm=video 0 RTP/AVP 96\r\n",
    "RTSP/1.0 200 OK\r\nCSeq: 3\r\nSession: 1\r\n\r\n",
    "RTSP/1.0 200 OK\r\nCSeq: 4\r\nSession: 1\r\n\r\n",
    "RTSP/1.0 200 OK\r\nCSeq: 5\r\nSession: 1\r\n\r\n",
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    NullSink sink;
    CRtspExchange ex(&sink);
    ex.Start("rtsp://127.0.0.1:554/QUJD");
    for (const char* a : kAnswers) ex.OnBytes(a, std::string(a).size());
    if (!ex.IsPlaying()) __builtin_trap();
    const char* p = reinterpret_cast<const char*>(data + 1);
    size_t n = size - 1;
    // The modulus n + 1 lets either piece be empty: with n = 10, a first byte of 25 gives 25 % 11
    // = 3, so pieces of 3 and 7.
    size_t cut = n ? data[0] % (n + 1) : 0;
    ex.OnBytes(p, cut);
    ex.OnBytes(p + cut, n - cut);

    for (int codec = 0; codec < 2; ++codec) {
        // A fresh depacketiser per codec keeps state from the first pass out of the second.
        CRtpVideoDepack d;
        d.SetH265(codec == 1);
        NullNal nal;
        size_t off = 1;
        while (off + 2 <= size) {
            size_t len = (size_t(data[off]) << 8) | data[off + 1];
            off += 2;
            // An overlong length is cut to what remains, so off never passes size and size - off
            // cannot wrap.
            if (len > size - off) len = size - off;
            d.Input(data + off, len, &nal);
            off += len;
        }
    }
    return 0;
}
