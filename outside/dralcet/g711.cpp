/*
 * Converts G.711 codes to 16-bit samples and back through tables built on first use, and reads the
 * codec and rate from the heads that come before such audio. The decode formulas give 256 levels
 * for each law, and the encode tables are derived from those levels, so the two directions agree.
 * ReadAudioHead yields a codec code that G711ForCodec can turn into a law and a capture rate,
 * while StripDeviceAudioHeader works on single frames.
 */
#include "outside/dralcet/g711.h"

#include "outside/dralcet/dralcet.h"
#include "outside/dralcet/dralcet_internal.h"

namespace dralcet {
namespace {

int16_t ALawValue(uint8_t a) {
    // Undoes the inversion of the even bits: 0xD5 becomes 0x80, which is positive, segment 0, step
    // 0, and decodes to 8; 0x55 becomes 0 and decodes to -8.
    a ^= 0x55;
    int t = (a & 0x0F) << 4;
    int segment = (a & 0x70) >> 4;
    if (segment == 0)
        t += 8;
    else
        t = (t + 0x108) << (segment - 1);
    return int16_t((a & 0x80) ? t : -t);
}

int16_t MuLawValue(uint8_t u) {
    u = uint8_t(~u);
    int t = (((u & 0x0F) << 3) + 0x84) << ((u & 0x70) >> 4);
    return int16_t((u & 0x80) ? 0x84 - t : t - 0x84);
}

// Decode tables, and encode tables over the sample's top 14 bits: each
// magnitude takes the code whose level is nearest, the boundaries lying
// half-way between neighbouring levels.
struct Tables {
    int16_t decode[2][256];
    uint8_t encode[2][16384];
    Tables() {
        for (int c = 0; c < 256; ++c) {
            decode[0][c] = ALawValue(uint8_t(c));
            decode[1][c] = MuLawValue(uint8_t(c));
        }
        Build(encode[0], 0xD5, decode[0]);
        Build(encode[1], 0xFF, decode[1]);
    }
    // mask: the code of the smallest positive level; magnitude index i of the
    // positive codes is code ^ mask, the negative ones have bit 7 flipped.
    static void Build(uint8_t* table, int mask, const int16_t* levels) {
        int j = 1;
        table[8192] = uint8_t(mask);
        for (int i = 0; i < 127; ++i) {
            int lo = levels[i ^ mask], hi = levels[(i + 1) ^ mask];
            // For A-law the first two levels are 8 and 24, so the boundary is 36 >> 3 = 4: samples
            // 4 to 15 (j 1 to 3) take code 0xD5 and sample 16 starts the next one. j runs on
            // across levels and is not reset.
            int boundary = (lo + hi + 4) >> 3;  // mid-point, in units of 4
            for (; j < boundary && j < 8192; ++j) {
                table[8192 - j] = uint8_t(i ^ (mask ^ 0x80));
                table[8192 + j] = uint8_t(i ^ mask);
            }
        }
        for (; j < 8192; ++j) {
            table[8192 - j] = uint8_t(127 ^ (mask ^ 0x80));
            table[8192 + j] = uint8_t(127 ^ mask);
        }
        // Index 0 has no positive mirror, as 8192 + 8192 would lie past the table, so it copies
        // its neighbour.
        table[0] = table[1];
    }
};

const Tables& T() {
    static const Tables* t = new Tables;
    return *t;
}

}  // namespace

int16_t G711Decode(G711 law, uint8_t code) { return T().decode[law == G711::ALaw ? 0 : 1][code]; }

uint8_t G711Encode(G711 law, int16_t sample) {
    // The shift maps -32768..32767 to 0..16383, with sample 0 at index 8192.
    return T().encode[law == G711::ALaw ? 0 : 1][(int(sample) + 32768) >> 2];
}

bool G711ForCodec(uint32_t code, G711* law, int* sampleRate) {
    // One row a code the media paths hand over (see docs/decisions.md).
    static const struct {
        uint32_t code;
        G711 law;
        int rate;
    } kRows[] = {
        {DRALCET_ACODEC_G711A, G711::ALaw, 8000},
        {DRALCET_ACODEC_G711U, G711::MuLaw, 8000},
        {1, G711::ALaw, 8000},
        {2, G711::ALaw, 8000},
        {8, G711::ALaw, 8000},
        {12, G711::ALaw, 16000},
        {13, G711::ALaw, 16000},
    };
    for (const auto& row : kRows) {
        if (row.code != code) continue;
        if (law) *law = row.law;
        if (sampleRate) *sampleRate = row.rate;
        return true;
    }
    return false;
}

void StripDeviceAudioHeader(const uint8_t*& data, size_t& length) {
    if (length < 4 || data[0] != 0x00 || data[1] != 0x01) return;
    const size_t half = size_t(data[2]) | size_t(data[3]) << 8;
    // The length must match too, as plain audio may also begin with 00 01. With 00 01 50 00, half
    // is 80, so only a 164-byte frame is stripped, to 160.
    if (half * 2 != length - 4) return;
    data += 4;
    length -= 4;
}

bool ReadAudioHead(const uint8_t* head, size_t length, uint32_t* codec, int* sampleRate) {
    if (!head || length < 8) return false;
    const uint32_t magic = ReadU32(head);
    uint32_t c;
    size_t rateAt;
    if (magic == kAudioHeadMagic) {
        c = uint32_t(head[4] | head[5] << 8);
        rateAt = 8;
    } else if (magic == DRALCET_HEAD_MAGIC && length >= DRALCET_HEAD_OFF_ACODEC + 4) {
        c = ReadU32(head + DRALCET_HEAD_OFF_ACODEC);
        rateAt = DRALCET_HEAD_OFF_AUDIO_RATE;
    } else {
        return false;
    }
    int rate = 0;
    if (length >= rateAt + 4) {
        uint32_t r = ReadU32(head + rateAt);
        // A missing or out-of-range rate is reported as 0 and the head is still accepted.
        if (r >= 8000 && r <= 48000) rate = int(r);
    }
    *codec = c;
    *sampleRate = rate;
    return true;
}

}  // namespace dralcet
