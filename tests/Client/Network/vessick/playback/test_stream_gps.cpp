// The in-stream position parser over blocks built from the device layouts:
// every layout, its choice, the coordinate conversion and cut blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "playback/StreamGps.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A zero-filled block whose setters write little-endian values and return the block, so that calls
// can be chained. Offsets are not checked, so the block must be made large enough first: U32 at
// offset n needs n + 4 bytes.
struct B {
    explicit B(size_t n) : b(n, 0) {}
    B& U8(size_t at, uint8_t v) { b[at] = v; return *this; }
    B& U16(size_t at, uint16_t v) { b[at] = uint8_t(v); b[at + 1] = uint8_t(v >> 8); return *this; }
    B& U32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
        return *this;
    }
    Bytes b;
};

// Unpacked copies of the records, so the checks bind to aligned fields.
struct Gps {
    uint32_t nValid = 0;
    int32_t nStatus = 0;
    uint16_t nDirection = 0, nSpeed = 0;
    double dLongitude = 0, dLatitude = 0;
};
struct Values {
    uint16_t nValue[4] = {};
};
// What one call produced: the reported length, the flag word and the unpacked records. A record
// whose flag is not set stays all zero.
struct Parsed {
    int length = 0;
    uint16_t flags = 0;
    Gps gps;
    Values value;
};

// Parses a copy of exactly n bytes (heap, so a sanitized build sees any read past it).
Parsed Parse(int deviceType, const Bytes& data, size_t n = SIZE_MAX) {
    // The default n stands for the whole block, and larger values are cut to its size. Smaller
    // ones give the cut blocks.
    if (n > data.size()) n = data.size();
    // For n = 0 one byte is still allocated, so the parser gets a real pointer with length 0. The
    // null pointer has its own test.
    uint8_t* heap = new uint8_t[n ? n : 1];
    if (n) std::memcpy(heap, data.data(), n);
    std::vector<uint8_t> out(kStreamGpsOutSize, 0);
    Parsed p;
    ParseStreamGps(deviceType, heap, static_cast<int>(n), out.data(), &p.length);
    delete[] heap;
    p.flags = static_cast<uint16_t>(out[0] | (out[1] << 8));
    // Records follow the 4-byte header without gaps, GPS first, so the values start at 48 behind a
    // GPS record and at 4 without one. They are copied out because these offsets need not suit the
    // alignment of their fields.
    size_t at = 4;
    if (p.flags & kStreamGpsHasGps) {
        StreamGpsRecord r;
        std::memcpy(&r, out.data() + at, sizeof r);
        // The GPS fields take 4 + 4 + 2 + 2 + 8 + 8 = 28 bytes; the remaining 16 of the record
        // must be zero.
        for (size_t i = 28; i < 44; ++i) EXPECT_EQ(0, out[at + i]);
        p.gps.nValid = r.nValid;
        p.gps.nStatus = r.nStatus;
        p.gps.nDirection = r.nDirection;
        p.gps.nSpeed = r.nSpeed;
        p.gps.dLongitude = r.dLongitude;
        p.gps.dLatitude = r.dLatitude;
        at += sizeof r;
    }
    if (p.flags & kStreamGpsHasValue) {
        StreamValueRecord r;
        std::memcpy(&r, out.data() + at, sizeof r);
        for (size_t i = 8; i < 24; ++i) EXPECT_EQ(0, out[at + i]);
        for (int i = 0; i < 4; ++i) p.value.nValue[i] = r.nValue[i];
    }
    return p;
}

// A GPS block of layouts A and B at `at`: 22 deg 33' N, 114 deg 3' E.
void PutFlaggedGps(B& blk, size_t at, char fix = 'A', char ns = 'N', char ew = 'E') {
    blk.U8(at, uint8_t(fix)).U8(at + 1, 7).U16(at + 2, 65).U8(at + 4, 22).U8(at + 5, 33).U8(at + 6, 114)
        .U8(at + 7, 3).U32(at + 8, 0).U32(at + 12, 0).U16(at + 16, 270).U8(at + 18, uint8_t(ns))
        .U8(at + 19, uint8_t(ew));
}

// Bit 3 of the first word announces the GPS block. The second word is 4 here and the block follows
// at once at offset 4; the layout B test puts 0x99 there and starts the block at 12 or later.
Bytes LayoutA(char fix = 'A', char ns = 'N', char ew = 'E') {
    B blk(24);
    blk.U16(0, 0x08).U16(2, 4);
    PutFlaggedGps(blk, 4, fix, ns, ew);
    return blk.b;
}

// Kind 1 of the typed form. The fields end at byte 23, but the block is 44 bytes long because the
// parser refuses a shorter one.
Bytes Typed1(uint16_t speed, uint16_t dir) {
    B blk(44);
    blk.U16(0, 1).U8(4, 'A').U8(5, 3).U16(6, speed).U8(8, 22).U8(9, 33).U8(10, 114).U8(11, 3).U16(20, dir)
        .U8(22, 'N').U8(23, 'E');
    return blk.b;
}

// Kind 2 holds three values in 10 bytes. The parser supplies the fourth itself.
Bytes Typed2() {
    B blk(10);
    blk.U16(0, 2).U16(4, 11).U16(6, 22).U16(8, 33);
    return blk.b;
}

// Builds the magic form with the parts its flags ask for, in order: bit 0 puts 20 bytes in front,
// bit 1 is a 24-byte GPS block, bit 2 is 12 bytes to skip, bit 3 is four values. With all of them
// 8 + 20 + 24 + 12 + 8 = 72.
Bytes Magic(uint16_t flags, uint16_t dir, uint16_t fourth = 0) {
    B blk(72);  // room for every flag bit
    blk.U32(0, kStreamGpsMagic).U16(4, flags);
    size_t pos = (flags & 1) ? 28 : 8;
    if (flags & 2) {
        blk.U8(pos, 'A').U16(pos + 2, 500).U8(pos + 4, 22).U8(pos + 5, 33).U8(pos + 6, 114).U8(pos + 7, 3)
            .U8(pos + 16, 'S').U8(pos + 17, 'E').U16(pos + 18, dir);
        pos += 24;
    }
    if (flags & 4) pos += 12;
    if (flags & 8) blk.U16(pos, 1).U16(pos + 2, 2).U16(pos + 4, 3).U16(pos + 6, fourth);
    return blk.b;
}

// The block is 80 bytes because this form is used above 72. Speed and direction carry extra high
// bits that the parser has to mask off, and the coordinates are signed millionths of a degree.
Bytes Form72(int32_t lon, int32_t lat) {
    B blk(80);
    blk.U32(4, 0xC123).U32(12, 0x3FF).U32(40, uint32_t(lon)).U32(44, uint32_t(lat));
    return blk.b;
}

}  // namespace

TEST(StreamGps, AxisConversionTruncates) {
    EXPECT_NEAR(22.55, StreamGpsAxis(22, 33, 0), 1e-9);
    // The result is counted in steps of 1e-7 degree, and 3600 in the last argument makes one step.
    // 1800 is half a step and is dropped, not rounded up.
    EXPECT_NEAR(22.55, StreamGpsAxis(22, 33, 1800), 1e-9);        // + 0.5 is cut off
    EXPECT_NEAR(22.5500001, StreamGpsAxis(22, 33, 3600), 1e-9);
    // Minus one minute is -166666 steps after truncation. Read as an unsigned 32-bit number that
    // is 4294967296 - 166666 = 4294800630.
    EXPECT_NEAR(4294800630 * 1e-7, StreamGpsAxis(0, -1, 0), 1e-6);  // taken unsigned
}

TEST(StreamGps, LayoutAWithSigns) {
    Parsed p = Parse(1, LayoutA());
    ASSERT_EQ(48, p.length);
    EXPECT_EQ(kStreamGpsHasGps, p.flags);
    EXPECT_EQ(1u, p.gps.nValid);
    EXPECT_EQ(7, p.gps.nStatus);
    EXPECT_EQ(65, p.gps.nSpeed);
    EXPECT_EQ(270, p.gps.nDirection);
    EXPECT_NEAR(22.55, p.gps.dLatitude, 1e-9);
    EXPECT_NEAR(114.05, p.gps.dLongitude, 1e-9);

    p = Parse(1, LayoutA('A', 'S', 'W'));
    EXPECT_NEAR(-22.55, p.gps.dLatitude, 1e-9);
    EXPECT_NEAR(-114.05, p.gps.dLongitude, 1e-9);

    // An invalid fix keeps status and speed only.
    p = Parse(1, LayoutA('V'));
    ASSERT_EQ(48, p.length);
    EXPECT_EQ(0u, p.gps.nValid);
    EXPECT_EQ(7, p.gps.nStatus);
    EXPECT_EQ(65, p.gps.nSpeed);
    EXPECT_EQ(0, p.gps.nDirection);
    EXPECT_EQ(0.0, p.gps.dLatitude);
    EXPECT_EQ(0.0, p.gps.dLongitude);

    // Without flag bit 3 there is no block.
    Bytes none = LayoutA();
    // 0x07 clears bit 3 and sets the three bits below it, which show that those alone do not
    // produce a record.
    none[0] = 0x07;
    EXPECT_EQ(4, Parse(1, none).length);
}

TEST(StreamGps, LayoutBOffsetFromFlagBits) {
    for (uint16_t bits = 0; bits < 8; ++bits) {
        SCOPED_TRACE(bits);
        // Each low flag bit puts another part in front of the GPS block. With all three set it
        // starts at 12 + 8 + 4 + 12 = 36.
        const size_t at = 12 + ((bits & 1) ? 8 : 0) + ((bits & 2) ? 4 : 0) + ((bits & 4) ? 12 : 0);
        B blk(at + 20);
        blk.U16(0, uint16_t(0x08 | bits)).U16(2, 0x99);
        PutFlaggedGps(blk, at);
        // 200 does not fit a signed byte, where it would read as -56. The expected latitude is 200
        // + 33 / 60 = 200.55.
        blk.U8(at + 4, 200);  // unsigned degrees in this layout
        const Parsed p = Parse(1, blk.b);
        ASSERT_EQ(48, p.length);
        EXPECT_EQ(1u, p.gps.nValid);
        EXPECT_NEAR(200.55, p.gps.dLatitude, 1e-9);
        EXPECT_NEAR(114.05, p.gps.dLongitude, 1e-9);
        EXPECT_EQ(270, p.gps.nDirection);
    }
}

TEST(StreamGps, TypedForm) {
    // Speeds of 80 and 250 are multiplied by 100, while 251 and 8000 are kept. Directions are
    // hundredths of a degree and lose the fraction: 35999 becomes 359.
    const struct {
        int device;
        uint16_t speed, dir;
        uint16_t wantSpeed, wantDir;
    } cases[] = {
        {14, 80, 9000, 8000, 90}, {27, 8000, 9000, 8000, 90}, {0, 250, 100, 25000, 1},
        {4, 251, 35999, 251, 359},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        const Parsed p = Parse(c.device, Typed1(c.speed, c.dir));
        ASSERT_EQ(48, p.length);
        EXPECT_EQ(1u, p.gps.nValid);
        EXPECT_EQ(3, p.gps.nStatus);
        EXPECT_EQ(c.wantSpeed, p.gps.nSpeed);
        EXPECT_EQ(c.wantDir, p.gps.nDirection);
        EXPECT_NEAR(22.55, p.gps.dLatitude, 1e-9);
    }
    const Parsed v = Parse(14, Typed2());
    ASSERT_EQ(28, v.length);
    EXPECT_EQ(kStreamGpsHasValue, v.flags);
    EXPECT_EQ(11, v.value.nValue[0]);
    EXPECT_EQ(22, v.value.nValue[1]);
    EXPECT_EQ(33, v.value.nValue[2]);
    EXPECT_EQ(100, v.value.nValue[3]);
    EXPECT_EQ(28, Parse(0, Typed2()).length);
    // Kind 1 needs 44 bytes.
    EXPECT_EQ(4, Parse(14, Typed1(80, 9000), 43).length);
}

TEST(StreamGps, MagicForm) {
    Parsed p = Parse(1, Magic(0x02, 359));
    ASSERT_EQ(48, p.length);
    EXPECT_EQ(1u, p.gps.nValid);
    // The builder writes no status for this form, so the 1 comes from the parser.
    EXPECT_EQ(1, p.gps.nStatus);
    EXPECT_EQ(359, p.gps.nDirection);
    EXPECT_EQ(500, p.gps.nSpeed);
    EXPECT_NEAR(-22.55, p.gps.dLatitude, 1e-9);
    EXPECT_NEAR(114.05, p.gps.dLongitude, 1e-9);
    // A direction of 36000 is divided by 100, while the 359 above was kept as it is.
    EXPECT_EQ(360, Parse(1, Magic(0x02, 36000)).gps.nDirection);
    EXPECT_EQ(1u, Parse(21, Magic(0x03, 10)).gps.nValid);  // the magic number wins over the device type

    // Values behind the GPS block and the skipped 12 bytes.
    p = Parse(1, Magic(0x0E, 10, 4));
    ASSERT_EQ(72, p.length);
    EXPECT_EQ(kStreamGpsHasGps | kStreamGpsHasValue, p.flags);
    EXPECT_EQ(1, p.value.nValue[0]);
    EXPECT_EQ(4, p.value.nValue[3]);
    EXPECT_EQ(48, Parse(1, Magic(0x0E, 10, 0)).length);  // a fourth value of 0 makes none

    // Always a GPS record, zero without a block.
    p = Parse(1, Magic(0x00, 0));
    ASSERT_EQ(48, p.length);
    EXPECT_EQ(0u, p.gps.nValid);
    EXPECT_EQ(0, p.gps.nStatus);

    // Eight bytes are not the magic form; nine are.
    EXPECT_EQ(4, Parse(1, Magic(0x00, 0), 8).length);
    EXPECT_EQ(48, Parse(1, Magic(0x00, 0), 9).length);
}

TEST(StreamGps, DeviceTypesAndThe72ByteForm) {
    // The same block gives a record for device type 1, but type 21 gets the bare header.
    EXPECT_EQ(4, Parse(21, LayoutA()).length);
    Parsed p = Parse(4, Form72(0, 0));
    ASSERT_EQ(48, p.length);
    EXPECT_EQ(0u, p.gps.nValid);
    EXPECT_EQ(1, p.gps.nStatus);
    p = Parse(4, Form72(114050000, -22550000));
    EXPECT_EQ(1u, p.gps.nValid);
    EXPECT_NEAR(114.05, p.gps.dLongitude, 1e-9);
    EXPECT_NEAR(-22.55, p.gps.dLatitude, 1e-9);
    // 0xC123 loses its top bits, and what is left, 0x123 = 291, is multiplied by 10 to 2910. The
    // direction keeps its low nine bits, so 0x3FF becomes 0x1FF.
    EXPECT_EQ(0x0123 * 10, p.gps.nSpeed);
    EXPECT_EQ(0x1FF, p.gps.nDirection);
    // One coordinate other than 0 is enough for a valid position; only the pair 0, 0 counts as
    // none.
    EXPECT_EQ(1u, Parse(4, Form72(0, 1)).gps.nValid);
    // 72 bytes are not above 72: the flagged form reads them.
    EXPECT_EQ(4, Parse(4, Form72(114050000, 1), 72).length);
}

TEST(StreamGps, NoDataGivesTheBareHeader) {
    // The buffer is filled with 0xEE to show that the parser clears the header itself, even
    // without input.
    std::vector<uint8_t> out(kStreamGpsOutSize, 0xEE);
    int n = -1;
    ParseStreamGps(1, nullptr, 24, out.data(), &n);
    EXPECT_EQ(4, n);
    EXPECT_EQ(0, out[0] | out[1] | out[2] | out[3]);
    const Bytes a = LayoutA();
    for (int len : {0, -1, -1000}) {
        n = -1;
        ParseStreamGps(1, a.data(), len, out.data(), &n);
        EXPECT_EQ(4, n) << len;
    }
}

TEST(StreamGps, EveryBlockCutAtEveryLength) {
    const struct {
        const char* name;
        int device;
        Bytes block;
    } blocks[] = {
        {"A", 1, LayoutA('A', 'S', 'W')}, {"typed 1", 14, Typed1(80, 9000)}, {"typed 2", 27, Typed2()},
        {"magic", 1, Magic(0x0F, 36000, 9)}, {"72", 4, Form72(1, 2)},
    };
    for (const auto& b : blocks) {
        // Runs from an empty block up to the whole one. Since Parse copies exactly n bytes to the
        // heap, a read past the cut can be caught at each length.
        for (size_t n = 0; n <= b.block.size(); ++n) {
            SCOPED_TRACE(testing::Message() << b.name << " cut at " << n);
            const Parsed p = Parse(b.device, b.block, n);
            EXPECT_TRUE(p.length == 4 || p.length == 28 || p.length == 48 || p.length == 72) << p.length;
            // The length must agree with the flags at every cut: 4 bytes of header, 44 for a GPS
            // record and 24 for a value record.
            EXPECT_EQ(p.length, 4 + ((p.flags & 1) ? 44 : 0) + ((p.flags & 2) ? 24 : 0));
        }
    }
    // Cut fields are absent: layout A without its E/W byte keeps the
    // longitude positive; without the fix byte there is no record.
    const Bytes a = LayoutA('A', 'S', 'W');
    // The block has 24 bytes with the E/W letter last, so 23 bytes still include the S at offset
    // 22.
    Parsed p = Parse(1, a, 23);
    EXPECT_NEAR(-22.55, p.gps.dLatitude, 1e-9);
    EXPECT_NEAR(114.05, p.gps.dLongitude, 1e-9);
    EXPECT_EQ(4, Parse(1, a, 4).length);
    // Five bytes reach just past the fix letter at offset 4. The record exists, but speed and
    // position lie behind the cut and stay 0.
    p = Parse(1, a, 5);
    ASSERT_EQ(48, p.length);
    EXPECT_EQ(0, p.gps.nSpeed);
    EXPECT_EQ(0.0, p.gps.dLatitude);
    // A magic GPS block that does not fit whole is not read.
    EXPECT_EQ(0u, Parse(1, Magic(0x02, 10), 31).gps.nValid);
}
