// Packet headers read from packets built by the simulator's own writer: the
// header length of each data type, waiting for all of its bytes, and the
// checks that make the parser resynchronise.
#include <gtest/gtest.h>

#include <string>

#include "jtt1078/Jtt1078Packet.h"
#include "tools/sim/SimJtt1078.h"

namespace {

// Expected header shape of one data type. Leaving out the intervals shortens the header by 4 bytes
// (30 to 26), leaving out the stamp by 8 more (26 to 18).
struct TypeCase {
    int dataType;
    int headerLength;
    bool hasStamp;
    bool hasIntervals;
};

TEST(JttHeader, EachDataTypeIsReadOnlyOnceItsWholeHeaderIsHeld) {
    const TypeCase cases[] = {
        {0, 30, true, true}, {1, 30, true, true}, {2, 30, true, true}, {3, 26, true, false}, {4, 18, false, false}};
    const uint8_t body[7] = {1, 2, 3, 4, 5, 6, 7};
    for (const TypeCase& c : cases) {
        SCOPED_TRACE(c.dataType);
        // The twelve SIM digits are packed two to a byte, so "01" is read back as sim[0] = 0x01
        // and "78" as sim[5] = 0x78. The sequence 0xBEEF has two different bytes, which shows a
        // swapped byte order.
        sim::JttStreamBuilder b(0xBEEF, "013812345678", 5);
        if (c.dataType <= 2) {
            // Two frames so the second carries non-zero intervals.
            b.AddRaw(c.dataType, 0, 98, 1000, body, sizeof body);
            b.AddVideo(std::vector<uint8_t>(body, body + 7), false, 98, 1040);
        } else {
            b.AddRaw(c.dataType, 0, 6, 1000, body, sizeof body);
        }
        const std::vector<uint8_t>& p = b.Packets()[0];
        ASSERT_EQ(size_t(c.headerLength) + sizeof body, p.size());
        JttHeader h;
        // Lengths from 0 up to one byte short of the header must ask for more. The data type
        // decides how long the header is, so a fixed minimum of 18 or 30 would fail for some of
        // the types.
        for (int n = 0; n < c.headerLength; ++n)
            ASSERT_EQ(JttHeaderResult::kNeedMore, ReadJttHeader(p.data(), n, &h)) << n;
        // Exactly the header and none of the 7 body bytes: kOk speaks for the header alone, and
        // waiting for the body is left to the caller.
        ASSERT_EQ(JttHeaderResult::kOk, ReadJttHeader(p.data(), c.headerLength, &h));
        EXPECT_EQ(c.headerLength, h.headerLength);
        EXPECT_EQ(2, h.version);
        EXPECT_EQ(0xBEEF, h.sequence);
        EXPECT_EQ(0x01, h.sim[0]);
        EXPECT_EQ(0x78, h.sim[5]);
        EXPECT_EQ(5, h.channel);
        EXPECT_EQ(c.dataType, h.dataType);
        EXPECT_EQ(0, h.subPackage);
        // Type 4 was also built with stamp 1000, but its header has no room for it, so the field
        // has to read 0 and not bytes of the body.
        EXPECT_EQ(c.hasStamp ? 1000u : 0u, h.timestamp);
        EXPECT_EQ(7, h.bodyLength);
        if (c.hasIntervals) {
            // The second video packet: 40 ms since the last frame.
            const std::vector<uint8_t>& q = b.Packets()[1];
            JttHeader h2;
            // Here the whole packet is passed, so bytes behind the header must not disturb the
            // result. The interval is 1040 - 1000 = 40.
            ASSERT_EQ(JttHeaderResult::kOk, ReadJttHeader(q.data(), int(q.size()), &h2));
            EXPECT_EQ(40, h2.lastFrameInterval);
            EXPECT_EQ(1040u, h2.timestamp);
            EXPECT_EQ(7, h2.bodyLength);
        }
    }
}

TEST(JttHeader, BrokenFieldsAreRefusedBeforeTheBodyIsAwaited) {
    struct Case {
        const char* name;
        int dataType, subPackage, version, declared;
    };
    // Each case breaks one field and leaves the others valid, so the refusal can be put down to
    // that field. kInvalid, not kNeedMore, matters: a parser that waited on a broken header would
    // stall instead of looking for the next magic.
    const Case cases[] = {{"version 1", 0, 0, 1, -1},
                          {"data type 5", 5, 0, 2, -1},
                          {"sub-package flag 4", 1, 4, 2, -1}};
    const uint8_t body[4] = {};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::JttStreamBuilder b;
        b.AddRaw(c.dataType, c.subPackage, 98, 5, body, sizeof body, c.version, c.declared);
        const std::vector<uint8_t>& p = b.Packets()[0];
        JttHeader h;
        EXPECT_EQ(JttHeaderResult::kInvalid, ReadJttHeader(p.data(), int(p.size()), &h));
    }
    // Any length the 16-bit field holds is a body (gateways go past 950).
    for (size_t n : {size_t(950), size_t(2000), size_t(0xFFFF)}) {
        sim::JttStreamBuilder b;
        // 0xFFFF is the largest value a 16-bit length can hold. Read as a signed number it would
        // be -1, which the comparison with int(n) would show.
        std::vector<uint8_t> big(n, 0x55);
        b.AddRaw(0, 0, 98, 5, big.data(), big.size());
        JttHeader h;
        EXPECT_EQ(JttHeaderResult::kOk, ReadJttHeader(b.Packets()[0].data(), int(b.Packets()[0].size()), &h));
        EXPECT_EQ(int(n), h.bodyLength);
    }
}

TEST(JttHeader, MagicIsFoundBehindTextAndNotInAPartOfIt) {
    // The text ends in a broken start, "01c", followed by the real "01cd". The '0' that ends the
    // first attempt is also the first byte of the match, so a search that skips the mismatching
    // byte would miss it.
    const std::string text = "HTTP/1.1 200 OK\r\n\r\n01c01cd";
    const uint8_t* d = reinterpret_cast<const uint8_t*>(text.data());
    EXPECT_EQ(int(text.size()) - 4, FindJttMagic(d, int(text.size()), 0));
    // Without its last byte the text ends in "01c", which does not count as a find.
    EXPECT_EQ(-1, FindJttMagic(d, int(text.size()) - 1, 0));
    // The search starts one byte behind the start of the magic, so the offset has to be respected.
    // The call below passes 3 bytes, fewer than the magic itself has.
    EXPECT_EQ(-1, FindJttMagic(d, int(text.size()), int(text.size()) - 3));
    EXPECT_EQ(-1, FindJttMagic(d, 3, 0));
}

}  // namespace
