/*
 * Runs a CIDataRecv subclass against two simulated servers: a directory server that answers the
 * lookup over UDP and a storage server that takes the connect request and streams frames back. A
 * test scripts the server answers, starts the link, waits for a message, a trace line or a
 * server-side count, and then checks what the link posted, delivered and sent. The server scripts
 * and the link run while the test thread looks on, so shared records sit behind mutexes or in
 * atomics. Long timeouts are reached by jumping the library's tick instead of sleeping, so the
 * simulators are stamped with that same tick.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "LinkTestUtil.h"
#include "net/links/IDataRecv.h"
#include "tests/support/WaitFor.h"
#include "tools/sim/SimDirServer.h"
#include "tools/sim/SimMediaServer.h"
#include "tools/sim/SimNet.h"
#include "tools/sim/SimStorage.h"

namespace {

const char kSession[] = "SESSION-DATA-1";
const char kIdno[] = "DEV-0042";
constexpr uint32_t kKind = 7;

// One OnRecvData call: the eight raw bytes that precede the payload, and the payload itself.
struct Piece {
    std::string sub;
    std::string payload;
};

// Records what the base class hands to its overrides. The link calls them during a run while the
// test reads through Pieces() and ConnectsSeen(), so both sides take m_lock and the readers return
// copies.
class TestDataLink : public CIDataRecv {
public:
    TestDataLink(uint16_t port, std::atomic<int>* connections) : m_port(port), m_connections(connections) {
        SetDevice(kIdno, kKind);
        RequestBlock()[100] = 0x5A;  // a subclass's own request byte
    }
    // The run must end here, while the overrides and the members they use still exist; a base
    // destructor would be too late for both.
    ~TestDataLink() override { Stop(); }

    std::string GetDirSvrAddr() override { return "127.0.0.1"; }
    uint16_t GetDirSvrPort() override { return m_port; }
    std::string GetSession() override { return kSession; }
    // Stores the value of the shared connection counter at this moment. That shows the order of
    // events: 0 means the storage server had not yet handled a request, 1 that one attempt lay
    // behind.
    void OnReconnect() override {
        std::lock_guard<std::mutex> g(m_lock);
        m_connectsSeen.push_back(m_connections->load());
    }
    // Both strings are built with explicit lengths because the bytes may contain zeros, which
    // would otherwise cut them short.
    void OnRecvData(const char* sub, const char* payload, int length) override {
        std::lock_guard<std::mutex> g(m_lock);
        m_pieces.push_back({std::string(sub, 8), std::string(payload, static_cast<size_t>(length))});
    }
    std::vector<Piece> Pieces() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_pieces;
    }
    // Connections the server had accepted at each OnReconnect.
    std::vector<int> ConnectsSeen() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_connectsSeen;
    }

private:
    uint16_t m_port;
    std::atomic<int>* m_connections;
    std::mutex m_lock;
    std::vector<Piece> m_pieces;
    std::vector<int> m_connectsSeen;
};

sim::Bytes B(const std::string& s) { return sim::Bytes(s.begin(), s.end()); }

// Builds the eight leading bytes of a data frame with the simulator's own encoder, so Sub(1, 2)
// can be compared with what DataFrame(1, 2, ...) delivered.
std::string Sub(uint32_t a, uint32_t b) {
    sim::Bytes x;
    sim::PutU32(x, a);
    sim::PutU32(x, b);
    return std::string(x.begin(), x.end());
}

// Status 0 accepts the connect request. With no frames and close left false the server accepts and
// then stays silent, which the timeout and keep-alive tests rely on.
sim::MediaAction Answer(uint8_t status, std::vector<sim::Bytes> frames = {}, bool close = false) {
    sim::MediaAction a;
    a.status = status;
    a.frames = std::move(frames);
    a.closeAfterFrames = close;
    return a;
}

// The simulated directory and storage servers and a link that asks them.
struct Rig {
    Rig() {
        // EXPECT, not ASSERT: a fatal assertion returns from its function and cannot be used in a
        // constructor.
        EXPECT_TRUE(dir.ok() && media.ok());
        dir.SetClock(&LibraryTick);
        media.SetClock(&LibraryTick);
        record.client1 = "127.0.0.1";
        record.port = media.port();
        Lookup(record);
        link.reset(new TestDataLink(dir.udpPort(), &connections));
        link->SetMsgCallBack(&msgs, &MsgLog::Callback);
    }
    // The link goes first because its run still uses msgs and connections. Keep link the last
    // member as well, since members are destroyed in reverse order.
    ~Rig() { link.reset(); }
    // The script holds its own copy of rec. Changing record later has no effect until Lookup is
    // called again.
    void Lookup(const sim::AddrRecord& rec) {
        dir.SetUdpScript([rec](const sim::Request&) { return sim::LookupAnswer(rec); });
    }
    // Answers the k-th connection (0-based) with actions[k] (the last for later ones).
    void Script(std::vector<sim::MediaAction> actions) {
        // The post-increment yields the index of this connection and leaves the total for
        // OnReconnect to read. With two actions, connections 0, 1 and 2 get actions 0, 1 and 1.
        // The list must not be empty, as size() - 1 would then wrap around.
        media.SetScript([this, actions](const sim::Request&) {
            const size_t k = static_cast<size_t>(connections++);
            return actions[k < actions.size() ? k : actions.size() - 1];
        });
    }
    // Runs the link until its worker has ended.
    void RunToEnd() {
        // Waits for the trace line rather than a message, so the checks that follow see a finished
        // run. Stop() still returns 1 here, because a worker that ended by itself has yet to be
        // released.
        ASSERT_EQ(1, link->Start());
        ASSERT_TRUE(WaitFor([&] { return trace.Has("CIDataRecv::RecvProcess End"); }, 20000));
        EXPECT_EQ(1, link->Stop());
    }
    // Picks from the frames the link sent to the storage server. The tests look for type 6, the
    // keep-alive, and type 8, the stop packet.
    std::vector<sim::ClientFrame> FramesOfType(uint8_t type) {
        std::vector<sim::ClientFrame> out;
        for (const auto& f : media.ClientFrames())
            if (f.type == type) out.push_back(f);
        return out;
    }

    DebugLines trace;
    sim::DirServer dir;
    sim::MediaServer media;
    sim::AddrRecord record;
    // Atomic because the server script increments it while the link reads it in OnReconnect.
    std::atomic<int> connections{0};
    MsgLog msgs;
    std::unique_ptr<TestDataLink> link;
};

// Gives a TEST_F one Rig for the whole test; the table test below builds a Rig for each case
// instead.
class DataLinkTest : public ::testing::Test, public Rig {};

TEST_F(DataLinkTest, CompletedRunDeliversEveryPieceAndSendsTheStopPacket) {
    Script({Answer(0, {sim::DataFrame(1, 2, B("first")), sim::DataFrame(3, 4, B("second piece")),
                       sim::DataFrame(5, 6, {}), sim::EndFrame()})});
    RunToEnd();
    EXPECT_EQ(msgs.Get(), (std::vector<Msg>{{3, 0}}));
    std::vector<Piece> p = link->Pieces();
    ASSERT_EQ(3u, p.size());
    EXPECT_EQ(Sub(1, 2), p[0].sub);
    EXPECT_EQ("first", p[0].payload);
    EXPECT_EQ(Sub(3, 4), p[1].sub);
    EXPECT_EQ("second piece", p[1].payload);
    // The third frame carries only its eight leading bytes, and is still delivered, with length 0.
    EXPECT_EQ("", p[2].payload);
    // The worker may have ended before the simulator has read the stop packet, so its arrival
    // needs a wait of its own.
    ASSERT_TRUE(WaitFor([&] { return FramesOfType(8).size() == 1; }));

    // The lookup and the connect request, byte for byte.
    const sim::Bytes block = sim::RequestBlock(kKind, kIdno, [] {
        // The rest of the block starts at offset 36, so 100 - 36 = 64 zeros put 0x5A at index 100,
        // the byte that TestDataLink's constructor sets.
        sim::Bytes rest(100 - 36, 0);
        rest.push_back(0x5A);
        return rest;
    }());
    ASSERT_EQ(1u, dir.UdpRequests().size());
    EXPECT_EQ("", sim::CheckLookupRequest(dir.UdpRequests()[0], sim::kStorageLookupSub, kSession, 2, block));
    ASSERT_EQ(1u, media.Requests().size());
    EXPECT_EQ("", sim::CheckDataConnectRequest(media.Requests()[0], kSession, block));
    EXPECT_TRUE(trace.Has("CIDataRecv::Require2Server nCount:0"));
    EXPECT_TRUE(trace.Has("CIDataRecv::RecvProcess Begin"));
    EXPECT_TRUE(trace.Has("CIDataRecv::RecvFromSvr nCount:0"));
}

// Status 107, error 26, a closed connection and a malformed reply each allow one more attempt, and
// only the second failure is posted; status 5 and error 9 are posted at once. In "reconnect twice"
// the single action also serves the second connection, so error 26 comes twice: two requests,
// counter values 0 and 1, and one message {1, 26}.
TEST(DataLink, ServerScriptsGiveTheirMessages) {
    const std::vector<sim::Bytes> good = {sim::DataFrame(0, 0, B("x")), sim::EndFrame()};
    const struct {
        const char* name;
        std::vector<sim::MediaAction> actions;
        std::vector<Msg> msgs;
        size_t requests;
        std::vector<int> connectsSeen;  // OnReconnect comes before each connect
    } cases[] = {
        {"try again, then success", {Answer(107), Answer(0, good)}, {{3, 0}}, 2, {0, 1}},
        {"try again twice", {Answer(107), Answer(107)}, {{1, 107}}, 2, {0, 1}},
        {"refused", {Answer(5)}, {{1, 5}}, 1, {0}},
        {"reconnect, then a good run", {Answer(0, {sim::ErrorFrame(26)}), Answer(0, good)}, {{3, 0}}, 2, {0, 1}},
        {"reconnect twice", {Answer(0, {sim::ErrorFrame(26)})}, {{1, 26}}, 2, {0, 1}},
        {"server error", {Answer(0, {sim::ErrorFrame(9)})}, {{1, 9}}, 1, {0}},
        {"closed twice", {Answer(0, {sim::DataFrame(0, 0, B("a"))}, true)}, {{1, 110}}, 2, {0, 1}},
        {"malformed reply", {[] { sim::MediaAction a; a.subDelta = 2; return a; }()}, {{1, 101}}, 2, {0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh Rig restarts the connection counter at 0, which both the choice of action and
        // the expected connectsSeen depend on.
        Rig r;
        r.Script(c.actions);
        r.RunToEnd();
        EXPECT_EQ(c.msgs, r.msgs.Get());
        EXPECT_EQ(c.requests, r.media.Requests().size());
        EXPECT_EQ(c.connectsSeen, r.link->ConnectsSeen());
        if (c.msgs[0].first == 3) {
            EXPECT_EQ(1u, r.FramesOfType(8).size());
        }
    }
}

TEST_F(DataLinkTest, TryAgainWaitsASecondBeforeTheSecondRequest) {
    std::vector<uint32_t> ticks;
    std::mutex lock;
    // Replaces the counting script, so connections stays 0 here. The size after the push picks the
    // answer: 1 gives status 107, 2 gives success.
    media.SetScript([&](const sim::Request&) {
        std::lock_guard<std::mutex> g(lock);
        ticks.push_back(GetTickCount());
        return Answer(ticks.size() == 1 ? 107 : 0, {sim::EndFrame()});
    });
    RunToEnd();
    EXPECT_EQ(msgs.Get(), (std::vector<Msg>{{3, 0}}));
    ASSERT_EQ(2u, ticks.size());
    // The difference is unsigned, so it stays right even if the tick wraps between the two
    // requests.
    EXPECT_GE(ticks[1] - ticks[0], 1000u);
    EXPECT_LT(ticks[1] - ticks[0], 3000u);
}

// The server accepts and then says nothing. The first timeout leads to a reconnect without a
// message, the second to {1, 110}.
TEST_F(DataLinkTest, SilentServerTimesOutTwiceAfterOneReconnect) {
    Script({Answer(0)});
    ASSERT_EQ(1, link->Start());
    for (size_t k = 1; k <= 2; ++k) {
        // The k-th request must have arrived before the jump, or the jump would fall into the
        // connect instead of the wait for data.
        ASSERT_TRUE(WaitFor([&] { return media.Requests().size() == k; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // into the receive loop
        // In the second pass this shows that the first timeout was not reported.
        EXPECT_TRUE(msgs.Get().empty());
        AddTickTestOffset(60000);
    }
    ASSERT_TRUE(WaitFor([&] { return trace.Has("CIDataRecv::RecvProcess End"); }));
    EXPECT_EQ(msgs.Get(), (std::vector<Msg>{{1, 110}}));
    EXPECT_EQ(2, trace.CountOf("CIDataRecv::RecvFromSvr Timeout"));
    EXPECT_EQ(link->ConnectsSeen(), (std::vector<int>{0, 1}));
}

// The tick is moved by one interval at a time, and each keep-alive is awaited before the next
// jump; several jumps in a row could pass as a single long interval.
TEST_F(DataLinkTest, KeepAliveEveryFourSeconds) {
    Script({Answer(0)});
    ASSERT_EQ(1, link->Start());
    ASSERT_TRUE(WaitFor([&] { return media.Requests().size() == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Connecting sends no keep-alive by itself; the first falls due a whole interval later.
    EXPECT_TRUE(FramesOfType(6).empty());
    for (size_t k = 1; k <= 3; ++k) {
        AddTickTestOffset(4000);
        ASSERT_TRUE(WaitFor([&] { return FramesOfType(6).size() == k; }));
    }
    std::vector<sim::ClientFrame> ka = FramesOfType(6);
    for (size_t k = 1; k < ka.size(); ++k) {
        EXPECT_GE(ka[k].tick - ka[k - 1].tick, 4000u);
        // No upper bound: the tick also runs in real time, and a loaded
        // machine can hold the worker for seconds; one keep-alive per jump
        // is what the waits above show.
        EXPECT_TRUE(ka[k].body.empty());
    }
    EXPECT_EQ(1, link->Stop());
    EXPECT_TRUE(msgs.Get().empty());
    EXPECT_TRUE(FramesOfType(8).empty());  // no end, no stop packet
}

// A failure result from the server is final after one lookup and its code is posted. An unusable
// answer is asked for once more, at least 500 ticks later, and then ends with 101.
TEST_F(DataLinkTest, LookupFailuresNeverConnect) {
    const struct {
        const char* name;
        sim::UdpAction answer;
        Msg msg;
        size_t lookups;
    } cases[] = {
        {"result 3", sim::LookupFailure(3), {1, 3}, 1},
        {"record cut short", [] { sim::UdpAction a; a.body = sim::Bytes(203, 1); return a; }(), {1, 101}, 2},
        {"wrong answer", [] { sim::UdpAction a; a.subDelta = 3; return a; }(), {1, 101}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MsgLog log;
        // The fixture's link serves all three cases, so each gets its own log. Stop() below has to
        // end the run before that log goes out of scope.
        link->SetMsgCallBack(&log, &MsgLog::Callback);
        // The simulator's request list grows over the cases, so only the difference belongs to
        // this one.
        const size_t before = dir.UdpRequests().size();
        const sim::UdpAction answer = c.answer;
        std::vector<uint32_t> ticks;
        std::mutex lock;
        // This script refers to ticks and lock of this pass and stays installed after it; Stop()
        // keeps further lookups from reaching it.
        dir.SetUdpScript([&, answer](const sim::Request&) {
            std::lock_guard<std::mutex> g(lock);
            ticks.push_back(GetTickCount());
            return answer;
        });
        ASSERT_EQ(1, link->Start());
        ASSERT_TRUE(WaitFor([&] { return log.Count() == 1; }));
        EXPECT_EQ(1, link->Stop());
        EXPECT_EQ(log.Get(), (std::vector<Msg>{c.msg}));
        EXPECT_EQ(c.lookups, dir.UdpRequests().size() - before);
        EXPECT_EQ(0, media.Connections());
        EXPECT_TRUE(link->ConnectsSeen().empty());
        std::lock_guard<std::mutex> g(lock);
        if (ticks.size() == 2) {
            EXPECT_GE(ticks[1] - ticks[0], 500u);
        }
    }
}

// The lookup is dropped, so the link sits waiting for an answer when Stop() comes. GetMsg returns
// 1 while there is no message, and a second Stop() returns 0 because nothing is left to stop.
TEST_F(DataLinkTest, StopEndsTheAnswerWaitAtOnce) {
    dir.SetUdpScript([](const sim::Request&) { sim::UdpAction a; a.drop = true; return a; });
    ASSERT_EQ(1, link->Start());
    int kind = 0, code = 0;
    EXPECT_EQ(1, link->GetMsg(&kind, &code));
    ASSERT_TRUE(WaitFor([&] { return dir.UdpRequests().size() == 1; }));
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(1, link->Stop());
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1500));
    EXPECT_EQ(0, link->Stop());
    // Leaves time for a late message to show up before its absence is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(msgs.Get().empty());
    EXPECT_EQ(1, link->GetMsg(&kind, &code));
}

TEST_F(DataLinkTest, StopEndsAConnectToABlackHoledCandidate) {
    sim::BlackHoleListener hole;
    if (!hole.ok()) GTEST_SKIP() << "no black-holed port on this machine";
    record.port = hole.port();
    Lookup(record);
    ASSERT_EQ(1, link->Start());
    // OnReconnect comes just before the connect and is the only sign to wait for, as this
    // candidate never reaches the media server.
    ASSERT_TRUE(WaitFor([&] { return link->ConnectsSeen().size() == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // inside the 5000 ms connect
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(1, link->Stop());
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1500));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(msgs.Get().empty());
    // Still one entry: the interrupted connect was not followed by another attempt.
    EXPECT_EQ(1u, link->ConnectsSeen().size());
}

TEST_F(DataLinkTest, GetMsgGivesTheLastMessageOnce) {
    Script({Answer(0, {sim::EndFrame()})});
    RunToEnd();
    // Code starts at -1 so that the 0 checked below must have been written by GetMsg.
    int kind = 0, code = -1;
    EXPECT_EQ(0, link->GetMsg(&kind, &code));
    EXPECT_EQ(3, kind);
    EXPECT_EQ(0, code);
    EXPECT_EQ(1, link->GetMsg(&kind, &code));
    // A new run starts without a message.
    dir.SetUdpScript([](const sim::Request&) { sim::UdpAction a; a.drop = true; return a; });
    // Unanswered lookups keep this run alive without a message. The second Start() returns 0
    // because a run is active, and GetMsg returns 1 because the earlier message is gone.
    ASSERT_EQ(1, link->Start());
    EXPECT_EQ(0, link->Start());
    EXPECT_EQ(1, link->GetMsg(&kind, &code));
    EXPECT_EQ(1, link->Stop());
}

// A data body needs its eight leading bytes, so those of 4 and 0 bytes are dropped. The two-byte
// error body begins with 26, which in a full error frame would cause a reconnect; the single
// request at the end shows that it did not.
TEST_F(DataLinkTest, ShortDataAndErrorBodiesAreDroppedAndTheRunGoesOn) {
    Script({Answer(0, {sim::DataFrame(1, 1, B("a")), sim::EncodeFrame(16, {1, 2, 3, 4}), sim::EncodeFrame(15, {26, 0}),
                       sim::EncodeFrame(16, {}), sim::DataFrame(2, 2, B("b")), sim::EndFrame()})});
    RunToEnd();
    EXPECT_EQ(msgs.Get(), (std::vector<Msg>{{3, 0}}));
    std::vector<Piece> p = link->Pieces();
    ASSERT_EQ(2u, p.size());
    EXPECT_EQ("a", p[0].payload);
    EXPECT_EQ("b", p[1].payload);
    EXPECT_EQ(1u, media.Requests().size());
}

TEST_F(DataLinkTest, DataCallBackAndFlowRate) {
    // Subclasses hand data on through DoDataCallBack; the rate is counted per
    // whole second of the tick.
    struct Sink : TestDataLink {
        using TestDataLink::TestDataLink;
        void Set(void* u, FUNLinkDataCB f) { StoreDataCallBack(u, f); }
        void OnRecvData(const char* sub, const char* payload, int length) override {
            TestDataLink::OnRecvData(sub, payload, length);
            // Passes the first number of the frame as the callback's extra argument, so
            // DataFrame(9, 0, ...) arrives there with x == 9.
            DoDataCallBack(payload, length, static_cast<int>(sim::GetU32(reinterpret_cast<const uint8_t*>(sub))));
        }
    };
    std::string got;
    auto* sink = new Sink(dir.udpPort(), &connections);
    // Replaces the link that Rig made, so the message callback has to be set again on the new one.
    link.reset(sink);
    link->SetMsgCallBack(&msgs, &MsgLog::Callback);
    sink->Set(&got, [](const char* d, int n, int x, void* u) {
        if (x == 9) static_cast<std::string*>(u)->append(d, static_cast<size_t>(n));
    });
    sim::Bytes big(200 * 1024, 'z');
    Script({Answer(0, {sim::DataFrame(9, 0, B("hello ")), sim::DataFrame(9, 0, big)})});
    ASSERT_EQ(1, link->Start());
    ASSERT_TRUE(WaitFor([&] { return link->Pieces().size() == 2; }));
    // 6 + 204800 bytes came in, and 204806 / 1024 is just over 200. The jump completes the second
    // over which they are counted.
    AddTickTestOffset(1000);
    int rate = -1;
    ASSERT_TRUE(WaitFor([&] {
        link->GetFlowRate(&rate);
        return rate > 0;
    }));
    EXPECT_GE(rate, 200);  // about 200 KB in the one second
    EXPECT_LE(rate, 202);
    // Stop() comes before got is read, because the callback appends to it without a lock, and
    // before got goes out of scope.
    EXPECT_EQ(1, link->Stop());
    EXPECT_EQ(0, got.compare(0, 6, "hello "));
    EXPECT_EQ(6 + big.size(), got.size());
}

}  // namespace
