#include "jtt1078/Jtt1078Packet.h"

#include <cstring>

namespace {
uint16_t BE16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
uint64_t BE64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
    return v;
}
}  // namespace

int FindJttMagic(const uint8_t* data, int length, int from) {
    if (!data || from < 0) return -1;
    for (int p = from; p + 4 <= length; ++p) {
        const void* hit = memchr(data + p, kJttMagic0, static_cast<size_t>(length - p - 3));
        if (!hit) return -1;
        p = static_cast<int>(static_cast<const uint8_t*>(hit) - data);
        if (data[p + 1] == kJttMagic1 && data[p + 2] == kJttMagic2 && data[p + 3] == kJttMagic3) return p;
    }
    return -1;
}

int JttHeaderLength(int dataType) {
    if (IsJttVideo(dataType)) return kJttVideoHeaderLength;
    if (dataType == kJttAudio) return kJttAudioHeaderLength;
    if (dataType == kJttTransparent) return kJttDataHeaderLength;
    return 0;
}

JttHeaderResult ReadJttHeader(const uint8_t* d, int length, JttHeader* h) {
    if (length < kJttFixedLength) return JttHeaderResult::kNeedMore;
    *h = JttHeader();
    h->version = d[4] >> 6;
    h->padding = (d[4] >> 5) & 1;
    h->extension = (d[4] >> 4) & 1;
    h->csrcCount = d[4] & 0x0F;
    h->marker = d[5] >> 7;
    h->payloadType = d[5] & 0x7F;
    h->sequence = BE16(d + 6);
    memcpy(h->sim, d + 8, 6);
    h->channel = d[14];
    h->dataType = d[15] >> 4;
    h->subPackage = d[15] & 0x0F;
    h->headerLength = JttHeaderLength(h->dataType);
    if (h->version != 2 || h->headerLength == 0 || h->subPackage > kJttMiddle) return JttHeaderResult::kInvalid;
    if (length < h->headerLength) return JttHeaderResult::kNeedMore;
    int at = 16;
    if (h->dataType != kJttTransparent) {
        h->timestamp = BE64(d + at);
        at += 8;
    }
    if (IsJttVideo(h->dataType)) {
        h->lastIFrameInterval = BE16(d + at);
        h->lastFrameInterval = BE16(d + at + 2);
        at += 4;
    }
    h->bodyLength = BE16(d + at);
    return JttHeaderResult::kOk;
}
