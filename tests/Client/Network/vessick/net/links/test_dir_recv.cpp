/*
 * Runs a CIDirRecv subclass against the simulated directory server, which answers lookups over UDP
 * and queries over TCP. The base class drives the run: an optional lookup, then the subclass's
 * SendRequest, then the frames that follow the answer header, until the query is finished,
 * aborted, stopped or failed. TestQuery supplies the request and keeps what arrives, and its
 * switches choose how a run ends. Switches and scripts are set before Start(), and the outcome is
 * read from the message log, the received data and the simulator's counts.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "LinkTestUtil.h"
#include "net/CmdHeader.h"
#include "net/SockHelper.h"
#include "net/links/IDirRecv.h"
#include "tests/support/WaitFor.h"
#include "tools/sim/SimDirServer.h"
#include "tools/sim/SimMediaServer.h"
#include "tools/sim/SimStorage.h"

namespace {

const char kSession[] = "SESSION-QUERY-9";
constexpr uint8_t kQueryMain = 4;
constexpr uint16_t kQuerySub = 0x30;

// A data packet as delivered: its eight leading bytes and the payload after them.
struct Data {
    std::string sub;
    std::string payload;
};

// A query that connects to the directory server (or to the server the lookup
// named), sends one "#" request and reads the answer header.
class TestQuery : public CIDirRecv {
public:
    explicit TestQuery(sim::DirServer* dir) : m_dir(dir) {}
    // Ends the run while the overrides and the members they use still exist.
    ~TestQuery() override { Stop(); }

    std::string GetDirSvrAddr() override { return "127.0.0.1"; }
    uint16_t GetDirSvrPort() override { return m_dir->udpPort(); }
    std::string GetSession() override { return kSession; }
    // Returns 1 once the answer header is accepted and the link socket stands at the first frame.
    // On 0, result holds the code that is posted if the run fails, and retry says whether a
    // refused query is worth sending again.
    int SendRequest(int* result, int* retry) override {
        ++sendCalls;
        // Without a lookup the query goes straight to the simulator's TCP port; after one, the
        // port comes from the record the base class received.
        const uint16_t port = lookedUp ? GetRecordPort(ServerRecord()) : m_dir->tcpPort();
        SOCKET s = INVALID_SOCKET;
        if (ConnectTcpByName(&s, "127.0.0.1", port, 5000) != 0) {
            *result = 101;
            return 0;
        }
        // From here on the base class has the socket, so the failure returns below do not close
        // it.
        SetLinkSocket(s);
        // The 48-byte header is followed by four zero bytes, and the length written into the
        // header is the full 52.
        uint8_t req[48 + 4] = {};
        WriteCmdHeader(req, kQueryMain, kQuerySub, sizeof req, kSession, 0);
        uint8_t reply[48];
        // Success needs the whole request sent, a full header read and a sub number one above the
        // request's, 0x31 for 0x30. Exactly 48 bytes are read, because whatever follows already
        // belongs to the frames the base class will cut.
        if (::SendTimeout(s, req, sizeof req, GetSendTimeout()) != sizeof req || !LinkRecvExact(s, reply, 48, 5000) ||
            !CheckCmdHeader(reply, kQueryMain, kQuerySub + 1)) {
            *result = 101;
            return 0;
        }
        if (GetCmdStatus(reply) != 0) {
            *result = GetCmdStatus(reply);
            *retry = retryOnFailure;
            return 0;
        }
        return 1;
    }
    // The packet is stored before abort is raised, so the abort test finds it in Received().
    int OnRecvData(const char* body, const char* payload, int length) override {
        std::lock_guard<std::mutex> g(m_lock);
        m_data.push_back({std::string(body, 8), std::string(payload, static_cast<size_t>(length))});
        if (abortAfterData) abort = true;
        return 1;
    }
    int IsFinished() override { return finishOnEnd && IsEnded(); }
    // Notes that the base class has asked and been told to abort. An abort posts no message, so
    // the test needs this flag to know when it took effect.
    int IsAborted() override {
        if (!abort) return 0;
        abortSeen = true;
        return 1;
    }
    std::vector<Data> Received() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_data;
    }
    // Sets two things that belong together: the base class performs the lookup, and SendRequest
    // takes its port from the result. Call it before Start().
    void NeedAddress() { SetNeedAddress(true); lookedUp = true; }

    // The plain switches are set only between runs; those that change or are read during a run are
    // atomic.
    int retryOnFailure = 1;
    bool finishOnEnd = true;
    bool abortAfterData = false;
    bool lookedUp = false;
    std::atomic<bool> abort{false};
    std::atomic<bool> abortSeen{false};
    std::atomic<int> sendCalls{0};

private:
    sim::DirServer* m_dir;
    std::mutex m_lock;
    std::vector<Data> m_data;
};

sim::Bytes B(const std::string& s) { return sim::Bytes(s.begin(), s.end()); }

// Status and frames are captured by value because the script runs later, once a request is there
// to build the reply from.
sim::TcpScript Reply(uint8_t status, std::vector<sim::Bytes> frames) {
    return [status, frames](const sim::Request& r) {
        sim::TcpAction a;
        a.bytes = sim::QueryReply(r, status, frames);
        return a;
    };
}

class DirLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.ok());
        dir.SetClock(&LibraryTick);
        query.reset(new TestQuery(&dir));
        query->SetMsgCallBack(&msgs, &MsgLog::Callback);
    }
    // The query goes first because its run uses msgs; the fixture's members are destroyed only
    // after TearDown().
    void TearDown() override { query.reset(); }
    std::vector<sim::ClientFrame> KeepAlives() {
        std::vector<sim::ClientFrame> out;
        for (const auto& f : dir.TcpClientFrames())
            if (f.type == 6) out.push_back(f);
        return out;
    }

    sim::DirServer dir;
    MsgLog msgs;
    std::unique_ptr<TestQuery> query;
};

TEST_F(DirLinkTest, FinishedQueryReportsDoneWithEveryDataPacket) {
    dir.SetTcpScript(Reply(0, {sim::DataFrame(1, 2, B("rec-1")), sim::DataFrame(3, 4, B("rec-2")), sim::EndFrame()}));
    ASSERT_EQ(1, query->Start());
    ASSERT_TRUE(WaitFor([&] { return msgs.Count() == 1; }));
    // The query ended by itself, yet Stop() returns 1 because the worker still has to be released.
    EXPECT_EQ(1, query->Stop());
    EXPECT_EQ(msgs.Get(), (std::vector<Msg>{{3, 0}}));
    std::vector<Data> d = query->Received();
    ASSERT_EQ(2u, d.size());
    // The length of 8 is needed because the string holds zeros. Each number lies with its low byte
    // first, so 1 is 01 00 00 00.
    EXPECT_EQ(std::string("\x01\0\0\0\x02\0\0\0", 8), d[0].sub);
    EXPECT_EQ("rec-1", d[0].payload);
    EXPECT_EQ("rec-2", d[1].payload);
    EXPECT_TRUE(dir.UdpRequests().empty());  // no lookup unless asked for
    EXPECT_EQ(1, dir.TcpConnections());
    int kind = 0, code = -1;
    EXPECT_EQ(0, query->GetMsg(&kind, &code));
    EXPECT_EQ(3, kind);
    EXPECT_EQ(1, query->GetMsg(&kind, &code));
}

// The reply has no end frame, so the abort is what ends this query.
TEST_F(DirLinkTest, AbortEndsQuietly) {
    query->abortAfterData = true;
    dir.SetTcpScript(Reply(0, {sim::DataFrame(0, 0, B("only"))}));
    ASSERT_EQ(1, query->Start());
    ASSERT_TRUE(WaitFor([&] { return query->abortSeen.load(); }));
    // Gives a wrongly posted message time to arrive.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(1, query->Stop());
    EXPECT_TRUE(msgs.Get().empty());
    EXPECT_EQ(1u, query->Received().size());
}

TEST_F(DirLinkTest, NeedAddressAsksForTheQueryServerFirst) {
    sim::AddrRecord rec;
    rec.client1 = "127.0.0.1";
    // The lookup names the simulator's own TCP port, so the query reaches the same server by way
    // of the record.
    rec.port = dir.tcpPort();
    dir.SetUdpScript([rec](const sim::Request&) { return sim::LookupAnswer(rec); });
    dir.SetTcpScript(Reply(0, {sim::EndFrame()}));
    query->NeedAddress();
    ASSERT_EQ(1, query->Start());
    ASSERT_TRUE(WaitFor([&] { return msgs.Count() == 1; }));
    EXPECT_EQ(msgs.Get(), (std::vector<Msg>{{3, 0}}));
    ASSERT_EQ(1u, dir.UdpRequests().size());
    EXPECT_EQ("", sim::CheckLookupRequest(dir.UdpRequests()[0], sim::kQueryLookupSub, kSession, 4,
                                          sim::Bytes(sim::kRequestBlockBytes, 0)));
}

// The lookup's result is posted as the code, and SendRequest is not called at all.
TEST_F(DirLinkTest, FailedLookupSendsNoQuery) {
    dir.SetUdpScript([](const sim::Request&) { return sim::LookupFailure(12); });
    query->NeedAddress();
    ASSERT_EQ(1, query->Start());
    ASSERT_TRUE(WaitFor([&] { return msgs.Count() == 1; }));
    EXPECT_EQ(1, query->Stop());
    EXPECT_EQ(msgs.Get(), (std::vector<Msg>{{1, 12}}));
    EXPECT_EQ(0, query->sendCalls.load());
    EXPECT_EQ(0, dir.TcpConnections());
}

// With retry 0 the refusal is final after one query; with 1 the query is sent a second time on a
// new connection. Either way a single {1, 7} is posted, after the last attempt.
TEST_F(DirLinkTest, RefusedQueryIsSentAgainUnlessRetryIsUseless) {
    for (int retry : {0, 1}) {
        SCOPED_TRACE(retry);
        MsgLog log;
        query->SetMsgCallBack(&log, &MsgLog::Callback);
        query->retryOnFailure = retry;
        query->sendCalls = 0;
        // The connection count runs on over both rounds, so only the increase is compared.
        const int before = dir.TcpConnections();
        dir.SetTcpScript(Reply(7, {}));
        ASSERT_EQ(1, query->Start());
        ASSERT_TRUE(WaitFor([&] { return log.Count() == 1; }));
        EXPECT_EQ(1, query->Stop());
        EXPECT_EQ(log.Get(), (std::vector<Msg>{{1, 7}}));
        EXPECT_EQ(retry ? 2 : 1, query->sendCalls.load());
        EXPECT_EQ(retry ? 2 : 1, dir.TcpConnections() - before);
    }
}

// Leaves SendRequest as the base class defines it, which ends the run with code 101.
TEST_F(DirLinkTest, BaseWithoutARequestFails) {
    struct Bare : CIDirRecv {
        std::string GetDirSvrAddr() override { return "127.0.0.1"; }
        uint16_t GetDirSvrPort() override { return 1; }
        std::string GetSession() override { return ""; }
        ~Bare() override { Stop(); }
    } bare;
    MsgLog log;
    bare.SetMsgCallBack(&log, &MsgLog::Callback);
    ASSERT_EQ(1, bare.Start());
    ASSERT_TRUE(WaitFor([&] { return log.Count() == 1; }));
    EXPECT_EQ(log.Get(), (std::vector<Msg>{{1, 101}}));
}

// Status 0 without frames leaves the query open, with nothing arriving.
TEST_F(DirLinkTest, KeepAliveEveryThreeSecondsAndSilenceEndsWith110) {
    query->finishOnEnd = false;
    dir.SetTcpScript(Reply(0, {}));
    ASSERT_EQ(1, query->Start());
    ASSERT_TRUE(WaitFor([&] { return dir.TcpRequests().size() == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(KeepAlives().empty());
    for (size_t k = 1; k <= 3; ++k) {
        // One interval per jump, with a wait in between, so that each jump accounts for exactly
        // one keep-alive.
        AddTickTestOffset(3000);
        ASSERT_TRUE(WaitFor([&] { return KeepAlives().size() == k; }));
    }
    std::vector<sim::ClientFrame> ka = KeepAlives();
    for (size_t k = 1; k < ka.size(); ++k) {
        EXPECT_GE(ka[k].tick - ka[k - 1].tick, 3000u);
        // No upper bound: the tick also runs in real time, and a loaded
        // machine can hold the worker for seconds; one keep-alive per jump
        // is what the waits above show.
    }
    EXPECT_TRUE(msgs.Get().empty());
    // The 9000 ticks jumped so far brought no message. This jump passes the receive timeout, which
    // ends the query.
    AddTickTestOffset(60000);
    ASSERT_TRUE(WaitFor([&] { return msgs.Count() == 1; }));
    EXPECT_EQ(msgs.Get(), (std::vector<Msg>{{1, 110}}));
}

TEST_F(DirLinkTest, ServerCloseEndsWith110) {
    dir.SetTcpScript([](const sim::Request& r) {
        sim::TcpAction a;
        a.bytes = sim::QueryReply(r, 0, {sim::DataFrame(0, 0, B("x"))});
        // Closing after the last byte of the reply lets the data packet through first. With no end
        // frame before it, the close counts as a failure and not as a finished query.
        a.closeAfter = a.bytes.size();
        return a;
    });
    ASSERT_EQ(1, query->Start());
    ASSERT_TRUE(WaitFor([&] { return msgs.Count() == 1; }));
    EXPECT_EQ(msgs.Get(), (std::vector<Msg>{{1, 110}}));
    EXPECT_EQ(1u, query->Received().size());
}

// Covers both sides of the limit: a body of 7 bytes lacks part of the eight leading bytes and is
// dropped, while one of exactly 8 is delivered with an empty payload.
TEST_F(DirLinkTest, ShortDataPacketIsDroppedAndTheQueryGoesOn) {
    dir.SetTcpScript(Reply(0, {sim::EncodeFrame(16, {1, 2, 3, 4, 5, 6, 7}), sim::DataFrame(5, 5, {}),
                               sim::DataFrame(6, 6, B("z")), sim::EndFrame()}));
    ASSERT_EQ(1, query->Start());
    ASSERT_TRUE(WaitFor([&] { return msgs.Count() == 1; }));
    EXPECT_EQ(msgs.Get(), (std::vector<Msg>{{3, 0}}));
    std::vector<Data> d = query->Received();
    ASSERT_EQ(2u, d.size());
    EXPECT_EQ("", d[0].payload);
    EXPECT_EQ("z", d[1].payload);
}

TEST_F(DirLinkTest, StopEndsTheLookupWaitAndNoMessageFollows) {
    dir.SetUdpScript([](const sim::Request&) { sim::UdpAction a; a.drop = true; return a; });
    query->NeedAddress();
    ASSERT_EQ(1, query->Start());
    ASSERT_TRUE(WaitFor([&] { return dir.UdpRequests().size() == 1; }));
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(1, query->Stop());
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1500));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(msgs.Get().empty());
    // A stop during the lookup also keeps the query from being sent.
    EXPECT_EQ(0, query->sendCalls.load());
}

// Stop() is called here from inside the run it is meant to stop, where waiting for that run to end
// would never return.
TEST_F(DirLinkTest, StopFromTheMessageCallbackDoesNotHang) {
    struct Ctx {
        TestQuery* q;
        std::atomic<int> stops{0};
    } ctx{query.get()};
    // A lambda without captures can serve as the plain function callback; the query reaches it
    // through the user pointer.
    query->SetMsgCallBack(&ctx, [](int, int, void* u) {
        auto* c = static_cast<Ctx*>(u);
        c->stops += c->q->Stop();
    });
    dir.SetTcpScript(Reply(0, {sim::EndFrame()}));
    ASSERT_EQ(1, query->Start());
    ASSERT_TRUE(WaitFor([&] { return ctx.stops.load() == 1; }));
    EXPECT_EQ(1, query->Stop());  // releases the ended worker
    EXPECT_EQ(0, query->Stop());
}

}  // namespace
