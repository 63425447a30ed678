// The directory server's answers to the directory queries: the 48-byte "#"
// answer (sub + 1, a status) and then "@@@" frames of type 16 {u32, u32
// kind} + body and the type-14 end frame, written as a test asks.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/sim/SimDirServer.h"

namespace sim {

// A type-16 frame of the kind; first is the sub-header's other u32.
Bytes KindFrame(uint32_t kind, const Bytes& body, uint32_t first = 0);

struct QueryAnswer {
    uint8_t status = 0;
    int subDelta = 1;              // answer sub = request sub + subDelta
    std::vector<Bytes> frames;     // after the answer, in order
    size_t splitAt = 0;            // the answer goes out in two writes cut here (0: one write)
    int pieceDelayMs = 5;          // between the two writes
    int closeAfterFrames = -1;     // close after this many frames; -1: silent and open after them
};

// The answer's bytes for a request: header, then the frames.
Bytes QueryAnswerBytes(const Request& req, const QueryAnswer& a);
// The script answering every request so.
TcpScript QueryScript(const QueryAnswer& a);

// One state record of a track: the IDNO in 32 bytes, the form bits (binary
// 10 in bits 30-31 of the u32 at 44 for the long form) and a counting fill;
// 104 or 176 bytes.
Bytes TrackState(const std::string& idno, bool longForm, uint8_t seed);

}  // namespace sim
