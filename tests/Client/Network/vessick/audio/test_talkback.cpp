// Talkback against the simulated media server: the uplink's batching as the
// send recorder sees it, the head in front of the audio (again after the
// server drops the link), capture failure and echo setting, the codec
// table, and the uplink decoded back to the PCM the capture produced.
#include <algorithm>
#include <cstring>

#include "AudioTestUtil.h"
#include "audio/AudioApi.h"
#include "audio/IOTalkback.h"
#include "base/HandleTable.h"

namespace audiotest {
namespace {

// Tests two talkback tasks: CIOTalkbackTran, which is fed ready-made audio through InputAudioData,
// and CIOTalkback, which captures and encodes by itself. In both, audio enters a frame queue and
// periodic work moves it to the connection in batches, where the send recorder shows how it was
// grouped and the media server what arrived. Stamps identify frames along the way. Since the work
// runs in the background, arrivals are awaited with WaitFor, while a check that nothing more is
// sent sleeps over many passes first.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(seed * 31 + i);
    return v;
}

// Frames of other types and undecodable ones are left out, so a lost or damaged frame shows up as
// a gap in the list.
std::vector<uint64_t> Stamps(const Send& s) {
    std::vector<uint64_t> out;
    for (const SentFrame& f : s.frames) {
        sim::UplinkAudio a;
        if (f.type == 4 && sim::DecodeUplinkAudio(f.body, &a)) out.push_back(a.stamp);
    }
    return out;
}

using Talkback = AudioTest;

TEST_F(Talkback, BatchesFramesOnlyPastThreeAndFiveASend) {
    Gated<CIOTalkbackTran> t;
    t.SetDevice("DEV-TB", 1, 0, 0);
    WIRROCK_TestRecordSends(1);
    ASSERT_EQ(0, t.OpenAudio());
    const auto head = Pattern(100, 1);
    ASSERT_EQ(0, t.InputAudioData(head.data(), int(head.size()), 1, 0, 0));
    // Waiting for the head proves the session is up. Without that, the silence checked below could
    // just mean there was no connection yet.
    ASSERT_TRUE(WaitFor([&] { return !Received(12).empty(); }));
    EXPECT_EQ(sim::Bytes(head.begin(), head.end()), Received(12)[0].body);

    auto push = [&](uint64_t stamp) {
        // The content depends only on the stamp, so the server side can rebuild and compare it.
        const auto f = Pattern(50, uint8_t(stamp));
        ASSERT_EQ(0, t.InputAudioData(f.data(), int(f.size()), 0x63643230, unsigned(stamp), 0));
    };
    for (uint64_t s = 1; s <= 3; ++s) push(s);
    usleep(150000);  // many work passes
    EXPECT_TRUE(SendsOf(4).empty());
    EXPECT_EQ(3, t.QueuedFrames());

    // With 3 frames waiting, the fourth alone would release a send, and a pass between two pushes
    // could take just 4. Behind the closed gate all 7 gather, so the next pass takes 5 and leaves
    // 2.
    t.Close();
    for (uint64_t s = 4; s <= 7; ++s) push(s);
    t.Open();
    ASSERT_TRUE(WaitFor([&] { return !SendsOf(4).empty(); }));
    // Gives later passes the chance to send the 2 left over, which must stay because they are not
    // more than three.
    usleep(100000);
    auto sends = SendsOf(4);
    ASSERT_EQ(1u, sends.size());
    EXPECT_EQ((std::vector<uint64_t>{1, 2, 3, 4, 5}), Stamps(sends[0]));
    EXPECT_EQ(2, t.QueuedFrames());

    push(8);
    usleep(100000);
    EXPECT_EQ(1u, SendsOf(4).size());  // 3 queued: still waiting
    push(9);
    ASSERT_TRUE(WaitFor([&] { return SendsOf(4).size() == 2; }));
    EXPECT_EQ((std::vector<uint64_t>{6, 7, 8, 9}), Stamps(SendsOf(4)[1]));
    // The server got them all, whole and in order.
    ASSERT_TRUE(WaitFor([&] { return Received(4).size() == 9; }));
    auto got = Received(4);
    for (size_t i = 0; i < got.size(); ++i) {
        sim::UplinkAudio a;
        ASSERT_TRUE(sim::DecodeUplinkAudio(got[i].body, &a));
        EXPECT_EQ(i + 1, a.stamp);
        EXPECT_EQ(Pattern(50, uint8_t(i + 1)), std::vector<uint8_t>(a.data.begin(), a.data.end()));
    }
    EXPECT_EQ(0u, m_media.StrayBytes());
    EXPECT_EQ(0, t.CloseAudio());
}

// The uplink queue in reach of the test.
struct OpenTran : CIOTalkbackTran {
    AudioFrameQueue& Queue() { return m_queue; }
};

TEST_F(Talkback, HostInputKeepsItsLimits) {
    // The task is never opened, so nothing drains the queue and the counts below are exact.
    OpenTran t;
    const auto big = Pattern(9000, 2);
    EXPECT_EQ(0, t.InputAudioData(big.data(), 2047, 1, 0, 0));
    EXPECT_EQ(2047, t.HeadLength());
    EXPECT_EQ(0, t.InputAudioData(big.data(), 2048, 1, 0, 0));  // ignored, the previous stays
    EXPECT_EQ(2047, t.HeadLength());
    // Empty, negative and null input returns 1, unlike the oversized head above, which returns 0
    // though it is not kept.
    EXPECT_EQ(1, t.InputAudioData(big.data(), 0, 1, 0, 0));
    EXPECT_EQ(1, t.InputAudioData(big.data(), -5, 1, 0, 0));
    EXPECT_EQ(1, t.InputAudioData(nullptr, 10, 1, 0, 0));
    EXPECT_EQ(2047, t.HeadLength());
    // Frames: none past one network buffer, none empty or negative.
    EXPECT_EQ(1, t.InputAudioData(big.data(), 8169, 0x63643230, 0, 0));
    EXPECT_EQ(1, t.InputAudioData(big.data(), 0, 0x63643230, 0, 0));
    EXPECT_EQ(1, t.InputAudioData(big.data(), -1, 0x63643230, 0, 0));
    // 8168 bytes and the 24 of headers fill one buffer of 8192 exactly.
    EXPECT_EQ(0, t.InputAudioData(big.data(), 8168, 0x63643230, 0, 0));
    EXPECT_EQ(0, t.InputAudioData(big.data(), 100, 7, 0, 0));  // other types ignored
    EXPECT_EQ(1, t.QueuedFrames());
    // A full queue is cleared and keeps the newest frame.
    for (int i = 0; i < 149; ++i) ASSERT_EQ(0, t.InputAudioData(big.data(), 10, 0x63643230, unsigned(i), 0));
    // The large frame and the 149 small ones reach the limit of 150 frames. They hold only 8168 +
    // 1490 = 9658 bytes, so it is the frame count that is full.
    EXPECT_EQ(150, t.QueuedFrames());
    // Starting one byte further on and using a stamp outside 0 to 148 makes this frame distinct
    // from those it replaces.
    EXPECT_EQ(0, t.InputAudioData(big.data() + 1, 10, 0x63643230, 777, 5));
    ASSERT_EQ(1, t.QueuedFrames());
    AudioFrameDesc d;
    uint8_t kept[10];
    ASSERT_EQ(1, t.Queue().Pop(&d, kept, sizeof kept));
    // The last two arguments are the low and high halves of the stamp: 5 x 2^32 + 777 =
    // 21474837257.
    EXPECT_EQ(uint64_t(5) << 32 | 777, d.stamp);
    EXPECT_EQ(0, memcmp(kept, big.data() + 1, 10));
}

// Collects what the data callback delivers. The bytes are copied during the call, so nothing
// depends on the pointer afterwards, and the mutex is needed because the test polls Count while
// the task delivers. The task is given only the object's address, so the object has to outlive the
// calls.
struct Heard {
    std::mutex m;
    struct Item {
        sim::Bytes data;
        int type;
        uint64_t stamp;
    };
    std::vector<Item> items;
    static void CB(const void* data, int length, int type, unsigned low, unsigned high, void* user) {
        auto* self = static_cast<Heard*>(user);
        std::lock_guard<std::mutex> g(self->m);
        const auto* p = static_cast<const uint8_t*>(data);
        self->items.push_back({sim::Bytes(p, p + length), type, uint64_t(high) << 32 | low});
    }
    size_t Count() {
        std::lock_guard<std::mutex> g(m);
        return items.size();
    }
};

TEST_F(Talkback, CallerAudioTaskHandsDeviceAudioToItsCallback) {
    void* h = nullptr;
    ASSERT_EQ(0, AudioOpenTalkback("DEV-TR", 0, 0, true, &h));
    Heard heard;
    ASSERT_EQ(0, AudioTalkbackSetDataCB(h, &heard, &Heard::CB));
    ASSERT_EQ(0, AudioTalkbackStart(h));
    // The empty send is a probe: the wait ends once the server has a connection it can send on.
    ASSERT_TRUE(WaitFor([&] { return m_media.Requests().size() == 1 && m_media.Send(sim::Bytes()); }));
    const sim::Bytes head = sim::G711Head(10);
    const sim::Bytes data = {1, 2, 3, 4, 5};
    sim::Bytes out = sim::AudioHeadFrame(head);
    // The stamp is wider than 32 bits, so it reaches the callback as high 1 and low 0x23456789 and
    // matches only if both halves are right.
    const sim::Bytes frame = sim::AudioDataFrame(0x77, 0x123456789ull, data);
    out.insert(out.end(), frame.begin(), frame.end());
    // A body shorter than its sub-header is dropped.
    const sim::Bytes shortBody = sim::EncodeFrame(4, sim::Bytes(15, 9));
    out.insert(out.end(), shortBody.begin(), shortBody.end());
    ASSERT_TRUE(m_media.Send(out));
    ASSERT_TRUE(WaitFor([&] { return heard.Count() >= 2; }));
    // Leaves time for the short frame to turn up as a third item if it were not dropped.
    usleep(50000);
    {
        std::lock_guard<std::mutex> g(heard.m);
        ASSERT_EQ(2u, heard.items.size());
        // A head is delivered as type 1, the same value that marks a head in InputAudioData.
        EXPECT_EQ(1, heard.items[0].type);
        EXPECT_EQ(0u, heard.items[0].stamp);
        EXPECT_EQ(head, heard.items[0].data);
        EXPECT_EQ(0x77, heard.items[1].type);
        EXPECT_EQ(0x123456789ull, heard.items[1].stamp);
        EXPECT_EQ(data, heard.items[1].data);
    }
    // Only a caller-audio handle takes the callback.
    void* plain = nullptr;
    ASSERT_EQ(0, AudioOpenTalkback("DEV-TB", 0, 0, false, &plain));
    EXPECT_EQ(1, AudioTalkbackSetDataCB(plain, &heard, &Heard::CB));
    EXPECT_EQ(1, AudioTalkbackInput(plain, data.data(), 5, 1, 0, 0));
    EXPECT_EQ(0, AudioTalkbackStop(h));
    EXPECT_EQ(1, AudioTalkbackStop(h));
    EXPECT_TRUE(CloseHandleOf<CIOBase>(h));
    EXPECT_TRUE(CloseHandleOf<CIOBase>(plain));
}

TEST_F(Talkback, HeadGoesFirstAndAgainAfterTheServerDropsTheLink) {
    CIOTalkback t;
    t.SetDevice("DEV-TB", 0, 0, 0);
    ASSERT_EQ(0, t.OpenAudio());
    // 160 samples are 20 ms at 8 kHz, the same step by which the test clock moves in each round.
    std::vector<int16_t> pcm(160, 1000);
    // Keeps feeding until audio arrives on the given connection. One block would not do, since the
    // uplink holds back up to three frames.
    auto feedUntil = [&](int connection) {
        return WaitFor([&] {
            DralcetTest_FeedCapture(t.Capture(), pcm.data(), int(pcm.size() * 2));
            AddTickTestOffset(20);  // the reconnect's waits
            usleep(5000);
            return !Received(4, connection).empty();
        });
    };
    ASSERT_TRUE(feedUntil(1));
    auto first = m_media.ClientFrames();
    ASSERT_FALSE(first.empty());
    // The player takes the head before any data, so type 12 has to lead, on the new connection as
    // well.
    EXPECT_EQ(12, first[0].type);
    m_media.DropConnections();
    ASSERT_TRUE(feedUntil(2));
    std::vector<sim::ClientFrame> second;
    for (auto& f : m_media.ClientFrames())
        if (f.connection == 2) second.push_back(f);
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(12, second[0].type);
    EXPECT_EQ(Received(12, 1)[0].body, second[0].body);
    EXPECT_EQ(0, t.CloseAudio());
}

TEST_F(Talkback, WithoutCaptureTheStartFailsAndTheTaskStaysIdle) {
    void* h = nullptr;
    ASSERT_EQ(0, AudioOpenTalkback("DEV-TB", 0, 0, false, &h));
    DralcetTest_SetCaptureDevice(0);
    EXPECT_EQ(1, AudioTalkbackStart(h));
    {
        auto t = LookupHandle<CIOTalkback>(h);
        ASSERT_TRUE(t);
        // The failed start must leave nothing half open, or the second start below would be
        // refused as already running.
        EXPECT_FALSE(t->IsRunning());
        EXPECT_EQ(nullptr, t->Player());
    }
    // Accepted only while idle. The value set here is what makes the next start open echo
    // cancellation.
    EXPECT_EQ(0, AudioTalkbackSetEchoCancellation(h, 1));  // idle
    DralcetTest_SetCaptureDevice(1);
    // Emptied just before the start, so an entry found later must come from that start.
    DralcetTest_ClearCallLog();
    EXPECT_EQ(0, AudioTalkbackStart(h));
    EXPECT_EQ(1, AudioTalkbackStart(h));                    // running
    EXPECT_EQ(1, AudioTalkbackSetEchoCancellation(h, 0));  // refused while running
    std::vector<char> log(65536);
    DralcetTest_GetCallLog(log.data(), int(log.size()));
    EXPECT_NE(nullptr, strstr(log.data(), "OpenEchoCancellation"));
    EXPECT_EQ(0, AudioTalkbackSetVolume(h, 0x10005));
    EXPECT_EQ(0, AudioTalkbackStop(h));
    EXPECT_EQ(1, AudioTalkbackStop(h));
    // Null, -1 and closed handles.
    for (void* bad : {static_cast<void*>(nullptr), reinterpret_cast<void*>(intptr_t(-1))}) {
        EXPECT_EQ(1, AudioTalkbackStart(bad));
        EXPECT_EQ(1, AudioTalkbackSetAudioType(bad, 13));
        EXPECT_EQ(1, AudioTaskSetRealServer(bad, "127.0.0.1", 1, ""));
    }
    EXPECT_TRUE(CloseHandleOf<CIOBase>(h));
    EXPECT_EQ(1, AudioTalkbackStart(h));
}

TEST_F(Talkback, EncoderCodecFollowsTheAudioTypeOrTheReply) {
    struct Case {
        int audioType;
        uint32_t reply;
        int codec;
        int captureRate;
    };
    // Columns are the audio type, the codec in the reply, the codec expected and the capture rate.
    // A type of 13 decides by itself and captures at 16000. With type 0 the reply decides: 0 gives
    // 1, 13 gives 12 and 10 stays 10, all captured at 8000.
    const Case cases[] = {{13, 0, 13, 16000}, {0, 0, 1, 8000}, {0, 13, 12, 8000}, {0, 10, 10, 8000}};
    for (const Case& c : cases) {
        // The answer must be in place before OpenAudio, which sets off the request to the
        // directory.
        Answer(c.reply);
        CIOTalkback t;
        t.SetDevice("DEV-TB", 0, 0, 0);
        t.SetAudioType(c.audioType);
        ASSERT_EQ(0, t.OpenAudio());
        // The capture is open as soon as OpenAudio returns, while the encoder may appear later, so
        // only the encoder is waited for.
        EXPECT_EQ(c.captureRate, DralcetTest_GetCaptureRate(t.Capture()));
        ASSERT_TRUE(WaitFor([&] { return t.Encoder() != nullptr; })) << c.audioType << " " << c.reply;
        EXPECT_EQ(c.codec, t.EncoderCodecInUse());
        EXPECT_GT(t.HeadLength(), 0);
        EXPECT_EQ(0, t.CloseAudio());
        EXPECT_EQ(nullptr, t.Encoder());
    }
}

TEST_F(Talkback, UplinkDecodesToTheCapturedPcmWithTickStamps) {
    const std::vector<int16_t> ref = DecodeAlaw(sim::ReadFileBytes(MediaFixture("tone_440hz_8k.alaw")));
    // The 20 blocks of 160 samples fed below need 3200.
    ASSERT_GE(ref.size(), 3200u);
    // Just before the wrap of the 32-bit tick (the frames go out across it):
    // tick x 1000 is cut to 32 bits.
    SetTickTestOffset(int64_t(0xFFFFFFFFu) - 100 - int64_t(GetTickCount() - GetTickTestOffset()));
    // The tick now stands about 100 below its largest value. firstTick and lastTick enclose the
    // ticks at which frames were stamped, and lastTick may be the smaller number.
    const uint32_t firstTick = GetTickCount();
    CIOTalkback t;
    t.SetDevice("DEV-TB", 0, 0, 0);
    ASSERT_EQ(0, t.OpenAudio());
    // Blocks are fed only once the encoder exists, because the loop below expects one frame for
    // each block.
    ASSERT_TRUE(WaitFor([&] { return t.Encoder() != nullptr; }));
    const size_t blocks = 20;
    for (size_t i = 0; i < blocks; ++i) {
        ASSERT_EQ(0, DralcetTest_FeedCapture(t.Capture(), &ref[i * 160], 320));
        // A block's frame is either still queued or already at the server. Waiting on the sum
        // before feeding the next block keeps the blocks in step with their frames; one in flight
        // is in neither count for a moment, which the polling bridges.
        ASSERT_TRUE(WaitFor([&] { return t.QueuedFrames() + Received(4).size() >= i + 1; }));
    }
    // Up to 3 frames can stay queued for good, as a send needs more than three, so 17 of the 20
    // are enough.
    ASSERT_TRUE(WaitFor([&] { return Received(4).size() >= blocks - 3; }));
    const uint32_t lastTick = GetTickCount();
    EXPECT_EQ(0, t.CloseAudio());

    void* p = nullptr;
    ASSERT_EQ(0, DRALCET_OpenAudioPlayer(&p));
    const auto heads = Received(12);
    ASSERT_EQ(1u, heads.size());
    ASSERT_EQ(0, DRALCET_InputAudioHead(p, heads[0].body.data(), int(heads[0].body.size())));
    size_t frames = 0;
    for (const sim::ClientFrame& f : Received(4)) {
        sim::UplinkAudio a;
        ASSERT_TRUE(sim::DecodeUplinkAudio(f.body, &a));
        EXPECT_EQ(0u, a.word);
        // The product is cut before it is widened, so nothing carries into the high half.
        EXPECT_EQ(0u, a.stamp >> 32);
        bool tickStamp = false;
        // The cut product cannot be turned back into a tick, so every tick of the run is tried.
        // The loop compares with != because the range passes through zero: from 0xFFFFFF9B it may
        // end at 50, where < would stop at once.
        for (uint32_t tick = firstTick; tick != lastTick + 1 && !tickStamp; ++tick)
            tickStamp = uint32_t(uint64_t(tick) * 1000) == uint32_t(a.stamp);
        EXPECT_TRUE(tickStamp) << a.stamp;
        ASSERT_EQ(0, DRALCET_InputAudioData(p, a.data.data(), int(a.data.size()), uint32_t(a.stamp), 0));
        ++frames;
    }
    const std::vector<int16_t> got = DrainPlayer(p);
    DRALCET_CloseAudioPlayer(p);
    // Counted from the frames received, not the 20 fed, since those still queued at the close
    // never arrive.
    ASSERT_EQ(frames * 160, got.size());
    EXPECT_TRUE(std::equal(got.begin(), got.end(), ref.begin()));
}

}  // namespace
}  // namespace audiotest
