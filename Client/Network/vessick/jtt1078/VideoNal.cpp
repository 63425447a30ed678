/*
 * Splits Annex B frames into NAL units, decides how a frame is delivered, and reads the picture
 * size from H.264 and H.265 sequence parameter sets. ClassifyVideoFrame and FindSps both walk a
 * frame by passing the offset returned by NextNalUnit back into it. The size readers take a whole
 * unit, strip it with NalToRbsp and read it through BitReader in strict field order, because one
 * bit too many or too few shifts every later field. Nothing is kept between calls, and width and
 * height are written only on success.
 */
#include "jtt1078/VideoNal.h"

namespace {

// Bits of an RBSP, most significant first; reading past the end fails.
class BitReader {
public:
    // The bytes are not copied, so the buffer must outlive the reader.
    BitReader(const uint8_t* p, size_t n) : m_p(p), m_bits(n * 8) {}
    // m_pos counts bits: position 10 is in byte 1, which is shifted right by 5.
    bool Bit(uint32_t* v) {
        if (m_pos >= m_bits) return false;
        *v = (m_p[m_pos >> 3] >> (7 - (m_pos & 7))) & 1u;
        ++m_pos;
        return true;
    }
    // With n = 0 this yields 0 without reading, which Ue needs for the one-bit code "1".
    bool Bits(int n, uint32_t* v) {
        uint32_t r = 0, b = 0;
        for (int i = 0; i < n; ++i) {
            if (!Bit(&b)) return false;
            r = (r << 1) | b;
        }
        *v = r;
        return true;
    }
    bool Skip(size_t n) {
        // m_pos never passes m_bits, so the subtraction cannot wrap, whereas m_pos + n could.
        if (m_bits - m_pos < n) return false;
        m_pos += n;
        return true;
    }
    // ue(v); values past 32 bits fail.
    bool Ue(uint32_t* v) {
        // The leading zeros tell how many bits follow the first 1. For 00101 there are two zeros
        // and the rest is 01, so the value is 4 - 1 + 1 = 4.
        int zeros = 0;
        uint32_t b = 0;
        for (;;) {
            if (!Bit(&b)) return false;
            if (b) break;
            if (++zeros > 31) return false;
        }
        uint32_t rest = 0;
        if (!Bits(zeros, &rest)) return false;
        *v = static_cast<uint32_t>((uint64_t(1) << zeros) - 1 + rest);
        return true;
    }
    // Maps the unsigned codes 1, 2, 3, 4 to 1, -1, 2, -2; code 0 stays 0.
    bool Se(int32_t* v) {
        uint32_t u = 0;
        if (!Ue(&u)) return false;
        *v = (u & 1) ? static_cast<int32_t>((u + 1ull) / 2) : -static_cast<int32_t>(u / 2);
        return true;
    }

private:
    const uint8_t* m_p;
    size_t m_bits;
    size_t m_pos = 0;
};

// The values are thrown away, but they must be followed because a next of 0 ends the deltas. A
// first delta of -8 gives (8 - 8 + 256) % 256 = 0, and the remaining entries then take no bits.
bool SkipScalingList(BitReader& r, int count) {
    int last = 8, next = 8;
    for (int j = 0; j < count; ++j) {
        if (next != 0) {
            int32_t delta = 0;
            if (!r.Se(&delta) || delta < -128 || delta > 127) return false;
            next = (last + delta + 256) % 256;
        }
        last = next == 0 ? last : next;
    }
    return true;
}

// For these profiles the set carries extra chroma, bit-depth and scaling fields in front of the
// frame number fields.
bool IsHighProfile(uint32_t profile) {
    switch (profile) {
        case 100: case 110: case 122: case 244: case 44: case 83: case 86:
        case 118: case 128: case 138: case 139: case 134: case 135:
            return true;
        default:
            return false;
    }
}

// Sizes beyond any picture a device sends are refused as unreadable.
constexpr uint32_t kMaxDimension = 16384;

}  // namespace

size_t NextNalUnit(const uint8_t* f, size_t n, size_t from, NalUnit* nal) {
    size_t i = from;
    while (i + 3 <= n && !(f[i] == 0 && f[i + 1] == 0 && f[i + 2] == 1)) ++i;
    // 0 is free to mean "none", since any unit found starts at offset 3 or later.
    if (i + 3 > n) return 0;
    const size_t start = i + 3;
    // The end is also a run of three zeros, which keeps the extra zero of a four-byte start code
    // out of the unit. In 00 00 01 65 88 00 00 00 01 the unit is 65 88, and the search goes on
    // from offset 5.
    size_t j = start;
    while (j + 3 <= n && !(f[j] == 0 && f[j + 1] == 0 && (f[j + 2] == 1 || f[j + 2] == 0))) ++j;
    size_t end = j + 3 <= n ? j : n;
    if (start >= end) {
        // An empty unit: go on behind it.
        nal->data = f + start;
        // Size 0 makes NalType return -1, so callers skip the unit.
        nal->size = 0;
        return end > start ? end : start;
    }
    nal->data = f + start;
    nal->size = end - start;
    return end;
}

int NalType(const NalUnit& nal, bool hevc) {
    if (nal.size == 0) return -1;
    // 0x65 is H.264 type 5 (0x65 & 0x1F), and 0x42 is H.265 type 33 (0x42 >> 1).
    return hevc ? (nal.data[0] >> 1) & 0x3F : nal.data[0] & 0x1F;
}

VideoFrameKind ClassifyVideoFrame(const uint8_t* f, size_t n, bool hevc) {
    NalUnit nal;
    size_t at = 0;
    while ((at = NextNalUnit(f, n, at, &nal)) != 0) {
        const int t = NalType(nal, hevc);
        if (t < 0) continue;
        if (hevc) {
            if (t == 35) continue;  // access-unit delimiter
            if (t <= 9) return VideoFrameKind::kOther;
            if (t >= 16 && t <= 21) return VideoFrameKind::kKeySlice;
            if (t == 32) return VideoFrameKind::kSequence;
            // Parameter sets count as kSequence only if the VPS (32) comes first; a frame starting
            // with an SPS, PPS or SEI goes with the next key picture.
            if (t == 33 || t == 34 || t == 39 || t == 40) return VideoFrameKind::kAddition;
            return VideoFrameKind::kUnknown;
        }
        switch (t) {
            // Inside the switch, continue applies to the while loop, so the unit behind the
            // delimiter decides.
            case 9: continue;
            case 1: return VideoFrameKind::kOther;
            case 5: return VideoFrameKind::kKeySlice;
            case 6: case 8: return VideoFrameKind::kAddition;
            case 7: return VideoFrameKind::kSequence;
            default: return VideoFrameKind::kUnknown;
        }
    }
    return VideoFrameKind::kUnknown;
}

// On success sps points into the frame, so it is valid only as long as the frame's bytes are.
bool FindSps(const uint8_t* f, size_t n, bool hevc, NalUnit* sps) {
    NalUnit nal;
    size_t at = 0;
    while ((at = NextNalUnit(f, n, at, &nal)) != 0) {
        if (NalType(nal, hevc) == (hevc ? 33 : 7)) {
            *sps = nal;
            return true;
        }
    }
    return false;
}

std::vector<uint8_t> NalToRbsp(const uint8_t* d, size_t n) {
    std::vector<uint8_t> out;
    out.reserve(n);
    int zeros = 0;
    for (size_t i = 0; i < n; ++i) {
        if (zeros >= 2 && d[i] == 3) {
            // The count starts again behind a dropped byte, so 00 00 03 00 00 03 becomes four
            // zeros.
            zeros = 0;
            continue;
        }
        zeros = d[i] == 0 ? zeros + 1 : 0;
        out.push_back(d[i]);
    }
    return out;
}

bool ReadH264SpsSize(const uint8_t* nal, size_t size, int* width, int* height) {
    if (!nal || size < 2 || (nal[0] & 0x1F) != 7) return false;
    const std::vector<uint8_t> rbsp = NalToRbsp(nal + 1, size - 1);
    BitReader r(rbsp.data(), rbsp.size());
    uint32_t profile = 0, v = 0;
    // The 16 skipped bits are the constraint flags and the level; the set's id follows.
    if (!r.Bits(8, &profile) || !r.Skip(16) || !r.Ue(&v)) return false;
    if (IsHighProfile(profile)) {
        uint32_t chroma = 0, flag = 0;
        if (!r.Ue(&chroma) || chroma > 3) return false;
        if (chroma == 3 && !r.Skip(1)) return false;
        if (!r.Ue(&v) || !r.Ue(&v) || !r.Skip(1) || !r.Bit(&flag)) return false;
        if (flag) {
            // The first six lists have 16 entries and the others 64; 4:4:4 chroma (3) has four
            // more of the large ones.
            const int lists = chroma != 3 ? 8 : 12;
            for (int i = 0; i < lists; ++i) {
                uint32_t present = 0;
                if (!r.Bit(&present)) return false;
                if (present && !SkipScalingList(r, i < 6 ? 16 : 64)) return false;
            }
        }
    }
    uint32_t pocType = 0;
    if (!r.Ue(&v) || !r.Ue(&pocType)) return false;
    if (pocType == 0) {
        if (!r.Ue(&v)) return false;
    } else if (pocType == 1) {
        int32_t s = 0;
        uint32_t cycle = 0;
        if (!r.Skip(1) || !r.Se(&s) || !r.Se(&s) || !r.Ue(&cycle) || cycle > 255) return false;
        for (uint32_t i = 0; i < cycle; ++i)
            if (!r.Se(&s)) return false;
    } else if (pocType != 2) {
        return false;
    }
    uint32_t mbsW = 0, unitsH = 0, frameMbsOnly = 0;
    if (!r.Ue(&v) || !r.Skip(1) || !r.Ue(&mbsW) || !r.Ue(&unitsH) || !r.Bit(&frameMbsOnly)) return false;
    // Both fields hold the count minus one: 119 gives 1920, and 67 with frameMbsOnly 1 gives 1088.
    // Field coding doubles the height, so 33 also gives 1088. The cropping fields behind are not
    // read, and 64 bits keep the product from wrapping before the limit check.
    const uint64_t w = (uint64_t(mbsW) + 1) * 16;
    const uint64_t h = (uint64_t(unitsH) + 1) * 16 * (2 - frameMbsOnly);
    if (w > kMaxDimension || h > kMaxDimension) return false;
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}

bool ReadH265SpsSize(const uint8_t* nal, size_t size, int* width, int* height) {
    if (!nal || size < 3 || ((nal[0] >> 1) & 0x3F) != 33) return false;
    const std::vector<uint8_t> rbsp = NalToRbsp(nal + 2, size - 2);
    BitReader r(rbsp.data(), rbsp.size());
    uint32_t subLayers = 0, v = 0;
    if (!r.Skip(4) || !r.Bits(3, &subLayers) || !r.Skip(1)) return false;
    // profile_tier_level: general profile (88 bits) and level (8 bits).
    if (!r.Skip(96)) return false;
    // Three bits allow at most 7 sub-layers, so eight entries are enough.
    uint32_t profilePresent[8] = {}, levelPresent[8] = {};
    for (uint32_t i = 0; i < subLayers; ++i)
        if (!r.Bit(&profilePresent[i]) || !r.Bit(&levelPresent[i])) return false;
    // The flag pairs are padded to eight: two sub-layers read 4 bits and skip 12.
    if (subLayers > 0 && !r.Skip(2 * (8 - subLayers))) return false;
    for (uint32_t i = 0; i < subLayers; ++i) {
        if (profilePresent[i] && !r.Skip(88)) return false;
        if (levelPresent[i] && !r.Skip(8)) return false;
    }
    uint32_t chroma = 0, w = 0, h = 0;
    if (!r.Ue(&v) || !r.Ue(&chroma) || chroma > 3) return false;
    if (chroma == 3 && !r.Skip(1)) return false;
    if (!r.Ue(&w) || !r.Ue(&h) || w == 0 || h == 0 || w > kMaxDimension || h > kMaxDimension) return false;
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}

int ResolutionCodeFromSize(int width, int height) {
    // Only the area counts, so portrait and landscape get the same code: 640x480 is 307200 and
    // gives 4, 1280x720 is 921600 and gives 6. The 64-bit product cannot overflow.
    const int64_t area = int64_t(width) * height;
    if (area <= 25344) return 1;
    if (area <= 101376) return 2;
    if (area <= 202752) return 3;
    if (area <= 405504) return 4;
    if (area <= 777600) return 5;
    return 6;
}
