// The reset rule, and input that must neither crash nor stall the decoder.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>

#include "play_session.h"

namespace {

// Feeds the player an H.264 clip mixed with damaged, oversized or random frames and checks return
// codes, counters and that decoding picks up again. The tests cut the fixture into access units,
// push them through PlaySession and wait for idle before reading Info, because decoding runs on
// another thread. The clip is expected to have key frames at units 0, 10 and 20, and the picture
// counts below follow from that. Where a feed answers DRALCET_E_RESET, the usual way on is
// DRALCET_ResetStream followed by a key frame.
std::vector<AccessUnit> H264Units() {
    return SplitAccessUnits(ReadFileBytes(FixturePath("h264_320x180_30f.h264")), false);
}

TEST(ResetRule, PFramesBeforeTheFirstKeyFrameAskForAResetAndDecodingStartsAtTheKeyFrame) {
    std::vector<AccessUnit> units = H264Units();
    // The counts below rest on unit 10 being a key frame, so a fixture with another group length
    // stops the test here.
    ASSERT_TRUE(units[10].key);
    PlaySession s;
    // Starting at unit 1 means the decoder never gets a key frame. A refused unit is not queued
    // either, which is why both counters stay at zero.
    for (size_t i = 1; i < 10; ++i) EXPECT_EQ(DRALCET_E_RESET, s.Feed(units[i], i)) << i;
    s.WaitIdle();
    EXPECT_EQ(0, s.Info().pictures);
    EXPECT_EQ(0, s.Info().framesQueued);

    EXPECT_EQ(DRALCET_OK, DRALCET_ResetStream(s.play));
    for (size_t i = 10; i < 30; ++i) ASSERT_EQ(DRALCET_OK, s.Feed(units[i], i)) << i;
    s.WaitIdle();
    // Units 10 to 29 give one picture each, hence 20. resetCount is 1 because it counts the
    // explicit reset call and not the nine refusals.
    DralcetTestPlayInfo info = s.Info();
    EXPECT_EQ(20, info.pictures);
    EXPECT_EQ(0, info.decodeErrors);
    EXPECT_EQ(320, info.width);
    EXPECT_EQ(180, info.height);
    EXPECT_EQ(1, info.resetCount);
}

TEST(ResetRule, AResetMidStreamDropsTheRestOfTheGroupUntilTheNextKeyFrame) {
    std::vector<AccessUnit> units = H264Units();
    PlaySession s;
    for (size_t i = 0; i < 5; ++i) ASSERT_EQ(DRALCET_OK, s.Feed(units[i], i));
    // The first five pictures are finished before the reset, so the total does not depend on what
    // a reset does to frames still waiting.
    s.WaitIdle();
    ASSERT_EQ(DRALCET_OK, DRALCET_ResetStream(s.play));
    for (size_t i = 5; i < 10; ++i) EXPECT_EQ(DRALCET_E_RESET, s.Feed(units[i], i)) << i;
    for (size_t i = 10; i < 20; ++i) ASSERT_EQ(DRALCET_OK, s.Feed(units[i], i)) << i;
    s.WaitIdle();
    // Five pictures from before the reset plus ten from units 10 to 19. Units 5 to 9 were refused
    // and add neither pictures nor decode errors.
    EXPECT_EQ(15, s.Info().pictures);
    EXPECT_EQ(0, s.Info().decodeErrors);
}

// The same seed gives the same bytes on each run, so a failing case can be repeated. With n of 0
// the result is empty, which the random-frames test below passes on as a null pointer.
std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> out(n);
    for (auto& b : out) b = uint8_t(rng());
    return out;
}

// Puts five bytes in front: a four-byte start code and the header. The old first byte therefore
// ends up at index 5, which the HEVC case below relies on. The body is taken by value, so the
// caller's copy is left alone.
std::vector<uint8_t> WithNalHeader(std::vector<uint8_t> body, uint8_t header) {
    const uint8_t start[] = {0, 0, 0, 1, header};
    body.insert(body.begin(), start, start + sizeof start);
    return body;
}

// An H.264 sequence parameter set for a 16384 x 16384 picture.
std::vector<uint8_t> HugeSps() {
    std::vector<uint8_t> out = {0, 0, 0, 1, 0x67, 66, 0, 40};
    uint32_t acc = 0;
    int bits = 0;
    // Packs characters into bytes, highest bit first. A byte is pushed once eight bits are
    // collected, so a partial byte stays in acc until more bits follow.
    auto put = [&](const char* s) {
        for (; *s; ++s) {
            acc = acc << 1 | uint32_t(*s == '1');
            if (++bits == 8) {
                out.push_back(uint8_t(acc));
                acc = 0;
                bits = 0;
            }
        }
    };
    // The number fields use unsigned Exp-Golomb codes: "1" is 0, "010" is 1 and "011" is 2. Flags
    // are written as single plain bits.
    put("1");    // sps id 0
    put("1");    // log2 max frame num - 4 = 0
    put("011");  // picture order count type 2
    put("010");  // one reference frame
    put("0");    // no gaps
    // Coding 1023 means writing 1024 in binary, eleven digits, behind ten zeros: 21 bits. 1024
    // macroblocks of 16 pixels make 16384.
    put("000000000010000000000");  // width in macroblocks - 1 = 1023
    put("000000000010000000000");  // height in map units - 1 = 1023
    put("1100");                   // frame macroblocks only, direct 8x8, no crop, no VUI
    // The fields before this bit add up to 55 bits, so it completes the seventh byte and the
    // padding loop has nothing to do. The loop matters once a field changes length, as a partial
    // byte would otherwise be lost.
    put("1");                      // stop bit
    while (bits) put("0");
    // With these values no two zero bytes in a row are followed by a byte of 3 or less, so no
    // emulation prevention byte is needed. Other field values could require one.
    return out;
}

struct BadFrame {
    const char* name;
    bool key;           // labelled as a key frame
    bool mustReset;     // the decoder must notice it and the next frame ask for a reset
    // A plain function pointer, so the lambdas in the table cannot capture. What a case needs from
    // the clip comes in through the argument.
    std::vector<uint8_t> (*make)(const std::vector<AccessUnit>&);
};

// Rows with mustReset false may be refused or absorbed, and the test accepts both. The names
// become test name suffixes, so they must be unique and use letters, digits and underscores.
const BadFrame kBadFrames[] = {
    {"garbage_as_key", true, true, [](const std::vector<AccessUnit>&) { return RandomBytes(3000, 1); }},
    {"idr_header_then_garbage", true, true,
     [](const std::vector<AccessUnit>&) { return WithNalHeader(RandomBytes(2000, 2), 0x65); }},
    {"sps_header_then_garbage", true, true,
     [](const std::vector<AccessUnit>&) { return WithNalHeader(RandomBytes(500, 3), 0x67); }},
    {"huge_picture_size", true, false,
     [](const std::vector<AccessUnit>& u) {
         // The made-up parameter set replaces the first 20 bytes of the real key frame, so the
         // huge size arrives with real data behind it.
         std::vector<uint8_t> out = HugeSps();
         out.insert(out.end(), u[0].data.begin() + 20, u[0].data.end());
         return out;
     }},
    {"hevc_vps_then_garbage", true, false,
     [](const std::vector<AccessUnit>&) {
         // The HEVC unit header is two bytes long. Index 4 holds 0x40, and index 5, the first
         // random byte, is overwritten to complete the header.
         std::vector<uint8_t> out = WithNalHeader(RandomBytes(400, 4), 0x40);
         out[5] = 0x01;
         return out;
     }},
    {"truncated_key_frame", true, false,
     [](const std::vector<AccessUnit>& u) {
         return std::vector<uint8_t>(u[0].data.begin(), u[0].data.begin() + long(u[0].data.size() / 2));
     }},
    {"garbage_as_p", false, false, [](const std::vector<AccessUnit>&) { return RandomBytes(1500, 5); }},
    {"truncated_p_frame", false, false,
     [](const std::vector<AccessUnit>& u) { return std::vector<uint8_t>(u[3].data.begin(), u[3].data.begin() + 9); }},
    {"start_codes_only", false, false,
     [](const std::vector<AccessUnit>&) { return std::vector<uint8_t>{0, 0, 1, 0, 0, 1, 0, 0, 0, 1}; }},
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const BadFrame& b, std::ostream* os) { *os << b.name; }

class BadInput : public ::testing::TestWithParam<BadFrame> {};

TEST_P(BadInput, IsRefusedOrAbsorbedAndDecodingResumesAtTheNextKeyFrame) {
    const BadFrame& bad = GetParam();
    std::vector<AccessUnit> units = H264Units();
    PlaySession s;
    // Five good units first, so the bad frame meets a decoder that is already running.
    for (size_t i = 0; i < 5; ++i) ASSERT_EQ(DRALCET_OK, s.Feed(units[i], i));

    AccessUnit frame;
    frame.data = bad.make(units);
    frame.key = bad.key;
    int first = s.Feed(frame, 5);
    EXPECT_TRUE(first == DRALCET_OK || first == DRALCET_E_RESET) << first;
    s.WaitIdle();
    // A decode error found on the other thread can be reported no earlier than the next feed. The
    // wait above makes sure the bad frame has been dealt with before this P frame asks.
    int next = s.Feed(units[5], 6);
    EXPECT_TRUE(next == DRALCET_OK || next == DRALCET_E_RESET) << next;
    if (bad.mustReset) {
        EXPECT_GT(s.Info().decodeErrors, 0);
        EXPECT_EQ(DRALCET_E_RESET, next);
    }
    // What the live channel does: reset on -7, then wait for a key frame.
    if (first == DRALCET_E_RESET || next == DRALCET_E_RESET) {
        // If neither feed asked for a reset, none is made, and the stream must run on into unit 10
        // by itself.
        EXPECT_EQ(DRALCET_OK, DRALCET_ResetStream(s.play));
    }
    s.WaitIdle();
    // An absorbed bad frame or unit 5 may have produced a picture, so the ten new ones are counted
    // from here.
    const int64_t before = s.Info().pictures;
    // Stamps run from 110 to 119, so the last one must read 119. The size and codec checks also
    // show that the huge-picture and HEVC cases left nothing behind.
    for (size_t i = 10; i < 20; ++i) ASSERT_EQ(DRALCET_OK, s.Feed(units[i], 100 + i)) << i;
    s.WaitIdle();
    DralcetTestPlayInfo info = s.Info();
    EXPECT_EQ(before + 10, info.pictures);
    EXPECT_EQ(320, info.width);
    EXPECT_EQ(180, info.height);
    EXPECT_EQ(264, info.videoCodec);
    EXPECT_EQ(119u, info.lastStampLow);
}

INSTANTIATE_TEST_SUITE_P(Frames, BadInput, ::testing::ValuesIn(kBadFrames),
                         [](const ::testing::TestParamInfo<BadFrame>& i) { return std::string(i.param.name); });

TEST(BadInput, CallsWithoutUsableDataAreRefusedWithTheirCode) {
    PlaySession s;
    const uint8_t bytes[16] = {0, 0, 0, 1, 0x65};
    struct Case {
        const void* data;
        int length;
        int type;
        int expected;
    } cases[] = {
        {nullptr, 16, DRALCET_DEC_VIDEO_I, DRALCET_E_PARAM},
        {bytes, 0, DRALCET_DEC_VIDEO_I, DRALCET_E_PARAM},
        {bytes, -16, DRALCET_DEC_AUDIO, DRALCET_E_PARAM},
        {bytes, 16, DRALCET_DEC_UNKNOWN, DRALCET_E_TYPE},
        {bytes, 16, 99, DRALCET_E_TYPE},
        {bytes, 16, 0, DRALCET_E_TYPE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, DRALCET_InputFrameData(s.play, c.data, c.length, c.type, 0, 0)) << c.length;
    // Each row counts as one refusal, and the expected number follows the table when rows are
    // added.
    EXPECT_EQ(int64_t(std::size(cases)), s.Info().framesRefused);
    EXPECT_EQ(0, s.Info().framesQueued);

    // A head too short or without its magic is ignored, not an error.
    EXPECT_EQ(DRALCET_OK, DRALCET_InputFrameData(s.play, bytes, 3, DRALCET_DEC_HEAD, 0, 0));
    EXPECT_EQ(DRALCET_OK, DRALCET_InputFrameData(s.play, bytes, 16, DRALCET_DEC_HEAD, 0, 0));

    EXPECT_EQ(DRALCET_OK, DRALCET_CloseStream(s.play));
    // Closing the stream leaves the handle open, hence a state error here. Null and a pointer
    // value that was never handed out give a handle error instead, so the value has to be checked
    // without dereferencing it.
    EXPECT_EQ(DRALCET_E_STATE, DRALCET_InputFrameData(s.play, bytes, 16, DRALCET_DEC_VIDEO_I, 0, 0));
    EXPECT_EQ(DRALCET_E_HANDLE, DRALCET_InputFrameData(nullptr, bytes, 16, DRALCET_DEC_VIDEO_I, 0, 0));
    EXPECT_EQ(DRALCET_E_HANDLE,
              DRALCET_InputFrameData(reinterpret_cast<DRALCET_HANDLE>(uintptr_t(0x7fff0000)), bytes, 16,
                                     DRALCET_DEC_VIDEO_I, 0, 0));
}

// Holds the decode thread inside the decode callback until released.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    // Atomic because the test polls it without the lock, while open is guarded by m.
    std::atomic<int> entered{0};
    static void Hold(DRALCET_HANDLE, const DRALCET_FRAME_INFO*, void* user) {
        Gate* g = static_cast<Gate*>(user);
        ++g->entered;
        std::unique_lock<std::mutex> lock(g->m);
        // The predicate covers spurious wake-ups and a release that came first. Once open is true,
        // later callbacks pass straight through.
        g->cv.wait(lock, [g] { return g->open; });
    }
    void Release() {
        {
            // Setting open under the lock keeps a waiter from testing the old value and then
            // missing the notification.
            std::lock_guard<std::mutex> lock(m);
            open = true;
        }
        cv.notify_all();
    }
};

TEST(ResetRule, AFullInputBufferDropsVideoWithAResetAndAFrameLargerThanTheBufferToo) {
    std::vector<AccessUnit> units = H264Units();
    const uint32_t buffer = 4096;
    PlaySession s(buffer);
    Gate gate;
    ASSERT_EQ(DRALCET_OK, DRALCET_SetDecCallBack(s.play, &gate, &Gate::Hold));
    ASSERT_EQ(DRALCET_OK, s.Feed(units[0], 0));
    // Waits up to ten seconds for the decode thread to be stuck in the callback. Before that, it
    // could drain units 1 to 9 and the buffer would not fill.
    for (int i = 0; i < 2000 && gate.entered == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(1, gate.entered.load());

    // The decode thread is held: nine P frames fit, the next key frame does
    // not, and the stream then waits for a key frame that fits.
    size_t queued = 0;
    for (size_t i = 1; i < 10; ++i) {
        ASSERT_EQ(DRALCET_OK, s.Feed(units[i], i)) << i;
        queued += units[i].data.size();
    }
    // Makes sure the refusal below can come from lack of room with this fixture.
    ASSERT_GT(queued + units[10].data.size(), buffer);
    EXPECT_EQ(DRALCET_E_RESET, s.Feed(units[10], 10));
    EXPECT_EQ(DRALCET_E_RESET, s.Feed(units[11], 11));
    std::vector<uint8_t> big(buffer, 0);
    // Audio has no key frame to wait for, so a full buffer is reported as out of memory and not as
    // a reset.
    EXPECT_EQ(DRALCET_E_NOMEM, DRALCET_InputFrameData(s.play, big.data(), int(big.size()), DRALCET_DEC_AUDIO, 0, 0));

    // The thread must be let go before WaitIdle, which could not finish while a frame is held.
    gate.Release();
    ASSERT_EQ(DRALCET_OK, DRALCET_SetDecCallBack(s.play, nullptr, nullptr));
    s.WaitIdle();
    EXPECT_EQ(10, s.Info().pictures);
    ASSERT_EQ(DRALCET_OK, DRALCET_ResetStream(s.play));
    AccessUnit hugeKey = units[10];
    // One byte more than the whole buffer, so it cannot fit even when empty. Unit 20 is then
    // accepted without another reset call.
    hugeKey.data.resize(buffer + 1);
    EXPECT_EQ(DRALCET_E_RESET, s.Feed(hugeKey, 10));
    ASSERT_LE(units[20].data.size(), buffer);
    EXPECT_EQ(DRALCET_OK, s.Feed(units[20], 20));
    s.WaitIdle();
    EXPECT_EQ(11, s.Info().pictures);
    EXPECT_EQ(0, s.Info().decodeErrors);
}

TEST(BadInput, RandomFramesStampsAndAudioNeitherCrashNorStallThePlayers) {
    std::vector<AccessUnit> units = H264Units();
    PlaySession s(0x200000, 1, true);
    DRALCET_HANDLE mpb = nullptr, audio = nullptr;
    ASSERT_EQ(DRALCET_OK, DRALCET_MPBOpenPlayHandle(2, &mpb));
    const uint32_t channels[2] = {0, 15};
    ASSERT_EQ(DRALCET_OK, DRALCET_MPBOpenStream(mpb, channels, 2, 0x100000, 1));
    ASSERT_EQ(DRALCET_OK, DRALCET_OpenAudioPlayer(&audio));
    std::mt19937 rng(24);
    const int types[] = {DRALCET_DEC_HEAD, DRALCET_DEC_VIDEO_I, DRALCET_DEC_VIDEO_P, DRALCET_DEC_AUDIO,
                         DRALCET_DEC_USERDATA};
    for (int i = 0; i < 300; ++i) {
        std::vector<uint8_t> bytes = RandomBytes(rng() % 700, uint32_t(i));
        if (i % 3 == 0) bytes = WithNalHeader(bytes, uint8_t(rng()));
        const int type = types[rng() % 5];
        // Stamps forwards, backwards, and far jumps.
        const uint64_t stamp = i % 7 == 0 ? uint64_t(rng()) << 32 | rng() : 1000000 + 40000 * uint64_t(i % 50);
        const void* data = bytes.empty() ? nullptr : bytes.data();
        const int length = int(bytes.size());
        // Return codes are not checked here, as random input may be accepted or refused. What
        // counts is that the calls return.
        DRALCET_InputFrameData(s.play, data, length, type, uint32_t(stamp), uint32_t(stamp >> 32));
        DRALCET_MPBInputFrameData(mpb, i % 2 ? 15 : 0, data, length, type, uint32_t(stamp), uint32_t(stamp >> 32));
        DRALCET_InputAudioHead(audio, data, length);
        DRALCET_InputAudioData(audio, data, length, uint32_t(stamp), 0);
        if (i % 40 == 0) {
            DRALCET_SeekIFramStamp(s.play, stamp);
            DRALCET_MPBSeekIFramStamp(mpb, -1, stamp);
            DRALCET_SetPlayBackIFrame(s.play, i % 80 == 0);
            DralcetTest_StepClock(s.play, DRALCET_TEST_STEP_FRAMES, 3);
        }
        if (i % 50 == 0) {
            DRALCET_ResetStream(s.play);
            DRALCET_MPBResetStream(mpb, -1);
        }
    }
    // Random stamps can lie far ahead, so the clock is stepped through everything before the idle
    // waits. The multi-channel player has to be put on the manual clock first.
    ASSERT_EQ(DRALCET_OK, DralcetTest_StepClock(s.play, DRALCET_TEST_STEP_ALL, 0));
    ASSERT_EQ(DRALCET_OK, DralcetTest_SetManualClock(mpb, 1));
    ASSERT_EQ(DRALCET_OK, DralcetTest_StepClock(mpb, DRALCET_TEST_STEP_ALL, 0));
    s.WaitIdle();
    ASSERT_EQ(DRALCET_OK, DralcetTest_WaitIdle(mpb, 20000));
    int64_t left = -1;
    // This call returns 1 for success, unlike the calls that return DRALCET_OK.
    EXPECT_EQ(1, DRALCET_MPBGetVideoFrameNum(mpb, -1, &left));
    EXPECT_EQ(0, left);

    // Both still decode a sound stream afterwards.
    ASSERT_EQ(DRALCET_OK, DRALCET_SetPlayBackIFrame(s.play, 0));
    ASSERT_EQ(DRALCET_OK, DRALCET_ResetStream(s.play));
    ASSERT_EQ(DRALCET_OK, DRALCET_MPBResetStream(mpb, -1));
    const int64_t before = s.Info().pictures;
    for (size_t i = 0; i < 10; ++i) {
        ASSERT_EQ(DRALCET_OK, s.Feed(units[i], 5000000 + i));
        ASSERT_EQ(DRALCET_OK, DRALCET_MPBInputFrameData(mpb, 15, units[i].data.data(), int(units[i].data.size()),
                                                        units[i].key ? DRALCET_DEC_VIDEO_I : DRALCET_DEC_VIDEO_P,
                                                        uint32_t(5000000 + i), 0));
    }
    s.WaitIdle();
    ASSERT_EQ(DRALCET_OK, DralcetTest_WaitIdle(mpb, 20000));
    EXPECT_EQ(before + 10, s.Info().pictures);
    DralcetTestPlayInfo ch{};
    ASSERT_EQ(DRALCET_OK, DralcetTest_GetChannelInfo(mpb, 15, &ch));
    EXPECT_EQ(320, ch.width);
    EXPECT_EQ(DRALCET_OK, DRALCET_MPBClosePlayHandle(mpb));
    EXPECT_EQ(DRALCET_OK, DRALCET_CloseAudioPlayer(audio));
}

}  // namespace
