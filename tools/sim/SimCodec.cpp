/*
 * Turns command headers, "@@@" frames, chunked replies and address records into wire bytes and
 * back, with numbers low byte first. The encoders stack: the reply builders fill a header and hand
 * it to EncodeCmdPacket, which sets the total and puts the body behind EncodeCmd's 48 bytes. The
 * two decoders check the length before they read and write their output only on success.
 * CutClientFrames works on a stream, so its caller keeps one buffer for a connection and passes it
 * again after each read.
 */
#include "tools/sim/SimCodec.h"

#include <chrono>
#include <cstring>

namespace sim {

void PutU16(Bytes& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v & 0xFF));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void PutU32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>((v >> (8 * i)) & 0xFF));
}
// Built from single bytes, so p needs no alignment; the caller makes sure that two bytes are
// there. 0x34 0x12 gives 0x34 + 256 * 0x12 = 0x1234.
uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] + 256u * p[1]); }
uint32_t GetU32(const uint8_t* p) { return p[0] + 256u * (p[1] + 256u * (p[2] + 256u * p[3])); }

Bytes EncodeCmd(const Cmd& c) {
    Bytes b;
    b.reserve(kCmdBytes);
    b.push_back(c.magic);                 // 0
    b.push_back(c.mark);                  // 1
    PutU16(b, c.seq);                     // 2-3
    b.push_back(c.status);                // 4
    b.push_back(c.main);                  // 5
    PutU16(b, c.sub);                     // 6-7
    PutU32(b, c.total);                   // 8-11
    for (size_t i = 0; i < 32; ++i)       // 12-43
        b.push_back(i < c.session.size() ? static_cast<uint8_t>(c.session[i]) : 0);
    b.push_back(c.byte44);
    b.push_back(c.byte45);
    b.push_back(c.flags);                 // 46
    b.push_back(c.byte47);
    return b;
}

// c is a copy, so the caller's total stays as it was; a 4-byte body goes out with total 52.
Bytes EncodeCmdPacket(Cmd c, const Bytes& body) {
    c.total = static_cast<uint32_t>(kCmdBytes + body.size());
    Bytes b = EncodeCmd(c);
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

bool DecodeCmd(const uint8_t* p, size_t n, Cmd* out) {
    if (n < kCmdBytes) return false;
    Cmd c;
    c.magic = p[0];
    c.mark = p[1];
    c.seq = GetU16(p + 2);
    c.status = p[4];
    c.main = p[5];
    c.sub = GetU16(p + 6);
    c.total = GetU32(p + 8);
    size_t len = 0;
    while (len < 32 && p[12 + len]) ++len;
    c.session.assign(reinterpret_cast<const char*>(p + 12), len);
    c.byte44 = p[44];
    c.byte45 = p[45];
    c.flags = p[46];
    c.byte47 = p[47];
    *out = c;
    return true;
}

// n counts these 8 bytes too. The type keeps 6 bits because the top two tell the form. n = 0x12345
// takes the long form: 01 00 in bytes 3-4 and 45 23 in bytes 6-7.
Bytes EncodeFrameHeader(uint8_t type, uint32_t n) {
    Bytes b = {'@', '@', '@'};
    if (n < 0x10000) {
        b.push_back('d');
        b.push_back('c');
        b.push_back(static_cast<uint8_t>(0x40 | (type & 0x3F)));
    } else {
        b.push_back(static_cast<uint8_t>((n >> 16) & 0xFF));
        b.push_back(static_cast<uint8_t>((n >> 24) & 0xFF));
        b.push_back(static_cast<uint8_t>(type & 0x3F));
    }
    PutU16(b, static_cast<uint16_t>(n & 0xFFFF));
    return b;
}

Bytes EncodeFrame(uint8_t type, const Bytes& body) {
    Bytes b = EncodeFrameHeader(type, static_cast<uint32_t>(8 + body.size()));
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

bool DecodeFrameHeader(const uint8_t* p, size_t n, FrameHead* out) {
    if (n < 8 || p[0] != '@' || p[1] != '@' || p[2] != '@') return false;
    FrameHead h;
    h.type = p[5] & 0x3F;
    h.shortForm = (p[5] & 0xC0) != 0;
    h.length = GetU16(p + 6);
    if (!h.shortForm) h.length += 65536u * (p[3] + 256u * p[4]);
    *out = h;
    return true;
}

Bytes EncodeChunkHead(uint16_t count, uint16_t length) {
    Bytes b;
    PutU16(b, count);
    PutU16(b, 0);
    PutU16(b, length);
    PutU16(b, 0);
    return b;
}

Bytes BlockReply(uint8_t main, uint16_t sub, uint8_t status, uint8_t flags, const Bytes& body) {
    Cmd c;
    c.main = main;
    c.sub = sub;
    c.status = status;
    c.flags = flags;
    return EncodeCmdPacket(c, body);
}

Bytes ChunkedReply(uint8_t main, uint16_t sub, uint8_t status, uint8_t flags, const std::vector<Bytes>& chunks,
                   int countOverride) {
    Cmd c;
    c.main = main;
    c.sub = sub;
    c.status = status;
    c.flags = flags;
    Bytes body;
    const uint16_t count = static_cast<uint16_t>(countOverride >= 0 ? countOverride : static_cast<int>(chunks.size()));
    for (const Bytes& ch : chunks) {
        Bytes h = EncodeChunkHead(count, static_cast<uint16_t>(ch.size()));
        body.insert(body.end(), h.begin(), h.end());
        body.insert(body.end(), ch.begin(), ch.end());
    }
    return EncodeCmdPacket(c, body);
}

Bytes EncodeAddrRecord(const AddrRecord& r) {
    Bytes b(204, 0);
    auto put = [&](size_t off, const std::string& s, size_t room) {
        for (size_t i = 0; i < s.size() && i < room; ++i) b[off + i] = static_cast<uint8_t>(s[i]);
    };
    if (r.lanUnterminated) {
        for (size_t i = 0; i < 128; ++i) b[4 + i] = static_cast<uint8_t>(r.lan.empty() ? 'x' : r.lan[i % r.lan.size()]);
    } else {
        put(4, r.lan, 127);
        // The last byte of the 128 stays zero. With a 9-character address the text starts at 4 +
        // 10 = 14 and has room for 117 bytes, up to 130. The test keeps the subtraction from
        // wrapping when the address takes 127 characters or more.
        if (r.lan.size() + 1 < 128) put(4 + r.lan.size() + 1, r.further, 128 - r.lan.size() - 2);
    }
    put(132, r.client1, 32);
    put(164, r.client2, 32);
    b[196] = static_cast<uint8_t>(r.secondPort & 0xFF);
    b[197] = static_cast<uint8_t>(r.secondPort >> 8);
    b[198] = static_cast<uint8_t>(r.port & 0xFF);
    b[199] = static_cast<uint8_t>(r.port >> 8);
    b[200] = static_cast<uint8_t>(r.version & 0xFF);
    b[201] = static_cast<uint8_t>(r.version >> 8);
    return b;
}

uint32_t SteadyMs() {
    using namespace std::chrono;
    // 32 bits of milliseconds wrap after about 49.7 days, so ticks are to be compared by their
    // difference.
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void CutClientFrames(Bytes& in, int connection, uint32_t tick, size_t maxFrame, std::vector<ClientFrame>* out,
                     size_t* stray) {
    size_t at = 0;
    while (in.size() - at >= 8) {
        FrameHead h;
        // A length above maxFrame counts as a bad header; otherwise the loop would wait for a body
        // that may never come. One byte is skipped at a time, so a header right behind a stray
        // byte is still found.
        if (!DecodeFrameHeader(in.data() + at, in.size() - at, &h) || h.length < 8 || h.length > maxFrame) {
            ++*stray;
            ++at;
            continue;
        }
        // The frame is not whole yet: it stays in the buffer from its header on until a later call
        // brings the rest.
        if (in.size() - at < h.length) break;
        ClientFrame f;
        f.type = h.type;
        f.body.assign(in.begin() + static_cast<long>(at) + 8, in.begin() + static_cast<long>(at + h.length));
        f.connection = connection;
        f.tick = tick;
        out->push_back(std::move(f));
        at += h.length;
    }
    in.erase(in.begin(), in.begin() + static_cast<long>(at));
}

}  // namespace sim
