// Listening over the platform framing (simulated media server) and over a
// JT/T 1078 gateway (Python's http.server streaming our packets): the
// player's PCM is the fixture's, whatever the transport.
#include <fstream>

#include "AudioTestUtil.h"
#include "audio/AudioApi.h"
#include "audio/IRealAudio.h"
#include "base/HandleTable.h"
#include "support/DebugLines.h"
#include "support/TempDir.h"
#include "tools/sim/SimJtt1078.h"

namespace audiotest {
namespace {

using Listen = AudioTest;

// Plays one A-law fixture through a listen task over two transports and compares the player's
// samples with what DecodeAlaw makes of the same bytes. Both tests set up the server side before
// AudioListenStart, wait until the expected number of samples has been played and only then drain
// the sink. PlayerOf reaches the player behind a handle, giving null when the lookup fails; the
// pointer it returns is of use only until AudioListenStop, which closes the player.
void* PlayerOf(void* h) {
    auto t = LookupHandle<CIRealAudio>(h);
    return t ? t->Player() : nullptr;
}

TEST_F(Listen, PlatformStreamPlaysTheFixture) {
    const sim::Bytes alaw = sim::ReadFileBytes(MediaFixture("tone_440hz_8k.alaw"));
    const std::vector<int16_t> ref = DecodeAlaw(alaw);
    std::vector<sim::Bytes> frames = sim::ListenFrames(10, alaw, 320, 5000000);
    // An unknown type is traced; a body under its sub-header is dropped; a
    // keep-alive is answered.
    frames.insert(frames.begin() + 2, sim::EncodeFrame(9, sim::Bytes(3, 0)));
    // None of the inserted frames may add a sample, or the exact PCM comparison below would fail.
    frames.insert(frames.begin() + 3, sim::EncodeFrame(4, sim::Bytes(10, 0x55)));
    frames.insert(frames.begin() + 4, sim::EncodeFrame(6, sim::Bytes()));
    m_media.SetScript(sim::ServeFrames(frames));
    DebugLines lines;
    void* h = nullptr;
    ASSERT_EQ(0, AudioOpenListen("DEV-LS", 2, 0, 0, &h));
    ASSERT_EQ(0, AudioListenSetDelay(h, 3));
    ASSERT_EQ(0, AudioListenStart(h));
    EXPECT_EQ(1, AudioListenStart(h));
    void* player = PlayerOf(h);
    ASSERT_NE(nullptr, player);
    ASSERT_TRUE(WaitFor([&] { return PlayedSamples(player) >= int64_t(ref.size()); }));
    EXPECT_EQ(ref, DrainPlayer(player));
    DralcetTestAudioInfo info{};
    ASSERT_EQ(0, DralcetTest_GetAudioInfo(player, &info));
    EXPECT_EQ(3, info.delay);
    EXPECT_EQ(10u, info.codec);
    // The last frame starts 320 bytes before the end. One A-law byte is one sample, 125
    // microseconds at 8 kHz, so 640 bytes would end on 5000000 + 320 x 125 = 5040000.
    EXPECT_EQ(uint32_t(5000000 + (alaw.size() - 320) * 125), info.lastStampLow);
    EXPECT_TRUE(lines.Has("OnRecvPack, unkown 3"));
    AddTickTestOffset(6000);  // the keep-alive gap since the last send
    ASSERT_TRUE(WaitFor([&] { return !Received(6).empty(); }));
    // The request names the listen stream of the device's channel.
    ASSERT_EQ(1u, m_media.Requests().size());
    const sim::Bytes req = m_media.Requests()[0].body;
    ASSERT_GE(req.size(), 48u);
    EXPECT_EQ(2u, sim::GetU32(req.data()));
    EXPECT_EQ("DEV-LS", std::string(reinterpret_cast<const char*>(&req[4])));
    EXPECT_EQ(2u, sim::GetU32(&req[36]));
    // The high word is not part of the volume: 0x20007 reaches the player as 7.
    EXPECT_EQ(0, AudioListenSetVolume(h, 0x20007));
    ASSERT_EQ(0, DralcetTest_GetAudioInfo(player, &info));
    EXPECT_EQ(7, info.volume);
    EXPECT_EQ(0, AudioListenStop(h));
    EXPECT_EQ(1, AudioListenStop(h));
    EXPECT_EQ(nullptr, PlayerOf(h));
    EXPECT_NE(0, DralcetTest_GetAudioInfo(player, &info));  // closed
    EXPECT_TRUE(CloseHandleOf<CIOBase>(h));
    // The handle is gone from the table by now, so the start is refused.
    EXPECT_EQ(1, AudioListenStart(h));
}

TEST_F(Listen, JttGatewayStreamPlaysTheFixture) {
    const sim::Bytes alaw = sim::ReadFileBytes(MediaFixture("tone_440hz_8k.alaw"));
    const std::vector<int16_t> ref = DecodeAlaw(alaw);
    sim::JttStreamBuilder b;
    // At 8 bytes a millisecond, at / 8 moves the stamp on by 40 for each packet. Each packet takes
    // a full 320 bytes, so the fixture's size must be a multiple of that.
    for (size_t at = 0; at < alaw.size(); at += 320) b.AddAudio(&alaw[at], 320, 6, 1000 + at / 8);
    TempDir tmp;
    const std::string file = tmp.file("listen.bin");
    const std::vector<uint8_t> stream = b.Joined();
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(stream.data()), long(stream.size()));
    sim::JttGateway gw;
    sim::JttGateway::Options o;
    o.script = JttFixture("gateway.py");
    o.streamFile = file;
    o.recordFile = tmp.file("record.txt");
    o.httpAnswer = true;
    ASSERT_TRUE(gw.Start(o));
    sim::AddrRecord rec;
    rec.lan = rec.client1 = rec.client2 = "127.0.0.1";
    rec.port = gw.Port();
    // Replaces the answer installed by SetUp, which names the simulated media server, and so has
    // to come before the start.
    AnswerBody(sim::AddrAnswerLongBody(rec, 6, "last", "first", 2, 1));

    void* h = nullptr;
    ASSERT_EQ(0, AudioOpenListen("DEV-JT", 1, 0, 0, &h));
    ASSERT_EQ(0, AudioListenStart(h));
    void* player = PlayerOf(h);
    ASSERT_TRUE(WaitFor([&] { return PlayedSamples(player) >= int64_t(ref.size()); }, 20000));
    EXPECT_EQ(ref, DrainPlayer(player));
    ASSERT_TRUE(gw.WaitRequests(1, 5000));
    // The listen kind (1) of channel 1 + 1 in the GET path.
    EXPECT_NE(std::string::npos, gw.Record().find("/first.2.2.1.last")) << gw.Record();
    {
        // The block drops the looked-up task before the handle is stopped and closed.
        auto t = LookupHandle<CIRealAudio>(h);
        EXPECT_EQ(CIOBase::kTransHttp1078, t->GetTransMode());
    }
    EXPECT_EQ(0, AudioListenStop(h));
    EXPECT_TRUE(CloseHandleOf<CIOBase>(h));
}

}  // namespace
}  // namespace audiotest
