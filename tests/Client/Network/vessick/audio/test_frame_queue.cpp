// The uplink frame queue and the audio frames built without a session: the
// ring's wrap, its two limits, packet batching within a network buffer, the
// broadcast list and the readers of received bodies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

#include "audio/AudioFrameQueue.h"
#include "audio/AudioWire.h"
#include "tools/sim/SimAudio.h"

namespace {

// Drives the queue, the frame builders and the body readers directly, with no task or thread.
// Pattern makes payloads that differ by seed, so a frame swapped with its neighbour or cut at the
// wrong byte fails a comparison, and Desc gives each push a length and a stamp that identifies the
// frame later. In the packet test these go into a queue, BuildUplinkPacket drains it, and Frames
// parses the result with the simulator's decoder, so the writer is not checked by its own code.
// The last two tests work on hand-made entries and bytes.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(seed + i * 7);
    return v;
}

// The length tells Push how many bytes to take, so it may be less than the buffer holds, as with
// 100 of a 160-byte pattern, but not more.
AudioFrameDesc Desc(size_t length, uint64_t stamp) {
    AudioFrameDesc d;
    d.length = uint32_t(length);
    d.stamp = stamp;
    return d;
}

TEST(AudioFrameQueue, WrapAroundKeepsTheBytes) {
    AudioFrameQueue q;
    ASSERT_TRUE(q.Init(10, 100));
    // 60 + 30 in, 60 out: the next 50 wrap past the end of the 100 bytes.
    const auto a = Pattern(60, 1), b = Pattern(30, 2), c = Pattern(50, 3);
    ASSERT_EQ(1, q.Push(Desc(60, 1), a.data()));
    ASSERT_EQ(1, q.Push(Desc(30, 2), b.data()));
    std::vector<uint8_t> out(100);
    AudioFrameDesc d;
    ASSERT_EQ(1, q.Pop(&d, out.data(), int(out.size())));
    EXPECT_EQ(60u, d.length);
    // The second frame still holds offsets 60 to 89, so 10 of these 50 bytes fit before the end
    // and 40 go to the start.
    ASSERT_EQ(1, q.Push(Desc(50, 3), c.data()));
    ASSERT_EQ(2, q.Count());
    ASSERT_EQ(1, q.Pop(&d, out.data(), int(out.size())));
    // Also shows that the wrapped push did not overwrite the frame still waiting.
    EXPECT_EQ(0, memcmp(out.data(), b.data(), 30));
    ASSERT_EQ(1, q.Pop(&d, out.data(), int(out.size())));
    EXPECT_EQ(50u, d.length);
    EXPECT_EQ(3u, d.stamp);
    EXPECT_EQ(0, memcmp(out.data(), c.data(), 50));
    EXPECT_EQ(0, q.Pop(&d, out.data(), int(out.size())));
}

TEST(AudioFrameQueue, RefusesThe151stFrameAndOnePastTheFreeBytes) {
    AudioFrameQueue q;
    ASSERT_TRUE(q.Init(AudioFrameQueue::kUplinkFrames, AudioFrameQueue::kUplinkBytes));
    const auto data = Pattern(160, 9);
    // 150 x 100 = 15000 bytes stay well below the byte limit, so the next refusal can only come
    // from the frame count.
    for (int i = 0; i < 150; ++i) ASSERT_EQ(1, q.Push(Desc(100, i), data.data())) << i;
    EXPECT_EQ(0, q.Push(Desc(1, 150), data.data()));
    EXPECT_EQ(150, q.Count());

    // Clear has to give back the bytes as well as the slots: with 15000 still counted, the 23000
    // below would not fit.
    q.Clear();
    EXPECT_EQ(0, q.Count());
    const auto big = Pattern(24000, 4);
    ASSERT_EQ(1, q.Push(Desc(23000, 1), big.data()));
    EXPECT_EQ(0, q.Push(Desc(1001, 2), big.data()));  // one past the 1000 free
    EXPECT_EQ(1, q.Push(Desc(1000, 3), big.data()));
    EXPECT_EQ(2, q.Count());
    // A pop into a buffer too small leaves the frame.
    std::vector<uint8_t> small(10);
    AudioFrameDesc d;
    EXPECT_EQ(0, q.Pop(&d, small.data(), int(small.size())));
    EXPECT_EQ(2, q.Count());
}

TEST(AudioFrameQueue, UnallocatedQueueTakesNothing) {
    AudioFrameQueue q;
    const uint8_t b[4] = {};
    EXPECT_EQ(0, q.Push(Desc(4, 0), b));
    // A failed Init leaves the queue as unusable as one never initialised.
    EXPECT_FALSE(q.Init(0, 100));
    EXPECT_EQ(0, q.Push(Desc(4, 0), b));
    EXPECT_EQ(-1, q.FrontLength());
}

// Frames of the uplink packet, read back with the simulator's own reader.
std::vector<sim::UplinkAudio> Frames(const uint8_t* p, size_t n) {
    std::vector<sim::UplinkAudio> out;
    size_t at = 0;
    while (at < n) {
        sim::FrameHead h;
        // A bad header ends the loop because the next frame's start is then unknown. ADD_FAILURE
        // is used since an ASSERT cannot leave a function that returns a value.
        if (!sim::DecodeFrameHeader(p + at, n - at, &h) || h.type != 4 || h.length > n - at) {
            ADD_FAILURE() << "bad frame at " << at;
            break;
        }
        sim::UplinkAudio a;
        EXPECT_TRUE(sim::DecodeUplinkAudio(sim::Bytes(p + at + 8, p + at + h.length), &a));
        // The frame header takes 8 bytes and the audio sub-header 16, so 164 bytes of audio make a
        // frame of 188.
        EXPECT_EQ(h.length, 24 + a.length);
        out.push_back(a);
        at += h.length;
    }
    return out;
}

TEST(UplinkPacket, TakesAtMostFiveFramesAndOnlyWholeOnesThatFit) {
    struct Case {
        std::vector<size_t> lengths;
        size_t capacity;
        size_t expectFrames;
    };
    // Each frame costs its audio plus 24 bytes. Four of 2000 take 8096 and a fifth would reach
    // 10120; 8168 + 24 is exactly 8192, and 8169 is one over. In the last row 34 bytes are used
    // and 3024 more do not fit.
    const Case cases[] = {
        {{164, 164, 164, 164, 164, 164, 164}, 8192, 5},  // five of seven
        {{2000, 2000, 2000, 2000, 2000}, 8192, 4},       // the fifth would pass 8192
        {{8168}, 8192, 1},                               // exactly one buffer
        {{8169}, 8192, 0},                               // never split
        {{10, 3000}, 3000, 1},                           // the second stays
    };
    for (const Case& c : cases) {
        AudioFrameQueue q;
        ASSERT_TRUE(q.Init(150, 24000));
        for (size_t i = 0; i < c.lengths.size(); ++i) {
            const auto data = Pattern(c.lengths[i], uint8_t(i));
            ASSERT_EQ(1, q.Push(Desc(c.lengths[i], 1000 + i), data.data()));
        }
        // The 64 spare bytes keep an overrun inside the vector, where the marker shows it.
        std::vector<uint8_t> out(c.capacity + 64, 0xEE);
        const size_t used = BuildUplinkPacket(&q, out.data(), c.capacity, kUplinkFramesPerSend);
        ASSERT_LE(used, c.capacity);
        EXPECT_EQ(0xEE, out[c.capacity]);  // nothing written past the buffer
        const auto frames = Frames(out.data(), used);
        ASSERT_EQ(c.expectFrames, frames.size());
        for (size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(1000 + i, frames[i].stamp);  // oldest first
            EXPECT_EQ(0u, frames[i].word);
            EXPECT_EQ(Pattern(c.lengths[i], uint8_t(i)), frames[i].data);
        }
        // Frames that were not taken stay queued for a later packet: 7 - 5 = 2 in the first row.
        EXPECT_EQ(int(c.lengths.size() - c.expectFrames), q.Count());
    }
}

TEST(BroadcastList, ThreeDevicesMakeOne144ByteFrameInKeyOrder) {
    // The key order of "%s&%d": A&1 < A&2 < B&0.
    std::vector<std::string> keys = {BroadcastKey("A", 2), BroadcastKey("B", 0), BroadcastKey("A", 1)};
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ((std::vector<std::string>{"A&1", "A&2", "B&0"}), keys);
    // The entries are passed already in order, so this checks the layout: 12 bytes in front and 44
    // for each device, 12 + 3 x 44 = 144.
    const auto frame = BuildDeviceListFrame(
        {BroadcastDeviceEntry::Make("A", 1), BroadcastDeviceEntry::Make("A", 2), BroadcastDeviceEntry::Make("B", 0)});
    ASSERT_EQ(144u, frame.size());
    sim::FrameHead h;
    ASSERT_TRUE(sim::DecodeFrameHeader(frame.data(), frame.size(), &h));
    EXPECT_EQ(22, h.type);
    EXPECT_EQ(144u, h.length);
    std::vector<sim::ListedDevice> list;
    ASSERT_TRUE(sim::DecodeDeviceList(sim::Bytes(frame.begin() + 8, frame.end()), &list));
    ASSERT_EQ(3u, list.size());
    EXPECT_EQ("A", list[0].idno);
    EXPECT_EQ(1u, list[0].channel);
    EXPECT_EQ(2u, list[1].channel);
    EXPECT_EQ("B", list[2].idno);
    for (const auto& d : list) EXPECT_EQ(0u, d.zero1 | d.zero2);
    // An IDNO is kept to 31 characters and its zero.
    const std::string longId(40, 'x');
    EXPECT_EQ(std::string(31, 'x'), BroadcastDeviceEntry::Make(longId.c_str(), 5).IDNO());
    // The key is cut at the same length as the entry, so key and entry agree on the device.
    EXPECT_EQ(std::string(31, 'x') + "&5", BroadcastKey(longId.c_str(), 5));
}

TEST(AudioBodies, StatusAndListenFramesAreReadWithinTheirBytes) {
    std::string id;
    int32_t status = 0;
    std::vector<char> body(40, 'Z');  // no terminator within the 32 bytes
    // The status is read from bytes 36 to 39, lowest byte first: FE FF FF FF is -2. Bytes 32 to 35
    // stay 'Z' and must not run into the ID.
    body[36] = char(0xFE);
    body[37] = body[38] = body[39] = char(0xFF);
    ASSERT_TRUE(ReadDeviceStatus(body.data(), 40, &id, &status));
    EXPECT_EQ(std::string(32, 'Z'), id);
    EXPECT_EQ(-2, status);
    EXPECT_FALSE(ReadDeviceStatus(body.data(), 39, &id, &status));

    const char* payload = nullptr;
    int n = -1;
    std::vector<char> f(12 + 5, 'a');
    f[0] = 100;  // states more than it holds
    f[1] = f[2] = f[3] = 0;
    ASSERT_TRUE(ReadListenFrame(f.data(), int(f.size()), &payload, &n));
    EXPECT_EQ(5, n);
    // The payload points into the caller's buffer and is valid only as long as that buffer is.
    EXPECT_EQ(f.data() + 12, payload);
    EXPECT_FALSE(ReadListenFrame(f.data(), 11, &payload, &n));
}

}  // namespace
