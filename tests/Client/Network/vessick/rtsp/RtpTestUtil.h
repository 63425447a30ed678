// RTP packets for the depacketiser tests, built by hand from the RFC layouts.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace rtptest {

using Bytes = std::vector<uint8_t>;

inline Bytes Rtp(uint16_t seq, bool marker, const Bytes& payload, uint8_t pt = 96, uint32_t stampLow = 0,
                 uint32_t stampHigh = 0) {
    Bytes p = {0x80, static_cast<uint8_t>((marker ? 0x80 : 0) | pt), static_cast<uint8_t>(seq >> 8),
               static_cast<uint8_t>(seq)};
    for (int i = 0; i < 4; ++i) p.push_back(static_cast<uint8_t>(stampLow >> (8 * i)));
    for (int i = 0; i < 4; ++i) p.push_back(static_cast<uint8_t>(stampHigh >> (8 * i)));
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
}

inline Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& b : parts) out.insert(out.end(), b.begin(), b.end());
    return out;
}

inline Bytes WithStartCode(const Bytes& nal) { return Cat({{0, 0, 0, 1}, nal}); }

// Aggregation packet: header bytes, then each NAL behind its 16-bit size.
inline Bytes Aggregate(const Bytes& header, std::initializer_list<Bytes> nals) {
    Bytes out = header;
    for (const Bytes& n : nals) {
        out.push_back(static_cast<uint8_t>(n.size() >> 8));
        out.push_back(static_cast<uint8_t>(n.size()));
        out.insert(out.end(), n.begin(), n.end());
    }
    return out;
}

}  // namespace rtptest
