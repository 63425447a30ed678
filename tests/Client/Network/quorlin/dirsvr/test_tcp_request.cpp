/*
 * Tests how a directory server's TCP reply is put together and how the request calls use it. The
 * first half feeds built replies straight into CTcpReplyAssembler, cut at chosen points, so no
 * result may depend on how the bytes arrive. The second half runs TcpRequest and the by-name calls
 * over loopback against a simulated server, reusing the same good replies, and checks the output
 * values on success and failure.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "dirsvr/TcpRequest.h"
#include "net/SockHelper.h"
#include "tools/sim/SimCodec.h"
#include "tools/sim/SimDirServer.h"
#include "tools/sim/SimNet.h"
#include "tools/sim/SimZip.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint8_t kMain = 0x11;
// A reply is recognised by its own sub number, here one above the request's.
constexpr uint16_t kSub = 0x0222, kReplySub = 0x0223;

Bytes Pattern(size_t n, uint8_t seed) {
    Bytes b(n);
    // The i >> 5 term keeps the pattern from repeating every 256 bytes, and the seed sets chunks
    // apart, so swapped or shifted pieces are noticed.
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed * 13 + i * 7 + (i >> 5));
    return b;
}
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// What is left of an assembler after the last feed; data is filled only when the reply was
// completed.
struct Outcome {
    int state;
    bool header;
    uint8_t status;
    Bytes data;
};

// Feeds the reply cut at the given points.
Outcome Assemble(const Bytes& reply, std::vector<size_t> cuts, size_t max = kMaxDirReplyBytes) {
    CTcpReplyAssembler a(kMain, kReplySub, max);
    size_t at = 0;
    // The end of the reply is added as the last cut so the remainder is fed too. Cuts have to be
    // in ascending order, since each piece runs from the previous cut to this one.
    cuts.push_back(reply.size());
    for (size_t c : cuts) {
        a.Feed(reply.data() + at, c - at);
        at = c;
    }
    Outcome o{a.State(), a.HeaderAccepted(), a.Status(), {}};
    // The output is taken only from a finished reply. The buffer then belongs to the caller, who
    // releases it with free.
    if (o.state == CTcpReplyAssembler::kDone) {
        size_t len = 0;
        uint8_t* out = a.TakeOutput(&len);
        EXPECT_NE(nullptr, out);
        o.data.assign(out, out + len);
        std::free(out);
    }
    return o;
}

struct ReplyCase {
    const char* name;
    Bytes reply;
    Bytes want;
};

// Replies that must succeed, all with status 5. The flag byte has 0x01 on the zipped cases and
// 0x40, 0x80 or both on the chunked ones, so 0xC1 is zipped and chunked. Each chunk is a zip of
// its own, and empty chunks add nothing. Other tests pick cases by index, so the order matters.
std::vector<ReplyCase> GoodReplies() {
    const Bytes p100 = Pattern(100, 1), p5000 = Pattern(5000, 2);
    const Bytes c1 = Pattern(30, 3), c2 = Pattern(1, 4), c3 = Pattern(50, 5);
    const Bytes z1 = Pattern(700, 6), z2 = Pattern(10, 7), z3 = Pattern(300, 8);
    return {
        {"one block", sim::BlockReply(kMain, kReplySub, 5, 0x00, p100), p100},
        {"empty block", sim::BlockReply(kMain, kReplySub, 5, 0x00, {}), {}},
        {"three chunks", sim::ChunkedReply(kMain, kReplySub, 5, 0x40, {c1, c2, c3}), Cat({c1, c2, c3})},
        {"chunk of zero bytes", sim::ChunkedReply(kMain, kReplySub, 5, 0x80, {c1, {}, c3}), Cat({c1, c3})},
        {"zipped block", sim::BlockReply(kMain, kReplySub, 5, 0x01, sim::MakeZip1("a", p5000)), p5000},
        {"zipped chunks",
         sim::ChunkedReply(kMain, kReplySub, 5, 0xC1, {sim::MakeZip1("a", z1), sim::MakeZip1("a", z2), sim::MakeZip1("a", z3)}),
         Cat({z1, z2, z3})},
        {"zipped chunks, the last one empty", sim::ChunkedReply(kMain, kReplySub, 5, 0x41, {sim::MakeZip1("a", z1), {}}), z1},
        {"zipped chunks, an empty one first", sim::ChunkedReply(kMain, kReplySub, 5, 0x41, {{}, sim::MakeZip1("a", z2)}), z2},
    };
}

TEST(TcpReply, EverySplitGivesTheSameRecords) {
    for (const ReplyCase& c : GoodReplies()) {
        // The uncut reply comes first, so a failure there is not mistaken for a splitting problem.
        Outcome whole = Assemble(c.reply, {});
        ASSERT_EQ(CTcpReplyAssembler::kDone, whole.state) << c.name;
        EXPECT_EQ(5, whole.status) << c.name;
        EXPECT_EQ(c.want, whole.data) << c.name;
        // Each cut leaves at least one byte on both sides and together they pass through the
        // header, the chunk headers, the zip data and the last byte.
        for (size_t i = 1; i < c.reply.size(); ++i) {
            Outcome o = Assemble(c.reply, {i});
            ASSERT_EQ(CTcpReplyAssembler::kDone, o.state) << c.name << " cut at " << i;
            ASSERT_EQ(c.want, o.data) << c.name << " cut at " << i;
        }
    }
    // Two cuts anywhere in the chunked case, chunk headers split included.
    const ReplyCase c = GoodReplies()[2];
    for (size_t i = 1; i < c.reply.size(); ++i)
        for (size_t j = i; j < c.reply.size(); ++j) {
            Outcome o = Assemble(c.reply, {i, j});
            ASSERT_EQ(c.want, o.data) << i << "," << j;
        }
    // Byte by byte.
    std::vector<size_t> every;
    for (size_t i = 1; i < c.reply.size(); ++i) every.push_back(i);
    EXPECT_EQ(c.want, Assemble(c.reply, every).data);
}

TEST(TcpReply, BadRepliesFail) {
    sim::Cmd wrongMain;
    // Each bad header differs from a good one in a single field, so the refusal can only come from
    // that field.
    wrongMain.main = kMain + 1;
    wrongMain.sub = kReplySub;
    sim::Cmd wrongSub;
    wrongSub.main = kMain;
    wrongSub.sub = kSub;
    sim::Cmd shortTotal;
    shortTotal.main = kMain;
    shortTotal.sub = kReplySub;
    // One below the 48 bytes that the header itself takes.
    shortTotal.total = 47;
    // Main and sub numbers are right in this copy, so the header is accepted and the size check
    // has to refuse it from the declared total alone, before any body arrives.
    sim::Cmd hugeTotal = shortTotal;
    hugeTotal.total = 0xFFFFFFFF;
    hugeTotal.status = 3;
    sim::ZipEntry bomb;
    bomb.name = "a";
    bomb.data = Bytes(1000, 0);
    // The entry claims 3 GiB while holding 1000 bytes, so it has to be refused by its declared
    // size.
    bomb.declaredSize = 3ll << 30;
    Bytes corrupt = sim::MakeZip1("a", Pattern(5000, 9));
    // A zip keeps its directory at the end, so cutting off the last 30 bytes breaks the archive.
    corrupt.resize(corrupt.size() - 30);
    const struct {
        const char* name;
        Bytes reply;
        bool header;
        // The limit applies to the collected output: two chunks of 60 exceed 100, and two zips of
        // 600 bytes each exceed 1000 after inflating, although either one alone would fit.
        size_t max;
    } cases[] = {
        {"wrong main", sim::EncodeCmdPacket(wrongMain, Bytes(10, 1)), false, kMaxDirReplyBytes},
        {"wrong sub", sim::EncodeCmdPacket(wrongSub, Bytes(10, 1)), false, kMaxDirReplyBytes},
        {"total under 48", sim::EncodeCmd(shortTotal), false, kMaxDirReplyBytes},
        {"block over the limit (header only)", sim::EncodeCmd(hugeTotal), true, kMaxDirReplyBytes},
        {"block over a small limit", sim::BlockReply(kMain, kReplySub, 3, 0, Bytes(1001, 1)), true, 1000},
        {"chunks over the limit", sim::ChunkedReply(kMain, kReplySub, 3, 0x40, {Bytes(60, 1), Bytes(60, 2)}), true, 100},
        {"corrupt zipped block", sim::BlockReply(kMain, kReplySub, 3, 0x01, corrupt), true, kMaxDirReplyBytes},
        {"zipped block without entry a", sim::BlockReply(kMain, kReplySub, 3, 0x01, sim::MakeZip1("b", Bytes(5, 1))), true,
         kMaxDirReplyBytes},
        {"zip bomb chunk", sim::ChunkedReply(kMain, kReplySub, 3, 0x41, {sim::MakeZip({bomb})}), true, kMaxDirReplyBytes},
        {"zipped list, then a broken zip",
         sim::ChunkedReply(kMain, kReplySub, 3, 0x41, {sim::MakeZip1("a", Pattern(700, 6)), corrupt}), true, kMaxDirReplyBytes},
        {"zipped chunks inflating past the limit",
         sim::ChunkedReply(kMain, kReplySub, 3, 0x41, {sim::MakeZip1("a", Bytes(600, 1)), sim::MakeZip1("a", Bytes(600, 2))}),
         true, 1000},
    };
    for (const auto& c : cases) {
        Outcome o = Assemble(c.reply, {}, c.max);
        EXPECT_EQ(CTcpReplyAssembler::kFailed, o.state) << c.name;
        EXPECT_EQ(c.header, o.header) << c.name;
        // The status is meaningful only once the header was accepted; each such case was built
        // with status 3.
        if (c.header) {
            EXPECT_EQ(3, o.status) << c.name;
        }
    }
}

TEST(TcpReply, IncompleteRepliesWaitAndExtraBytesAreIgnored) {
    const ReplyCase chunks = GoodReplies()[2];
    // With only the last byte missing the reply must keep waiting, neither done nor failed.
    Bytes cut(chunks.reply.begin(), chunks.reply.end() - 1);
    EXPECT_EQ(CTcpReplyAssembler::kNeedMore, Assemble(cut, {}).state);
    // 5 bytes of a chunk header at the end of a receive are completed by the next.
    const size_t chunk2 = 48 + 8 + 30;
    // The second chunk's header starts at 48 + 8 + 30 = 86, so this cut at 91 leaves 5 of its 8
    // bytes in the first piece.
    Outcome split = Assemble(chunks.reply, {chunk2 + 5});
    EXPECT_EQ(chunks.want, split.data);
    // A chunk count of 0 never completes: the reply fails at its first chunk.
    Bytes zero = sim::ChunkedReply(kMain, kReplySub, 0, 0x40, {Bytes(5, 1), Bytes(5, 2)}, 0);
    EXPECT_EQ(CTcpReplyAssembler::kFailed, Assemble(zero, {}).state);
    // Bytes behind the end of a reply change nothing.
    Bytes extra = Cat({GoodReplies()[0].reply, Bytes(20, 0xEE)});
    EXPECT_EQ(GoodReplies()[0].want, Assemble(extra, {}).data);
}

// A peer that goes on sending empty chunks whose count can never be reached
// must not keep the exchange reading: the first such chunk header ends it.
TEST(TcpReply, ChunkCountThatCannotCompleteFails) {
    const size_t kChunk = 8;
    // Count 0 on every chunk, many empty chunks behind the header.
    Bytes endless = sim::ChunkedReply(kMain, kReplySub, 3, 0x40, std::vector<Bytes>(2000), 0);
    // The cuts fall after 500 and 1500 empty chunks, so bytes keep arriving after the failure and
    // must not change the state.
    Outcome o = Assemble(endless, {48 + kChunk * 500, 48 + kChunk * 1500});
    EXPECT_TRUE(o.header);
    EXPECT_EQ(CTcpReplyAssembler::kFailed, o.state);
    // A count lowered below the chunks already taken: 3, 3, then 2.
    Bytes lowered = sim::ChunkedReply(kMain, kReplySub, 3, 0x40, {Bytes(4, 1), Bytes(4, 2), Bytes(4, 3), Bytes(4, 4)}, 3);
    // The third chunk starts at 48 + 2 * (8 + 4) = 72. Its count sits in the first bytes, low byte
    // first, and the cut at 75 falls inside that header.
    const size_t third = 48 + 2 * (kChunk + 4);
    lowered[third] = 2;
    lowered[third + 1] = 0;
    EXPECT_EQ(CTcpReplyAssembler::kFailed, Assemble(lowered, {third + 3}).state);
    // The same reply with its counts intact still completes after three.
    lowered[third] = 3;
    Outcome good = Assemble(lowered, {third + 3});
    EXPECT_EQ(CTcpReplyAssembler::kDone, good.state);
    // A fourth chunk is still in the reply, but the count of 3 ends it earlier and the rest is
    // ignored.
    EXPECT_EQ(Cat({Bytes(4, 1), Bytes(4, 2), Bytes(4, 3)}), good.data);
}

// Over loopback against the simulated directory server.
class TcpRequestSim : public ::testing::Test {
protected:
    sim::DirServer server;
    struct Result {
        int rc;
        uint8_t status;
        Bytes data;
        // Tells a successful empty reply, which has a buffer of length 0, from a failure, which
        // has none.
        bool null;
    };
    Result Run(const sim::TcpAction& action, uint32_t recvMs = 3000, const std::string& body = "request-body",
               uint16_t seq = 0x0102) {
        // The script holds its own copy of the action, because the server answers from outside
        // this call.
        server.SetTcpScript([action](const sim::Request&) { return action; });
        SOCKET s;
        sockaddr_in sa = SockAddrV4(htonl(INADDR_LOOPBACK), server.tcpPort());
        EXPECT_EQ(0, ConnectTcpTimeout(&s, &sa, 2000));
        // The start values are ones a correct call would not leave by chance: a status still at
        // 0xEE means that no header was accepted.
        Result r{-1, 0xEE, {}, true};
        // A non-null start value proves that a failed call sets the pointer to null itself.
        uint8_t* reply = reinterpret_cast<uint8_t*>(1);
        int len = -1;
        r.rc = TcpRequest(s, "the-session", kMain, kSub, seq, body.data(), static_cast<int>(body.size()), kReplySub,
                          &r.status, &reply, &len, 2000, recvMs);
        r.null = reply == nullptr;
        if (reply) {
            r.data.assign(reply, reply + len);
            // The reply buffer is handed over to the caller, while the socket stays the caller's
            // throughout and is closed below.
            std::free(reply);
        } else {
            EXPECT_EQ(0, len);
        }
        CloseSock(s);
        return r;
    }
};

TEST_F(TcpRequestSim, RepliesInPiecesAndTheRequestSent) {
    for (const ReplyCase& c : GoodReplies()) {
        sim::TcpAction a;
        a.bytes = c.reply;
        // The first two pieces split the 48-byte header after one byte, and the next two split the
        // 8-byte header of a first chunk into 3 and 5.
        a.pieces = {1, 47, 3, 5, 8, 1};
        a.pieceDelayMs = 5;
        Result r = Run(a);
        EXPECT_EQ(0, r.rc) << c.name;
        EXPECT_EQ(5, r.status) << c.name;
        EXPECT_EQ(c.want, r.data) << c.name;
        // This holds for the empty block as well: success always gives a buffer.
        EXPECT_FALSE(r.null) << c.name;
    }
    auto reqs = server.TcpRequests();
    ASSERT_FALSE(reqs.empty());
    const sim::Request& q = reqs.back();
    EXPECT_EQ(kMain, q.head.main);
    EXPECT_EQ(kSub, q.head.sub);
    EXPECT_EQ(0x0102, q.head.seq);
    // The total counts the header and the 12 characters of the body.
    EXPECT_EQ(48u + 12u, q.head.total);
    EXPECT_EQ(0x08, q.head.flags);
    EXPECT_EQ("the-session", q.head.session);
    EXPECT_EQ("request-body", std::string(q.body.begin(), q.body.end()));
}

TEST_F(TcpRequestSim, TruncatedSilentAndNeverCompleteFail) {
    const Bytes chunked = GoodReplies()[2].reply;
    sim::TcpAction closedEarly;
    closedEarly.bytes = chunked;
    // The whole header gets through, so the status 5 is known although the reply never completes.
    closedEarly.closeAfter = chunked.size() - 3;
    sim::TcpAction headerOnly;
    headerOnly.bytes = chunked;
    // Only 30 of the header's 48 bytes arrive, so the status is left as it was.
    headerOnly.closeAfter = 30;
    sim::TcpAction silent;
    silent.kind = sim::TcpAction::Silent;
    sim::TcpAction closed;
    closed.kind = sim::TcpAction::Close;
    sim::TcpAction countZero;
    countZero.bytes = sim::ChunkedReply(kMain, kReplySub, 4, 0x40, {Bytes(5, 1)}, 0);
    sim::TcpAction corrupt;
    // Marked as zipped, but the bytes are only a pattern and no archive.
    corrupt.bytes = sim::BlockReply(kMain, kReplySub, 4, 0x01, Pattern(200, 1));
    const struct {
        const char* name;
        sim::TcpAction action;
        uint8_t status;
    } cases[] = {
        {"closed early", closedEarly, 5},
        {"closed inside the header", headerOnly, 0xEE},
        {"silent", silent, 0xEE},
        {"closed without reply", closed, 0xEE},
        {"chunk count 0", countZero, 4},
        {"unzip failure", corrupt, 4},
    };
    for (const auto& c : cases) {
        // A receive limit of 300 ms keeps the silent case short.
        Result r = Run(c.action, 300);
        EXPECT_EQ(1, r.rc) << c.name;
        EXPECT_TRUE(r.null) << c.name;
        EXPECT_EQ(c.status, r.status) << c.name;
    }
}

// Stands in for name lookup so the test needs no DNS: one known name gives loopback in network
// byte order with result 0, and any other name fails with 1.
int Resolve(const char* name, uint32_t* out, void*) {
    if (std::strcmp(name, "dir.test") != 0) return 1;
    *out = htonl(INADDR_LOOPBACK);
    return 0;
}

TEST_F(TcpRequestSim, ByNameAndUdpByName) {
    SetResolverHook(&Resolve, nullptr);
    sim::TcpAction a;
    a.bytes = GoodReplies()[0].reply;
    server.SetTcpScript([a](const sim::Request&) { return a; });
    uint8_t status = 0;
    uint8_t* reply = nullptr;
    int len = 0;
    EXPECT_EQ(0, TcpRequestByName("s", kMain, kSub, nullptr, 0, kReplySub, &status, &reply, &len, "dir.test",
                                  server.tcpPort()));
    EXPECT_EQ(GoodReplies()[0].want, Bytes(reply, reply + len));
    std::free(reply);
    auto reqs = server.TcpRequests();
    ASSERT_EQ(1u, reqs.size());
    // The by-name call takes no sequence number and sends 0; with a null body the total is the
    // bare header.
    EXPECT_EQ(0, reqs[0].head.seq);
    EXPECT_EQ(48u, reqs[0].head.total);

    sim::RefusingPort refusing;
    // Set to a non-null value again, to see that a refused connection also clears the reply.
    reply = reinterpret_cast<uint8_t*>(1);
    EXPECT_EQ(1, TcpRequestByName("s", kMain, kSub, nullptr, 0, kReplySub, &status, &reply, &len, "dir.test",
                                  refusing.port()));
    EXPECT_EQ(nullptr, reply);
    EXPECT_EQ(1, TcpRequestByName("s", kMain, kSub, nullptr, 0, kReplySub, &status, &reply, &len, "unknown.test",
                                  server.tcpPort()));

    // The UDP call goes out as 3/4 with sequence number 9 and a 2-byte body, and accepts a reply
    // with sub number 5.
    EXPECT_EQ(0, UdpRequestByName("s", 3, 4, 9, "xy", 2, 5, &status, &reply, &len, "dir.test", server.udpPort()));
    std::free(reply);
    EXPECT_EQ(1u, server.UdpRequests().size());

    SOCKET u;
    ASSERT_EQ(0, CreateUdpSock(&u));
    // The result is the number of bytes sent, here one bare header.
    EXPECT_EQ(48, SendToByName(u, sim::EncodeCmd(sim::Cmd{}).data(), 48, "dir.test", server.udpPort(), 200));
    uint8_t buf[2920];
    ASSERT_GT(WaitSock(u, 0, 2000), 0);
    sockaddr_in from{};
    EXPECT_EQ(48, RecvFromRaw(u, buf, sizeof buf, &from));
    EXPECT_EQ(htons(server.udpPort()), from.sin_port);
    // Zero and negative results both pass: an unknown name only has to send nothing.
    EXPECT_EQ(0, SendToByName(u, buf, 48, "unknown.test", server.udpPort(), 200) > 0 ? 1 : 0);
    CloseSock(u);
    // The hook is process-wide, so it is removed before other tests resolve names.
    SetResolverHook(nullptr, nullptr);
}

TEST(TcpRequestHelpers, ReplaceCharAndConnReset) {
    const struct {
        const char* in;
        char from, to;
        const char* want;
    } cases[] = {
        {"C:\\rec\\ch1\\a.264", '\\', '/', "C:/rec/ch1/a.264"},
        {"a/b/c", '/', '/', "a/b/c"},
        {"", 'x', 'y', ""},
        {"xxx", 'x', 'y', "yyy"},
    };
    for (const auto& c : cases) {
        std::string s = c.in;
        // The replacement happens in place, so the string keeps its length and needs writable
        // storage.
        ReplaceChar(s.data(), c.from, c.to);
        EXPECT_EQ(c.want, s);
    }
    // A null string must simply be left alone.
    ReplaceChar(nullptr, 'a', 'b');
    // errno is set by hand because the result depends on it when the socket is invalid: a
    // connection reset gives 0, another error such as EAGAIN gives 1.
    errno = ECONNRESET;
    EXPECT_EQ(0, DisableUdpConnReset(INVALID_SOCKET));
    errno = EAGAIN;
    EXPECT_EQ(1, DisableUdpConnReset(INVALID_SOCKET));
}

}  // namespace
