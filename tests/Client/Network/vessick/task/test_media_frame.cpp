// The stream descriptor writer and the media sub-header reader.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "task/MediaTypes.h"
#include "task/StreamDescriptor.h"

namespace {

// Checks the two fixed byte layouts of a media stream: WriteStreamDescriptor fills 48 bytes from
// its fields, and ReadMediaSubHeader takes a 16-byte header off a body and points at the payload
// behind it.
TEST(StreamDescriptor, FieldsCutAndSignExtendedAndByte35Untouched) {
    uint8_t out[48];
    // The filler shows which bytes the writer leaves alone and proves that zeros were really
    // written.
    memset(out, 0xAA, sizeof out);
    StreamDescriptorFields f;
    f.mediaType = 4;
    std::string longId(40, 'X');
    f.devIDNO = longId.c_str();
    f.channel = 99;
    f.streamType = 0x180;  // low byte 0x80 goes out as -128
    // Cut to 16 bits this is 0xBCDE, stored low byte first.
    f.value = 0xABCDE;
    // Any nonzero flag counts as set, so 5 still gives 1 in byte 46.
    f.requestFlag1 = 5;
    f.requestFlag2 = 0;
    WriteStreamDescriptor(out, f);
    EXPECT_EQ(out[0], 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 4), 31), std::string(31, 'X'));
    EXPECT_EQ(out[35], 0xAA);  // not the writer's
    EXPECT_EQ(out[36], 99);
    EXPECT_EQ(out[40], 0x80);
    EXPECT_EQ(out[41], 0xFF);
    EXPECT_EQ(out[43], 0xFF);
    EXPECT_EQ(out[44], 0xDE);
    EXPECT_EQ(out[45], 0xBC);
    EXPECT_EQ(out[46], 1);
    EXPECT_EQ(out[47], 0);

    f.devIDNO = "AB";
    f.requestFlag1 = 0;
    f.requestFlag2 = 1;
    WriteStreamDescriptor(out, f);
    EXPECT_STREQ(reinterpret_cast<char*>(out + 4), "AB");
    // The X characters of the first write must be cleared, not just ended by one zero.
    for (int i = 6; i < 35; ++i) EXPECT_EQ(out[i], 0) << i;
    EXPECT_EQ(out[46], 2);
}

TEST(MediaSubHeader, ShortBodiesAreRefusedNeverANegativeLength) {
    uint8_t body[24] = {0x13, 0, 0, 0, 9, 9, 9, 9, 0x78, 0x56, 0x34, 0x12, 2, 0, 0, 0, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
    const struct {
        int length;
        bool ok;
        int payload;
    } cases[] = {{0, false, 0}, {8, false, 0}, {15, false, 0}, {16, true, 0}, {24, true, 8}, {-3, false, 0}};
    // The payload is the length less 16, so 24 gives 8, while 15 would give -1 and is refused.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        MediaSubHeader sh{};
        EXPECT_EQ(ReadMediaSubHeader(reinterpret_cast<const char*>(body), c.length, &sh), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(sh.channel, 3u);
        EXPECT_EQ(sh.first, 0x13u);
        EXPECT_EQ(sh.stampLow, 0x12345678u);
        EXPECT_EQ(sh.stampHigh, 2u);
        EXPECT_EQ(sh.payloadLength, c.payload);
        EXPECT_EQ(sh.payload, reinterpret_cast<const char*>(body) + 16);
    }
}

}  // namespace
