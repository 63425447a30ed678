// A live channel on its own: what reaches its decoder and the host's
// raw-data callback, the head given to a channel that joins late.
#include <gtest/gtest.h>

#include <cstring>

#include "LiveFrames.h"
#include "live/IRPChannel.h"
#include "live/LiveHead.h"
#include "net/ByteOrder.h"
#include "outside/dralcet/dralcet_test.h"

namespace {

const HWND kWindow = reinterpret_cast<HWND>(0x5150);

class LiveChannel : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(DRALCET_OK, DRALCET_Initialize(0));
        channel.Init(2, nullptr, &head);
        channel.SetRealDataCallBack(&raw, &RawRecorder::CB);
        units = H264Units();
        ASSERT_EQ(30u, units.size());
        ASSERT_TRUE(units[0].key && units[10].key && units[20].key);
    }
    void TearDown() override {
        channel.CloseDecoder();
        DRALCET_UnInitialize(0);
    }
    void Feed(const std::vector<uint8_t>& d, uint32_t type, uint32_t stamp) {
        channel.OnFrame(reinterpret_cast<const char*>(d.data()), int(d.size()), type, stamp, 7);
    }
    void FeedUnit(size_t i) { Feed(units[i].data, units[i].key ? kLiveFrameKey : kLiveFrameOther, uint32_t(i)); }
    DralcetTestPlayInfo Info() {
        DralcetTestPlayInfo info{};
        EXPECT_EQ(DRALCET_OK, DralcetTest_GetPlayInfo(channel.GetPlayHandle(), &info));
        return info;
    }
    void WaitIdle() { ASSERT_EQ(DRALCET_OK, DralcetTest_WaitIdle(channel.GetPlayHandle(), 20000)); }

    CLiveHeadStore head;
    CIRPChannel channel;
    RawRecorder raw;
    std::vector<AccessUnit> units;
};

// A 284-byte head whose per-channel table names other codecs for channel 2.
std::vector<uint8_t> MakeHead() {
    std::vector<uint8_t> h(DRALCET_HEAD_SIZE, 0);
    WriteLE32(h.data(), DRALCET_HEAD_MAGIC);
    WriteLE32(h.data() + 4, 1);
    WriteLE32(h.data() + 8, DRALCET_ACODEC_G711A);
    h[104 + 8 * 2] = 4;
    h[104 + 8 * 2 + 1] = DRALCET_ACODEC_G711U;
    return h;
}

TEST_F(LiveChannel, FramesBeforeTheFirstKeyFrameFollowTheDecoderAndCallbackRules) {
    channel.OpenDecoder(kWindow, 0);
    ASSERT_TRUE(channel.HasDecoder());
    const std::vector<uint8_t> audio(160, 0xD5), user = {'g', 'p', 's'};
    // Starts mid-group: P frames 5..9, an audio frame, then the key frame 10.
    for (size_t i = 5; i < 10; ++i) FeedUnit(i);
    Feed(audio, kLiveFrameAudio, 100);
    for (size_t i = 10; i < 30; ++i) FeedUnit(i);
    Feed(user, kLiveFrameUser, 200);
    WaitIdle();

    DralcetTestPlayInfo info = Info();
    // The P frames never reached the decoder (no refused input), the audio did.
    EXPECT_EQ(0, info.framesRefused);
    EXPECT_EQ(20, info.pictures);
    EXPECT_EQ(1, info.audioFrames);
    EXPECT_EQ(320, info.width);
    EXPECT_EQ(180, info.height);

    // The callback starts at the key frame, with every type and stamp.
    std::vector<SeenFrame> seen = raw.Take();
    ASSERT_EQ(21u, seen.size());
    EXPECT_EQ(int(kLiveFrameKey), seen[0].type);
    EXPECT_EQ(units[10].data, seen[0].data);
    EXPECT_EQ(10u, seen[0].low);
    EXPECT_EQ(7u, seen[0].high);
    for (size_t i = 1; i < 20; ++i) {
        EXPECT_EQ(int(units[10 + i].key ? kLiveFrameKey : kLiveFrameOther), seen[i].type);
        EXPECT_EQ(10 + i, seen[i].low);
    }
    EXPECT_EQ(int(kLiveFrameUser), seen[20].type);
    EXPECT_EQ(user, seen[20].data);
}

TEST_F(LiveChannel, DecoderErrorResetsTheStreamAndDecodingResumesAtTheNextKeyFrame) {
    channel.OpenDecoder(kWindow, 0);
    for (size_t i = 0; i < 5; ++i) FeedUnit(i);
    WaitIdle();
    // A broken key frame: the decoder then asks for a reset at the next input.
    std::vector<uint8_t> broken = {0, 0, 0, 1, 0x65};
    broken.resize(600, 0xA7);
    Feed(broken, kLiveFrameKey, 50);
    WaitIdle();
    for (size_t i = 5; i < 30; ++i) FeedUnit(i);
    WaitIdle();
    DralcetTestPlayInfo info = Info();
    EXPECT_EQ(1, info.resetCount);
    // One refused input (frame 5); 6..9 kept back by the channel itself.
    EXPECT_EQ(1, info.framesRefused);
    EXPECT_EQ(5 + 20, info.pictures);
    // The callback is not affected by the decoder.
    EXPECT_EQ(5u + 1u + 25u, raw.Count());
}

TEST_F(LiveChannel, HeadGoesToTheCallbackAtOnceAndToALateChannelPatchedForItOnce) {
    std::vector<uint8_t> h = MakeHead();
    // The head itself arriving: handed on as it is, stamps 0.
    Feed(h, kLiveFrameHead, 99);
    ASSERT_EQ(1u, raw.Count());
    EXPECT_EQ(h, raw.Take()[0].data);
    EXPECT_EQ(0u, raw.Take()[0].low);

    // A channel joining later gets the stored head, patched, before any frame.
    head.Store(reinterpret_cast<const char*>(h.data()), int(h.size()));
    CIRPChannel late;
    RawRecorder lateRaw;
    late.Init(2, nullptr, &head);
    late.SetRealDataCallBack(&lateRaw, &RawRecorder::CB);
    ASSERT_EQ(1, late.IsHeadPending());
    late.OnFrame(reinterpret_cast<const char*>(units[1].data.data()), int(units[1].data.size()), kLiveFrameOther,
                 1, 0);
    late.OnFrame(reinterpret_cast<const char*>(units[10].data.data()), int(units[10].data.size()), kLiveFrameKey,
                 10, 0);
    std::vector<SeenFrame> seen = lateRaw.Take();
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ(1, seen[0].type);
    EXPECT_EQ(4u, ReadLE32(seen[0].data.data() + 4));
    EXPECT_EQ(uint32_t(DRALCET_ACODEC_G711U), ReadLE32(seen[0].data.data() + 8));
    EXPECT_EQ(int(kLiveFrameKey), seen[1].type);
    EXPECT_EQ(0, late.IsHeadPending());

    // The stored head is untouched: channel 0 gets the original codecs.
    std::vector<uint8_t> copy;
    ASSERT_TRUE(head.CopyForChannel(0, &copy));
    EXPECT_EQ(h, copy);
}

TEST(LiveHeadPatch, EntryIsReadOnlyWhenTheHeadHoldsIt) {
    struct Case {
        int length;
        int channel;
        uint32_t video, audio;
    };
    // Channel 15's entry ends at 104 + 128 = 232.
    const Case cases[] = {
        {232, 15, 9, 8}, {231, 15, 1, 2}, {112, 0, 9, 8}, {111, 0, 1, 2}, {40, 3, 1, 2}, {284, 16, 1, 2},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> h(size_t(c.length), 0);
        WriteLE32(h.data() + 4, 1);
        WriteLE32(h.data() + 8, 2);
        int entry = 104 + 8 * c.channel;
        if (c.channel < 16 && entry + 2 <= c.length) {
            h[size_t(entry)] = 9;
            h[size_t(entry) + 1] = 8;
        }
        CLiveHeadStore store;
        store.Store(reinterpret_cast<const char*>(h.data()), c.length);
        std::vector<uint8_t> out;
        ASSERT_TRUE(store.CopyForChannel(c.channel, &out));
        EXPECT_EQ(c.video, ReadLE32(out.data() + 4)) << c.length << "/" << c.channel;
        EXPECT_EQ(c.audio, ReadLE32(out.data() + 8)) << c.length << "/" << c.channel;
    }
}

TEST(LiveHeadStore, BufferGrowsToTheHeadAndSpareRoomAndIsReused) {
    CLiveHeadStore store;
    std::vector<uint8_t> out;
    EXPECT_FALSE(store.CopyForChannel(0, &out));
    std::vector<char> big(300, 'a'), small(100, 'b');
    store.Store(big.data(), 300);
    EXPECT_EQ(300 + 1024, store.Capacity());
    store.Store(small.data(), 100);
    EXPECT_EQ(300 + 1024, store.Capacity());
    ASSERT_TRUE(store.CopyForChannel(0, &out));
    EXPECT_EQ(std::vector<uint8_t>(100, 'b'), out);
}

TEST_F(LiveChannel, CallbacksAreAppliedToTheDecoderAndControlsNeedAPlayHandle) {
    // Without a play handle.
    EXPECT_EQ(1, channel.WithPlay(1, [](DRALCET_HANDLE) { return 0; }));
    channel.OpenDecoder(nullptr, 0);
    EXPECT_FALSE(channel.HasDecoder());
    EXPECT_EQ(1, channel.IsOpened());

    static int displays = 0;
    auto disp = [](DRALCET_HANDLE, HWND, int, int, uint32_t, uint32_t, void* u) { ++*static_cast<int*>(u); };
    channel.SetDisplayCallBack(&displays, disp);
    channel.OpenDecoder(kWindow, 3);
    ASSERT_TRUE(channel.HasDecoder());
    DralcetTestPlayInfo info = Info();
    EXPECT_EQ(kWindow, info.window);
    EXPECT_EQ(3, info.streamMode);
    EXPECT_EQ(0x200000u, info.bufferSize);
    for (size_t i = 0; i < 3; ++i) FeedUnit(i);
    WaitIdle();
    EXPECT_EQ(3, displays);

    // Reopening with a window replaces the play handle.
    DRALCET_HANDLE first = channel.GetPlayHandle();
    const int open = DralcetTest_OpenHandleCount();
    channel.OpenDecoder(kWindow, 0);
    EXPECT_NE(first, channel.GetPlayHandle());
    EXPECT_EQ(open, DralcetTest_OpenHandleCount());
    channel.CloseDecoder();
    EXPECT_EQ(open - 1, DralcetTest_OpenHandleCount());
    EXPECT_EQ(0, channel.IsOpened());
}

}  // namespace
