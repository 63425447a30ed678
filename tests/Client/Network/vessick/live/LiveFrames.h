// Frames of the H.264 fixture as a live channel receives them, and a
// recorder of what the raw-data callback sees.
#pragma once
#include <mutex>
#include <vector>

#include "live/LiveTypes.h"
#include "tests/outside/dralcet/media_fixture.h"

// Units come in stream order. The channel tests count on 30 of them, with key units at 0, 10 and
// 20.
inline std::vector<AccessUnit> H264Units() {
    return SplitAccessUnits(ReadFileBytes(FixturePath("h264_320x180_30f.h264")), false);
}

struct SeenFrame {
    std::vector<uint8_t> data;
    int type;
    unsigned low, high;
};

class RawRecorder {
public:
    // Expects user to be the RawRecorder itself, and copies the bytes so that a record does not
    // depend on the caller's buffer.
    static void CB(const char* data, int length, int type, unsigned low, unsigned high, void* user) {
        auto* self = static_cast<RawRecorder*>(user);
        std::lock_guard<std::mutex> lock(self->m);
        self->frames.push_back({std::vector<uint8_t>(data, data + length), type, low, high});
    }
    // Returns a copy and removes nothing, so a second call sees the same frames again.
    std::vector<SeenFrame> Take() {
        std::lock_guard<std::mutex> lock(m);
        return frames;
    }
    size_t Count() {
        std::lock_guard<std::mutex> lock(m);
        return frames.size();
    }
    std::vector<int> Types() {
        std::lock_guard<std::mutex> lock(m);
        std::vector<int> t;
        for (auto& f : frames) t.push_back(f.type);
        return t;
    }

private:
    // Guards frames, so a test can read while a callback appends.
    std::mutex m;
    std::vector<SeenFrame> frames;
};
