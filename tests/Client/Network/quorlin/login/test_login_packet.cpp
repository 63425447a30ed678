// The login channel's codec against the simulator's own reading of the
// wire tables.
#include <gtest/gtest.h>

#include <cstring>

#include "login/LoginPacket.h"
#include "net/CmdHeader.h"
#include "tools/sim/SimDirLogin.h"

// Checks the login packets by letting two separate codecs meet: requests built by the library are
// decoded by the simulator, and replies encoded by the simulator are parsed by the library. A
// wrong offset, width or byte order on one side then shows up as a mismatch. The reply tests also
// cut a well-formed reply and patch its header to find which lengths the parser takes.
TEST(LoginPacket, RequestAsTheServerReadsIt) {
    uint8_t req[kLoginRequestSize];
    // A byte the builder skipped would keep 0xEE instead of passing for a zero it had written.
    std::memset(req, 0xEE, sizeof req);
    const std::string longUser(40, 'u');
    const std::string longPassword(300, 'p');
    BuildLoginRequest(req, "SESSION-TEXT", 513, "company", longUser.c_str(), longPassword.c_str(), 7, true);
    sim::LoginRequest r;
    ASSERT_TRUE(sim::DecodeLoginRequest(req, sizeof req, &r));
    EXPECT_TRUE(r.wellFormed);
    EXPECT_EQ(r.version, "V3.0.1.2 120109");
    EXPECT_EQ(r.company, "company");
    // 40 characters go in and 31 come back, the rest being cut; likewise the password goes from
    // 300 to 255.
    EXPECT_EQ(r.user, std::string(31, 'u'));
    EXPECT_EQ(r.password, std::string(255, 'p'));
    EXPECT_EQ(r.option, 7u);
    EXPECT_EQ(r.version2, 1u);
    EXPECT_EQ(r.constant, 0x13413A5u);
    EXPECT_TRUE(r.tailZero);
    sim::Cmd c;
    ASSERT_TRUE(sim::DecodeCmd(req, sizeof req, &c));
    // 513 is 0x0201, so swapped bytes would read as 258.
    EXPECT_EQ(c.seq, 513);
    EXPECT_EQ(c.session, "SESSION-TEXT");
    EXPECT_EQ(c.total, 468u);
}

TEST(LoginPacket, ReplyFormsAndLengths) {
    sim::Cmd req;
    sim::LoginReply ok;
    ok.session = std::string(45, 's');  // longer than the field: 39 kept
    ok.server.client1 = "192.0.2.7";
    ok.server.port = 6605;
    ok.server.version = 2;
    const sim::Bytes full = sim::EncodeLoginReply(req, ok);
    ASSERT_EQ(full.size(), kLoginReplySize);

    LoginReplyInfo info;
    ASSERT_TRUE(ParseLoginReply(full.data(), full.size(), &info));
    EXPECT_EQ(info.status, 0);
    EXPECT_EQ(std::string(info.session), std::string(39, 's'));
    EXPECT_EQ(GetRecordPort(info.server), 6605);
    EXPECT_EQ(GetRecordServerVersion(info.server), 2);
    EXPECT_FALSE(info.extended);

    // A bare header is enough for status 1, while statuses 0 and 8 are refused when the record
    // behind it is missing or cut. The total must equal the datagram's size: 300 and 290 both fail
    // against 296.
    struct Case {
        const char* what;
        size_t keep;     // bytes of the datagram
        int64_t total;   // total length field (-1: the datagram's size)
        uint8_t status;
        bool accepted;
    } cases[] = {
        {"header only", 47, -1, 1, false},
        {"status 1, header", 48, -1, 1, true},
        {"success, header", 48, -1, 0, false},
        {"redirect, short", 295, -1, 8, false},
        {"success, full", 296, -1, 0, true},
        {"total above the datagram", 296, 300, 0, false},
        {"total below the datagram", 296, 290, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::Bytes b(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(std::min(c.keep, full.size())));
        const uint32_t total = c.total < 0 ? static_cast<uint32_t>(b.size()) : static_cast<uint32_t>(c.total);
        // The 47-byte row is too short to patch and keeps the bytes of the full reply.
        if (b.size() >= 48) {
            b[4] = c.status;
            // Little-endian: 300 is 0x12C, so b[8] gets 0x2C and b[9] gets 0x01.
            for (int i = 0; i < 4; ++i) b[8 + i] = static_cast<uint8_t>(total >> (8 * i));
        }
        LoginReplyInfo out;
        EXPECT_EQ(ParseLoginReply(b.data(), b.size(), &out), c.accepted);
    }
}

TEST(LoginPacket, ExtendedReplyOnlyAtItsFullLength) {
    sim::Cmd req;
    sim::LoginReply r;
    r.session = "S";
    r.extended = true;
    r.ext.gateway.client1 = "10.0.0.9";
    r.ext.gateway.secondPort = 7001;
    r.ext.workMode = 0x01020304;
    r.ext.dispatch = 1;
    r.ext.passwordState = 1;
    const sim::Bytes ext = sim::EncodeLoginReply(req, r);
    ASSERT_EQ(ext.size(), kLoginReplyExtSize);
    LoginReplyInfo info;
    ASSERT_TRUE(ParseLoginReply(ext.data(), ext.size(), &info));
    EXPECT_TRUE(info.extended);
    EXPECT_EQ(GetRecordClientIP(info.gateway), "10.0.0.9");
    EXPECT_EQ(GetRecordSecondPort(info.gateway), 7001);
    EXPECT_EQ(info.workMode, 0x01020304u);
    EXPECT_EQ(info.dispatch, 1u);
    EXPECT_EQ(info.passwordState, 1);

    // One byte short of the extension: the basic form only.
    sim::Bytes cut(ext.begin(), ext.end() - 1);
    // The total has to follow the cut, or the reply would be refused for its length and never
    // reach the basic form.
    cut[8] = static_cast<uint8_t>(cut.size());
    cut[9] = static_cast<uint8_t>(cut.size() >> 8);
    // info still has extended set from the parse above, so the parser has to clear it.
    ASSERT_TRUE(ParseLoginReply(cut.data(), cut.size(), &info));
    EXPECT_FALSE(info.extended);
}

TEST(LoginPacket, ServerAnswerKeepsTheHeaderButSubAndLength) {
    sim::Cmd push;
    push.seq = 0xBEEF;
    push.status = 9;
    push.main = 1;
    push.sub = 15;
    push.total = 48;
    push.session = std::string(32, 'k');  // a full field without terminator
    push.byte44 = 0x44;
    push.flags = 0x46;
    const sim::Bytes in = sim::EncodeCmd(push);
    uint8_t out[48];
    BuildServerAnswer(in.data(), 16, out);
    sim::Cmd a;
    ASSERT_TRUE(sim::DecodeCmd(out, sizeof out, &a));
    EXPECT_EQ(a.sub, 16);
    EXPECT_EQ(a.total, 48u);
    for (size_t i = 0; i < 48; ++i) {
        // Bytes 6 and 7 hold the sub, 8 to 11 the total; everything else must be copied unchanged,
        // the unterminated session included.
        if (i == 6 || i == 7 || (i >= 8 && i < 12)) continue;
        EXPECT_EQ(out[i], in[i]) << i;
    }
}
