// Live view over RTSP: the simulated directory answers the address request
// with the port of an RTSP server, the live task opens its RTSP session
// there, and frames reach the decoder stand-in and the raw-data callback.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <vector>

#include "../GstServer.h"
#include "core/Global.h"
#include "core/GlobalApi.h"
#include "live/IRPTransmit.h"
#include "live/LiveApi.h"
#include "live/LiveTypes.h"
#include "outside/dralcet/dralcet_test.h"
#include "platform/debug.h"
#include "platform/time.h"
#include "rtsp/SessRTSP.h"
#include "tools/sim/SimDirServer.h"
#include "tools/sim/SimMediaServer.h"
#include "tools/sim/SimNet.h"
#include "tools/sim/SimRtspServer.h"
#include "wirrock/wirrock_test.h"

namespace {

// The view behind a handle the test holds open.
CHandleRef<CLiveView> View(LiveHandle* h) { return LookupHandle<CLiveView>(h); }

const HWND kWindow = reinterpret_cast<HWND>(0xC3);
const char kSession[] = "live-session";

struct Seen {
    int type;
    size_t length;
    uint64_t stamp;
};

class Recorder {
public:
    static void Raw(const char*, int length, int type, unsigned low, unsigned high, void* user) {
        auto* self = static_cast<Recorder*>(user);
        std::lock_guard<std::mutex> lock(self->m);
        self->frames.push_back({type, static_cast<size_t>(length), (uint64_t(high) << 32) | low});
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
    size_t Video() {
        std::lock_guard<std::mutex> lock(m);
        size_t n = 0;
        for (const Seen& f : frames) n += f.type == int(kLiveFrameKey) || f.type == int(kLiveFrameOther);
        return n;
    }
    int Count(int code) {
        std::lock_guard<std::mutex> lock(m);
        int n = 0;
        for (int c : codes) n += c == code;
        return n;
    }

private:
    std::mutex m;
    std::vector<Seen> frames;
    std::vector<int> codes;
};

template <class F>
bool WaitFor(F done, int ms = 15000) {
    for (int waited = 0; waited < ms; waited += 5) {
        if (done()) return true;
        sim::SleepMs(5);
    }
    return done();
}

std::vector<uint8_t> Fixture(const char* name) {
    std::ifstream in(std::string(RTSP_MEDIA_DIR) + "/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class RtspLive : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(0, GlobalInitialize(0, 128, 2000, 4));
        WIRROCK_TestSetUdpBindAddress(htonl(INADDR_LOOPBACK));
        ASSERT_TRUE(dir.ok());
        CGlobal::GetInstance()->SetDirSvr("127.0.0.1", dir.udpPort());
        CGlobal::GetInstance()->SetSession(kSession);
    }
    void TearDown() override {
        GlobalUnInitialize();
        dir.Stop();
        SetTickTestOffset(0);
    }
    // The directory names 127.0.0.1:port as the media server.
    void ServeAddress(uint16_t port) {
        dir.SetUdpScript(sim::AnswerAddressAt(port));
    }
    // The Base64 path the task asks for: device, channel and stream type as
    // opened, decoder flag 0, request flag 1 clear.
    static std::string Mount(const char* dev, int channel, int streamType) {
        RtspPathInfo info;
        info.session = kSession;
        info.devIDNO = dev;
        info.channel = channel;
        info.streamType = streamType;
        std::string text = RtspPathText(info);
        return RtspBase64Encode(text.data(), text.size());
    }
    DralcetTestPlayInfo Decoded(LiveHandle* h) {
        DRALCET_HANDLE play = View(h)->task->Channel(View(h)->channel).GetPlayHandle();
        DralcetTestPlayInfo info{};
        EXPECT_EQ(DRALCET_OK, DralcetTest_WaitIdle(play, 20000));
        EXPECT_EQ(DRALCET_OK, DralcetTest_GetPlayInfo(play, &info));
        return info;
    }

    sim::DirServer dir;
};

}  // namespace

TEST_F(RtspLive, GStreamerPicturesDecodeTo352x288FromTheFirstKeyFrame) {
    GstRtspServerProcess server(RTSP_GST_SERVER, Mount("DEV-R", 1, 1));
    ASSERT_GT(server.port(), 0) << "GStreamer RTSP server did not start";
    ServeAddress(static_cast<uint16_t>(server.port()));
    LiveHandle* h = nullptr;
    ASSERT_EQ(0, LiveOpenRealPlay("DEV-R", 1, 1, 0, 0, &h));
    Recorder rec;
    ASSERT_EQ(0, LiveSetRealMsgCallBack(h, &rec, &Recorder::Msg));
    ASSERT_EQ(0, LiveSetRealDataCallBack(h, &rec, &Recorder::Raw));
    ASSERT_EQ(0, LiveStartRealPlay(h, kWindow, 0));  // RTSP is the own task's default
    ASSERT_TRUE(WaitFor([&] { return rec.Video() >= 50; })) << rec.Video();

    CSessRTSP* sess = dynamic_cast<CSessRTSP*>(View(h)->task->GetSessionLink());
    ASSERT_NE(nullptr, sess);
    EXPECT_EQ(sess->GetUrl(), "rtsp://127.0.0.1:" + std::to_string(server.port()) + "/" + Mount("DEV-R", 1, 1));
    EXPECT_FALSE(sess->GetRtspSession().empty());
    EXPECT_EQ(1, rec.Count(0));
    EXPECT_EQ(0, rec.Count(-4));
    std::vector<Seen> frames = rec.Frames();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(int(kLiveFrameKey), frames[0].type);  // no head on this stream; the first frame is a key frame

    DralcetTestPlayInfo info = Decoded(h);
    EXPECT_EQ(264, info.videoCodec);
    EXPECT_EQ(352, info.width);
    EXPECT_EQ(288, info.height);
    EXPECT_GE(info.pictures, 45);
    EXPECT_EQ(0, info.decodeErrors);
    EXPECT_EQ(0, info.framesRefused);

    EXPECT_EQ(0, LiveStopRealPlay(h));
    EXPECT_EQ(0, LiveCloseRealPlay(h));
}

TEST_F(RtspLive, MediaServerStreamHeadAndH265ReachTheChannel) {
    sim::RtspSimScript script;
    script.annexB = Fixture("h265_346x286_30f.h265");
    script.h265 = true;
    script.head.assign(284, 0);
    script.head[4] = 4;  // H.265
    script.userData = {'G', 'P', 'S', '1'};
    sim::SimRtspServer server(script);
    ServeAddress(server.port());
    LiveHandle* h = nullptr;
    ASSERT_EQ(0, LiveOpenRealPlay("DEV-S", 2, 0, 0, 0, &h));
    Recorder rec;
    LiveSetRealMsgCallBack(h, &rec, &Recorder::Msg);
    LiveSetRealDataCallBack(h, &rec, &Recorder::Raw);
    ASSERT_EQ(0, LiveStartRealPlay(h, kWindow, 0));
    ASSERT_TRUE(WaitFor([&] { return rec.Video() >= 30; })) << rec.Video();

    std::vector<Seen> frames = rec.Frames();
    ASSERT_GE(frames.size(), 2u);
    EXPECT_EQ(int(kLiveFrameHead), frames[0].type);
    EXPECT_EQ(284u, frames[0].length);
    EXPECT_EQ(int(kLiveFrameKey), frames[1].type);
    EXPECT_EQ(script.stampStart, frames[1].stamp);
    int user = 0, audio = 0;
    for (const Seen& f : frames) {
        user += f.type == int(kLiveFrameUser);
        audio += f.type == int(kLiveFrameAudio);
    }
    EXPECT_EQ(1, user);
    EXPECT_GE(audio, 5);
    DralcetTestPlayInfo info = Decoded(h);
    EXPECT_EQ(265, info.videoCodec);
    EXPECT_EQ(346, info.width);
    EXPECT_EQ(286, info.height);
    EXPECT_EQ(30, info.pictures);

    // A stream command goes as SET_PARAMETER and is answered inside the stream.
    ASSERT_EQ(0, LiveSwitchStream(h, 1));
    ASSERT_TRUE(WaitFor([&] { return server.Requests().size() >= 6; }));
    EXPECT_EQ(0u, server.Requests()[5].find("SET_PARAMETER "));
    EXPECT_NE(std::string::npos, server.Requests()[5].find("\r\nChangeStream: 1\r\n"));
    // The sim plays its stream again behind the answer and reads no request
    // while it sends: the stop waits for that stream, or the server could
    // meet the closed connection before it reads the TEARDOWN.
    ASSERT_TRUE(WaitFor([&] { return rec.Video() >= 60; })) << rec.Video();
    EXPECT_EQ(0, LiveStopRealPlay(h));
    // The stop sends TEARDOWN.
    ASSERT_TRUE(WaitFor([&] { return server.Requests().size() >= 7; }));
    EXPECT_EQ(0u, server.Requests().back().find("TEARDOWN "));
    EXPECT_EQ(0, LiveCloseRealPlay(h));
}

TEST_F(RtspLive, ErrorStatusReportsTheFailureAndReconnects) {
    sim::RtspSimScript script;
    script.annexB = Fixture("h264_320x180_30f.h264");
    script.status["DESCRIBE"] = 404;
    script.statusConnections = 1;  // the first connection is refused
    sim::SimRtspServer server(script);
    ServeAddress(server.port());
    LiveHandle* h = nullptr;
    ASSERT_EQ(0, LiveOpenRealPlay("DEV-E", 0, 1, 0, 0, &h));
    Recorder rec;
    LiveSetRealMsgCallBack(h, &rec, &Recorder::Msg);
    LiveSetRealDataCallBack(h, &rec, &Recorder::Raw);
    ASSERT_EQ(0, LiveStartRealPlay(h, kWindow, 0));
    ASSERT_TRUE(WaitFor([&] { return rec.Count(-4) == 1; }));
    EXPECT_EQ(0, rec.Count(0));
    EXPECT_EQ(0u, rec.Video());
    // The next address request is due 5000 ms after the previous one.
    AddTickTestOffset(6000);
    ASSERT_TRUE(WaitFor([&] { return rec.Video() >= 30; })) << rec.Video();
    EXPECT_EQ(1, rec.Count(-4));
    EXPECT_EQ(1, rec.Count(0));
    EXPECT_EQ(2, server.Connections());
    EXPECT_EQ(30, Decoded(h).pictures);
    EXPECT_EQ(0, LiveCloseRealPlay(h));
}

namespace {
struct LogCounter {
    static void Sink(const char* text, void* user) {
        auto* self = static_cast<LogCounter*>(user);
        std::lock_guard<std::mutex> lock(self->m);
        if (std::strstr(text, self->needle)) ++self->hits;
    }
    int Hits() {
        std::lock_guard<std::mutex> lock(m);
        return hits;
    }
    const char* needle;
    std::mutex m;
    int hits = 0;
};
}  // namespace

// A server that refuses "OpenAudio": the refusal is logged once and the
// session goes on (no failure message, no second connection).
TEST_F(RtspLive, ARefusedSetParameterLeavesTheSessionPlaying) {
    sim::RtspSimScript script;
    script.annexB = Fixture("h264_320x180_30f.h264");
    script.status["SET_PARAMETER"] = 451;
    sim::SimRtspServer server(script);
    ServeAddress(server.port());
    LogCounter log;
    log.needle = "status 451";
    SetDebugOutputSink(&LogCounter::Sink, &log);
    LiveHandle* h = nullptr;
    ASSERT_EQ(0, LiveOpenRealPlay("DEV-P", 0, 1, 0, 0, &h));
    Recorder rec;
    LiveSetRealMsgCallBack(h, &rec, &Recorder::Msg);
    LiveSetRealDataCallBack(h, &rec, &Recorder::Raw);
    ASSERT_EQ(0, LiveStartRealPlay(h, kWindow, 0));
    ASSERT_TRUE(WaitFor([&] { return rec.Video() >= 30; })) << rec.Video();
    ASSERT_EQ(0, LiveRequireAudio(h));
    // The refused command's answer is followed by the stream again.
    ASSERT_TRUE(WaitFor([&] { return rec.Video() >= 60; })) << rec.Video();
    ASSERT_TRUE(WaitFor([&] { return log.Hits() >= 1; }));
    // Time enough for a reconnect to show.
    AddTickTestOffset(6000);
    sim::SleepMs(300);
    SetDebugOutputSink(nullptr, nullptr);
    EXPECT_EQ(1, log.Hits());
    EXPECT_EQ(0, rec.Count(-4));
    EXPECT_EQ(1, rec.Count(0));
    EXPECT_EQ(1, server.Connections());
    const std::vector<std::string> requests = server.Requests();
    ASSERT_GE(requests.size(), 6u);
    EXPECT_EQ(0u, requests[5].find("SET_PARAMETER "));
    EXPECT_NE(std::string::npos, requests[5].find("\r\nOpenAudio: 1\r\n"));
    EXPECT_EQ(60, Decoded(h).pictures);
    EXPECT_EQ(0, LiveCloseRealPlay(h));
}

namespace {
// A host whose message callback stops or closes its own live view on the
// first failure message.
struct ClosingHost {
    enum Action { kStop, kClose };
    static void Msg(int code, void* user) {
        auto* self = static_cast<ClosingHost*>(user);
        std::lock_guard<std::mutex> lock(self->m);
        self->codes.push_back(code);
        if (code != -4 || self->acted) return;
        self->acted = true;
        self->result = self->action == kStop ? LiveStopRealPlay(self->h) : LiveCloseRealPlay(self->h);
        if (self->action == kClose) self->h = nullptr;
    }
    std::vector<int> Codes() {
        std::lock_guard<std::mutex> lock(m);
        return codes;
    }
    bool Acted() {
        std::lock_guard<std::mutex> lock(m);
        return acted;
    }

    Action action = kStop;
    LiveHandle* h = nullptr;
    std::mutex m;
    std::vector<int> codes;
    bool acted = false;
    int result = -1;
};
}  // namespace

// The failure message reaches the host on a network thread (the server
// refuses DESCRIBE) or on a pool thread (the connect is refused): a stop or
// a close from inside the callback returns at once, the task ends once the
// callback returned, and nothing more reaches the host.
TEST_F(RtspLive, AMessageCallbackMayStopOrCloseItsOwnView) {
    for (ClosingHost::Action action : {ClosingHost::kStop, ClosingHost::kClose}) {
        for (bool networkThread : {true, false}) {
            SCOPED_TRACE(std::string(action == ClosingHost::kStop ? "stop" : "close") +
                         (networkThread ? " on a network thread" : " on a pool thread"));
            sim::RtspSimScript script;
            script.status["DESCRIBE"] = 404;
            sim::SimRtspServer server(script);
            sim::RefusingPort refusing;
            ServeAddress(networkThread ? server.port() : refusing.port());
            ClosingHost host;
            host.action = action;
            ASSERT_EQ(0, LiveOpenRealPlay("DEV-X", 0, 1, 0, 0, &host.h));
            LiveHandle* h = host.h;
            CIRPTransmit* task = View(h)->task;
            ASSERT_EQ(0, LiveSetRealMsgCallBack(h, &host, &ClosingHost::Msg));
            ASSERT_EQ(0, LiveStartRealPlay(h, kWindow, 0));
            ASSERT_TRUE(WaitFor([&] { return host.Acted(); }));
            EXPECT_EQ(0, host.result);
            if (action == ClosingHost::kStop) {
                ASSERT_TRUE(WaitFor([&] { return task->IsRunning() == 0; }));
                EXPECT_EQ(1, LiveStopRealPlay(h));  // stopped already
            }
            // No reconnect follows: the next address request would be due now.
            AddTickTestOffset(6000);
            sim::SleepMs(200);
            EXPECT_EQ(std::vector<int>{-4}, host.Codes());
            EXPECT_EQ(networkThread ? 1 : 0, server.Connections());
            if (action == ClosingHost::kStop) {
                EXPECT_EQ(0, LiveCloseRealPlay(h));
            }
            SetTickTestOffset(0);
        }
    }
}
