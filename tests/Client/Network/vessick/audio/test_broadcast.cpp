// Broadcast against the simulated media server: the device set sent in key
// order at the connect, after every change while running and after a
// reconnect; a list past one network buffer arrives whole; device statuses
// are traced; the handle closes through the shared close body.
#include <functional>

#include "AudioTestUtil.h"
#include "audio/AudioApi.h"
#include "audio/IOBroadcast.h"
#include "base/HandleTable.h"
#include "core/HandleObject.h"
#include "support/DebugLines.h"

namespace audiotest {
namespace {

using Broadcast = AudioTest;

std::vector<std::vector<sim::ListedDevice>> Lists(const std::vector<sim::ClientFrame>& frames) {
    std::vector<std::vector<sim::ListedDevice>> out;
    for (const sim::ClientFrame& f : frames) {
        std::vector<sim::ListedDevice> l;
        EXPECT_TRUE(sim::DecodeDeviceList(f.body, &l));
        out.push_back(l);
    }
    return out;
}

std::string Names(const std::vector<sim::ListedDevice>& l) {
    std::string s;
    for (const auto& d : l) s += d.idno + std::to_string(d.channel) + " ";
    return s;
}

struct Codes {
    std::mutex m;
    std::vector<int> codes;
    static void CB(int code, void* user) {
        auto* self = static_cast<Codes*>(user);
        std::lock_guard<std::mutex> g(self->m);
        self->codes.push_back(code);
    }
    bool Has(int code) {
        std::lock_guard<std::mutex> g(m);
        return std::find(codes.begin(), codes.end(), code) != codes.end();
    }
};

TEST_F(Broadcast, SendsTheSetInKeyOrderAndEveryChange) {
    void* h = nullptr;
    ASSERT_EQ(0, AudioOpenBroadcast(&h));
    Codes codes;
    ASSERT_EQ(0, AudioBroadcastSetMsgCallBack(h, &codes, &Codes::CB));
    EXPECT_EQ(0, AudioBroadcastAddDevice(h, "A", 2));
    {
        auto t = LookupHandle<CIOBroadcast>(h);
        ASSERT_TRUE(t);
        EXPECT_EQ("A", t->GetDevIDNO());  // a set of one names the task's device
    }
    EXPECT_EQ(0, AudioBroadcastAddDevice(h, "B", 0));
    EXPECT_EQ(0, AudioBroadcastAddDevice(h, "A", 1));
    EXPECT_EQ(1, AudioBroadcastAddDevice(h, "A", 1));
    EXPECT_EQ(1, AudioBroadcastDelDevice(h, "C", 9));
    WIRROCK_TestRecordSends(1);
    ASSERT_EQ(0, AudioTalkbackStart(h));  // the broadcast start is talkback's body
    ASSERT_TRUE(WaitFor([&] { return Received(22).size() == 1; }));
    EXPECT_TRUE(codes.Has(0));
    auto list = Received(22);
    EXPECT_EQ(136u, list[0].body.size());  // a 144-byte frame
    EXPECT_EQ("A1 A2 B0 ", Names(Lists(list)[0]));
    auto sends = SendsOf(22);
    ASSERT_EQ(1u, sends.size());
    EXPECT_EQ(144u, sends[0].raw.size());
    // The request: media type 4, request flag 2.
    ASSERT_EQ(1u, m_media.Requests().size());
    const sim::Bytes req = m_media.Requests()[0].body;
    ASSERT_GE(req.size(), 48u);
    EXPECT_EQ(4u, sim::GetU32(req.data()));
    EXPECT_EQ("A", std::string(reinterpret_cast<const char*>(&req[4])));
    EXPECT_EQ(2, sim::GetU16(&req[46]) & 2);

    EXPECT_EQ(0, AudioBroadcastAddDevice(h, "C", 3));
    ASSERT_TRUE(WaitFor([&] { return Received(22).size() == 2; }));
    EXPECT_EQ("A1 A2 B0 C3 ", Names(Lists(Received(22))[1]));
    EXPECT_EQ(0, AudioBroadcastDelDevice(h, "A", 2));
    ASSERT_TRUE(WaitFor([&] { return Received(22).size() == 3; }));
    EXPECT_EQ("A1 B0 C3 ", Names(Lists(Received(22))[2]));
    usleep(100000);
    EXPECT_EQ(3u, Received(22).size());  // nothing changed: nothing sent

    // A reconnect sends the whole list again.
    m_media.DropConnections();
    ASSERT_TRUE(WaitFor([&] {
        AddTickTestOffset(100);  // the reconnect's waits
        return Received(22, 2).size() == 1;
    }));
    EXPECT_EQ("A1 B0 C3 ", Names(Lists(Received(22, 2))[0]));

    EXPECT_EQ(0, AudioTalkbackStop(h));
    // The shared close takes it; a second close and other families refuse.
    EXPECT_EQ(0, CloseHandleObject(h));
    EXPECT_EQ(1, CloseHandleObject(h));
    EXPECT_EQ(1, AudioBroadcastAddDevice(h, "D", 1));
}

TEST_F(Broadcast, ListPastOneBufferArrivesWholeInOrder) {
    CIOBroadcast t;
    for (int i = 0; i < 250; ++i) {
        char id[16];
        snprintf(id, sizeof id, "DEV%03d", i);
        ASSERT_EQ(0, t.AddDevice(id, i % 4));
    }
    WIRROCK_TestRecordSends(1);
    ASSERT_EQ(0, t.OpenAudio());
    ASSERT_TRUE(WaitFor([&] { return Received(22).size() == 1; }));
    const auto lists = Lists(Received(22));
    ASSERT_EQ(250u, lists[0].size());
    for (int i = 0; i < 250; ++i) {
        char id[16];
        snprintf(id, sizeof id, "DEV%03d", i);
        EXPECT_EQ(id, lists[0][size_t(i)].idno);
        EXPECT_EQ(uint32_t(i % 4), lists[0][size_t(i)].channel);
    }
    EXPECT_EQ(0u, m_media.StrayBytes());
    // 12 + 44 x 250 = 11012 bytes: a full buffer, then the rest, one after
    // the other.
    const auto sends = RecordedSends();
    size_t at = 0;
    while (at < sends.size() && !(sends[at].raw.size() == 8192 && (sends[at].raw[5] & 0x3F) == 22)) ++at;
    ASSERT_LT(at + 1, sends.size());
    EXPECT_EQ(11012u - 8192u, sends[at + 1].raw.size());
    EXPECT_EQ(0, t.CloseAudio());
}

// Message 0 held back: the session already counts as up, and the work
// steps that run meanwhile must leave the list to the connect.
class SlowConnectMessage : public CIOBroadcast {
public:
    void OnMessage(int code) override {
        if (code == 0) {
            usleep(200 * 1000);
            listsAtMessage = lists();
        }
        CIOBroadcast::OnMessage(code);
    }
    std::function<int()> lists;
    std::atomic<int> listsAtMessage{-1};
};

TEST_F(Broadcast, ListGoesOnceAfterTheConnectMessage) {
    SlowConnectMessage t;
    t.lists = [this] { return int(Received(22).size()); };
    ASSERT_EQ(0, t.AddDevice("A", 1));
    ASSERT_EQ(0, t.AddDevice("B", 2));
    ASSERT_EQ(0, t.OpenAudio());
    ASSERT_TRUE(WaitFor([&] { return Received(22).size() >= 1; }));
    EXPECT_EQ(0, t.listsAtMessage.load());
    usleep(150 * 1000);
    EXPECT_EQ(1u, Received(22).size());
    EXPECT_EQ("A1 B2 ", Names(Lists(Received(22))[0]));
    EXPECT_EQ(0, t.CloseAudio());
}

TEST_F(Broadcast, DeviceStatusesAreTracedAndShortOnesDropped) {
    CIOBroadcast t;
    ASSERT_EQ(0, t.AddDevice("STATUS-DEV", 0));
    DebugLines lines;
    ASSERT_EQ(0, t.OpenAudio());
    ASSERT_TRUE(WaitFor([&] { return Received(22).size() == 1; }));
    sim::Bytes out = sim::DeviceStatusFrame("STATUS-DEV", -3);
    const sim::Bytes shortOne = sim::EncodeFrame(23, sim::Bytes(39, 'x'));
    out.insert(out.end(), shortOne.begin(), shortOne.end());
    // An IDNO filling its 32 bytes is printed within them.
    const sim::Bytes full = sim::DeviceStatusFrame(std::string(32, 'F'), 5);
    out.insert(out.end(), full.begin(), full.end());
    ASSERT_TRUE(m_media.Send(out));
    ASSERT_TRUE(WaitFor([&] { return lines.CountOf("CIOBroadcast::OnRecvPack Device:") == 2; }));
    EXPECT_TRUE(lines.Has("CIOBroadcast::OnRecvPack Device:STATUS-DEV, Status:-3"));
    EXPECT_TRUE(lines.Has("CIOBroadcast::OnRecvPack Device:" + std::string(32, 'F') + ", Status:5"));
    EXPECT_EQ(0, t.CloseAudio());
}

}  // namespace
}  // namespace audiotest
