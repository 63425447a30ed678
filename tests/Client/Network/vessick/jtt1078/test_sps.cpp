// Sizes read from the sequence parameter sets of real encoder output, the
// resolution code they give, and sets cut short.
#include <gtest/gtest.h>

#include "JttTestSink.h"
#include "jtt1078/VideoNal.h"
#include "tools/sim/SimJtt1078.h"

namespace {

// One recorded stream with the size its SPS should give. Width and height are the coded size,
// which can be larger than the picture named in the file.
struct SpsCase {
    std::string path;
    bool hevc;
    int width, height, code;
};

// Returns the first SPS as a copy, since the bytes found belong to the file buffer `d`, which ends
// with this call. A file without an SPS gives an empty vector, which the callers assert against.
std::vector<uint8_t> FirstSps(const SpsCase& c) {
    const std::vector<uint8_t> d = sim::ReadWholeFile(c.path);
    NalUnit sps;
    if (!FindSps(d.data(), d.size(), c.hevc, &sps)) return {};
    return std::vector<uint8_t>(sps.data, sps.data + sps.size);
}

const std::vector<SpsCase>& Cases() {
    // Coded sizes are rounded up to whole blocks: 180 lines need 12 macroblock rows of 16, so 192,
    // and the H.265 stream of 346x286 is coded as 352x288. Built once, so the returned reference
    // stays valid for later calls.
    static const std::vector<SpsCase> cases = {
        {MediaFixture("h264_320x180_30f.h264"), false, 320, 192, 2},             // coded in whole macroblocks
        {JttFixture("h264_704x576_sl_20f.h264"), false, 704, 576, 4},            // scaling lists in the SPS
        {JttFixture("h264_704x576_interlaced_2f.h264"), false, 704, 576, 4},     // map units of field pairs
        {MediaFixture("h265_346x286_30f.h265"), true, 352, 288, 2},              // luma samples
    };
    return cases;
}

TEST(JttSps, SizeAndResolutionCodeOfEachRealSet) {
    for (const SpsCase& c : Cases()) {
        SCOPED_TRACE(c.path);
        const std::vector<uint8_t> sps = FirstSps(c);
        ASSERT_FALSE(sps.empty());
        int w = 0, h = 0;
        ASSERT_TRUE(c.hevc ? ReadH265SpsSize(sps.data(), sps.size(), &w, &h)
                           : ReadH264SpsSize(sps.data(), sps.size(), &w, &h));
        EXPECT_EQ(c.width, w);
        EXPECT_EQ(c.height, h);
        EXPECT_EQ(c.code, ResolutionCodeFromSize(w, h));
        // The wrong codec's reader refuses the set.
        EXPECT_FALSE(c.hevc ? ReadH264SpsSize(sps.data(), sps.size(), &w, &h)
                            : ReadH265SpsSize(sps.data(), sps.size(), &w, &h));
    }
}

// Cuts each set at every length from 0 to one byte short of whole. The size fields lie ahead of
// the end, so a long enough cut may still be read, but then it must give the full set's size and
// not one made up from missing bits.
TEST(JttSps, ASetCutShortIsRefusedOrReadTheSame) {
    for (const SpsCase& c : Cases()) {
        SCOPED_TRACE(c.path);
        const std::vector<uint8_t> sps = FirstSps(c);
        ASSERT_FALSE(sps.empty());
        int refused = 0;
        for (size_t n = 0; n < sps.size(); ++n) {
            // A copy of exactly n bytes, so reading past it is caught.
            std::vector<uint8_t> cut(sps.begin(), sps.begin() + long(n));
            // -1 is no valid size, so a reader that reports success without writing the values is
            // caught.
            int w = -1, h = -1;
            const bool ok = c.hevc ? ReadH265SpsSize(cut.data(), cut.size(), &w, &h)
                                   : ReadH264SpsSize(cut.data(), cut.size(), &w, &h);
            if (!ok) {
                ++refused;
                continue;
            }
            EXPECT_EQ(c.width, w) << n;
            EXPECT_EQ(c.height, h) << n;
        }
        // Keeps the test from passing on a reader that accepts nearly any cut: at least five
        // lengths have to be refused.
        EXPECT_GT(refused, 4);
    }
}

TEST(JttSps, ResolutionCodeBoundaries) {
    // Pairs on either side of a limit. The limits themselves still belong to the lower code, and
    // one dimension over is enough: 177x144 goes to 2 by its width, 704x289 to 4 by its height. A
    // size of 0x0 falls into the lowest code.
    const struct {
        int w, h, code;
    } cases[] = {{176, 144, 1}, {177, 144, 2},  {352, 288, 2},  {353, 288, 3},  {704, 288, 3}, {704, 289, 4},
                 {704, 576, 4}, {720, 576, 5},  {1080, 720, 5}, {1280, 720, 6}, {1920, 1088, 6}, {0, 0, 1}};
    for (const auto& c : cases) EXPECT_EQ(c.code, ResolutionCodeFromSize(c.w, c.h)) << c.w << "x" << c.h;
}

TEST(JttSps, EmulationPreventionBytesAreRemoved) {
    // A 03 behind two zeros is dropped, which happens three times: 13 bytes become 10. The zero
    // count starts again after a drop, so in 00 00 03 03 the second 03 stays, as does the last
    // byte, which follows 07.
    const uint8_t in[] = {0x00, 0x00, 0x03, 0x01, 0x00, 0x00, 0x03, 0x00, 0x00, 0x03, 0x03, 0x07, 0x03};
    const std::vector<uint8_t> expected = {0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x03, 0x07, 0x03};
    EXPECT_EQ(expected, NalToRbsp(in, sizeof in));
}

}  // namespace
