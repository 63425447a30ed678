/*
 * Decides from a BMP file's leading bytes and its total length whether the headers agree with each
 * other and the rows fit, without looking at pixel data. CheckBmpHeader assembles little-endian
 * fields bytewise through U16 and U32, and orders its tests so that each read or subtraction is
 * covered by an earlier bound.
 */
#include "platform/bmp.h"

namespace {
uint32_t U16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t U32(const uint8_t* p) { return U16(p) | U16(p + 2) << 16; }

constexpr uint32_t kRgb = 0, kBitFields = 3;

bool KnownInfoSize(uint32_t n) {
    switch (n) {
        case 12: case 40: case 52: case 56: case 64: case 108: case 124: return true;
        default: return false;
    }
}
}  // namespace

bool CheckBmpHeader(const uint8_t* head, size_t have, uint64_t fileSize, BmpInfo* out) {
    if (!head || have > fileSize || have < 18) return false;
    if (head[0] != 'B' || head[1] != 'M') return false;
    if (U32(head + 2) > fileSize) return false;
    const uint32_t offBits = U32(head + 10);
    const uint32_t infoSize = U32(head + 14);
    // The size test comes first: it caps infoSize at 124, so the sum cannot wrap.
    if (!KnownInfoSize(infoSize) || 14u + infoSize > have) return false;
    const uint8_t* info = head + 14;
    // 64 bits wide, so negating the lowest 32-bit height cannot overflow; the side limit then
    // rejects it.
    int64_t width, height;
    uint32_t bits, compression = kRgb;
    if (infoSize == 12) {
        width = U16(info + 4);
        height = U16(info + 6);
        bits = U16(info + 10);
    } else {
        width = static_cast<int32_t>(U32(info + 4));
        height = static_cast<int32_t>(U32(info + 8));
        bits = U16(info + 14);
        compression = U32(info + 16);
    }
    const bool topDown = height < 0;
    if (topDown) height = -height;
    if (width < 1 || width > kBmpMaxSide || height < 1 || height > kBmpMaxSide) return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
    // Run-length and embedded JPEG/PNG data have no fixed row size to check.
    if (compression != kRgb && !(compression == kBitFields && (bits == 16 || bits == 32))) return false;
    if (offBits < 14u + infoSize || offBits >= fileSize) return false;
    // Rounds the row's bits up to whole 32-bit words: 3 pixels of 24 bits give (72 + 31) / 32 * 4
    // = 12 bytes.
    const uint64_t stride = (static_cast<uint64_t>(width) * bits + 31) / 32 * 4;
    if (stride * static_cast<uint64_t>(height) > fileSize - offBits) return false;
    if (out) *out = BmpInfo{static_cast<int32_t>(width), static_cast<int32_t>(height), static_cast<int32_t>(bits), topDown};
    return true;
}
