// What each command type puts on the wire and keeps of its answer, read by
// the simulator's own codec.
#include <algorithm>

#include "MngCmdFixture.h"
#include "mngcmd/MngCmdTypes.h"
#include "tools/sim/SimDirLogin.h"

namespace {

constexpr char kIdno[] = "10001";

// Reads up to the first zero byte or the end of the body, not to a field's width. A field filled
// without a terminator would therefore run on into the next one, which makes an equality check
// also a check that the text was ended inside its field.
std::string TextAt(const sim::Bytes& b, size_t at) {
    std::string s;
    while (at < b.size() && b[at]) s += static_cast<char>(b[at++]);
    return s;
}

// The body starts with 4 bytes, then two 32-byte text fields at 4 and 36, then the message text at
// 68. It takes 216 bytes, and the 48-byte head brings the datagram to 264.
TEST_F(MngCmdTest, SmsBodyAndMessageValues) {
    QUORLIN_MCRegMsgCB(&m_sink, &MsgSink::Callback);
    m_sink.onMsg = [](const _tagMngCmdMsg* m) {
        EXPECT_EQ(m->lParam2, 7);
        EXPECT_STREQ(reinterpret_cast<const char*>(m->lParam3), "13800138000");
        EXPECT_STREQ(reinterpret_cast<const char*>(m->lParam4), "hello");
    };
    m_sink.autoRelease = false;  // the pointers are read first
    m_srv.SetRule(2, 3, sim::CmdRule{});
    ASSERT_EQ(QUORLIN_MCSendSMS(kIdno, 7, "13800138000", "hello"), 0);
    ASSERT_TRUE(m_sink.WaitFor(1));
    auto d = m_srv.Datagrams(2, 3);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].raw.size(), 264u);
    EXPECT_EQ(d[0].head.total, 264u);
    EXPECT_EQ(TextAt(d[0].body, 4), kIdno);
    EXPECT_EQ(TextAt(d[0].body, 36), "13800138000");
    EXPECT_EQ(TextAt(d[0].body, 68), "hello");
    // The caller's 7 comes back in lParam2 but must not travel. The count proves this because no
    // character in the texts used here has the byte value 7.
    EXPECT_EQ(std::count(d[0].body.begin(), d[0].body.end(), 7), 0);
    auto m = m_sink.Get();
    EXPECT_EQ(m[0].msg.nCmdType, MNGCMD_TYPE_SMS);
    EXPECT_EQ(m[0].text1, kIdno);

    // The Ex form: sub 62, the same body; texts cut to their fields.
    const std::string longText(300, 'x');
    // Both texts are too long on purpose: 50 digits must shrink to 31, leaving one byte of the
    // 32-byte field for the terminator, and 300 characters must shrink to 140.
    ASSERT_EQ(QUORLIN_MCSendSMSEx(kIdno, 7, std::string(50, '9').c_str(), longText.c_str()), 0);
    ASSERT_TRUE(m_srv.WaitDatagrams(2, 62, 1, 5000));
    auto e = m_srv.Datagrams(2, 62)[0];
    EXPECT_EQ(e.body.size(), 216u);
    EXPECT_EQ(TextAt(e.body, 36), std::string(31, '9'));
    EXPECT_EQ(TextAt(e.body, 68), std::string(140, 'x'));
}

TEST_F(MngCmdTest, TextForms) {
    struct Case {
        std::function<int()> send;
        uint16_t sub;
        size_t bodySize;
        uint16_t first, second;
    };
    // The two last rows share sub 68 and the 1068-byte body. They differ only in the pair of
    // 16-bit values, which is 0, 0 unless the caller passes them.
    const std::vector<Case> cases = {
        {[] { return QUORLIN_MCSendText(kIdno, "plain", nullptr, nullptr); }, 5, 288, 0, 0},
        {[] { return QUORLIN_MCSendTextEx(kIdno, "plain", nullptr, nullptr); }, 64, 288, 0, 0},
        {[] { return QUORLIN_MCSendTextMoreEx(kIdno, "plain", nullptr, nullptr); }, 68, 1068, 0, 0},
        {[] { return QUORLIN_MCSendTextMoreEx2(kIdno, "plain", 1, 2, nullptr, nullptr); }, 68, 1068, 1, 2},
    };
    // Counts the sub 68 datagrams sent so far. The first such row waits for one and reads index 0,
    // the second waits for two and reads index 1, so it can't check the earlier row's datagram
    // again.
    size_t more = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sub);
        ASSERT_EQ(c.send(), 0);
        const size_t n = c.sub == 68 ? ++more : 1;
        ASSERT_TRUE(m_srv.WaitDatagrams(2, c.sub, n, 5000));
        const sim::CmdDatagram d = m_srv.Datagrams(2, c.sub)[n - 1];
        ASSERT_EQ(d.body.size(), c.bodySize);
        EXPECT_EQ(TextAt(d.body, 0), kIdno);
        EXPECT_EQ(TextAt(d.body, 32), "plain");
        // Only the long body has a tail after the text: two 16-bit values at 1060 and 1062, a byte
        // of 1 at 1064, and three zero bytes up to 1068.
        if (c.bodySize == 1068) {
            EXPECT_EQ(sim::GetU16(&d.body[1060]), c.first);
            EXPECT_EQ(sim::GetU16(&d.body[1062]), c.second);
            EXPECT_EQ(d.body[1064], 1);
            EXPECT_EQ(std::count(d.body.begin() + 1065, d.body.end(), 0), 3);
        }
    }
}

class ReadStatusKeepTest : public MngCmdTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(ReadStatusKeepTest, KeepsOnlyABodyOfExactly380Bytes) {
    const size_t length = GetParam();
    sim::CmdRule r;
    r.bodyLength = length;
    m_srv.SetRule(2, 11, r);
    std::vector<uint8_t> kept;
    m_sink.onMsg = [&](const _tagMngCmdMsg* m) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(m->lParam2);
        // Copies 380 bytes whatever the answer's length, so lParam2 has to point to a full-size
        // block even when the answer was empty.
        kept.assign(p, p + 380);
    };
    m_sink.autoRelease = false;
    ASSERT_EQ(QUORLIN_MCReadDevStatus(kIdno, &m_sink, &MsgSink::Callback), 0);
    ASSERT_TRUE(m_sink.WaitFor(1));
    EXPECT_EQ(m_srv.Datagrams(2, 11)[0].body.size(), 32u);
    // A body of the wrong length doesn't fail the command: the result is still 0, and only the
    // zeroed block shows that nothing was kept.
    EXPECT_EQ(m_sink.Get()[0].msg.nResult, 0);
    if (length == 380) {
        EXPECT_EQ(kept, sim::CmdServer::CountingBody(380));
    } else {
        EXPECT_EQ(kept, std::vector<uint8_t>(380, 0));
    }
}
// One byte short, exact, one byte long and empty. 379 rules out a partial copy, and 381 rules out
// cutting a longer body to size.
INSTANTIATE_TEST_SUITE_P(Lengths, ReadStatusKeepTest, ::testing::Values(size_t{379}, size_t{380}, size_t{381},
                                                                        size_t{0}));

// The pattern repeats every 7 bytes, from 0xA0 to 0xA6, and holds no zero. A block written a few
// bytes off its place, or left unfilled, therefore fails the comparison.
std::vector<uint8_t> Block(size_t n) {
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(0xA0 + i % 7);
    return b;
}

TEST_F(MngCmdTest, TransparentConfigGoesByUdpAndKeeps1028Bytes) {
    sim::CmdRule r;
    r.bodyLength = 1028;
    m_srv.SetRule(2, 46, r);
    const std::vector<uint8_t> block = Block(1028);
    std::vector<uint8_t> kept, request;
    m_sink.onMsg = [&](const _tagMngCmdMsg* m) {
        kept.assign(reinterpret_cast<const uint8_t*>(m->lParam1), reinterpret_cast<const uint8_t*>(m->lParam1) + 1028);
        EXPECT_STREQ(reinterpret_cast<const char*>(m->lParam2), kIdno);
        // lParam3 gives back the request without the IDNO: the 4-byte number followed by the
        // 1028-byte block, 1032 bytes in all.
        request.assign(reinterpret_cast<const uint8_t*>(m->lParam3),
                       reinterpret_cast<const uint8_t*>(m->lParam3) + 1032);
    };
    m_sink.autoRelease = false;
    // lParam1 points to a binary answer here, not to a text.
    m_sink.text1 = false;
    void* h = nullptr;
    ASSERT_EQ(QUORLIN_MCTransparentConfig(kIdno, 0x01020304, block.data(), &m_sink, &MsgSink::Callback, &h), 0);
    ASSERT_TRUE(m_sink.WaitFor(1));
    auto d = m_srv.Datagrams(2, 46);
    ASSERT_EQ(d.size(), 1u);
    ASSERT_EQ(d[0].body.size(), 1068u);
    EXPECT_EQ(TextAt(d[0].body, 0), kIdno);
    // The four bytes of the number all differ, so a swapped byte order would show.
    EXPECT_EQ(sim::GetU32(&d[0].body[32]), 0x01020304u);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), d[0].body.begin() + 36));
    EXPECT_EQ(kept, sim::CmdServer::CountingBody(1028));
    ASSERT_EQ(request.size(), 1032u);
    EXPECT_EQ(sim::GetU32(request.data()), 0x01020304u);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), request.begin() + 4));
    EXPECT_TRUE(m_srv.TcpRequests().empty());
}

TEST_F(MngCmdTest, TransparentConfigExGoesByTcpOnly) {
    m_srv.SetTcpRule(2, 83, 0, 2052);
    const std::vector<uint8_t> block = Block(2052);
    std::vector<uint8_t> kept;
    m_sink.onMsg = [&](const _tagMngCmdMsg* m) {
        kept.assign(reinterpret_cast<const uint8_t*>(m->lParam1), reinterpret_cast<const uint8_t*>(m->lParam1) + 2052);
    };
    m_sink.autoRelease = false;
    m_sink.text1 = false;
    // The next command takes the number after this one, which is why the request below must carry
    // 4200.
    GetMngCmdMgr()->SetLastSequence(4199);
    void* h = nullptr;
    ASSERT_EQ(QUORLIN_MCTransparentConfigEx(kIdno, 9, block.data(), &m_sink, &MsgSink::Callback, &h), 0);
    ASSERT_TRUE(m_sink.WaitFor(1));
    EXPECT_EQ(m_sink.Get()[0].msg.nResult, 0);
    EXPECT_EQ(kept, sim::CmdServer::CountingBody(2052));
    auto t = m_srv.TcpRequests();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].head.seq, 4200);
    EXPECT_EQ(t[0].head.main, 2);
    EXPECT_EQ(t[0].head.sub, 83);
    EXPECT_NE(t[0].head.flags & 0x08, 0);
    ASSERT_EQ(t[0].body.size(), 2092u);
    EXPECT_EQ(TextAt(t[0].body, 0), kIdno);
    EXPECT_EQ(sim::GetU32(&t[0].body[32]), 9u);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), t[0].body.begin() + 36));
    // The jump goes beyond the 10 and 21 seconds that drive the unanswered command in the next
    // test. The short real sleep then gives the worker time to act, so a resend or a fallback to
    // UDP would be seen.
    JumpTick(40000);
    SleepRealMs(50);
    EXPECT_TRUE(m_srv.Datagrams().empty());
    EXPECT_EQ(m_srv.TcpRequests().size(), 1u);
}

TEST_F(MngCmdTest, TransparentConfigExWithoutAnswerFailsAndStopsAtOnce) {
    m_srv.SetTcpRule(2, 83, -1, 0);  // closed without a word: each attempt fails
    // The block and the handle pointer may both be null; the command is still accepted.
    ASSERT_EQ(QUORLIN_MCTransparentConfigEx(kIdno, 9, nullptr, &m_sink, &MsgSink::Callback, nullptr), 0);
    const uint16_t seq = GetMngCmdMgr()->GetLastSequence();
    // Each jump once the worker has noted its attempt.
    ASSERT_TRUE(WaitFor([&] { return GetMngCmdMgr()->GetSendCount(seq) == 1; }));
    JumpTick(10000);
    ASSERT_TRUE(WaitFor([&] { return GetMngCmdMgr()->GetSendCount(seq) == 2; }));
    EXPECT_EQ(m_srv.TcpRequests().size(), 2u);
    // After two failed attempts, this jump ends the command with result 101.
    JumpTick(21000);
    ASSERT_TRUE(m_sink.WaitFor(1));
    EXPECT_EQ(m_sink.Get()[0].msg.nResult, 101);
    EXPECT_TRUE(m_srv.Datagrams().empty());

    // A silent server: the stop ends the exchange under way at once.
    m_srv.SetTcpRule(2, 83, -2, 0);
    ASSERT_EQ(QUORLIN_MCTransparentConfigEx(kIdno, 9, nullptr, &m_sink, &MsgSink::Callback, nullptr), 0);
    // The server's count runs on from above: two failed attempts plus this new one make three.
    // Waiting for it ensures the stop comes while the exchange is open.
    ASSERT_TRUE(m_srv.WaitTcpRequests(3, 5000));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(QUORLIN_MCStopWork(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    // Still the one message from the first command: the stopped one reports nothing.
    EXPECT_EQ(m_sink.Count(), 1u);
}

}  // namespace

namespace {

// After a real login the commands go to the logged-in server with the
// session it gave.
TEST(MngCmdLogin, CommandsCarryTheSessionToTheLoggedInServer) {
    TempDir tmp;
    SetQuorlinModuleFile(tmp.file("libquorlin.so").c_str());
    sim::DirLoginServer login;
    ASSERT_TRUE(login.ok());
    login.AddAccount("co", "alice", "900150983cd24fb0d6963f7d28e17f72");  // MD5 of "abc"
    ASSERT_EQ(QUORLIN_LoginDirSvr("127.0.0.1", login.port(), "co", "alice", "abc", 0), 0);
    // A zero from the login call doesn't yet mean logged in, so the commands wait for the state
    // itself.
    ASSERT_TRUE(WaitFor([] { return GetDirLogin()->IsLogin(); }));
    ASSERT_EQ(QUORLIN_MCStartWork(), 0);
    ASSERT_EQ(QUORLIN_MCSendText("10001", "hi", nullptr, nullptr), 0);
    sim::Received got;
    ASSERT_TRUE(WaitFor([&] {
        // The server's list may hold other traffic too, so the command is picked out by its main
        // and sub numbers.
        for (const sim::Received& r : login.All())
            if (r.head.main == 2 && r.head.sub == 5) {
                got = r;
                return true;
            }
        return false;
    }));
    // Without this check, two empty sessions would also compare equal below.
    EXPECT_FALSE(login.LastSession().empty());
    EXPECT_EQ(got.head.session, login.LastSession());
    EXPECT_EQ(got.head.total, 48u + 288u);
    // Taken down in reverse order: the command work ends before the login whose session it uses.
    EXPECT_EQ(QUORLIN_MCStopWork(), 0);
    QUORLIN_LogoutDirSvr();
    DeleteDirLogin();
}

}  // namespace
