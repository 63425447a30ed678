// The three requests that need no session, against the simulated
// directory server's TCP and UDP sides.
#include <gtest/gtest.h>

#include <cstring>

#include "login/DirLogin.h"
#include "quorlin_api.h"
#include "tools/sim/SimDirServer.h"
#include "tools/sim/SimZip.h"

namespace {
// Runs the one-shot calls against a scripted server, then inspects the requests it recorded. Each
// test sets its script before the call, because the script makes the answer, and the call's return
// value shows which status came through. FieldAt reads a fixed-width text field out of a recorded
// body, giving a marker text when the body ends too early. The tests finish with DeleteDirLogin,
// so no login object is carried into the next one.
std::string FieldAt(const sim::Bytes& b, size_t at, size_t size) {
    if (b.size() < at + size) return "<short>";
    // Stops at the first zero or at the field's width, so a field filled to the last byte is still
    // read within its bounds.
    size_t n = 0;
    while (n < size && b[at + n]) ++n;
    return std::string(reinterpret_cast<const char*>(b.data() + at), n);
}
}  // namespace

TEST(OneShotRequests, CheckLoginAndCheckOnlineGiveTheReplyStatus) {
    sim::DirServer server;
    ASSERT_TRUE(server.ok());
    server.SetTcpScript([](const sim::Request& r) {
        sim::TcpAction a;
        // An answer carries the request's sub plus one. The status depends on the sub, 5 for 19
        // and 7 otherwise, so each result can be traced to its own exchange.
        a.bytes = sim::BlockReply(1, static_cast<uint16_t>(r.head.sub + 1), r.head.sub == 19 ? 5 : 7, 0, {});
        return a;
    });
    EXPECT_EQ(QUORLIN_CheckLogin(std::string(40, 'u').c_str(), "abc", "127.0.0.1", server.tcpPort()), 5);
    EXPECT_EQ(QUORLIN_CheckOnline(std::string(50, 't').c_str(), "127.0.0.1", server.tcpPort()), 7);
    auto reqs = server.TcpRequests();
    ASSERT_EQ(reqs.size(), 2u);

    const sim::Request& login = reqs[0];
    EXPECT_EQ(login.head.main, 1);
    EXPECT_EQ(login.head.sub, 19);
    EXPECT_EQ(login.head.session, "");
    ASSERT_EQ(login.body.size(), 420u);
    EXPECT_EQ(FieldAt(login.body, 0, 64), "V3.0.1.2 120109");
    EXPECT_EQ(FieldAt(login.body, 96, 32), std::string(31, 'u'));
    // The password travels as the 32 hex digits of its MD5, not as the text "abc".
    EXPECT_EQ(FieldAt(login.body, 128, 32), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(sim::GetU32(login.body.data() + 384), 1u);
    EXPECT_EQ(sim::GetU32(login.body.data() + 388), 0u);

    const sim::Request& online = reqs[1];
    EXPECT_EQ(online.head.sub, 21);
    ASSERT_EQ(online.body.size(), 40u);
    EXPECT_EQ(FieldAt(online.body, 0, 40), std::string(39, 't'));

    // No server: the exchange fails with 1.
    server.Stop();
    EXPECT_EQ(QUORLIN_CheckOnline("x", "127.0.0.1", server.tcpPort()), 1);
    DeleteDirLogin();
}

TEST(OneShotRequests, CheckLoginSendsTheDigestOfAnEmptyPasswordToo) {
    sim::DirServer server;
    ASSERT_TRUE(server.ok());
    server.SetTcpScript([](const sim::Request& r) {
        sim::TcpAction a;
        a.bytes = sim::BlockReply(1, static_cast<uint16_t>(r.head.sub + 1), 0, 0, {});
        return a;
    });
    EXPECT_EQ(QUORLIN_CheckLogin("bob", "", "127.0.0.1", server.tcpPort()), 0);
    auto reqs = server.TcpRequests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(FieldAt(reqs[0].body, 96, 32), "bob");
    // Reading 33 bytes instead of 32 also proves that the byte after the digits is zero; otherwise
    // a 33rd character would spoil the match.
    EXPECT_EQ(FieldAt(reqs[0].body, 128, 33), "d41d8cd98f00b204e9800998ecf8427e");
    DeleteDirLogin();
}

// A chunked, zipped answer as a server sends a list: an empty last chunk
// adds nothing, a chunk that is no zip fails the exchange.
TEST(OneShotRequests, CheckOnlineTakesAnEmptyLastChunkAndRefusesABrokenOne) {
    sim::DirServer server;
    ASSERT_TRUE(server.ok());
    const sim::Bytes list = sim::MakeZip1("a", sim::Bytes(3000, 'L'));
    sim::Bytes broken = sim::MakeZip1("a", sim::Bytes(3000, 'M'));
    // Half the file is gone, and with it the directory that a zip keeps at its end.
    broken.resize(broken.size() / 2);
    const struct {
        const char* name;
        std::vector<sim::Bytes> chunks;
        int result;
    } cases[] = {
        {"list, empty", {list, {}}, 6},
        {"list, broken zip", {list, broken}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The script captures a copy of the row, since cases is destroyed before the server that
        // holds the script.
        server.SetTcpScript([c](const sim::Request& r) {
            sim::TcpAction a;
            a.bytes = sim::ChunkedReply(1, static_cast<uint16_t>(r.head.sub + 1), 6, 0x41, c.chunks);
            return a;
        });
        EXPECT_EQ(QUORLIN_CheckOnline("user", "127.0.0.1", server.tcpPort()), c.result);
    }
    // One request for each call: the broken answer is not followed by a second try.
    EXPECT_EQ(server.TcpRequests().size(), 2u);
    DeleteDirLogin();
}

TEST(OneShotRequests, FreePresetGetReadsItsValueOnlyWhenTheAnswerHoldsIt) {
    sim::DirServer server;
    ASSERT_TRUE(server.ok());
    // The value is the first four bytes, little-endian, and bytes after it are ignored: {42, 0, 0,
    // 0, 9, 9} gives 42. A short body still returns 0, so only the untouched 99 shows that no
    // value came.
    struct Case {
        uint8_t status;
        sim::Bytes body;
        int expected;  // result after the call, from 99
        int ret;
        sim::Sender from = sim::Sender::Self;
    } cases[] = {
        {0, {42, 0, 0, 0, 9, 9}, 42, 0},
        {0, {1, 2}, 99, 0},       // too short to hold the value
        {3, {42, 0, 0, 0}, 99, 3},  // a failure status leaves it
        {0, {43, 0, 0, 0}, 43, 0, sim::Sender::OtherPort},  // the server's second socket
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.status));
        server.SetUdpScript([c](const sim::Request&) {
            sim::UdpAction a;
            a.status = c.status;
            a.body = c.body;
            a.from = c.from;
            return a;
        });
        // Set again for every row, so that a value left by the row before cannot pass for a new
        // one.
        int result = 99;
        EXPECT_EQ(QUORLIN_FreePresetGet("DEV-0001", 0x0A0B0C0D, "127.0.0.1", server.udpPort(), &result), c.ret);
        EXPECT_EQ(result, c.expected);
    }
    auto reqs = server.UdpRequests();
    ASSERT_EQ(reqs.size(), 4u);
    EXPECT_EQ(reqs[0].head.main, 2);
    EXPECT_EQ(reqs[0].head.sub, 48);
    ASSERT_EQ(reqs[0].body.size(), 36u);
    EXPECT_EQ(FieldAt(reqs[0].body, 0, 32), "DEV-0001");
    EXPECT_EQ(sim::GetU32(reqs[0].body.data() + 32), 0x0A0B0C0Du);
    // The cast keeps the difference right across the 16-bit wrap: from 65535 to 0 it is still 1.
    EXPECT_EQ(static_cast<uint16_t>(reqs[1].head.seq - reqs[0].head.seq), 1);
    DeleteDirLogin();
}
