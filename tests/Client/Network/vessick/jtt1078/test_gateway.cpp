// Live view end to end over a JT/T 1078 gateway on loopback: the simulated
// directory answers the address request with the HTTP-stream fields, the
// gateway (Python's http.server) parses our GET and streams the fixtures as
// JT/T 1078 packets in random pieces, and the decoder stand-in decodes what
// the live channel hands it.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <mutex>

#include "JttTestSink.h"
#include "StreamFixture.h"
#include "core/Global.h"
#include "core/GlobalApi.h"
#include "live/IRPTransmit.h"
#include "live/LiveApi.h"
#include "outside/dralcet/dralcet_test.h"
#include "platform/time.h"
#include "support/TempDir.h"
#include "tools/sim/SimDirServer.h"
#include "tools/sim/SimNet.h"
#include "wirrock/wirrock_test.h"

namespace {

// The view behind a handle the test holds open.
CHandleRef<CLiveView> View(LiveHandle* h) { return LookupHandle<CLiveView>(h); }

const HWND kWindow = reinterpret_cast<HWND>(0xC3);

struct Seen {
    std::vector<uint8_t> data;
    int type;
    uint64_t stamp;
};

class Recorder {
public:
    static void Raw(const char* data, int length, int type, unsigned low, unsigned high, void* user) {
        auto* self = static_cast<Recorder*>(user);
        std::lock_guard<std::mutex> lock(self->m);
        self->frames.push_back({std::vector<uint8_t>(data, data + length), type, uint64_t(high) << 32 | low});
    }
    static void Msg(int code, void* user) {
        auto* self = static_cast<Recorder*>(user);
        std::lock_guard<std::mutex> lock(self->m);
        self->codes.push_back(code);
    }
    std::vector<Seen> Frames() {
        std::lock_guard<std::mutex> lock(m);
        return frames;
    }
    size_t CountOf(int type) {
        std::lock_guard<std::mutex> lock(m);
        size_t n = 0;
        for (const Seen& f : frames) n += f.type == type;
        return n;
    }
    std::vector<int> Codes() {
        std::lock_guard<std::mutex> lock(m);
        return codes;
    }

private:
    std::mutex m;
    std::vector<Seen> frames;
    std::vector<int> codes;
};

// Opens a live view of the device's channel with the recorder on both
// callbacks, and starts it.
void StartRecordedLive(const char* device, int channel, Recorder* rec, LiveHandle** h) {
    ASSERT_EQ(0, LiveOpenRealPlay(device, channel, 1, 0, 0, h));
    ASSERT_EQ(0, LiveSetRealMsgCallBack(*h, rec, &Recorder::Msg));
    ASSERT_EQ(0, LiveSetRealDataCallBack(*h, rec, &Recorder::Raw));
    ASSERT_EQ(0, LiveStartRealPlay(*h, kWindow, 0));
}

template <class F>
bool WaitFor(F done, int ms = 20000) {
    for (int waited = 0; waited < ms; waited += 5) {
        if (done()) return true;
        sim::SleepMs(5);
    }
    return done();
}

// The long address answer: record, audio codec, then the HTTP-stream fields
// (last path at 240, first path at 368, path number at 400, flag at 401).
sim::Bytes GatewayAnswer(uint16_t port, const std::string& first, int number, const std::string& last) {
    sim::AddrRecord rec;
    rec.lan = "127.0.0.1";
    rec.client1 = "127.0.0.1";
    rec.client2 = "127.0.0.1";
    rec.port = port;
    sim::Bytes b = sim::EncodeAddrRecord(rec);
    b.resize(208, 0);
    b[204] = 6;
    b.resize(432, 0);
    std::copy(last.begin(), last.end(), b.begin() + 240);
    std::copy(first.begin(), first.end(), b.begin() + 368);
    b[400] = uint8_t(number);
    b[401] = 1;
    return b;
}

class JttGatewayLive : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(0, GlobalInitialize(0, 128, 2000, 4));
        WIRROCK_TestSetUdpBindAddress(htonl(INADDR_LOOPBACK));
        ASSERT_TRUE(dir.ok());
        CGlobal::GetInstance()->SetDirSvr("127.0.0.1", dir.udpPort());
        CGlobal::GetInstance()->SetSession("jtt-session");
    }
    void TearDown() override {
        GlobalUnInitialize();
        dir.Stop();
        SetTickTestOffset(0);
    }
    void Answer(const sim::Bytes& body) {
        dir.SetUdpScript([body](const sim::Request&) {
            sim::UdpAction a;
            a.body = body;
            return a;
        });
    }
    bool StartGateway(sim::JttGateway* gw, const std::vector<uint8_t>& stream, bool answer, uint32_t seed,
                      int connections = 1, size_t cut = 0, int firstStatus = 0, bool splitAnswer = false) {
        const std::string file = tmp.file("stream" + std::to_string(seed) + ".bin");
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(stream.data()), long(stream.size()));
        sim::JttGateway::Options o;
        o.script = JttFixture("gateway.py");
        o.streamFile = file;
        o.recordFile = tmp.file("record" + std::to_string(seed) + ".txt");
        o.httpAnswer = answer;
        o.seed = seed;
        o.connections = connections;
        o.cutFirstAfter = cut;
        o.firstStatus = firstStatus;
        o.splitAnswer = splitAnswer;
        o.chunked = chunked;
        o.badChunkAfter = badChunkAfter;
        return gw->Start(o);
    }

    TempDir tmp;
    sim::DirServer dir;
    // Gateway answers of the next StartGateway.
    bool chunked = false;
    size_t badChunkAfter = 0;
};

// The channel's decoder took the fixture's pictures without an error.
void ExpectDecoded(LiveHandle* h, int channel, int64_t pictures) {
    DRALCET_HANDLE play = View(h)->task->Channel(channel).GetPlayHandle();
    ASSERT_EQ(DRALCET_OK, DralcetTest_WaitIdle(play, 20000));
    DralcetTestPlayInfo info{};
    ASSERT_EQ(DRALCET_OK, DralcetTest_GetPlayInfo(play, &info));
    EXPECT_EQ(pictures, info.pictures);
    EXPECT_EQ(0, info.decodeErrors);
}

// Video frames seen, in order.
std::vector<std::vector<uint8_t>> VideoSeen(Recorder* rec) {
    std::vector<std::vector<uint8_t>> out;
    for (const Seen& f : rec->Frames())
        if (f.type == kJttFrameKey || f.type == kJttFrameOther) out.push_back(f.data);
    return out;
}

struct StreamCase {
    std::string path;
    bool hevc;
    int width, height;
    size_t pictures;
    int code;
};

TEST_F(JttGatewayLive, FramesDecodeToTheFixtureAndAudioArrivesAsSent) {
    const StreamCase cases[] = {
        {MediaFixture("h264_320x180_30f.h264"), false, 320, 180, 30, 2},
        {JttFixture("h264_704x576_sl_20f.h264"), false, 704, 576, 20, 4},
        {MediaFixture("h265_346x286_30f.h265"), true, 346, 286, 30, 2},
    };
    uint32_t seed = 11;
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.path);
        ++seed;
        FixtureStream s;
        MakeFixtureStream(&s, c.path, c.hevc);
        sim::JttGateway gw;
        const bool httpAnswer = seed % 2 == 0;
        ASSERT_TRUE(StartGateway(&gw, s.builder.Joined(), httpAnswer, seed));
        Answer(GatewayAnswer(gw.Port(), "GW" + std::to_string(seed), 2, "live/013812345678"));

        LiveHandle* h = nullptr;
        ASSERT_EQ(0, LiveOpenRealPlay("DEV-J", 0, 1, 0, 0, &h));
        Recorder rec;
        ASSERT_EQ(0, LiveSetRealParam(h, 1, 0, 0));
        ASSERT_EQ(0, LiveSetRealMsgCallBack(h, &rec, &Recorder::Msg));
        ASSERT_EQ(0, LiveSetRealDataCallBack(h, &rec, &Recorder::Raw));
        ASSERT_EQ(0, LiveStartRealPlay(h, kWindow, 0));
        ASSERT_TRUE(WaitFor([&] {
            return rec.CountOf(kJttFrameAudio) >= s.audio.size() &&
                   rec.CountOf(kJttFrameKey) + rec.CountOf(kJttFrameOther) >= s.video.size();
        })) << rec.Frames().size();
        EXPECT_EQ(CIOBase::kTransHttp1078, View(h)->task->GetTransMode());

        // The gateway's HTTP parser took our request as it stands.
        ASSERT_TRUE(gw.WaitRequests(1, 5000));
        const std::string record = gw.Record();
        EXPECT_EQ(0u, record.find("OK\n")) << record;
        EXPECT_NE(std::string::npos, record.find("requestline 'GET /GW" + std::to_string(seed) +
                                                 ".2.1.2.live/013812345678 HTTP/1.1'\n"))
            << record;
        EXPECT_NE(std::string::npos, record.find("version HTTP/1.1\n"));
        EXPECT_NE(std::string::npos, record.find("header Connection: Keep-Alive\n"));
        EXPECT_NE(std::string::npos, record.find("header Version: KESTROWeb6.14.0.1 20130731\n"));
        EXPECT_NE(std::string::npos, record.find("header Date: "));
        EXPECT_NE(std::string::npos, record.find("header Host: 127.0.0.1:" + std::to_string(gw.Port()) + "\n"))
            << record;

        // Decoded pictures of the fixture's count and size.
        DRALCET_HANDLE play = View(h)->task->Channel(0).GetPlayHandle();
        ASSERT_EQ(DRALCET_OK, DralcetTest_WaitIdle(play, 20000));
        DralcetTestPlayInfo info{};
        ASSERT_EQ(DRALCET_OK, DralcetTest_GetPlayInfo(play, &info));
        EXPECT_EQ(int64_t(c.pictures), info.pictures);
        EXPECT_EQ(c.width, info.width);
        EXPECT_EQ(c.height, info.height);
        EXPECT_EQ(0, info.decodeErrors);
        EXPECT_EQ(c.hevc ? 265 : 264, info.videoCodec);
        EXPECT_EQ(int64_t(s.audio.size()), info.audioFrames);

        // The raw callback: the head first with the resolution code of the
        // SPS, every video frame, and the audio as sent behind its header.
        const std::vector<Seen> seen = rec.Frames();
        ASSERT_FALSE(seen.empty());
        ASSERT_EQ(1, seen[0].type);
        ASSERT_EQ(size_t(kJttStreamHeadLength), seen[0].data.size());
        EXPECT_EQ(0x40000001u, HeadWord(seen[0].data, 0));
        EXPECT_EQ(c.code, seen[0].data[100]);
        EXPECT_EQ(c.hevc ? kJttHeadCodecH265 : 0u, HeadWord(seen[0].data, 4));
        size_t v = 0, a = 0;
        for (const Seen& f : seen) {
            if (f.type == kJttFrameKey || f.type == kJttFrameOther) {
                ASSERT_LT(v, s.video.size());
                EXPECT_EQ(s.video[v].data, f.data) << v;
                EXPECT_EQ(s.videoStampMs[v] * 1000, f.stamp) << v;
                ++v;
            } else if (f.type == kJttFrameAudio) {
                ASSERT_LT(a, s.audio.size());
                ASSERT_EQ(s.audio[a].size() + 4, f.data.size());
                EXPECT_TRUE(std::equal(s.audio[a].begin(), s.audio[a].end(), f.data.begin() + 4)) << a;
                EXPECT_EQ(s.audioStampMs[a] * 1000, f.stamp) << a;
                ++a;
            } else {
                EXPECT_EQ(1, f.type);
                EXPECT_EQ(c.code, f.data[100]);
            }
        }
        EXPECT_EQ(s.video.size(), v);
        EXPECT_EQ(s.audio.size(), a);
        const std::vector<int> codes = rec.Codes();
        ASSERT_FALSE(codes.empty());
        EXPECT_EQ(0, codes[0]);

        EXPECT_EQ(0, LiveStopRealPlay(h));
        EXPECT_EQ(0, LiveCloseRealPlay(h));
    }
}

// The gateway drops the first connection inside a packet; the next one
// starts with its HTTP answer. Nothing of the cut packet or the open frame
// may reach the new stream.
TEST_F(JttGatewayLive, AConnectionCutInsideAPacketLeavesNothingForTheNextOne) {
    FixtureStream s;
    MakeFixtureStream(&s, JttFixture("h264_704x576_sl_20f.h264"), false);
    // Inside the body of the second sub-package of the first key frame.
    ASSERT_GE(s.videoPackets[0].size(), 3u);
    const size_t cut = s.builder.Packets()[0].size() + 40;
    sim::JttGateway gw;
    ASSERT_TRUE(StartGateway(&gw, s.builder.Joined(), true, 99, 2, cut));
    Answer(GatewayAnswer(gw.Port(), "CUT", 3, "x"));

    LiveHandle* h = nullptr;
    Recorder rec;
    ASSERT_NO_FATAL_FAILURE(StartRecordedLive("DEV-K", 2, &rec, &h));
    ASSERT_TRUE(WaitFor([&] {
        const std::vector<int> c = rec.Codes();
        return std::find(c.begin(), c.end(), -4) != c.end();
    }));
    // The address is asked again 5000 ms after the last request.
    AddTickTestOffset(6000);
    ASSERT_TRUE(WaitFor([&] {
        return rec.CountOf(kJttFrameKey) + rec.CountOf(kJttFrameOther) >= s.video.size() &&
               rec.CountOf(kJttFrameAudio) >= s.audio.size();
    })) << rec.Frames().size();
    ASSERT_TRUE(gw.WaitRequests(2, 5000));
    const std::string record = gw.Record();
    EXPECT_NE(record.find("requestline 'GET /CUT.3.3.0.x HTTP/1.1'"), record.rfind("requestline 'GET /CUT.3.3.0.x"))
        << record;

    // The first connection delivered no video (its key frame was cut); the
    // second one delivered every frame whole and in order.
    size_t v = 0;
    for (const Seen& f : rec.Frames()) {
        if (f.type != kJttFrameKey && f.type != kJttFrameOther) continue;
        ASSERT_LT(v, s.video.size());
        EXPECT_EQ(s.video[v].data, f.data) << v;
        ++v;
    }
    EXPECT_EQ(s.video.size(), v);
    ExpectDecoded(h, 2, 20);
    EXPECT_EQ(0, LiveCloseRealPlay(h));
}

// A gateway that refuses the GET with an error status and keeps the
// connection open: the attempt fails as a broken link, and the next one
// (answered 200) streams.
TEST_F(JttGatewayLive, AnErrorStatusFailsTheAttemptAndTheTaskConnectsAgain) {
    FixtureStream s;
    MakeFixtureStream(&s, JttFixture("h264_704x576_sl_20f.h264"), false);
    sim::JttGateway gw;
    ASSERT_TRUE(StartGateway(&gw, s.builder.Joined(), true, 404, 2, 0, 404));
    Answer(GatewayAnswer(gw.Port(), "NF", 1, "x"));

    LiveHandle* h = nullptr;
    Recorder rec;
    ASSERT_NO_FATAL_FAILURE(StartRecordedLive("DEV-N", 0, &rec, &h));
    ASSERT_TRUE(WaitFor([&] {
        const std::vector<int> c = rec.Codes();
        return std::count(c.begin(), c.end(), -4) == 1;
    }, 10000));
    EXPECT_TRUE(rec.Frames().empty());
    // The address is asked again 5000 ms after the last request.
    AddTickTestOffset(6000);
    ASSERT_TRUE(WaitFor([&] {
        return rec.CountOf(kJttFrameKey) + rec.CountOf(kJttFrameOther) >= s.video.size();
    })) << rec.Frames().size();
    ASSERT_TRUE(gw.WaitRequests(2, 5000));
    const std::vector<int> codes = rec.Codes();
    EXPECT_EQ(1, std::count(codes.begin(), codes.end(), -4));
    size_t v = 0;
    for (const Seen& f : rec.Frames()) {
        if (f.type != kJttFrameKey && f.type != kJttFrameOther) continue;
        ASSERT_LT(v, s.video.size());
        EXPECT_EQ(s.video[v].data, f.data) << v;
        ++v;
    }
    EXPECT_EQ(s.video.size(), v);
    EXPECT_EQ(0, LiveCloseRealPlay(h));
}

// A 200 answer whose status line and headers come in small pieces (the
// last one carrying the first stream bytes) is skipped whole: every frame
// arrives, and the session never failed.
TEST_F(JttGatewayLive, AnAnswerSplitAcrossReceivesIsSkippedAndTheStreamFollows) {
    FixtureStream s;
    MakeFixtureStream(&s, JttFixture("h264_704x576_sl_20f.h264"), false);
    sim::JttGateway gw;
    ASSERT_TRUE(StartGateway(&gw, s.builder.Joined(), true, 200, 1, 0, 0, true));
    Answer(GatewayAnswer(gw.Port(), "SP", 1, "x"));

    LiveHandle* h = nullptr;
    Recorder rec;
    ASSERT_NO_FATAL_FAILURE(StartRecordedLive("DEV-S", 0, &rec, &h));
    ASSERT_TRUE(WaitFor([&] {
        return rec.CountOf(kJttFrameKey) + rec.CountOf(kJttFrameOther) >= s.video.size() &&
               rec.CountOf(kJttFrameAudio) >= s.audio.size();
    })) << rec.Frames().size();
    size_t v = 0;
    for (const Seen& f : rec.Frames()) {
        if (f.type != kJttFrameKey && f.type != kJttFrameOther) continue;
        ASSERT_LT(v, s.video.size());
        EXPECT_EQ(s.video[v].data, f.data) << v;
        ++v;
    }
    EXPECT_EQ(s.video.size(), v);
    EXPECT_EQ(s.audio.size(), rec.CountOf(kJttFrameAudio));
    const std::vector<int> codes = rec.Codes();
    EXPECT_EQ(std::vector<int>{0}, codes);
    EXPECT_EQ(0, LiveCloseRealPlay(h));
}

// A chunked answer (chunks of random sizes, some cutting packets, some with
// extensions, their lines split across receives): the chunk framing never
// reaches the packet parser, every frame and audio packet arrives as sent.
TEST_F(JttGatewayLive, AChunkedAnswerIsDechunkedBeforeThePackets) {
    FixtureStream s;
    MakeFixtureStream(&s, JttFixture("h264_704x576_sl_20f.h264"), false);
    sim::JttGateway gw;
    chunked = true;
    ASSERT_TRUE(StartGateway(&gw, s.builder.Joined(), true, 77));
    Answer(GatewayAnswer(gw.Port(), "CH", 1, "x"));

    LiveHandle* h = nullptr;
    Recorder rec;
    ASSERT_NO_FATAL_FAILURE(StartRecordedLive("DEV-C", 0, &rec, &h));
    ASSERT_TRUE(WaitFor([&] {
        return rec.CountOf(kJttFrameKey) + rec.CountOf(kJttFrameOther) >= s.video.size() &&
               rec.CountOf(kJttFrameAudio) >= s.audio.size();
    })) << rec.Frames().size();
    const std::vector<std::vector<uint8_t>> video = VideoSeen(&rec);
    ASSERT_EQ(s.video.size(), video.size());
    for (size_t i = 0; i < video.size(); ++i) EXPECT_EQ(s.video[i].data, video[i]) << i;
    size_t a = 0;
    for (const Seen& f : rec.Frames()) {
        if (f.type != kJttFrameAudio) continue;
        ASSERT_LT(a, s.audio.size());
        ASSERT_EQ(s.audio[a].size() + 4, f.data.size());
        EXPECT_TRUE(std::equal(s.audio[a].begin(), s.audio[a].end(), f.data.begin() + 4)) << a;
        ++a;
    }
    EXPECT_EQ(s.audio.size(), a);
    EXPECT_EQ(std::vector<int>{0}, rec.Codes());
    ExpectDecoded(h, 0, 20);
    EXPECT_EQ(0, LiveCloseRealPlay(h));
}

// A chunk-size line that is no number fails the attempt with -4; the next
// connection streams every frame.
TEST_F(JttGatewayLive, ABadChunkSizeFailsTheAttempt) {
    FixtureStream s;
    MakeFixtureStream(&s, JttFixture("h264_704x576_sl_20f.h264"), false);
    sim::JttGateway gw;
    chunked = true;
    badChunkAfter = 5000;
    ASSERT_TRUE(StartGateway(&gw, s.builder.Joined(), true, 78, 2));
    Answer(GatewayAnswer(gw.Port(), "BC", 1, "x"));

    LiveHandle* h = nullptr;
    Recorder rec;
    ASSERT_NO_FATAL_FAILURE(StartRecordedLive("DEV-B", 0, &rec, &h));
    ASSERT_TRUE(WaitFor([&] {
        const std::vector<int> c = rec.Codes();
        return std::count(c.begin(), c.end(), -4) == 1;
    }, 10000));
    const size_t before = VideoSeen(&rec).size();
    EXPECT_LT(before, s.video.size());
    AddTickTestOffset(6000);
    ASSERT_TRUE(WaitFor([&] { return VideoSeen(&rec).size() >= before + s.video.size(); }));
    ASSERT_TRUE(gw.WaitRequests(2, 5000));
    const std::vector<std::vector<uint8_t>> video = VideoSeen(&rec);
    ASSERT_EQ(before + s.video.size(), video.size());
    for (size_t i = 0; i < before; ++i) EXPECT_EQ(s.video[i].data, video[i]) << i;
    for (size_t i = 0; i < s.video.size(); ++i) EXPECT_EQ(s.video[i].data, video[before + i]) << i;
    const std::vector<int> codes = rec.Codes();
    EXPECT_EQ(1, std::count(codes.begin(), codes.end(), -4));
    EXPECT_EQ(0, LiveCloseRealPlay(h));
}

}  // namespace
