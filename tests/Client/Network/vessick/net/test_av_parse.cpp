/*
 * Checks the framing code in three layers: the functions that write and read the eight-byte frame
 * header, the growing append buffer, and CAVParse, which cuts frames out of a received byte
 * stream. The expected bytes come from literal tables and from the simulator's separate codec, so
 * an error shared by writer and reader would still show. Cutter drives the parser for the stream
 * tests, which split, pad and damage the input and compare the frames that come out.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "net/AVParse.h"
#include "tools/sim/SimCodec.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Type is signed like the parser's nType, so a frame sent as type 63 is expected as -1.
struct Frame {
    int type;
    Bytes body;
    bool operator==(const Frame& o) const { return type == o.type && body == o.body; }
};

// Feeds the pieces in the order every receive path uses and collects frames.
struct Cutter {
    CAVParse parse;
    std::vector<Frame> frames;
    // Size 0 leaves the parser without a buffer until the first append.
    explicit Cutter(size_t size = 10240) { parse.SetBufferSize(size); }
    // Each piece is appended, all complete frames are taken out, and Compact() then moves an
    // unfinished remainder to the front for the next piece.
    void Feed(const uint8_t* p, size_t n) {
        parse.AppendData(p, n);
        while (AVPacket* pk = parse.GetPacket()) {
            // nLength counts the eight header bytes; a smaller value would put the end of the body
            // before its start.
            EXPECT_GE(pk->nLength, 8u);
            // The body is copied out before the packet is released.
            frames.push_back({pk->nType, Bytes(pk->pData + 8, pk->pData + pk->nLength)});
            parse.ReleasePacket(pk);
        }
        parse.Compact();
    }
    void Feed(const Bytes& b) { Feed(b.data(), b.size()); }
};

// A header without a body, for lengths the simulator's frame encoder would not produce from a real
// body.
Bytes Header(uint32_t type, uint32_t len) {
    Bytes h(8, 0);
    WriteAVHeader(h.data(), type, len);
    return h;
}

// Up to 0xFFFF the header is short: 'd', 'c', the type with 0x40 set, then the length. Above that,
// bytes 3-4 hold the upper half of the length and the type stands alone: 0x00012345 with type 2
// gives 01 00, 02, 45 23. The cases 0xFFFF and 0x10000 sit on either side of the switch.
TEST(AVHeader, GoldenBytes) {
    const struct {
        uint32_t type, len;
        Bytes want;
    } cases[] = {
        {5, 0x0123, {'@', '@', '@', 'd', 'c', 0x45, 0x23, 0x01}},
        {2, 0x00012345, {'@', '@', '@', 0x01, 0x00, 0x02, 0x45, 0x23}},
        {7, 0xFFFF, {'@', '@', '@', 'd', 'c', 0x47, 0xFF, 0xFF}},
        {7, 0x10000, {'@', '@', '@', 0x01, 0x00, 0x07, 0x00, 0x00}},
        {63, 8, {'@', '@', '@', 'd', 'c', 0x7F, 0x08, 0x00}},
        {0x41, 0x12345678, {'@', '@', '@', 0x34, 0x12, 0x01, 0x78, 0x56}},  // type cut to 6 bits
    };
    for (const auto& c : cases) {
        // Filled with 0xAA so that a byte the writer leaves out shows up in the comparison.
        Bytes h(8, 0xAA);
        EXPECT_EQ(c.len, WriteAVHeader(h.data(), c.type, c.len));
        EXPECT_EQ(c.want, h) << c.len;
        EXPECT_EQ(c.len, GetAVPacketLength(h.data()));
        // The independent codec reads the same length and type.
        sim::FrameHead d;
        ASSERT_TRUE(sim::DecodeFrameHeader(h.data(), h.size(), &d));
        EXPECT_EQ(c.len, d.length);
        EXPECT_EQ(c.type & 0x3F, d.type);
        EXPECT_EQ(sim::EncodeFrameHeader(static_cast<uint8_t>(c.type), c.len), h);
    }
    Bytes d(16, 0);
    // The length becomes 100 + 16 = 116, or 0x74. The last argument comes first in the bytes after
    // the header, each number low byte first.
    EXPECT_EQ(116u, WriteAVDataHeader(d.data(), 100, 0xA1A2A3A4, 0xB1B2B3B4));
    EXPECT_EQ((Bytes{'@', '@', '@', 'd', 'c', 0x50, 0x74, 0x00, 0xB4, 0xB3, 0xB2, 0xB1, 0xA4, 0xA3, 0xA2, 0xA1}), d);
}

TEST(AVHeader, ReaderFormAndSignedType) {
    // Either of bits 6-7 selects the short form; both clear the long one.
    Bytes h = {'@', '@', '@', 0x02, 0x00, 0x80, 0x10, 0x00};
    // Byte 5 is 0x80, so bytes 3-4 are ignored and the length is 0x10. Once it is cleared they
    // count as the upper half, giving 0x20010.
    EXPECT_EQ(0x10u, GetAVPacketLength(h.data()));
    h[5] = 0x00;
    EXPECT_EQ(0x20010u, GetAVPacketLength(h.data()));
    const struct {
        uint8_t byte5;
        int type;
    } types[] = {{0x40, 0}, {0x40 | 31, 31}, {0x40 | 32, -32}, {0x7F, -1}, {0x40 | 33, -31}, {0x05, 5}};
    // The low six bits are read as a signed number: 31 stays 31, 32 becomes 32 - 64 = -32, and 63
    // becomes -1.
    for (const auto& t : types) {
        h[5] = t.byte5;
        EXPECT_EQ(t.type, GetAVPacketType(h.data())) << int(t.byte5);
    }
}

TEST(AppendToBuffer, GrowsByStepAndKeepsBytes) {
    uint8_t* buf = nullptr;
    size_t cap = 0, fill = 0;
    const Bytes a(10, 1), b(7, 2);
    ASSERT_EQ(1, AppendToBuffer(a.data(), a.size(), &buf, &cap, &fill, 51200));
    // Capacity is the needed size plus the step, rounded down to a multiple of four: 51210 becomes
    // 51208.
    EXPECT_EQ((10u + 51200u) & ~3u, cap);
    EXPECT_EQ(10u, fill);
    ASSERT_EQ(1, AppendToBuffer(b.data(), b.size(), &buf, &cap, &fill, 51200));
    EXPECT_EQ(17u, fill);
    EXPECT_EQ(0, std::memcmp(buf, a.data(), 10));
    EXPECT_EQ(0, std::memcmp(buf + 10, b.data(), 7));
    // A length that would overflow is refused and nothing changes.
    const size_t capBefore = cap;
    // Added to the fill of 17, this length wraps around to 13, which would seem to fit the buffer.
    EXPECT_EQ(0, AppendToBuffer(b.data(), SIZE_MAX - 3, &buf, &cap, &fill, 51200));
    EXPECT_EQ(capBefore, cap);
    EXPECT_EQ(17u, fill);
    // A step of 0 with a tiny append still fits.
    uint8_t* small = nullptr;
    size_t scap = 0, sfill = 0;
    // Rounding 3 + 0 down to a multiple of four gives 0, so the needed size has to win over the
    // rounding.
    EXPECT_EQ(1, AppendToBuffer(b.data(), 3, &small, &scap, &sfill, 0));
    EXPECT_EQ(3u, sfill);
    // The caller owns the buffer and releases it with free.
    std::free(small);
    std::free(buf);
}

// f1 is 8 + 20 = 28 bytes long, cut after 3 and 11 bytes into magic, rest of the header and body.
// Of 20 bytes without a magic the last 7 are kept, one less than a header, since a frame may begin
// among them. In the last case the 5 garbage bytes go and the 3 + 8 bytes of the frame remain,
// hence 11.
TEST(CAVParse, CutsTheStreamAsReceived) {
    const Bytes f1 = sim::EncodeFrame(3, Bytes(20, 0x11));
    const Bytes f2 = sim::EncodeFrame(63, Bytes(5, 0x22));
    auto cat = [](std::initializer_list<Bytes> parts) {
        Bytes out;
        for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    const Bytes garbage5 = {'x', 'y', 0, 1, 2};
    const Bytes f1a(f1.begin(), f1.begin() + 3), f1b(f1.begin() + 3, f1.begin() + 11), f1c(f1.begin() + 11, f1.end());
    const Bytes split1(f1.begin(), f1.begin() + 2), split2(f1.begin() + 2, f1.end());
    const struct {
        const char* name;
        std::vector<Bytes> pieces;
        std::vector<Frame> want;
        size_t fillAfter;
    } cases[] = {
        {"two frames in one receive", {cat({f1, f2})}, {{3, Bytes(20, 0x11)}, {-1, Bytes(5, 0x22)}}, 0},
        {"one frame over three receives", {f1a, f1b, f1c}, {{3, Bytes(20, 0x11)}}, 0},
        {"garbage before a frame", {cat({garbage5, f1})}, {{3, Bytes(20, 0x11)}}, 0},
        {"20 bytes without a magic keep 7", {Bytes(20, 'z')}, {}, 7},
        {"magic split across receives", {cat({Bytes(12, 'g'), split1}), split2}, {{3, Bytes(20, 0x11)}}, 0},
        {"header only, body pending", {Bytes(f1.begin(), f1.begin() + 8)}, {}, 8},
        {"garbage then partial frame moves it to the front", {cat({garbage5, f1a, f1b})}, {}, 11},
    };
    for (const auto& c : cases) {
        Cutter cut;
        for (const Bytes& p : c.pieces) cut.Feed(p);
        EXPECT_EQ(c.want, cut.frames) << c.name;
        EXPECT_EQ(c.fillAfter, cut.parse.GetFill()) << c.name;
        EXPECT_EQ(0u, cut.parse.GetReadPos()) << c.name;
    }
}

// A length below the header size or above the maximum must neither be waited for nor make the
// buffer grow. The parser counts the header as bad and still finds the good frame right behind it.
TEST(CAVParse, BadLengthsAreSkippedWithoutGrowth) {
    const Bytes good = sim::EncodeFrame(9, Bytes(30, 0x5A));
    for (uint32_t len : {0u, 1u, 7u, kAVMaxFrameLength + 1, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        Cutter cut(1024);
        Bytes stream = Header(4, len);
        stream.insert(stream.end(), good.begin(), good.end());
        cut.Feed(stream);
        ASSERT_EQ(1u, cut.frames.size()) << len;
        EXPECT_EQ(9, cut.frames[0].type);
        EXPECT_EQ(1u, cut.parse.GetBadHeaderCount()) << len;
        EXPECT_LE(cut.parse.GetCapacity(), 1024u) << len;
    }
    // A bad header alone: nothing handed out, nothing waited for.
    Cutter alone(1024);
    alone.Feed(Header(1, 0xFFFFFFF0u));
    alone.Feed(Bytes(100, 'q'));
    EXPECT_TRUE(alone.frames.empty());
    EXPECT_LE(alone.parse.GetFill(), 7u);
    EXPECT_LE(alone.parse.GetCapacity(), 1024u);
}

TEST(CAVParse, LongFramesAndAGrowingBuffer) {
    Cutter cut(0);  // no buffer yet: the first append allocates
    Bytes body(200000);
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<uint8_t>(i * 7);
    const Bytes f = sim::EncodeFrame(12, body);
    // The frame is 200008 bytes long, so it arrives as three pieces of 65000 and one of 5008 and
    // is complete only with the last.
    for (size_t at = 0; at < f.size(); at += 65000) cut.Feed(f.data() + at, std::min<size_t>(65000, f.size() - at));
    ASSERT_EQ(1u, cut.frames.size());
    EXPECT_EQ(body, cut.frames[0].body);
}

// Valid frames with garbage (and bad headers) between them, cut at random
// points, come out exactly and in order.
TEST(CAVParse, RandomStreamYieldsExactlyTheFrames) {
    // The seed is fixed, so a failing round can be repeated.
    std::mt19937 rng(20240601);
    for (int round = 0; round < 40; ++round) {
        Bytes stream;
        std::vector<Frame> want;
        const int nFrames = 1 + static_cast<int>(rng() % 60);
        for (int i = 0; i < nFrames; ++i) {
            // 1 puts garbage before the frame, 2 a bad header; with 0 or 3 the frame follows
            // directly.
            const int g = static_cast<int>(rng() % 4);
            if (g == 1) {  // plain garbage, never '@'
                const size_t n = rng() % 40;
                for (size_t k = 0; k < n; ++k) {
                    uint8_t c = static_cast<uint8_t>(rng());
                    // An '@' at the end of the garbage would join the next frame's magic and make
                    // it seem to start one byte early.
                    stream.push_back(c == '@' ? '?' : c);
                }
            } else if (g == 2) {  // a header with an impossible length
                // Either 0 to 7, shorter than a header, or 1 to 1000 above the maximum.
                const uint32_t bad = rng() % 2 ? rng() % 8 : kAVMaxFrameLength + 1 + rng() % 1000;
                Bytes h = Header(rng() % 64, bad);
                // The magic itself stays; an '@' in the five bytes after it could run into the
                // next frame's magic.
                for (auto& c : h)
                    if (&c >= &h[3] && c == '@') c = '?';
                stream.insert(stream.end(), h.begin(), h.end());
            }
            // About one body in ten is at least 65536 bytes long and so needs the long header; the
            // others range from empty to 2999 bytes.
            const size_t len = rng() % 10 == 0 ? 65536 + rng() % 70000 : rng() % 3000;
            Bytes body(len);
            for (auto& c : body) c = static_cast<uint8_t>(rng());  // bodies may hold '@'
            const uint8_t type = static_cast<uint8_t>(rng() % 64);
            const Bytes f = sim::EncodeFrame(type, body);
            stream.insert(stream.end(), f.begin(), f.end());
            want.push_back({type >= 32 ? type - 64 : type, body});
        }
        Cutter cut(10240);
        size_t at = 0;
        while (at < stream.size()) {
            // Pieces are 1 to 17 bytes about a third of the time, which splits headers, and up to
            // 9000 otherwise.
            size_t n = 1 + rng() % (rng() % 3 == 0 ? 17 : 9000);
            n = std::min(n, stream.size() - at);
            cut.Feed(stream.data() + at, n);
            at += n;
        }
        // The counts are compared first, as the loop indexes both lists by the same number.
        ASSERT_EQ(want.size(), cut.frames.size()) << "round " << round;
        for (size_t i = 0; i < want.size(); ++i) ASSERT_TRUE(want[i] == cut.frames[i]) << "round " << round << " frame " << i;
    }
}

}  // namespace
