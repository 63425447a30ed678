// Against our scripted media server: what only the platform's server sends.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "RtspTestClient.h"
#include "tools/sim/SimRtspServer.h"

namespace {

// A file that cannot be opened gives an empty vector and no error, so a wrong path shows up as
// missing media.
std::vector<uint8_t> Fixture(const char* name) {
    std::ifstream in(std::string(RTSP_MEDIA_DIR) + "/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Stream head with the codec word at offset 4.
std::vector<uint8_t> Head(uint32_t codec) {
    // Forty zero bytes with the marker letter in front. Only the low byte of the codec word is
    // written, which is enough for the values 1 and 4 used here.
    std::vector<uint8_t> h(40, 0);
    h[0] = 'H';
    h[4] = static_cast<uint8_t>(codec);
    return h;
}

const char kUrl[] = "rtsp://127.0.0.1:%d/QUJD";

std::string Url(int port) {
    // The longest result, with a five-digit port, has 27 characters, so the buffer is large
    // enough.
    char b[64];
    std::snprintf(b, sizeof b, kUrl, port);
    return b;
}

}  // namespace

TEST(RtspSim, StreamHeadStampsAudioUserDataAndRtcp) {
    // Aggregation changes how the server packs the units and not what they contain, so both rows
    // for a codec expect the same pictures and sizes.
    struct Case {
        const char* name;
        bool h265;
        bool aggregate;
        const char* file;
        int width, height;
    } cases[] = {
        {"H.264", false, false, "h264_320x180_30f.h264", 320, 180},
        {"H.264 with STAP-A", false, true, "h264_320x180_30f.h264", 320, 180},
        {"H.265", true, false, "h265_346x286_30f.h265", 346, 286},
        {"H.265 with AP", true, true, "h265_346x286_30f.h265", 346, 286},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::RtspSimScript script;
        script.annexB = Fixture(c.file);
        ASSERT_FALSE(script.annexB.empty());
        script.h265 = c.h265;
        script.aggregateParams = c.aggregate;
        script.head = Head(c.h265 ? 4 : 1);
        script.userData = {'G', 'P', 'S'};
        // The start value is 7 in the high 32 bits and 1000 in the low ones. A client that dropped
        // the high half would report 1000 and fail the stamp check on the first picture.
        script.stampStart = (uint64_t(7) << 32) + 1000;  // the high half counts
        sim::SimRtspServer server(script);
        RtspTestClient client(true);
        ASSERT_TRUE(client.Connect(server.port()));
        client.ex().Start(Url(server.port()));
        ASSERT_TRUE(client.Pump(15000, [&] { return client.videoFrames >= 30 || client.failed; }))
            << "video frames " << client.videoFrames << " of " << server.UnitsSent() << ", depacketiser resets "
            << client.ex().Depack().Resets();
        EXPECT_EQ(client.failed, 0) << client.reason;
        EXPECT_EQ(client.ex().IsH265(), c.h265);

        ASSERT_GE(client.frames.size(), 2u);
        EXPECT_EQ(client.frames[0].type, RTSP_FRAME_HEAD);
        int firstVideo = -1, audio = 0, user = 0;
        // The expected stamp moves on by one step per picture, so a single lost, doubled or
        // swapped picture breaks the comparison from there on. The last video stamp begins at 0,
        // which means audio ahead of the first picture must be stamped 0.
        uint64_t lastVideo = 0, expect = script.stampStart;
        for (size_t i = 0; i < client.frames.size(); ++i) {
            const auto& f = client.frames[i];
            if (f.type == RTSP_FRAME_KEY || f.type == RTSP_FRAME_OTHER) {
                if (firstVideo < 0) {
                    firstVideo = static_cast<int>(i);
                    EXPECT_EQ(f.type, RTSP_FRAME_KEY);
                }
                EXPECT_EQ(f.stamp, expect);  // every picture, in order, with its 64-bit stamp
                expect += script.stampStep;
                lastVideo = f.stamp;
            } else if (f.type == RTSP_FRAME_AUDIO) {
                ++audio;
                EXPECT_EQ(f.length, 160u);
                EXPECT_LE(f.stamp, lastVideo);  // never later than the last picture
            } else if (f.type == RTSP_FRAME_USERDATA) {
                ++user;
                EXPECT_EQ(f.length, 3u);
            }
        }
        EXPECT_EQ(client.videoFrames, 30);
        EXPECT_EQ(audio, 6);
        EXPECT_EQ(user, 1);

        ASSERT_EQ(DRALCET_OK, DralcetTest_WaitIdle(client.play, 20000));
        DralcetTestPlayInfo pi{};
        ASSERT_EQ(DRALCET_OK, DralcetTest_GetPlayInfo(client.play, &pi));
        EXPECT_EQ(pi.videoCodec, c.h265 ? 265 : 264);
        EXPECT_EQ(pi.width, c.width);
        EXPECT_EQ(pi.height, c.height);
        EXPECT_EQ(pi.pictures, 30);
        EXPECT_EQ(pi.decodeErrors, 0);

        // The sender report was answered with its bytes 4 to 27.
        ASSERT_TRUE(client.Pump(5000, [&] { return !server.ClientPackets().empty(); }));
        auto packets = server.ClientPackets();
        ASSERT_EQ(packets.size(), 1u);
        EXPECT_EQ(packets[0].first, 3);
        // A four-byte header, then the 24 report bytes 0xA0 to 0xB7, sent back on channel 3.
        std::vector<uint8_t> want = {0x81, 200, 0, 24};
        for (int b = 0; b < 24; ++b) want.push_back(static_cast<uint8_t>(0xA0 + b));
        EXPECT_EQ(packets[0].second, want);
    }
}

TEST(RtspSim, LostPacketDropsVideoUntilTheNextKeyPicture) {
    sim::RtspSimScript script;
    script.annexB = Fixture("h264_320x180_30f.h264");
    // Losing unit 3 spoils pictures 3 to 9, since they lead back to it. That is seven of 30, so 23
    // remain, and the fourth delivered picture is number 10.
    script.loseUnit = 3;  // key pictures at 0, 10 and 20
    sim::SimRtspServer server(script);
    RtspTestClient client(true);
    ASSERT_TRUE(client.Connect(server.port()));
    client.ex().Start(Url(server.port()));
    // Waiting for the frame count alone could stop too early if spoiled pictures were let through,
    // so the server must also have sent all of its units.
    ASSERT_TRUE(client.Pump(15000, [&] { return server.UnitsSent() >= 30 && client.videoFrames >= 23; }));
    // Pump a little longer: nothing more may come.
    client.Pump(300, [] { return false; });
    EXPECT_EQ(client.videoFrames, 23);
    std::vector<uint64_t> stamps;
    for (const auto& f : client.frames)
        if (f.type == RTSP_FRAME_KEY || f.type == RTSP_FRAME_OTHER) stamps.push_back(f.stamp);
    ASSERT_EQ(stamps.size(), 23u);
    EXPECT_EQ(stamps[2], script.stampStart + 2 * script.stampStep);
    EXPECT_EQ(stamps[3], script.stampStart + 10 * script.stampStep);
    ASSERT_EQ(DRALCET_OK, DralcetTest_WaitIdle(client.play, 20000));
    DralcetTestPlayInfo pi{};
    ASSERT_EQ(DRALCET_OK, DralcetTest_GetPlayInfo(client.play, &pi));
    // No decode errors and exactly 23 pictures show that the decoder was given nothing that refers
    // to the lost unit.
    EXPECT_EQ(pi.decodeErrors, 0);
    EXPECT_EQ(pi.pictures, 23);
}

TEST(RtspSim, ErrorStatusOfEveryRequestFailsTheSession) {
    // Method and the CSeq of its (first) request.
    const std::pair<const char*, size_t> methods[] = {{"OPTIONS", 1}, {"DESCRIBE", 2}, {"SETUP", 3}, {"PLAY", 5}};
    const int statuses[] = {404, 454, 503};
    for (const auto& m : methods) {
        for (int status : statuses) {
            sim::RtspSimScript script;
            script.status[m.first] = status;
            sim::SimRtspServer server(script);
            RtspTestClient client(false);
            ASSERT_TRUE(client.Connect(server.port()));
            client.ex().Start(Url(server.port()));
            EXPECT_TRUE(client.Pump(5000, [&] { return client.failed > 0; })) << m.first << " " << status;
            EXPECT_EQ(client.playing, 0);
            // Requests stop at the refused one (SETUP: the audio track's).
            EXPECT_EQ(client.sentText.size(), m.second) << m.first;
            EXPECT_EQ(client.reason, "status " + std::to_string(status) + " to request " + std::to_string(m.second));
        }
    }
}

TEST(RtspSim, AnswersSplitAtEveryByteAndAnAnswerInsideTheStream) {
    sim::RtspSimScript script;
    script.annexB = Fixture("h264_320x180_30f.h264");
    script.splitAnswers = true;
    script.head = Head(1);
    sim::SimRtspServer server(script);
    RtspTestClient client(false);
    ASSERT_TRUE(client.Connect(server.port()));
    client.ex().Start(Url(server.port()));
    // The server splits its answers and the client reads single bytes, so no header or packet
    // arrives in one piece.
    ASSERT_TRUE(client.Pump(20000, [&] { return client.videoFrames >= 30 || client.failed; }, 1));
    EXPECT_EQ(client.failed, 0) << client.reason;
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[4].substr(0, 5), "PLAY ");
    // The second SETUP is the first request that can carry the session id. Looking for the line
    // end right behind the id shows that the timeout parameter was cut off.
    EXPECT_NE(requests[3].find("Session: 5A6B7C\r\n"), std::string::npos);  // without ";timeout=60"

    // A command while playing: its answer arrives between packets.
    ASSERT_EQ(client.ex().SetParameter("ChangeStream", "1"), 1);
    // The frame count runs on from the first 30, so this waits for thirty more pictures after the
    // command. Reading seven bytes at a time lets the answer and the packets around it fall across
    // reads at changing places.
    EXPECT_TRUE(client.Pump(20000, [&] { return client.videoFrames >= 60 || client.failed; }, 7));
    EXPECT_EQ(client.ex().PendingCount(), 0u);
    EXPECT_EQ(client.failed, 0);
    requests = server.Requests();
    ASSERT_EQ(requests.size(), 6u);
    // The line break in front makes sure the parameter stands on a line of its own and is not the
    // tail of another one.
    EXPECT_NE(requests[5].find("\r\nChangeStream: 1\r\n"), std::string::npos);
}
