// Shared bits of the media-task tests: the library started on loopback, a
// resolver for the test names, a probe task that records what reaches it,
// and the simulated directory answering address requests.
#pragma once
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/Global.h"
#include "core/GlobalApi.h"
#include "net/AVParse.h"
#include "platform/socket.h"
#include "platform/time.h"
#include "sess/SessConn.h"
#include "task/IOBase.h"
#include "task/ReqSvrAddr.h"
#include "tools/sim/SimDirServer.h"
#include "tools/sim/SimMediaServer.h"
#include "tools/sim/SimNet.h"
#include "wirrock/wirrock_test.h"

namespace tasktest {

// Polls cond for up to ms of real time.
template <class F>
bool WaitFor(F cond, int ms = 5000) {
    for (int i = 0; i < ms / 2; ++i) {
        if (cond()) return true;
        usleep(2000);
    }
    return cond();
}

// Test names only; dotted loopback texts map to themselves.
class TestNames {
public:
    TestNames() {
        Add("127.0.0.1", "127.0.0.1");
        Add("127.0.0.2", "127.0.0.2");
        Add("dir.test", "127.0.0.1");
        Add("media.test", "127.0.0.1");
        SetResolverHook(&TestNames::Hook, this);
    }
    ~TestNames() { SetResolverHook(nullptr, nullptr); }
    void Add(const std::string& name, const char* dotted) {
        std::lock_guard<std::mutex> g(m_lock);
        m_names[name] = inet_addr(dotted);
    }

private:
    static int Hook(const char* name, uint32_t* out, void* user) {
        auto* self = static_cast<TestNames*>(user);
        std::lock_guard<std::mutex> g(self->m_lock);
        auto it = self->m_names.find(name);
        if (it == self->m_names.end()) return 1;
        *out = it->second;
        return 0;
    }
    std::mutex m_lock;
    std::map<std::string, uint32_t> m_names;
};

struct Packet {
    int type = 0;
    std::vector<char> body;
};

// Records messages, packets, resets and disconnects; optionally sends
// keep-alives from its periodic work.
class ProbeTask : public CIOBase {
public:
    ProbeTask() {
        SetDevice("DEV-0001", 2, 0x1FF, 7);  // stream type's low byte 0xFF goes out as -1
        m_nDescValue = 0x12345;
        m_nRequestFlag2 = 1;
        SetTransMode(kTransPlatform);
    }
    ~ProbeTask() override { Stop(); }

    void OnMessage(int code) override {
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_msgs.push_back(code);
        }
        CIOBase::OnMessage(code);
    }
    void Reset() override { ++m_resets; }
    void OnRecvPack(const uint8_t* header, const char* body, int bodyLength) override {
        Packet p;
        p.type = header[5] & 0x3F;
        if (bodyLength > 0) p.body.assign(body, body + bodyLength);
        std::lock_guard<std::mutex> g(m_lock);
        m_packets.push_back(std::move(p));
    }
    void DoWork() override {
        ++m_work;
        if (m_keepAlive) SendKeepAlive();
    }
    void OnDisConn() override { ++m_disconns; }

    std::vector<int> Msgs() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_msgs;
    }
    size_t MsgCount() { return Msgs().size(); }
    std::vector<Packet> Packets() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_packets;
    }
    void SetStreamSub(uint16_t sub) { m_nStreamSub = sub; }

    std::atomic<int> m_resets{0};
    std::atomic<int> m_disconns{0};
    std::atomic<int> m_work{0};
    std::atomic<bool> m_keepAlive{false};

private:
    std::mutex m_lock;
    std::vector<int> m_msgs;
    std::vector<Packet> m_packets;
};

// The library on loopback for the whole test program; the tick offset back
// at 0 after each test.
class TaskTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        WIRROCK_TestSetUdpBindAddress(htonl(INADDR_LOOPBACK));
        GlobalInitialize(0, 128, 2000, 4);
    }
    static void TearDownTestSuite() { GlobalUnInitialize(); }
    void SetUp() override {
        ASSERT_TRUE(IsVessickInitialized());
        ASSERT_TRUE(m_dir.ok());
        ASSERT_TRUE(m_media.ok());
        SetTickTestOffset(0);
        CGlobal::GetInstance()->SetSession("GLOBAL-SESSION-TEXT");
        CGlobal::GetInstance()->SetDirSvr("dir.test", m_dir.udpPort());
    }
    void TearDown() override { SetTickTestOffset(0); }

    // Answers every address request with a record naming the media server.
    void AnswerWith(const sim::AddrRecord& rec, uint32_t codec = 6) {
        sim::Bytes body = sim::AddrAnswerBody(rec, codec);
        m_dir.SetUdpScript([body](const sim::Request&) {
            sim::UdpAction a;
            a.body = body;
            return a;
        });
    }
    sim::AddrRecord MediaRecord(uint16_t port) {
        sim::AddrRecord r;
        r.client1 = "media.test";
        r.lan = "127.0.0.1";
        r.port = port;
        return r;
    }
    size_t AddrRequests() { return m_dir.UdpRequests().size(); }

    TestNames m_names;
    sim::DirServer m_dir;
    sim::MediaServer m_media;
};

}  // namespace tasktest
