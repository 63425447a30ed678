// JT/T 1078 streams made from the elementary-stream fixtures: every video
// frame (sub-packages of at most 950 bytes) followed by 40 ms of A-law audio.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "JttTestSink.h"
#include "tools/sim/SimJtt1078.h"

// Builds a packet stream together with a record of what a parser should give back.
// MakeFixtureStream hands each video frame and then an audio chunk to the builder, noting bodies,
// stamps and packet indexes in sending order, so entries match by index. Apart from video it
// appends to the vectors, so it needs a fresh struct.
struct FixtureStream {
    std::vector<sim::SimVideoFrame> video;      // as sent
    std::vector<uint64_t> videoStampMs;
    std::vector<std::vector<uint8_t>> audio;    // bodies as sent
    std::vector<uint64_t> audioStampMs;
    std::vector<std::vector<size_t>> videoPackets;  // packet indexes of each frame
    sim::JttStreamBuilder builder;
};

// At 8 kHz and one byte a sample, 320 bytes last 40 ms, the same as the stamp step.
constexpr size_t kAudioChunk = 320;

inline void MakeFixtureStream(FixtureStream* s, const std::string& videoPath, bool hevc, bool dropDelimiters = true,
                              size_t maxFrames = 1000) {
    s->video = sim::SplitAnnexBFrames(sim::ReadWholeFile(videoPath), hevc, dropDelimiters);
    if (s->video.size() > maxFrames) s->video.resize(maxFrames);
    const std::vector<uint8_t> alaw = sim::ReadWholeFile(MediaFixture("tone_440hz_8k.alaw"));
    size_t audioAt = 0;
    uint64_t stamp = 100000;
    for (const sim::SimVideoFrame& f : s->video) {
        const size_t first = s->builder.Count();
        s->builder.AddVideo(f.data, f.key, hevc ? 99 : 98, stamp);
        std::vector<size_t> idx;
        for (size_t i = first; i < s->builder.Count(); ++i) idx.push_back(i);
        s->videoPackets.push_back(idx);
        s->videoStampMs.push_back(stamp);
        // Once less than a full chunk is left, the remaining frames go out without audio.
        if (audioAt + kAudioChunk <= alaw.size()) {
            std::vector<uint8_t> chunk(alaw.begin() + long(audioAt), alaw.begin() + long(audioAt + kAudioChunk));
            s->builder.AddAudio(chunk.data(), chunk.size(), 6, stamp + 5);
            s->audio.push_back(chunk);
            s->audioStampMs.push_back(stamp + 5);
            audioAt += kAudioChunk;
        }
        stamp += 40;
    }
}
