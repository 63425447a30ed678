/*
 * Runs the data-link classes and their exports against simulated directory, data and storage
 * servers. A send link first asks the directory server over UDP for a data server, then connects,
 * sends its request block, resumes at the offset in the answer and reports through a message
 * callback; the configuration read takes a similar route to a storage server. Long waits are
 * crossed by moving the shared test tick, which the simulated data server also reads. The last
 * tests feed the frame and answer readers directly and try handles of the wrong kind.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/QuorlinGlobal.h"
#include "datalink/DataSend.h"
#include "datalink/DevCfg.h"
#include "login/DirLogin.h"
#include "platform/time.h"
#include "quorlin_api.h"
#include "tests/Client/Network/vessick/net/links/LinkTestUtil.h"
#include "tests/support/WaitFor.h"
#include "tools/sim/SimDataServer.h"
#include "tools/sim/SimDirServer.h"
#include "tools/sim/SimMediaServer.h"
#include "tools/sim/SimStorage.h"

namespace {

// Waits for at least n messages, so a surplus one does not fail here; the tests compare the full
// list afterwards to catch it.
bool WaitCount(MsgLog& log, size_t n, int ms = 10000) {
    return WaitFor([&] { return log.Count() >= n; }, ms);
}

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Moves the tick on in steps while a condition does not hold (jumps the
// client's 10 s lookup waits without sleeping them).
template <class P>
bool JumpUntil(P pred, int64_t step, int rounds = 200) {
    // Each round gives the link threads 20 ms of real time before the tick moves. With the default
    // 200 rounds and a step of 2000, that is about 4 s of sleeping for 400 s of tick.
    for (int i = 0; i < rounds; ++i) {
        if (pred()) return true;
        SleepMs(20);
        AddTickTestOffset(step);
    }
    return pred();
}

// Only letters, so the text holds no zero byte and can pass through an export as a C string.
sim::Bytes Text(size_t n) {
    sim::Bytes t;
    for (size_t i = 0; i < n; ++i) t.push_back(static_cast<uint8_t>('a' + i % 26));
    return t;
}

// Every test gets fresh servers and a fresh message log, while the reconnect count and the
// directory login are process-wide and have to be put back by hand.
class DataLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.ok() && m_data.ok());
        // The server stamps its frames with the client's tick, offset included, so the tests can
        // compare frame times after a jump.
        m_data.SetClock([] { return static_cast<uint32_t>(GetTickCount()); });
        // By default each lookup is answered with the address record of m_data; a test that needs
        // another answer installs its own script.
        Lookups({{sim::LookupOutcome::Record, m_data.port(), 0}});
        ASSERT_EQ(0, QUORLIN_SetUserSvrInfo("127.0.0.1", m_dir.udpPort()));
        SetRecntCount(2);
    }
    void TearDown() override {
        // Some tests lower the count to 1, which would otherwise carry over into later tests.
        SetRecntCount(2);
        DeleteDirLogin();
    }
    void Lookups(std::vector<sim::LookupOutcome> o) { m_dir.SetUdpScript(sim::DataLookupScript(std::move(o))); }

    sim::DirServer m_dir;
    sim::DataServer m_data;
    MsgLog m_msgs;
};

// A send link over a buffer, resuming where the server says.
class BufferSend : public CIDataSend {
public:
    explicit BufferSend(sim::Bytes data) : m_data(std::move(data)) {
        // The block is a little-endian length of 5 followed by the five characters, 9 bytes in
        // all. The size is given explicitly because the literal contains zero bytes.
        std::memcpy(RequestBlock(), "\x05\0\0\0BUF-1", 9);
    }
    // The link has to stop while this class's overrides, buffer and lock still exist; by the time
    // the base destructor runs they are gone.
    ~BufferSend() override { Stop(); }
    // Moves the read position to the offset the server asked for and records it, which lets a test
    // see where each connection resumed.
    int DoReconnect(int offset) override {
        std::lock_guard<std::mutex> g(m_lock);
        m_events.push_back("reconnect " + std::to_string(offset));
        // An offset beyond the data becomes the end, and so does a negative one, since it turns
        // into a huge unsigned value. The next read then reports that nothing is left.
        m_pos = static_cast<size_t>(offset) <= m_data.size() ? static_cast<size_t>(offset) : m_data.size();
        m_readSinceConnect = false;
        return 0;
    }
    // On entry length is the room in the buffer, on return the bytes copied. The result is 1 with
    // a block and 0 once the data is used up, in which case the outputs stay untouched.
    int ReadData(void* buffer, int* length, int* tag, int* offset) override {
        std::lock_guard<std::mutex> g(m_lock);
        // Only the first read after a reconnect is recorded, so the event list shows the starting
        // point of each connection and not one entry for every block.
        if (!m_readSinceConnect) m_events.push_back("read " + std::to_string(m_pos));
        m_readSinceConnect = true;
        if (m_pos >= m_data.size()) return 0;
        const size_t n = std::min(static_cast<size_t>(*length), m_data.size() - m_pos);
        std::memcpy(buffer, m_data.data() + m_pos, n);
        *length = static_cast<int>(n);
        *offset = static_cast<int>(m_pos);
        *tag = 3;
        // The position moves on only after the offset has been reported, so offset names the first
        // byte of this block.
        m_pos += n;
        return 1;
    }
    // Hands frames from the server to the base class, which turns result and progress frames into
    // messages.
    void OnRecvData(int type, const char* body, int length) override { HandleResultFrame(type, body, length); }
    std::vector<std::string> Events() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_events;
    }

private:
    sim::Bytes m_data;
    std::mutex m_lock;
    size_t m_pos = 0;
    bool m_readSinceConnect = false;
    std::vector<std::string> m_events;
};

// Fixed-seed pseudo-random bytes, the same on every run. A block stored at the wrong offset would
// not match, as it could with a short repeating text.
sim::Bytes Pattern(size_t n) {
    sim::Bytes b(n);
    uint32_t x = 12345;
    for (auto& v : b) {
        // The unsigned arithmetic wraps at 32 bits by definition, which the generator relies on.
        x = x * 1103515245u + 12345u;
        v = static_cast<uint8_t>(x >> 16);
    }
    return b;
}

TEST_F(DataLinkTest, ConfigurationWriteEndToEnd) {
    // 199 of 200 is 99.5 percent, cut down to the 99 expected in the first message.
    m_data.SetOnEnd({sim::ProgressFrame(200, 199)});
    const sim::Bytes text = Text(300);
    void* h = nullptr;
    ASSERT_EQ(0, QUORLIN_ULOpenSetDevCfg(&h, "DEV-7", 9, std::string(text.begin(), text.end()).c_str()));
    ASSERT_NE(nullptr, h);
    ASSERT_EQ(0, QUORLIN_ULSetSetDCfgMsgCB(h, &m_msgs, &MsgLog::Callback));
    ASSERT_EQ(0, QUORLIN_ULStartSetDevCfg(h));
    ASSERT_TRUE(WaitCount(m_msgs, 1));
    EXPECT_EQ(m_msgs.Get(), (std::vector<Msg>{{3, 99}}));

    // The request block holds only the first 259 of the 300 characters. The lookup and the send
    // request are both expected to carry this same block.
    const sim::Bytes block = sim::UploadBlock(4, "DEV-7", 9, sim::Bytes(text.begin(), text.begin() + 259));
    ASSERT_EQ(1u, m_dir.UdpRequests().size());
    EXPECT_EQ("", sim::CheckDataLookup(m_dir.UdpRequests()[0], "", block));
    ASSERT_EQ(1u, m_data.Requests().size());
    EXPECT_EQ("", sim::CheckSendRequest(m_data.Requests()[0], "", block));
    // No data: the end frame alone, then keep-alives every 5 s.
    ASSERT_EQ(1u, m_data.Frames().size());
    EXPECT_EQ(14, m_data.Frames()[0].type);
    SleepMs(100);
    EXPECT_TRUE(m_data.FramesOfType(6).empty());
    for (size_t n = 1; n <= 2; ++n) {
        // The tick advances by exactly one interval per round, so each round must bring one more
        // keep-alive; the 3000 below is real time for the thread to act.
        AddTickTestOffset(5000);
        ASSERT_TRUE(WaitFor([&] { return m_data.FramesOfType(6).size() >= n; }, 3000)) << n;
    }
    const auto keep = m_data.FramesOfType(6);
    EXPECT_GE(keep[1].tick - keep[0].tick, 5000u);
    EXPECT_GE(keep[0].tick - m_data.Frames()[0].tick, 5000u);

    ASSERT_TRUE(m_data.Send(sim::ResultFrame(0)));
    ASSERT_TRUE(WaitCount(m_msgs, 2));
    // Sending fails once the client has closed its side, and a connection total still at 1 shows
    // that it did not reconnect after the result.
    ASSERT_TRUE(WaitFor([&] { return m_data.Connections() == 1 && m_data.Send({}) == false; }, 3000));
    // More than another interval passes: an ended run may send no further keep-alive and give no
    // second message.
    AddTickTestOffset(6000);
    SleepMs(100);
    EXPECT_EQ(m_msgs.Get(), (std::vector<Msg>{{3, 99}, {2, 0}}));
    EXPECT_EQ(2u, m_data.FramesOfType(6).size());
    EXPECT_EQ(1, QUORLIN_ULStartSetDevCfg(h));  // the ended run is held until a stop
    EXPECT_EQ(0, QUORLIN_ULStopSetDevCfg(h));
    EXPECT_EQ(0, QUORLIN_ULCloseSetDevCfg(h));
    EXPECT_EQ(1, QUORLIN_ULCloseSetDevCfg(h));
}

TEST_F(DataLinkTest, ResumesAtTheServersOffset) {
    const sim::Bytes data = Pattern(50000);
    // The server holds 4096 bytes already; it drops the link 16384 bytes on.
    m_data.SetScript([](const sim::Request&, int conn) {
        sim::SendAnswer a;
        if (conn == 1) a.offset = 4096;
        return a;
    });
    // The first connection starts at 4096 and is cut after 16384 bytes, so the second has to
    // resume at 4096 + 16384 = 20480.
    m_data.DropAfterPayload(16384);
    m_data.SetOnEnd({sim::ResultFrame(0)});
    BufferSend link(data);
    link.SetMsgCallBack(&m_msgs, &MsgLog::Callback);
    ASSERT_EQ(0, link.StartSend());
    ASSERT_TRUE(WaitCount(m_msgs, 1));
    EXPECT_EQ(m_msgs.Get(), (std::vector<Msg>{{2, 0}}));
    EXPECT_EQ(link.Events(),
              (std::vector<std::string>{"reconnect 4096", "read 4096", "reconnect 20480", "read 20480"}));
    EXPECT_EQ(2, m_data.Connections());
    const sim::Bytes got = m_data.Collected();
    ASSERT_EQ(data.size(), got.size());
    // The first 4096 bytes are left out of the comparison because the client never sent them; the
    // server only claimed to have them.
    EXPECT_TRUE(std::equal(data.begin() + 4096, data.end(), got.begin() + 4096));
    for (const sim::SentFrame& f : m_data.FramesOfType(16)) {
        EXPECT_LE(f.length, 4096u + 8);
        EXPECT_EQ(3u, f.tag);
    }
    EXPECT_EQ(1, link.StartSend());
    EXPECT_EQ(0, link.Stop());
}

// One scripted course of events and what must come of it: the number of lookups, the number of
// connections and the single final message as kind and value.
struct OutcomeRow {
    const char* name;
    std::vector<sim::LookupOutcome> lookups;
    std::vector<int> sendStatus;  // per connection, the last repeating
    size_t wantLookups;
    int wantConnections;
    Msg want;
};

TEST_F(DataLinkTest, LookupAndSendRequestOutcomes) {
    const uint16_t port = m_data.port();
    const std::vector<OutcomeRow> rows = {
        {"silence", {{sim::LookupOutcome::Silence, 0, 0}}, {0}, 2, 0, {1, 101}},
        {"status 5", {{sim::LookupOutcome::Status, 0, 5}}, {0}, 1, 0, {1, 5}},
        {"108 then 0", {{sim::LookupOutcome::Record, port, 0}}, {108, 0}, 1, 2, {2, 0}},
        {"108 throughout", {{sim::LookupOutcome::Record, port, 0}}, {108}, 1, 2, {1, 108}},
        {"status 9", {{sim::LookupOutcome::Record, port, 0}}, {9}, 1, 1, {1, 9}},
    };
    for (const OutcomeRow& row : rows) {
        SCOPED_TRACE(row.name);
        // New servers for each row let the request and connection counts start at zero.
        sim::DirServer dir;
        sim::DataServer data;
        ASSERT_TRUE(dir.ok() && data.ok());
        std::vector<sim::LookupOutcome> lookups = row.lookups;
        // The table was filled with the fixture's port, but this row's own data server listens
        // elsewhere, so each lookup is pointed at it.
        for (auto& l : lookups) l.port = data.port();
        dir.SetUdpScript(sim::DataLookupScript(lookups));
        const std::vector<int> statuses = row.sendStatus;
        data.SetScript([statuses](const sim::Request&, int conn) {
            sim::SendAnswer a;
            // Connections count from 1 and the index stops at the last entry. With {108, 0} the
            // first connection gets 108 and every later one 0.
            a.status = static_cast<uint8_t>(statuses[std::min<size_t>(conn - 1, statuses.size() - 1)]);
            return a;
        });
        data.SetOnEnd({sim::ResultFrame(0)});
        ASSERT_EQ(0, QUORLIN_SetUserSvrInfo("127.0.0.1", dir.udpPort()));
        MsgLog msgs;
        CISetDevCfg link("DEV-T", 1, "x");
        link.SetMsgCallBack(&msgs, &MsgLog::Callback);
        ASSERT_EQ(0, link.StartSend());
        // Steps of 2000 cross a 10 s lookup wait in five rounds, about 100 ms of real time.
        ASSERT_TRUE(JumpUntil([&] { return !msgs.Get().empty(); }, 2000));
        // A short pause gives a wrong second message time to show up before the list is compared.
        SleepMs(50);
        EXPECT_EQ(msgs.Get(), std::vector<Msg>{row.want});
        EXPECT_EQ(row.wantLookups, dir.UdpRequests().size());
        EXPECT_EQ(row.wantConnections, data.Connections());
        EXPECT_EQ(0, link.Stop());
    }
    (void)port;
}

TEST_F(DataLinkTest, BudgetOfOneEndsALostLinkWith110) {
    // With a count of 1 the first connection is the only one allowed, so the drop after 4096 bytes
    // ends the run with 110 instead of a resume.
    SetRecntCount(1);
    m_data.DropAfterPayload(4096);
    BufferSend link(Pattern(40000));
    link.SetMsgCallBack(&m_msgs, &MsgLog::Callback);
    ASSERT_EQ(0, link.StartSend());
    ASSERT_TRUE(WaitCount(m_msgs, 1));
    SleepMs(100);
    EXPECT_EQ(m_msgs.Get(), (std::vector<Msg>{{1, 110}}));
    EXPECT_EQ(1, m_data.Connections());
}

TEST_F(DataLinkTest, SilentServerEndsTheLinkAfterAMinute) {
    // No reconnect is allowed here, so the timeout shows up as a final message and not as a second
    // connection.
    SetRecntCount(1);
    CISetDevCfg link("DEV-S", 0, "");
    link.SetMsgCallBack(&m_msgs, &MsgLog::Callback);
    ASSERT_EQ(0, link.StartSend());
    ASSERT_TRUE(WaitFor([&] { return !m_data.Frames().empty(); }));
    AddTickTestOffset(30000);
    SleepMs(100);
    EXPECT_TRUE(m_msgs.Get().empty());
    // Together the jumps make 61000 ms. The first 30000 must leave the link alone, the rest takes
    // it past the minute.
    AddTickTestOffset(31000);
    ASSERT_TRUE(WaitCount(m_msgs, 1, 3000));
    EXPECT_EQ(m_msgs.Get(), (std::vector<Msg>{{1, 110}}));
}

TEST_F(DataLinkTest, StopStartAndRestart) {
    CISetDevCfg link("DEV-R", 2, "cfg");
    EXPECT_EQ(1, link.Stop());  // never started
    link.SetMsgCallBack(&m_msgs, &MsgLog::Callback);
    ASSERT_EQ(0, link.StartSend());
    EXPECT_EQ(1, link.StartSend());  // running
    ASSERT_TRUE(WaitFor([&] { return !m_data.FramesOfType(14).empty(); }));
    EXPECT_EQ(0, link.Stop());
    EXPECT_EQ(1, link.Stop());
    // Stopping a run is silent: the caller gets no message for an end it asked for.
    EXPECT_TRUE(m_msgs.Get().empty());
    // A start after the stop is a whole new write, ending with one message.
    m_data.SetOnEnd({sim::ResultFrame(0)});
    ASSERT_EQ(0, link.StartSend());
    ASSERT_TRUE(WaitCount(m_msgs, 1));
    SleepMs(100);
    EXPECT_EQ(m_msgs.Get(), (std::vector<Msg>{{2, 0}}));
    // The total covers both runs, one connection for each start.
    EXPECT_EQ(2, m_data.Connections());
}

TEST_F(DataLinkTest, BadReportFramesGiveNoMessage) {
    // Four frames that must be ignored: progress with a total of 0, a result of 2 bytes where 4
    // are needed, progress of 4 bytes where 8 are needed, and a type 21 that gives no report.
    m_data.SetOnEnd({sim::ProgressFrame(0, 5), sim::EncodeFrame(19, {1, 0}), sim::EncodeFrame(20, {1, 0, 0, 0}),
                     sim::EncodeFrame(21, {})});
    CISetDevCfg link("DEV-B", 0, "");
    link.SetMsgCallBack(&m_msgs, &MsgLog::Callback);
    ASSERT_EQ(0, link.StartSend());
    ASSERT_TRUE(WaitFor([&] { return !m_data.FramesOfType(14).empty(); }));
    SleepMs(150);
    EXPECT_TRUE(m_msgs.Get().empty());
    // A valid result still gets through afterwards, which shows that the bad frames did not end
    // the link.
    ASSERT_TRUE(m_data.Send(sim::ResultFrame(7)));
    ASSERT_TRUE(WaitCount(m_msgs, 1));
    SleepMs(50);
    EXPECT_EQ(m_msgs.Get(), (std::vector<Msg>{{1, 7}}));
}

TEST(SendReports, ReadFromTheirFields) {
    // Bodies are little-endian. Type 19 holds a result code: 0 becomes message 2, any other code
    // message 1 with that code, and extra bytes are ignored. Type 20 holds total and then done, so
    // 1 of 3 gives 33. A percentage too large for an int, as with total 1 and done 0xffffffff, is
    // held at 2147483647.
    struct Row {
        int type;
        sim::Bytes body;
        bool report;
        int msg, param;
        bool finish;
    } rows[] = {
        {19, {0, 0, 0, 0}, true, 2, 0, true},
        {19, {7, 0, 0, 0, 9}, true, 1, 7, true},
        {19, {0, 0, 0}, false, 0, 0, false},
        {20, {200, 0, 0, 0, 199, 0, 0, 0}, true, 3, 99, false},
        {20, {3, 0, 0, 0, 1, 0, 0, 0}, true, 3, 33, false},
        {20, {0, 0, 0, 0, 1, 0, 0, 0}, false, 0, 0, false},
        {20, {1, 0, 0, 0, 0xff, 0xff, 0xff, 0xff}, true, 3, 2147483647, false},
        {20, {200, 0, 0, 0, 1}, false, 0, 0, false},
        {16, {0, 0, 0, 0}, false, 0, 0, false},
    };
    for (const Row& r : rows) {
        int msg = 0, param = 0;
        // Starting from true shows that finish is written even when the frame is refused, since
        // those rows expect false.
        bool finish = true;
        EXPECT_EQ(r.report, ReadSendReport(r.type, r.body.data(), r.body.size(), &msg, &param, &finish)) << r.type;
        EXPECT_EQ(r.finish, finish);
        if (r.report) {
            EXPECT_EQ(Msg(r.msg, r.param), Msg(msg, param));
        }
    }
}

TEST(SendAnswers, ReadWholeBeforeTheHeader) {
    // Builds a 52-byte answer: the 48-byte header and a 4-byte offset.
    auto answer = [](uint8_t status, uint16_t sub, uint32_t offset) {
        sim::Cmd c;
        c.main = 3;
        c.sub = sub;
        c.status = status;
        sim::Bytes body;
        sim::PutU32(body, offset);
        return sim::EncodeCmdPacket(c, body);
    };
    uint32_t off = 0;
    // An impossible start value, so the checks below prove that retry was written.
    int retry = -1;
    sim::Bytes a = answer(0, 8, 777);
    EXPECT_EQ(0, ReadSendAnswer(a.data(), a.size(), &off, &retry));
    EXPECT_EQ(777u, off);
    EXPECT_EQ(0, retry);
    // Status 108 asks for another try, whereas the 4 further down is final.
    a = answer(108, 8, 0);
    EXPECT_EQ(108, ReadSendAnswer(a.data(), a.size(), &off, &retry));
    EXPECT_EQ(1, retry);
    a = answer(4, 8, 0);
    EXPECT_EQ(4, ReadSendAnswer(a.data(), a.size(), &off, &retry));
    EXPECT_EQ(0, retry);
    // The reader expects sub number 8. Any other answer counts as no answer, 101, and may be tried
    // again.
    a = answer(0, 6, 0);
    EXPECT_EQ(101, ReadSendAnswer(a.data(), a.size(), &off, &retry));
    EXPECT_EQ(1, retry);
    a = answer(0, 8, 0);
    // One byte short of the 52, so the offset is incomplete and the answer is refused even though
    // its header is whole.
    EXPECT_EQ(101, ReadSendAnswer(a.data(), 51, &off, &retry));
}

// The configuration read, through the exports.
struct CfgSeen {
    std::mutex lock;
    std::vector<std::pair<std::string, int>> frames;
    static void Data(const void* data, int length, int tag, void* user) {
        auto* self = static_cast<CfgSeen*>(user);
        std::lock_guard<std::mutex> g(self->lock);
        // Built from pointer and length, because the data need not end in a zero byte; the copy
        // outlives the call.
        self->frames.emplace_back(std::string(static_cast<const char*>(data), static_cast<size_t>(length)), tag);
    }
};

TEST_F(DataLinkTest, ConfigurationRead) {
    sim::MediaServer storage;
    ASSERT_TRUE(storage.ok());
    sim::AddrRecord rec;
    rec.lan = rec.client1 = rec.client2 = "127.0.0.1";
    rec.port = storage.port();
    m_dir.SetUdpScript([rec](const sim::Request&) {
        sim::UdpAction a = sim::LookupAnswer(rec);
        a.delayMs = 300;  // the second start comes while the first runs
        return a;
    });
    storage.SetScript([](const sim::Request&) {
        sim::MediaAction a;
        // Only the first frame may reach the data callback, as "abc" with tag 77. The one built
        // with 5 is passed over, and the second end frame must not give a second message.
        a.frames = {sim::DataFrame(77, 16, {'a', 'b', 'c'}), sim::DataFrame(78, 5, {'z'}), sim::EndFrame(),
                    sim::EndFrame()};
        return a;
    });
    void* h = nullptr;
    ASSERT_EQ(0, QUORLIN_DLOpenGetDevCfg(&h, "DEV-CFG"));
    ASSERT_NE(nullptr, h);
    CfgSeen seen;
    ASSERT_EQ(0, QUORLIN_DLSetGetDCfgMsgCB(h, &m_msgs, &MsgLog::Callback));
    ASSERT_EQ(0, QUORLIN_DLSetGetDCfgDataCB(h, &seen, &CfgSeen::Data));
    // The reader's start returns 1 when it begins a run and 0 when one is already running, the
    // reverse of the writer's start.
    EXPECT_EQ(1, QUORLIN_DLStartGetDevCfg(h));
    EXPECT_EQ(0, QUORLIN_DLStartGetDevCfg(h));
    ASSERT_TRUE(WaitCount(m_msgs, 1));
    SleepMs(100);
    EXPECT_EQ(m_msgs.Get(), (std::vector<Msg>{{3, 0}}));
    {
        std::lock_guard<std::mutex> g(seen.lock);
        EXPECT_EQ(seen.frames, (std::vector<std::pair<std::string, int>>{{"abc", 77}}));
    }
    // A single lookup shows that the second start did not launch a run of its own.
    ASSERT_EQ(1u, m_dir.UdpRequests().size());
    EXPECT_EQ("", sim::CheckLookupRequest(m_dir.UdpRequests()[0], sim::kStorageLookupSub, "", 2,
                                          sim::RequestBlock(4, "DEV-CFG")));
    // Stop follows the same pattern as the reader's start: 1 when there was a run to stop, 0 when
    // there was none.
    EXPECT_EQ(1, QUORLIN_DLStopGetDevCfg(h));
    EXPECT_EQ(0, QUORLIN_DLStopGetDevCfg(h));
    EXPECT_EQ(0, QUORLIN_DLCloseGetDevCfg(h));
}

TEST(DataLinkHandles, BadHandlesAreRefused) {
    struct Probe : CQuorlinObject {};  // a family of its own
    void* other = nullptr;
    // Puts the probe into the handle table, so it is a live handle of a type that no link export
    // accepts. It is closed at the end of the test.
    ASSERT_EQ(0, CheckHandle(&other, new Probe));
    // Null, an all-ones value, an address that was never handed out, and a real handle of the
    // wrong type.
    void* bad[] = {nullptr, reinterpret_cast<void*>(-1), reinterpret_cast<void*>(0x1234), other};
    for (void* h : bad) {
        EXPECT_EQ(1, QUORLIN_ULSetUploadMsgCB(h, nullptr, nullptr));
        EXPECT_EQ(1, QUORLIN_DUStartDevUpgrade(h));
        EXPECT_EQ(1, QUORLIN_DUStopDevUploadFile(h));
        EXPECT_EQ(1, QUORLIN_DLStartGetDevCfg(h));
        EXPECT_EQ(1, QUORLIN_DLStopGetDevCfg(h));
        EXPECT_EQ(1, QUORLIN_DLSetGetDCfgDataCB(h, nullptr, nullptr));
    }
    EXPECT_EQ(1, QUORLIN_ULOpenSetDevCfg(nullptr, "D", 0, ""));
    EXPECT_EQ(1, QUORLIN_DLOpenGetDevCfg(nullptr, "D"));
    // A reader is no send link, and a writer no reader.
    void* r = nullptr;
    void* w = nullptr;
    ASSERT_EQ(0, QUORLIN_DLOpenGetDevCfg(&r, "D"));
    ASSERT_EQ(0, QUORLIN_ULOpenSetDevCfg(&w, "D", 0, nullptr));
    // Both handles are live here, so the refusal comes from the type of the object and not from a
    // failed lookup.
    EXPECT_EQ(1, QUORLIN_ULStartSetDevCfg(r));
    EXPECT_EQ(1, QUORLIN_DLStartGetDevCfg(w));
    EXPECT_EQ(1, QUORLIN_ULStopSetDevCfg(w));  // never started
    EXPECT_EQ(0, QUORLIN_DLCloseGetDevCfg(w));  // the shared close takes either
    EXPECT_EQ(0, QUORLIN_ULCloseSetDevCfg(r));
    EXPECT_EQ(0, CloseQuorlinObject(other));
}

}  // namespace
