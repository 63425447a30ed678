/*
 * Cuts a file in memory into frames and scripts the server's answer to a download request. The
 * script holds the plan by pointer, but shares the lock and the resume list, so those two stay
 * alive as long as the script does. The length of that list also tells the first request from
 * later ones.
 */
#include "tools/sim/SimRecordDownload.h"

#include <algorithm>

#include "tools/sim/SimStorage.h"

namespace sim {

namespace {
// A body too short for the word reads as 0: the kind test then refuses it, and a missing resume
// offset means the start of the file.
uint32_t Le32At(const Bytes& b, size_t at) {
    if (b.size() < at + 4) return 0;
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
           static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
}  // namespace

std::vector<Bytes> RecordPieces(const RecordDownloadPlan& plan, uint64_t from, uint64_t to) {
    std::vector<Bytes> frames;
    to = std::min<uint64_t>(to, plan.file.size());
    for (uint64_t pos = from; pos < to;) {
        uint64_t n = std::min<uint64_t>(plan.piece, to - pos);
        // With piece 100 and gap [150, 300), position 0 gives 100 bytes, position 100 is cut to
        // 50, and position 150 jumps to 300. The default gap [0, 0) matches no position.
        if (pos < plan.skipTo && pos + n > plan.skipFrom) {
            if (pos >= plan.skipFrom) {
                pos = plan.skipTo;  // inside the gap: jump over it
                continue;
            }
            n = plan.skipFrom - pos;  // up to the gap
        }
        const Bytes data(plan.file.begin() + static_cast<long>(pos), plan.file.begin() + static_cast<long>(pos + n));
        const Bytes frame = DataFrame(plan.base + static_cast<uint32_t>(pos), 2, data);
        frames.push_back(frame);
        // Only the start of a piece is compared; an offset inside a piece repeats nothing.
        if (static_cast<int64_t>(pos) == plan.repeatAt) frames.push_back(frame);
        pos += n;
    }
    return frames;
}

MediaScript RecordDownloadServer::Script() {
    const RecordDownloadPlan* plan = m_plan;
    auto lock = m_lock;
    auto resumes = m_resumes;
    return [plan, lock, resumes](const Request& req) {
        MediaAction a;
        // The block follows the 48-byte header; its kind must be 3.
        if (Le32At(req.body, 0) != 3) {
            a.status = 1;
            return a;
        }
        const uint32_t resume = Le32At(req.body, 356);
        size_t connection;
        {
            std::lock_guard<std::mutex> g(*lock);
            resumes->push_back(resume);
            // Counted under the same lock as the push, so two requests cannot both be number 1.
            connection = resumes->size();
        }
        for (const Bytes& f : plan->before) a.frames.push_back(f);
        uint64_t to = plan->file.size();
        bool reconnect = false;
        if (connection == 1 && plan->reconnectAt >= 0 && static_cast<uint64_t>(plan->reconnectAt) < to) {
            to = static_cast<uint64_t>(plan->reconnectAt);
            reconnect = true;
        }
        bool hold = false;
        if (plan->holdAt >= 0 && static_cast<uint64_t>(plan->holdAt) < to) {
            to = static_cast<uint64_t>(plan->holdAt);
            hold = true;
        }
        for (Bytes& f : RecordPieces(*plan, resume, to)) a.frames.push_back(std::move(f));
        if (reconnect) {
            a.frames.push_back(ErrorFrame(26));
            a.closeAfterFrames = true;
        } else if (!hold) {
            a.frames.push_back(EndFrame());
        }
        return a;
    };
}

std::vector<uint32_t> RecordDownloadServer::Resumes() {
    std::lock_guard<std::mutex> g(*m_lock);
    return *m_resumes;
}

std::vector<Bytes> RecordDownloadServer::HeldFrames() const {
    // Without a hold, -1 becomes the largest unsigned value, so no piece is built and the end
    // frame stands alone.
    std::vector<Bytes> frames = RecordPieces(*m_plan, static_cast<uint64_t>(m_plan->holdAt), m_plan->file.size());
    frames.push_back(EndFrame());
    return frames;
}

}  // namespace sim
