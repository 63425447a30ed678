/*
 * Builds the bytes a data or query server puts on the wire and checks received requests against
 * bytes built the same way. The frame builders wrap their body with EncodeFrame, and QueryReply
 * sets finished frames behind one reply header. The request checks encode the whole expected
 * packet and give it with the raw request to DiffBytes, so header, session and body fall under one
 * comparison. No state is kept between calls.
 */
#include "tools/sim/SimStorage.h"

#include <cstdio>

#include "tools/sim/SimMediaServer.h"

namespace sim {

Bytes DataFrame(uint32_t first, uint32_t second, const Bytes& payload) {
    Bytes body;
    PutU32(body, first);
    PutU32(body, second);
    body.insert(body.end(), payload.begin(), payload.end());
    return EncodeFrame(16, body);
}

Bytes ErrorFrame(uint32_t code) {
    Bytes body;
    PutU32(body, code);
    return EncodeFrame(15, body);
}

Bytes EndFrame() { return EncodeFrame(14, {}); }

Bytes RequestBlock(uint32_t kind, const std::string& idno, const Bytes& rest) {
    Bytes b;
    PutU32(b, kind);
    // At most 31 characters are copied, so the field's last byte is zero whatever the IDNO's
    // length, and rest starts at offset 36.
    for (size_t i = 0; i < 32; ++i) b.push_back(i < idno.size() && i < 31 ? static_cast<uint8_t>(idno[i]) : 0);
    b.insert(b.end(), rest.begin(), rest.end());
    // This pads and also cuts: after the 36 bytes above, rest has room for 588, and bytes beyond
    // that are dropped.
    b.resize(kRequestBlockBytes, 0);
    return b;
}

std::string DiffBytes(const Bytes& want, const Bytes& got) {
    if (want.size() != got.size()) {
        char t[80];
        std::snprintf(t, sizeof t, "%zu bytes, not %zu", got.size(), want.size());
        return t;
    }
    for (size_t i = 0; i < want.size(); ++i) {
        if (want[i] != got[i]) {
            char t[80];
            std::snprintf(t, sizeof t, "byte %zu is %u, not %u", i, got[i], want[i]);
            return t;
        }
    }
    return "";
}

std::string CheckDataConnectRequest(const Request& req, const std::string& session, const Bytes& block) {
    Cmd c;
    c.main = 3;
    c.sub = kDataConnectSub;
    c.session = session.substr(0, 32);
    Bytes want = EncodeCmdPacket(c, block);
    return DiffBytes(want, req.raw);
}

std::string CheckLookupRequest(const Request& req, uint16_t sub, const std::string& session, uint32_t serverKind,
                               const Bytes& block) {
    Cmd c;
    c.main = 3;
    c.sub = sub;
    c.session = session.substr(0, 32);
    Bytes body;
    PutU32(body, serverKind);
    body.insert(body.end(), block.begin(), block.end());
    return DiffBytes(EncodeCmdPacket(c, body), req.raw);
}

UdpAction LookupAnswer(const AddrRecord& rec) {
    UdpAction a;
    a.body = AddrAnswerBody(rec, 0);
    return a;
}

UdpAction LookupFailure(uint8_t status) {
    UdpAction a;
    a.status = status;
    return a;
}

Bytes QueryReply(const Request& req, uint8_t status, const std::vector<Bytes>& frames) {
    Cmd r;
    r.seq = req.head.seq;
    r.status = status;
    r.main = req.head.main;
    // The reply's sub is the request's plus one, so lookup 18 is answered by 19.
    r.sub = static_cast<uint16_t>(req.head.sub + 1);
    Bytes out = EncodeCmd(r);
    for (const Bytes& f : frames) out.insert(out.end(), f.begin(), f.end());
    return out;
}

}  // namespace sim
