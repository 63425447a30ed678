// The vehicle-status poll against the simulated directory server: the
// request as the server reads it, the 300 s schedule (tick test offset),
// the answer the host gets, and the failed polls that it never sees.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Client/Network/quorlin/login/LoginFixture.h"
#include "login/DirLogin.h"
#include "platform/socket.h"
#include "quorlin_api.h"
#include "tools/sim/SimDirServer.h"
#include "tools/sim/SimDownload.h"

namespace {

// One callback's arguments as copied data, so a test can look at them after the callback has
// returned.
struct Answer {
    std::vector<uint8_t> states, rest;
    int count = 0;
    long restOffset = 0;
};

// The lock guards `answers`, because Fn appends to it while the test polls Count.
struct StatusSink {
    std::mutex lock;
    std::vector<Answer> answers;
    static void Fn(const void* states, const void* rest, int count, void* user) {
        auto* self = static_cast<StatusSink*>(user);
        const uint8_t* s = static_cast<const uint8_t*>(states);
        const uint8_t* r = static_cast<const uint8_t*>(rest);
        Answer a;
        a.count = count;
        // Both pointers must lie in one buffer. Their distance is the only measure of the state
        // block's length: 520 for five devices of 104 bytes each.
        a.restOffset = r - s;
        a.states.assign(s, r);
        std::lock_guard<std::mutex> g(self->lock);
        self->answers.push_back(a);
    }
    size_t Count() {
        std::lock_guard<std::mutex> g(lock);
        return answers.size();
    }
};

std::string Idnos(const std::vector<std::string>& names) {
    // Each name gets a 32-byte field padded with zeros, so two names make 64 bytes and the second
    // starts at 32. A name must stay under 32 bytes to keep its terminator.
    std::string out(32 * names.size(), '\0');
    for (size_t i = 0; i < names.size(); ++i) std::memcpy(&out[32 * i], names[i].data(), names[i].size());
    return out;
}

// A loopback port nothing listens on.
uint16_t ClosedPort() {
    // A real server picks the port and then stops, so the number is a valid one that refuses
    // connections.
    sim::DirServer probe;
    const uint16_t port = probe.tcpPort();
    probe.Stop();
    return port;
}

class StatusPoll : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.ok());
        QUORLIN_SetUserSvrInfo("127.0.0.1", m_dir.tcpPort());
        ASSERT_EQ(QUORLIN_VSOpenVehiStatus(&m_vs), 0);
        ASSERT_NE(m_vs, nullptr);
        ASSERT_EQ(QUORLIN_VSSetStatusCB(m_vs, &m_sink, &StatusSink::Fn), 0);
    }
    void TearDown() override {
        // Close the handle first: its callback writes into m_sink and its polls go to m_dir, and
        // both belong to this fixture.
        QUORLIN_VSCloseVehiStatus(m_vs);
        DeleteDirLogin();
        m_dir.Stop();
    }
    // Installs the script that answers each later request; a second call replaces it. Inside the
    // fixture this method hides the type of the same name, so the tests must write `struct Answer`
    // for the type.
    void Answer(const std::vector<std::string>& idnos, const sim::Bytes& tail, uint8_t status = 0,
                size_t cut = SIZE_MAX) {
        // Captured by copy, because the script runs long after this call's arguments are gone.
        m_dir.SetTcpScript([=](const sim::Request& r) {
            sim::Bytes body = sim::StatusPollAnswer(idnos, tail);
            // Only a cut below the body's length is applied; resizing to a larger value would add
            // zero bytes instead.
            if (cut < body.size()) body.resize(cut);
            sim::TcpAction a;
            a.bytes = sim::BlockReply(2, 14, status, 0, body);
            (void)r;
            return a;
        });
    }
    bool WaitRequests(size_t n) {
        return WaitUntil([&] { return m_dir.TcpRequests().size() >= n; }, 4000);
    }
    // Past the first poll's 300 s.
    void StartAndReachFirstPoll() {
        // Start before the jump: the 300 s are counted from the start, so a jump made earlier
        // would not bring the poll due.
        ASSERT_EQ(QUORLIN_VSStartVSChan(m_vs), 0);
        JumpTick(300000);
    }

    sim::DirServer m_dir;
    void* m_vs = nullptr;
    StatusSink m_sink;
};

TEST_F(StatusPoll, FirstPollAfterThreeHundredSecondsAndTheAnswerAsTheHostGetsIt) {
    const std::vector<std::string> names = {"D1", "D2", "D3", "D4", "D5"};
    const std::string list = Idnos(names);
    ASSERT_EQ(QUORLIN_VSSetStatusDevice(m_vs, list.data(), 5), 0);
    const sim::Bytes tail = {9, 8, 7};
    Answer(names, tail);
    ASSERT_EQ(QUORLIN_VSStartVSChan(m_vs), 0);
    EXPECT_EQ(QUORLIN_VSStartVSChan(m_vs), 1);
    // 299000 + 1000 gives exactly 300000 ms. JumpTick moves only the tick, so the real sleep gives
    // the poll thread time to act if it were a second early.
    JumpTick(299000);
    SleepRealMs(300);
    EXPECT_EQ(m_dir.TcpConnections(), 0);
    JumpTick(1000);
    ASSERT_TRUE(WaitRequests(1));
    // The server has read the request before the callback can run, so the callback needs a wait of
    // its own.
    ASSERT_TRUE(WaitUntil([&] { return m_sink.Count() == 1; }, 4000));

    const sim::Request req = m_dir.TcpRequests()[0];
    EXPECT_EQ(req.head.main, 2);
    EXPECT_EQ(req.head.sub, 13);
    EXPECT_EQ(req.head.seq, 0);
    EXPECT_EQ(req.head.flags & 0x08, 0x08);
    EXPECT_EQ(req.head.flags & 0x30, 0);
    // 8 bytes come before the IDNOs, then 32 for each device: 8 + 160 = 168.
    ASSERT_EQ(req.body.size(), 8u + 32 * 5);
    const sim::StateRequest body = sim::DecodeStateRequest(req.body);
    ASSERT_TRUE(body.wellFormed);
    EXPECT_EQ(body.count, 5u);
    EXPECT_EQ(body.byte4, 0);
    EXPECT_EQ(body.idnos, names);

    std::lock_guard<std::mutex> g(m_sink.lock);
    const struct Answer& a = m_sink.answers[0];
    EXPECT_EQ(a.count, 5);
    // 5 * 104 = 520: the three tail bytes start right behind the last state.
    EXPECT_EQ(a.restOffset, 520);
    const sim::Bytes all = sim::StatusPollAnswer(names, tail);
    EXPECT_EQ(a.states, sim::Bytes(all.begin(), all.begin() + 520));
    // The fifth state starts at 104 * 4 = 416 and opens with its zero-terminated IDNO.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(a.states.data()) + 104 * 4), "D5");
}

TEST_F(StatusPoll, ASuccessWaitsForTheNextPeriod) {
    const std::string list = Idnos({"A"});
    ASSERT_EQ(QUORLIN_VSSetStatusDevice(m_vs, list.data(), 1), 0);
    Answer({"A"}, {});
    StartAndReachFirstPoll();
    ASSERT_TRUE(WaitUntil([&] { return m_sink.Count() == 1; }, 4000));
    // 2 s is the wait after a failure. After a success it must not bring a second request.
    JumpTick(2000);
    SleepRealMs(300);
    EXPECT_EQ(m_dir.TcpRequests().size(), 1u);
    JumpTick(300000);
    ASSERT_TRUE(WaitUntil([&] { return m_sink.Count() == 2; }, 4000));
    EXPECT_EQ(m_dir.TcpRequests().size(), 2u);
}

// A failed poll gives no callback and is tried again after 2 s.
enum class Failure { NonZeroStatus, ShortAnswer };

class StatusPollFailure : public StatusPoll, public ::testing::WithParamInterface<Failure> {};

TEST_P(StatusPollFailure, NoCallbackAndAnotherTryAfterTwoSeconds) {
    const std::vector<std::string> names = {"A", "B"};
    const std::string list = Idnos(names);
    ASSERT_EQ(QUORLIN_VSSetStatusDevice(m_vs, list.data(), 2), 0);
    // Status 3 comes with a whole body and the short answer with status 0, so each case has one
    // thing wrong. Two states take 208 bytes, and the cut leaves 207.
    if (GetParam() == Failure::NonZeroStatus)
        Answer(names, {}, 3);
    else
        Answer(names, {}, 0, 207);  // one byte short of two states
    StartAndReachFirstPoll();
    ASSERT_TRUE(WaitRequests(1));
    // Real time alone must not cause a retry; only the tick moved below does.
    SleepRealMs(300);
    EXPECT_EQ(m_dir.TcpRequests().size(), 1u);
    EXPECT_EQ(m_sink.Count(), 0u);
    JumpTick(2000);
    ASSERT_TRUE(WaitRequests(2));
    // The whole answer passes once it is good.
    Answer(names, {});
    // The second try may have failed too, so another 2 s must pass before the next one.
    JumpTick(2000);
    ASSERT_TRUE(WaitUntil([&] { return m_sink.Count() == 1; }, 4000));
    EXPECT_EQ(m_sink.answers[0].restOffset, 208);
}

INSTANTIATE_TEST_SUITE_P(Answers, StatusPollFailure, ::testing::Values(Failure::NonZeroStatus, Failure::ShortAnswer),
                         [](const ::testing::TestParamInfo<Failure>& info) {
                             // gtest allows only letters, digits and underscores in these names.
                             return info.param == Failure::NonZeroStatus ? "NonZeroStatus" : "ShortAnswer";
                         });

TEST_F(StatusPoll, NoDevicesMeansNoConnectionAndATryTwoSecondsLater) {
    Answer({"A"}, {});
    StartAndReachFirstPoll();
    SleepRealMs(300);
    // Connections are counted here, not requests: an empty list must not even reach the server.
    EXPECT_EQ(m_dir.TcpConnections(), 0);
    const std::string list = Idnos({"A"});
    ASSERT_EQ(QUORLIN_VSSetStatusDevice(m_vs, list.data(), 1), 0);
    // The new device is picked up by the 2 s retry, without waiting for another 300 s.
    JumpTick(2000);
    ASSERT_TRUE(WaitUntil([&] { return m_sink.Count() == 1; }, 4000));
    // A count of 0 empties the list again.
    ASSERT_EQ(QUORLIN_VSSetStatusDevice(m_vs, list.data(), 0), 0);
    JumpTick(300000);
    SleepRealMs(300);
    EXPECT_EQ(m_dir.TcpRequests().size(), 1u);
}

TEST_F(StatusPoll, ARefusedConnectionIsTriedAgain) {
    const std::string list = Idnos({"A"});
    ASSERT_EQ(QUORLIN_VSSetStatusDevice(m_vs, list.data(), 1), 0);
    Answer({"A"}, {});
    QUORLIN_SetUserSvrInfo("127.0.0.1", ClosedPort());
    StartAndReachFirstPoll();
    SleepRealMs(300);
    EXPECT_EQ(m_sink.Count(), 0u);
    // The address changes while the channel runs, and the next try must already use it.
    QUORLIN_SetUserSvrInfo("127.0.0.1", m_dir.tcpPort());
    JumpTick(2000);
    ASSERT_TRUE(WaitUntil([&] { return m_sink.Count() == 1; }, 4000));
}

TEST_F(StatusPoll, AStopDuringABlockedPollReturnsAtOnce) {
    const std::string list = Idnos({"A"});
    ASSERT_EQ(QUORLIN_VSSetStatusDevice(m_vs, list.data(), 1), 0);
    m_dir.SetTcpScript([](const sim::Request&) {
        sim::TcpAction a;
        a.kind = sim::TcpAction::Silent;
        return a;
    });
    StartAndReachFirstPoll();
    // Once the server has read the request, the poll is waiting for an answer that does not come,
    // so the stop below meets it blocked.
    ASSERT_TRUE(WaitRequests(1));
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(QUORLIN_VSStopVSChan(m_vs), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1000));
    EXPECT_EQ(QUORLIN_VSStopVSChan(m_vs), 1);
    EXPECT_EQ(m_sink.Count(), 0u);
}

TEST_F(StatusPoll, AStopFromInsideTheCallbackIsRefused) {
    const std::string list = Idnos({"A"});
    ASSERT_EQ(QUORLIN_VSSetStatusDevice(m_vs, list.data(), 1), 0);
    Answer({"A"}, {});
    struct Ctx {
        void* h;
        // -1 means not called yet. The fields are atomic because the callback writes them while
        // the test waits on them.
        std::atomic<int> stop{-1}, close{-1};
    } ctx{m_vs};
    auto fn = [](const void*, const void*, int, void* user) {
        Ctx* c = static_cast<Ctx*>(user);
        c->stop = QUORLIN_VSStopVSChan(c->h);
        c->close = QUORLIN_VSCloseVehiStatus(c->h);
    };
    // Replaces the callback that SetUp registered, so m_sink gets nothing in this test.
    ASSERT_EQ(QUORLIN_VSSetStatusCB(m_vs, &ctx, fn), 0);
    StartAndReachFirstPoll();
    // `close` is stored last, so once it has changed `stop` is set as well.
    ASSERT_TRUE(WaitUntil([&] { return ctx.close.load() != -1; }, 4000));
    EXPECT_EQ(ctx.stop.load(), 1);
    EXPECT_EQ(ctx.close.load(), 1);
    // 0 shows that both refused calls left the handle open and the channel running.
    EXPECT_EQ(QUORLIN_VSStopVSChan(m_vs), 0);
}

}  // namespace
