// The in-memory unzip over arbitrary images: a success hands out exactly
// the declared bytes within the cap; a failure leaves the vector as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "dirsvr/ZipEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const size_t cap = 4 << 20;
    uint8_t* out = nullptr;
    size_t len = 0;
    if (UnzipEntryFromMemory(data, size, "a", &out, &len, cap)) {
        if (!out || len > cap) std::abort();
        if (len) {
            volatile uint8_t last = out[len - 1];
            (void)last;
        }
        std::free(out);
    } else if (out || len) {
        std::abort();
    }
    std::vector<uint8_t> vec(3, 1);
    if (!UnzipEntryAppend(data, size, "a", vec, cap) && vec.size() != 3) std::abort();
    return 0;
}
