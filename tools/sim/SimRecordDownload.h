// The storage server's side of a record-file download: serves kind-3
// requests from a file held in memory, from the resume offset the request
// asks (block word at 356), in type-16 kind-2 pieces at base + position,
// with scripted gaps, a repeated piece, a reconnect request (type 15, code
// 26) on the first connection and a hold (the rest sent by the test), then
// the end frame.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "tools/sim/SimCodec.h"
#include "tools/sim/SimMediaServer.h"

namespace sim {

struct RecordDownloadPlan {
    Bytes file;
    uint32_t base = 0;
    size_t piece = 32768;
    // Bytes [skipFrom, skipTo) are never sent (the file holds zeros there).
    uint64_t skipFrom = 0, skipTo = 0;
    // The piece starting here is sent twice.
    int64_t repeatAt = -1;
    // On the first connection, a reconnect request once this position is
    // reached (the pieces before it were sent).
    int64_t reconnectAt = -1;
    // Sending stops at this position (the server falls silent); HeldFrames
    // gives the rest.
    int64_t holdAt = -1;
    // Frames sent before the pieces (bad pieces of a test).
    std::vector<Bytes> before;
};

// Frames of the pieces in [from, to) of the plan, without the end.
std::vector<Bytes> RecordPieces(const RecordDownloadPlan& plan, uint64_t from, uint64_t to);

// The script; the plan must outlive the server. Resume offsets asked, in
// connection order, are kept for the test.
class RecordDownloadServer {
public:
    explicit RecordDownloadServer(const RecordDownloadPlan* plan) : m_plan(plan) {}
    MediaScript Script();
    std::vector<uint32_t> Resumes();
    // The pieces from the hold on and the end frame.
    std::vector<Bytes> HeldFrames() const;

private:
    const RecordDownloadPlan* m_plan;
    std::shared_ptr<std::mutex> m_lock = std::make_shared<std::mutex>();
    std::shared_ptr<std::vector<uint32_t>> m_resumes = std::make_shared<std::vector<uint32_t>>();
};

}  // namespace sim
