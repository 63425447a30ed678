// The header check of a BMP file, a pure function over its first bytes and
// its real length, so the loader and a fuzz target share it. The headless
// bitmap keeps no pixels: a file is taken when its headers are sound and
// the file holds every pixel row they announce.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/export.h"

// Enough of the file's head for every header size the check knows.
constexpr size_t kBmpHeadBytes = 14 + 124;
// Widest and tallest bitmap taken (either way up).
constexpr int32_t kBmpMaxSide = 16384;

struct BmpInfo {
    int32_t width;
    int32_t height;  // rows, positive whichever way up they are stored
    int32_t bitsPerPixel;
    bool topDown;
};

// head: the first `have` bytes of a file of `fileSize` bytes (have may be
// less than the file; the check reads no byte at or past `have`). True when
// the file starts with "BM", declares a size not past the real one, has a
// known info header (12, 40, 52, 56, 64, 108 or 124 bytes) inside the file,
// a width and height from 1 to kBmpMaxSide, 1, 4, 8, 16, 24 or 32 bits per
// pixel, no compression (bit fields only for 16 and 32 bits), a pixel
// offset past the headers and inside the file, and every row's bytes
// (rows padded to four bytes) before the file's end.
WINPORT_API bool CheckBmpHeader(const uint8_t* head, size_t have, uint64_t fileSize, BmpInfo* out);
