// The sequence parameter set readers and the frame classification over
// arbitrary NAL units: a size that is read is a sane one, and a live stream
// head made from it carries a valid resolution code.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzSink.h"
#include "jtt1078/VideoNal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact copy, so a read past the end is caught.
    const std::vector<uint8_t> nal(data, data + size);
    int w = 0, h = 0;
    if (ReadH264SpsSize(nal.data(), nal.size(), &w, &h) && (w < 16 || h < 16 || w > 16384 || h > 16384))
        std::abort();
    if (ReadH265SpsSize(nal.data(), nal.size(), &w, &h) && (w < 1 || h < 1 || w > 16384 || h > 16384))
        std::abort();
    // The same bytes as a frame behind a start code.
    std::vector<uint8_t> frame = {0, 0, 0, 1};
    frame.insert(frame.end(), data, data + size);
    for (bool hevc : {false, true}) {
        (void)ClassifyVideoFrame(frame.data(), frame.size(), hevc);
        FuzzSink sink(1);
        sink.GenMediaHeadFromSPS(frame.data(), frame.size(), hevc);
        if (sink.GetResolution() < 1 || sink.GetResolution() > 6) std::abort();
    }
    return 0;
}
