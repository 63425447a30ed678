// The send link's answer reader and report-frame reader over arbitrary
// bytes: the first byte picks the frame type; results stay in their ranges.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "datalink/SendReply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint32_t offset = 0;
    int retry = -1;
    const int result = ReadSendAnswer(data, size, &offset, &retry);
    if (result < 0 || result > 255 || (retry != 0 && retry != 1)) std::abort();
    if (size == 0) return 0;
    int msg = 0;
    int param = 0;
    bool finish = false;
    const int type = data[0] % 24;
    if (ReadSendReport(type, data + 1, size - 1, &msg, &param, &finish)) {
        if (msg < 1 || msg > 3 || (msg == 3 && param < 0) || finish != (msg != 3)) std::abort();
    } else if (finish) {
        std::abort();
    }
    return 0;
}
