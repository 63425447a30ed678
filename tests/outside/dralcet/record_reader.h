// Reads a record file of the writer (our own reader, apart from the layer):
// u32 head length and the head, then {u32 type, u32 length, u64 stamp} and
// the data per frame, little-endian.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "media_fixture.h"

struct RecordFrame {
    uint32_t type = 0;
    uint64_t stamp = 0;
    std::vector<uint8_t> data;
};

struct RecordFileContents {
    std::vector<uint8_t> head;
    std::vector<RecordFrame> frames;
};

inline uint64_t RecordLe(const std::vector<uint8_t>& b, size_t at, int bytes) {
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[at + size_t(i)];
    return v;
}

// False when the file is missing or cut short.
inline bool ReadRecordFile(const std::string& path, RecordFileContents& out) {
    const std::vector<uint8_t> b = ReadFileBytes(path);
    if (b.size() < 4) return false;
    const size_t headLength = size_t(RecordLe(b, 0, 4));
    if (b.size() - 4 < headLength) return false;
    out.head.assign(b.begin() + 4, b.begin() + 4 + long(headLength));
    out.frames.clear();
    size_t at = 4 + headLength;
    while (at < b.size()) {
        if (b.size() - at < 16) return false;
        RecordFrame f;
        f.type = uint32_t(RecordLe(b, at, 4));
        const size_t length = size_t(RecordLe(b, at + 4, 4));
        f.stamp = RecordLe(b, at + 8, 8);
        at += 16;
        if (b.size() - at < length) return false;
        f.data.assign(b.begin() + long(at), b.begin() + long(at + length));
        at += length;
        out.frames.push_back(std::move(f));
    }
    return true;
}
