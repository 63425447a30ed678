// The multi-channel player: one queue and decoder a channel, one clock.
#include "play_session.h"
#include "support/TempDir.h"

namespace {

struct Stream {
    std::vector<AccessUnit> units;
    int width, height;
};

Stream Load(const char* file, bool h265, int width, int height) {
    return Stream{SplitAccessUnits(ReadFileBytes(FixturePath(file)), h265), width, height};
}

// Owns one multi-channel handle with a manual clock, so queued frames stay put until a test steps
// it. The numbers in channels are the caller's own and may have gaps, and later calls use these
// numbers, not positions in the list.
class MultiSession {
public:
    explicit MultiSession(const std::vector<uint32_t>& channels) {
        // EXPECT and not ASSERT: the fatal form contains a return statement with a value, which a
        // constructor cannot have. The order matters too, as the stream is opened on the handle
        // and the clock is switched before any frame can be fed.
        EXPECT_EQ(DRALCET_OK, DRALCET_Initialize(0));
        EXPECT_EQ(DRALCET_OK, DRALCET_MPBOpenPlayHandle(int(channels.size()), &mpb));
        EXPECT_EQ(DRALCET_OK, DRALCET_MPBOpenStream(mpb, channels.data(), int(channels.size()), 0x200000, 1));
        EXPECT_EQ(DRALCET_OK, DralcetTest_SetManualClock(mpb, 1));
    }
    ~MultiSession() {
        // The reverse of the constructor: the handle is closed while the library is still
        // initialised.
        DRALCET_MPBClosePlayHandle(mpb);
        DRALCET_UnInitialize(0);
    }
    // Cuts the 64-bit stamp into the two 32-bit halves the call takes and picks the frame type
    // from the unit's key flag. The return code is passed on unchecked, because some tests expect
    // a refusal.
    int Feed(int channel, const AccessUnit& unit, uint64_t stamp) {
        return DRALCET_MPBInputFrameData(mpb, channel, unit.data.data(), int(unit.data.size()),
                                         unit.key ? DRALCET_DEC_VIDEO_I : DRALCET_DEC_VIDEO_P, uint32_t(stamp),
                                         uint32_t(stamp >> 32));
    }
    DralcetTestPlayInfo Info(int channel) {
        DralcetTestPlayInfo info{};
        EXPECT_EQ(DRALCET_OK, DralcetTest_GetChannelInfo(mpb, channel, &info));
        return info;
    }
    // Channel -1 asks for the sum over all channels. The call answers 1 on success, and n starts
    // at -1 so that an output left untouched cannot pass for an empty queue.
    int64_t Queued(int channel) {
        int64_t n = -1;
        EXPECT_EQ(1, DRALCET_MPBGetVideoFrameNum(mpb, channel, &n));
        return n;
    }
    DRALCET_HANDLE mpb = nullptr;
};

struct Channel {
    int number;
    // Borrowed, not owned. Two channels point at the same Stream, which works because feeding only
    // reads its units.
    const Stream* stream;
    size_t frames;
    uint64_t step;  // between stamps
};

TEST(MultiPlayer, EachChannelDecodesItsOwnFramesUnderOneClock) {
    const Stream h264 = Load("h264_320x180_30f.h264", false, 320, 180);
    const Stream h265 = Load("h265_346x286_30f.h265", true, 346, 286);
    // Channels 1, 2 and 5 share a step but differ in length, and channel 7 has a shorter step. A
    // mix-up of queues or a separate clock per channel would show in the counts.
    const Channel channels[] = {{1, &h264, 10, 100000}, {2, &h265, 20, 100000}, {5, &h264, 30, 100000},
                                {7, &h265, 30, 40000}};
    MultiSession s({1, 2, 5, 7});
    const uint64_t base = 5000000;
    for (const Channel& c : channels)
        for (size_t i = 0; i < c.frames; ++i)
            ASSERT_EQ(DRALCET_OK, s.Feed(c.number, c.stream->units[i], base + c.step * i)) << c.number << " " << i;
    ASSERT_EQ(DRALCET_OK, DralcetTest_WaitIdle(s.mpb, 20000));
    // 10 + 20 + 30 + 30 frames, none played yet because the clock has not been stepped.
    EXPECT_EQ(90, s.Queued(-1));
    uint32_t seconds = 99;
    // Channel 5 spans 29 x 100 ms; channel 7 only 29 x 40 ms.
    ASSERT_EQ(DRALCET_OK, DRALCET_MPBGetVideoFrameMaxSecond(s.mpb, &seconds));
    EXPECT_EQ(2u, seconds);

    // One clock: up to one stamp plays each channel's frames up to it.
    ASSERT_EQ(DRALCET_OK, DralcetTest_StepClock(s.mpb, DRALCET_TEST_STEP_TO, base + 400000));
    ASSERT_EQ(DRALCET_OK, DralcetTest_WaitIdle(s.mpb, 20000));
    EXPECT_EQ(5, s.Info(1).pictures);
    EXPECT_EQ(5, s.Info(2).pictures);
    EXPECT_EQ(5, s.Info(5).pictures);
    EXPECT_EQ(11, s.Info(7).pictures);
    uint64_t stamp = 0;
    ASSERT_EQ(DRALCET_OK, DRALCET_MPBGetPlayStamp(s.mpb, 7, &stamp));
    EXPECT_EQ(base + 400000, stamp);

    ASSERT_EQ(DRALCET_OK, DralcetTest_StepClock(s.mpb, DRALCET_TEST_STEP_ALL, 0));
    ASSERT_EQ(DRALCET_OK, DralcetTest_WaitIdle(s.mpb, 20000));
    for (const Channel& c : channels) {
        DralcetTestPlayInfo info = s.Info(c.number);
        // Pictures are counted from the start, so the five or eleven from the first step are
        // included.
        EXPECT_EQ(int64_t(c.frames), info.pictures) << c.number;
        EXPECT_EQ(0, info.decodeErrors) << c.number;
        EXPECT_EQ(c.stream->width, info.width) << c.number;
        EXPECT_EQ(c.stream->height, info.height) << c.number;
        EXPECT_EQ(0, s.Queued(c.number));
    }

    TempDir dir;
    const std::string bmp = dir.file("ch2.bmp");
    ASSERT_EQ(DRALCET_OK, DRALCET_MPBCaptureBMP(s.mpb, 2, bmp.c_str()));
    const size_t rowBytes = (346 * 3 + 3) & ~size_t(3);
    EXPECT_EQ(54 + rowBytes * 286, ReadFileBytes(bmp).size());
    // Channels not in the stream are refused, never looked up past a table.
    for (int bad : {0, 3, 8, 16, 1000, -2}) {
        EXPECT_EQ(DRALCET_E_PARAM, DRALCET_MPBCaptureBMP(s.mpb, bad, bmp.c_str())) << bad;
        EXPECT_EQ(DRALCET_E_PARAM, s.Feed(bad, h264.units[0], 1)) << bad;
        EXPECT_EQ(DRALCET_E_PARAM, DRALCET_MPBPause(s.mpb, bad, 1)) << bad;
        EXPECT_EQ(DRALCET_E_PARAM, DRALCET_MPBSeekIFramStamp(s.mpb, bad, 1)) << bad;
        int64_t n = 0;
        // This call reports failure as 0, not as a DRALCET_E code like the others.
        EXPECT_EQ(0, DRALCET_MPBGetVideoFrameNum(s.mpb, bad, &n)) << bad;
    }
}

TEST(MultiPlayer, ResetOfAllChannelsEmptiesEveryQueue) {
    const Stream h264 = Load("h264_320x180_30f.h264", false, 320, 180);
    MultiSession s({0, 3, 4, 9});
    // Each queue gets units 0 to 14, so it holds two key frames, 0 and 10, with other frames
    // behind them.
    for (int c : {0, 3, 4, 9})
        for (size_t i = 0; i < 15; ++i) ASSERT_EQ(DRALCET_OK, s.Feed(c, h264.units[i], 1000 + 40000 * i));
    ASSERT_EQ(DRALCET_OK, DralcetTest_WaitIdle(s.mpb, 20000));
    EXPECT_EQ(60, s.Queued(-1));
    // A single reset must leave the other three queues alone: 60 - 15 = 45. Only then does -1
    // clear the rest.
    ASSERT_EQ(DRALCET_OK, DRALCET_MPBResetStream(s.mpb, 3));
    EXPECT_EQ(0, s.Queued(3));
    EXPECT_EQ(45, s.Queued(-1));
    ASSERT_EQ(DRALCET_OK, DRALCET_MPBResetStream(s.mpb, -1));
    EXPECT_EQ(0, s.Queued(-1));
    uint32_t seconds = 99;
    ASSERT_EQ(DRALCET_OK, DRALCET_MPBGetVideoFrameMaxSecond(s.mpb, &seconds));
    EXPECT_EQ(0u, seconds);
    // After the reset each channel waits for a key frame again.
    EXPECT_EQ(DRALCET_E_RESET, s.Feed(4, h264.units[1], 1));
    ASSERT_EQ(DRALCET_OK, s.Feed(4, h264.units[10], 2000000));
    ASSERT_EQ(DRALCET_OK, DralcetTest_StepClock(s.mpb, DRALCET_TEST_STEP_ALL, 0));
    ASSERT_EQ(DRALCET_OK, DralcetTest_WaitIdle(s.mpb, 20000));
    // Channel 0 had 15 frames queued before the reset. Zero pictures after stepping through
    // everything shows that they were dropped, not decoded late.
    EXPECT_EQ(0, s.Info(0).pictures);
    EXPECT_EQ(1, s.Info(4).pictures);
    // Channel 0 belongs to the stream but has no picture, so the answer is E_STATE, where an
    // unknown channel gives E_PARAM. The refusal comes before any file is written.
    EXPECT_EQ(DRALCET_E_STATE, DRALCET_MPBCaptureBMP(s.mpb, 0, "unused.bmp"));
}

}  // namespace
