// Downloads run against the simulated directory server, logged in at
// server versions 1 and 2.
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>

#include "DownFixture.h"
#include "support/DebugLines.h"

namespace {
using sim::Bytes;

class DownAtVersion : public DownFixture, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override { LoginAt(static_cast<uint16_t>(GetParam())); }
};

Bytes Idnos(std::initializer_list<const char*> ids) {
    Bytes out;
    for (const char* id : ids) {
        Bytes field(32, 0);
        std::memcpy(field.data(), id, std::strlen(id));
        out.insert(out.end(), field.begin(), field.end());
    }
    return out;
}

int32_t Code(const Seen& s) {
    int32_t v = -1;
    if (s.data.size() == 4) std::memcpy(&v, s.data.data(), 4);
    return v;
}
}  // namespace

// The long state form at all three callbacks: records in reply order, then
// one kind 3, each callback with its own user value.
TEST_P(DownAtVersion, StatesReachAllThreeCallbacksInReplyOrderThenOneSuccess) {
    const Bytes a = sim::StateRecordLong("DEV-A"), b = sim::StateRecordLong("DEV-B");
    AnswerWith(sim::StateLongBody({a, b}, {7, 8}, true));
    void* h = nullptr;
    ASSERT_EQ(QUORLIN_DEVOpenDevStatusDown(&h), 0);
    Register(h, true, true, true);
    m_sink.SetRecordSize(1, 176);
    m_sink.SetRecordSize(12, 104);
    const Bytes ids = Idnos({"DEV-A", "DEV-B"});
    ASSERT_EQ(QUORLIN_DEVSetStatusDevice(h, reinterpret_cast<const char*>(ids.data()), 2), 0);
    ASSERT_EQ(QUORLIN_DEVStartDevStatusDown(h), 0);
    ASSERT_TRUE(m_sink.WaitEnds(1));
    ASSERT_EQ(QUORLIN_DEVStopDevStatusDown(h), 0);

    const std::vector<int> kinds{1, 1, 12, 12, 3};
    void* users[3] = {&m_sink.dataUser, &m_sink.extraUser, &m_sink.lengthUser};
    const char cbs[3] = {'d', 'x', 'l'};
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE(cbs[c]);
        const std::vector<Seen> seen = m_sink.Of(cbs[c]);
        ASSERT_EQ(m_sink.Kinds(cbs[c]), kinds);
        for (const Seen& s : seen) EXPECT_EQ(s.user, users[c]);
        EXPECT_EQ(seen[0].data, a);
        EXPECT_EQ(seen[1].data, b);
        EXPECT_EQ(Code(seen[4]), 0);
        if (cbs[c] == 'x') {
            for (const Seen& s : seen) EXPECT_EQ(s.extra, -1);
        }
        if (cbs[c] == 'l') {
            std::vector<int> lengths;
            for (const Seen& s : seen) lengths.push_back(s.length);
            EXPECT_EQ(lengths, (std::vector<int>{176, 176, 104, 104, 4}));
        }
    }
    // Reports go out data, extra, length for each report in turn.
    const std::vector<Seen> all = m_sink.All();
    ASSERT_EQ(all.size(), 15u);
    for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i].cb, cbs[i % 3]);

    // The request as the server read it.
    const auto reqs = m_dir->TcpRequests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].head.main, 2);
    EXPECT_EQ(reqs[0].head.sub, 13);
    EXPECT_EQ(reqs[0].head.seq, 0);
    EXPECT_EQ(reqs[0].head.session, m_login.LastSession());
    const sim::StateRequest sr = sim::DecodeStateRequest(reqs[0].body);
    ASSERT_TRUE(sr.wellFormed);
    EXPECT_EQ(sr.byte4, 2);
    EXPECT_EQ(sr.idnos, (std::vector<std::string>{"DEV-A", "DEV-B"}));
    EXPECT_EQ(QUORLIN_DEVCloseDevStatusDown(h), 0);
}

// The device list of the server's kind, records form, and the application
// information, with their requests.
TEST_P(DownAtVersion, DeviceListOfTheServersKindAndAppInfo) {
    const Bytes g1 = sim::GroupRecord("g1"), v1 = sim::VehicleRecord("v1"), r1 = sim::RelationRecord("v1", "d1");
    const bool jt808 = GetParam() == 2;
    AnswerWith(jt808 ? sim::DevListJT808Body({g1}, {v1}, {r1}) : sim::DevListExBody({g1}, {v1}));
    void* h = nullptr;
    ASSERT_EQ(QUORLIN_DEVOpenDevDownEx(&h), 0);
    Register(h, true, true, false);
    m_sink.SetRecordSize(1, 104);
    m_sink.SetRecordSize(0, 856);
    m_sink.SetRecordSize(4, 960);
    ASSERT_EQ(QUORLIN_DEVStartDevDownEx(h, 5, 6), 0);
    ASSERT_TRUE(m_sink.WaitEnds(1));
    EXPECT_EQ(m_sink.Kinds('d'), jt808 ? (std::vector<int>{1, 0, 4, 3}) : (std::vector<int>{1, 0, 3}));
    EXPECT_EQ(m_sink.Of('x')[1].data, v1);
    const auto reqs = m_dir->TcpRequests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].head.main, 2);
    EXPECT_EQ(reqs[0].head.sub, jt808 ? 76 : 32);
    EXPECT_EQ(reqs[0].body, jt808 ? (Bytes{1, 0, 1, 0}) : Bytes(4, 0));
    EXPECT_EQ(QUORLIN_DEVCloseDevDownEx(h), 0);

    m_sink.Clear();
    AnswerWith(sim::AppInfoRecord());
    ASSERT_EQ(QUORLIN_DOWNOpenAppInfo(&h), 0);
    ASSERT_EQ(QUORLIN_DOWNRegAppInfoCB(h, &m_sink.dataUser, &Sink::Data), 0);
    m_sink.m_lastCb = 'd';
    m_sink.SetRecordSize(1, 324);
    ASSERT_EQ(QUORLIN_DOWNStartAppInfo(h), 0);
    ASSERT_TRUE(m_sink.WaitEnds(1));
    EXPECT_EQ(m_sink.Kinds('d'), (std::vector<int>{1, 3}));
    EXPECT_EQ(m_sink.Of('d')[0].data, sim::AppInfoRecord());
    const auto app = m_dir->TcpRequests().back();
    EXPECT_EQ(app.head.main, 6);
    EXPECT_EQ(app.head.sub, 17);
    ASSERT_EQ(app.body.size(), 260u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(app.body.data())), "kestrov6");
    EXPECT_EQ(QUORLIN_DOWNCloseAppInfo(h), 0);
}

// A server that accepts and closes: one connection per attempt of the
// budget, then kind 2 with code 1 and no record.
TEST_P(DownAtVersion, AcceptAndCloseUsesTheBudgetThenFailsWithOne) {
    ScriptKind(sim::TcpAction::Close);
    for (int budget : {1, 3}) {
        SCOPED_TRACE(budget);
        QUORLIN_SetRecntCount(budget);
        m_sink.Clear();
        const int before = m_dir->TcpConnections();
        void* h = nullptr;
        ASSERT_EQ(QUORLIN_DEVOpenPttDev(&h), 0);
        Register(h, true, false, true);
        ASSERT_EQ(QUORLIN_DEVStartPttDown(h), 0);
        ASSERT_TRUE(m_sink.WaitEnds(1));
        EXPECT_EQ(m_dir->TcpConnections() - before, budget);
        EXPECT_EQ(m_sink.Kinds('d'), std::vector<int>{2});
        EXPECT_EQ(m_sink.LastEndCode(), 1);
        EXPECT_EQ(QUORLIN_DEVClosePttDown(h), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(ServerVersion, DownAtVersion, ::testing::Values(1, 2));

class DownV1 : public DownFixture {
protected:
    void SetUp() override { LoginAt(1); }
};
class DownV2 : public DownFixture {
protected:
    void SetUp() override { LoginAt(2); }
};

// Result 5 on every attempt: kind 2 with code 5, no record, the body never
// analysed.
TEST_F(DownV1, AServerErrorOnEveryAttemptEndsWithItsCode) {
    AnswerWith(sim::AppInfoRecord(), 5);
    void* h = nullptr;
    ASSERT_EQ(QUORLIN_DOWNOpenAppInfo(&h), 0);
    Register(h, true, false, false);
    ASSERT_EQ(QUORLIN_Start(h), 0);
    ASSERT_TRUE(m_sink.WaitEnds(1));
    EXPECT_EQ(m_sink.Kinds('d'), std::vector<int>{2});
    EXPECT_EQ(m_sink.LastEndCode(), 5);
    EXPECT_EQ(m_dir->TcpConnections(), 2);  // the default budget
    EXPECT_EQ(QUORLIN_CMDReleaseHandle(h), 0);
}

// A stop while the worker waits for the reply returns at once and sends no
// end report; the run can be started again afterwards.
TEST_F(DownV1, StopInABlockedReceiveReturnsPromptlyWithoutAnEnd) {
    ScriptKind(sim::TcpAction::Silent);
    void* h = nullptr;
    ASSERT_EQ(QUORLIN_DOWNOpenAppInfo(&h), 0);
    Register(h, true, false, false);
    ASSERT_EQ(QUORLIN_DOWNStartAppInfo(h), 0);
    ASSERT_TRUE(WaitRequests(1));
    SleepRealMs(50);  // the worker is in its receive
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(QUORLIN_DOWNStopAppInfo(h), 0);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
    EXPECT_LT(ms.count(), 5000);  // not the 30 s receive time-out
    SleepRealMs(100);
    EXPECT_EQ(m_sink.Count(), 0u);
    EXPECT_EQ(QUORLIN_DOWNStopAppInfo(h), 1);  // nothing held any more
    EXPECT_EQ(QUORLIN_DOWNCloseAppInfo(h), 0);
}

// Start refuses while a run's thread is held, also after it finished; a
// stop releases it and the next start runs again.
TEST_F(DownV1, StartTwiceStopStart) {
    AnswerWith(sim::AppInfoRecord());
    void* h = nullptr;
    ASSERT_EQ(QUORLIN_DOWNOpenAppInfo(&h), 0);
    Register(h, true, false, false);
    EXPECT_EQ(QUORLIN_Stop(h), 1);  // never started
    ASSERT_EQ(QUORLIN_Start(h), 0);
    EXPECT_EQ(QUORLIN_Start(h), 1);
    ASSERT_TRUE(m_sink.WaitEnds(1));
    EXPECT_EQ(QUORLIN_Start(h), 1);  // finished, still held
    EXPECT_EQ(QUORLIN_Stop(h), 0);
    ASSERT_EQ(QUORLIN_Start(h), 0);
    ASSERT_TRUE(m_sink.WaitEnds(2));
    EXPECT_EQ(m_sink.Kinds('d'), (std::vector<int>{1, 3, 1, 3}));
    EXPECT_EQ(m_dir->TcpConnections(), 2);
    EXPECT_EQ(QUORLIN_Stop(h), 0);
    EXPECT_EQ(QUORLIN_Close(h), 0);
}

// A close while the worker runs stops it first; nothing is called after
// the close has returned, and the handle is dead afterwards.
TEST_F(DownV1, NoCallbackAfterClose) {
    ScriptKind(sim::TcpAction::Silent);
    void* h = nullptr;
    ASSERT_EQ(QUORLIN_DEVOpenDevStatusDown(&h), 0);
    Register(h, true, true, true);
    ASSERT_EQ(QUORLIN_DEVStartDevStatusDown(h), 0);
    ASSERT_TRUE(WaitRequests(1));
    EXPECT_EQ(QUORLIN_DEVCloseDevStatusDown(h), 0);
    SleepRealMs(100);
    EXPECT_EQ(m_sink.Count(), 0u);
    EXPECT_EQ(QUORLIN_Start(h), 1);
    EXPECT_EQ(QUORLIN_DEVCloseDevStatusDown(h), 1);
}

// A lying reply fails every attempt with 1 and reports no record.
TEST_F(DownV2, AZippedListWithoutItsEntryFailsWithOne) {
    sim::ZippedListOptions o;
    o.entryName = "Devices";
    AnswerWith(sim::DevListJT808Zipped({sim::GroupRecord("g")}, {}, {}, o));
    void* h = nullptr;
    ASSERT_EQ(QUORLIN_DEVOpenDevDownEx(&h), 0);
    Register(h, true, false, true);
    ASSERT_EQ(QUORLIN_Start(h), 0);
    ASSERT_TRUE(m_sink.WaitEnds(1));
    EXPECT_EQ(m_sink.Kinds('d'), std::vector<int>{2});
    EXPECT_EQ(m_sink.LastEndCode(), 1);
    EXPECT_EQ(m_dir->TcpConnections(), 2);
    EXPECT_EQ(QUORLIN_DEVCloseDevDownEx(h), 0);
}

// String mode on a JT/T 808 server: 2/108 with the mode in the body and one
// kind 7; mode 0 goes back to 2/76 with the body it was made with.
TEST_F(DownV2, StringModeChangesTheCodesAndTheReport) {
    const Bytes text = {'a', 'b', 'c', 0, 'd'};
    AnswerWith(text);
    void* h = nullptr;
    ASSERT_EQ(QUORLIN_DEVOpenDevDownEx(&h), 0);
    EXPECT_EQ(QUORLIN_DEVSetCharEx(h, 1), 0);  // not this kind: nothing changes
    ASSERT_EQ(QUORLIN_DEVSetStringMode(h, 3), 0);
    Register(h, true, false, true);
    ASSERT_EQ(QUORLIN_Start(h), 0);
    ASSERT_TRUE(m_sink.WaitEnds(1));
    EXPECT_EQ(m_sink.Kinds('l'), (std::vector<int>{7, 3}));
    EXPECT_EQ(m_sink.Of('l')[0].data, text);
    auto reqs = m_dir->TcpRequests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].head.sub, 108);
    EXPECT_EQ(reqs[0].body, (Bytes{3, 0, 1, 0}));

    ASSERT_EQ(QUORLIN_Stop(h), 0);
    m_sink.Clear();
    AnswerWith(Bytes(12, 0));
    ASSERT_EQ(QUORLIN_DEVSetStringMode(h, 0), 0);
    ASSERT_EQ(QUORLIN_Start(h), 0);
    ASSERT_TRUE(m_sink.WaitEnds(1));
    // 12 zero bytes with a length callback: one kind 5 of 12 bytes.
    EXPECT_EQ(m_sink.Kinds('l'), (std::vector<int>{5, 3}));
    EXPECT_EQ(m_sink.Of('l')[0].length, 12);
    reqs = m_dir->TcpRequests();
    EXPECT_EQ(reqs.back().head.sub, 76);
    EXPECT_EQ(reqs.back().body, (Bytes{1, 0, 1, 0}));
    EXPECT_EQ(QUORLIN_DEVCloseDevDownEx(h), 0);
}

// A zipped list end to end: the entry's records by the sub-header's counts.
TEST_F(DownV2, ZippedListDeliversTheEntrysRecords) {
    const Bytes g1 = sim::GroupRecord("zg"), v1 = sim::VehicleRecord("zv"), r1 = sim::RelationRecord("zv", "zd");
    Bytes rel = r1;
    rel[256] = 0xff;  // signed bytes and the value the trace names
    rel[257] = 2;
    rel[260] = 3;
    rel[264] = 9;
    rel[265] = rel[266] = rel[267] = 0;
    AnswerWith(sim::DevListJT808Zipped({g1}, {v1}, {rel}));
    DebugLines traces;
    void* h = nullptr;
    ASSERT_EQ(QUORLIN_DEVOpenDevDownEx(&h), 0);
    Register(h, true, false, false);
    m_sink.SetRecordSize(1, 104);
    m_sink.SetRecordSize(0, 856);
    m_sink.SetRecordSize(4, 960);
    ASSERT_EQ(QUORLIN_Start(h), 0);
    ASSERT_TRUE(m_sink.WaitEnds(1));
    const auto seen = m_sink.Of('d');
    ASSERT_EQ(m_sink.Kinds('d'), (std::vector<int>{1, 0, 4, 3}));
    EXPECT_EQ(seen[0].data, g1);
    EXPECT_EQ(seen[1].data, v1);
    EXPECT_EQ(seen[2].data, rel);
    EXPECT_EQ(traces.Get(),
              (std::vector<std::string>{"Compamny:zg\n", "Vehilce:zv\n", "Relation:zv-zd--1-9-2-3\n"}));
    EXPECT_EQ(QUORLIN_DEVCloseDevDownEx(h), 0);
}

// On an older server the string mode changes nothing.
TEST_F(DownV1, StringModeIsIgnoredByTheOlderList) {
    AnswerWith(sim::DevListExBody({}, {}));
    void* h = nullptr;
    ASSERT_EQ(QUORLIN_DEVOpenDevDownEx(&h), 0);
    ASSERT_EQ(QUORLIN_DEVSetStringMode(h, 3), 0);
    Register(h, true, false, false);
    ASSERT_EQ(QUORLIN_Start(h), 0);
    ASSERT_TRUE(m_sink.WaitEnds(1));
    EXPECT_EQ(m_sink.Kinds('d'), std::vector<int>{3});
    const auto reqs = m_dir->TcpRequests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].head.sub, 32);
    EXPECT_EQ(reqs[0].body, Bytes(4, 0));
    EXPECT_EQ(QUORLIN_DEVCloseDevDownEx(h), 0);
}

// Short-form states counted from the request, end to end.
TEST_F(DownV1, ShortStatesAreCountedFromTheRequest) {
    // A 32-character IDNO fills its field; the trace stops at its end.
    const std::string longId(32, 'L');
    const Bytes s1 = sim::StateRecordShort("S1", 5 | 3 << 6), s2 = sim::StateRecordShort(longId, 6);
    DebugLines traces;
    Bytes reply = s1;
    reply.insert(reply.end(), s2.begin(), s2.end());
    AnswerWith(reply);
    void* h = nullptr;
    ASSERT_EQ(QUORLIN_DEVOpenDevStatusDown(&h), 0);
    Register(h, true, false, false);
    m_sink.SetRecordSize(1, 104);
    const Bytes ids = Idnos({"S1", "S2"});
    ASSERT_EQ(QUORLIN_DEVSetStatusDevice(h, reinterpret_cast<const char*>(ids.data()), 2), 0);
    ASSERT_EQ(QUORLIN_Start(h), 0);
    ASSERT_TRUE(m_sink.WaitEnds(1));
    ASSERT_EQ(m_sink.Kinds('d'), (std::vector<int>{1, 1, 3}));
    EXPECT_EQ(m_sink.Of('d')[1].data, s2);
    EXPECT_EQ(traces.Get(), (std::vector<std::string>{"CIDownConfigDevStatus::SAnalyDownRet(IDNO:S1,Time:2005-3)\n",
                                                      "CIDownConfigDevStatus::SAnalyDownRet(IDNO:" + longId +
                                                          ",Time:2006-0)\n"}));
    EXPECT_EQ(QUORLIN_CMDReleaseHandle(h), 0);
}

namespace {
// A host that stops and closes from inside its own callback.
struct SelfStopper {
    void* handle = nullptr;
    std::atomic<int> stop{-1}, close{-1};
    static void Data(int kind, const void*, void* user) {
        auto* self = static_cast<SelfStopper*>(user);
        if (kind != 3) return;
        self->stop = QUORLIN_Stop(self->handle);
        self->close = QUORLIN_Close(self->handle);
    }
};
}  // namespace

// Waiting for itself would hang the worker: both are refused there, and
// the host's own stop and close afterwards work.
TEST_F(DownV1, StopAndCloseFromTheWorkersCallbackAreRefused) {
    AnswerWith(sim::AppInfoRecord());
    SelfStopper s;
    ASSERT_EQ(QUORLIN_DOWNOpenAppInfo(&s.handle), 0);
    ASSERT_EQ(QUORLIN_SetDataCB(s.handle, &s, &SelfStopper::Data), 0);
    ASSERT_EQ(QUORLIN_Start(s.handle), 0);
    ASSERT_TRUE(WaitUntil([&] { return s.close != -1; }));
    EXPECT_EQ(s.stop, 1);
    EXPECT_EQ(s.close, 1);
    EXPECT_EQ(QUORLIN_Stop(s.handle), 0);
    EXPECT_EQ(QUORLIN_Close(s.handle), 0);
}
