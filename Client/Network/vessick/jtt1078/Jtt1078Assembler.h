// Puts the sub-packages of a video frame back together. A sub-package that
// does not follow its predecessor (a middle or last without a first, a first
// or whole packet while a frame is open) or a frame that grows past the cap
// drops that frame, logged, and the next first or whole packet starts over.
// A sequence gap is only logged: gateways number their packets in their own
// ways.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "jtt1078/Jtt1078Packet.h"

// The live channel opens its decoder stream with this input buffer; a frame
// beyond it could never be decoded.
constexpr size_t kJttMaxFrameBytes = 0x200000;

class CJttFrameAssembler {
public:
    enum Result { kPending, kComplete, kDropped };

    explicit CJttFrameAssembler(size_t maxFrameBytes = kJttMaxFrameBytes);

    // One video packet. kComplete: the frame is in Data()/Size() until the
    // next call. kDropped: a frame (the one open, or the one this packet
    // belonged to) was given up.
    Result AddVideo(const JttHeader& header, const uint8_t* body, int length);
    // A packet of another data type on the same stream. Devices that number
    // all packets with one counter leave gaps in the video numbers for them.
    void NoteOtherPacket(const JttHeader& header);
    // Gives up an open frame (the stream lost its place).
    void Abort();

    const uint8_t* Data() const { return m_frame.data(); }
    size_t Size() const { return m_frame.size(); }
    // Timestamp (ms) of the frame's first packet.
    uint64_t Stamp() const { return m_stamp; }
    uint64_t DroppedFrames() const { return m_dropped; }

private:
    bool FollowsLast(uint16_t sequence) const;
    void Drop(const char* why, const JttHeader& header);

    size_t m_max;
    std::vector<uint8_t> m_frame;
    uint64_t m_stamp = 0;
    bool m_open = false;       // a first sub-package was taken, no last yet
    bool m_discarding = false;  // the rest of a dropped frame is still arriving
    bool m_haveVideo = false;
    uint16_t m_lastVideoSeq = 0;
    uint32_t m_othersSinceVideo = 0;
    uint64_t m_dropped = 0;
};
