// Which callback each answer frame reaches, per query, and how a query ends.
#include <chrono>
#include <thread>

#include "QueryFixture.h"
#include "platform/time.h"

namespace {

using Msgs = std::vector<std::pair<int, int>>;

// A record or count body: its marker first, then some fill.
sim::Bytes Body(uint32_t marker, size_t fill = 60) {
    // The marker takes the first four bytes and the fill follows, so Body(41, 10) is 14 bytes and
    // Body(361, 0) is the bare 4. Tests of the long callback compare these lengths.
    sim::Bytes b = U32Bytes(marker);
    b.resize(4 + fill, 0x5A);
    return b;
}
// Gives each kind its own marker, such as 41 for kind 4 and 361 for kind 36, so a recorded event
// can be traced back to the frame that caused it.
uint32_t MarkerOf(uint32_t kind) { return kind * 10 + 1; }

// One row per query: how to open, register and start it, and which frame kinds should then reach
// which callback. The rows are filled by position, so a new member belongs at the end with a
// default, or all rows must change.
struct DeliveryCase {
    const char* name;
    std::function<int(void** h)> open;
    // Registers the data and count callbacks (with the given user value).
    std::function<void(void* h, void* user)> set;
    std::function<int(void* h)> start;
    std::vector<uint32_t> recordKinds;
    // The tag the recorder gives the event: 'd' when it came through Recorder::Data, 'x' through
    // Recorder::DataEx, which also gets a length.
    char dataForm;  // 'd' or 'x'
    // When true, a null user value means that no record callback is expected at all, rather than
    // one with a null user.
    bool dataNeedsUser;
    std::vector<uint32_t> countKinds;
    // Compared with the recorder's note of how the count arrived; 'p' stands for a pointer to the
    // body.
    char countHow;  // 'v' or 'p'
    bool countNeedsUser;
    // When set, even kind 99 is expected as a record, so recordKinds can stay empty.
    bool everyKind = false;  // records of every kind
};

// The registration functions share one signature, so a pointer to any of them fits here. A failed
// ASSERT leaves only this helper, not the test that called it; the test goes on with the failure
// recorded.
void SetPlain(int (*fn)(void*, void*, FUNQueryDataCB), void* h, void* u) { ASSERT_EQ(0, fn(h, u, &Recorder::Data)); }
void SetCount(int (*fn)(void*, void*, FUNQueryCountCB), void* h, void* u) { ASSERT_EQ(0, fn(h, u, &Recorder::Count)); }

std::vector<DeliveryCase> Cases() {
    // Static because the lambdas below use these arrays without capturing them and run after
    // Cases() has returned. kIdno is one full 32-byte slot padded with zeros, which is what a
    // count of 1 refers to.
    static const unsigned kIds[] = {1};
    static const char kIdno[32] = "DEV-1";
    std::vector<DeliveryCase> c;
    // The one row with two record kinds: 4 and 36 both go to the same data callback. With a null
    // user neither records nor counts are expected.
    c.push_back({"alarm", [](void** h) { return QUORLIN_OpenAlarmQuery(h, 0, 0); },
                 [](void* h, void* u) {
                     SetPlain(&QUORLIN_SetAlarmQueryDataCB, h, u);
                     SetCount(&QUORLIN_SetAlarmQueryCountCB, h, u);
                 },
                 [](void* h) { return QUORLIN_StartAlarmQuery(h, kIdno, 1, nullptr, 0, nullptr, nullptr); },
                 {4, 36}, 'd', true, {20}, 'p', true});
    c.push_back({"user log", [](void** h) { return QUORLIN_OpenUsrLogQuery(h); },
                 [](void* h, void* u) {
                     SetPlain(&QUORLIN_SetUsrLogDataCB, h, u);
                     SetCount(&QUORLIN_SetUsrLogCountCB, h, u);
                 },
                 [](void* h) { return QUORLIN_StartUsrLogQuery(h, kIds, 1, nullptr, nullptr); }, {5}, 'd', true,
                 {21}, 'p', true});
    // Registers the long data form. Neither callback needs a user value here, so both passes of
    // the test expect the same two events, apart from the user pointer.
    c.push_back({"custom", [](void** h) { return QUORLIN_OpenQueryCustom(h); },
                 [](void* h, void* u) {
                     ASSERT_EQ(0, QUORLIN_SetCustomDataCB(h, u, &Recorder::DataEx));
                     SetCount(&QUORLIN_SetCustomCountCB, h, u);
                 },
                 [](void* h) { return QUORLIN_StartCustomQuery(h, kIds, 1, 0, "q", "t"); }, {25}, 'x', false, {24},
                 'v', false});
    // The count comes the 'v' way and still needs a user value, so the two properties have to be
    // kept as separate members.
    c.push_back({"download task", [](void** h) { return QUORLIN_OpenDloadTaskQuery(h, 0, 0); },
                 [](void* h, void* u) {
                     SetPlain(&QUORLIN_SetDloadTaskQueryDataCB, h, u);
                     SetCount(&QUORLIN_SetDloadTaskQueryCountCB, h, u);
                 },
                 [](void* h) { return QUORLIN_StartDloadTaskQuery(h, kIdno, 1, 0, "", nullptr, nullptr); }, {27},
                 'd', true, {26}, 'v', true});
    // Mixed needs: with a null user the record of kind 30 is held back while the count of kind 29
    // still arrives.
    c.push_back({"check post", [](void** h) { return QUORLIN_CPOpenCheckPostQuery(h, 0, 0); },
                 [](void* h, void* u) {
                     SetPlain(&QUORLIN_CPSetCheckPostQueryDataCB, h, u);
                     SetCount(&QUORLIN_CPSetCheckPostQueryCountCB, h, u);
                 },
                 [](void* h) { return QUORLIN_CPStartCheckPostQuery(h, 0, nullptr, nullptr); }, {30}, 'd', true,
                 {29}, 'p', false});
    c.push_back({"FTP task", [](void** h) { return QUORLIN_FTPOpenFtpTaskQuery(h, 0, 0); },
                 [](void* h, void* u) {
                     SetPlain(&QUORLIN_FTPSetFtpTaskQueryDataCB, h, u);
                     SetCount(&QUORLIN_FTPSetFtpTaskQueryCountCB, h, u);
                 },
                 [](void* h) { return QUORLIN_FTPStartFtpTaskQuery(h, 0, kIdno, 1, nullptr, nullptr); }, {32}, 'd',
                 true, {31}, 'p', true});
    c.push_back({"transparent port", [](void** h) { return QUORLIN_TPOpenTransPortData(h, 0, 0); },
                 [](void* h, void* u) {
                     SetPlain(&QUORLIN_TPSetTransPortDataCB, h, u);
                     SetCount(&QUORLIN_TPSetTransPortDataCountCB, h, u);
                 },
                 [](void* h) { return QUORLIN_TPStartTransPort(h, kIdno, 1, 0, nullptr, nullptr); }, {18}, 'd',
                 false, {22}, 'p', false});
    // No data callback is registered, so the count of kind 19 is the only event expected and
    // dataForm plays no part.
    c.push_back({"track counts", [](void** h) { return QUORLIN_VTOpenVehiTrack(h); },
                 [](void* h, void* u) { SetCount(&QUORLIN_VTSetVTrackCountCB, h, u); },
                 [](void* h) { return QUORLIN_VTStartVehiTrack(h, "DEV-1", nullptr, nullptr, 0, 0, 0); }, {}, 'd',
                 false, {19}, 'p', false});
    // Both kind lists are empty, so FramesFor sends only kind 99 and the end frame. everyKind
    // makes that one frame an expected record with marker 991.
    c.push_back({"track in fence", [](void** h) { return QUORLIN_VTOpenVehiTrackInFence(h); },
                 [](void* h, void* u) { SetPlain(&QUORLIN_VTSetVTrackInFenceDataCB, h, u); },
                 [](void* h) {
                     return QUORLIN_VTStartVehiTrackInFence(h, kIds, 1, nullptr, nullptr, 0, 0, "", "", 0);
                 },
                 {}, 'd', false, {}, 'v', false, true});
    return c;
}

// Every kind a query lists, one of another kind (99) and the end frame.
std::vector<sim::Bytes> FramesFor(const DeliveryCase& c, std::vector<uint32_t>* order) {
    // Appends to order, which must come in empty, because the test derives the expected events
    // from the same list. For the alarm row it becomes 4, 36, 20, 99, which makes four frames and
    // then the end frame.
    std::vector<sim::Bytes> frames;
    for (uint32_t k : c.recordKinds) order->push_back(k);
    for (uint32_t k : c.countKinds) order->push_back(k);
    order->push_back(99);
    for (uint32_t k : *order) frames.push_back(sim::KindFrame(k, Body(MarkerOf(k)), 0xCAFE));
    frames.push_back(sim::EndFrame());
    return frames;
}

TEST_F(QueryFixture, EachFrameKindReachesItsCallbackWithAndWithoutTheUserValue) {
    LoginAt(1);
    for (const DeliveryCase& c : Cases()) {
        // The second pass registers null as the user value, which separates callbacks that need
        // one from those that don't.
        for (bool withUser : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (withUser ? ", with user" : ", no user"));
            // The recorder serves all rows. Without clearing it, WaitMsgs(1) would be satisfied by
            // the message of the previous query.
            m_rec.Clear();
            std::vector<uint32_t> order;
            Answer({0, 1, FramesFor(c, &order)});
            void* h = nullptr;
            ASSERT_EQ(0, c.open(&h));
            // The user log's setter is used on the handle of every row, so this test also relies
            // on one message setter working for all query types.
            ASSERT_EQ(0, QUORLIN_SetUsrLogMsgCB(h, &m_rec, &Recorder::Msg));
            void* user = withUser ? &m_rec : nullptr;
            c.set(h, user);
            ASSERT_EQ(0, c.start(h));
            ASSERT_TRUE(m_rec.WaitMsgs(1));
            EXPECT_EQ(m_rec.Msgs(), (Msgs{{3, 0}}));
            std::vector<Event> want;
            // Walks the kinds in the order sent, so the comparison checks order as well as
            // content. With a user the alarm row expects d 41, d 361 and c 201; with null it
            // expects nothing.
            for (uint32_t k : order) {
                const bool record = c.everyKind || std::count(c.recordKinds.begin(), c.recordKinds.end(), k);
                const bool count = std::count(c.countKinds.begin(), c.countKinds.end(), k) > 0;
                if (record && (withUser || !c.dataNeedsUser))
                    want.push_back({c.dataForm, user, MarkerOf(k), 0, '-', {}});
                if (count && (withUser || !c.countNeedsUser))
                    want.push_back({'c', user, MarkerOf(k), 0, c.countHow, {}});
            }
            // Read after the done message has arrived, which relies on that message following the
            // callbacks of the earlier frames.
            const std::vector<Event> got = m_rec.Events();
            // Fatal, because the loop below indexes both lists by want's size. It also catches an
            // extra event, such as kind 99 reaching a query that does not take every kind.
            ASSERT_EQ(want.size(), got.size());
            for (size_t i = 0; i < want.size(); ++i) {
                EXPECT_EQ(want[i].cb, got[i].cb) << i;
                EXPECT_EQ(want[i].marker, got[i].marker) << i;
                EXPECT_EQ(want[i].how, got[i].how) << i;
                EXPECT_EQ(want[i].user, got[i].user) << i;
                // Only the long form is given a length: 4 marker bytes and 60 of fill make 64.
                if (got[i].cb == 'x') {
            EXPECT_EQ(64, got[i].length);
        }
            }
            EXPECT_EQ(0, QUORLIN_Close(h));
        }
    }
}

TEST_F(QueryFixture, AlarmWithBothDataCallbacksUsesOnlyTheLongForm) {
    LoginAt(2);
    // Two record kinds with different body sizes, 14 and 4 bytes, so the length handed to the long
    // callback must come from each frame.
    Answer({0, 1, {sim::KindFrame(4, Body(41, 10)), sim::KindFrame(36, Body(361, 0)), sim::EndFrame()}});
    void* h = nullptr;
    ASSERT_EQ(0, QUORLIN_OpenAlarmQuery(&h, 0, 0));
    QUORLIN_SetAlarmQueryMsgCB(h, &m_rec, &Recorder::Msg);
    // Registered with a user value, so nothing but the long callback can be the reason it stays
    // silent.
    QUORLIN_SetAlarmQueryDataCB(h, &m_rec, &Recorder::Data);
    // The long form needs no user value.
    QUORLIN_SetAlarmQueryDataExCB(h, nullptr, &Recorder::DataEx);
    // Starts with the Ex form, while the table above uses the plain start; delivery has to be the
    // same for both.
    ASSERT_EQ(0, QUORLIN_StartAlarmQueryEx(h, Slots({"DEV"}).data(), 1, nullptr, 0, nullptr, nullptr));
    ASSERT_TRUE(m_rec.WaitMsgs(1));
    const std::vector<Event> got = m_rec.Events();
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ('x', got[0].cb);
    EXPECT_EQ(41u, got[0].marker);
    EXPECT_EQ(14, got[0].length);
    EXPECT_EQ('x', got[1].cb);
    EXPECT_EQ(4, got[1].length);
    EXPECT_EQ(0, QUORLIN_CloseAlarmQuery(h));
}

TEST_F(QueryFixture, CheckPostCountWithOnlyTheCountCallbackGetsAPointerToTheBody) {
    LoginAt(1);
    // The record of kind 30 has no callback to go to. It must be skipped without disturbing the
    // count before it or the end frame after it.
    Answer({0, 1, {sim::KindFrame(29, Body(291, 0)), sim::KindFrame(30, Body(301)), sim::EndFrame()}});
    void* h = nullptr;
    ASSERT_EQ(0, QUORLIN_CPOpenCheckPostQuery(&h, 0, 0));
    QUORLIN_CPSetCheckPostQueryMsgCB(h, &m_rec, &Recorder::Msg);
    // A null user value is enough for this count, even with no data callback registered.
    QUORLIN_CPSetCheckPostQueryCountCB(h, nullptr, &Recorder::Count);
    ASSERT_EQ(0, QUORLIN_CPStartCheckPostQuery(h, 0, nullptr, nullptr));
    ASSERT_TRUE(m_rec.WaitMsgs(1));
    const std::vector<Event> got = m_rec.Events();
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ('c', got[0].cb);
    EXPECT_EQ('p', got[0].how);
    EXPECT_EQ(291u, got[0].marker);
    EXPECT_EQ(0, QUORLIN_CPCloseCheckPostQuery(h));
}

// A count needs its four bytes. The bodies of 3 and 0 bytes give no callback and no error, and the
// later record, count and end frame are still handled.
TEST_F(QueryFixture, ShortCountFramesAreDroppedAndTheQueryGoesOn) {
    LoginAt(1);
    Answer({0, 1,
            {sim::KindFrame(24, {1, 2, 3}), sim::KindFrame(24, {}), sim::KindFrame(25, Body(251, 0)),
             sim::KindFrame(24, Body(7, 0)), sim::EndFrame()}});
    void* h = nullptr;
    ASSERT_EQ(0, QUORLIN_OpenQueryCustom(&h));
    QUORLIN_SetCustomMsgCB(h, &m_rec, &Recorder::Msg);
    QUORLIN_SetCustomDataCB(h, nullptr, &Recorder::DataEx);
    QUORLIN_SetCustomCountCB(h, nullptr, &Recorder::Count);
    ASSERT_EQ(0, QUORLIN_StartCustomQuery(h, nullptr, 0, 0, "q", ""));
    ASSERT_TRUE(m_rec.WaitMsgs(1));
    EXPECT_EQ(m_rec.Msgs(), (Msgs{{3, 0}}));
    const std::vector<Event> got = m_rec.Events();
    ASSERT_EQ(2u, got.size());
    // The record comes first, which proves that the count after it is from the last kind 24 frame,
    // with marker 7, and not from one of the short ones.
    EXPECT_EQ('x', got[0].cb);
    EXPECT_EQ('c', got[1].cb);
    EXPECT_EQ(7u, got[1].marker);
    EXPECT_EQ('v', got[1].how);
    EXPECT_EQ(0, QUORLIN_Close(h));
}

// How a query ends.

class QueryEnds : public QueryFixture {
protected:
    // Opens into m_h so that TearDown can close the query if a test stops early. An ASSERT that
    // fails here returns from Start only, and the test body carries on.
    void Start() {
        ASSERT_EQ(0, QUORLIN_OpenUsrLogQuery(&m_h));
        QUORLIN_SetUsrLogMsgCB(m_h, &m_rec, &Recorder::Msg);
        QUORLIN_SetUsrLogDataCB(m_h, &m_rec, &Recorder::Data);
        const unsigned ids[] = {1};
        ASSERT_EQ(0, QUORLIN_StartUsrLogQuery(m_h, ids, 1, nullptr, nullptr));
    }
    // Closes before the base teardown because the query still holds pointers to m_rec. Tests that
    // close the handle themselves set m_h to null so that it is not closed a second time.
    void TearDown() override {
        if (m_h) QUORLIN_CloseUsrLogQuery(m_h);
        QueryFixture::TearDown();
    }
    // Filters the simulator's whole list anew on each call, so the result grows over a test and
    // can be polled with WaitFor.
    std::vector<sim::ClientFrame> KeepAlives() {
        std::vector<sim::ClientFrame> out;
        for (const auto& f : m_dir->TcpClientFrames())
            if (f.type == 6) out.push_back(f);
        return out;
    }
    void* m_h = nullptr;
};

// However the answer's bytes are cut up, the client must put the frames together again and report
// the end a single time.
TEST_F(QueryEnds, EndFrameGivesDoneOnceWhateverTheAnswerSplit) {
    LoginAt(1);
    for (size_t split : {size_t(1), size_t(4), size_t(47), size_t(48), size_t(60)}) {
        SCOPED_TRACE(split);
        m_rec.Clear();
        sim::QueryAnswer a{0, 1, {sim::KindFrame(5, Body(51)), sim::EndFrame()}};
        a.splitAt = split;
        Answer(a);
        Start();
        ASSERT_TRUE(m_rec.WaitMsgs(1));
        // WaitMsgs returns at the first message, so this pause gives a wrong second one time to
        // show up before the list is compared.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(m_rec.Msgs(), (Msgs{{3, 0}}));
        EXPECT_EQ(1u, m_rec.Events().size());
        EXPECT_EQ(1, QUORLIN_StartUsrLogQuery(m_h, nullptr, 0, nullptr, nullptr));  // still held
        // The query has already ended, so there is nothing to stop and the call returns 1. The
        // handle still has to be closed.
        EXPECT_EQ(1, QUORLIN_StopUsrLogQuery(m_h));
        EXPECT_EQ(0, QUORLIN_CloseUsrLogQuery(m_h));
        m_h = nullptr;
    }
}

// The server's status goes out as the value of message 1, so 9 gives {1, 9}. It counts as an
// answer, and no second attempt follows.
TEST_F(QueryEnds, NonZeroStatusIsReportedAfterOneRequest) {
    LoginAt(1);
    Answer({9, 1, {}});
    Start();
    ASSERT_TRUE(m_rec.WaitMsgs(1));
    EXPECT_EQ(m_rec.Msgs(), (Msgs{{1, 9}}));
    EXPECT_EQ(1u, m_dir->TcpRequests().size());
}

TEST_F(QueryEnds, WrongOrMissingAnswerIsTriedTwiceThen101) {
    LoginAt(1);
    // 2 puts a wrong sub-command offset in the answer, where the other tests use 1. The value -1
    // is only a flag for the branch that closes the connection with no answer.
    for (int subDelta : {2, -1}) {
        SCOPED_TRACE(subDelta);
        m_rec.Clear();
        // The simulator's count runs on across both passes, so only the difference belongs to this
        // query.
        const int before = m_dir->TcpConnections();
        if (subDelta > 0) {
            Answer({0, subDelta, {sim::EndFrame()}});
        } else {
            ScriptKind(sim::TcpAction::Close);
        }
        Start();
        ASSERT_TRUE(m_rec.WaitMsgs(1));
        EXPECT_EQ(m_rec.Msgs(), (Msgs{{1, 101}}));
        // One connection for each of the two tries; 101 is reported once, after the second.
        EXPECT_EQ(2, m_dir->TcpConnections() - before);
        EXPECT_EQ(1, QUORLIN_StopUsrLogQuery(m_h));
        QUORLIN_CloseUsrLogQuery(m_h);
        m_h = nullptr;
    }
}

TEST_F(QueryEnds, NoServerGives101) {
    LoginAt(1);
    // Stopped only after the login, so it is the query's own connection that fails.
    m_dir->Stop();
    Start();
    ASSERT_TRUE(m_rec.WaitMsgs(1));
    EXPECT_EQ(m_rec.Msgs(), (Msgs{{1, 101}}));
}

TEST_F(QueryEnds, CloseAfterFramesGives110) {
    LoginAt(1);
    sim::QueryAnswer a{0, 1, {sim::KindFrame(5, Body(51)), sim::KindFrame(5, Body(52)), sim::EndFrame()}};
    // Three frames are scripted but the connection closes after the first, so 51 is delivered and
    // 52 is not. A loss at this stage gives 110, whereas 101 stands for never getting a proper
    // answer.
    a.closeAfterFrames = 1;
    Answer(a);
    Start();
    ASSERT_TRUE(m_rec.WaitMsgs(1));
    EXPECT_EQ(m_rec.Msgs(), (Msgs{{1, 110}}));
    ASSERT_EQ(1u, m_rec.Events().size());
    EXPECT_EQ(51u, m_rec.Events()[0].marker);
}

uint32_t RealMs() {
    // Read from the steady clock, which AddTickTestOffset does not move. The cast may wrap, but
    // unsigned subtraction of two readings still gives the right distance for short spans.
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

TEST_F(QueryEnds, KeepAliveEveryThreeSecondsAndSilenceGives110) {
    LoginAt(1);
    // Stamps the frames the server receives with the same shifted tick count the client uses, so
    // the jumps below show in their tick values.
    m_dir->SetClock(&GetTickCount);
    // No end frame, so after the one record the query stays in its receive loop.
    Answer({0, 1, {sim::KindFrame(5, Body(51))}});
    Start();
    // The clock may only jump once the query is receiving; otherwise the jump could fall into the
    // wait for the answer.
    ASSERT_TRUE(WaitFor([&] { return m_rec.Events().size() == 1; }));
    // Real milliseconds before each jump and after its keep-alive came.
    uint32_t before[3] = {}, after[3] = {};
    for (int i = 0; i < 3; ++i) {
        before[i] = RealMs();
        // Moves the tick count three seconds on without waiting for them in real time.
        AddTickTestOffset(3000);
        // Each keep-alive must arrive before the next jump, or two jumps could be covered by a
        // single frame.
        ASSERT_TRUE(WaitFor([&] { return KeepAlives().size() == size_t(i + 1); }, 8000)) << i;
        after[i] = RealMs();
    }
    const std::vector<sim::ClientFrame> ka = KeepAlives();
    ASSERT_EQ(3u, ka.size());
    // One keep-alive per jump: 3000 apart plus at most the real time that
    // passed between the two (a loaded machine's scheduling), never a
    // second jump's worth.
    for (size_t i = 1; i < ka.size(); ++i) {
        EXPECT_GE(ka[i].tick - ka[i - 1].tick, 3000u);
        // before[i - 1] and after[i] enclose both keep-alives, so their distance is the most real
        // time that can have been added. If 40 ms passed, the limit is 3090.
        EXPECT_LE(ka[i].tick - ka[i - 1].tick, 3000u + (after[i] - before[i - 1]) + 50u);
    }
    // The three jumps add up to nine seconds without data, and that must not end the query yet.
    EXPECT_TRUE(m_rec.Msgs().empty());
    AddTickTestOffset(60000);
    ASSERT_TRUE(m_rec.WaitMsgs(1));
    EXPECT_EQ(m_rec.Msgs(), (Msgs{{1, 110}}));
}

// On a query that was never started the two stop calls differ: the alarm form returns 1 and the
// user log form 0. Callers can see this, so keep both values.
TEST_F(QueryEnds, StopFormsOnIdleQueries) {
    LoginAt(1);
    void* alarm = nullptr;
    ASSERT_EQ(0, QUORLIN_OpenAlarmQuery(&alarm, 0, 0));
    ASSERT_EQ(0, QUORLIN_OpenUsrLogQuery(&m_h));
    EXPECT_EQ(1, QUORLIN_StopAlarmQuery(alarm));
    EXPECT_EQ(0, QUORLIN_StopUsrLogQuery(m_h));
    EXPECT_EQ(0, QUORLIN_CloseAlarmQuery(alarm));
}

// The first pass leaves the client waiting for an answer; the second gives a good answer with no
// frames, so it waits for data instead. Stop has to break off either wait.
TEST_F(QueryEnds, StopDuringTheAnswerWaitOrTheReceiveReturnsAtOnce) {
    LoginAt(1);
    for (bool answered : {false, true}) {
        SCOPED_TRACE(answered);
        m_rec.Clear();
        if (answered) Answer({0, 1, {}});
        else ScriptKind(sim::TcpAction::Silent);
        // Requests pile up over both passes, so the wait below looks for one more than were there
        // before.
        const size_t before = m_dir->TcpRequests().size();
        const std::string idno = Slots({"D"});
        void* h = nullptr;
        ASSERT_EQ(0, QUORLIN_OpenAlarmQuery(&h, 0, 0));
        QUORLIN_SetAlarmQueryMsgCB(h, &m_rec, &Recorder::Msg);
        ASSERT_EQ(0, QUORLIN_StartAlarmQuery(h, idno.data(), 1, nullptr, 0, nullptr, nullptr));
        ASSERT_TRUE(WaitFor([&] { return m_dir->TcpRequests().size() > before; }));
        // The request's arrival does not prove that the client has reached its wait, so it gets a
        // little time to get there.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(1, QUORLIN_StartAlarmQuery(h, idno.data(), 1, nullptr, 0, nullptr, nullptr));
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(0, QUORLIN_StopAlarmQuery(h));
        // The limit is generous for a slow machine but shows that Stop does not sit out a long
        // timeout.
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
        // A query ended by Stop reports neither done nor an error.
        EXPECT_TRUE(m_rec.Msgs().empty());
        EXPECT_EQ(1, QUORLIN_StopAlarmQuery(h));
        EXPECT_EQ(0, QUORLIN_CloseAlarmQuery(h));
    }
}

TEST_F(QueryEnds, CloseOfARunningQueryStopsIt) {
    LoginAt(1);
    ScriptKind(sim::TcpAction::Silent);
    Start();
    // Closing must meet a query that is really running, so wait until its request has reached the
    // server.
    ASSERT_TRUE(WaitFor([&] { return !m_dir->TcpRequests().empty(); }));
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(0, QUORLIN_CloseUsrLogQuery(m_h));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
    // Keeps TearDown from closing the handle again.
    m_h = nullptr;
    EXPECT_TRUE(m_rec.Msgs().empty());
}

}  // namespace
