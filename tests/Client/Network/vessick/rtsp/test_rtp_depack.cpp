/*
 * Feeds hand-built RTP packets to CRtpVideoDepack and compares what comes out, byte for byte, with
 * the expected Annex B data for H.264 and H.265. Packets enter through Input() in the order
 * listed, and a collecting sink copies each piece handed out along with its two stamp words. Most
 * cases are rows of one table, each run on a fresh depacketiser and sink, so loss and key-picture
 * state never carries over between rows. Separate tests cover the stamps, the bounds checks of the
 * header reader, which is called directly, and the limit on buffered data.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RtpTestUtil.h"
#include "rtsp/proto/RtpVideoDepack.h"

using namespace rtptest;

namespace {

struct Out {
    Bytes data;
    uint32_t low, high;
};

// Copies the bytes during the call, so the comparison does not depend on how long the depacketiser
// keeps its buffer.
class Collect : public IRtpNalSink {
public:
    void OnVideoData(const uint8_t* data, size_t length, uint32_t low, uint32_t high) override {
        out.push_back({Bytes(data, data + length), low, high});
    }
    std::vector<Out> out;
};

// H.264 NALs: header byte then a few bytes of body.
const Bytes kSps = {0x67, 0x42, 0x00, 0x1E};
const Bytes kPps = {0x68, 0xCE, 0x3C};
const Bytes kSei = {0x06, 0x05, 0x01};
// The low five bits of the first byte are the NAL type: 0x65 gives 5, an IDR slice, while 0x41 in
// kP gives 1, a non-IDR slice.
const Bytes kIdr = {0x65, 0x88, 0x84, 0x21};
// The body starts with a clear top bit, so its first macroblock number is not 0: a further slice
// of a picture, where kIdr with 0x88 begins one.
const Bytes kIdr2 = {0x65, 0x11, 0x22};
const Bytes kP = {0x41, 0x9A, 0x02};
// H.265 NALs: two header bytes.
const Bytes kVps5 = {0x40, 0x01, 0x0C};
const Bytes kSps5 = {0x42, 0x01, 0x01};
const Bytes kPps5 = {0x44, 0x01, 0xC1};
// In H.265 the type sits in bits 1 to 6 of the first byte: 0x26 >> 1 is 19, an IDR picture.
const Bytes kIdr5 = {0x26, 0x01, 0xAF, 0x09};
const Bytes kTrail5 = {0x02, 0x01, 0xD0};
const Bytes kSei5 = {0x4E, 0x01, 0x05, 0x10, 0x20};

// FU-A of an H.264 NAL: indicator (NRI of the NAL, type 28), FU header.
Bytes FuA(const Bytes& nal, bool start, bool end, const Bytes& part) {
    // The NAL's own header byte is not sent but spread over these two. For kIdr (0x65) the
    // indicator is 0x60 | 28 = 0x7C, and the FU header is 0x85 at the start, 0x05 in the middle
    // and 0x45 at the end. part must therefore leave the header byte out.
    Bytes p = {static_cast<uint8_t>((nal[0] & 0xE0) | 28),
               static_cast<uint8_t>((start ? 0x80 : 0) | (end ? 0x40 : 0) | (nal[0] & 0x1F))};
    p.insert(p.end(), part.begin(), part.end());
    return p;
}
// H.265 FU: payload header type 49, FU header with the NAL type.
Bytes Fu5(const Bytes& nal, bool start, bool end, const Bytes& part) {
    unsigned type = (nal[0] >> 1) & 0x3F;
    // Only the type field is replaced; the other header bits stay. kIdr5 (0x26 0x01) becomes 0x62
    // 0x01 with FU header 0x93 at the start, since its type is 19 (0x13). Here part must leave out
    // both header bytes.
    Bytes p = {static_cast<uint8_t>((nal[0] & 0x81) | (49 << 1)), nal[1],
               static_cast<uint8_t>((start ? 0x80 : 0) | (end ? 0x40 : 0) | type)};
    p.insert(p.end(), part.begin(), part.end());
    return p;
}

// The version is the top two bits of the first byte, so 0x40 says 1 where RTP requires 2.
Bytes Version1(Bytes p) {
    p[0] = 0x40;
    return p;
}

// want has one entry per sink call, not per packet, and waitingAfter is what WaitingForKey() must
// return after the last packet.
struct Case {
    const char* name;
    bool h265;
    std::vector<Bytes> packets;
    std::vector<Bytes> want;
    bool waitingAfter;
};

}  // namespace

TEST(RtpVideoDepack, Table) {
    const Bytes idrBody(kIdr.begin() + 1, kIdr.end());
    const Bytes idr5Body(kIdr5.begin() + 2, kIdr5.end());
    // Parameter sets and SEI come out at once, while slices gather until the marker. In the gap
    // row number 5 is missing, so everything from 6 to 9 is dropped, even the IDR at 9, because no
    // SPS came before it; the SPS at 10 starts output again. In the row with a size past the
    // packet, 0x0040 claims 64 bytes where one is left, and the valid SPS ahead of it is lost too,
    // which is why the IDR that follows is refused. A fragment that is merely too short does not
    // count as a loss: the next IDR still comes out.
    Case cases[] = {
        {"single NALs", false,
         {Rtp(1, false, kSps), Rtp(2, false, kPps), Rtp(3, false, kSei), Rtp(4, true, kIdr), Rtp(5, true, kP)},
         {WithStartCode(kSps), WithStartCode(kPps), WithStartCode(kSei), WithStartCode(kIdr), WithStartCode(kP)},
         false},
        {"FU start, middle, end", false,
         {Rtp(1, false, kSps), Rtp(2, false, kPps), Rtp(3, false, FuA(kIdr, true, false, {idrBody[0]})),
          Rtp(4, false, FuA(kIdr, false, false, {idrBody[1]})), Rtp(5, true, FuA(kIdr, false, true, {idrBody[2]}))},
         {WithStartCode(kSps), WithStartCode(kPps), WithStartCode(kIdr)}, false},
        {"two slices make one picture", false,
         {Rtp(7, false, kSps), Rtp(8, false, kPps), Rtp(9, false, kIdr), Rtp(10, true, kIdr2)},
         {WithStartCode(kSps), WithStartCode(kPps), Cat({WithStartCode(kIdr), WithStartCode(kIdr2)})}, false},
        {"nothing before a parameter set", false, {Rtp(1, true, kIdr), Rtp(2, true, kP), Rtp(3, true, kP)}, {}, true},
        {"other pictures wait for the key picture", false,
         {Rtp(1, false, kSps), Rtp(2, false, kPps), Rtp(3, true, kP), Rtp(4, true, kP), Rtp(5, true, kIdr),
          Rtp(6, true, kP)},
         {WithStartCode(kSps), WithStartCode(kPps), WithStartCode(kIdr), WithStartCode(kP)}, false},
        {"a gap drops video until the next SPS and IDR", false,
         {Rtp(1, false, kSps), Rtp(2, false, kPps), Rtp(3, true, kIdr), Rtp(4, true, kP), Rtp(6, true, kP),
          Rtp(7, true, kP), Rtp(8, false, kPps), Rtp(9, true, kIdr), Rtp(10, false, kSps), Rtp(11, false, kPps),
          Rtp(12, true, kIdr)},
         {WithStartCode(kSps), WithStartCode(kPps), WithStartCode(kIdr), WithStartCode(kP), WithStartCode(kSps),
          WithStartCode(kPps), WithStartCode(kIdr)},
         false},
        {"a lost fragment drops the picture", false,
         {Rtp(1, false, kSps), Rtp(2, false, kPps), Rtp(3, false, FuA(kIdr, true, false, {1})),
          Rtp(5, true, FuA(kIdr, false, true, {2})), Rtp(6, true, kP)},
         {WithStartCode(kSps), WithStartCode(kPps)}, true},
        {"sequence wraps at 16 bits", false,
         {Rtp(65534, false, kSps), Rtp(65535, false, kPps), Rtp(0, true, kIdr), Rtp(1, true, kP)},
         {WithStartCode(kSps), WithStartCode(kPps), WithStartCode(kIdr), WithStartCode(kP)}, false},
        {"STAP-A is split", false,
         {Rtp(1, false, Aggregate({0x78}, {kSps, kPps, kSei})), Rtp(2, true, kIdr)},
         {WithStartCode(kSps), WithStartCode(kPps), WithStartCode(kSei), WithStartCode(kIdr)}, false},
        {"STAP-A with the key picture and the marker", false,
         {Rtp(1, true, Aggregate({0x78}, {kSps, kPps, kIdr}))},
         {WithStartCode(kSps), WithStartCode(kPps), WithStartCode(kIdr)}, false},
        {"STAP-A with a size past the packet is dropped", false,
         {Rtp(1, false, Cat({Aggregate({0x78}, {kSps}), {0x00, 0x40, 0x68}})), Rtp(2, true, kIdr)}, {}, true},
        {"FU-A too short is dropped", false,
         {Rtp(1, false, kSps), Rtp(2, false, kPps), Rtp(3, true, {0x7C}), Rtp(4, true, kIdr)},
         {WithStartCode(kSps), WithStartCode(kPps), WithStartCode(kIdr)}, false},
        {"middle fragment without a start", false,
         {Rtp(1, false, kSps), Rtp(2, false, kPps), Rtp(3, true, kIdr), Rtp(4, true, FuA(kP, false, true, {9}))},
         {WithStartCode(kSps), WithStartCode(kPps), WithStartCode(kIdr)}, true},
        {"other payload types and versions are dropped", false,
         {Rtp(1, false, kSps, 97), Version1(Rtp(1, false, kSps))},
         {}, true},
        {"H.265 single NALs", true,
         {Rtp(1, false, kVps5), Rtp(2, false, kSps5), Rtp(3, false, kPps5), Rtp(4, true, kIdr5),
          Rtp(5, true, kTrail5)},
         {WithStartCode(kVps5), WithStartCode(kSps5), WithStartCode(kPps5), WithStartCode(kIdr5),
          WithStartCode(kTrail5)},
         false},
        {"H.265 FU", true,
         {Rtp(1, false, kVps5), Rtp(2, false, Fu5(kIdr5, true, false, {idr5Body[0]})),
          Rtp(3, true, Fu5(kIdr5, false, true, {idr5Body[1]}))},
         {WithStartCode(kVps5), WithStartCode(kIdr5)}, false},
        {"H.265 AP is split", true,
         {Rtp(1, false, Aggregate({0x60, 0x01}, {kVps5, kSps5, kPps5})), Rtp(2, true, kIdr5)},
         {WithStartCode(kVps5), WithStartCode(kSps5), WithStartCode(kPps5), WithStartCode(kIdr5)}, false},
        {"fragmented SEI comes out whole and alone", true,
         {Rtp(1, false, kVps5), Rtp(2, false, Fu5(kSei5, true, false, {kSei5[2]})),
          Rtp(3, false, Fu5(kSei5, false, false, {kSei5[3]})), Rtp(4, false, Fu5(kSei5, false, true, {kSei5[4]})),
          Rtp(5, true, kIdr5)},
         {WithStartCode(kVps5), WithStartCode(kSei5), WithStartCode(kIdr5)}, false},
        {"H.265 FU too short is dropped", true,
         {Rtp(1, false, kVps5), Rtp(2, true, {0x62, 0x01}), Rtp(3, true, kIdr5)},
         {WithStartCode(kVps5), WithStartCode(kIdr5)}, false},
    };
    for (const Case& c : cases) {
        CRtpVideoDepack d;
        d.SetH265(c.h265);
        Collect sink;
        for (const Bytes& p : c.packets) d.Input(p.data(), p.size(), &sink);
        // The count must match before the loop below indexes sink.out by the size of want. A
        // mismatch ends the whole test, so later rows are not run.
        ASSERT_EQ(sink.out.size(), c.want.size()) << c.name;
        for (size_t i = 0; i < c.want.size(); ++i) EXPECT_EQ(sink.out[i].data, c.want[i]) << c.name << " #" << i;
        EXPECT_EQ(d.WaitingForKey(), c.waitingAfter) << c.name;
    }
}

TEST(RtpVideoDepack, StampIsTheHeaderBytesOfTheMarkerPacket) {
    CRtpVideoDepack d;
    Collect sink;
    Bytes idrBody(kIdr.begin() + 1, kIdr.end());
    // 16 is the 12-byte RTP header plus the four bytes of kSps. The temporary packet lives until
    // the end of the statement, long enough for the call.
    d.Input(Rtp(1, false, kSps, 96, 0x11, 0x22).data(), 16, &sink);
    Bytes a = Rtp(2, false, FuA(kIdr, true, false, {idrBody[0]}), 96, 0x33, 0x44);
    // The two fragments carry different stamps, so the checks show that the picture takes those of
    // the marker packet and not 0x33 and 0x44 from its start. Rtp() writes each word lowest byte
    // first, and the sink must see the same values again.
    Bytes b = Rtp(3, true, FuA(kIdr, false, true, {idrBody[1], idrBody[2]}), 96, 0xDEADBEEF, 0x01020304);
    d.Input(a.data(), a.size(), &sink);
    d.Input(b.data(), b.size(), &sink);
    ASSERT_EQ(sink.out.size(), 2u);
    EXPECT_EQ(sink.out[0].low, 0x11u);
    EXPECT_EQ(sink.out[0].high, 0x22u);
    EXPECT_EQ(sink.out[1].low, 0xDEADBEEFu);
    EXPECT_EQ(sink.out[1].high, 0x01020304u);
}

TEST(RtpVideoDepack, HeaderExtensionPaddingAndShortPackets) {
    RtpHeader h;
    // CSRC count 1, extension of one word, 2 bytes of padding.
    Bytes p = {0xB1, 0x60, 0x00, 0x05, 1, 2, 3, 4, 5, 6, 7, 8, 0xAA, 0xAA, 0xAA, 0xAA,
               0xBE, 0xDE, 0x00, 0x01, 9, 9, 9, 9, 0x65, 0x88, 0x00, 0x02};
    ASSERT_TRUE(RtpReadHeader(p.data(), p.size(), &h));
    // 12 fixed bytes, 4 for the CSRC, 4 for the extension header and 4 for its one word make 24.
    // Of the 28 bytes 4 remain, and the last one, 2, takes two off as padding.
    EXPECT_EQ(h.payloadOffset, 24u);
    EXPECT_EQ(h.payloadLength, 2u);
    EXPECT_EQ(h.sequence, 5);
    EXPECT_EQ(h.payloadType, 96u);
    // Every header whose stated parts pass the packet's end is refused.
    for (size_t n = 0; n < 26; ++n) EXPECT_FALSE(RtpReadHeader(p.data(), n, &h)) << n;
    // 0xA0 is version 2 with the padding bit set, and two bytes follow the fixed header. The
    // padding count includes itself, so 0 is invalid, and 3 exceeds those two bytes.
    Bytes pad = {0xA0, 0x60, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0x65, 0};
    EXPECT_FALSE(RtpReadHeader(pad.data(), pad.size(), &h));  // zero padding count
    pad.back() = 3;
    EXPECT_FALSE(RtpReadHeader(pad.data(), pad.size(), &h));  // more padding than payload
}

TEST(RtpVideoDepack, EndlessFragmentIsCapped) {
    CRtpVideoDepack d;
    Collect sink;
    uint16_t seq = 1;
    d.Input(Rtp(seq++, false, kSps).data(), 16, &sink);
    Bytes part(60000, 0x5A);
    Bytes start = Rtp(seq++, false, FuA(kIdr, true, false, part));
    d.Input(start.data(), start.size(), &sink);
    // The start fragment and these middle ones together always exceed kMaxFrame, whatever its
    // value, and none has the end bit or the marker. Sequence numbers run on without a gap, so the
    // size alone must make the depacketiser give up the picture and wait for a key again.
    for (size_t i = 0; i < CRtpVideoDepack::kMaxFrame / part.size() + 2; ++i) {
        Bytes mid = Rtp(seq++, false, FuA(kIdr, false, false, part));
        d.Input(mid.data(), mid.size(), &sink);
    }
    EXPECT_LE(d.Buffered(), CRtpVideoDepack::kMaxFrame);
    EXPECT_TRUE(d.WaitingForKey());
    EXPECT_EQ(sink.out.size(), 1u);  // only the SPS
}
