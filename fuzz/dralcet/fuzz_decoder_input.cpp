// The decoder stand-in over arbitrary frames: codec sniffing claims a codec
// only where a start code carries a NAL header of that codec alone, and a
// play handle with no window takes frames of any type and content, decodes
// on its own thread and comes back idle with its counts adding up and no
// picture beyond the size limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "outside/dralcet/dralcet.h"
#include "outside/dralcet/dralcet_test.h"
#include "outside/dralcet/video_decoder.h"

namespace {
bool HasHeader(const uint8_t* d, size_t n, bool h265) {
    for (size_t i = 0; i + 4 < n; ++i) {
        if (d[i] || d[i + 1] || d[i + 2] != 1) continue;
        const uint8_t b = d[i + 3], b2 = d[i + 4];
        if (b & 0x80) continue;
        if (h265 && b2 == 0x01 && (b == 0x40 || b == 0x42 || b == 0x44 || b == 0x46 || b == 0x26 || b == 0x28 ||
                                   b == 0x2A))
            return true;
        if (!h265 && ((b & 0x1F) == 7 || (b & 0x1F) == 5) && (b & 0x60)) return true;
    }
    return false;
}

const int kTypes[] = {DRALCET_DEC_HEAD, DRALCET_DEC_VIDEO_I, DRALCET_DEC_VIDEO_P, DRALCET_DEC_AUDIO,
                      DRALCET_DEC_USERDATA, DRALCET_DEC_UNKNOWN, 0, 99};
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    DRALCET_Initialize(0);
    return 0;
}

// Frames as [type][length low][length high][bytes...] up to the input's end.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const dralcet::VideoCodec codec = dralcet::SniffVideoCodec(data, size);
    if (codec == dralcet::kCodecH264 && !HasHeader(data, size, false)) std::abort();
    if (codec == dralcet::kCodecH265 && !HasHeader(data, size, true)) std::abort();

    DRALCET_HANDLE play = nullptr;
    if (DRALCET_OpenPlayHandle(0, &play) != DRALCET_OK || !play) std::abort();
    if (DRALCET_OpenStream(play, nullptr, 0, 0x100000, 0) != DRALCET_OK) std::abort();
    int64_t calls = 0;
    for (size_t at = 0; at + 3 <= size && calls < 64; ++calls) {
        const int type = kTypes[data[at] & 7];
        const bool reset = data[at] & 0x80;
        size_t len = data[at + 1] | size_t(data[at + 2]) << 8;
        at += 3;
        if (len > size - at) len = size - at;
        const int r = DRALCET_InputFrameData(play, data + at, int(len), type, uint32_t(calls), 0);
        if (r != DRALCET_OK && r != DRALCET_E_RESET && r != DRALCET_E_TYPE && r != DRALCET_E_PARAM) std::abort();
        if (reset) DRALCET_ResetStream(play);
        at += len;
    }
    if (DralcetTest_WaitIdle(play, 20000) != DRALCET_OK) std::abort();
    DralcetTestPlayInfo info{};
    if (DralcetTest_GetPlayInfo(play, &info) != DRALCET_OK) std::abort();
    if (info.framesQueued + info.framesRefused > calls || info.pictures > info.framesQueued) std::abort();
    if (int64_t(info.width) * info.height > 4096LL * 2304) std::abort();
    DRALCET_ClosePlayHandle(play);
    return 0;
}
