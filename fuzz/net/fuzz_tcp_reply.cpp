// The reply assembler over arbitrary bytes cut into pieces: it ends in one
// state, a finished reply stays within the cap, and nothing leaks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "dirsvr/TcpRequest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const uint8_t mainCmd = data[0];
    const uint16_t sub = static_cast<uint16_t>(data[1] | (data[2] << 8));
    const size_t step = 1 + data[3] % 64;
    const size_t cap = 1 << 20;
    CTcpReplyAssembler a(mainCmd, sub, cap);
    for (size_t at = 4; at < size && a.State() == CTcpReplyAssembler::kNeedMore; at += step)
        a.Feed(data + at, size - at < step ? size - at : step);
    if (a.State() == CTcpReplyAssembler::kDone) {
        size_t len = 0;
        uint8_t* out = a.TakeOutput(&len);
        if (!out || len > cap) std::abort();
        if (len) {
            volatile uint8_t last = out[len - 1];
            (void)last;
        }
        std::free(out);
    }
    return 0;
}
