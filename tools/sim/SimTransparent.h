// Snapshot and transparent-data frames of the simulated media server, and
// a port echo. Written from the wire tables: a type-16 frame body is a
// 32-bit word (the piece's offset, or the port value), a 32-bit kind, then
// the data; 14 ends an answer, 15 fails it; the client's port blocks are
// type 29 (value, a zero word, the block).
#pragma once
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "tools/sim/SimCodec.h"
#include "tools/sim/SimMediaServer.h"
#include "tools/sim/SimStorage.h"

namespace sim {

constexpr uint8_t kFrameData = 16;
constexpr uint8_t kFrameDone = 14;
constexpr uint8_t kFrameFailed = 15;
constexpr uint8_t kFramePortSend = 29;
constexpr uint32_t kKindPicture = 3;
constexpr uint32_t kKindQuery = 23;
constexpr uint32_t kKindPort = 33;

// A frame of the type with an empty body (14, 15). DataFrame (SimStorage.h)
// makes the type-16 frames.
Bytes EmptyFrame(uint8_t type);

// How a picture is cut into its pieces.
struct SnapPlan {
    size_t pieceSize = 1000;
    bool shuffled = false;
    unsigned seed = 1;
    std::vector<size_t> skip;    // piece indexes not sent (a gap)
    std::vector<size_t> repeat;  // piece indexes sent twice (again at the end)
    uint8_t end = kFrameDone;    // 14, 15, or 0 for none
};
// The type-16 kind-3 frames of the picture at their offsets, then the end.
std::vector<Bytes> SnapshotFrames(const Bytes& picture, const SnapPlan& plan);

// The kind-23 answer frames of a query, then its end (14 or 15), and a
// second 14 on request.
std::vector<Bytes> QueryFrames(const std::vector<Bytes>& blocks, uint8_t end, bool secondEnd = false);

// Echoes every type-29 block a client sends to the server back as a type-16
// kind-33 frame with the block's value, until destroyed.
class PortEcho {
public:
    explicit PortEcho(MediaServer& server);
    ~PortEcho();
    PortEcho(const PortEcho&) = delete;
    PortEcho& operator=(const PortEcho&) = delete;
    size_t Echoed() const { return m_echoed; }

private:
    void Loop();
    MediaServer& m_server;
    std::atomic<bool> m_stop{false};
    std::atomic<size_t> m_echoed{0};
    std::thread m_thread;
};

}  // namespace sim
