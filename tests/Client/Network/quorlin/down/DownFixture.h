// Downloads against the simulated directory server: a login at a chosen
// server version (UDP) and the TCP side on the same port, and a sink that
// records what each of the three callbacks got.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "Client/Network/quorlin/login/LoginFixture.h"
#include "api/QuorlinGlobal.h"
#include "dirsvr/DirDev.h"
#include "login/DirLogin.h"
#include "quorlin_api.h"
#include "support/TempDir.h"
#include "tools/sim/SimDirLogin.h"
#include "tools/sim/SimDirServer.h"
#include "tools/sim/SimDownload.h"

// One report as a callback saw it.
struct Seen {
    char cb;  // 'd' data, 'x' extra, 'l' length
    int kind;
    int extra;
    int length;
    sim::Bytes data;
    void* user;
};

class Sink {
public:
    // Bytes the data and extra callbacks copy for a record kind (the length
    // callback copies its length); ends carry their 4-byte code.
    void SetRecordSize(int kind, size_t size) { m_sizes[kind] = size; }

    static void Data(int kind, const void* data, void* user) { Self(user)->Add('d', kind, -1, -1, data, user); }
    static void DataEx(int kind, int extra, const void* data, void* user) {
        Self(user)->Add('x', kind, extra, -1, data, user);
    }
    static void Config(int kind, const void* data, int length, void* user) {
        Self(user)->Add('l', kind, -1, length, data, user);
    }

    std::vector<Seen> All() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_seen;
    }
    std::vector<Seen> Of(char cb) {
        std::vector<Seen> out;
        for (const Seen& s : All())
            if (s.cb == cb) out.push_back(s);
        return out;
    }
    std::vector<int> Kinds(char cb) {
        std::vector<int> out;
        for (const Seen& s : Of(cb)) out.push_back(s.kind);
        return out;
    }
    // Waits (bounded real time) until every registered callback saw n ends.
    bool WaitEnds(size_t n, int ms = 8000) {
        std::unique_lock<std::mutex> g(m_lock);
        return m_cv.wait_for(g, std::chrono::milliseconds(ms), [&] { return m_ends >= n; });
    }
    size_t Count() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_seen.size();
    }
    // The code of the last end (kind 2 or 3) the data callback saw.
    int LastEndCode() {
        for (auto& s : Reversed(Of('d')))
            if ((s.kind == 2 || s.kind == 3) && s.data.size() == 4) {
                int32_t v;
                std::memcpy(&v, s.data.data(), 4);
                return v;
            }
        return -12345;
    }
    void Clear() {
        std::lock_guard<std::mutex> g(m_lock);
        m_seen.clear();
        m_ends = 0;
    }

    // Several user values may point at one sink: each callback has its own.
    struct User {
        Sink* sink;
    };
    User dataUser{this}, extraUser{this}, lengthUser{this};

private:
    static Sink* Self(void* user) { return static_cast<User*>(user)->sink; }
    static std::vector<Seen> Reversed(std::vector<Seen> v) { return {v.rbegin(), v.rend()}; }
    void Add(char cb, int kind, int extra, int length, const void* data, void* user) {
        size_t n = 0;
        if (length >= 0) n = static_cast<size_t>(length);
        else if (kind == 2 || kind == 3) n = 4;
        else if (m_sizes.count(kind)) n = m_sizes[kind];
        const uint8_t* p = static_cast<const uint8_t*>(data);
        std::lock_guard<std::mutex> g(m_lock);
        m_seen.push_back(Seen{cb, kind, extra, length, p ? sim::Bytes(p, p + n) : sim::Bytes(), user});
        if ((kind == 2 || kind == 3) && cb == m_lastCb) {
            ++m_ends;
            m_cv.notify_all();
        }
    }

    std::mutex m_lock;
    std::condition_variable m_cv;
    std::vector<Seen> m_seen;
    std::map<int, size_t> m_sizes;
    size_t m_ends = 0;

public:
    char m_lastCb = 'd';  // the last callback of a report counts its ends
};

class DownFixture : public ::testing::Test {
protected:
    // Logs in at the given server version; the TCP side listens on the
    // login port, where the downloads connect.
    void LoginAt(uint16_t version) {
        ASSERT_TRUE(m_login.ok());
        SetQuorlinModuleFile(m_tmp.file("libquorlin.so").c_str());
        QUORLIN_SetRecntCount(2);
        m_login.AddAccount("co", "alice", kMd5Abc);
        m_login.SetServerVersion(version);
        m_dir = std::make_unique<sim::DirServer>(m_login.port());
        // The UDP port's number may be in use for TCP by another test.
        for (int i = 0; i < 20 && !m_dir->ok(); ++i) {
            ASSERT_TRUE(m_login.MoveToNewPort());
            m_dir = std::make_unique<sim::DirServer>(m_login.port());
        }
        ASSERT_TRUE(m_dir->ok());
        QUORLIN_RegLoginMsg(&m_msgs, &Messages::Callback);
        ASSERT_EQ(QUORLIN_LoginDirSvr("127.0.0.1", m_login.port(), "co", "alice", "abc", 0), 0);
        ASSERT_TRUE(m_msgs.WaitFor(1));
        ASSERT_EQ(m_msgs.Get(), std::vector<int>{0});
        ASSERT_EQ(QUORLIN_GetSvrVersion(), version == 2 ? 2 : 0);
    }
    void TearDown() override {
        QUORLIN_LogoutDirSvr();
        QUORLIN_RegLoginMsg(nullptr, nullptr);
        DeleteDirLogin();
        DeleteDirDev();
        QUORLIN_SetRecntCount(2);
        if (m_dir) m_dir->Stop();
    }
    // Registers the given callbacks of the sink.
    void Register(void* h, bool data, bool extra, bool length) {
        if (data) {
            ASSERT_EQ(QUORLIN_SetDataCB(h, &m_sink.dataUser, &Sink::Data), 0);
        }
        if (extra) {
            ASSERT_EQ(QUORLIN_DEVRegUserInfoDownCB(h, &m_sink.extraUser, &Sink::DataEx), 0);
        }
        if (length) {
            ASSERT_EQ(QUORLIN_SetDataConfigCB(h, &m_sink.lengthUser, &Sink::Config), 0);
        }
        m_sink.m_lastCb = length ? 'l' : extra ? 'x' : 'd';
    }
    // Every request answered with one block of the body.
    void AnswerWith(const sim::Bytes& body, uint8_t status = 0) {
        m_dir->SetTcpScript([body, status](const sim::Request& r) {
            sim::TcpAction a;
            a.bytes = sim::BlockReply(r.head.main, static_cast<uint16_t>(r.head.sub + 1), status, 0, body);
            return a;
        });
    }
    void ScriptKind(sim::TcpAction::Kind kind) {
        m_dir->SetTcpScript([kind](const sim::Request&) {
            sim::TcpAction a;
            a.kind = kind;
            return a;
        });
    }
    bool WaitRequests(size_t n) {
        return WaitUntil([&] { return m_dir->TcpRequests().size() >= n; });
    }

    TempDir m_tmp;
    sim::DirLoginServer m_login;
    std::unique_ptr<sim::DirServer> m_dir;
    Messages m_msgs;
    Sink m_sink;
};
