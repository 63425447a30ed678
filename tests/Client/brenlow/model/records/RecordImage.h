// Byte image writer of the record tests, independent of the record helpers:
// golden images built field by field, little-endian, at stated offsets.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct Image {
    std::vector<uint8_t> b;
    explicit Image(size_t n) : b(n, 0) {}
    void u8(size_t off, uint8_t v) { b.at(off) = v; }
    void u16(size_t off, uint16_t v) {
        b.at(off) = uint8_t(v & 0xFF);
        b.at(off + 1) = uint8_t(v >> 8);
    }
    void u32(size_t off, uint32_t v) {
        for (int i = 0; i < 4; ++i) b.at(off + i) = uint8_t((v >> (8 * i)) & 0xFF);
    }
    // Writes the bytes of `s` (no terminator added).
    void text(size_t off, const std::string& s) {
        ASSERT_LE(off + s.size(), b.size());
        std::memcpy(&b.at(off), s.data(), s.size());
    }
    void text(size_t off, const char* s, size_t n) { text(off, std::string(s, n)); }
    const void* data() const { return b.data(); }
    size_t size() const { return b.size(); }
};
