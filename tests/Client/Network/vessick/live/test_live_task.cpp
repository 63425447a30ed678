// The live task's packet routing without a network: "@@@" packets of the
// platform framing to frame types and channels, the head kept for channels
// that play later.
#include <gtest/gtest.h>

#include "LiveFrames.h"
#include "live/IRPTransmit.h"
#include "net/ByteOrder.h"
#include "tools/sim/SimMediaServer.h"

namespace {

void Deliver(CIRPTransmit& task, const sim::Bytes& packet) {
    task.OnRecvPack(packet.data(), reinterpret_cast<const char*>(packet.data() + 8), int(packet.size() - 8));
}

TEST(LiveTask, PacketsMapToFrameTypesOfTheirChannel) {
    CIRPTransmit task(1);
    RawRecorder raw[4];
    for (int c = 0; c < 4; ++c) task.Channel(c).SetRealDataCallBack(&raw[c], &RawRecorder::CB);
    const sim::Bytes key = {0, 0, 0, 1, 0x65, 1}, payload = {9, 8, 7};
    // A key frame first on each channel opens its callback.
    for (int c = 0; c < 4; ++c) Deliver(task, sim::MediaFrame(1, 0x30 | uint32_t(c), 5, key));
    struct Case {
        uint8_t packType;
        uint32_t channelWord;
        int channel;
        int want;  // frame type seen, 0 when dropped
    } cases[] = {
        {2, 1, 1, int(kLiveFrameOther)}, {4, 2, 2, int(kLiveFrameAudio)}, {25, 3, 3, int(kLiveFrameUser)},
        {1, 0xF0, 0, int(kLiveFrameKey)}, {9, 1, 1, 0},                  {6, 2, 2, 0},
        {3, 3, 3, 0},
    };
    for (const Case& c : cases) {
        size_t before = raw[c.channel].Count();
        Deliver(task, sim::MediaFrame(c.packType, c.channelWord, 0x100000002ull, payload));
        std::vector<SeenFrame> seen = raw[c.channel].Take();
        if (!c.want) {
            EXPECT_EQ(before, seen.size()) << int(c.packType);
            continue;
        }
        ASSERT_EQ(before + 1, seen.size()) << int(c.packType);
        EXPECT_EQ(c.want, seen.back().type) << int(c.packType);
        EXPECT_EQ(2u, seen.back().low);
        EXPECT_EQ(1u, seen.back().high);
        EXPECT_EQ(std::vector<uint8_t>(payload.begin(), payload.end()), seen.back().data);
    }
    // A body shorter than its 16-byte sub-header is dropped.
    sim::Bytes shortPack = sim::EncodeFrame(2, sim::Bytes(15, 1));
    Deliver(task, shortPack);
    size_t total = 0;
    for (auto& r : raw) total += r.Count();
    EXPECT_EQ(4u + 4u, total);
}

TEST(LiveTask, SharedHeadReachesPlayingChannelsAndLaterOnesGetItPatched) {
    CIRPTransmit task(1);
    RawRecorder raw0, raw3;
    task.Channel(0).SetRealDataCallBack(&raw0, &RawRecorder::CB);
    task.Channel(3).SetRealDataCallBack(&raw3, &RawRecorder::CB);
    sim::Bytes head(284, 0);
    head[4] = 1;
    head[8] = 10;
    head[104 + 8 * 3] = 4;  // channel 3 speaks H.265
    // No channel plays: the head is only kept.
    Deliver(task, sim::MediaFrame(0, 0, 0, head));
    EXPECT_EQ(0u, raw0.Count());
    EXPECT_EQ(284, task.Head().Length());
    // Channel 3's first frame brings the stored head patched for it first.
    const sim::Bytes key = {0, 0, 0, 1, 0x65, 2};
    Deliver(task, sim::MediaFrame(1, 3, 40, key));
    std::vector<SeenFrame> seen = raw3.Take();
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ(1, seen[0].type);
    EXPECT_EQ(4u, ReadLE32(seen[0].data.data() + 4));
    EXPECT_EQ(10u, ReadLE32(seen[0].data.data() + 8));
    EXPECT_EQ(int(kLiveFrameKey), seen[1].type);
    // Channel 0 gets the head unpatched.
    Deliver(task, sim::MediaFrame(1, 0, 40, key));
    seen = raw0.Take();
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ(std::vector<uint8_t>(head.begin(), head.end()), seen[0].data);

    // A new session: every channel waits for the head and a key frame again.
    task.Reset();
    EXPECT_EQ(1, task.Channel(0).IsHeadPending());
    EXPECT_EQ(1, task.Channel(0).IsCallBackKeyWait());
    EXPECT_EQ(1, task.Channel(0).IsDecoderKeyWait());
}

TEST(LiveTask, OwnTaskRoutesEveryFrameToItsChannel) {
    CIRPTransmit task(0);
    task.SetDevice("OWN", 6, 1, 0);
    RawRecorder raw;
    task.Channel(6).SetRealDataCallBack(&raw, &RawRecorder::CB);
    Deliver(task, sim::MediaFrame(0, 0, 0, sim::Bytes(40, 3)));
    Deliver(task, sim::MediaFrame(1, 0, 1, sim::Bytes(10, 1)));
    Deliver(task, sim::MediaFrame(4, 2, 2, sim::Bytes(10, 2)));
    EXPECT_EQ((std::vector<int>{1, int(kLiveFrameKey), int(kLiveFrameAudio)}), raw.Types());
}

}  // namespace
