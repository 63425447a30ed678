// Byte-order helpers for the fixed-layout records. Every multi-byte field of
// a record is read and written through these, so a record never depends on
// the host's byte order or alignment, and no outside buffer is ever cast to a
// struct. Header-only: used by both base builds and by brenlow.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/ByteOrder.h"

namespace rec {

inline uint16_t LoadLe16(const uint8_t* p) { return ReadLE16(p); }
inline uint32_t LoadLe32(const uint8_t* p) { return ReadLE32(p); }
inline int16_t LoadLeI16(const uint8_t* p) { return static_cast<int16_t>(LoadLe16(p)); }
inline int32_t LoadLeI32(const uint8_t* p) { return static_cast<int32_t>(LoadLe32(p)); }
inline uint16_t LoadBe16(const uint8_t* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

inline void StoreLe16(uint8_t* p, uint16_t v) { WriteLE16(p, v); }
inline void StoreLe32(uint8_t* p, uint32_t v) { WriteLE32(p, v); }
inline void StoreBe16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

// Bits [lo, lo+count) of a word.
inline uint32_t Bits(uint32_t word, unsigned lo, unsigned count) {
    return (word >> lo) & ((count >= 32) ? 0xFFFFFFFFu : ((1u << count) - 1u));
}
inline bool Bit(uint32_t word, unsigned n) { return ((word >> n) & 1u) != 0; }
inline uint32_t WithBits(uint32_t word, unsigned lo, unsigned count, uint32_t value) {
    const uint32_t mask = ((count >= 32) ? 0xFFFFFFFFu : ((1u << count) - 1u)) << lo;
    return (word & ~mask) | ((value << lo) & mask);
}

// Length of a narrow text inside a field of `width` bytes: up to the first
// zero byte or the whole field when it has none. Never reads past the field.
inline size_t FieldLen(const char* field, size_t width) {
    if (!field) return 0;
    const void* z = std::memchr(field, 0, width);
    return z ? static_cast<size_t>(static_cast<const char*>(z) - field) : width;
}
inline size_t FieldLen(const uint8_t* field, size_t width) {
    return FieldLen(reinterpret_cast<const char*>(field), width);
}

// Length of a zero-terminated text, counting at most `max` bytes; reads
// nothing past the first zero byte.
inline size_t TextLen(const char* s, size_t max) {
    size_t n = 0;
    if (s)
        while (n < max && s[n]) ++n;
    return n;
}

// Copies a text into a field of `width` bytes: at most width-1 bytes, the
// rest zero-filled, so the field is always terminated.
inline void StoreField(uint8_t* field, size_t width, const char* text, size_t len) {
    if (width == 0) return;
    std::memset(field, 0, width);
    if (!text) return;
    if (len > width - 1) len = width - 1;
    std::memcpy(field, text, len);
}

}  // namespace rec
