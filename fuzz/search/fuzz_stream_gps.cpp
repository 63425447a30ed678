// The position parser over arbitrary blocks for every device type whose
// layout it knows: the first byte picks the type, the rest is the block.
// The output stays within its 1024 bytes and its length matches its flags.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "playback/StreamGps.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int kTypes[] = {0, 1, 4, 14, 21, 27, 99};
    if (size == 0) return 0;
    const int type = kTypes[data[0] % (sizeof kTypes / sizeof kTypes[0])];
    // An exact-size copy, so any read past the block is caught.
    std::vector<uint8_t> block(data + 1, data + size);
    uint8_t out[kStreamGpsOutSize];
    std::memset(out, 0, sizeof out);
    int n = -1;
    ParseStreamGps(type, block.empty() ? nullptr : block.data(), static_cast<int>(block.size()), out, &n);
    const int flags = out[0] | (out[1] << 8);
    if (n < 4 || n > static_cast<int>(kStreamGpsOutSize)) std::abort();
    if (n != 4 + ((flags & 1) ? 44 : 0) + ((flags & 2) ? 24 : 0)) std::abort();
    return 0;
}
