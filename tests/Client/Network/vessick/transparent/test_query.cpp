// Transparent queries against the simulated storage server, alone and
// through the query manager, with their exact log lines.
#include <gtest/gtest.h>

#include <algorithm>

#include "audio/AudioApi.h"
#include "support/LogText.h"
#include "tests/Client/Network/vessick/task/TaskTestUtil.h"
#include "tools/sim/SimTransparent.h"
#include "transparent/IOQueryTransparent.h"
#include "transparent/QTMgr.h"
#include "transparent/TransparentApi.h"

namespace {
using tasktest::WaitFor;

// Runs transparent queries directly and through CQTMgr, which runs one queued query at a time,
// while a script tells the simulated server which frames to answer with. A query reports its end
// by a message code: done, failed or link lost. Each handle opened with the fixture's Open has its
// own Got, which the callbacks fill under its lock and the tests poll. The manager is one instance
// for the process, so it is stopped before each test and again before the remaining queries are
// closed.
struct Got {
    std::mutex lock;
    std::vector<sim::Bytes> blocks;
    std::vector<int> msgs;
    std::vector<int> Msgs() {
        std::lock_guard<std::mutex> g(lock);
        return msgs;
    }
    int Count(int code) {
        // Msgs hands back a copy made under the lock, so the counting needs no lock.
        auto m = Msgs();
        return static_cast<int>(std::count(m.begin(), m.end(), code));
    }
};
void OnData(const void* data, int length, void* user) {
    auto* g = static_cast<Got*>(user);
    const auto* p = static_cast<const uint8_t*>(data);
    std::lock_guard<std::mutex> l(g->lock);
    g->blocks.emplace_back(p, p + length);
}
void OnMsg(int code, void* user) {
    auto* g = static_cast<Got*>(user);
    std::lock_guard<std::mutex> l(g->lock);
    g->msgs.push_back(code);
}

// Makes contents that differ by seed and position. Block(100, 2) starts 2, 5, 8, and its byte 85
// is 2 + 255 = 257, cut to 1.
sim::Bytes Block(size_t n, uint8_t seed) {
    sim::Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 3);
    return b;
}

class QueryTest : public tasktest::TaskTest {
protected:
    void SetUp() override {
        TaskTest::SetUp();
        AnswerWith(MediaRecord(m_media.port()));
        // With the manager stopped, a queued query starts only when a test calls DoOneQT itself.
        QTStopMgr();
    }
    void TearDown() override {
        QTStopMgr();
        // The manager is stopped first, so closing one query does not make it start the next. The
        // receivers are freed by clear, after every handle is closed.
        for (auto& h : handles) EXPECT_EQ(0, QTClose(h.first));
        handles.clear();
        TaskTest::TearDown();
    }
    // A query with its own receiver.
    void* Open(const std::string& id) {
        void* h = nullptr;
        EXPECT_EQ(0, QTOpen(&h, id.c_str()));
        // Kept on the heap because the callbacks hold its address, which must not change when the
        // vector grows or its entries move.
        auto got = std::make_unique<Got>();
        EXPECT_EQ(0, QTSetMsgCB(h, got.get(), &OnMsg));
        EXPECT_EQ(0, QTSetDataCB(h, got.get(), &OnData));
        handles.emplace_back(h, std::move(got));
        return h;
    }
    Got& Of(void* h) {
        for (auto& e : handles)
            if (e.first == h) return *e.second;
        // Asking for a handle that was closed or never opened here is a mistake in the test, so it
        // throws instead of giving an empty receiver.
        throw std::logic_error("no such query");
    }
    void Close(void* h) {
        // Closed before the entry is erased, since erasing frees the receiver the callbacks write
        // to. The erased entry also keeps TearDown from closing the handle twice.
        EXPECT_EQ(0, QTClose(h));
        handles.erase(std::remove_if(handles.begin(), handles.end(), [h](const auto& e) { return e.first == h; }),
                      handles.end());
    }
    static CIOQueryTransparent* Task(void* h) { return LookupHandle<CIOQueryTransparent>(h).Get(); }
    // The IDNOs of the stream requests the server got, in order.
    std::vector<std::string> RequestedIds() {
        std::vector<std::string> ids;
        // The id field takes bytes 4 to 35, so a shorter body has no whole id and is skipped.
        for (const auto& r : m_media.Requests())
            if (r.body.size() >= 36) ids.emplace_back(reinterpret_cast<const char*>(&r.body[4]));
        return ids;
    }

    std::vector<std::pair<void*, std::unique_ptr<Got>>> handles;
};

// Follows one query from start to end: the blocks delivered, the single done message, the bytes of
// both requests and the log lines.
TEST_F(QueryTest, FourBlocksThenOneMinus12AndTheRequestBytes) {
    const std::vector<sim::Bytes> blocks = {Block(1, 1), Block(100, 2), Block(5000, 3), Block(20000, 4)};
    std::vector<sim::Bytes> frames = sim::QueryFrames(blocks, sim::kFrameDone, true);
    // Another kind and a body shorter than its header are passed over.
    frames.insert(frames.begin() + 1, sim::DataFrame(0, 7, Block(10, 9)));
    frames.insert(frames.begin() + 2, sim::EncodeFrame(sim::kFrameData, sim::Bytes{1, 2, 3}));
    m_media.SetScript([frames](const sim::Request&) {
        sim::MediaAction a;
        a.frames = frames;
        return a;
    });
    void* h = Open("DEV-QT-01");
    const std::string param(300, 'P');
    ASSERT_EQ(0, QTStart(h, 0x1234, param.c_str()));
    // A query that is already started refuses a second start.
    EXPECT_EQ(1, QTStart(h, 0x1234, param.c_str()));
    Got& got = Of(h);
    ASSERT_TRUE(WaitFor([&] { return got.Count(CIOQueryTransparent::kMsgDone) == 1; }));
    // The connection ends by itself after the done frame, with no call to QTStop.
    EXPECT_TRUE(WaitFor([&] { return m_media.OpenConnections() == 0; }));
    // Gives a second done message time to arrive, so that the count of 1 below means something.
    usleep(100 * 1000);
    EXPECT_EQ(got.Count(CIOQueryTransparent::kMsgDone), 1);
    {
        std::lock_guard<std::mutex> g(got.lock);
        // Compares number, order and contents at once, so the two inserted frames must have left
        // no block behind.
        EXPECT_EQ(got.blocks, blocks);
    }
    const auto reqs = m_media.Requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].head.sub, 5);
    const sim::Bytes& b = reqs[0].body;
    ASSERT_EQ(b.size(), 624u);
    // The number at 0 is 6 here, where a port's request carries 10. The id follows at 4 in both.
    EXPECT_EQ(sim::GetU32(&b[0]), 6u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[4])), "DEV-QT-01");
    EXPECT_EQ(sim::GetU32(&b[36]), 0x1234u);
    // The 300 characters are cut to 255, which leaves one byte of the 256-byte field for the
    // terminator.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[40])), std::string(255, 'P'));
    // The text ends at 40 + 255 = 295, so every byte from there to 624 must be zero.
    for (size_t i = 295; i < b.size(); ++i) ASSERT_EQ(b[i], 0) << i;
    const auto addr = m_dir.UdpRequests();
    ASSERT_FALSE(addr.empty());
    // The address request carries a 4-byte number and then the same 624 bytes as the stream
    // request, which makes 628.
    ASSERT_EQ(addr.back().body.size(), 628u);
    EXPECT_EQ(sim::GetU32(&addr.back().body[0]), 2u);
    EXPECT_TRUE(std::equal(b.begin(), b.end(), addr.back().body.begin() + 4));

    const std::string log = CurrentLogText();
    EXPECT_NE(log.find("VESSICK_QTOpenQueryTransparent start [szDevIDNO:DEV-QT-01 1]"), std::string::npos);
    EXPECT_NE(log.find("VESSICK_QTOpenQueryTransparent[szDevIDNO:DEV-QT-01 VESSICK_OK]"), std::string::npos);
    EXPECT_NE(log.find("VESSICK_QTOpenQueryTransparent end 0[szDevIDNO:DEV-QT-01 1]"), std::string::npos);
    // The literal is split before 20000 because a hex escape takes in every hex digit that follows
    // it. The number is the length of the last block.
    EXPECT_NE(log.find("CBData::nBufLen[\xBB\xD8\xB5\xF7\xCA\xFD\xBE\xDD\xB3\xA4\xB6\xC8" "20000]"), std::string::npos);
    // The parameter is printed bounded to its 255 characters.
    EXPECT_NE(log.find("VESSICK_QTStartQueryTransparent[nType:4660 szParam:" + std::string(255, 'P') + ", start]"),
              std::string::npos);
    // A run of 256 would mean that the uncut parameter was printed somewhere.
    EXPECT_EQ(log.find(std::string(256, 'P')), std::string::npos);
}

TEST_F(QueryTest, AServerFailureIsMinus11Once) {
    const auto frames = sim::QueryFrames({Block(10, 1)}, sim::kFrameFailed, true);
    m_media.SetScript([frames](const sim::Request&) {
        sim::MediaAction a;
        a.frames = frames;
        return a;
    });
    void* h = Open("DEV-QT-02");
    ASSERT_EQ(0, QTStart(h, 1, "x"));
    Got& got = Of(h);
    ASSERT_TRUE(WaitFor([&] { return got.Count(CIOQueryTransparent::kMsgFailed) == 1; }));
    // Lets a repeated or wrong extra message arrive, so that the total of two below is final.
    usleep(100 * 1000);
    EXPECT_EQ(got.Msgs().size(), 2u);  // -5 (accepted), then -11
    EXPECT_EQ(got.Count(CIOQueryTransparent::kMsgDone), 0);
}

TEST_F(QueryTest, ADroppedLinkIsMinus4WithoutReconnect) {
    // An action without frames leaves the query waiting for data, so the dropped connection is
    // what ends it.
    m_media.SetScript([](const sim::Request&) { return sim::MediaAction{}; });
    void* h = Open("DEV-QT-03");
    // A null parameter is accepted.
    ASSERT_EQ(0, QTStart(h, 1, nullptr));
    ASSERT_TRUE(WaitFor([&] { return m_media.Requests().size() == 1; }));
    usleep(50 * 1000);
    m_media.DropConnections();
    Got& got = Of(h);
    ASSERT_TRUE(WaitFor([&] { return got.Count(kMsgLinkFailed) == 1; }));
    // Time for a reconnect to show. A port makes a second connection after such a drop, a query
    // must stay at one.
    usleep(300 * 1000);
    EXPECT_EQ(m_media.Connections(), 1);
    // Losing the link does not count as a stop: the first QTStop still gives 0, and only the next
    // one gives 1.
    EXPECT_EQ(0, QTStop(h));
    EXPECT_EQ(1, QTStop(h));
}

TEST_F(QueryTest, ManagedQueriesRunOneAtATimeInAddressOrder) {
    const auto frames = sim::QueryFrames({Block(10, 1)}, sim::kFrameDone);
    m_media.SetScript([frames](const sim::Request&) {
        sim::MediaAction a;
        a.frames = frames;
        return a;
    });
    CQTMgr* mgr = CQTMgr::GetInstance();
    std::vector<void*> qs = {Open("DEV-M-A"), Open("DEV-M-B"), Open("DEV-M-C"), Open("DEV-M-D")};
    // QTStartEx only queues. All four are still waiting afterwards because the manager's thread is
    // stopped.
    for (void* h : qs) ASSERT_EQ(0, QTStartEx(h, 2, "q"));
    EXPECT_EQ(mgr->QueuedCount(), 4u);
    std::vector<void*> order = qs;
    // Sorted by the address of the query object, not by the handle, as that is the order the
    // manager picks in.
    std::sort(order.begin(), order.end(), [](void* a, void* b) { return Task(a) < Task(b); });
    std::vector<std::string> ids;
    for (void* h : order) ids.push_back(Task(h)->GetDevIDNO());
    char line[64];
    // The log prints the object's address as an int, so it is cut the same way here.
    snprintf(line, sizeof line, "CQTMgr::AddQT %d start", static_cast<int>(reinterpret_cast<intptr_t>(Task(order[3]))));
    // Read at once: the log file is the process's current one.
    EXPECT_NE(CurrentLogText().find(line), std::string::npos) << line;

    // The first by address runs; nothing more starts while it is open.
    mgr->DoOneQT();
    ASSERT_TRUE(WaitFor([&] { return Of(order[0]).Count(CIOQueryTransparent::kMsgDone) == 1; }));
    // The first query has reported done but is not closed yet, so it still holds the manager's one
    // place and this call must start nothing.
    mgr->DoOneQT();
    usleep(100 * 1000);
    ASSERT_EQ(RequestedIds(), std::vector<std::string>({ids[0]}));

    // Closing one that only waited starts nothing beside the running one.
    Close(order[2]);
    // The running query is the same as before, as the closed one had only been queued.
    EXPECT_EQ(mgr->RunningQuery(), Task(order[0]));
    mgr->DoOneQT();
    usleep(100 * 1000);
    EXPECT_EQ(m_media.Requests().size(), 1u);

    // Closing the running one: the next by address, within about a second
    // of the manager's own thread.
    QTStartMgr();
    Close(order[0]);
    ASSERT_TRUE(WaitFor([&] { return m_media.Requests().size() == 2; }, 2500));
    ASSERT_TRUE(WaitFor([&] { return Of(order[1]).Count(CIOQueryTransparent::kMsgDone) == 1; }));
    Close(order[1]);
    // Again it is the close, not the done message, that lets the next query run.
    ASSERT_TRUE(WaitFor([&] { return m_media.Requests().size() == 3; }, 2500));
    // The third id is absent because that query was closed while it waited.
    EXPECT_EQ(RequestedIds(), std::vector<std::string>({ids[0], ids[1], ids[3]}));

}

TEST_F(QueryTest, AQueryQueuedAgainAfterItEndedReportsNoSecondMinus12) {
    const auto frames = sim::QueryFrames({Block(10, 1)}, sim::kFrameDone);
    m_media.SetScript([frames](const sim::Request&) {
        sim::MediaAction a;
        a.frames = frames;
        return a;
    });
    void* h = Open("DEV-QT-05");
    ASSERT_EQ(0, QTStart(h, 1, "a"));
    Got& got = Of(h);
    ASSERT_TRUE(WaitFor([&] { return got.Count(CIOQueryTransparent::kMsgDone) == 1; }));
    // A query that ended by itself still has to be stopped, and the stop gives 0.
    ASSERT_EQ(0, QTStop(h));
    ASSERT_EQ(0, QTStartEx(h, 1, "a"));
    CQTMgr::GetInstance()->DoOneQT();
    ASSERT_TRUE(WaitFor([&] { return m_media.Requests().size() == 2; }));
    // One block comes per run, so two blocks show that the second run got its data before the done
    // messages are counted.
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> g(got.lock);
        return got.blocks.size() == 2;
    }));
    usleep(150 * 1000);
    // The server sent its done frame in both runs, yet the receiver is told only once.
    EXPECT_EQ(got.Count(CIOQueryTransparent::kMsgDone), 1);
}

TEST_F(QueryTest, HandleResults) {
    void* bad[] = {nullptr, reinterpret_cast<void*>(-1), reinterpret_cast<void*>(0x4000)};
    for (void* h : bad) {
        EXPECT_EQ(1, QTStart(h, 0, "x"));
        EXPECT_EQ(1, QTStartEx(h, 0, "x"));
        EXPECT_EQ(1, QTStop(h));
        EXPECT_EQ(1, QTSetMsgCB(h, nullptr, nullptr));
        EXPECT_EQ(1, QTSetDataCB(h, nullptr, nullptr));
        // The audio setter takes the same kind of handle argument and must refuse these as well.
        EXPECT_EQ(1, AudioTaskSetRealServer(h, "a", 1, "s"));
        EXPECT_EQ(1, QTClose(h));
    }
    // Here 1 is no refusal: the managed test depends on the start taking effect. Do not read these
    // two results like those of the handle functions.
    EXPECT_EQ(1, QTStartMgr());
    EXPECT_EQ(1, QTStopMgr());
    EXPECT_EQ(1, CQTMgr::GetInstance()->AddQT(nullptr));
    EXPECT_EQ(1, CQTMgr::GetInstance()->DelQT(nullptr));
    void* h = nullptr;
    EXPECT_EQ(1, QTOpen(&h, nullptr));
    EXPECT_EQ(1, QTOpen(nullptr, "x"));
}

}  // namespace
