// The frame parser over streams of the simulator's packets: frames come back
// whole across any split of the receives, HTTP text and garbage are skipped,
// and a lost or broken packet costs only its own frame.
#include <gtest/gtest.h>

#include <random>

#include "JttTestSink.h"
#include "StreamFixture.h"
#include "jtt1078/Jtt1078Assembler.h"
#include "jtt1078/VideoNal.h"

namespace {

// Video frames delivered, in order, with their stamps (us) and key flags.
struct VideoOut {
    // These point into the sink's own frames, so the sink has to stay alive and unchanged while
    // they are used.
    std::vector<const SinkFrame*> frames;
};
// Keeps key and other video frames in delivery order and leaves out stream heads and audio, so
// indexes match the sent video even though audio lies in between.
VideoOut VideoFrames(const JttSink& sink) {
    VideoOut out;
    for (const SinkFrame& f : sink.frames)
        if (f.type == kJttFrameKey || f.type == kJttFrameOther) out.frames.push_back(&f);
    return out;
}

// Compares the delivered video with what was sent, leaving out the frame indexes in `lost`. `i`
// walks the sent frames and `k` the delivered ones; with lost = {3}, sent frame 4 is compared with
// delivered frame 3. A failed ASSERT leaves this helper but not the test that called it.
void ExpectFramesAsSent(const JttSink& sink, const FixtureStream& s, const std::vector<size_t>& lost = {}) {
    const VideoOut v = VideoFrames(sink);
    size_t k = 0;
    for (size_t i = 0; i < s.video.size(); ++i) {
        bool gone = false;
        for (size_t l : lost) gone = gone || l == i;
        if (gone) continue;
        // Fewer frames than expected must stop here, before v.frames[k] reads past the end.
        ASSERT_LT(k, v.frames.size()) << "frame " << i;
        EXPECT_EQ(s.video[i].data, v.frames[k]->data) << "frame " << i;
        EXPECT_EQ(s.video[i].key ? kJttFrameKey : kJttFrameOther, v.frames[k]->type) << "frame " << i;
        // Stamps travel in milliseconds and are delivered in microseconds: 40 becomes 40000.
        EXPECT_EQ(s.videoStampMs[i] * 1000, v.frames[k]->stamp) << "frame " << i;
        ++k;
    }
    // Catches surplus frames at the end, which the loop over the sent ones would not see.
    EXPECT_EQ(k, v.frames.size());
}

TEST(JttParse, FramesComeBackWholeAcrossAnySplitOfTheReceives) {
    FixtureStream s;
    MakeFixtureStream(&s, JttFixture("h264_704x576_sl_20f.h264"), false);
    const std::vector<uint8_t> bytes = s.builder.Joined();
    // The fixed seed gives the same sizes in every run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::vector<size_t> randomSizes;
    // The 1 + keeps a size from being 0; the range is 1 to 3000 bytes.
    for (int i = 0; i < 500; ++i) randomSizes.push_back(1 + rng() % 3000);
    // The sizes sit around the packet's own borders: 3 is less than the 4-byte magic, 29 and 31
    // lie on either side of the 30-byte video header, 950 is a full body, and 980 is header plus
    // body, with 981 reaching one byte into the next packet.
    const std::vector<std::vector<size_t>> splits = {{}, {1}, {3, 29, 31}, {950}, {980, 981}, randomSizes};
    for (const std::vector<size_t>& split : splits) {
        SCOPED_TRACE(split.empty() ? 0 : split[0]);
        JttSink sink;
        sink.FeedSplit(bytes, split);
        ExpectFramesAsSent(sink, s);
        EXPECT_EQ(0u, sink.DroppedFrames());
        // The stream ends with a whole packet, so bytes still held here would mean that the parser
        // waits for something that never comes.
        EXPECT_EQ(0u, sink.HeldBytes());
        // One head before the first video frame, then the audio head (which
        // keeps the resolution code), and the audio as sent behind its header.
        const std::vector<const SinkFrame*> heads = sink.OfType(kJttFrameHead);
        ASSERT_EQ(2u, heads.size());
        EXPECT_EQ(kJttFrameHead, sink.frames[0].type);
        for (const SinkFrame* h : heads) {
            // The size is asserted first because the lines below read fixed offsets up to byte
            // 100, where the resolution code lies: 4 for 704x576.
            ASSERT_EQ(size_t(kJttStreamHeadLength), h->data.size());
            EXPECT_EQ(0x40000001u, HeadWord(h->data, 0));
            EXPECT_EQ(4, h->data[100]);
        }
        // Offset 8 holds the audio type. The head is sent a second time because the type is known
        // only once the first audio packet has been read.
        EXPECT_EQ(10u, HeadWord(heads[1]->data, 8));
        const std::vector<const SinkFrame*> audio = sink.OfType(kJttFrameAudio);
        ASSERT_EQ(s.audio.size(), audio.size());
        for (size_t i = 0; i < audio.size(); ++i) {
            // The fixture's audio has no device header, so the parser puts 4 bytes in front: 00
            // 01, then half the body length, low byte first. A body of 320 bytes would get 00 01
            // A0 00.
            ASSERT_EQ(s.audio[i].size() + 4, audio[i]->data.size());
            EXPECT_EQ(0x00, audio[i]->data[0]);
            EXPECT_EQ(0x01, audio[i]->data[1]);
            EXPECT_EQ(kAudioChunk / 2, size_t(audio[i]->data[2] | audio[i]->data[3] << 8));
            EXPECT_TRUE(std::equal(s.audio[i].begin(), s.audio[i].end(), audio[i]->data.begin() + 4));
            EXPECT_EQ(s.audioStampMs[i] * 1000, audio[i]->stamp);
        }
    }
}

TEST(JttParse, HttpAnswerTextAndGarbageBeforeAPacketAreSkipped) {
    FixtureStream s;
    MakeFixtureStream(&s, MediaFixture("h264_320x180_30f.h264"), false, false);
    // The Server line ends in "01c", the first three bytes of the packet magic, so the skipping
    // also has to survive a false start inside the text.
    const std::string answer =
        "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nServer: gw 01c\r\n\r\n";
    std::vector<uint8_t> bytes(answer.begin(), answer.end());
    const std::vector<uint8_t> packets = s.builder.Joined();
    bytes.insert(bytes.end(), packets.begin(), packets.end());
    // The first receive ends after one byte, inside the status line, two bytes into the first
    // packet's magic, or at the very end. The third case fails if the parser throws away a
    // half-seen magic together with the text before it.
    for (size_t first : {size_t(1), size_t(10), answer.size() + 2, bytes.size()}) {
        SCOPED_TRACE(first);
        JttSink sink;
        sink.InputData(bytes.data(), int(first));
        sink.FeedSplit(std::vector<uint8_t>(bytes.begin() + long(first), bytes.end()), {1400});
        ExpectFramesAsSent(sink, s);
        EXPECT_EQ(0u, sink.DroppedFrames());
    }
}

TEST(JttParse, ALostOrBrokenPacketCostsOnlyItsFrame) {
    FixtureStream s;
    MakeFixtureStream(&s, JttFixture("h264_704x576_sl_20f.h264"), false);
    // A frame of at least three sub-packages other than the first one.
    size_t k = 1;
    // Picks the frame with the most packets; of equal ones the first stays. Frame 0 is left out,
    // so an intact frame comes before the damaged one.
    for (size_t i = 1; i < s.videoPackets.size(); ++i)
        if (s.videoPackets[i].size() > s.videoPackets[k].size()) k = i;
    const std::vector<size_t>& parts = s.videoPackets[k];
    // With three parts or more, parts[1] is neither the first nor the last, so the three cases
    // below hit different places.
    ASSERT_GE(parts.size(), 3u);
    struct Case {
        const char* name;
        size_t packet;
        int how;  // 0 lost, 2 wrong version
    };
    const Case cases[] = {{"lost first", parts[0], 0},
                          {"lost last", parts.back(), 0},
                          {"middle of version 1", parts[1], 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes;
        // Builds the stream again packet by packet. Each packet is copied before it is changed, so
        // the builder's own bytes stay intact for the next case.
        for (size_t i = 0; i < s.builder.Count(); ++i) {
            std::vector<uint8_t> p = s.builder.Packets()[i];
            if (i == c.packet) {
                if (c.how == 0) continue;
                // Byte 4 follows the magic and has the version in its top two bits. 0x40 is binary
                // 01, version 1, where a valid packet has binary 10, version 2. The packet keeps
                // its place and length, so the parser has to find the next magic behind it.
                if (c.how == 2) p[4] = 0x40;
            }
            bytes.insert(bytes.end(), p.begin(), p.end());
        }
        JttSink sink;
        sink.FeedSplit(bytes, {1, 4096, 333});
        ExpectFramesAsSent(sink, s, {k});
        // One damaged frame counts once, however many of its sub-packages still arrive. The audio
        // count shows that packets of the other kind in between are not lost with it.
        EXPECT_EQ(1u, sink.DroppedFrames());
        EXPECT_EQ(s.audio.size(), sink.OfType(kJttFrameAudio).size());
    }
}

// Sub-packages of 2,000 body bytes, numbered with gaps (one counter over
// several streams, or numbers of the gateway's own): every frame arrives
// whole; a lost middle part leaves its frame short by that part only.
TEST(JttParse, LargeBodiesAndSequenceGapsKeepTheirFrames) {
    sim::JttStreamBuilder b(100);
    const std::vector<sim::SimVideoFrame> video =
        sim::SplitAnnexBFrames(sim::ReadWholeFile(JttFixture("h264_704x576_sl_20f.h264")), false, true);
    ASSERT_GE(video.size(), 3u);
    std::vector<uint8_t> bytes;
    std::vector<size_t> firstPacket;
    for (size_t i = 0; i < video.size(); ++i) {
        const size_t from = b.Count();
        // Remembers where each frame starts in the packet list, so that a sub-package can be named
        // by frame further down.
        firstPacket.push_back(from);
        b.AddVideo(video[i].data, video[i].key, 98, 1000 + 40 * i, 2000);
    }
    // Every third packet's sequence number jumps by 7.
    std::vector<std::vector<uint8_t>> packets = b.Packets();
    uint16_t seq = 100;
    for (size_t i = 0; i < packets.size(); ++i) {
        // Starting from 100 the numbers run 101, 102, 109, 110, 111, 118: two steps of 1, then one
        // of 7. The cast wraps the counter at 16 bits as the header field does.
        seq = static_cast<uint16_t>(seq + (i % 3 == 2 ? 7 : 1));
        // The sequence lies in bytes 6 and 7, high byte first.
        packets[i][6] = uint8_t(seq >> 8);
        packets[i][7] = uint8_t(seq);
    }
    // The largest frame loses its second sub-package.
    size_t big = 0;
    for (size_t i = 0; i < video.size(); ++i)
        if (video[i].data.size() > video[big].data.size()) big = i;
    // More than 4000 bytes at 2000 a packet means at least three sub-packages, so the second one
    // is a middle part. Losing the last would leave the frame without its end.
    ASSERT_GT(video[big].data.size(), 4000u);
    const size_t lost = firstPacket[big] + 1;
    for (size_t i = 0; i < packets.size(); ++i)
        if (i != lost) bytes.insert(bytes.end(), packets[i].begin(), packets[i].end());

    JttSink sink;
    sink.FeedSplit(bytes, {1, 3000, 777});
    const VideoOut v = VideoFrames(sink);
    ASSERT_EQ(video.size(), v.frames.size());
    for (size_t i = 0; i < video.size(); ++i) {
        std::vector<uint8_t> want = video[i].data;
        // The second sub-package carried bytes 2000 to 3999, so the expected frame is the sent one
        // with just that range cut out.
        if (i == big) want.erase(want.begin() + 2000, want.begin() + 4000);
        EXPECT_EQ(want, v.frames[i]->data) << "frame " << i;
        EXPECT_EQ((1000 + 40 * i) * 1000, v.frames[i]->stamp) << "frame " << i;
    }
    // Sequence numbers with gaps prove nothing about a loss, so the short frame counts as
    // delivered. That differs from the middle packet of version 1 in the test above, which costs
    // the whole frame.
    EXPECT_EQ(0u, sink.DroppedFrames());
    EXPECT_EQ(0u, sink.HeldBytes());
}

TEST(JttAssembler, AFrameBeyondTheCapIsDroppedAndTheNextOneTaken) {
    sim::JttStreamBuilder b;
    b.AddVideo(std::vector<uint8_t>(2500, 0x11), true, 98, 1);
    b.AddVideo(std::vector<uint8_t>(1500, 0x22), false, 98, 2);
    // The cap is 2000 bytes. The first frame splits into 950 + 950 + 600 and reaches 1900 before
    // the third part would make it 2500; the second splits into 950 + 550 = 1500.
    CJttFrameAssembler a(2000);
    std::vector<int> results;
    for (const std::vector<uint8_t>& p : b.Packets()) {
        JttHeader h;
        ASSERT_EQ(JttHeaderResult::kOk, ReadJttHeader(p.data(), int(p.size()), &h));
        // The body starts at h.headerLength and not at a fixed offset, because the header's length
        // depends on the data type.
        results.push_back(a.AddVideo(h, p.data() + h.headerLength, h.bodyLength));
    }
    // 950 + 950 fit, the third part of the first frame does not; the second
    // frame (two parts) is whole.
    const std::vector<int> expected = {CJttFrameAssembler::kPending, CJttFrameAssembler::kPending,
                                       CJttFrameAssembler::kDropped, CJttFrameAssembler::kPending,
                                       CJttFrameAssembler::kComplete};
    EXPECT_EQ(expected, results);
    // Size and stamp belong to the second frame, so nothing of the dropped one is left in the
    // buffer. The assembler keeps the stamp as the header gave it, 2; the factor 1000 seen in the
    // sink's frames is not applied here.
    EXPECT_EQ(1500u, a.Size());
    EXPECT_EQ(2u, a.Stamp());
    EXPECT_EQ(1u, a.DroppedFrames());
}

// H.264 NAL units sent as frames of their own, or with delimiters in front.
TEST(JttParse, FramesAreDeliveredByTheirFirstNalUnit) {
    FixtureStream s;
    MakeFixtureStream(&s, MediaFixture("h264_320x180_30f.h264"), false);
    NalUnit spsUnit;
    // The SPS has to be a real one, since the head's resolution code is read from it. The other
    // units below need no valid content: their type is in the low five bits of the first byte,
    // such as 0x65 & 0x1F = 5 for a key picture or 0x68 & 0x1F = 8 for a PPS.
    ASSERT_TRUE(FindSps(s.video[0].data.data(), s.video[0].data.size(), false, &spsUnit));
    // Takes the unit by value, so the start code 00 00 00 01 goes in front of a copy.
    auto unit = [](std::vector<uint8_t> nal) {
        nal.insert(nal.begin(), {0, 0, 0, 1});
        return nal;
    };
    const std::vector<uint8_t> sps = unit(std::vector<uint8_t>(spsUnit.data, spsUnit.data + spsUnit.size));
    const std::vector<uint8_t> pps = unit({0x68, 0xEE, 0x3C, 0x80});
    const std::vector<uint8_t> sei = unit({0x06, 0x05, 0x01, 0x00, 0x80});
    const std::vector<uint8_t> idr = unit({0x65, 0x88, 0x84, 0x00});
    const std::vector<uint8_t> p = unit({0x41, 0x9A, 0x02});
    const std::vector<uint8_t> aud = unit({0x09, 0xF0});
    const std::vector<uint8_t> filler = unit({0x0C, 0xFF, 0xFF});
    auto cat = [](std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    sim::JttStreamBuilder b;
    uint64_t t = 10;
    // The stamps run from 10 for the SPS to 16 for the second picture `p`. The pointer comparison
    // flags the SPS and the key picture as key frames; the PPS and SEI go out unflagged and still
    // have to end up in a key frame.
    for (const std::vector<uint8_t>* f : {&sps, &pps, &sei, &idr, &p, &filler, &p})
        b.AddVideo(*f, f == &sps || f == &idr, 98, t++);
    // From here on several units share a frame, with stamps 17 to 20. A delimiter in front must
    // not hide the type of the unit behind it, and the last frame, filler alone, must deliver
    // nothing.
    b.AddVideo(cat(aud, cat(sps, cat(pps, idr))), true, 98, t++);
    b.AddVideo(cat(aud, p), false, 98, t++);
    b.AddVideo(cat(pps, idr), true, 98, t++);
    b.AddVideo(filler, false, 98, t++);
    JttSink sink;
    sink.FeedSplit(b.Joined(), {});
    struct Out {
        int type;
        std::vector<uint8_t> data;
        uint64_t stampMs;
    };
    // Eleven frames go in and eight come out. PPS, SEI and key picture, sent at 11, 12 and 13,
    // become one frame with the stamp of the first of them, 11. Stamps 15 and 20 are missing
    // because those frames were filler.
    const std::vector<Out> expected = {
        {kJttFrameHead, {}, 0},
        {kJttFrameKey, sps, 10},                   // parameter sets: a key frame at once
        {kJttFrameKey, cat(pps, cat(sei, idr)), 11},  // collected until the key picture
        {kJttFrameOther, p, 14},
        {kJttFrameOther, p, 16},                   // the filler delivered nothing
        {kJttFrameKey, cat(aud, cat(sps, cat(pps, idr))), 17},
        {kJttFrameOther, cat(aud, p), 18},
        {kJttFrameKey, cat(pps, idr), 19},
    };
    ASSERT_EQ(expected.size(), sink.frames.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].type, sink.frames[i].type);
        EXPECT_EQ(expected[i].stampMs * 1000, sink.frames[i].stamp);
        // The head has no sent counterpart to compare with; its resolution byte is checked after
        // the loop.
        if (expected[i].type != kJttFrameHead) {
            EXPECT_EQ(expected[i].data, sink.frames[i].data);
        }
    }
    EXPECT_EQ(2, sink.frames[0].data[100]);  // 320x192
}

TEST(JttParse, AudioTypeAndDeviceHeaderFromTheFirstAudioPacket) {
    // `bare` is the audio length without the device header and `flag` tells whether the device
    // sent that header itself or, as for type 18, is reported as if it had.
    struct Case {
        int pt;
        bool deviceHeader;
        size_t bare;
        int audioType;
        int flag;
    };
    // The payload type alone does not settle the audio type: with 8, bodies of 100 bytes, or of 50
    // behind a header, give 1, while 80 bytes give 8.
    const Case cases[] = {{6, true, 320, 10, 1}, {6, false, 320, 10, 0}, {7, false, 160, 18, 1},
                          {26, false, 256, 2, 0}, {8, false, 100, 1, 0}, {8, true, 50, 1, 1},
                          {8, false, 80, 8, 0},  {19, true, 64, 8, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pt * 1000 + int(c.bare));
        std::vector<uint8_t> body;
        // The device header is 00 01 and half the audio length, low byte first. 320 bytes give A0
        // 00; the lengths used with a header all fit the one byte.
        if (c.deviceHeader) body = {0x00, 0x01, uint8_t(c.bare / 2), 0x00};
        // Starts at 0xD5, so a body without a header cannot be mistaken for one that begins with
        // 00 01.
        for (size_t i = 0; i < c.bare; ++i) body.push_back(uint8_t(0xD5 + i));
        sim::JttStreamBuilder b;
        b.AddAudio(body.data(), body.size(), c.pt, 777);
        b.AddAudio(body.data(), body.size(), c.pt, 0);
        b.AddAudio(body.data(), 0, c.pt, 5);  // no body: nothing to hand on
        JttSink sink;
        sink.FeedSplit(b.Joined(), {5});
        EXPECT_EQ(c.audioType, sink.GetAudioTypeValue());
        EXPECT_EQ(c.flag, sink.HasDevAudioHead());
        // One head and two audio frames: the head comes once although two packets carry audio, and
        // the packet without a body adds nothing.
        ASSERT_EQ(3u, sink.frames.size());
        EXPECT_EQ(kJttFrameHead, sink.frames[0].type);
        EXPECT_EQ(uint32_t(c.audioType), HeadWord(sink.frames[0].data, 8));
        // No video was sent, so 2 is the resolution code the head carries when no SPS has been
        // seen.
        EXPECT_EQ(2, sink.frames[0].data[100]);
        const SinkFrame& a = sink.frames[1];
        EXPECT_EQ(kJttFrameAudio, a.type);
        EXPECT_EQ(777000u, a.stamp);
        // With the flag set the body is passed on as it came; otherwise the 4-byte header is put
        // in front. For 256 bytes that is 00 01 80 00.
        if (c.flag) {
            EXPECT_EQ(body, a.data);
        } else {
            ASSERT_EQ(body.size() + 4, a.data.size());
            const std::vector<uint8_t> head = {0x00, 0x01, uint8_t((body.size() / 2) & 0xFF),
                                               uint8_t(body.size() / 2 >> 8)};
            EXPECT_EQ(head, std::vector<uint8_t>(a.data.begin(), a.data.begin() + 4));
            EXPECT_EQ(body, std::vector<uint8_t>(a.data.begin() + 4, a.data.end()));
        }
    }
}

TEST(JttParse, ListenTaskGetsItsAudioHeadAndPrefixedFramesOnly) {
    FixtureStream s;
    MakeFixtureStream(&s, MediaFixture("h264_320x180_30f.h264"), false, true, 5);
    const uint8_t bare[160] = {0x55};
    // One more packet with stamp 0 behind the fixture's audio, for the last branch of the loop
    // below.
    s.builder.AddAudio(bare, sizeof bare, 6, 0);
    JttSink sink(2);
    sink.FeedSplit(s.builder.Joined(), {700});
    // The listen head, the fixture's audio and the extra packet make up the whole output: the
    // stream's video must leave no frame behind.
    ASSERT_EQ(s.audio.size() + 2, sink.frames.size());
    const SinkFrame& head = sink.frames[0];
    EXPECT_EQ(kJttFrameListenHead, head.type);
    ASSERT_EQ(size_t(kJttListenHeadLength), head.data.size());
    EXPECT_EQ(0x60000001u, HeadWord(head.data, 0));
    EXPECT_EQ(10, head.data[4] | head.data[5] << 8);
    EXPECT_EQ(104, head.data[6] | head.data[7] << 8);
    for (size_t i = 1; i < sink.frames.size(); ++i) {
        const SinkFrame& f = sink.frames[i];
        EXPECT_EQ(kJttFrameListenAudio, f.type);
        // A listen frame has a 12-byte prefix and the 4-byte audio header, so 16 bytes is the
        // least, and the reads below stay inside it.
        ASSERT_GE(f.data.size(), 16u);
        // The prefix is the length of what follows it, then the stamp as two 32-bit words, low
        // word first. A bare body of 160 bytes has length 164 here, 176 bytes in all, and its
        // audio starts at byte 16.
        const uint32_t n = HeadWord(f.data, 0);
        EXPECT_EQ(f.data.size() - 12, n);
        const uint64_t stamp = HeadWord(f.data, 4) | uint64_t(HeadWord(f.data, 8)) << 32;
        EXPECT_EQ(f.stamp, stamp);
        if (i <= s.audio.size()) {
            EXPECT_EQ(s.audioStampMs[i - 1] * 1000, stamp);
            EXPECT_TRUE(std::equal(s.audio[i - 1].begin(), s.audio[i - 1].end(), f.data.begin() + 16));
        } else {
            EXPECT_NE(0u, stamp);  // a stamp of 0 is replaced by the tick
        }
    }
}

}  // namespace
