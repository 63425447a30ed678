// One snapshot against the simulated storage server: the request, the
// pieces with their offsets, the end messages and a dropped link.
#include <gtest/gtest.h>

#include <map>

#include "SnapTestUtil.h"
#include "audio/AudioApi.h"
#include "base/LogWriter.h"
#include "core/Global.h"
#include "snapshot/IOSnapshot.h"
#include "snapshot/SnapshotApi.h"
#include "task/TaskApi.h"

namespace {
using tasktest::WaitFor;

// Takes snapshots through the handle functions and checks both what the caller receives and what
// the servers were asked. A test scripts the server's frames, opens a handle, registers both
// callbacks and then starts it; the callbacks fill a Received under its lock while the test thread
// polls copies. Pieces are keyed by offset, so they can arrive in any order and still be joined.
// The handle holds a pointer to the fixture's Received, so TearDown closes it while that object
// still exists.
struct Received {
    std::mutex lock;
    std::map<int, sim::Bytes> pieces;  // by offset
    std::vector<int> msgs;
    void Clear() {
        std::lock_guard<std::mutex> g(lock);
        pieces.clear();
        msgs.clear();
    }
    std::vector<int> Msgs() {
        std::lock_guard<std::mutex> g(lock);
        return msgs;
    }
    sim::Bytes Joined() {
        std::lock_guard<std::mutex> g(lock);
        sim::Bytes out;
        for (auto& kv : pieces) {
            // A piece must begin where the previous one ended: after 700 bytes at offset 0 the
            // next key has to be 700. A gap or an overlap gives an empty result, which cannot
            // equal the fixture.
            if (static_cast<size_t>(kv.first) != out.size()) return {};
            out.insert(out.end(), kv.second.begin(), kv.second.end());
        }
        return out;
    }
};

void OnData(const void* data, int length, int offset, void* user) {
    auto* r = static_cast<Received*>(user);
    std::lock_guard<std::mutex> g(r->lock);
    const auto* p = static_cast<const uint8_t*>(data);
    // Copied during the call, so the test does not depend on how long the buffer stays valid. A
    // second piece at the same offset replaces the first.
    r->pieces[offset] = sim::Bytes(p, p + length);
}

void OnMsg(int code, void* user) {
    auto* r = static_cast<Received*>(user);
    std::lock_guard<std::mutex> g(r->lock);
    r->msgs.push_back(code);
}

bool Has(const std::vector<int>& v, int code) { return std::find(v.begin(), v.end(), code) != v.end(); }

class SnapshotTest : public tasktest::TaskTest {
protected:
    void SetUp() override {
        TaskTest::SetUp();
        AnswerWith(MediaRecord(m_media.port()));
        jpeg = snaptest::Fixture();
        // At 700 bytes a piece, more than 2000 bytes makes at least three pieces, enough for a
        // shuffled order to matter.
        ASSERT_GT(jpeg.size(), 2000u);
    }
    void TearDown() override {
        // Stays null in a test that opens nothing through Open.
        if (handle) {
            EXPECT_EQ(0, TaskClose(handle));
        }
        // The flag lives in the global object and would carry over into the next test.
        CGlobal::GetInstance()->SetDecFlag(0);
        TaskTest::TearDown();
    }
    void Open(const char* id, int channel, int type) {
        ASSERT_EQ(0, SnapOpen(&handle, id, channel, type));
        // Both callbacks are in place before SnapStart, so no early message or piece is missed.
        ASSERT_EQ(0, TaskSetMsgCallBack(handle, &got, &OnMsg));
        ASSERT_EQ(0, SnapSetDataCB(handle, &got, &OnData));
    }
    // Looks through everything received so far and removes nothing, so a code that came before the
    // call counts too.
    bool WaitMsg(int code, int ms = 5000) {
        return WaitFor([&] { return Has(got.Msgs(), code); }, ms);
    }

    sim::Bytes jpeg;
    void* handle = nullptr;
    Received got;
};

TEST_F(SnapshotTest, PiecesReachTheCallbackAtTheirOffsetsAndMakeTheFixture) {
    sim::SnapPlan plan;
    plan.pieceSize = 700;
    plan.shuffled = true;
    m_media.SetScript(snaptest::ServeFrames(sim::SnapshotFrames(jpeg, plan)));
    Open("DEV-SNAP-01", 3, 0x117);  // the low byte is the type
    ASSERT_EQ(0, SnapStart(handle));
    EXPECT_EQ(1, SnapStart(handle));
    ASSERT_TRUE(WaitMsg(CIOSnapshot::kMsgDone));

    const sim::Bytes joined = got.Joined();
    EXPECT_EQ(joined, jpeg);
    int w = 0, h = 0;
    ASSERT_TRUE(snaptest::DecodeJpeg(joined, &w, &h));
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    {
        // The inner block releases the lock before got.Msgs() takes it again; std::mutex is not
        // recursive, so holding it there would deadlock.
        std::lock_guard<std::mutex> g(got.lock);
        // Division rounded up: 2100 bytes give 3 pieces, 2101 give 4.
        EXPECT_EQ(got.pieces.size(), (jpeg.size() + 699) / 700);
    }
    // The task closed its session: the server sees the connection go.
    EXPECT_TRUE(WaitFor([&] { return m_media.OpenConnections() == 0; }));
    const std::vector<int> msgs = got.Msgs();
    EXPECT_EQ(1, std::count(msgs.begin(), msgs.end(), CIOSnapshot::kMsgDone));

    // The stream request: main 3 sub 5, the 624-byte block.
    const auto reqs = m_media.Requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].head.main, 3);
    EXPECT_EQ(reqs[0].head.sub, 5);
    const sim::Bytes& b = reqs[0].body;
    ASSERT_EQ(b.size(), 624u);
    EXPECT_EQ(sim::GetU32(&b[0]), 1u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[4])), "DEV-SNAP-01");
    EXPECT_EQ(sim::GetU32(&b[36]), 3u);
    // 0x117 is cut to 0x17, and the zero in the next byte shows that the upper part does not spill
    // over.
    EXPECT_EQ(b[40], 0x17);
    EXPECT_EQ(b[41], 0);
    for (size_t i = 42; i < b.size(); ++i) ASSERT_EQ(b[i], 0) << i;
    // The address request: storage server (2), then the same block.
    const auto addr = m_dir.UdpRequests();
    ASSERT_FALSE(addr.empty());
    const sim::Bytes& a = addr.back().body;
    // Four bytes for the server kind and the 624-byte block behind them.
    ASSERT_EQ(a.size(), 628u);
    EXPECT_EQ(sim::GetU32(&a[0]), 2u);
    EXPECT_TRUE(std::equal(b.begin(), b.end(), a.begin() + 4));

    // The first stop succeeds although the picture is complete; the second finds nothing left to
    // stop.
    EXPECT_EQ(0, SnapStop(handle));
    EXPECT_EQ(1, SnapStop(handle));
}

TEST_F(SnapshotTest, TheDecoderFlagByteFollowsTheInitialisation) {
    CGlobal::GetInstance()->SetDecFlag(1);
    m_media.SetScript(snaptest::ServeFrames({sim::EmptyFrame(sim::kFrameDone)}));
    Open(std::string(40, 'L').c_str(), 1, 0);
    ASSERT_EQ(0, SnapStart(handle));
    ASSERT_TRUE(WaitMsg(CIOSnapshot::kMsgDone));
    const auto reqs = m_media.Requests();
    ASSERT_EQ(reqs.size(), 1u);
    const sim::Bytes& b = reqs[0].body;
    ASSERT_EQ(b.size(), 624u);
    EXPECT_EQ(b[41], 1);
    // 31 characters of the IDNO and the terminator.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[4])), std::string(31, 'L'));
    // The text starts at offset 4, so after 31 characters its terminator lies at 4 + 31 = 35,
    // right before the channel at 36.
    EXPECT_EQ(b[35], 0);
}

TEST_F(SnapshotTest, AServerFailureEndsWithMinus11) {
    // The done frame comes after the failure on purpose: the task must have ended by then and give
    // no message for it.
    m_media.SetScript(snaptest::ServeFrames({sim::DataFrame(0, sim::kKindPicture, sim::Bytes(10, 1)),
                                             sim::EmptyFrame(sim::kFrameFailed), sim::EmptyFrame(sim::kFrameDone)}));
    Open("DEV-SNAP-02", 0, 0);
    ASSERT_EQ(0, SnapStart(handle));
    ASSERT_TRUE(WaitMsg(CIOSnapshot::kMsgFailed));
    EXPECT_TRUE(WaitFor([&] { return m_media.OpenConnections() == 0; }));
    usleep(100 * 1000);
    EXPECT_FALSE(Has(got.Msgs(), CIOSnapshot::kMsgDone)) << "nothing after the end";
}

TEST_F(SnapshotTest, OtherKindsShortPiecesAndUnknownFramesAreDropped) {
    sim::Bytes shortBody = sim::EncodeFrame(sim::kFrameData, sim::Bytes{1, 2, 3, 4, 5});
    // The frames to be dropped come ahead of the good piece, so its arrival also shows that they
    // do not end the session. Its offset of 5 leaves a gap at the start, which the callback passes
    // on as it is.
    m_media.SetScript(snaptest::ServeFrames({sim::DataFrame(0, 7, sim::Bytes(10, 1)), shortBody,
                                             sim::EncodeFrame(40, sim::Bytes(4, 0)),
                                             sim::DataFrame(5, sim::kKindPicture, sim::Bytes(3, 9)),
                                             sim::EmptyFrame(sim::kFrameDone)}));
    Open("DEV-SNAP-03", 0, 0);
    ASSERT_EQ(0, SnapStart(handle));
    ASSERT_TRUE(WaitMsg(CIOSnapshot::kMsgDone));
    std::lock_guard<std::mutex> g(got.lock);
    ASSERT_EQ(got.pieces.size(), 1u);
    EXPECT_EQ(got.pieces.begin()->first, 5);
    EXPECT_EQ(got.pieces.begin()->second, sim::Bytes(3, 9));
}

TEST_F(SnapshotTest, ADroppedLinkGivesMinus4AndNoReconnect) {
    m_media.SetScript(snaptest::ServeFrames({sim::DataFrame(0, sim::kKindPicture, sim::Bytes(10, 1))}));
    Open("DEV-SNAP-04", 0, 0);
    ASSERT_EQ(0, SnapStart(handle));
    // Waits for the piece first, so that the link breaks in the middle of a running snapshot and
    // not during the connect.
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> g(got.lock);
        return !got.pieces.empty();
    }));
    m_media.DropConnections();
    ASSERT_TRUE(WaitMsg(kMsgLinkFailed));
    usleep(300 * 1000);
    EXPECT_EQ(m_media.Connections(), 1);
    EXPECT_FALSE(Has(got.Msgs(), CIOSnapshot::kMsgDone));
}

TEST_F(SnapshotTest, HandlesOfNoSnapshotGiveOne) {
    // Neither -1 nor 0x1234 points to an object, so the functions must reject them without reading
    // through them.
    void* bad[] = {nullptr, reinterpret_cast<void*>(-1), reinterpret_cast<void*>(0x1234)};
    for (void* h : bad) {
        EXPECT_EQ(1, SnapStart(h));
        EXPECT_EQ(1, SnapStop(h));
        EXPECT_EQ(1, TaskSetMsgCallBack(h, nullptr, nullptr));
        EXPECT_EQ(1, SnapSetDataCB(h, nullptr, nullptr));
        EXPECT_EQ(1, AudioTaskSetRealServer(h, "127.0.0.1", 1, ""));
        EXPECT_EQ(1, TaskClose(h));
    }
    void* h = nullptr;
    EXPECT_EQ(1, SnapOpen(nullptr, "X", 0, 0));
    EXPECT_EQ(1, SnapOpen(&h, nullptr, 0, 0));
}

}  // namespace
