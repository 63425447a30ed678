// The track query's answers over arbitrary "@@@" streams cut into pieces
// whose size comes from the first byte: every type-16 frame goes through the
// track handling (zipped tracks included). A state record handed out holds
// its whole form; a point is 752 bytes with zeros where the record put none.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "base/ByteOrder.h"
#include "net/links/IDirRecv.h"
#include "query/QueryPacket.h"

namespace {

void Touch(const uint8_t* p, size_t n) {
    if (n == 0) return;
    volatile uint8_t first = p[0];
    volatile uint8_t last = p[n - 1];
    (void)first;
    (void)last;
}

struct Sink : CTrackSink {
    void OnState(const uint8_t* record, size_t length) override {
        if (length < kTrackStateShort || length < TrackStateSize(record, length)) std::abort();
        Touch(record, length);
    }
    void OnPoint(const uint8_t* point) override {
        for (size_t i = 0; i < kTrackPointIdnoAt; ++i)
            if (point[i]) std::abort();
        Touch(point, kTrackPointSize);
    }
    void OnCount(uint32_t, const uint8_t* body) override { Touch(body, 4); }
};

struct TrackLink : CIDirRecv {
    std::string GetDirSvrAddr() override { return ""; }
    uint16_t GetDirSvrPort() override { return 0; }
    std::string GetSession() override { return ""; }
    int OnRecvData(const char* body, const char* payload, int n) override {
        if (n < 0) std::abort();
        const uint32_t kind = ReadLE32(reinterpret_cast<const uint8_t*>(body) + 4);
        HandleTrackFrame(kind, reinterpret_cast<const uint8_t*>(payload), static_cast<size_t>(n), &sink);
        return 1;
    }
    Sink sink;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    TrackLink link;
    std::unique_ptr<CAVParse> parse(new CAVParse);
    parse->SetBufferSize(10240);
    parse->SetMaxFrameLength(1 << 20);
    link.SetParser(std::move(parse));
    const size_t step = 1 + data[0] % 97;
    for (size_t at = 1; at < size; at += step) {
        const size_t n = size - at < step ? size - at : step;
        link.HandleRecvBytes(data + at, n);
    }
    // The walk alone over the input as an unpacked entry.
    Sink sink;
    WalkTrackEntry(data, size, &sink);
    return 0;
}
