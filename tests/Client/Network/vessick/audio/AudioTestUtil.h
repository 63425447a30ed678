// Shared bits of the audio-task tests: the library on loopback, the
// simulated directory pointing at the simulated media server, a gate on a
// task's periodic work, the send recorder read back frame by frame, and
// G.711 PCM decoded through the stand-in's player.
#pragma once
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "core/Global.h"
#include "core/GlobalApi.h"
#include "outside/dralcet/dralcet_test.h"
#include "platform/time.h"
#include "tools/sim/SimAudio.h"
#include "tools/sim/SimDirServer.h"
#include "tools/sim/SimMediaServer.h"
#include "tools/sim/SimNet.h"
#include "wirrock/wirrock_test.h"
#include "../task/TaskTestUtil.h"

namespace audiotest {

inline std::string MediaFixture(const std::string& name) { return std::string(MEDIA_FIXTURE_DIR) + "/" + name; }
inline std::string JttFixture(const std::string& name) { return std::string(JTT_FIXTURE_DIR) + "/" + name; }

template <class F>
bool WaitFor(F cond, int ms = 10000) {
    for (int i = 0; i < ms / 2; ++i) {
        if (cond()) return true;
        usleep(2000);
    }
    return cond();
}

// A task whose periodic work runs only while the gate is open; closing it
// waits for a pass in flight.
template <class Base>
class Gated : public Base {
public:
    ~Gated() override { this->Stop(); }
    void DoWork() override {
        std::lock_guard<std::mutex> g(m_gate);
        if (m_open) Base::DoWork();
    }
    void Close() {
        std::lock_guard<std::mutex> g(m_gate);
        m_open = false;
    }
    void Open() {
        std::lock_guard<std::mutex> g(m_gate);
        m_open = true;
    }

private:
    std::mutex m_gate;
    bool m_open = true;
};

// One "@@@" frame of a recorded send.
struct SentFrame {
    int type = 0;
    sim::Bytes body;
};
// The recorded sends that carry "@@@" frames, each cut into its frames
// (a send that does not start a frame, e.g. a piece of a longer one, is
// kept with no frames and its bytes in `raw`).
struct Send {
    std::vector<SentFrame> frames;
    sim::Bytes raw;
};
inline std::vector<Send> RecordedSends() {
    std::vector<Send> out;
    const int n = WIRROCK_TestSendCount();
    for (int i = 0; i < n; ++i) {
        const int len = WIRROCK_TestGetSend(i, nullptr, nullptr, nullptr, 0);
        if (len <= 0) continue;
        Send s;
        s.raw.resize(size_t(len));
        WIRROCK_TestGetSend(i, nullptr, nullptr, s.raw.data(), len);
        if (s.raw[0] == '#') continue;  // requests
        size_t at = 0;
        while (at + 8 <= s.raw.size()) {
            sim::FrameHead h;
            if (!sim::DecodeFrameHeader(&s.raw[at], s.raw.size() - at, &h) || h.length < 8 ||
                h.length > s.raw.size() - at)
                break;
            s.frames.push_back({h.type, sim::Bytes(s.raw.begin() + long(at) + 8, s.raw.begin() + long(at + h.length))});
            at += h.length;
        }
        out.push_back(std::move(s));
    }
    return out;
}
// Sends holding frames of the type.
inline std::vector<Send> SendsOf(int type) {
    std::vector<Send> out;
    for (Send& s : RecordedSends()) {
        bool has = false;
        for (const SentFrame& f : s.frames) has = has || f.type == type;
        if (has) out.push_back(std::move(s));
    }
    return out;
}

// Every sample the player's sink holds, taken out.
inline std::vector<int16_t> DrainPlayer(void* player) {
    std::vector<int16_t> out;
    std::vector<int16_t> block(65536);
    int length = 0;
    uint64_t stamp = 0;
    while (DralcetTest_ReadAudioBlock(player, block.data(), int(block.size() * 2), &length, &stamp) == 0)
        out.insert(out.end(), block.begin(), block.begin() + length / 2);
    return out;
}
inline int64_t PlayedSamples(void* player) {
    DralcetTestAudioInfo info{};
    if (DralcetTest_GetAudioInfo(player, &info) != 0) return -1;
    return info.samples;
}

// The fixture's A-law decoded by a player of its own: the PCM every test
// compares with.
inline std::vector<int16_t> DecodeAlaw(const sim::Bytes& alaw) {
    void* p = nullptr;
    EXPECT_EQ(0, DRALCET_OpenAudioPlayer(&p));
    const sim::Bytes head = sim::G711Head(10);
    EXPECT_EQ(0, DRALCET_InputAudioHead(p, head.data(), int(head.size())));
    for (size_t at = 0; at < alaw.size(); at += 160)
        DRALCET_InputAudioData(p, &alaw[at], int(std::min<size_t>(160, alaw.size() - at)), 0, 0);
    std::vector<int16_t> pcm = DrainPlayer(p);
    DRALCET_CloseAudioPlayer(p);
    return pcm;
}

// The task tests' loopback library, directory and media server; the
// directory answers every media-server request with the media server and
// the test's codec.
class AudioTest : public tasktest::TaskTest {
protected:
    void SetUp() override {
        tasktest::TaskTest::SetUp();
        DralcetTest_SetCaptureDevice(1);
        DralcetTest_SetCaptureSource(DRALCET_TEST_SOURCE_NONE, 0, nullptr);
        m_media.SetScript(sim::ServeFrames({}));
        Answer(0);
    }
    void TearDown() override {
        WIRROCK_TestRecordSends(0);
        tasktest::TaskTest::TearDown();
    }
    void Answer(uint32_t codec) { AnswerAt(m_media.port(), codec); }
    void AnswerAt(uint16_t port, uint32_t codec) {
        sim::AddrRecord rec;
        rec.lan = rec.client1 = rec.client2 = "127.0.0.1";
        rec.port = port;
        AnswerBody(sim::AddrAnswerBody(rec, codec));
    }
    void AnswerBody(const sim::Bytes& body) {
        m_dir.SetUdpScript([body](const sim::Request& r) {
            sim::UdpAction a;
            a.drop = r.head.main != 3 || r.head.sub != 1;
            a.body = body;
            return a;
        });
    }
    // Client frames of one type the media server received, in order.
    std::vector<sim::ClientFrame> Received(int type, int connection = 0) {
        std::vector<sim::ClientFrame> out;
        for (sim::ClientFrame& f : m_media.ClientFrames())
            if (f.type == type && (connection == 0 || f.connection == connection)) out.push_back(std::move(f));
        return out;
    }
};

}  // namespace audiotest
