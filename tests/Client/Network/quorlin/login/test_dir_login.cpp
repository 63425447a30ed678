// The login thread against the simulated directory server on loopback; long
// waits are jumped over with the tick offset.
#include <gtest/gtest.h>


#include "VessickRecorder.h"
#include "api/QuorlinGlobal.h"
#include "base/LogWriter.h"
#include "md5/MD5Digest.h"
#include "dirsvr/DirDev.h"
#include "login/DirLogin.h"
#include "quorlin_api.h"
#include "support/LogText.h"
#include "support/TempDir.h"
#include "tools/sim/SimDirLogin.h"

namespace {

// Drives the login thread through the public QUORLIN calls and compares three views of it: the
// packets the simulated server recorded, the messages the host callback collected, and the address
// and session passed to the other two libraries. A typical test logs in, pushes a packet or moves
// the tick, waits for a count, then compares whole lists so that an extra entry fails too. Absence
// is checked after a short real pause, or after a later packet has been answered. The recorder and
// the TALVANE counters outlive a test, so they are reset before use.
std::string TalvaneSession() {
    char out[64] = {};
    TALVANE_TestGetSession(out, sizeof out);
    return out;
}

// The buffer starts zeroed, so a call that writes nothing reads as an empty session.
std::string QuorlinSession() {
    char out[64] = {};
    QUORLIN_GetSession(out, sizeof out);
    return out;
}

class DirLoginTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_sim.ok());
        // Places the library's module path in the temporary folder, which is also where the port
        // list tests write libquorlin.ini for it to read.
        SetQuorlinModuleFile(m_tmp.file("libquorlin.so").c_str());
        TALVANE_TestReset();
        g_vessick.Reset();
        QUORLIN_RegLoginMsg(&m_msgs, &Messages::Callback);
        m_sim.AddAccount("co", "alice", kMd5Abc);
    }
    // The order matters: the logout ends the login thread before its callbacks are withdrawn and
    // its objects deleted. The message sink and the simulator are members, so they outlive all of
    // this.
    void TearDown() override {
        QUORLIN_LogoutDirSvr();
        QUORLIN_RegLoginMsg(nullptr, nullptr);
        QUORLIN_DEVDeviceChangeCB(nullptr, nullptr);
        DeleteDirLogin();
        DeleteDirDev();
    }
    // A return of 0 means only that the login was started. Its outcome comes later as a message,
    // even when the server refuses it.
    int Login(uint16_t port) { return QUORLIN_LoginDirSvr("127.0.0.1", port, "co", "alice", "abc", 0); }
    // A login that succeeds: message 0.
    void LoginOk(uint16_t port) {
        // Clearing first keeps an earlier message from satisfying the wait. The full comparison
        // then also fails if a second message has already arrived.
        m_msgs.Clear();
        ASSERT_EQ(Login(port), 0);
        ASSERT_TRUE(m_msgs.WaitFor(1));
        ASSERT_EQ(m_msgs.Get(), std::vector<int>{0});
    }
    // The host can receive the final message before the thread has finished, so its end is polled
    // for a bounded time instead of being read once.
    bool ThreadEnds() {
        return WaitUntil([] { return !GetDirLogin()->IsThreadAlive(); });
    }

    TempDir m_tmp;
    sim::DirLoginServer m_sim;
    Messages m_msgs;
};

TEST_F(DirLoginTest, SuccessHandsTheSessionToBothLibraries) {
    LoginOk(m_sim.port());
    const std::string session = m_sim.LastSession();
    ASSERT_FALSE(session.empty());

    // The request as the server read it.
    auto logins = m_sim.Logins();
    ASSERT_EQ(logins.size(), 1u);
    const sim::LoginRequest& r = logins[0];
    EXPECT_TRUE(r.wellFormed);
    EXPECT_EQ(r.version, "V3.0.1.2 120109");
    EXPECT_EQ(r.company, "co");
    EXPECT_EQ(r.user, "alice");
    EXPECT_EQ(r.password, kMd5Abc);
    EXPECT_EQ(r.option, 1u);  // 0 becomes 1
    EXPECT_EQ(r.version2, 0u);
    EXPECT_EQ(r.constant, 0x13413A5u);
    EXPECT_TRUE(r.tailZero);
    // A first login has no earlier session to present. A later login to the same server carries
    // the old one, as the redirect and link loss tests show.
    EXPECT_EQ(m_sim.WithSub(1)[0].head.session, "");

    EXPECT_TRUE(GetDirLogin()->IsLogin());
    EXPECT_EQ(QuorlinSession(), session);
    EXPECT_EQ(TalvaneSession(), session);
    EXPECT_EQ(TALVANE_TestSessionCount(), 1);
    char addr[80] = {}, sess[40] = {};
    unsigned short port = 0;
    ASSERT_EQ(QUORLIN_GetDirSvr(addr, sizeof addr, &port, sess, sizeof sess), 0);
    EXPECT_STREQ(addr, "127.0.0.1");
    EXPECT_EQ(port, m_sim.port());
    EXPECT_EQ(sess, session);

    std::lock_guard<std::mutex> g(g_vessick.lock);
    // Once at the call, once after the success; the session after the
    // address and before the subscription client's.
    const std::vector<std::pair<std::string, int>> dirs = {{"127.0.0.1", m_sim.port()}, {"127.0.0.1", m_sim.port()}};
    EXPECT_EQ(g_vessick.dirSvr, dirs);
    EXPECT_EQ(g_vessick.sessions, std::vector<std::string>{session});
    EXPECT_EQ(g_vessick.talvaneCountAtSession, std::vector<int>{0});
}

// The plain entry hashes "abc" before sending, while the MD5 entry sends the given text unchanged.
// An empty password stays empty instead of becoming the digest of an empty string. No account is
// added for bob because only the request is examined, so any message will do to end the wait.
TEST_F(DirLoginTest, PasswordOnTheWire) {
    struct Case {
        bool md5Entry;
        const char* given;
        const char* wire;
    } cases[] = {
        {false, "abc", kMd5Abc},
        {true, "abc", "abc"},
        {false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        const size_t before = m_sim.Logins().size();
        m_msgs.Clear();
        auto entry = c.md5Entry ? QUORLIN_LoginDirSvrMD5 : QUORLIN_LoginDirSvr;
        ASSERT_EQ(entry("127.0.0.1", m_sim.port(), "co", "bob", c.given, 5), 0);
        ASSERT_TRUE(m_msgs.WaitFor(1));
        auto logins = m_sim.Logins();
        ASSERT_EQ(logins.size(), before + 1);
        EXPECT_EQ(logins.back().password, c.wire);
        EXPECT_EQ(logins.back().option, 5u);
        QUORLIN_LogoutDirSvr();
    }
}

TEST_F(DirLoginTest, EachReplyStatusGivesItsMessageAndTheFirstFailureEndsTheThread) {
    // Each pair is a reply status and the message expected for it. Status 2 gives message 4, for
    // example, while several listed statuses, including 200, share the general failure message 1.
    const std::pair<int, int> table[] = {{1, 3},  {2, 4},   {3, 1},  {4, 6},   {5, 1},   {6, 9},  {7, 1},  {9, 10},
                                         {10, 1}, {11, 1},  {12, 1}, {13, 13}, {14, 14}, {15, 16}, {16, 1}, {200, 1}};
    for (const auto& [status, msg] : table) {
        SCOPED_TRACE(status);
        const size_t before = m_sim.Count(1);
        m_sim.PushStatus(static_cast<uint8_t>(status));
        m_msgs.Clear();
        ASSERT_EQ(Login(m_sim.port()), 0);
        ASSERT_TRUE(m_msgs.WaitFor(1));
        EXPECT_TRUE(ThreadEnds());
        EXPECT_EQ(m_msgs.Get(), std::vector<int>{msg});
        // Exactly one request was sent: an answered refusal ends the login at once, whereas
        // silence leads to further attempts.
        EXPECT_EQ(m_sim.Count(1), before + 1);
        EXPECT_FALSE(GetDirLogin()->IsLogin());
        QUORLIN_LogoutDirSvr();
    }
    // Never logged in: no logout went out, nothing reached the libraries.
    SleepRealMs(100);
    EXPECT_EQ(m_sim.Count(3), 0u);
    EXPECT_EQ(TALVANE_TestSessionCount(), 0);
}

// Each pass waits for attempt k to reach the server before moving the tick. Moving it earlier
// could spend the jump before that attempt's wait had begun. No message may appear until the third
// wait has run out.
TEST_F(DirLoginTest, ThreeSilentAttemptsThenFailure) {
    m_sim.SetSilentLogins(true);
    ASSERT_EQ(Login(m_sim.port()), 0);
    for (size_t k = 1; k <= 3; ++k) {
        ASSERT_TRUE(m_sim.WaitCount(1, k, 8000)) << k;
        EXPECT_TRUE(m_msgs.Get().empty());
        JumpTick(CIDirLogin::kReplyWaitMs);
    }
    ASSERT_TRUE(m_msgs.WaitFor(1));
    EXPECT_TRUE(ThreadEnds());
    EXPECT_EQ(m_msgs.Get(), std::vector<int>{1});
    auto reqs = m_sim.WithSub(1);
    ASSERT_EQ(reqs.size(), 3u);
    // Each attempt takes the next sequence number.
    EXPECT_EQ(static_cast<uint16_t>(reqs[1].head.seq - reqs[0].head.seq), 1);
    // The cast keeps the step correct when the sequence number wraps: 0 - 65535 is -65535 as an
    // int, but 1 as a uint16_t.
    EXPECT_EQ(static_cast<uint16_t>(reqs[2].head.seq - reqs[1].head.seq), 1);
    QUORLIN_LogoutDirSvr();
    SleepRealMs(100);
    EXPECT_EQ(m_sim.Count(3), 0u);
}

TEST_F(DirLoginTest, LogoutDuringASilentLoginEndsItWithoutAMessage) {
    m_sim.SetSilentLogins(true);
    ASSERT_EQ(Login(m_sim.port()), 0);
    ASSERT_TRUE(m_sim.WaitCount(1, 1, 8000));
    EXPECT_EQ(QUORLIN_LogoutDirSvr(), 0);  // no tick jump: the stop ends the wait
    // Read once without polling, because the logout must not return before the login thread has
    // ended.
    EXPECT_FALSE(GetDirLogin()->IsThreadAlive());
    SleepRealMs(100);
    EXPECT_TRUE(m_msgs.Get().empty());
    EXPECT_EQ(m_sim.Count(1), 1u);
    EXPECT_EQ(m_sim.Count(3), 0u);
}

// The request travels from m_sim to second. It carries the old session to the server that issued
// it, then S1 to the redirect's target, whose success replaces S1 with S2. The other two libraries
// must see S2 alone.
TEST_F(DirLoginTest, RedirectSessionGoesToTheTargetAndSuccessReplacesIt) {
    sim::DirLoginServer second;
    ASSERT_TRUE(second.ok());
    second.AddAccount("co", "alice", kMd5Abc);
    second.SetNextSession("S2");
    // A first session with the first server.
    LoginOk(m_sim.port());
    const std::string old = m_sim.LastSession();
    QUORLIN_LogoutDirSvr();
    // Resetting here limits the counts and lists below to the redirected login.
    TALVANE_TestReset();
    g_vessick.Reset();

    m_sim.PushRedirect("127.0.0.1", second.port(), "S1");
    // LoginOk accepts exactly one message, 0, so this also proves that a redirect by itself is not
    // reported to the host.
    LoginOk(m_sim.port());
    auto atFirst = m_sim.WithSub(1);
    ASSERT_EQ(atFirst.size(), 2u);
    EXPECT_EQ(atFirst[1].head.session, old);  // the server that issued it
    auto atSecond = second.WithSub(1);
    ASSERT_EQ(atSecond.size(), 1u);
    EXPECT_EQ(atSecond[0].head.session, "S1");  // issued by the redirect for its target

    EXPECT_EQ(QuorlinSession(), "S2");
    EXPECT_EQ(TalvaneSession(), "S2");
    EXPECT_EQ(TALVANE_TestSessionCount(), 1);
    char addr[80] = {}, sess[40] = {};
    unsigned short port = 0;
    ASSERT_EQ(QUORLIN_GetDirSvr(addr, sizeof addr, &port, sess, sizeof sess), 0);
    EXPECT_STREQ(addr, "127.0.0.1");
    EXPECT_EQ(port, second.port());
    EXPECT_STREQ(sess, "S2");
    EXPECT_EQ(GetDirLogin()->GetCandidateIndex(), 1);
    std::lock_guard<std::mutex> g(g_vessick.lock);
    EXPECT_EQ(g_vessick.sessions, std::vector<std::string>{"S2"});  // never the redirect's
    ASSERT_FALSE(g_vessick.dirSvr.empty());
    EXPECT_EQ(g_vessick.dirSvr.back(), std::make_pair(std::string("127.0.0.1"), static_cast<int>(second.port())));
}

TEST_F(DirLoginTest, TwoRedirectsThenSilenceKeepTheLastRedirectSession) {
    sim::DirLoginServer second, third;
    ASSERT_TRUE(second.ok() && third.ok());
    third.SetSilentLogins(true);
    // 45 characters with no terminator in the 40-byte field: 39 are taken.
    const std::string longSession = "R2-" + std::string(42, 'x');
    m_sim.PushRedirect("127.0.0.1", second.port(), "R1");
    second.PushRedirect("127.0.0.1", third.port(), longSession);
    // Redirects use up the same three attempts as silence does. The three servers receive one
    // request each, so a single expired wait at the last of them ends the login with message 1.
    ASSERT_EQ(Login(m_sim.port()), 0);
    ASSERT_TRUE(third.WaitCount(1, 1, 8000));
    JumpTick(CIDirLogin::kReplyWaitMs);  // the third attempt waits in vain
    ASSERT_TRUE(m_msgs.WaitFor(1));
    EXPECT_TRUE(ThreadEnds());
    EXPECT_EQ(m_msgs.Get(), std::vector<int>{1});

    ASSERT_EQ(m_sim.Count(1), 1u);
    EXPECT_EQ(m_sim.WithSub(1)[0].head.session, "");
    ASSERT_EQ(second.Count(1), 1u);
    EXPECT_EQ(second.WithSub(1)[0].head.session, "R1");
    ASSERT_EQ(third.Count(1), 1u);
    // Two limits apply to the same text: the request header carries 32 characters, "R2-" and 29
    // x's, while the stored session keeps 39, "R2-" and 36 x's.
    EXPECT_EQ(third.WithSub(1)[0].head.session, longSession.substr(0, 32));  // the header's field
    EXPECT_EQ(QuorlinSession(), longSession.substr(0, 39));
    // No success: nothing reached the other libraries.
    EXPECT_EQ(TALVANE_TestSessionCount(), 0);
    std::lock_guard<std::mutex> g(g_vessick.lock);
    EXPECT_TRUE(g_vessick.sessions.empty());
}

TEST_F(DirLoginTest, KeepAliveEveryTenSeconds) {
    LoginOk(m_sim.port());
    const std::string session = m_sim.LastSession();
    EXPECT_EQ(m_sim.Count(5), 0u);
    AddTickTestOffset(CIDirLogin::kKeepAliveMs);
    ASSERT_TRUE(m_sim.WaitCount(5, 1, 5000));
    // Half a period must not bring a second packet, and the real pause gives a wrong one time to
    // show up. The other half completes the period and brings the count to 2.
    AddTickTestOffset(CIDirLogin::kKeepAliveMs / 2);
    SleepRealMs(1300);
    EXPECT_EQ(m_sim.Count(5), 1u);
    AddTickTestOffset(CIDirLogin::kKeepAliveMs / 2);
    ASSERT_TRUE(m_sim.WaitCount(5, 2, 5000));
    auto ka = m_sim.WithSub(5);
    for (const sim::Received& r : ka) {
        EXPECT_EQ(r.raw.size(), 48u);
        EXPECT_EQ(r.head.total, 48u);
        EXPECT_EQ(r.head.session, session);
    }
    EXPECT_EQ(static_cast<uint16_t>(ka[1].head.seq - ka[0].head.seq), 1);
    // Keep-alives and their answers stay invisible to the host: the login's message is still the
    // only one.
    EXPECT_EQ(m_msgs.Get(), std::vector<int>{0});
}

TEST_F(DirLoginTest, SilenceGivesMessageTwoAndARestartedServerANewSession) {
    LoginOk(m_sim.port());
    const std::string first = m_sim.LastSession();

    m_sim.SetSilentKeepAlive(true);
    AddTickTestOffset(CIDirLogin::kLinkLostMs);
    // Waits for three messages because one jump causes two: 2 for the lost link, then 0 for the
    // automatic new login, which the server still answers although it ignores keep-alives.
    ASSERT_TRUE(m_msgs.WaitFor(3));
    EXPECT_EQ(m_msgs.Get(), (std::vector<int>{0, 2, 0}));
    auto logins = m_sim.WithSub(1);
    ASSERT_EQ(logins.size(), 2u);
    EXPECT_EQ(logins[1].head.session, first);  // the session is kept for the new login
    m_sim.SetSilentKeepAlive(false);

    ASSERT_TRUE(m_sim.Restart());
    AddTickTestOffset(CIDirLogin::kLinkLostMs);
    ASSERT_TRUE(m_msgs.WaitFor(5));
    EXPECT_EQ(m_msgs.Get(), (std::vector<int>{0, 2, 0, 2, 0}));
    const std::string fresh = m_sim.LastSession();
    // A session issued after the restart already differs in its first two characters, which shows
    // that the library took a new one and did not keep the old.
    EXPECT_NE(fresh.substr(0, 2), first.substr(0, 2));
    EXPECT_EQ(QuorlinSession(), fresh);
    EXPECT_EQ(TalvaneSession(), fresh);
    std::lock_guard<std::mutex> g(g_vessick.lock);
    ASSERT_FALSE(g_vessick.sessions.empty());
    EXPECT_EQ(g_vessick.sessions.back(), fresh);
    // One entry for each of the three successful logins: the first, the one after the silence and
    // the one after the restart.
    EXPECT_EQ(g_vessick.sessions.size(), 3u);
}

TEST_F(DirLoginTest, LaterFailedLoginRetriesEveryTenSeconds) {
    LoginOk(m_sim.port());
    m_sim.SetSilentKeepAlive(true);
    m_sim.SetSilentLogins(true);
    AddTickTestOffset(CIDirLogin::kLinkLostMs);
    ASSERT_TRUE(m_msgs.WaitFor(2));
    // Counting starts at 2 because request 1 was the successful login. Requests 2 to 4 are the
    // three silent attempts of the new login.
    for (size_t k = 2; k <= 4; ++k) {
        ASSERT_TRUE(m_sim.WaitCount(1, k, 8000)) << k;
        JumpTick(CIDirLogin::kReplyWaitMs);
    }
    ASSERT_TRUE(m_msgs.WaitFor(3));
    EXPECT_EQ(m_msgs.Get(), (std::vector<int>{0, 2, 1}));
    // Unlike a failed first login, a failure after an earlier success leaves the thread running so
    // that it can try again.
    EXPECT_TRUE(GetDirLogin()->IsThreadAlive());

    m_sim.SetSilentLogins(false);
    // Half the retry delay must leave the count at 4. The second half releases request 5, which
    // the server now answers.
    AddTickTestOffset(CIDirLogin::kReloginMs / 2);
    SleepRealMs(300);
    EXPECT_EQ(m_sim.Count(1), 4u);
    AddTickTestOffset(CIDirLogin::kReloginMs / 2);
    ASSERT_TRUE(m_msgs.WaitFor(4));
    EXPECT_EQ(m_msgs.Get(), (std::vector<int>{0, 2, 1, 0}));
    EXPECT_EQ(m_sim.Count(1), 5u);
}

// Notes, at the moment of each callback, how many packets 14 the server has already received. That
// count is what lets the test prove that the host is told before the answer is sent.
struct DevChange {
    static void Callback(int value, void* usr) {
        auto* self = static_cast<DevChange*>(usr);
        std::lock_guard<std::mutex> g(self->lock);
        self->values.push_back(value);
        self->answersSeen.push_back(self->server->Count(14));
    }
    std::mutex lock;
    sim::DirLoginServer* server = nullptr;
    std::vector<int> values;
    std::vector<size_t> answersSeen;
};

TEST_F(DirLoginTest, ServerPacketsAreAnsweredAsListed) {
    // The rows fall into four groups. Packets 5, 25 and 9 are taken without an answer, and 13 is
    // answered, with the session going on in both cases. Packets 6, 7, 11 and 23 end the session,
    // and the later logout sends nothing. Packets 15 and 17 end it too, yet two logout packets
    // still go out.
    struct Case {
        uint16_t sub;
        int answer;   // 0: none
        int message;  // -1: none
        bool staysLoggedIn;
        size_t logouts;
    } cases[] = {
        {5, 0, -1, true, 2},   {25, 0, -1, true, 2},  {9, 0, -1, true, 2},   {13, 14, -1, true, 2},
        {6, 0, 1, false, 0},   {7, 8, 7, false, 0},   {11, 12, 8, false, 0}, {15, 16, 11, false, 2},
        {17, 18, 12, false, 2}, {23, 24, 15, false, 0},
    };
    DevChange dev;
    dev.server = &m_sim;
    QUORLIN_DEVDeviceChangeCB(&dev, &DevChange::Callback);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sub);
        LoginOk(m_sim.port());
        // The simulator keeps its records from row to row, so each row compares against counts
        // taken just before its push.
        const size_t answersBefore = c.answer ? m_sim.Count(static_cast<uint16_t>(c.answer)) : 0;
        const size_t barrierBefore = m_sim.Count(14);
        const size_t logoutsBefore = m_sim.Count(3);
        size_t devBefore;
        {
            std::lock_guard<std::mutex> g(dev.lock);
            devBefore = dev.values.size();
        }
        // The values 77 and 3 are arbitrary markers for sequence and status. The answer must
        // return both unchanged.
        ASSERT_TRUE(m_sim.Push(c.sub, sim::Sender::Self, 77, 3));
        if (c.answer) {
            ASSERT_TRUE(m_sim.WaitCount(static_cast<uint16_t>(c.answer), answersBefore + 1, 5000));
            const sim::Received a = m_sim.WithSub(static_cast<uint16_t>(c.answer)).back();
            ASSERT_EQ(a.raw.size(), 48u);
            EXPECT_EQ(a.head.total, 48u);
            EXPECT_EQ(a.head.seq, 77);
            EXPECT_EQ(a.head.status, 3);
            EXPECT_EQ(a.head.main, 1);
            EXPECT_EQ(a.head.session, m_sim.LastSession().substr(0, 32));
        }
        if (c.sub == 13) {
            // The host heard of the change, with 0, before the answer left.
            std::lock_guard<std::mutex> g(dev.lock);
            ASSERT_EQ(dev.values.size(), devBefore + 1);
            EXPECT_EQ(dev.values.back(), 0);
            EXPECT_EQ(dev.answersSeen.back(), barrierBefore);
        }
        if (c.message >= 0) {
            ASSERT_TRUE(m_msgs.WaitFor(2));
            EXPECT_EQ(m_msgs.Get(), (std::vector<int>{0, c.message}));
        }
        if (c.staysLoggedIn) {
            // A packet 13 behind it shows the first one was taken and still
            // answers: the session goes on.
            ASSERT_TRUE(m_sim.Push(13));
            // In the row for 13 the pushed packet is answered as well as the one behind it, so two
            // answers are due. In the other rows only the second packet gets one.
            ASSERT_TRUE(m_sim.WaitCount(14, barrierBefore + (c.sub == 13 ? 2 : 1), 5000));
            EXPECT_EQ(m_msgs.Get(), std::vector<int>{0});
        }
        EXPECT_EQ(GetDirLogin()->IsLogin(), c.staysLoggedIn);
        if (c.answer == 0) {
            // Answers use the request's number plus one, so a packet 9 that was wrongly answered
            // would show up here as a 10.
            EXPECT_EQ(m_sim.Count(static_cast<uint16_t>(c.sub + 1)), 0u);
        }
        QUORLIN_LogoutDirSvr();
        if (c.logouts) {
            ASSERT_TRUE(m_sim.WaitCount(3, logoutsBefore + c.logouts, 5000));
            auto outs = m_sim.WithSub(3);
            EXPECT_EQ(outs.back().raw.size(), 48u);
            EXPECT_EQ(outs.back().head.session, m_sim.LastSession().substr(0, 32));
        } else {
            SleepRealMs(150);
        }
        // Checked for equality after the wait, so a third logout packet, or one in a row that
        // expects none, fails the test.
        EXPECT_EQ(m_sim.Count(3), logoutsBefore + c.logouts);
    }
    // Every packet 13 (the barriers included) reached the host with 0.
    std::lock_guard<std::mutex> g(dev.lock);
    EXPECT_EQ(dev.values, std::vector<int>(dev.values.size(), 0));
    // The rows for 5, 25 and 9 each add one packet 13 and the row for 13 adds two, which makes 3 +
    // 2 = 5.
    EXPECT_EQ(dev.values.size(), 5u);
}

// The sender's port need not be the one the client logged in to. A reply or packet from a second
// socket on the same address is accepted, and the answer goes back to that socket.
TEST_F(DirLoginTest, RepliesAndPacketsFromAnotherPortOfTheServerAreTaken) {
    m_sim.SetReplyFrom(sim::Sender::OtherPort);
    LoginOk(m_sim.port());
    EXPECT_EQ(QuorlinSession(), m_sim.LastSession());
    // Packet 13 from the second socket is answered there.
    ASSERT_TRUE(m_sim.Push(13, sim::Sender::OtherPort, 91));
    ASSERT_TRUE(m_sim.WaitCount(14, 1, 5000));
    const sim::Received answer = m_sim.WithSub(14).back();
    EXPECT_TRUE(answer.atOtherPort);
    EXPECT_EQ(answer.head.seq, 91);
    EXPECT_TRUE(GetDirLogin()->IsLogin());
}

TEST_F(DirLoginTest, PacketsFromAnotherAddressAreIgnored) {
    LoginOk(m_sim.port());
    ASSERT_TRUE(m_sim.Push(7, sim::Sender::OtherAddress));
    ASSERT_TRUE(m_sim.Push(13, sim::Sender::OtherAddress));
    // This packet from the server itself marks the end of the wait: once it is answered, a single
    // 14 shows that the foreign 13 got no answer. Repeating packet 7 from the right address below
    // shows that it would have ended the session if it had been accepted.
    ASSERT_TRUE(m_sim.Push(13));
    ASSERT_TRUE(m_sim.WaitCount(14, 1, 5000));
    SleepRealMs(100);
    EXPECT_EQ(m_sim.Count(14), 1u);
    EXPECT_EQ(m_sim.Count(8), 0u);
    EXPECT_EQ(m_msgs.Get(), std::vector<int>{0});
    EXPECT_TRUE(GetDirLogin()->IsLogin());
    // The same packet from the server itself is taken.
    ASSERT_TRUE(m_sim.Push(7));
    ASSERT_TRUE(m_sim.WaitCount(8, 1, 5000));
    ASSERT_TRUE(m_msgs.WaitFor(2));
    EXPECT_EQ(m_msgs.Get(), (std::vector<int>{0, 7}));
}

TEST_F(DirLoginTest, MalformedServerPacketsAreDropped) {
    LoginOk(m_sim.port());
    // The commands built from c ask for sub 7, which would draw an answer 8 and message 7 if
    // accepted. The first overstates its length, and the last has a matching length but the wrong
    // main number, so each tests a separate check.
    sim::Cmd c;
    c.main = 1;
    c.sub = 7;
    c.total = 60;  // says more than the datagram holds
    ASSERT_TRUE(m_sim.PushRaw(sim::EncodeCmd(c)));
    ASSERT_TRUE(m_sim.PushRaw(sim::Bytes{'#', 8, 0, 0, 0, 1, 7, 0}));  // a short header
    c.total = 48;
    c.main = 2;  // another channel's command
    ASSERT_TRUE(m_sim.PushRaw(sim::EncodeCmd(c)));
    ASSERT_TRUE(m_sim.Push(13));
    ASSERT_TRUE(m_sim.WaitCount(14, 1, 5000));
    EXPECT_EQ(m_sim.Count(8), 0u);
    EXPECT_EQ(m_msgs.Get(), std::vector<int>{0});
    EXPECT_TRUE(GetDirLogin()->IsLogin());
}

TEST_F(DirLoginTest, MalformedOrForeignRepliesAreDroppedAndTheRealOneTaken) {
    sim::Cmd req;
    sim::LoginReply bad;
    bad.status = 0;
    bad.session = "BAD";
    bad.server.client1 = "127.0.0.1";
    bad.server.port = m_sim.port();
    sim::Bytes shortReply = sim::EncodeLoginReply(req, bad);
    // Bytes 8 and 9 hold the total, low byte first. Here they give 200 + 0 * 256 = 200, in
    // agreement with the resized datagram, so the length needed for a success is the test. Further
    // down, 0x2C and 0x01 give 44 + 256 = 300.
    shortReply.resize(200);
    shortReply[8] = 200;  // consistent total, shorter than a success needs
    shortReply[9] = 0;
    sim::Bytes wrongTotal = sim::EncodeLoginReply(req, bad);
    wrongTotal[8] = 0x2C;  // 300 for a 296-byte datagram
    wrongTotal[9] = 0x01;
    sim::Bytes foreign = sim::EncodeLoginReply(req, bad);  // well formed, another address
    m_sim.PushRawBeforeReply(foreign, sim::Sender::OtherAddress);
    m_sim.PushRawBeforeReply(shortReply);
    m_sim.PushRawBeforeReply(wrongTotal);
    LoginOk(m_sim.port());
    EXPECT_EQ(QuorlinSession(), m_sim.LastSession());
    EXPECT_NE(QuorlinSession(), "BAD");
    // One request was enough: dropped replies neither end the wait nor use up an attempt.
    EXPECT_EQ(m_sim.Count(1), 1u);
}

TEST_F(DirLoginTest, ExtendedReplyValuesAndServerVersion) {
    sim::LoginExtension ext;
    ext.gateway.client1 = "10.1.2.3";
    ext.gateway.secondPort = 6605;
    ext.workMode = 3;
    ext.dispatch = 1;
    ext.passwordState = 1;
    m_sim.SetExtension(true, ext);
    m_sim.SetServerVersion(2);
    // Before any login the answer is 1. A reply with passwordState 1 turns it to 0, and one with 2
    // turns it back to 1 at the end of the test.
    EXPECT_EQ(QUORLIN_IsModifyPwd(), 1);
    LoginOk(m_sim.port());
    EXPECT_EQ(QUORLIN_IsModifyPwd(), 0);
    EXPECT_EQ(QUORLIN_GetSvrWorkMode(), 3);
    EXPECT_EQ(QUORLIN_IsDispatch(), 1);
    EXPECT_EQ(QUORLIN_GetSvrVersion(), 2);
    char addr[80] = {};
    unsigned short port = 0;
    ASSERT_EQ(QUORLIN_GetGWaySvrAddr(addr, sizeof addr, &port), 0);
    EXPECT_STREQ(addr, "10.1.2.3");
    EXPECT_EQ(port, 6605);

    // A shorter reply keeps the values; the next request says version 2.
    m_sim.SetExtension(false);
    m_sim.SetServerVersion(0);
    LoginOk(m_sim.port());
    EXPECT_EQ(QUORLIN_IsModifyPwd(), 0);
    // The second reply reports server version 0, which does not overwrite the 2 learned earlier.
    // The request's version2 field is now 1, where a first login sends 0.
    EXPECT_EQ(QUORLIN_GetSvrVersion(), 2);
    EXPECT_EQ(m_sim.Logins().back().version2, 1u);

    ext.passwordState = 2;
    m_sim.SetExtension(true, ext);
    LoginOk(m_sim.port());
    EXPECT_EQ(QUORLIN_IsModifyPwd(), 1);
}

TEST_F(DirLoginTest, LoginPortListMovesToItsFirstEntryOnly) {
    sim::DirLoginServer first, second;
    ASSERT_TRUE(first.ok() && second.ok());
    first.AddAccount("co", "alice", kMd5Abc);
    second.AddAccount("co", "alice", kMd5Abc);
    {
        // The inner scope closes the stream, so the whole file is on disk before the login reads
        // it.
        std::ofstream ini(m_tmp.file("libquorlin.ini"));
        ini << "[CONFIG]\r\nLoginPort=" << first.port() << ";" << second.port() << "\r\n";
    }
    m_sim.SetSilentLogins(true);
    ASSERT_EQ(Login(m_sim.port()), 0);
    EXPECT_EQ(GetDirLogin()->GetLoginPorts(), (std::vector<int>{first.port(), second.port()}));
    // Two silent attempts go to the given port, and the third and last moves to the first listed
    // port. No attempt is left for the second entry, so it receives nothing.
    for (size_t k = 1; k <= 2; ++k) {
        ASSERT_TRUE(m_sim.WaitCount(1, k, 8000)) << k;
        JumpTick(CIDirLogin::kReplyWaitMs);
    }
    ASSERT_TRUE(m_msgs.WaitFor(1));
    EXPECT_EQ(m_msgs.Get(), std::vector<int>{0});
    EXPECT_EQ(m_sim.Count(1), 2u);
    EXPECT_EQ(first.Count(1), 1u);
    EXPECT_EQ(second.Count(1), 0u);
    EXPECT_EQ(GetDirLogin()->GetSvrPort(), first.port());
}

TEST_F(DirLoginTest, LoginPortValuesAsRead) {
    // A missing or empty value still yields one entry, 0. An empty piece between semicolons also
    // becomes 0, and text is read by its leading digits: "x" gives 0 and "12y" gives 12.
    const std::pair<const char*, std::vector<int>> table[] = {
        {nullptr, {0}}, {"", {0}}, {"7000", {7000}}, {"7000;;7001", {7000, 0, 7001}}, {"x;12y", {0, 12}}};
    m_sim.SetSilentLogins(true);
    for (const auto& [value, ports] : table) {
        SCOPED_TRACE(value ? value : "(missing)");
        {
            // Opening the stream empties the previous round's file, so the null row leaves a file
            // with no LoginPort entry.
            std::ofstream ini(m_tmp.file("libquorlin.ini"));
            if (value) ini << "[CONFIG]\r\nLoginPort=" << value << "\r\n";
        }
        ASSERT_EQ(Login(m_sim.port()), 0);
        EXPECT_EQ(GetDirLogin()->GetLoginPorts(), ports);
        QUORLIN_LogoutDirSvr();
    }
}

TEST_F(DirLoginTest, LogoutSendsTwoPacketsAndUnInitializeNothingMore) {
    LoginOk(m_sim.port());
    const std::string session = m_sim.LastSession();
    EXPECT_EQ(QUORLIN_LogoutDirSvr(), 0);
    ASSERT_TRUE(m_sim.WaitCount(3, 2, 5000));
    auto outs = m_sim.WithSub(3);
    ASSERT_EQ(outs.size(), 2u);
    for (const sim::Received& r : outs) {
        EXPECT_EQ(r.raw.size(), 48u);
        EXPECT_EQ(r.head.total, 48u);
        EXPECT_EQ(r.head.session, session);
    }
    EXPECT_EQ(static_cast<uint16_t>(outs[1].head.seq - outs[0].head.seq), 1);
    // The session stays readable after the logout.
    EXPECT_EQ(QuorlinSession(), session);
    char addr[80] = {}, sess[40] = {};
    unsigned short port = 0;
    // Returns 1 now that the host is logged out, although the session itself can still be read
    // through QUORLIN_GetSession.
    EXPECT_EQ(QUORLIN_GetDirSvr(addr, sizeof addr, &port, sess, sizeof sess), 1);

    // Taken after both logout packets have arrived, so a late one cannot be mistaken for traffic
    // from the un-initialise.
    const size_t all = m_sim.All().size();
    EXPECT_EQ(QUORLIN_UnInitialize(), 0);
    SleepRealMs(150);
    EXPECT_EQ(m_sim.All().size(), all);
    EXPECT_EQ(TALVANE_TestUnInitCount(), 1);
}

TEST_F(DirLoginTest, LogNamesUserAndServerButNeitherPasswordNorSession) {
    const char* secret = "Pa55-secret";
    char digest[33] = {};
    ASSERT_EQ(Md5Encrypt(secret, digest, sizeof digest), 0);
    m_sim.AddAccount("co", "carol", digest);
    // The two rounds take the log through both the refusal path and the success path, as either
    // could write out the request or the session.
    m_sim.PushStatus(2);  // a refused login first, then a good one
    for (int round = 0; round < 2; ++round) {
        m_msgs.Clear();
        ASSERT_EQ(QUORLIN_LoginDirSvr("127.0.0.1", m_sim.port(), "co", "carol", secret, 0), 0);
        ASSERT_TRUE(m_msgs.WaitFor(1));
    }
    ASSERT_EQ(m_msgs.Get(), std::vector<int>{0});
    const std::string session = m_sim.LastSession();
    QUORLIN_LogoutDirSvr();

    const std::string all = CurrentLogText();
    // Without text in the log, the searches below for the password, its digest and the session
    // would pass without proving anything.
    ASSERT_FALSE(all.empty());
    EXPECT_NE(all.find("carol"), std::string::npos);
    EXPECT_EQ(all.find(secret), std::string::npos);
    EXPECT_EQ(all.find(digest), std::string::npos);
    EXPECT_EQ(all.find(session), std::string::npos);
}

// Runs without the fixture, so it resets the shared counters itself and finds no login object
// prepared by a SetUp.
TEST(QuorlinStartStop, InitializeStartsBothLibrariesAndUnInitializeWithoutLoginSendsNothing) {
    sim::DirLoginServer server;
    ASSERT_TRUE(server.ok());
    TALVANE_TestReset();
    g_vessick.Reset();
    EXPECT_EQ(QUORLIN_Initialize(0), 0);
    EXPECT_EQ(TALVANE_TestInitCount(), 1);
    EXPECT_EQ(TALVANE_TestLastInitMode(), 1);
    {
        // The scope must end before QUORLIN_UnInitialize, because the recorder behind it takes the
        // same non-recursive mutex and would block on this thread.
        std::lock_guard<std::mutex> g(g_vessick.lock);
        ASSERT_EQ(g_vessick.inits.size(), 1u);
        EXPECT_EQ(g_vessick.inits[0], (std::vector<unsigned>{0, 128, 2000, 2}));
    }
    // An address set by the host, but no login thread.
    EXPECT_EQ(QUORLIN_SetUserSvrInfo("127.0.0.1", server.port()), 0);
    char addr[80] = {}, sess[40] = {};
    unsigned short port = 0;
    // Setting an address is enough for this call to return 0, with an empty session because no
    // login has taken place.
    ASSERT_EQ(QUORLIN_GetDirSvr(addr, sizeof addr, &port, sess, sizeof sess), 0);
    EXPECT_STREQ(addr, "127.0.0.1");
    EXPECT_EQ(port, server.port());
    EXPECT_STREQ(sess, "");
    EXPECT_EQ(QUORLIN_UnInitialize(), 0);
    EXPECT_EQ(TALVANE_TestUnInitCount(), 1);
    {
        std::lock_guard<std::mutex> g(g_vessick.lock);
        EXPECT_EQ(g_vessick.unInits, 1);
    }
    SleepRealMs(150);
    EXPECT_TRUE(server.All().empty());
    // Harmless again: the objects are made and deleted once more.
    EXPECT_EQ(QUORLIN_UnInitialize(), 0);
}

}  // namespace
