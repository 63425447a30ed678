// Against the GStreamer RTSP server, a peer nobody here wrote.
#include <gtest/gtest.h>

#include "GstServer.h"
#include "RtspTestClient.h"

namespace {

// Both the server's mount point and the client's URL are built from these values, so a test that
// wants the two to meet must use the same info for both.
RtspPathInfo Path() {
    RtspPathInfo info;
    info.session = "7F3E21AB";
    info.devIDNO = "50001";
    info.channel = 1;
    info.streamType = 1;
    info.decFlag = 1;
    info.requestFlag1 = 1;
    return info;
}

// The mount point is the Base64 form of the path text. It has to equal the path that RtspBuildUrl
// puts into the URL, or DESCRIBE is answered with 404.
std::string Mount(const RtspPathInfo& info) {
    std::string text = RtspPathText(info);
    return RtspBase64Encode(text.data(), text.size());
}

}  // namespace

TEST(RtspGStreamer, LiveH264DecodesTo352x288FromAKeyFrame) {
    RtspPathInfo info = Path();
    // The server is declared before the client, so the client is torn down first and the server is
    // there for the whole session.
    GstRtspServerProcess server(RTSP_GST_SERVER, Mount(info));
    ASSERT_GT(server.port(), 0) << "GStreamer RTSP server did not start";
    // Tests that pass true go on to query the decoder through client.play; those that pass false
    // look only at the frames and the session.
    RtspTestClient client(true);
    ASSERT_TRUE(client.Connect(server.port()));
    // The connection must be up first, because Start sends the OPTIONS request straight away.
    client.ex().Start(RtspBuildUrl("127.0.0.1", server.port(), info));
    // Failure also ends the wait, so a refused session is reported at once with its reason instead
    // of running into the 15 seconds. That is why failed has to be checked separately afterwards.
    ASSERT_TRUE(client.Pump(15000, [&] { return client.videoFrames >= 50 || client.failed; }))
        << "frames " << client.videoFrames << " failed " << client.reason;
    EXPECT_EQ(client.failed, 0) << client.reason;
    EXPECT_EQ(client.playing, 1);
    ASSERT_FALSE(client.frames.empty());
    // A decoder cannot begin with a picture that refers to earlier ones, so whatever the server
    // sends first, delivery has to open with a key frame.
    EXPECT_EQ(client.frames[0].type, RTSP_FRAME_KEY);
    int keys = 0;
    for (const auto& f : client.frames) keys += f.type == RTSP_FRAME_KEY;
    EXPECT_GE(keys, 1);  // one a second at key-int-max=25
    // The description as GStreamer gives it.
    EXPECT_EQ(client.ex().VideoTrack().payloadType, 96u);
    EXPECT_STREQ(client.ex().VideoTrack().codec, "H264");
    EXPECT_EQ(client.ex().VideoTrack().clockRate, 90000u);
    EXPECT_EQ(client.ex().VideoTrack().frameRate, 25);
    EXPECT_FALSE(client.ex().AudioTrack().present);

    // Frames are handed to the decoder faster than they need to be decoded, so its counters are
    // read after it has gone idle.
    ASSERT_EQ(DRALCET_OK, DralcetTest_WaitIdle(client.play, 20000));
    DralcetTestPlayInfo pi{};
    ASSERT_EQ(DRALCET_OK, DralcetTest_GetPlayInfo(client.play, &pi));
    EXPECT_EQ(pi.videoCodec, 264);
    EXPECT_EQ(pi.width, 352);
    EXPECT_EQ(pi.height, 288);
    // Fifty frames were awaited; the bound leaves room for five that are not out of the decoder
    // yet.
    EXPECT_GE(pi.pictures, 45);
    EXPECT_EQ(pi.decodeErrors, 0);
    EXPECT_EQ(pi.resetCount, 0);

    // TEARDOWN is answered; the session stays sound.
    ASSERT_EQ(client.ex().Teardown(), 1);
    // The count falls to 0 once the answer with the TEARDOWN's CSeq has been read.
    EXPECT_TRUE(client.Pump(5000, [&] { return client.ex().PendingCount() == 0; }));
    EXPECT_EQ(client.failed, 0);
}

// GStreamer's own stream controls: each SETUP goes to the control URL the
// description names, and no SETUP goes to a track it does not describe.
TEST(RtspGStreamer, StandardControlUrlsPlay) {
    RtspPathInfo info = Path();
    {
        // Video and audio: both tracks set up on their own URLs, video plays.
        GstRtspServerProcess server(RTSP_GST_SERVER, Mount(info), {"--own-control", "--audio"});
        ASSERT_GT(server.port(), 0) << "GStreamer RTSP server did not start";
        RtspTestClient client(false);
        ASSERT_TRUE(client.Connect(server.port()));
        client.ex().Start(RtspBuildUrl("127.0.0.1", server.port(), info));
        ASSERT_TRUE(client.Pump(15000, [&] { return client.videoFrames >= 10 || client.failed; }))
            << "frames " << client.videoFrames;
        EXPECT_EQ(client.failed, 0) << client.reason;
        EXPECT_GE(client.videoFrames, 10);
        // The control value is kept as the description wrote it, relative to the base URL, and not
        // as a resolved address.
        EXPECT_STREQ(client.ex().VideoTrack().control, "stream=0");
        EXPECT_STREQ(client.ex().AudioTrack().control, "stream=1");
    }
    // The same server without audio. A SETUP for a track it does not have would be refused, and a
    // refused SETUP fails the session, so reaching the playing state shows that none was sent.
    GstRtspServerProcess server(RTSP_GST_SERVER, Mount(info), {"--own-control"});
    ASSERT_GT(server.port(), 0) << "GStreamer RTSP server did not start";
    RtspTestClient client(false);
    ASSERT_TRUE(client.Connect(server.port()));
    client.ex().Start(RtspBuildUrl("127.0.0.1", server.port(), info));
    ASSERT_TRUE(client.Pump(15000, [&] { return client.videoFrames >= 10 || client.failed; }))
        << "frames " << client.videoFrames;
    EXPECT_EQ(client.failed, 0) << client.reason;
    EXPECT_EQ(client.playing, 1);
    EXPECT_GE(client.videoFrames, 10);
    EXPECT_STREQ(client.ex().VideoTrack().control, "stream=0");
    EXPECT_FALSE(client.ex().AudioTrack().present);
}

// A standard server binds its own dynamic payload type and codec in the
// description (here 97 and H.265); the video is read by them.
TEST(RtspGStreamer, PayloadTypeAndCodecFromTheDescription) {
    RtspPathInfo info = Path();
    // In the exchange tests type 97 on the audio channel means audio. Here the rtpmap line binds
    // it to video, and that binding has to decide.
    GstRtspServerProcess server(RTSP_GST_SERVER, Mount(info), {"--pt", "97", "--h265"});
    ASSERT_GT(server.port(), 0) << "GStreamer RTSP server did not start";
    RtspTestClient client(true);
    ASSERT_TRUE(client.Connect(server.port()));
    client.ex().Start(RtspBuildUrl("127.0.0.1", server.port(), info));
    ASSERT_TRUE(client.Pump(20000, [&] { return client.videoFrames >= 30 || client.failed; }))
        << "frames " << client.videoFrames;
    EXPECT_EQ(client.failed, 0) << client.reason;
    EXPECT_EQ(client.ex().VideoTrack().payloadType, 97u);
    ASSERT_FALSE(client.frames.empty());
    // The first frame is a key frame and not a stream head, so nothing but the description can
    // have told the client that this is H.265.
    EXPECT_EQ(client.frames[0].type, RTSP_FRAME_KEY);
    ASSERT_EQ(DRALCET_OK, DralcetTest_WaitIdle(client.play, 20000));
    DralcetTestPlayInfo pi{};
    ASSERT_EQ(DRALCET_OK, DralcetTest_GetPlayInfo(client.play, &pi));
    EXPECT_EQ(pi.videoCodec, 265);
    EXPECT_EQ(pi.width, 352);
    EXPECT_EQ(pi.height, 288);
    EXPECT_GE(pi.pictures, 25);
    EXPECT_EQ(pi.decodeErrors, 0);
}

TEST(RtspGStreamer, UnknownPathFailsTheSession) {
    RtspPathInfo info = Path();
    // The mount text is computed here, while the channel is still 1. Changing info afterwards
    // affects only the URL the client asks for.
    GstRtspServerProcess server(RTSP_GST_SERVER, Mount(info));
    ASSERT_GT(server.port(), 0);
    RtspTestClient client(false);
    ASSERT_TRUE(client.Connect(server.port()));
    info.channel = 9;  // another path: 404 to DESCRIBE
    client.ex().Start(RtspBuildUrl("127.0.0.1", server.port(), info));
    EXPECT_TRUE(client.Pump(10000, [&] { return client.failed > 0; }));
    EXPECT_EQ(client.failed, 1);
    EXPECT_EQ(client.playing, 0);
    // The number is the CSeq: OPTIONS was accepted as request 1 and DESCRIBE, as request 2, was
    // refused.
    EXPECT_EQ(client.reason, "status 404 to request 2");
}

TEST(RtspGStreamer, AnswersInSingleBytesStillPlay) {
    RtspPathInfo info = Path();
    GstRtspServerProcess server(RTSP_GST_SERVER, Mount(info));
    ASSERT_GT(server.port(), 0);
    RtspTestClient client(false);
    ASSERT_TRUE(client.Connect(server.port()));
    client.ex().Start(RtspBuildUrl("127.0.0.1", server.port(), info));
    // The last argument makes the client take its input one byte at a time, which covers the video
    // packets as well as the answers.
    EXPECT_TRUE(client.Pump(15000, [&] { return client.videoFrames >= 10 || client.failed; }, 1));
    EXPECT_EQ(client.failed, 0) << client.reason;
    EXPECT_GE(client.videoFrames, 10);
}
