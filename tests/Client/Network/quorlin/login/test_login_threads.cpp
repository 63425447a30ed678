// Login, logout, the getters and un-initialise called by a host from
// several threads at once, against the simulated directory server.
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "LoginFixture.h"
#include "api/QuorlinGlobal.h"
#include "dirsvr/DirDev.h"
#include "login/DirLogin.h"
#include "quorlin_api.h"
#include "support/TempDir.h"
#include "support/ThreadNames.h"
#include "tools/sim/SimDirLogin.h"

namespace {

// Threads of this process running the login (the thread names itself).
int LoginThreads() { return ThreadsNamed("quorlin-login"); }

// UDP sockets of the library: the simulated servers bind to 127.0.0.1, the
// library's sockets are unbound or bound to any address on their first send.
int LibraryUdpSockets() {
    int n = 0;
    DIR* d = opendir("/proc/self/fd");
    if (!d) return -1;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        const int fd = std::atoi(e->d_name);
        struct stat st {};
        if (fd == dirfd(d) || fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) continue;
        int type = 0, domain = 0;
        socklen_t len = sizeof type;
        if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) != 0 || type != SOCK_DGRAM) continue;
        len = sizeof domain;
        if (getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &len) != 0 || domain != AF_INET) continue;
        sockaddr_in sa{};
        len = sizeof sa;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) == 0 && sa.sin_addr.s_addr == htonl(INADDR_ANY))
            ++n;
    }
    closedir(d);
    return n;
}

// Samples the number of login threads until stopped; keeps the largest.
class LoginThreadWatch {
public:
    LoginThreadWatch()
        : m_thread([this] {
              while (!m_stop) {
                  m_max = std::max(m_max.load(), LoginThreads());
                  std::this_thread::sleep_for(std::chrono::microseconds(200));
              }
          }) {}
    ~LoginThreadWatch() { Stop(); }
    int Stop() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        return m_max;
    }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_max{0};
    std::thread m_thread;
};

class LoginThreadsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_sim.ok());
        SetQuorlinModuleFile(m_tmp.file("libquorlin.so").c_str());
        m_sim.AddAccount("co", "alice", kMd5Abc);
        EXPECT_EQ(QUORLIN_Initialize(0), 0);
        QUORLIN_RegLoginMsg(&m_msgs, &Messages::Callback);
        m_udpBefore = LibraryUdpSockets();
    }
    void TearDown() override {
        QUORLIN_LogoutDirSvr();
        QUORLIN_RegLoginMsg(nullptr, nullptr);
        DeleteDirLogin();
        DeleteDirDev();
    }
    int Login() { return QUORLIN_LoginDirSvr("127.0.0.1", m_sim.port(), "co", "alice", "abc", 0); }

    // The getters give whole values: an empty session or one the server
    // gave, the server's address and port.
    void ReadWhole(std::atomic<int>* bad) {
        char session[64] = {};
        QUORLIN_GetSession(session, sizeof session);
        if (session[0] && !IsServerSession(session)) ++*bad;
        char addr[80] = {}, sess[40] = {};
        unsigned short port = 0;
        if (QUORLIN_GetDirSvr(addr, sizeof addr, &port, sess, sizeof sess) == 0) {
            if (std::string(addr) != "127.0.0.1" || port != m_sim.port()) ++*bad;
            if (sess[0] && !IsServerSession(sess)) ++*bad;
        }
        const int version = QUORLIN_GetSvrVersion();
        if (version != 0) ++*bad;
    }
    bool IsServerSession(const std::string& s) {
        const std::vector<std::string> all = m_sim.Sessions();
        return std::find(all.begin(), all.end(), s) != all.end();
    }

    TempDir m_tmp;
    sim::DirLoginServer m_sim;
    Messages m_msgs;
    int m_udpBefore = 0;
};

TEST_F(LoginThreadsTest, FourHostThreadsLogInReadAndLogOutThenUnInitialize) {
    ASSERT_EQ(LoginThreads(), 0);
    LoginThreadWatch watch;
    std::atomic<int> bad{0}, loginFailures{0};
    std::vector<std::thread> hosts;
    for (int h = 0; h < 4; ++h) {
        hosts.emplace_back([&, h] {
            for (int round = 0; round < 15; ++round) {
                if (Login() != 0) ++loginFailures;
                for (int k = 0; k < 20; ++k) {
                    ReadWhole(&bad);
                    std::this_thread::sleep_for(std::chrono::microseconds(100));
                }
                if (round % 3 == h % 3) QUORLIN_LogoutDirSvr();
            }
        });
    }
    for (std::thread& t : hosts) t.join();
    EXPECT_EQ(loginFailures, 0);
    EXPECT_EQ(bad, 0);
    EXPECT_GT(m_sim.Count(1), 0u);

    EXPECT_EQ(QUORLIN_LogoutDirSvr(), 0);
    EXPECT_FALSE(GetDirLogin()->IsThreadAlive());
    EXPECT_EQ(watch.Stop(), 1);  // before the descriptors are looked at
    EXPECT_TRUE(WaitUntil([] { return LoginThreads() == 0; }, 2000));
    EXPECT_EQ(LibraryUdpSockets(), m_udpBefore);

    // Getters on another thread during the un-initialise.
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        while (!done) {
            ReadWhole(&bad);
            ++reads;
        }
    });
    ASSERT_EQ(Login(), 0);
    ASSERT_TRUE(WaitUntil([] { return GetDirLogin()->IsLogin(); }));
    EXPECT_EQ(QUORLIN_UnInitialize(), 0);
    const int readsAtEnd = reads;
    EXPECT_TRUE(WaitUntil([&] { return reads > readsAtEnd + 10; }, 2000));
    done = true;
    reader.join();
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(LoginThreads(), 0);
    EXPECT_EQ(LibraryUdpSockets(), m_udpBefore);
}

TEST_F(LoginThreadsTest, LoginOnOneThreadLogoutOnAnotherAlwaysEndsLoggedOut) {
    std::mt19937 rng(20190117);
    std::uniform_int_distribution<int> delay(0, 1500);
    LoginThreadWatch watch;
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        const int loginDelay = delay(rng) / 3, logoutDelay = delay(rng), lateDelay = delay(rng);
        std::atomic<bool> loginDone{false};
        int loginResult = -1;
        std::thread host([&] {
            std::this_thread::sleep_for(std::chrono::microseconds(loginDelay));
            loginResult = Login();
            loginDone = true;
        });
        // The user presses "log out" while the login is on its way (the
        // first may come before it), and once more after the call returned
        // while the login thread is still at work.
        std::thread user([&] {
            std::this_thread::sleep_for(std::chrono::microseconds(logoutDelay));
            EXPECT_EQ(QUORLIN_LogoutDirSvr(), 0);
            while (!loginDone) std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::microseconds(lateDelay));
            EXPECT_EQ(QUORLIN_LogoutDirSvr(), 0);
        });
        host.join();
        user.join();
        ASSERT_EQ(loginResult, 0);
        EXPECT_FALSE(GetDirLogin()->IsLogin());
        EXPECT_FALSE(GetDirLogin()->IsThreadAlive());
    }
    EXPECT_LE(watch.Stop(), 1);
    EXPECT_TRUE(WaitUntil([] { return LoginThreads() == 0; }, 2000));
    EXPECT_EQ(LibraryUdpSockets(), m_udpBefore);
    EXPECT_EQ(QUORLIN_UnInitialize(), 0);
}

// The host's callback calls back in while another host thread logs out:
// the registration goes through (no wait for the logout holding the control
// lock), while a logout or login from the callback, which would wait for
// the thread it runs on, is refused.
struct ReentrantHost {
    static void Callback(int msg, void* usr) {
        auto* self = static_cast<ReentrantHost*>(usr);
        if (msg != 0 || self->called.exchange(true)) return;
        self->inCallback = true;
        while (!self->logoutStarted) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the logout waits for this thread now
        self->regResult = QUORLIN_RegLoginMsg(self, &ReentrantHost::Callback);
        self->logoutResult = QUORLIN_LogoutDirSvr();
        self->loginResult = QUORLIN_LoginDirSvr("127.0.0.1", 1, "co", "x", "y", 0);
        char session[64] = {};
        QUORLIN_GetSession(session, sizeof session);
        self->session = session;
    }
    std::atomic<bool> called{false}, inCallback{false}, logoutStarted{false};
    std::atomic<int> regResult{-1}, logoutResult{-1}, loginResult{-1};
    std::string session;
};

TEST_F(LoginThreadsTest, CallbackCallsBackInWhileAnotherThreadLogsOut) {
    ReentrantHost host;
    QUORLIN_RegLoginMsg(&host, &ReentrantHost::Callback);
    ASSERT_EQ(Login(), 0);
    ASSERT_TRUE(WaitUntil([&] { return host.inCallback.load(); }));
    host.logoutStarted = true;
    EXPECT_EQ(QUORLIN_LogoutDirSvr(), 0);
    EXPECT_EQ(host.regResult, 0);
    EXPECT_EQ(host.logoutResult, 1);
    EXPECT_EQ(host.loginResult, 1);
    EXPECT_EQ(host.session, m_sim.LastSession());
    EXPECT_FALSE(GetDirLogin()->IsThreadAlive());
    EXPECT_EQ(m_sim.Count(1), 1u);  // the refused login sent nothing
    ASSERT_TRUE(m_sim.WaitCount(3, 2, 5000));  // the real logout went out
    EXPECT_EQ(QUORLIN_UnInitialize(), 0);
}

}  // namespace
