// The transparent port against the simulated storage server: blocks sent
// as type-29 frames in order, refusals, blocks of a replaced session
// dropped, echoed blocks with their values, a server failure.
#include <gtest/gtest.h>

#include "tests/Client/Network/vessick/task/TaskTestUtil.h"
#include "tools/sim/SimTransparent.h"
#include "transparent/TransparentApi.h"
#include "transparent/TransparentPort.h"

namespace {
using tasktest::WaitFor;

// Drives a port through its TP functions against a simulated media server and checks both ends:
// the frames the server received, and the blocks and codes the callbacks delivered. Got collects
// what the callbacks bring under one mutex, so a test can poll it with WaitFor while they append.
// The fixture opens the port and sets both callbacks. A test must call Connect before a send is
// accepted, and TearDown closes the port before the base fixture goes down.
struct Got {
    std::mutex lock;
    std::vector<std::pair<unsigned, sim::Bytes>> blocks;
    std::vector<int> msgs;
    size_t Blocks() {
        std::lock_guard<std::mutex> g(lock);
        return blocks.size();
    }
    bool HasMsg(int code) {
        std::lock_guard<std::mutex> g(lock);
        return std::find(msgs.begin(), msgs.end(), code) != msgs.end();
    }
};
void OnData(unsigned value, const void* data, int length, void* user) {
    auto* g = static_cast<Got*>(user);
    // The bytes are copied into a vector of their own, so the record does not depend on the data
    // staying valid after the callback returns.
    const auto* p = static_cast<const uint8_t*>(data);
    std::lock_guard<std::mutex> l(g->lock);
    g->blocks.emplace_back(value, sim::Bytes(p, p + length));
}
void OnMsg(int code, void* user) {
    auto* g = static_cast<Got*>(user);
    std::lock_guard<std::mutex> l(g->lock);
    g->msgs.push_back(code);
}

class PortTest : public tasktest::TaskTest {
protected:
    void SetUp() override {
        TaskTest::SetUp();
        AnswerWith(MediaRecord(m_media.port()));
        ASSERT_EQ(0, TPOpen(&h, "DEV-PORT"));
        // The address of got comes back as the user pointer, which OnMsg and OnData cast to Got.
        ASSERT_EQ(0, TPSetMsgCB(h, &got, &OnMsg));
        ASSERT_EQ(0, TPSetDataCB(h, &got, &OnData));
    }
    void TearDown() override {
        // Only one test turns the recorder on. Turning it off here also covers that test ending
        // early on a failed assertion.
        WIRROCK_TestRecordSends(0);
        // Closed while got still exists, because the port holds its address for the callbacks.
        EXPECT_EQ(0, TPClose(h));
        TaskTest::TearDown();
    }
    // Gives the object behind the handle, for the session link and queue that the TP functions do
    // not offer. The pointer is raw, so use it only while h is open.
    CTransparentPort* Port() { return LookupHandle<CTransparentPort>(h).Get(); }
    // Started and connected: a send is taken.
    void Connect(int channel = 6) {
        ASSERT_EQ(0, TPStart(h, channel));
        ASSERT_TRUE(WaitFor([&] { return m_media.Requests().size() == 1; }));
        // The request reaching the server is not enough, as a send is refused until the link is
        // established. The link is tested for null first because there may be no session yet.
        ASSERT_TRUE(WaitFor([&] { return Port()->GetSessionLink() && Port()->GetSessionLink()->IsEstablished(); }));
    }
    std::vector<sim::ClientFrame> PortFrames() {
        std::vector<sim::ClientFrame> out;
        // Filtered by type, so other frames the client sends do not disturb the counts the tests
        // wait for.
        for (auto& f : m_media.ClientFrames())
            if (f.type == sim::kFramePortSend) out.push_back(f);
        return out;
    }

    void* h = nullptr;
    Got got;
};

// Checks one block twice: as the bytes handed to the send call, and as the frame the server took
// apart.
TEST_F(PortTest, ABlockLeavesAsOne116ByteFrameAtTheNextRun) {
    Connect();
    const auto reqs = m_media.Requests();
    const auto& r = reqs[0];
    // Layout of the request body: a number at 0, the device id as text from 4 and the channel at
    // 36, here the default 6 of Connect.
    ASSERT_EQ(r.body.size(), 624u);
    EXPECT_EQ(sim::GetU32(&r.body[0]), 10u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r.body[4])), "DEV-PORT");
    EXPECT_EQ(sim::GetU32(&r.body[36]), 6u);
    EXPECT_EQ(r.head.sub, 5);

    // Turned on after Connect, so the stream request is not among the recorded sends.
    WIRROCK_TestRecordSends(1);
    sim::Bytes data(100);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
    ASSERT_EQ(0, TPSend(h, 0xA1B2C3D4u, data.data(), 100));
    ASSERT_TRUE(WaitFor([&] { return PortFrames().size() == 1; }));
    // The send recorder: one send of 116 bytes, "@@@" type 29 and length.
    int index = -1;
    uint8_t sent[200] = {};
    for (int i = 0; i < WIRROCK_TestSendCount(); ++i) {
        uint8_t buf[200];
        // Other sends may be recorded too, so the block is found by its size: 8 bytes of frame
        // header, 4 of value, 4 of zero and 100 of data make 116.
        if (WIRROCK_TestGetSend(i, nullptr, nullptr, buf, sizeof buf) == 116) {
            index = i;
            memcpy(sent, buf, sizeof buf);
        }
    }
    ASSERT_GE(index, 0);
    sim::FrameHead head;
    ASSERT_TRUE(sim::DecodeFrameHeader(sent, 116, &head));
    EXPECT_EQ(head.type, sim::kFramePortSend);
    EXPECT_EQ(head.length, 116u);
    EXPECT_EQ(sim::GetU32(sent + 8), 0xA1B2C3D4u);
    EXPECT_EQ(sim::GetU32(sent + 12), 0u);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), sent + 16));
    const auto f = PortFrames()[0];
    // The server's body begins after the 8-byte frame header, so 116 - 8 = 108 and the value has
    // moved from offset 8 to 0.
    ASSERT_EQ(f.body.size(), 108u);
    EXPECT_EQ(sim::GetU32(&f.body[0]), 0xA1B2C3D4u);
    EXPECT_EQ(m_media.StrayBytes(), 0u);
}

TEST_F(PortTest, SendsLeaveInOrderAndOversizedBlocksAreRefused) {
    Connect();
    for (unsigned v = 1; v <= 20; ++v) {
        // Each block has its own size, 50 to 1000 bytes, and its own fill byte, so two swapped
        // blocks would fail on both value and length.
        sim::Bytes b(v * 50, static_cast<uint8_t>(v));
        ASSERT_EQ(0, TPSend(h, v, b.data(), static_cast<int>(b.size())));
    }
    ASSERT_TRUE(WaitFor([&] { return PortFrames().size() == 20; }));
    const auto frames = PortFrames();
    for (unsigned v = 1; v <= 20; ++v) {
        EXPECT_EQ(sim::GetU32(&frames[v - 1].body[0]), v);
        EXPECT_EQ(frames[v - 1].body.size(), 8 + v * 50);
    }
    std::vector<uint8_t> big(WIRROCK_NETIOBUF_SIZE, 1);
    // A block shares its buffer with the 16 bytes in front of the data, so the largest one is the
    // buffer size less 16.
    const int most = WIRROCK_NETIOBUF_SIZE - 16;
    EXPECT_EQ(1, TPSend(h, 1, big.data(), most + 1));
    // Cut to 16 bits, 70000 would be 4464, so this also covers a length that loses its upper part.
    EXPECT_EQ(1, TPSend(h, 1, big.data(), 70000));
    EXPECT_EQ(1, TPSend(h, 1, big.data(), -1));
    EXPECT_EQ(1, TPSend(h, 1, nullptr, 5));
    // Null data is refused only when a length goes with it. An empty block is accepted and counts
    // as a frame.
    EXPECT_EQ(0, TPSend(h, 77, nullptr, 0));
    EXPECT_EQ(0, TPSend(h, 78, big.data(), most));
    // The 20 blocks from the loop plus the two accepted here, 77 and 78. The four refused calls
    // put nothing on the wire.
    ASSERT_TRUE(WaitFor([&] { return PortFrames().size() == 22; }));
    EXPECT_EQ(PortFrames()[21].body.size(), size_t(most) + 8);
    EXPECT_EQ(m_media.StrayBytes(), 0u);
}

TEST_F(PortTest, EchoedBlocksReachTheCallbackAndAFailureLeavesThePortRunning) {
    sim::PortEcho echo(m_media);
    Connect();
    const char* texts[] = {"first", "second block", "3"};
    // The values 100 to 102 tie each echo to its send. The length is that of the text without its
    // terminator.
    for (unsigned i = 0; i < 3; ++i) ASSERT_EQ(0, TPSend(h, 100 + i, texts[i], static_cast<int>(strlen(texts[i]))));
    ASSERT_TRUE(WaitFor([&] { return got.Blocks() == 3; }));
    {
        std::lock_guard<std::mutex> g(got.lock);
        for (unsigned i = 0; i < 3; ++i) {
            EXPECT_EQ(got.blocks[i].first, 100 + i);
            EXPECT_EQ(std::string(got.blocks[i].second.begin(), got.blocks[i].second.end()), texts[i]);
        }
    }
    // Other kinds are passed over.
    m_media.Send(sim::DataFrame(5, 23, sim::Bytes(4, 1)));
    // Sent after the other kind on the same connection, so once kMsgFailed arrives that earlier
    // frame has been gone through as well.
    ASSERT_TRUE(m_media.Send(sim::EmptyFrame(sim::kFrameFailed)));
    ASSERT_TRUE(WaitFor([&] { return got.HasMsg(CTransparentPort::kMsgFailed); }));
    ASSERT_EQ(0, TPSend(h, 200, "after", 5));
    ASSERT_TRUE(WaitFor([&] { return got.Blocks() == 4; }));
    EXPECT_EQ(got.blocks[3].first, 200u);
    // Still the first connection: the failure message neither closed it nor caused a new one.
    EXPECT_EQ(m_media.Connections(), 1);
    EXPECT_EQ(0, TPStop(h));
    // The second stop gives 1 because the port is no longer running.
    EXPECT_EQ(1, TPStop(h));
}

TEST_F(PortTest, ANewSessionSendsNoneOfTheOldBlocks) {
    // The second connection's reply comes late, so the new session stays
    // unestablished for a while.
    auto count = std::make_shared<std::atomic<int>>(0);
    // The counter is shared and captured by value, so the script can still use it after the test
    // body returns. The first request counts as 1 and gets the plain reply; the slow one starts at
    // 2.
    m_media.SetScript([count](const sim::Request&) {
        sim::MediaAction a;
        if (++*count > 1) {
            a.pieces = {10};
            a.pieceDelayMs = 400;
        }
        return a;
    });
    EXPECT_EQ(1, TPSend(h, 1, "x", 1)) << "not started";
    Connect();
    m_media.DropConnections();
    ASSERT_TRUE(WaitFor([&] { return got.HasMsg(kMsgLinkFailed); }));
    ASSERT_TRUE(WaitFor([&] { return m_media.Connections() == 2; }));
    EXPECT_EQ(1, TPSend(h, 2, "y", 1)) << "no connected session";
    // QueueBlock is called on the object itself because TPSend refuses without a connected
    // session. It leaves three blocks waiting from before the new session.
    for (unsigned v = 10; v < 13; ++v) ASSERT_EQ(0, Port()->QueueBlock(v, "old", 3));
    EXPECT_EQ(1, TPSend(h, 3, "z", 1));
    EXPECT_EQ(Port()->QueuedCount(), 3u) << "a refused send drops nothing queued";
    // The new session gives the old buffers back unsent.
    ASSERT_TRUE(WaitFor([&] { return Port()->GetSessionLink() && Port()->GetSessionLink()->IsEstablished(); }));
    ASSERT_TRUE(WaitFor([&] { return Port()->QueuedCount() == 0; }));
    ASSERT_EQ(0, TPSend(h, 42, "new", 3));
    ASSERT_TRUE(WaitFor([&] { return PortFrames().size() == 1; }));
    // A wait can only show that a frame came. This pause gives an old block time to turn up before
    // the frames are counted again.
    usleep(50 * 1000);
    const auto frames = PortFrames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(sim::GetU32(&frames[0].body[0]), 42u);
    EXPECT_EQ(frames[0].connection, 2);
}

TEST_F(PortTest, HandleResults) {
    // Null, minus one and a number that no open call returned. Each must be refused by all six
    // functions.
    void* bad[] = {nullptr, reinterpret_cast<void*>(-1), reinterpret_cast<void*>(0x5000)};
    for (void* b : bad) {
        EXPECT_EQ(1, TPStart(b, 0));
        EXPECT_EQ(1, TPSend(b, 0, "x", 1));
        EXPECT_EQ(1, TPStop(b));
        EXPECT_EQ(1, TPSetMsgCB(b, nullptr, nullptr));
        EXPECT_EQ(1, TPSetDataCB(b, nullptr, nullptr));
        EXPECT_EQ(1, TPClose(b));
    }
    EXPECT_EQ(1, TPOpen(nullptr, "x"));
    void* other = nullptr;
    EXPECT_EQ(1, TPOpen(&other, nullptr));
    // A query handle is not a port.
    ASSERT_EQ(0, QTOpen(&other, "Q"));
    EXPECT_EQ(1, TPStart(other, 0));
    // The refusal leaves the query open, which the QTClose giving 0 on the next line shows.
    EXPECT_EQ(1, TPClose(other));
    EXPECT_EQ(0, QTClose(other));
}

}  // namespace
