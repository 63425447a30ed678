// A bitmap file of arbitrary bytes, as the loader meets it: the header check
// reads only the head it is given (an exact-size copy, so the sanitizer sees
// any read past it), a taken file holds every row it announces within the
// bounded size, and loading the same bytes from a file agrees with the check.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "platform/bmp.h"
#include "platform/string.h"
#include "platform/ui.h"

namespace {
// The one file this process loads from, removed at exit.
struct ScratchFile {
    std::string path = "/tmp/fuzz_bmp_" + std::to_string(getpid()) + ".bmp";
    ~ScratchFile() { unlink(path.c_str()); }
} g_scratch;

uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const size_t have = size < kBmpHeadBytes ? size : kBmpHeadBytes;
    std::unique_ptr<uint8_t[]> head(new uint8_t[have ? have : 1]);
    if (have) std::memcpy(head.get(), data, have);
    BmpInfo info{};
    const bool ok = CheckBmpHeader(head.get(), have, size, &info);
    if (ok) {
        if (info.width < 1 || info.width > kBmpMaxSide || info.height < 1 || info.height > kBmpMaxSide) std::abort();
        const uint64_t stride = (uint64_t(info.width) * uint64_t(info.bitsPerPixel) + 31) / 32 * 4;
        if (Le32(data + 10) + stride * uint64_t(info.height) > size) std::abort();
    }
    {
        std::ofstream f(g_scratch.path, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    const CString path(Utf8ToUtf16(g_scratch.path).c_str());
    HBITMAP b = static_cast<HBITMAP>(LoadImage(nullptr, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    if ((b != nullptr) != ok) std::abort();
    if (b && (b->width != info.width || b->height != info.height)) std::abort();
    DeleteObject(b);
    if (GetGdiCounts().bitmapsAlive != 0) std::abort();
    return 0;
}
