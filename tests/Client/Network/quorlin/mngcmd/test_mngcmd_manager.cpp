// The command manager against the simulated directory server: numbering,
// resends and failure on the tick, answer matching, delivery and the
// references of a command.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "MngCmdFixture.h"
#include "mngcmd/MngCmdTypes.h"

namespace {

constexpr char kIdno[] = "10001";

TEST_F(MngCmdTest, NotLoggedInGives101AndNothingElse) {
    DeleteDirLogin();  // a fresh login object: no session
    QUORLIN_MCRegMsgCB(&m_sink, &MsgSink::Callback);
    // A made-up value that must come back unchanged, showing that a refused send doesn't write the
    // handle.
    void* handle = reinterpret_cast<void*>(0x77);
    uint8_t block[1028] = {};
    EXPECT_EQ(QUORLIN_MCTransparentConfig(kIdno, 1, block, &m_sink, &MsgSink::Callback, &handle), 101);
    EXPECT_EQ(handle, reinterpret_cast<void*>(0x77));
    EXPECT_EQ(QUORLIN_MCSendSMS(kIdno, 7, "123", "hi"), 101);
    // Each refused send still built a command and destroyed it before returning, so the hook
    // counted two while the manager kept none.
    EXPECT_EQ(m_destroyed.Count(), 2u);
    EXPECT_EQ(GetMngCmdMgr()->CommandCount(), 0u);
    // 40 s is beyond both the resend at 10 s and the failure 21 s later, so a command wrongly kept
    // would show up here.
    JumpTick(40000);
    SleepRealMs(100);
    EXPECT_EQ(m_sink.Count(), 0u);
    EXPECT_TRUE(m_srv.Datagrams().empty());
}

// No answer: sent, resent after 10 s, 101 21 s after the resend; once with
// the tick just below its wrap.
class NoAnswerTest : public MngCmdTest, public ::testing::WithParamInterface<bool> {};

TEST_P(NoAnswerTest, ResentOnceThenFailedWith101) {
    // Puts the tick 12 s before its 32-bit end. The jumps of 9 s and 1 s stay below the wrap, so
    // the resend is stamped before it; the 20 s jump then crosses it, and the 21 s wait has to be
    // measured over the wrap.
    if (GetParam()) AddTickTestOffset(static_cast<int64_t>(0xFFFFFFFFu - 12000u) - GetTickCount());
    ASSERT_EQ(QUORLIN_MCSendText(kIdno, "hello", &m_sink, &MsgSink::Callback), 0);
    ASSERT_TRUE(m_srv.WaitDatagrams(2, 5, 1, 5000));
    // 9 s and the short real sleeps stay under 10 s; the next jump of 1 s takes the command over
    // it.
    JumpTick(9000);
    SleepRealMs(50);
    EXPECT_EQ(m_srv.Datagrams(2, 5).size(), 1u);
    JumpTick(1000);
    ASSERT_TRUE(m_srv.WaitDatagrams(2, 5, 2, 5000));
    auto d = m_srv.Datagrams(2, 5);
    // Cast to 32 bits, the difference stays right over a wrap: 5 - 0xFFFFFFFB gives 10.
    EXPECT_GE(static_cast<uint32_t>(d[1].tick - d[0].tick), 10000u);
    EXPECT_EQ(d[0].raw, d[1].raw);  // the same packet, the same sequence
    // 20 s after the resend nothing may be reported yet; the further 1 s completes the 21.
    JumpTick(20000);
    SleepRealMs(50);
    EXPECT_EQ(m_sink.Count(), 0u);
    JumpTick(1000);
    ASSERT_TRUE(m_sink.WaitFor(1));
    auto m = m_sink.Get();
    EXPECT_EQ(m[0].msg.nResult, 101);
    EXPECT_EQ(m[0].msg.nCmdType, MNGCMD_TYPE_TEXT);
    EXPECT_EQ(m[0].text1, kIdno);
    // Never a third send, and one message only.
    JumpTick(40000);
    SleepRealMs(50);
    EXPECT_EQ(m_srv.Datagrams(2, 5).size(), 2u);
    EXPECT_EQ(m_sink.Count(), 1u);
    // A late answer changes nothing.
    Answer(d[0].head.seq, 2, 6, 0);
    SleepRealMs(100);
    EXPECT_EQ(m_sink.Count(), 1u);
    // Released message and no handle: the command goes at the next round.
    EXPECT_TRUE(WaitFor([&] { return m_destroyed.Count() == 1; }));
}
INSTANTIATE_TEST_SUITE_P(Tick, NoAnswerTest, ::testing::Values(false, true));

TEST_F(MngCmdTest, Result22ToTheFirstSendWaitsForTheResend) {
    sim::CmdRule r;
    // Both sends are answered with 22. The first answer is ignored and leaves the command waiting;
    // after the resend the same status is final and goes to the callback.
    r.statuses = {22, 22};
    m_srv.SetRule(2, 11, r);
    ASSERT_EQ(QUORLIN_MCReadDevStatus(kIdno, &m_sink, &MsgSink::Callback), 0);
    ASSERT_TRUE(m_srv.WaitDatagrams(2, 11, 1, 5000));
    SleepRealMs(150);
    EXPECT_EQ(m_sink.Count(), 0u);
    JumpTick(10000);
    ASSERT_TRUE(m_sink.WaitFor(1));
    EXPECT_EQ(m_sink.Get()[0].msg.nResult, 22);
    EXPECT_EQ(m_srv.Datagrams(2, 11).size(), 2u);
}

TEST_F(MngCmdTest, AnAnswerSentTwiceIsDeliveredOnce) {
    sim::CmdRule r;
    r.twice = true;
    r.statuses = {3};
    m_srv.SetRule(2, 5, r);
    ASSERT_EQ(QUORLIN_MCSendText(kIdno, "x", &m_sink, &MsgSink::Callback), 0);
    ASSERT_TRUE(m_sink.WaitFor(1));
    SleepRealMs(150);
    ASSERT_EQ(m_sink.Count(), 1u);
    EXPECT_EQ(m_sink.Get()[0].msg.nResult, 3);
    // Were the command still waiting after its answer, this jump would bring a second datagram or
    // a 101 message.
    JumpTick(40000);
    SleepRealMs(50);
    EXPECT_EQ(m_srv.Datagrams(2, 5).size(), 1u);
    EXPECT_EQ(m_sink.Count(), 1u);
}

TEST_F(MngCmdTest, OwnCallbackOnlyThenTheManagersAfterTheHandleIsReleased) {
    MsgSink mgrSink;
    QUORLIN_MCRegMsgCB(&mgrSink, &MsgSink::Callback);
    m_srv.SetRule(2, 46, sim::CmdRule{});
    uint8_t block[1028] = {};
    void* h1 = nullptr;
    ASSERT_EQ(QUORLIN_MCTransparentConfig(kIdno, 1, block, &m_sink, &MsgSink::Callback, &h1), 0);
    ASSERT_NE(h1, nullptr);
    ASSERT_TRUE(m_sink.WaitFor(1));
    SleepRealMs(100);
    // A command with its own callback reports there alone, even with a manager callback
    // registered.
    EXPECT_EQ(mgrSink.Count(), 0u);
    EXPECT_EQ(m_sink.Get()[0].msg.hCmd, h1);

    // The next one stays unanswered until its handle is given back.
    m_srv.SetRule(2, 46, sim::CmdRule{{}, {}, {-1}});
    void* h2 = nullptr;
    ASSERT_EQ(QUORLIN_MCTransparentConfig(kIdno, 2, block, &m_sink, &MsgSink::Callback, &h2), 0);
    // The first command already sent one datagram with this main and sub, so the second one is
    // awaited and its sequence taken.
    const uint16_t seq = SeqOf(2, 46, 2);
    // Giving the handle back before the answer also detaches the command's own callback; the
    // message then falls to the manager's, and still carries the old handle value.
    EXPECT_EQ(QUORLIN_MCReleaseHandle(h2), 0);
    EXPECT_EQ(QUORLIN_MCReleaseHandle(h2), 1);  // given back already
    Answer(seq, 2, 47, 0);
    ASSERT_TRUE(mgrSink.WaitFor(1));
    EXPECT_EQ(mgrSink.Get()[0].msg.hCmd, h2);
    EXPECT_EQ(m_sink.Count(), 1u);
    // Both messages released, h2 given back: h2's command goes; h1 is held.
    EXPECT_TRUE(WaitFor([&] { return m_destroyed.Count() == 1; }));
    EXPECT_EQ(GetMngCmdMgr()->CommandCount(), 1u);
    EXPECT_EQ(QUORLIN_MCReleaseHandle(h1), 0);
    EXPECT_TRUE(WaitFor([&] { return m_destroyed.Count() == 2; }));
    EXPECT_EQ(GetMngCmdMgr()->CommandCount(), 0u);
}

TEST_F(MngCmdTest, ManagerCallbackWithoutUserValueGetsNothing) {
    // MsgSink::Callback follows its user pointer at once, so a call with null would crash the
    // test; the manager has to treat this registration as none.
    QUORLIN_MCRegMsgCB(nullptr, &MsgSink::Callback);
    m_srv.SetRule(2, 3, sim::CmdRule{});
    ASSERT_EQ(QUORLIN_MCSendSMS(kIdno, 7, "123", "hi"), 0);
    ASSERT_TRUE(m_srv.WaitDatagrams(2, 3, 1, 5000));
    // Delivered to nobody: the command goes at the next round.
    EXPECT_TRUE(WaitFor([&] { return m_destroyed.Count() == 1; }));
    EXPECT_EQ(GetMngCmdMgr()->CommandCount(), 0u);
    EXPECT_EQ(GetMngCmdMgr()->MessageCount(), 0u);
}

TEST_F(MngCmdTest, WithoutCallbacksDestroyedOnceTheHandleIsReleased) {
    m_srv.SetRule(2, 46, sim::CmdRule{});
    uint8_t block[1028] = {};
    void* h = nullptr;
    ASSERT_EQ(QUORLIN_MCTransparentConfig(kIdno, 1, block, nullptr, nullptr, &h), 0);
    ASSERT_TRUE(m_srv.WaitDatagrams(2, 46, 1, 5000));
    SleepRealMs(700);  // answered and managed at least once
    // With no message to hold it, the unreleased handle alone keeps the answered command alive.
    EXPECT_EQ(m_destroyed.Count(), 0u);
    EXPECT_EQ(QUORLIN_MCReleaseHandle(h), 0);
    EXPECT_TRUE(WaitFor([&] { return m_destroyed.Count() == 1; }));
}

TEST_F(MngCmdTest, StopWorkDestroysEveryCommandAndMessage) {
    // The three commands are stopped in different states: answered with its message unreleased,
    // still waiting, and held by a handle without a callback.
    m_sink.autoRelease = false;
    m_srv.SetRule(2, 5, sim::CmdRule{});
    ASSERT_EQ(QUORLIN_MCSendText(kIdno, "a", &m_sink, &MsgSink::Callback), 0);
    ASSERT_TRUE(m_sink.WaitFor(1));
    ASSERT_EQ(QUORLIN_MCReadDevStatus(kIdno, &m_sink, &MsgSink::Callback), 0);  // no rule: pending
    void* h = nullptr;
    ASSERT_EQ(QUORLIN_MCTransparentConfig(kIdno, 1, nullptr, nullptr, nullptr, &h), 0);
    EXPECT_EQ(GetMngCmdMgr()->CommandCount(), 3u);
    EXPECT_EQ(QUORLIN_MCStopWork(), 0);
    EXPECT_EQ(m_destroyed.Count(), 3u);
    EXPECT_EQ(GetMngCmdMgr()->CommandCount(), 0u);
    EXPECT_EQ(GetMngCmdMgr()->MessageCount(), 0u);
    // The stop also ended the handle, so releasing it afterwards is refused.
    EXPECT_EQ(QUORLIN_MCReleaseHandle(h), 1);
    EXPECT_FALSE(GetMngCmdMgr()->IsWorking());
}

TEST_F(MngCmdTest, SequenceWrapsTo0AndSkipsNumbersInUse) {
    // The next number is the last plus one: 65534 gives 65535, then 0. No rule answers these
    // commands, so both stay in use; when the counter is set back to 65534, 65535 and 0 are passed
    // over and the third command gets 1.
    GetMngCmdMgr()->SetLastSequence(65534);
    ASSERT_EQ(QUORLIN_MCReadDevStatus(kIdno, nullptr, nullptr), 0);
    EXPECT_EQ(SeqOf(2, 11, 1), 65535);
    ASSERT_EQ(QUORLIN_MCReadDevStatus(kIdno, nullptr, nullptr), 0);
    EXPECT_EQ(SeqOf(2, 11, 2), 0);
    GetMngCmdMgr()->SetLastSequence(65534);
    ASSERT_EQ(QUORLIN_MCReadDevStatus(kIdno, nullptr, nullptr), 0);
    EXPECT_EQ(SeqOf(2, 11, 3), 1);
    EXPECT_EQ(GetMngCmdMgr()->CommandCount(), 3u);
}

TEST_F(MngCmdTest, OnlyTheRightAnswerFromTheServerCompletes) {
    struct Case {
        const char* what;
        sim::CmdRule rule;
        bool completes;
    };
    std::vector<Case> cases(6);
    cases[0] = {"wrong sub", {}, false};
    cases[0].rule.answerSub = 16;  // accepted by the filter, another type's
    cases[1] = {"another type's answer", {}, false};
    cases[1].rule.answerSub = 6;
    cases[2] = {"wrong sequence", {}, false};
    cases[2].rule.seqDelta = 1;
    cases[3] = {"another address", {}, false};
    cases[3].rule.from = sim::Sender::OtherAddress;
    cases[4] = {"wrong main", {}, false};
    cases[4].rule.answerMain = 6;
    cases[4].rule.answerSub = 12;
    cases[5] = {"another port of the server", {}, true};
    cases[5].rule.from = sim::Sender::OtherPort;
    size_t n = 0;
    // The cases share one main and sub, so n counts their datagrams and SeqOf finds the newest.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_srv.SetRule(2, 11, c.rule);
        const size_t before = m_sink.Count();
        ASSERT_EQ(QUORLIN_MCReadDevStatus(kIdno, &m_sink, &MsgSink::Callback), 0);
        const uint16_t seq = SeqOf(2, 11, ++n);
        if (c.completes) {
            ASSERT_TRUE(m_sink.WaitFor(before + 1));
            continue;
        }
        // Gives the wrong answer time to arrive, so that an unchanged count means it was dropped
        // rather than late.
        SleepRealMs(150);
        EXPECT_EQ(m_sink.Count(), before);
        // The command still waits: the right answer completes it.
        Answer(seq, 2, 12, 0);
        ASSERT_TRUE(m_sink.WaitFor(before + 1));
        EXPECT_EQ(m_sink.Get().back().msg.nResult, 0);
    }
}

TEST_F(MngCmdTest, StartWorkTwiceGives1AndKeepsRunning) {
    EXPECT_EQ(QUORLIN_MCStartWork(), 1);
    EXPECT_TRUE(GetMngCmdMgr()->IsWorking());
    m_srv.SetRule(2, 5, sim::CmdRule{});
    ASSERT_EQ(QUORLIN_MCSendText(kIdno, "a", &m_sink, &MsgSink::Callback), 0);
    EXPECT_TRUE(m_sink.WaitFor(1));
}

TEST_F(MngCmdTest, StartWithoutASocketGives1AndStartsNothing) {
    ASSERT_EQ(QUORLIN_MCStopWork(), 0);
    // No descriptor left for the socket.
    const int next = open("/dev/null", O_RDONLY);
    ASSERT_GE(next, 0);
    close(next);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    rlimit tight = old;
    // open returned the lowest free number. With the soft limit set to it, new descriptors would
    // have to be smaller, and the smaller ones are taken, so the socket can't be created.
    tight.rlim_cur = static_cast<rlim_t>(next);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    const int rc = QUORLIN_MCStartWork();
    // Put back before the checks, so that a failed one can't leave the process without descriptors
    // and the last start can open its socket.
    setrlimit(RLIMIT_NOFILE, &old);
    EXPECT_EQ(rc, 1);
    EXPECT_FALSE(GetMngCmdMgr()->IsWorking());
    EXPECT_EQ(QUORLIN_MCStartWork(), 0);
}

TEST_F(MngCmdTest, NullAndForgedReleasesTouchNothing) {
    m_sink.autoRelease = false;
    m_srv.SetRule(2, 46, sim::CmdRule{});
    void* h = nullptr;
    ASSERT_EQ(QUORLIN_MCTransparentConfig(kIdno, 1, nullptr, &m_sink, &MsgSink::Callback, &h), 0);
    ASSERT_TRUE(m_sink.WaitFor(1));
    EXPECT_EQ(QUORLIN_MCReleaseMsg(nullptr), 1);
    EXPECT_EQ(QUORLIN_MCReleaseHandle(nullptr), 1);
    // Values that were never handed out must be compared and not followed, or these calls would
    // crash.
    EXPECT_EQ(QUORLIN_MCReleaseHandle(reinterpret_cast<void*>(1)), 1);
    EXPECT_EQ(QUORLIN_MCReleaseHandle(reinterpret_cast<void*>(-1)), 1);
    _tagMngCmdMsg forged = m_sink.Get()[0].msg;  // a copy is not the record handed out
    EXPECT_EQ(QUORLIN_MCReleaseMsg(&forged), 1);
    EXPECT_EQ(GetMngCmdMgr()->MessageCount(), 1u);
    EXPECT_EQ(QUORLIN_MCReleaseHandle(h), 0);
    SleepRealMs(700);
    EXPECT_EQ(m_destroyed.Count(), 0u);  // the message still holds it
}

// Callbacks on the receive thread give back their message and handle there
// (run under the thread sanitizer build too).
TEST_F(MngCmdTest, CallbacksReleaseOnTheReceiveThread) {
    m_srv.SetRule(2, 46, sim::CmdRule{});
    m_srv.SetRule(2, 5, sim::CmdRule{});
    constexpr int kCommands = 40;
    std::vector<void*> handles(kCommands, nullptr);
    // The release goes through m->hCmd and not through handles: the answer can arrive on the
    // receive thread while the sending call is still storing its handle there.
    m_sink.onMsg = [&](const _tagMngCmdMsg* m) {
        if (m->nCmdType == MNGCMD_TYPE_TRANSPARENT_CONFIG) {
            EXPECT_EQ(QUORLIN_MCReleaseHandle(m->hCmd), 0);
        }
    };
    m_sink.text1 = false;
    // A second thread sends text commands while this one sends configurations, so numbering, lists
    // and callbacks run at the same time.
    std::thread other([&] {
        for (int i = 0; i < kCommands; ++i) EXPECT_EQ(QUORLIN_MCSendText(kIdno, "t", &m_sink, &MsgSink::Callback), 0);
    });
    for (int i = 0; i < kCommands; ++i)
        EXPECT_EQ(QUORLIN_MCTransparentConfig(kIdno, i, nullptr, &m_sink, &MsgSink::Callback, &handles[i]), 0);
    other.join();
    // 40 commands from each thread give 80 messages and, later, 80 destroyed commands.
    ASSERT_TRUE(m_sink.WaitFor(2 * kCommands, 10000));
    EXPECT_TRUE(WaitFor([&] { return m_destroyed.Count() == 2 * kCommands; }));
    // This thread sent half the commands, so a callback run inside the send call would be caught
    // here.
    for (const SeenMsg& s : m_sink.Get()) EXPECT_NE(s.thread, std::this_thread::get_id());
    EXPECT_EQ(GetMngCmdMgr()->MessageCount(), 0u);
}

}  // namespace

namespace {

TEST_F(MngCmdTest, CommandsSentWhileStoppedGoOutOnceStarted) {
    ASSERT_EQ(QUORLIN_MCStopWork(), 0);
    ASSERT_EQ(QUORLIN_MCSendText(kIdno, "later", &m_sink, &MsgSink::Callback), 0);
    EXPECT_EQ(GetMngCmdMgr()->CommandCount(), 1u);
    SleepRealMs(100);
    EXPECT_TRUE(m_srv.Datagrams().empty());  // no socket: the first send goes nowhere
    ASSERT_EQ(QUORLIN_MCStartWork(), 0);
    m_srv.SetRule(2, 5, sim::CmdRule{});
    JumpTick(10000);  // the resend, now with a socket, and its answer
    ASSERT_TRUE(m_sink.WaitFor(1));
    EXPECT_EQ(m_sink.Get()[0].msg.nResult, 0);
    // One datagram although the command was sent twice, since the first try had no socket.
    EXPECT_EQ(m_srv.Datagrams(2, 5).size(), 1u);
}

}  // namespace
