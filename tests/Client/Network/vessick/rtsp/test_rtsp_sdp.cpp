/*
 * Checks RtspParseSdp, which reads a session description into one audio and one video track. A
 * table pairs description texts with the values expected in both tracks, and Check compares them
 * field by field. A second test repeats the number parsing under a locale with a decimal comma.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "rtsp/proto/RtspSdp.h"

namespace {

// Expected values in the order the table rows list them. The frame rate is a whole number because
// the fraction is cut off: 29.97 is expected as 29.
struct Want {
    bool present;
    unsigned pt;
    const char* codec;
    unsigned clock;
    long long fps;
    double start, end;
    int w, h;
};

void Check(const RtspTrack& t, const Want& w, const char* name, const char* which) {
    EXPECT_EQ(t.present, w.present) << name << " " << which;
    EXPECT_EQ(t.payloadType, w.pt) << name << " " << which;
    EXPECT_STREQ(t.codec, w.codec) << name << " " << which;
    EXPECT_EQ(t.clockRate, w.clock) << name << " " << which;
    EXPECT_EQ(t.frameRate, w.fps) << name << " " << which;
    EXPECT_DOUBLE_EQ(t.rangeStart, w.start) << name << " " << which;
    EXPECT_DOUBLE_EQ(t.rangeEnd, w.end) << name << " " << which;
    EXPECT_EQ(t.width, w.w) << name << " " << which;
    EXPECT_EQ(t.height, w.h) << name << " " << which;
    // No row gives a control value; the one a=control line in the table is empty and has to leave
    // an empty string.
    EXPECT_STREQ(t.control, "") << name << " " << which;
}

}  // namespace

TEST(RtspSdp, Table) {
    // This is also how a track looks when the parser has not touched it, so it serves for rows
    // where a track is missing or refused.
    const Want none = {false, 0, "", 0, 0, 0, 0, 0, 0};
    // Some rows hold rules that are easy to miss. Attributes before the first m= line or under
    // another medium do not reach a track. Each end of a range keeps its larger value, so 5-10
    // followed by 2-20 gives 5 and 20. A payload type above 127 leaves the whole track absent.
    struct Case {
        const char* name;
        std::string sdp;
        Want audio, video;
    } cases[] = {
        {"gstreamer video only",
         "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=Session\r\nt=0 0\r\na=range:npt=now-\r\nm=video 0 RTP/AVP 96\r\n"
         "c=IN IP4 0.0.0.0\r\na=rtpmap:96 H264/90000\r\na=framerate:25\r\na=control:\r\n",
         none,
         {true, 96, "H264", 90000, 25, 0, 0, 0, 0}},
        {"both tracks, every form",
         "v=0\nm=audio 0 RTP/AVP 97\na=rtpmap: 97 G726/8000/1\na=range: npt = 1.5 - 30.25\n"
         "m=video 5000/2 RTP/AVP 96\na=rtpmap:96 H265/90000\na=x-dimensions:1920,1080\na=framerate: 29.97\n"
         "a=range:npt=0-12.5\n",
         {true, 97, "G726", 8000, 0, 1.5, 30.25, 0, 0},
         {true, 96, "H265", 90000, 29, 0, 12.5, 1920, 1080}},
        {"x-framerate and bare rtpmap",
         "m=VIDEO 0 RTP/AVP 96\r\na=rtpmap:96 MP2T\r\na=x-framerate: 15\r\n", none,
         {true, 96, "MP2T", 0, 15, 0, 0, 0, 0}},
        {"range keeps the larger",
         "m=video 0 RTP/AVP 96\na=range:npt=5-10\na=range:npt=2-20\n", none, {true, 96, "", 0, 0, 5, 20, 0, 0}},
        {"payload type past 127", "m=video 0 RTP/AVP 200\na=rtpmap:200 H264/90000\n", none, none},
        {"other media and session lines ignored",
         "a=rtpmap:96 H264/90000\nm=application 0 RTP/AVP 98\na=rtpmap:98 text/1000\nm=video 0 RTP/AVP 96\n"
         "A=framerate:30\n a=framerate:30\nx-framerate: 9\n",
         none, {true, 96, "", 0, 0, 0, 0, 0, 0}},
        {"long codec name cut", "m=audio 0 RTP/AVP 8\na=rtpmap:8 " + std::string(200, 'C') + "/8000\n",
         {true, 8, "", 0, 0, 0, 0, 0, 0}, none},
        {"empty", "", none, none},
    };
    for (const Case& c : cases) {
        RtspTrack audio, video;
        // The channels are chosen by the caller and do not come from the description. They are set
        // beforehand so that the checks below can show the parser leaves them alone.
        audio.rtpChannel = 0;
        audio.rtcpChannel = 1;
        video.rtpChannel = 2;
        video.rtcpChannel = 3;
        RtspParseSdp(c.sdp.data(), c.sdp.size(), &audio, &video);
        // The 200-character codec name is cut to 63. The string is built here because Want holds
        // only a pointer, and it must live until Check has run. That row also expects clock rate
        // 0, as the rate behind the overlong name is not taken.
        std::string longName(63, 'C');
        Want a = c.audio;
        if (std::string(c.name) == "long codec name cut") a.codec = longName.c_str();
        Check(audio, a, c.name, "audio");
        Check(video, c.video, c.name, "video");
        EXPECT_EQ(audio.rtpChannel, 0);
        EXPECT_EQ(video.rtcpChannel, 3);
    }
}

TEST(RtspSdp, NumbersIgnoreTheLocale) {
    // A decimal-comma locale must not change what "29.97" reads as.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // The pointer from setlocale may be overwritten by the next call, so the name is copied before
    // the locale is changed.
    std::string saved = old ? old : "C";
    bool switched = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    // The range values are what would give a locale-dependent reader away: stopping at the point
    // would turn 0.5 into 0 and 7.25 into 7, while 29.97 comes out as 29 either way.
    std::string sdp = "m=video 0 RTP/AVP 96\na=framerate:29.97\na=range:npt=0.5-7.25\n";
    RtspTrack audio, video;
    RtspParseSdp(sdp.data(), sdp.size(), &audio, &video);
    // The locale belongs to the whole process, so it is put back before any check and other tests
    // do not inherit it.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(video.frameRate, 29);
    EXPECT_DOUBLE_EQ(video.rangeStart, 0.5);
    EXPECT_DOUBLE_EQ(video.rangeEnd, 7.25);
    if (!switched) GTEST_LOG_(INFO) << "de_DE.UTF-8 not installed; checked under the C locale only";
}
