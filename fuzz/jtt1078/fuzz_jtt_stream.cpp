// The packet parser and the frame assembler over arbitrary bytes fed in
// pieces whose sizes come from the input: frames handed on are whole and
// within their caps, and the parser never holds more than one packet.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzSink.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    FuzzSink parse(1 + data[0] % 3);
    const size_t step = 1 + data[1] * 7 % 1500;
    for (size_t at = 2; at < size; at += step) {
        const size_t n = size - at < step ? size - at : step;
        parse.InputData(data + at, int(n));
        if (parse.HeldBytes() > size_t(kJttMaxPacket)) std::abort();
    }
    return 0;
}
