// The playback side of the simulated media server: its own reading of the
// two playback request bodies, the VOD frames, the record information, and
// a script that serves a recorded file (pictures 40000 µs apart from the
// key picture at or before the offset asked, then the end frame).
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/sim/SimMediaServer.h"

namespace sim {

struct PlayRequest {
    uint32_t mediaType = 0;
    std::string devIDNO;
    uint32_t location = 0, svrWord = 0, channel = 0;
    int32_t beginMs = 0, endMs = 0;
    uint32_t iFrames = 0;
    std::string fileName;
    uint8_t b240 = 0, b241 = 0, b230 = 0, playMode = 0, year = 0, month = 0, day = 0, rate = 0;
    uint32_t begSecond = 0;
    // Multi-file form only.
    std::string names;
    uint8_t channels[16] = {};
};
// The 624-byte form; false when the body is shorter.
bool DecodePlayRequest(const Bytes& body, PlayRequest* out);
// The 1364-byte form; false when the body is shorter.
bool DecodeMultiFileRequest(const Bytes& body, PlayRequest* out);

// A "@@@" frame of type 16: channel, 0, sub type, data length, stamp, data.
Bytes VodFrame(uint32_t channel, uint32_t subType, uint64_t stamp, const Bytes& data);
// The same with the header's data length as given (may lie).
Bytes VodFrameWithLength(uint32_t channel, uint32_t subType, uint64_t stamp, const Bytes& data, uint32_t length);
// 120 bytes: calendar start, start stamp, codec words, device type.
Bytes RecordInfoBytes(int year, int month, int day, int hour, int minute, int second, uint64_t startStamp,
                      uint32_t deviceType = 0);

constexpr uint32_t kVodKeyVideo = 0x63643000;
constexpr uint32_t kVodVideo = 0x63643100;

// What the server plays; shared with its script, changed between
// connections only.
struct PlaybackPlan {
    std::vector<H264Picture> pictures;
    uint64_t startStamp = 1000000000000ull;
    uint32_t frameUs = 40000;
    bool sendInfo = true;
    Bytes info;                 // record information (RecordInfoBytes when empty)
    int endType = 14;           // 14, 15, or 0 for none
    int dropAfterFrames = -1;   // first connection: close after this many pictures
    std::vector<Bytes> extra;   // sent after the information, before the pictures
    std::vector<uint32_t> channels{0};  // every picture on each of them
    std::atomic<int> served{0}; // connections answered
    std::atomic<int> seeks{0};  // controls 2 served
};
// Serves every request of the platform framing by the plan.
MediaScript ServePlayback(std::shared_ptr<PlaybackPlan> plan);
// The pictures from the key picture at or before beginMs on, each on every
// channel of the plan, then the end frame.
std::vector<Bytes> PlanPictures(const PlaybackPlan& plan, int32_t beginMs);
// Control 2 from the client restarts the stream at its offset on the same
// connection (the pictures from there, then the end frame).
void ServeSeeks(MediaServer& server, std::shared_ptr<PlaybackPlan> plan);
// Stamp of picture i of the plan.
inline uint64_t PictureStamp(const PlaybackPlan& p, size_t i) { return p.startStamp + i * uint64_t(p.frameUs); }

}  // namespace sim
