// The playback task's VOD handling over arbitrary bytes: the input is cut
// into "@@@" bodies (a 16-bit length in front of each), each handed to the
// task as a type-16 packet (or, by its first byte, as an end-of-data or
// checked end-of-data packet). The task has no session and no decoder:
// frames go to the host's callback and the playback buffer. No frame
// handed on is longer than its body's data, and record information is
// always its 120 bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "MediaLibraryInit.h"
#include "playback/Playback.h"

namespace {
size_t g_limit = 0;

void OnFrame(const char* data, int length, int type, unsigned, unsigned, void*) {
    if (!data || length < 0 || size_t(length) > g_limit) std::abort();
    if (type == 2 && length != 120) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CPlayback task;
    task.SetDataCallBack(nullptr, &OnFrame);
    size_t at = 0;
    while (at + 3 <= size) {
        const uint8_t kind = data[at];
        size_t length = size_t(data[at + 1]) | (size_t(data[at + 2]) << 8);
        at += 3;
        if (length > size - at) length = size - at;
        uint8_t header[8] = {'@', '@', '@', 'd', 'c', 0x40 | 16, 0, 0};
        if (kind == 0xEE) header[5] = 0x40 | 14;
        if (kind == 0xEF) header[5] = 0x40 | 15;
        g_limit = length >= 24 ? length - 24 : 0;
        task.OnRecvPack(header, reinterpret_cast<const char*>(data + at), int(length));
        at += length;
    }
    return 0;
}
