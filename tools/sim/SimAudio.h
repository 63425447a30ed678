// The audio side of the simulated media server: listen streams (an audio
// head and G.711 frames), device audio and broadcast statuses it sends, and
// readers of what a talkback or broadcast client sends up (frames 12, 4 and
// 22). Written from the wire tables, apart from the library's own code.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/sim/SimCodec.h"
#include "tools/sim/SimMediaServer.h"

namespace sim {

// The 512-byte head of a G.711 stream: 0x60000001, codec (u16 at 4), 104
// (u16 at 6), the sample rate (u32 at 8).
Bytes G711Head(uint16_t codec, uint32_t rate = 8000);
// Frame 12 with the head as its body.
Bytes AudioHeadFrame(const Bytes& head);
// Frame 4: {word, data length, stamp low, stamp high} and the data.
Bytes AudioDataFrame(uint32_t word, uint64_t stamp, const Bytes& data);
// Frame 23: IDNO in 32 bytes, a u32 0, the status.
Bytes DeviceStatusFrame(const std::string& idno, int32_t status);

// A listen stream: the head, then the coded bytes in chunks of `chunk`
// bytes, each a frame 4 stamped firstStampUs + 1000 us per 8 bytes before it.
std::vector<Bytes> ListenFrames(uint16_t codec, const Bytes& coded, size_t chunk, uint64_t firstStampUs);
// Replies 0 to every stream request and sends the frames behind the reply.
MediaScript ServeFrames(std::vector<Bytes> frames);

// An audio frame the client sent (body of a frame 4).
struct UplinkAudio {
    uint32_t word = 0;
    uint32_t length = 0;  // as stated
    uint64_t stamp = 0;
    Bytes data;
};
// False when the body is shorter than its 16-byte sub-header or than the
// length it states.
bool DecodeUplinkAudio(const Bytes& body, UplinkAudio* out);

// The device list of a frame 22 body.
struct ListedDevice {
    std::string idno;
    uint32_t channel = 0;
    uint32_t zero1 = 0, zero2 = 0;
};
// False when the body is not 4 + 44 n bytes for its count n.
bool DecodeDeviceList(const Bytes& body, std::vector<ListedDevice>* out);

}  // namespace sim
