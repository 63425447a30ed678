// The record file the writer and a play handle's local recording write:
// u32 head length and the head, then per frame {u32 frame type, u32 length,
// u64 stamp} and the data, little-endian.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace dralcet {

class RecordFile {
public:
    RecordFile() = default;
    ~RecordFile();
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    bool Open(const std::string& path);
    bool IsOpen() const { return f_ != nullptr; }
    bool WriteHead(const uint8_t* head, size_t length);
    bool WriteFrame(uint32_t frameType, const uint8_t* data, size_t length, uint64_t stamp);
    // False when a write or the close failed.
    bool Close();
    // Span of the non-zero stamps written, in milliseconds.
    int SpanMs() const;
    int64_t frames() const { return frames_; }

private:
    bool Put(const void* data, size_t length);
    FILE* f_ = nullptr;
    bool failed_ = false;
    int64_t frames_ = 0;
    uint64_t firstStamp_ = 0, lastStamp_ = 0;
    bool haveStamp_ = false;
};

// The media frame type a record carries for a decoder frame type (0: none).
uint32_t MediaFrameType(int decoderType);

}  // namespace dralcet
