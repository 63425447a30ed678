// The media session in the platform framing end to end on loopback: the
// address from the simulated directory, connects over refusing and good
// candidates, the stream request as the simulated media server reads it,
// replies in pieces, frames in order, status frames, keep-alives, a dropped
// link with its one -4 and reconnect, and the release of the session.
#include "tests/Client/Network/vessick/task/TaskTestUtil.h"
#include "task/MediaTypes.h"

using namespace tasktest;

namespace {

// Drives a task's media session through connect, request, reply, frames, failure and release
// against simulated servers on loopback. The tests set the address record and the server's script
// before Start, since the task begins asking at once, then wait on the ProbeTask's messages,
// packets and counters, because results arrive on other threads. Time-outs are reached by moving
// the tick offset, with short real pauses that let the threads act or show that nothing more
// comes. Message codes are compared as whole sequences, so a repeated message fails a test just as
// a missing one does.
class SessConn : public TaskTest {
protected:
    void SetUp() override {
        TaskTest::SetUp();
        sim::Bytes h264 = sim::ReadFileBytes(std::string(MEDIA_FIXTURES) + "/h264_320x180_30f.h264");
        m_pictures = sim::SplitH264Pictures(h264);
        ASSERT_GE(m_pictures.size(), 10u);
        ASSERT_TRUE(m_pictures[0].key);
    }
    // Video frames of the fixture for channel 2, stamps 40 ms apart.
    std::vector<sim::Bytes> VideoFrames(size_t n) {
        std::vector<sim::Bytes> out;
        // Stops at the end of the fixture, so a larger n gives fewer frames than asked and
        // ExpectVideo with that n would wait in vain.
        for (size_t i = 0; i < n && i < m_pictures.size(); ++i)
            out.push_back(sim::MediaFrame(m_pictures[i].key ? 1 : 2, 2, 0x100000000ull + 40000 * i, m_pictures[i].data));
        return out;
    }
    // The frames of VideoFrames(n) arrived whole and in order.
    void ExpectVideo(ProbeTask& task, size_t n) {
        ASSERT_TRUE(WaitFor([&] { return task.Packets().size() >= n; }));
        // Works on one copy of the list. The wait ends at n or more, so the exact count below also
        // catches surplus packets that are already there.
        std::vector<Packet> got = task.Packets();
        ASSERT_EQ(got.size(), n);
        for (size_t i = 0; i < n; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(got[i].type, m_pictures[i].key ? 1 : 2);
            MediaSubHeader sh;
            ASSERT_TRUE(ReadMediaSubHeader(got[i].body.data(), static_cast<int>(got[i].body.size()), &sh));
            EXPECT_EQ(sh.channel, 2u);
            // The base sets bit 32, so the stamp needs both halves of the sub-header: for i = 3 it
            // is 0x100000000 + 120000, read back as stampLow 120000 and stampHigh 1.
            uint64_t stamp = 0x100000000ull + 40000 * i;
            EXPECT_EQ(sh.stampLow, static_cast<uint32_t>(stamp));
            EXPECT_EQ(sh.stampHigh, 1u);
            // Fatal on purpose: the memcmp below reads this many bytes from both sides and would
            // run past the end of a shorter payload.
            ASSERT_EQ(static_cast<size_t>(sh.payloadLength), m_pictures[i].data.size());
            EXPECT_EQ(memcmp(sh.payload, m_pictures[i].data.data(), m_pictures[i].data.size()), 0);
        }
    }
    void ScriptReply(const sim::MediaAction& a) {
        // The lambda keeps its own copy of the action, because the server calls the script when a
        // request comes in, and the caller's local may be gone by then.
        m_media.SetScript([a](const sim::Request&) { return a; });
    }
    // Started and established with reply result 0.
    void StartEstablished(ProbeTask& task) {
        AnswerWith(MediaRecord(m_media.port()));
        ASSERT_EQ(task.Start(65536), 0);
        // The count reaches 1 with the task's first established session, so this helper suits a
        // task that has not run before.
        ASSERT_TRUE(WaitFor([&] { return task.m_resets.load() == 1; }));
        ASSERT_TRUE(WaitFor([&] { return m_media.OpenConnections() == 1; }));
    }

    std::vector<sim::H264Picture> m_pictures;
};

TEST_F(SessConn, LookupConnectRequestAndFramesInOrder) {
    sim::AddrRecord rec;
    rec.client1 = "nowhere.test";  // unresolvable: refused at once
    rec.client2 = "127.0.0.2";     // nobody listens there: refused
    rec.lan = "127.0.0.1";
    rec.port = m_media.port();
    AnswerWith(rec);
    sim::MediaAction a;
    a.frames = VideoFrames(12);
    ScriptReply(a);

    ProbeTask task;
    task.SetRealServer("", 0, "OWN-SESSION-TEXT-THAT-IS-LONGER-THAN-32");
    ASSERT_EQ(task.Start(65536), 0);
    ExpectVideo(task, 12);
    // Of the three candidates just the last reaches the simulated server: the first name does not
    // resolve and the second address refuses, so neither adds to its connection count.
    EXPECT_EQ(m_media.Connections(), 1);
    ASSERT_EQ(m_media.Requests().size(), 1u);
    sim::Request r = m_media.Requests()[0];
    EXPECT_EQ(r.head.main, 3);
    EXPECT_EQ(r.head.sub, 3);
    // The total covers head and body: the body is 48 bytes, which leaves 48 for the head.
    EXPECT_EQ(r.head.total, 96u);
    EXPECT_EQ(r.head.seq, 1);
    // The text set on the task has 39 characters; the head carries the first 32, up to and
    // including "LONGER-".
    EXPECT_EQ(r.head.session, std::string("OWN-SESSION-TEXT-THAT-IS-LONGER-THAN-32").substr(0, 32));
    // Fatal because the fixed offsets below read up to the last byte: the 16-bit value at 46 ends
    // at 48.
    ASSERT_EQ(r.body.size(), 48u);
    EXPECT_EQ(sim::GetU32(r.body.data()), 1u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.body.data() + 4)), "DEV-0001");
    EXPECT_EQ(static_cast<int32_t>(sim::GetU32(r.body.data() + 36)), 2);
    EXPECT_EQ(static_cast<int32_t>(sim::GetU32(r.body.data() + 40)), -1);
    EXPECT_EQ(sim::GetU16(r.body.data() + 44), 0x2345);
    EXPECT_EQ(sim::GetU16(r.body.data() + 46), 2);
    // The address request keeps the global session.
    EXPECT_EQ(m_dir.UdpRequests()[0].head.session, "GLOBAL-SESSION-TEXT");

    EXPECT_EQ(task.Msgs(), std::vector<int>{-5});
    EXPECT_EQ(task.m_resets.load(), 1);
    CSessConn* sess = task.GetSessionLink();
    ASSERT_NE(sess, nullptr);
    EXPECT_EQ(sess->GetCandidates(), (std::vector<std::string>{"nowhere.test", "127.0.0.2", "127.0.0.1"}));
    EXPECT_EQ(sess->GetConnAddr(), "127.0.0.1");
    EXPECT_EQ(sess->IsEstablished(), 1);
    int seconds = -1, kb = -1;
    EXPECT_EQ(task.GetFolwTotal(&seconds, &kb), 0);
    size_t bytes = 0;
    // The expected total counts the encoded frames, headers included, in units of 1024 bytes, and
    // the shift rounds down: 2047 bytes would give 1.
    for (const sim::Bytes& f : VideoFrames(12)) bytes += f.size();
    EXPECT_EQ(kb, static_cast<int>(bytes >> 10));
    EXPECT_GE(seconds, 0);
    task.Stop();
    // Stopping an established session sends the stop frame.
    ASSERT_TRUE(WaitFor([&] { return !m_media.ClientFrames().empty(); }));
    EXPECT_EQ(m_media.ClientFrames().back().type, 8);
    EXPECT_EQ(task.Msgs(), std::vector<int>{-5});  // no -4 for a stop
    EXPECT_EQ(m_media.StrayBytes(), 0u);
}

struct SplitCase {
    const char* name;
    // Sizes of the successive writes. 1 + 20 + 27 and forty-eight single bytes both add up to the
    // 48 bytes of the reply. With {30, 40} the first write leaves 18 of them, so the second
    // carries those 18 and the first 22 bytes of the frames.
    std::vector<size_t> pieces;
    bool framesBehind;  // frames in the same write as the reply's end
};

TEST_F(SessConn, ReplyInPiecesAndFramesBehindIt) {
    const SplitCase cases[] = {
        {"three pieces", {1, 20, 27}, false},
        {"one byte at a time", std::vector<size_t>(48, 1), false},
        {"frames behind the reply", {}, true},
        {"reply end and a frame start together", {30, 40}, true},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        sim::MediaAction a;
        a.pieces = c.pieces;
        // Keeps the writes apart so that the client can read each one before the next arrives.
        // Forty-eight single bytes take about 0.7 s this way, far less than the 15000 ms reply
        // wait.
        a.pieceDelayMs = 15;
        std::vector<sim::Bytes> frames = VideoFrames(4);
        if (c.framesBehind) {
            // Joined into one block, the frames follow the reply without a gap, so the bytes read
            // past the reply's end have to go on to the frame parsing; losing them would lose the
            // first picture.
            for (const sim::Bytes& f : frames) a.behind.insert(a.behind.end(), f.begin(), f.end());
        } else {
            a.frames = frames;
        }
        ScriptReply(a);
        AnswerWith(MediaRecord(m_media.port()));
        ProbeTask task;
        ASSERT_EQ(task.Start(65536), 0);
        ExpectVideo(task, 4);
        EXPECT_EQ(task.Msgs(), std::vector<int>{-5});
        task.Stop();
    }
}

// One way the server can turn the request down, and the single message the task must then give.
// With notHash the server sends a media frame where the reply should be, and the outcome is the
// same -4 as for a broken link.
struct RefuseCase {
    const char* name;
    uint8_t status;
    bool notHash;
    int code;
};

TEST_F(SessConn, RefusedReplyWithoutReconnectHaltsTheTask) {
    const RefuseCase cases[] = {
        {"result 3", 3, false, -9},
        {"result 5", 5, false, -14},
        {"result 9", 9, false, -11},
        {"not a command header", 0, true, -4},
    };
    for (const RefuseCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case left the ticks 4 x 6000 = 24000 ms ahead, so each case starts again
        // from zero.
        SetTickTestOffset(0);
        sim::MediaAction a;
        a.status = c.status;
        if (c.notHash) {
            a.useRaw = true;
            a.raw = VideoFrames(1)[0];
        }
        ScriptReply(a);
        AnswerWith(MediaRecord(m_media.port()));
        // Both servers outlive the single case and go on counting, so each case compares with the
        // figures it found.
        int conns = m_media.Connections();
        size_t asked = AddrRequests();
        ProbeTask task;
        task.SetReconnect(0);
        ASSERT_EQ(task.Start(65536), 0);
        ASSERT_TRUE(WaitFor([&] { return task.MsgCount() == 1; }));
        EXPECT_EQ(task.Msgs()[0], c.code);
        // The halt follows the message on the network pool's thread.
        EXPECT_TRUE(WaitFor([&] { return task.IsStopping() == 1; }));
        // Quiet from now on, however long it waits.
        for (int i = 0; i < 4; ++i) {
            // Each jump exceeds the 5000 ms after which a reconnecting task asks for its address
            // again, and the real pause gives the threads a chance to react. Together the four
            // jumps also pass the 15000 ms reply wait.
            AddTickTestOffset(6000);
            usleep(50 * 1000);
        }
        EXPECT_EQ(task.MsgCount(), 1u);
        EXPECT_EQ(m_media.Connections(), conns + 1);
        EXPECT_EQ(AddrRequests(), asked + 1);
        EXPECT_EQ(task.m_resets.load(), 0);
        EXPECT_EQ(task.Stop(), 0);
    }
}

struct FailCase {
    const char* name;
    // Selects the port put in the address record and the session state to wait for before the
    // ticks are moved.
    int which;       // 0 all candidates refuse, 1 connect never answered, 2 no reply
    int64_t offset;  // tick jump that ends the wait
};

TEST_F(SessConn, ConnectAndReplyTimeOutsGiveOneLinkFailure) {
    sim::BlackHoleListener hole;
    const FailCase cases[] = {
        {"all candidates refuse", 0, 0},
        {"connect not answered in 5000 ms", 1, 5000},
        {"no reply in 15000 ms", 2, 15000},
    };
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Leaves the case out where the black-hole listener could not be set up; the other two do
        // not need it.
        if (c.which == 1 && !hole.ok()) continue;
        SetTickTestOffset(0);
        sim::RefusingPort refusing;
        sim::AddrRecord rec;
        rec.client1 = "127.0.0.1";
        rec.lan = "127.0.0.2";
        rec.port = c.which == 0 ? refusing.port() : c.which == 1 ? hole.port() : m_media.port();
        if (c.which == 1) rec.lan = "";  // one candidate only
        AnswerWith(rec);
        sim::MediaAction a;
        a.kind = sim::MediaAction::Silent;
        ScriptReply(a);
        ProbeTask task;
        task.SetReconnect(0);
        ASSERT_EQ(task.Start(65536), 0);
        // The session may not exist yet right after Start, and the conditions below call through
        // this pointer.
        ASSERT_TRUE(WaitFor([&] { return task.GetSessionLink() != nullptr; }));
        if (c.which == 2) {
            // The wait for the reply must have begun before the ticks jump. A jump made earlier
            // would move its starting point too, and the deadline would still lie ahead.
            ASSERT_TRUE(WaitFor([&] { return task.GetSessionLink()->IsWaitingReply() == 1; }));
        }
        if (c.which == 1) {
            ASSERT_TRUE(WaitFor([&] { return task.GetSessionLink()->IsConnecting() == 1; }));
        }
        if (c.offset) {
            usleep(100 * 1000);
            EXPECT_EQ(task.MsgCount(), 0u);
            // For the 5000 ms case this adds 4000 and the next step 1100, 5100 in all; for 15000
            // it is 14000 and then 15100. The 1000 ms left over here absorbs the real time spent
            // in the pauses.
            AddTickTestOffset(c.offset - 1000);  // well before the wait ends
            usleep(100 * 1000);
            EXPECT_EQ(task.MsgCount(), 0u);
            AddTickTestOffset(1100);
        }
        ASSERT_TRUE(WaitFor([&] { return task.MsgCount() == 1; }));
        // Leaves time for a second -4 to show up, should the same failure be reported twice.
        usleep(100 * 1000);
        EXPECT_EQ(task.Msgs(), std::vector<int>{-4});
        task.Stop();
    }
}

TEST_F(SessConn, StatusFramesBecomeMessagesAndTheSessionStays) {
    ProbeTask task;
    ScriptReply(sim::MediaAction{});
    StartEstablished(task);
    sim::Bytes statuses;
    // In this order the statuses must give 0, -6, -13, -15 and -6: the value 99 ends in the same
    // message as 5.
    for (uint32_t s : {0u, 5u, 6u, 7u, 99u}) {
        sim::Bytes f = sim::StatusFrame(s);
        statuses.insert(statuses.end(), f.begin(), f.end());
    }
    sim::Bytes cut = sim::EncodeFrame(5, sim::Bytes{1, 0});  // too short for its word: dropped
    statuses.insert(statuses.end(), cut.begin(), cut.end());
    // Sent last as a marker: the stream keeps its order, so once this packet has arrived the
    // status frames before it have been handled and the message list can be compared at once.
    sim::Bytes user = sim::EncodeFrame(25, sim::Bytes{'g', 'p', 's'});
    statuses.insert(statuses.end(), user.begin(), user.end());
    ASSERT_TRUE(WaitFor([&] { return m_media.Send(statuses); }));
    ASSERT_TRUE(WaitFor([&] { return task.Packets().size() == 1; }));
    EXPECT_EQ(task.Msgs(), (std::vector<int>{-5, 0, -6, -13, -15, -6}));
    EXPECT_EQ(task.Packets()[0].type, 25);  // status frames never reach OnRecvPack
    EXPECT_EQ(task.GetSessionLink()->IsEstablished(), 1);
    task.Stop();
}

TEST_F(SessConn, KeepAliveOnlyAfter5000MsWithoutASend) {
    ProbeTask task;
    task.m_keepAlive = true;
    ScriptReply(sim::MediaAction{});
    StartEstablished(task);
    auto keepAlives = [&] {
        int n = 0;
        for (const sim::ClientFrame& f : m_media.ClientFrames()) {
            if (f.type == 6) {
                EXPECT_TRUE(f.body.empty());
                ++n;
            }
        }
        return n;
    };
    // Several passes of the task's work must have run first; otherwise a count of zero would prove
    // nothing, as nobody might have looked at the clock yet.
    ASSERT_TRUE(WaitFor([&] { return task.m_work.load() > 5; }));
    usleep(100 * 1000);
    EXPECT_EQ(keepAlives(), 0);
    AddTickTestOffset(5000);
    ASSERT_TRUE(WaitFor([&] { return keepAlives() == 1; }));
    usleep(150 * 1000);
    EXPECT_EQ(keepAlives(), 1);
    // Counted from the last keep-alive, 4000 ms is too early even with the real pauses on top; the
    // 1000 added below make it 5000 and the second one is due. This shows that a sent keep-alive
    // restarts the wait.
    AddTickTestOffset(4000);
    usleep(150 * 1000);
    EXPECT_EQ(keepAlives(), 1);
    AddTickTestOffset(1000);
    ASSERT_TRUE(WaitFor([&] { return keepAlives() == 2; }));
    task.Stop();
}

TEST_F(SessConn, DroppedLinkGivesOneFailureAndAReconnect) {
    ProbeTask task;
    sim::MediaAction a;
    a.frames = VideoFrames(3);
    ScriptReply(a);
    StartEstablished(task);
    ExpectVideo(task, 3);
    CSessConn* sess = task.GetSessionLink();
    m_media.DropConnections();
    ASSERT_TRUE(WaitFor([&] { return task.MsgCount() == 2; }));
    usleep(100 * 1000);
    EXPECT_EQ(task.Msgs(), (std::vector<int>{-5, -4}));
    EXPECT_EQ(task.m_disconns.load(), 1);
    EXPECT_EQ(sess->IsEstablished(), 0);
    // The address is asked again 5000 ms later, then the same session connects anew.
    size_t asked = AddrRequests();
    usleep(100 * 1000);
    // Without this check an immediate retry would pass for the delayed one.
    EXPECT_EQ(AddrRequests(), asked);
    AddTickTestOffset(5000);
    ASSERT_TRUE(WaitFor([&] { return task.m_resets.load() == 2; }));
    EXPECT_EQ(AddrRequests(), asked + 1);
    EXPECT_EQ(m_media.Connections(), 2);
    // The session object is kept over the reconnect, which is why its request sequence goes on
    // from 1 to 2 below.
    EXPECT_EQ(task.GetSessionLink(), sess);
    EXPECT_EQ(task.Msgs(), (std::vector<int>{-5, -4, -5}));
    EXPECT_EQ(sess->GetRequestSequence(), 2);
    EXPECT_EQ(m_media.Requests().back().head.seq, 2);
    task.Stop();
}

TEST_F(SessConn, SessionIsReleasedAndRecreatedOnlyAfterThePoolFreedIt) {
    ProbeTask task;
    ScriptReply(sim::MediaAction{});
    StartEstablished(task);
    // A bare pointer that holds no reference. Once the task is stopped it serves just as a key for
    // IsSockPending and must not be followed, since the sweep may have freed the object.
    CSessConn* first = task.GetSessionLink();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(CGlobal::GetInstance()->IsSockPending(first));
    EXPECT_EQ(first->GetRefCount(), 1);
    task.Stop();
    EXPECT_EQ(task.GetSessionLink(), nullptr);
    // Still there right after the stop; gone only through the sweep.
    EXPECT_TRUE(CGlobal::GetInstance()->IsSockPending(first));
    // The poll runs the sweep itself and repeats it, because the session may not be ready to go on
    // the first round.
    ASSERT_TRUE(WaitFor([&] {
        CGlobal::GetInstance()->SweepSocks();
        return !CGlobal::GetInstance()->IsSockPending(first);
    }));
    ASSERT_EQ(task.Start(65536), 0);
    ASSERT_TRUE(WaitFor([&] { return task.m_resets.load() == 2; }));
    CSessConn* second = task.GetSessionLink();
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(CGlobal::GetInstance()->IsSockPending(second));
    // A new object may get the address of the freed one, so comparing pointers would tell nothing.
    // The sequence starting at 1 again shows a fresh session, while the task's own reset count
    // goes on to 2.
    EXPECT_EQ(second->GetRequestSequence(), 1);
    EXPECT_EQ(m_media.Connections(), 2);
    task.Stop();
}

TEST_F(SessConn, CommandsOnAnOpenStream) {
    ProbeTask task;
    ScriptReply(sim::MediaAction{});
    StartEstablished(task);
    CSessConn* sess = task.GetSessionLink();
    sess->SendOpenAudio();
    sess->SendPtzCtrl(1, 2, 3);
    sess->SendChannelMask(0x0F);
    sess->SendSwitchStream(0x1FF);
    // Waits for all four, as the indexes below rely on the frames lying in the order of the calls.
    ASSERT_TRUE(WaitFor([&] { return m_media.ClientFrames().size() == 4; }));
    std::vector<sim::ClientFrame> f = m_media.ClientFrames();
    auto words = [](const sim::Bytes& b) {
        std::vector<uint32_t> w;
        // Takes whole 32-bit words; one to three bytes left over at the end would be ignored.
        for (size_t i = 0; i + 4 <= b.size(); i += 4) w.push_back(sim::GetU32(b.data() + i));
        return w;
    };
    EXPECT_EQ(f[0].type, 13);
    EXPECT_TRUE(f[0].body.empty());
    EXPECT_EQ(f[1].type, 26);
    // The three arguments follow a leading zero word, which makes a body of 16 bytes.
    EXPECT_EQ(words(f[1].body), (std::vector<uint32_t>{0, 1, 2, 3}));
    EXPECT_EQ(f[2].type, 28);
    EXPECT_EQ(words(f[2].body), (std::vector<uint32_t>{0x0F, 0}));
    EXPECT_EQ(f[3].type, 31);
    // Just the low byte of the argument is sent: 0x1FF becomes 0xFF, followed by a zero word.
    EXPECT_EQ(words(f[3].body), (std::vector<uint32_t>{0xFF, 0}));
    task.Stop();
}

}  // namespace

namespace {

// A reconnect walks the candidates from the first again: after the link on
// the last candidate broke and that address stopped answering, the first
// one (now answering) is reached.
TEST_F(SessConn, ReconnectStartsAtTheFirstCandidate) {
    // Names instead of addresses let the test move a candidate later without a new record.
    m_names.Add("first.test", "127.0.0.2");   // refuses at first
    m_names.Add("second.test", "127.0.0.1");
    sim::AddrRecord rec;
    rec.client1 = "first.test";
    rec.client2 = "second.test";
    rec.port = m_media.port();
    rec.lan = "first.test";
    AnswerWith(rec);
    ScriptReply(sim::MediaAction{});
    ProbeTask task;
    ASSERT_EQ(task.Start(65536), 0);
    ASSERT_TRUE(WaitFor([&] { return task.m_resets.load() == 1; }));
    EXPECT_EQ(task.GetSessionLink()->GetConnAddr(), "second.test");
    // Swapping the names leaves the open link alone, as a connected socket keeps its peer; the new
    // addresses matter from the next lookup on.
    m_names.Add("first.test", "127.0.0.1");
    m_names.Add("second.test", "127.0.0.2");
    // The server must hold the connection before it can drop it, and the client's reset count
    // alone does not show that.
    ASSERT_TRUE(WaitFor([&] { return m_media.OpenConnections() == 1; }));
    m_media.DropConnections();
    ASSERT_TRUE(WaitFor([&] { return task.MsgCount() == 2; }));
    AddTickTestOffset(5000);
    ASSERT_TRUE(WaitFor([&] { return task.m_resets.load() == 2; }));
    EXPECT_EQ(task.GetSessionLink()->GetConnAddr(), "first.test");
    EXPECT_EQ(task.Msgs(), (std::vector<int>{-5, -4, -5}));
    task.Stop();
}

}  // namespace
