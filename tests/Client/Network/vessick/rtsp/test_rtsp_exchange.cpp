/*
 * Drives CRtspExchange without a network: the tests hand it server bytes through OnBytes and read
 * back what it did from Sink, which records requests sent, frames delivered and failures. Most
 * tests first bring the session to the playing state with Play, then feed interleaved packets
 * built by Interleaved. The handshake is a chain in which the answer to one request releases the
 * next, so answers have to carry the CSeq values 1 to 5 in that order. Later tests cover refused
 * requests, broken framing, codec switching, sequence gaps and the grouping of video packets into
 * key and other frames.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RtpTestUtil.h"
#include "rtsp/proto/RtspExchange.h"

using namespace rtptest;

namespace {

// One OnFrame call, copied out so that it can be compared after OnBytes has returned. The stamp
// stays in its two 32-bit halves, as the callback delivers it.
struct Frame {
    std::string data;
    int type;
    uint32_t low, high;
};

// Stands in for the connection and the player. It has to outlive the exchange that holds a pointer
// to it, so the tests declare the sink first and it is destroyed last.
class Sink : public IRtspExchangeSink {
public:
    int SendBytes(const char* data, int length) override {
        // Each call becomes one entry, so sent.size() counts requests and RTCP answers. The tests
        // therefore also require that a request is handed over whole, in one call.
        sent.emplace_back(data, static_cast<size_t>(length));
        return 1;
    }
    void OnPlaying() override { ++playing; }
    void OnFrame(const char* data, int length, int type, uint32_t low, uint32_t high) override {
        frames.push_back({std::string(data, static_cast<size_t>(length)), type, low, high});
    }
    void OnFailed(const char* why) override {
        ++failed;
        reason = why;
    }
    std::vector<std::string> sent;
    std::vector<Frame> frames;
    int playing = 0;
    int failed = 0;
    std::string reason;
};

const char kUrl[] = "rtsp://127.0.0.1:554/QUJD";
const std::string kUa = "User-Agent: Mirevant (6.1.0.1 2012-06-14)\r\n";
// The description has a video track only and no a=control line. That is why the SETUP requests
// expected below go to the plain URL with a slash added.
const std::string kSdp =
    "v=0\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=framerate:25\r\na=x-dimensions:352,288\r\n";

// Content-Length is added only when there is a body. Ok(1) is thus a complete answer that ends at
// its blank line.
std::string Ok(int cseq, const std::string& extra = "", const std::string& body = "") {
    std::string s = "RTSP/1.0 200 OK\r\nCSeq: " + std::to_string(cseq) + "\r\n" + extra;
    if (!body.empty()) s += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return s + "\r\n" + body;
}

// The four answers of a good exchange, in order.
std::vector<std::string> GoodAnswers() {
    // The answer at index i carries CSeq i + 1, which lets a test pick the answer for a given
    // step. The first SETUP answer adds ";timeout=60" to the session id, and later requests must
    // send back only "5F3A".
    return {Ok(1, "Public: OPTIONS, DESCRIBE, SETUP, PLAY\r\n"), Ok(2, "Content-Type: application/sdp\r\n", kSdp),
            Ok(3, "Session: 5F3A;timeout=60\r\nTransport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n"),
            Ok(4, "Session: 5F3A\r\n"), Ok(5, "Session: 5F3A\r\nRange: npt=now-\r\n")};
}

// Puts a packet into RTSP interleaved framing: a dollar sign, the channel, then the length in two
// bytes with the high byte first. A packet of 28 bytes gets 0, 28 and one of 300 bytes gets 1, 44.
// The length field has 16 bits, so a packet must stay below 65536 bytes.
std::string Interleaved(int channel, const Bytes& packet) {
    std::string s = {'$', static_cast<char>(channel), static_cast<char>(packet.size() >> 8),
                     static_cast<char>(packet.size() & 0xFF)};
    return s + std::string(packet.begin(), packet.end());
}

// The low five bits of the first byte give the H.264 unit type: 0x67 is 7 (SPS), 0x68 is 8 (PPS),
// 0x65 is 5 (IDR slice) and 0x41 is 1 (ordinary slice). The bytes after it are just filler to
// compare, as nothing here is decoded.
const Bytes kSps = {0x67, 0x42, 0x00, 0x1E};
const Bytes kPps = {0x68, 0xCE, 0x3C};
const Bytes kIdr = {0x65, 0x88, 0x84};
const Bytes kP = {0x41, 0x9A};

std::string Str(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Brings a session to the playing state. Afterwards the sink still holds the five handshake
// requests, so a test that counts later ones clears sent itself. The ASSERT leaves this helper
// only; the calling test goes on after a failure.
void Play(CRtspExchange& ex, Sink& sink) {
    sink.sent.clear();
    ex.Start(kUrl);
    for (const std::string& a : GoodAnswers()) ex.OnBytes(a.data(), a.size());
    ASSERT_TRUE(ex.IsPlaying());
}

}  // namespace

TEST(RtspExchange, RequestsInOrderWithAnswersSplitAtEveryByte) {
    // Mode 0 gives the parser one byte per call, so every header and body is pieced together. Mode
    // 1 gives it all five answers in one call.
    for (int mode = 0; mode < 2; ++mode) {
        Sink sink;
        CRtspExchange ex(&sink);
        ex.Start(kUrl);
        std::vector<std::string> answers = GoodAnswers();
        if (mode == 0) {
            for (const std::string& a : answers)
                for (char c : a) ex.OnBytes(&c, 1);
        } else {
            // All at once, as a server that answers ahead would.
            std::string all;
            for (const std::string& a : answers) all += a;
            // Answers 2 to 5 are in the buffer before their requests have gone out. This works
            // only if the exchange sends and registers the next request while handling one answer,
            // before it looks at the following one; otherwise CSeq 2 would match nothing.
            ex.OnBytes(all.data(), all.size());
        }
        ASSERT_EQ(sink.sent.size(), 5u) << mode;
        EXPECT_EQ(sink.sent[0], std::string("OPTIONS ") + kUrl + " RTSP/1.0\r\nCSeq: 1\r\n" + kUa + "\r\n");
        EXPECT_EQ(sink.sent[1], std::string("DESCRIBE ") + kUrl + " RTSP/1.0\r\nCSeq: 2\r\n" + kUa + "\r\n");
        // Audio first on 0-1 although the description has only video.
        EXPECT_EQ(sink.sent[2], std::string("SETUP ") + kUrl + "/ RTSP/1.0\r\nCSeq: 3\r\n" + kUa +
                                    "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n\r\n");
        // The session id from the first SETUP answer appears here without its timeout parameter.
        // The second track takes the next channel pair, 2-3.
        EXPECT_EQ(sink.sent[3], std::string("SETUP ") + kUrl + "/ RTSP/1.0\r\nCSeq: 4\r\n" + kUa +
                                    "Session: 5F3A\r\nTransport: RTP/AVP/TCP;unicast;interleaved=2-3\r\n\r\n");
        EXPECT_EQ(sink.sent[4], std::string("PLAY ") + kUrl + " RTSP/1.0\r\nCSeq: 5\r\n" + kUa +
                                    "Session: 5F3A\r\nRange: npt=0.000-\r\n\r\n");
        EXPECT_EQ(sink.playing, 1);
        EXPECT_EQ(sink.failed, 0);
        EXPECT_TRUE(ex.IsPlaying());
        EXPECT_EQ(ex.PendingCount(), 0u);
        EXPECT_EQ(ex.VideoTrack().payloadType, 96u);
        EXPECT_STREQ(ex.VideoTrack().codec, "H264");
        EXPECT_EQ(ex.VideoTrack().width, 352);
        // Sending a SETUP for audio does not make the track present; that flag follows the
        // description.
        EXPECT_FALSE(ex.AudioTrack().present);
    }
}

TEST(RtspExchange, ErrorStatusFailsTheSession) {
    const unsigned statuses[] = {301, 400, 401, 404, 454, 461, 500, 503};
    // The step is the index of the request that gets refused. With step 2 and status 454, OPTIONS
    // and DESCRIBE succeed, the refusal carries CSeq 3, and exactly three requests have been sent
    // by the end.
    for (size_t step = 0; step < 5; ++step) {
        for (unsigned status : statuses) {
            Sink sink;
            CRtspExchange ex(&sink);
            ex.Start(kUrl);
            std::vector<std::string> answers = GoodAnswers();
            for (size_t i = 0; i < step; ++i) ex.OnBytes(answers[i].data(), answers[i].size());
            // The refusal has a four-byte body, so an error answer with content is covered too.
            std::string bad = "RTSP/1.0 " + std::to_string(status) + " Nope\r\nCSeq: " + std::to_string(step + 1) +
                              "\r\nContent-Length: 4\r\n\r\nwhy.";
            ex.OnBytes(bad.data(), bad.size());
            // Nothing after the failure is read.
            ex.OnBytes(answers[step].data(), answers[step].size());
            EXPECT_EQ(sink.failed, 1) << step << " " << status;
            EXPECT_EQ(sink.sent.size(), step + 1) << step << " " << status;
            EXPECT_EQ(sink.playing, 0) << step << " " << status;
            EXPECT_FALSE(ex.IsPlaying());
        }
    }
}

TEST(RtspExchange, BrokenFramingFailsAndNextStartRecovers) {
    // A declared body of 70000 bytes, a header field of 5000 bytes with no line end, and a run of
    // newlines followed by 20000 bytes with no line end. The exchange has to give up on each at
    // once instead of buffering and waiting for more.
    const std::string bad[] = {
        "RTSP/1.0 200 OK\r\nCSeq: 1\r\nContent-Length: 70000\r\n\r\n",
        "RTSP/1.0 200 OK\r\nCSeq: 1\r\nX: " + std::string(5000, 'a'),
        "RTSP/1.0 200 OK\r\n" + std::string(2000, '\n') + std::string(20000, 'b'),
    };
    for (const std::string& b : bad) {
        Sink sink;
        CRtspExchange ex(&sink);
        ex.Start(kUrl);
        ex.OnBytes(b.data(), b.size());
        EXPECT_EQ(sink.failed, 1);
        // A new connection starts from OPTIONS with a clean state.
        ex.Start(kUrl);
        EXPECT_FALSE(ex.HasFailed());
        // The CSeq counter is back at the number of the new OPTIONS request, so Ok(1) matches it.
        // Bytes left over from the broken input would stand in front of that answer and keep
        // DESCRIBE from going out.
        EXPECT_EQ(ex.GetCSeq(), 1);
        std::string ok = Ok(1);
        ex.OnBytes(ok.data(), ok.size());
        EXPECT_EQ(sink.sent.back().substr(0, 9), "DESCRIBE ");
    }
}

TEST(RtspExchange, SkipsMalformedAndUnknownAnswers) {
    Sink sink;
    CRtspExchange ex(&sink);
    ex.Start(kUrl);
    // None of these four may complete the OPTIONS request. The last one has the right CSeq, but a
    // 1xx status is provisional, so the request stays pending until the final answer comes.
    std::string in = "HTTP/1.1 200 OK\r\nCSeq: 1\r\n\r\n"    // not RTSP: skipped
                     "RTSP/1.0 200 OK\r\nServer: x\r\n\r\n"  // no CSeq: skipped
                     "RTSP/1.0 200 OK\r\nCSeq: 77\r\n\r\n"   // never sent: ignored
                     "RTSP/1.0 100 Continue\r\nCSeq: 1\r\n\r\n";
    ex.OnBytes(in.data(), in.size());
    EXPECT_EQ(sink.sent.size(), 1u);
    EXPECT_EQ(ex.PendingCount(), 1u);
    std::string ok = Ok(1);
    ex.OnBytes(ok.data(), ok.size());
    EXPECT_EQ(sink.sent.size(), 2u);
    EXPECT_EQ(sink.failed, 0);
}

// The same stream whole and in two pieces cut at every byte: packets taken
// where they arrived and packets completed in the receive buffer come out
// alike.
TEST(RtspExchange, InterleavedStream) {
    // A sender report of 28 bytes. The length field 6 counts 32-bit words less one, so (6 + 1) * 4
    // = 28: four header bytes and the 24 pushed below.
    Bytes sr = {0x80, 200, 0x00, 0x06};
    for (int i = 0; i < 24; ++i) sr.push_back(static_cast<uint8_t>(i + 1));
    // Channel 0 carries payloads told apart by type: 97 comes out as audio, 98 as user data, and
    // 42 gives no frame. Channel 2 carries video and channel 3 its RTCP. The second sender report
    // is cut to 20 bytes although its header claims 28.
    const std::string stream = Interleaved(0, Rtp(1, false, {1, 2, 3, 4}, 97, 500, 0))  // audio before video: stamp 0
                               + Interleaved(2, Rtp(10, false, kSps, 96, 1000, 0)) +
                               Interleaved(7, Bytes(40, 0xEE))  // unknown channel: dropped
                               + "junk!" + Interleaved(2, Rtp(11, false, kPps, 96, 1000, 0)) +
                               Interleaved(2, Rtp(12, true, kIdr, 96, 1000, 0)) + Ok(6) +  // answer between packets
                               Interleaved(3, sr) + Interleaved(3, Bytes(sr.begin(), sr.begin() + 20)) +
                               Interleaved(2, Rtp(13, true, kP, 96, 4600, 0)) +
                               Interleaved(0, Rtp(2, false, {5, 6}, 97, 9000, 0))  // later than video: clipped
                               + Interleaved(0, Rtp(3, false, {7}, 98, 10, 0)) +
                               Interleaved(0, Rtp(4, false, {8}, 42, 10, 0));
    // The first and last cut leave one piece empty, so a call with length 0 has to be harmless as
    // well.
    for (size_t cut = 0; cut <= stream.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        Sink sink;
        CRtspExchange ex(&sink);
        Play(ex, sink);
        sink.sent.clear();
        // The handshake used CSeq 1 to 5, so this command gets 6. Its answer is the Ok(6) placed
        // between two video packets, and reading it brings the pending count back to 0.
        ASSERT_EQ(ex.SetParameter("OpenAudio", "1"), 1);
        EXPECT_EQ(ex.PendingCount(), 1u);
        EXPECT_EQ(sink.sent[0], std::string("SET_PARAMETER ") + kUrl + " RTSP/1.0\r\nCSeq: 6\r\n" + kUa +
                                    "Session: 5F3A\r\nOpenAudio: 1\r\n\r\n");

        ex.OnBytes(stream.data(), cut);
        ex.OnBytes(stream.data() + cut, stream.size() - cut);

        EXPECT_EQ(ex.PendingCount(), 0u);
        EXPECT_EQ(sink.failed, 0);
        ASSERT_EQ(sink.frames.size(), 5u);
        EXPECT_EQ(sink.frames[0].type, RTSP_FRAME_AUDIO);
        // The packet was stamped 500. Audio is held to the stamp of the latest video frame, and as
        // there has been none yet it comes out as 0. In the same way the later 9000 becomes 4600.
        EXPECT_EQ(sink.frames[0].low, 0u);
        EXPECT_EQ(sink.frames[0].data, Str({1, 2, 3, 4}));
        // The key frame comes out when the next other frame arrives.
        EXPECT_EQ(sink.frames[1].type, RTSP_FRAME_KEY);
        // The three units share stamp 1000 and end up in one frame, each behind a start code,
        // although a dropped packet and stray bytes lay between them.
        EXPECT_EQ(sink.frames[1].data, Str(Cat({WithStartCode(kSps), WithStartCode(kPps), WithStartCode(kIdr)})));
        EXPECT_EQ(sink.frames[1].low, 1000u);
        EXPECT_EQ(sink.frames[2].type, RTSP_FRAME_OTHER);
        EXPECT_EQ(sink.frames[2].data, Str(WithStartCode(kP)));
        EXPECT_EQ(sink.frames[2].low, 4600u);
        EXPECT_EQ(sink.frames[3].type, RTSP_FRAME_AUDIO);
        EXPECT_EQ(sink.frames[3].low, 4600u);
        EXPECT_EQ(sink.frames[3].data, Str({5, 6}));
        EXPECT_EQ(sink.frames[4].type, RTSP_FRAME_USERDATA);
        EXPECT_EQ(sink.frames[4].low, 10u);
        // One RTCP answer, for the whole report only.
        ASSERT_EQ(sink.sent.size(), 2u);
        // The answer is 4 + 24 = 28 bytes: its own header, then bytes 4 to 27 of the report as
        // they came. The other entry in sent is the SET_PARAMETER request.
        std::string want = {'$', 3, 0, 28, static_cast<char>(0x81), static_cast<char>(200), 0, 24};
        want += std::string(sr.begin() + 4, sr.begin() + 28);
        EXPECT_EQ(sink.sent[1], want);
    }
}

TEST(RtspExchange, StreamHeadSwitchesToH265) {
    Sink sink;
    CRtspExchange ex(&sink);
    Play(ex, sink);
    // The byte after the four letters is the codec word: 4 selects H.265, and 1 further down
    // selects H.264. The head wins over the H264 named in the description that Play supplied.
    Bytes head = {'H', 'E', 'A', 'D', 4, 0, 0, 0, 0, 0};
    // H.265 keeps the unit type in bits 1 to 6 of the first byte: 0x40 gives 32, 0x26 gives 19 and
    // 0x02 gives 1. Read as H.264, 0x26 would be type 6, so the key frame expected below depends
    // on the switch. Channels 0 and 2 number their packets separately.
    std::string in = Interleaved(0, Rtp(1, false, head, 99, 0, 0)) +
                     Interleaved(2, Rtp(1, false, {0x40, 0x01, 0x0C}, 96, 77, 0)) +  // VPS
                     Interleaved(2, Rtp(2, true, {0x26, 0x01, 0xAF}, 96, 77, 0)) +    // IDR
                     Interleaved(2, Rtp(3, true, {0x02, 0x01, 0xD0}, 96, 80, 0));     // trailing picture
    ex.OnBytes(in.data(), in.size());
    EXPECT_TRUE(ex.IsH265());
    ASSERT_EQ(sink.frames.size(), 3u);
    EXPECT_EQ(sink.frames[0].type, RTSP_FRAME_HEAD);
    EXPECT_EQ(sink.frames[0].data, Str(head));
    EXPECT_EQ(sink.frames[1].type, RTSP_FRAME_KEY);
    EXPECT_EQ(sink.frames[2].type, RTSP_FRAME_OTHER);
    // A head with another codec word switches back.
    head[4] = 1;
    std::string h264 = Interleaved(0, Rtp(2, false, head, 99, 0, 0));
    ex.OnBytes(h264.data(), h264.size());
    EXPECT_FALSE(ex.IsH265());
}

TEST(RtspExchange, AccessUnitDelimiterDoesNotHideTheKeyPicture) {
    Sink sink;
    CRtspExchange ex(&sink);
    Play(ex, sink);
    const Bytes aud = {0x09, 0xF0};
    // The first picture has two IDR slices, with the marker on the second, and must still give one
    // key frame. The delimiter is neither a parameter set nor a slice, so a frame cannot be
    // classed by its first unit alone.
    std::string in = Interleaved(2, Rtp(1, false, kSps)) + Interleaved(2, Rtp(2, false, kPps)) +
                     Interleaved(2, Rtp(3, false, kIdr)) + Interleaved(2, Rtp(4, true, kIdr)) +
                     Interleaved(2, Rtp(5, false, aud)) + Interleaved(2, Rtp(6, false, kSps)) +
                     Interleaved(2, Rtp(7, false, kPps)) + Interleaved(2, Rtp(8, true, kIdr)) +
                     Interleaved(2, Rtp(9, false, aud)) + Interleaved(2, Rtp(10, true, kP));
    ex.OnBytes(in.data(), in.size());
    std::vector<int> types;
    for (const Frame& f : sink.frames) types.push_back(f.type);
    // The second picture starts with a delimiter and is still a key picture.
    EXPECT_EQ(types, (std::vector<int>{RTSP_FRAME_KEY, RTSP_FRAME_KEY, RTSP_FRAME_OTHER}));
}

TEST(RtspExchange, GapDropsVideoUntilNextKey) {
    Sink sink;
    CRtspExchange ex(&sink);
    Play(ex, sink);
    // Number 5 is missing. Pictures 6 and 7 arrive intact but may refer to the lost one, so they
    // are held back, and output resumes with the key picture in packets 8 to 10.
    std::string in = Interleaved(2, Rtp(1, false, kSps)) + Interleaved(2, Rtp(2, false, kPps)) +
                     Interleaved(2, Rtp(3, true, kIdr)) + Interleaved(2, Rtp(4, true, kP)) +
                     Interleaved(2, Rtp(6, true, kP)) + Interleaved(2, Rtp(7, true, kP)) +
                     Interleaved(2, Rtp(8, false, kSps)) + Interleaved(2, Rtp(9, false, kPps)) +
                     Interleaved(2, Rtp(10, true, kIdr)) + Interleaved(2, Rtp(11, true, kP));
    ex.OnBytes(in.data(), in.size());
    std::vector<int> types;
    for (const Frame& f : sink.frames) types.push_back(f.type);
    EXPECT_EQ(types, (std::vector<int>{RTSP_FRAME_KEY, RTSP_FRAME_OTHER, RTSP_FRAME_KEY, RTSP_FRAME_OTHER}));
}

TEST(RtspExchange, RepeatedParameterSetsStayInOneKeyFrame) {
    // Encoder and packetiser both send the sets in front of a key picture.
    Sink sink;
    CRtspExchange ex(&sink);
    Play(ex, sink);
    const Bytes sei = {0x06, 0x05, 0x01};
    // The second SPS must not open a new frame while no picture has been seen yet. The ordinary
    // slice at the end is there to push the key frame out, which waits for the next other frame.
    std::string in = Interleaved(2, Rtp(1, false, kSps)) + Interleaved(2, Rtp(2, false, kPps)) +
                     Interleaved(2, Rtp(3, false, sei)) + Interleaved(2, Rtp(4, false, kSps)) +
                     Interleaved(2, Rtp(5, false, kPps)) + Interleaved(2, Rtp(6, true, kIdr)) +
                     Interleaved(2, Rtp(7, true, kP));
    ex.OnBytes(in.data(), in.size());
    ASSERT_EQ(sink.frames.size(), 2u);
    EXPECT_EQ(sink.frames[0].type, RTSP_FRAME_KEY);
    // All six units stay in order of arrival; repeated sets are not merged.
    EXPECT_EQ(sink.frames[0].data, Str(Cat({WithStartCode(kSps), WithStartCode(kPps), WithStartCode(sei),
                                            WithStartCode(kSps), WithStartCode(kPps), WithStartCode(kIdr)})));
    EXPECT_EQ(sink.frames[1].type, RTSP_FRAME_OTHER);
}
