// A parser whose frames are only checked and read through, as a task would.
#pragma once
#include <cstdlib>

#include "jtt1078/MediaParseRtp.h"

class FuzzSink : public CMediaParseJT1078 {
public:
    explicit FuzzSink(int mediaType) : m_mediaType(mediaType) {}
    void DeliverFrame(const char* data, int length, int frameType, unsigned, unsigned, int) override {
        if (!data || length <= 0 || size_t(length) > kJttMaxFrameBytes) std::abort();
        if (frameType == kJttFrameHead && length != kJttStreamHeadLength) std::abort();
        if (frameType == kJttFrameAudio && length > kJttMaxBody + 4) std::abort();
        if (frameType == kJttFrameListenAudio && length > kJttMaxBody + 16) std::abort();
        volatile char sink = data[0];
        sink = data[length - 1];  // the whole frame is readable
        (void)sink;
        ++frames;
    }
    int IsLiveVideo() override { return m_mediaType == 1; }
    int IsListen() override { return m_mediaType == 2; }
    size_t frames = 0;

private:
    int m_mediaType;
};
