// A host that binds libquorlin.so by name alone, as fleet_host does: it logs
// in to the simulated directory server and runs a push-to-talk download
// through the decorated names a Windows host uses, then un-initialises.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Client/Network/quorlin/login/LoginFixture.h"
#include "platform/module.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitFor.h"
#include "tools/sim/SimDirLogin.h"
#include "tools/sim/SimDirServer.h"
#include "tools/sim/SimDownload.h"

namespace {

typedef void (*LoginCB)(int code, void* user);
typedef void (*PttCB)(int kind, const void* data, int length, void* user);

// Each slot starts null and is filled by Bind before its first call; the test asserts every Bind,
// so it stops there if a name is missing.
struct Api {
    int (*Initialize)(int) = nullptr;
    int (*UnInitialize)() = nullptr;
    int (*RegLoginMsg)(void*, LoginCB) = nullptr;
    int (*LoginDirSvr)(const char*, unsigned short, const char*, const char*, const char*, int) = nullptr;
    int (*LogoutDirSvr)() = nullptr;
    int (*OpenPtt)(void**) = nullptr;
    int (*RegPttData)(void*, void*, PttCB) = nullptr;
    int (*StartPtt)(void*) = nullptr;
    int (*ClosePtt)(void*) = nullptr;
};

// Looks one exported name up and stores its address in a typed slot. On a missing name it returns
// false and leaves the slot as it was.
template <typename Fn>
bool Bind(HMODULE module, const char* name, Fn* slot) {
    void* p = GetProcAddress(module, name);
    if (!p) return false;
    static_assert(sizeof(Fn) == sizeof(void*), "function pointers are data-pointer sized");
    // Copying the bytes avoids a cast between object and function pointers; the size check above
    // makes the copy fill the slot exactly.
    std::memcpy(slot, &p, sizeof p);
    return true;
}

// The user pointer carries this object into the static callback. Reports may arrive while the test
// polls Kinds, so both sides take the lock.
struct PttSeen {
    std::mutex lock;
    std::vector<std::pair<int, sim::Bytes>> reports;
    static void Fn(int kind, const void* data, int length, void* user) {
        auto* self = static_cast<PttSeen*>(user);
        const uint8_t* p = static_cast<const uint8_t*>(data);
        std::lock_guard<std::mutex> g(self->lock);
        // The bytes are copied during the call, so later checks do not depend on the library's
        // buffer. Null data or a length of zero or less is kept as an empty report.
        self->reports.emplace_back(kind, p && length > 0 ? sim::Bytes(p, p + length) : sim::Bytes());
    }
    std::vector<int> Kinds() {
        std::lock_guard<std::mutex> g(lock);
        std::vector<int> k;
        for (auto& r : reports) k.push_back(r.first);
        return k;
    }
};

TEST(HostBinding, PushToTalkDownloadThroughTheDecoratedNames) {
    HMODULE module = LoadLibraryA(QUORLIN_LIBRARY_FILE);
    ASSERT_NE(module, nullptr);
    Api api;
    ASSERT_TRUE(Bind(module, "QUORLIN_Initialize", &api.Initialize));
    ASSERT_TRUE(Bind(module, "QUORLIN_UnInitialize", &api.UnInitialize));
    ASSERT_TRUE(Bind(module, "QUORLIN_RegLoginMsg", &api.RegLoginMsg));
    ASSERT_TRUE(Bind(module, "QUORLIN_LoginDirSvr", &api.LoginDirSvr));
    ASSERT_TRUE(Bind(module, "QUORLIN_LogoutDirSvr", &api.LogoutDirSvr));
    // In this decoration the number after @ is the size of the arguments on 32-bit Windows: 4 for
    // one pointer, 12 for the three that RegPttData takes.
    ASSERT_TRUE(Bind(module, "_QUORLIN_DEVOpenPttDev@4", &api.OpenPtt));
    ASSERT_TRUE(Bind(module, "_QUORLIN_DEVRegPttDownDataCB@12", &api.RegPttData));
    ASSERT_TRUE(Bind(module, "_QUORLIN_DEVStartPttDown@4", &api.StartPtt));
    ASSERT_TRUE(Bind(module, "_QUORLIN_DEVClosePttDown@4", &api.ClosePtt));

    sim::DirLoginServer login;
    ASSERT_TRUE(login.ok());
    login.AddAccount("co", "alice", kMd5Abc);
    login.SetServerVersion(2);
    auto dir = std::make_unique<sim::DirServer>(login.port());
    // Both simulated servers have to share one port number. If the directory server cannot come up
    // on it, the login server moves and a new directory server is built, up to 20 times.
    for (int i = 0; i < 20 && !dir->ok(); ++i) {
        ASSERT_TRUE(login.MoveToNewPort());
        dir = std::make_unique<sim::DirServer>(login.port());
    }
    ASSERT_TRUE(dir->ok());
    const sim::Bytes tail(12, 0x5a);
    const sim::Bytes body = sim::DevListJT808Body({sim::GroupRecord("talk")}, {}, {}, tail);
    dir->SetTcpScript([body](const sim::Request& r) {
        sim::TcpAction a;
        // The reply carries the request's sub number plus one, so the download's 91 is answered
        // with 92.
        a.bytes = sim::BlockReply(r.head.main, static_cast<uint16_t>(r.head.sub + 1), 0, 0, body);
        return a;
    });

    EXPECT_EQ(0, api.Initialize(0));
    Messages msgs;
    ASSERT_EQ(0, api.RegLoginMsg(&msgs, &Messages::Callback));
    ASSERT_EQ(0, api.LoginDirSvr("127.0.0.1", login.port(), "co", "alice", "abc", 0));
    // The login result arrives through the callback, so the download must not start before it has
    // been seen.
    ASSERT_TRUE(msgs.WaitFor(1));
    ASSERT_EQ(msgs.Get(), std::vector<int>{0});

    void* h = nullptr;
    ASSERT_EQ(0, api.OpenPtt(&h));
    ASSERT_NE(nullptr, h);
    PttSeen seen;
    ASSERT_EQ(0, api.RegPttData(h, &seen, &PttSeen::Fn));
    ASSERT_EQ(0, api.StartPtt(h));
    ASSERT_TRUE(WaitFor([&] {
        const std::vector<int> k = seen.Kinds();
        // Kind 2 also ends the wait, so a run that ends that way fails at the comparison below
        // instead of running into the timeout.
        return !k.empty() && (k.back() == 2 || k.back() == 3);
    }));
    // The reply, its tail, then the end.
    EXPECT_EQ(seen.Kinds(), (std::vector<int>{5, 6, 3}));
    {
        std::lock_guard<std::mutex> g(seen.lock);
        EXPECT_EQ(seen.reports[1].second, tail);
    }
    const auto reqs = dir->TcpRequests();
    ASSERT_EQ(1u, reqs.size());
    EXPECT_EQ(2, reqs[0].head.main);
    EXPECT_EQ(91, reqs[0].head.sub);
    EXPECT_EQ(0, api.ClosePtt(h));
    // The first close used the handle up, so the same value is now refused.
    EXPECT_EQ(1, api.ClosePtt(h));

    EXPECT_EQ(0, api.LogoutDirSvr());
    api.UnInitialize();
    // The registration points at the local msgs object, so it is replaced with nulls before that
    // object goes away.
    api.RegLoginMsg(nullptr, nullptr);
    dir->Stop();
    FreeLibrary(module);
}

}  // namespace
