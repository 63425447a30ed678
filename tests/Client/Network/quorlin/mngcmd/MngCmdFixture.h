// Shared pieces of the command manager tests: the message sink, tick jumps
// and a manager started against the simulated command server.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/QuorlinGlobal.h"
#include "login/DirLogin.h"
#include "mngcmd/MngCmdMgr.h"
#include "platform/time.h"
#include "quorlin_api.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"
#include "tools/sim/SimCmdServer.h"

// A message as it arrived, with the texts and bytes it points at copied.
struct SeenMsg {
    _tagMngCmdMsg msg{};
    std::string text1;  // lParam1 as a text
    std::thread::id thread;
};

class MsgSink {
public:
    // Keeps a copy; releases the message at once when autoRelease is set.
    static void Callback(const _tagMngCmdMsg* m, void* usr) {
        MsgSink* self = static_cast<MsgSink*>(usr);
        SeenMsg s;
        s.msg = *m;
        if (m->lParam1 && self->text1) s.text1 = reinterpret_cast<const char*>(m->lParam1);
        s.thread = std::this_thread::get_id();
        if (self->onMsg) self->onMsg(m);
        if (self->autoRelease) {
            EXPECT_EQ(QUORLIN_MCReleaseMsg(m), 0);
        }
        std::lock_guard<std::mutex> g(self->m_lock);
        self->m_msgs.push_back(s);
        self->m_cv.notify_all();
    }
    bool WaitFor(size_t n, int ms = 5000) {
        std::unique_lock<std::mutex> g(m_lock);
        return m_cv.wait_for(g, std::chrono::milliseconds(ms), [&] { return m_msgs.size() >= n; });
    }
    std::vector<SeenMsg> Get() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_msgs;
    }
    size_t Count() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_msgs.size();
    }

    bool autoRelease = true;
    bool text1 = true;
    std::function<void(const _tagMngCmdMsg*)> onMsg;

private:
    std::mutex m_lock;
    std::condition_variable m_cv;
    std::vector<SeenMsg> m_msgs;
};

// Sequence and type of every command destroyed.
struct Destroyed {
    static void Hook(int type, uint16_t seq, void* user) {
        Destroyed* self = static_cast<Destroyed*>(user);
        std::lock_guard<std::mutex> g(self->lock);
        self->list.emplace_back(type, seq);
    }
    size_t Count() {
        std::lock_guard<std::mutex> g(lock);
        return list.size();
    }
    std::mutex lock;
    std::vector<std::pair<int, uint16_t>> list;
};

inline void SleepRealMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }


class MngCmdTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_srv.ok());
        SetQuorlinModuleFile(m_tmp.file("libquorlin.so").c_str());
        SetMngCmdDestroyHook(&Destroyed::Hook, &m_destroyed);
        // The logged-in server is the simulator's command port.
        QUORLIN_SetUserSvrInfo("127.0.0.1", m_srv.port());
        ASSERT_TRUE(GetDirLogin()->IsLogin());
        ASSERT_EQ(QUORLIN_MCStartWork(), 0);
    }
    void TearDown() override {
        QUORLIN_MCStopWork();
        QUORLIN_MCRegMsgCB(nullptr, nullptr);
        SetMngCmdDestroyHook(nullptr, nullptr);
        DeleteDirLogin();
    }
    // The last datagram's sequence of main, sub once n of them came.
    uint16_t SeqOf(uint8_t main, uint16_t sub, size_t n = 1) {
        EXPECT_TRUE(m_srv.WaitDatagrams(main, sub, n, 5000));
        auto d = m_srv.Datagrams(main, sub);
        return d.empty() ? 0 : d.back().head.seq;
    }
    // An answer from the server's port to the client's last datagram.
    void Answer(uint16_t seq, uint8_t main, uint16_t sub, uint8_t status, size_t bodyLength = 0,
                sim::Sender from = sim::Sender::Self) {
        sim::Cmd c;
        c.seq = seq;
        c.main = main;
        c.sub = sub;
        c.status = status;
        ASSERT_TRUE(m_srv.SendToClient(sim::EncodeCmdPacket(c, sim::CmdServer::CountingBody(bodyLength)), from));
    }
    // Moves the tick on and lets one management round see it.
    void JumpTick(int64_t ms) {
        AddTickTestOffset(ms);
        SleepRealMs(10);
        GetMngCmdMgr()->ManageMngCmd();
    }

    TempDir m_tmp;
    sim::CmdServer m_srv{[] { return GetTickCount(); }};
    MsgSink m_sink;
    Destroyed m_destroyed;
};
