// A JT/T 1078 parser whose frames are collected, as a live-view or listen
// task would receive them, plus fixture paths.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "jtt1078/MediaParseRtp.h"

// Collects what the JT/T 1078 parser delivers so that tests can compare it frame by frame.
// FeedSplit passes bytes to InputData in chosen pieces, and the DeliverFrame override copies each
// result into frames, from which OfType selects. The media type given at construction decides
// whether IsLiveVideo or IsListen answers true.
struct SinkFrame {
    std::vector<uint8_t> data;
    int type = 0;
    uint64_t stamp = 0;
};

class JttSink : public CMediaParseJT1078 {
public:
    explicit JttSink(int mediaType = 1) : m_mediaType(mediaType) {}
    void DeliverFrame(const char* data, int length, int frameType, unsigned stampLow, unsigned stampHigh,
                      int) override {
        SinkFrame f;
        f.data.assign(reinterpret_cast<const uint8_t*>(data), reinterpret_cast<const uint8_t*>(data) + length);
        f.type = frameType;
        f.stamp = (uint64_t(stampHigh) << 32) | stampLow;
        frames.push_back(std::move(f));
    }
    int IsLiveVideo() override { return m_mediaType == 1; }
    int IsListen() override { return m_mediaType == 2; }

    // Feeds the bytes in pieces of the given sizes, cycling through them.
    void FeedSplit(const std::vector<uint8_t>& bytes, const std::vector<size_t>& sizes) {
        size_t at = 0, k = 0;
        while (at < bytes.size()) {
            size_t n = sizes.empty() ? bytes.size() : sizes[k++ % sizes.size()];
            // A size of zero would never advance the loop. Sizes {3, 5} over 10 bytes give pieces
            // of 3, 5 and 2.
            if (n == 0) n = 1;
            if (n > bytes.size() - at) n = bytes.size() - at;
            InputData(bytes.data() + at, int(n));
            at += n;
        }
    }
    // The pointers lead into frames, so feeding more data can leave them dangling.
    std::vector<const SinkFrame*> OfType(int type) const {
        std::vector<const SinkFrame*> out;
        for (const SinkFrame& f : frames)
            if (f.type == type) out.push_back(&f);
        return out;
    }

    std::vector<SinkFrame> frames;

private:
    int m_mediaType;
};

inline std::string JttFixture(const std::string& name) { return std::string(JTT_FIXTURE_DIR) + "/" + name; }
inline std::string MediaFixture(const std::string& name) { return std::string(MEDIA_FIXTURE_DIR) + "/" + name; }

// Reads a little-endian word, 01 00 00 40 giving 0x40000001; at + 3 must lie inside h.
inline uint32_t HeadWord(const std::vector<uint8_t>& h, size_t at) {
    return uint32_t(h[at]) | uint32_t(h[at + 1]) << 8 | uint32_t(h[at + 2]) << 16 | uint32_t(h[at + 3]) << 24;
}
