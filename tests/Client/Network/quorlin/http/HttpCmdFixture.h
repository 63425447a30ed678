// HTTP commands against a server on loopback: the logged-in address is a
// test name the resolver hook maps to 127.0.0.1 (each connect attempt
// resolves it once, so the hook counts attempts), and a recorder collects
// the callbacks.
#pragma once
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "api/QuorlinGlobal.h"
#include "login/DirLogin.h"
#include "platform/socket.h"
#include "platform/time.h"
#include "quorlin_api.h"

constexpr const char* kServerName = "httpcmd.test";

struct Delivery {
    int msg;
    bool hasContent;
    std::string content;  // read up to its terminator
};

class Deliveries {
public:
    static void Callback(int msg, const char* content, void* user) {
        auto* self = static_cast<Deliveries*>(user);
        std::lock_guard<std::mutex> g(self->m_lock);
        self->m_seen.push_back({msg, content != nullptr, content ? std::string(content) : std::string()});
        self->m_cv.notify_all();
    }
    bool WaitFor(size_t n, int ms = 8000) {
        std::unique_lock<std::mutex> g(m_lock);
        return m_cv.wait_for(g, std::chrono::milliseconds(ms), [&] { return m_seen.size() >= n; });
    }
    std::vector<Delivery> Get() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_seen;
    }
    size_t Count() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_seen.size();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_cv;
    std::vector<Delivery> m_seen;
};

class HttpCmdFixture : public ::testing::Test {
protected:
    void SetUp() override {
        SetResolverHook(&HttpCmdFixture::Resolve, this);
        QUORLIN_SetRecntCount(2);
    }
    void TearDown() override {
        SetResolverHook(nullptr, nullptr);
        DeleteDirLogin();
        QUORLIN_SetRecntCount(2);
        SetTickTestOffset(0);
    }
    void ServerAt(uint16_t port) { ASSERT_EQ(QUORLIN_SetUserSvrInfo(kServerName, port), 0); }
    // Opens, registers the recorder and starts; the attempts count from here
    // (setting the server resolves its name once in the media library).
    void* Run(const char* query, const char* body, Deliveries* d) {
        m_resolved = 0;
        void* h = nullptr;
        EXPECT_EQ(QUORLIN_MNOpenNormalCmd(&h, "test", query, body), 0);
        EXPECT_EQ(QUORLIN_MNSetNormalCmdCB(h, d, &Deliveries::Callback), 0);
        EXPECT_EQ(QUORLIN_MNStartNormalCmd(h), 0);
        return h;
    }
    int Attempts() const { return m_resolved; }

private:
    static int Resolve(const char* name, uint32_t* out, void* user) {
        if (std::strcmp(name, kServerName) != 0) return 1;
        ++static_cast<HttpCmdFixture*>(user)->m_resolved;
        *out = htonl(INADDR_LOOPBACK);
        return 0;
    }
    std::atomic<int> m_resolved{0};
};
