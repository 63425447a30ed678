// Answers as a media server might send them: the reader on its own, the
// description behind a complete answer, and the whole exchange fed in two
// pieces cut where the first byte says.
#include <cstddef>
#include <cstdint>

#include "rtsp/proto/RtspExchange.h"

namespace {
class NullSink : public IRtspExchangeSink {
public:
    int SendBytes(const char*, int) override { return 1; }
    void OnPlaying() override {}
    void OnFrame(const char*, int, int, uint32_t, uint32_t) override {}
    void OnFailed(const char*) override {}
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const char* text = reinterpret_cast<const char*>(data + 1);
    size_t n = size - 1;
    RtspAnswer a = RtspReadAnswer(text, n);
    if (a.result == RtspAnswer::ANSWER && (a.consumed > n || a.bodyOffset + a.bodyLength > n)) __builtin_trap();
    RtspTrack audio, video;
    if (a.result == RtspAnswer::ANSWER) RtspParseSdp(text + a.bodyOffset, a.bodyLength, &audio, &video);
    RtspParseSdp(text, n, &audio, &video);

    NullSink sink;
    CRtspExchange ex(&sink);
    ex.Start("rtsp://127.0.0.1:554/QUJD");
    size_t cut = n ? data[0] % (n + 1) : 0;
    ex.OnBytes(text, cut);
    ex.OnBytes(text + cut, n - cut);
    return 0;
}
