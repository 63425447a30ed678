// BMP files for tests, written byte by byte from the file format (not
// through the loader's own reader): a 14-byte file header, a 40-byte info
// header, a palette for 8 bits and fewer, then the rows padded to 4 bytes.
#pragma once
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

struct BmpSpec {
    int32_t width = 3;
    int32_t height = 2;
    uint16_t bits = 24;
};

inline void PutLe(std::vector<uint8_t>& b, size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

inline std::vector<uint8_t> MakeBmp(const BmpSpec& s) {
    const uint32_t palette = s.bits <= 8 ? (1u << s.bits) * 4u : 0u;
    const uint32_t offBits = 14 + 40 + palette;
    const int64_t rows = s.height < 0 ? -int64_t(s.height) : s.height;
    const uint32_t stride = uint32_t((int64_t(s.width) * s.bits + 31) / 32 * 4);
    const uint32_t size = offBits + stride * uint32_t(rows);
    std::vector<uint8_t> b(size, 0);
    b[0] = 'B';
    b[1] = 'M';
    PutLe(b, 2, size, 4);
    PutLe(b, 10, offBits, 4);
    PutLe(b, 14, 40, 4);
    PutLe(b, 18, uint32_t(s.width), 4);
    PutLe(b, 22, uint32_t(s.height), 4);
    PutLe(b, 26, 1, 2);  // planes
    PutLe(b, 28, s.bits, 2);
    PutLe(b, 34, stride * uint32_t(rows), 4);
    for (size_t i = offBits; i < size; ++i) b[i] = uint8_t(i * 7);  // some pixels
    return b;
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
