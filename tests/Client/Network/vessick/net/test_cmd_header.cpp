/*
 * Checks the 48-byte command header that the production code writes and reads, first against fixed
 * bytes and then against the simulator's codec. Numbers wider than a byte are stored low byte
 * first: sequence at bytes 2-3, sub command at 6-7, total length at 8-11. The main command is at
 * byte 5, the session text starts at 12 and the flags are at 46. The writers fill a buffer owned
 * by the caller, so the starting fill matters: 0 for comparing whole headers, 0xEE or 0xFF for
 * seeing which bytes stay untouched.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "net/CmdHeader.h"
#include "tools/sim/SimCodec.h"

namespace {

std::vector<uint8_t> Bytes48(uint8_t fill) { return std::vector<uint8_t>(48, fill); }

// Worked out by hand from the header table.
TEST(CmdHeader, GoldenBytes) {
    auto h = Bytes48(0);
    WriteCmdHeader(h.data(), 0x11, 0x0203, 76, "AB", 0x1234);
    std::vector<uint8_t> want(48, 0);
    const uint8_t head[] = {0x23, 0x08, 0x34, 0x12, 0x00, 0x11, 0x03, 0x02, 0x4C, 0x00, 0x00, 0x00, 'A', 'B'};
    std::memcpy(want.data(), head, sizeof head);
    EXPECT_EQ(h, want);

    auto t = Bytes48(0);
    // The total 0x00010030 needs more than 16 bits and goes out as 30 00 01 00, so a writer that
    // cut it to two bytes would fail here.
    WriteCmdHeaderTcp(t.data(), 0x02, 0x0100, 0x00010030, nullptr, 0);
    std::vector<uint8_t> wantTcp(48, 0);
    const uint8_t headTcp[] = {0x23, 0x08, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01, 0x30, 0x00, 0x01, 0x00};
    std::memcpy(wantTcp.data(), headTcp, sizeof headTcp);
    // The TCP writer also sets bit 3 of the flags byte; the plain writer above leaves that byte at
    // 0.
    wantTcp[46] = 0x08;
    EXPECT_EQ(t, wantTcp);
}

TEST(CmdHeader, SessionLimitsAndUntouchedBytes) {
    // 40 characters: the first 32 go in, byte 44 becomes 0, 45-47 stay.
    auto h = Bytes48(0xEE);
    const char* s40 = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
    WriteCmdHeader(h.data(), 1, 2, 48, s40, 0);
    EXPECT_EQ(0, std::memcmp(h.data() + 12, s40, 32));
    EXPECT_EQ(0, h[44]);
    EXPECT_EQ(0xEE, h[45]);
    EXPECT_EQ(0xEE, h[46]);
    EXPECT_EQ(0xEE, h[47]);

    // A short session is zero-padded up to byte 44.
    auto p = Bytes48(0xEE);
    WriteCmdHeader(p.data(), 1, 2, 48, "xy", 0);
    for (int i = 14; i <= 44; ++i) EXPECT_EQ(0, p[i]) << i;

    // A null session writes byte 12 only.
    auto n = Bytes48(0xEE);
    WriteCmdHeader(n.data(), 1, 2, 48, nullptr, 0);
    EXPECT_EQ(0, n[12]);
    for (int i = 13; i <= 47; ++i) EXPECT_EQ(0xEE, n[i]) << i;

    // TCP: bits 4-5 cleared, bit 3 set, the others kept.
    auto t = Bytes48(0xFF);
    WriteCmdHeaderTcp(t.data(), 1, 2, 48, "s", 0);
    // 0xFF with bits 4-5 (0x30) cleared is 0xCF; bit 3 was already set in the fill.
    EXPECT_EQ(0xCF, t[46]);
}

TEST(CmdHeader, WriterAgreesWithSimCodec) {
    // The rows cover the lowest values, the highest values with a session of exactly 32
    // characters, and a mixed case. The field order here is not the writer's argument order, which
    // puts the sequence last.
    const struct {
        uint8_t main;
        uint16_t sub, seq;
        uint32_t total;
        const char* session;
    } cases[] = {
        {0, 0, 0, 48, ""},
        {0xFF, 0xFFFF, 0xFFFF, 0xFFFFFFFF, "0123456789abcdef0123456789abcdef"},
        {3, 0x1FE, 0x8001, 1460, "session-text"},
    };
    for (const auto& c : cases) {
        auto h = Bytes48(0);
        WriteCmdHeaderTcp(h.data(), c.main, c.sub, c.total, c.session, c.seq);
        sim::Cmd d;
        ASSERT_TRUE(sim::DecodeCmd(h.data(), h.size(), &d));
        EXPECT_EQ('#', d.magic);
        EXPECT_EQ(8, d.mark);
        EXPECT_EQ(c.main, d.main);
        EXPECT_EQ(c.sub, d.sub);
        EXPECT_EQ(c.seq, d.seq);
        EXPECT_EQ(c.total, d.total);
        EXPECT_EQ(std::string(c.session), d.session);
        // Exactly 0x08 comes out only because the buffer began as zeros, since the writer keeps
        // the other flag bits.
        EXPECT_EQ(0x08, d.flags);

        // And the other way: the sim's encoding passes the production checks.
        sim::Cmd e;
        e.main = c.main;
        e.sub = c.sub;
        e.total = c.total;
        e.status = 9;
        // 0xC1 has 1 in bits 0-2, which reads as zipped, and bit 6 set, which reads as chunked.
        e.flags = 0xC1;
        auto b = sim::EncodeCmd(e);
        EXPECT_TRUE(IsCmdHeader(b.data()));
        EXPECT_TRUE(CheckCmdHeader(b.data(), c.main, c.sub));
        EXPECT_TRUE(CheckCmdHeaderLength(b.data(), c.total));
        EXPECT_EQ(9, GetCmdStatus(b.data()));
        EXPECT_TRUE(IsCmdFlagZipped(GetCmdFlags(b.data())));
        EXPECT_TRUE(IsCmdFlagChunked(GetCmdFlags(b.data())));
    }
}

TEST(CmdHeader, ChecksRejectEachWrongField) {
    sim::Cmd c;
    c.main = 7;
    c.sub = 0x0102;
    c.total = 100;
    const auto good = sim::EncodeCmd(c);
    ASSERT_TRUE(CheckCmdHeader(good.data(), 7, 0x0102));
    // Each row spoils one byte of a good header. Sub command 0x0102 is stored as 02 01, so bytes 6
    // and 7 are tested apart.
    const struct {
        size_t at;
        uint8_t value;
    } faults[] = {{0, '$'}, {1, 9}, {5, 8}, {6, 0x03}, {7, 0x00}};
    for (const auto& f : faults) {
        auto b = good;
        b[f.at] = f.value;
        EXPECT_FALSE(CheckCmdHeader(b.data(), 7, 0x0102)) << f.at;
    }
    EXPECT_FALSE(CheckCmdHeaderLength(good.data(), 99));
    auto bad = good;
    bad[1] = 7;
    EXPECT_FALSE(IsCmdHeader(bad.data()));
    // The length 100 is right here; the wrong mark in byte 1 alone makes the length check fail.
    EXPECT_FALSE(CheckCmdHeaderLength(bad.data(), 100));
    // Zipped means bits 0-2 equal to 1, not any of them.
    EXPECT_FALSE(IsCmdFlagZipped(0x03));
    EXPECT_FALSE(IsCmdFlagZipped(0x00));
    // 0x09 is binary 1001: bits 0-2 hold 1, and bit 3 does not disturb the test.
    EXPECT_TRUE(IsCmdFlagZipped(0x09));
    EXPECT_FALSE(IsCmdFlagChunked(0x3F));
    EXPECT_TRUE(IsCmdFlagChunked(0x40));
}

}  // namespace
