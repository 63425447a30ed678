// Frames of the audio sessions (listen, talkback, broadcast) in the
// platform's "@@@" framing: pure functions over bytes, so tests and fuzz
// targets use them without a session.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/AudioFrameQueue.h"

// "@@@" frame types of the audio sessions.
constexpr int kAudioPackData = 4;
constexpr int kAudioPackKeepAlive = 6;
constexpr int kAudioPackHead = 12;
constexpr int kAudioPackDeviceList = 22;
constexpr int kAudioPackDeviceStatus = 23;

// Encoded frames and heads the tasks keep: 2048-byte buffers.
constexpr int kAudioFrameBufferSize = 2048;
constexpr int kAudioHeadBufferSize = 2048;
// Frames one uplink packet carries at most.
constexpr int kUplinkFramesPerSend = 5;
// 8-byte "@@@" header and the 16-byte sub-header in front of each frame.
constexpr size_t kUplinkFrameOverhead = 24;

// One device of a broadcast, 44 bytes on the wire: char[32] IDNO (at most
// 31 characters and a zero), u32 channel, u32 0, u32 0.
struct BroadcastDeviceEntry {
    static constexpr size_t kSize = 44;
    static constexpr size_t kIDNOSize = 32;
    uint8_t bytes[kSize] = {};

    static BroadcastDeviceEntry Make(const char* idno, int channel);
    std::string IDNO() const;
    int32_t Channel() const;
};
static_assert(sizeof(BroadcastDeviceEntry) == BroadcastDeviceEntry::kSize, "BroadcastDeviceEntry is 44 bytes");

// The key of a device in the broadcast set: "%s&%d" of the IDNO (as the
// entry keeps it) and the channel.
std::string BroadcastKey(const char* idno, int channel);

// Pops up to maxFrames frames of the queue into one uplink packet at out:
// each an "@@@" header of type 4 (length 24 + data), the frame's 16-byte
// descriptor and its data. A frame that does not fit what is left of
// capacity stays queued for the next packet; none is ever split. Returns
// the bytes written (0: nothing fitted or the queue is empty).
size_t BuildUplinkPacket(AudioFrameQueue* queue, uint8_t* out, size_t capacity, int maxFrames);

// Frame 22: "@@@" header (12 + 44 n bytes), u32 n, the entries in order.
std::vector<uint8_t> BuildDeviceListFrame(const std::vector<BroadcastDeviceEntry>& entries);

// Body of frame 23: char[32] IDNO, a u32 not used, i32 status at 36. False
// for a body under 40 bytes. The IDNO is read bounded to its 32 bytes.
bool ReadDeviceStatus(const char* body, int length, std::string* idno, int32_t* status);

// A received audio frame (type 4: the data behind the 16-byte sub-header,
// its first word and stamp) or audio head (type 12: the whole body, word 1,
// stamp 0). False for other types and for a frame body shorter than its
// sub-header (dropped with a log line).
struct ReceivedAudio {
    int type = 0;
    const char* data = nullptr;
    int length = 0;
    uint32_t word = 0, stampLow = 0, stampHigh = 0;
};
bool ReadReceivedAudio(const uint8_t* header, const char* body, int bodyLength, ReceivedAudio* out);
// A received frame or head to an audio player (null: the decoder refuses).
void FeedAudioPlayer(void* player, const ReceivedAudio& audio);

// A listen frame of a JT/T 1078 session (type 4): the 12-byte prefix
// {u32 length, u32 stamp low, u32 stamp high} and the data. False for
// fewer than 12 bytes; the data are what follows, cut to the stated length.
bool ReadListenFrame(const char* data, int length, const char** payload, int* payloadLength);
