/*
 * Produces the frame lists of a picture or query answer and echoes port blocks from a background
 * thread. The list builders only return frames; sending them is left to the caller. PortEcho
 * instead polls the media server for client frames and sends its answers itself, from construction
 * until its destructor has joined the thread.
 */
#include "tools/sim/SimTransparent.h"

#include <unistd.h>

#include <algorithm>
#include <numeric>
#include <random>

namespace sim {

Bytes EmptyFrame(uint8_t type) { return EncodeFrame(type, Bytes()); }

std::vector<Bytes> SnapshotFrames(const Bytes& picture, const SnapPlan& plan) {
    const size_t step = std::max<size_t>(1, plan.pieceSize);
    // Rounded up so a short tail gets its own piece: 2500 bytes at step 1000 give 3 pieces, the
    // last with 500 bytes. An empty picture gives none.
    std::vector<size_t> order((picture.size() + step - 1) / step);
    std::iota(order.begin(), order.end(), 0);
    if (plan.shuffled) {
        std::mt19937 rng(plan.seed);
        std::shuffle(order.begin(), order.end(), rng);
    }
    auto piece = [&](size_t i) {
        const size_t from = i * step;
        const size_t n = std::min(step, picture.size() - from);
        Bytes data(picture.begin() + static_cast<long>(from), picture.begin() + static_cast<long>(from + n));
        return DataFrame(static_cast<uint32_t>(from), kKindPicture, data);
    };
    std::vector<Bytes> frames;
    for (size_t i : order) {
        if (std::find(plan.skip.begin(), plan.skip.end(), i) != plan.skip.end()) continue;
        frames.push_back(piece(i));
    }
    // Repeats follow all first sendings, and skip is not looked at here, so an index in both lists
    // arrives once, late.
    for (size_t i : plan.repeat)
        if (i < order.size()) frames.push_back(piece(i));
    if (plan.end) frames.push_back(EmptyFrame(plan.end));
    return frames;
}

std::vector<Bytes> QueryFrames(const std::vector<Bytes>& blocks, uint8_t end, bool secondEnd) {
    std::vector<Bytes> frames;
    for (const Bytes& b : blocks) frames.push_back(DataFrame(0, kKindQuery, b));
    if (end) frames.push_back(EmptyFrame(end));
    if (secondEnd) frames.push_back(EmptyFrame(kFrameDone));
    return frames;
}

PortEcho::PortEcho(MediaServer& server) : m_server(server) { m_thread = std::thread(&PortEcho::Loop, this); }

PortEcho::~PortEcho() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
}

void PortEcho::Loop() {
    size_t seen = 0;
    while (!m_stop) {
        const std::vector<ClientFrame> frames = m_server.ClientFrames();
        for (; seen < frames.size(); ++seen) {
            const ClientFrame& f = frames[seen];
            // A frame passed over here still counts as seen and is not looked at again.
            if (f.type != kFramePortSend || f.body.size() < 8) continue;
            Bytes block(f.body.begin() + 8, f.body.end());
            if (m_server.Send(DataFrame(GetU32(f.body.data()), kKindPort, block))) ++m_echoed;
        }
        usleep(2000);
    }
}

}  // namespace sim
