/*
 * Builds a complete directory answer as one byte string and wraps it in a script. The script keeps
 * its own copy of the answer and encodes it anew for each request, so the sequence number and main
 * code echo the request at hand.
 */
#include "tools/sim/SimQuery.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "tools/sim/SimStorage.h"

namespace sim {

Bytes KindFrame(uint32_t kind, const Bytes& body, uint32_t first) { return DataFrame(first, kind, body); }

Bytes QueryAnswerBytes(const Request& req, const QueryAnswer& a) {
    Cmd r;
    r.seq = req.head.seq;
    r.status = a.status;
    r.main = req.head.main;
    r.sub = static_cast<uint16_t>(req.head.sub + a.subDelta);
    Bytes out = EncodeCmd(r);
    // With closeAfterFrames 2, five frames are cut to two; with 5, three frames stay three.
    size_t n = a.closeAfterFrames < 0 ? a.frames.size() : std::min(a.frames.size(), size_t(a.closeAfterFrames));
    for (size_t i = 0; i < n; ++i) out.insert(out.end(), a.frames[i].begin(), a.frames[i].end());
    return out;
}

TcpScript QueryScript(const QueryAnswer& a) {
    return [a](const Request& req) {
        TcpAction t;
        t.bytes = QueryAnswerBytes(req, a);
        if (a.splitAt) {
            t.pieces = {a.splitAt};
            t.pieceDelayMs = a.pieceDelayMs;
        }
        if (a.closeAfterFrames >= 0) t.closeAfter = t.bytes.size();
        return t;
    };
}

Bytes TrackState(const std::string& idno, bool longForm, uint8_t seed) {
    Bytes rec(longForm ? 176 : 104);
    for (size_t i = 0; i < rec.size(); ++i) rec[i] = static_cast<uint8_t>(seed + i);
    std::memset(rec.data(), 0, 32);
    // At most 31 bytes are copied, so the zeroed 32-byte field keeps a terminating zero.
    std::memcpy(rec.data(), idno.data(), std::min<size_t>(idno.size(), 31));
    // u32 at 44: bits 30-31 carry the form; the low bits stay the fill.
    rec[47] = static_cast<uint8_t>((rec[47] & 0x3F) | (longForm ? 0x80 : 0x40));
    return rec;
}

}  // namespace sim
