// The frame cutter over arbitrary bytes fed in pieces whose sizes come from
// the input: frames handed out lie inside the parser's buffer and are at
// least a header long; the buffer never grows past what was fed plus a frame.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "net/AVParse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    CAVParse parse;
    parse.SetBufferSize(data[0] % 2 ? 64 : 10240);
    parse.SetMaxFrameLength(1 << 16);
    const size_t step = 1 + data[1] % 97;
    size_t fed = 0;
    for (size_t at = 2; at < size; at += step) {
        size_t n = size - at < step ? size - at : step;
        parse.AppendData(data + at, n);
        fed += n;
        while (AVPacket* p = parse.GetPacket()) {
            if (p->nLength < 8 || p->nOffset + p->nLength > parse.GetFill()) std::abort();
            volatile uint8_t sink = p->pData[p->nLength - 1];  // the whole frame is readable
            (void)sink;
            parse.ReleasePacket(p);
        }
        parse.Compact();
        if (parse.GetFill() > fed || parse.GetFill() > (1u << 16) + step) std::abort();
    }
    return 0;
}
