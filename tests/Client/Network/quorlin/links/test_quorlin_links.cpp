// The network client library's build of the receive links: the same links
// without the media library's polling getters.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <type_traits>
#include <vector>

#include "net/links/IDataRecv.h"
#include "net/links/IDirRecv.h"
#include "tests/support/WaitFor.h"
#include "tools/sim/SimDirServer.h"
#include "tools/sim/SimStorage.h"

namespace {

// Checks at compile time that GetMsg and GetFlowRate are absent, and at run time that a failed
// lookup reaches the message callback. Each trait falls back to false when the call expression
// does not compile. Link points CIDataRecv at a simulated directory server on loopback, whose
// scripted answer must come back as one message.
template <class T, class = void>
struct HasGetMsg : std::false_type {};
template <class T>
struct HasGetMsg<T, std::void_t<decltype(std::declval<T&>().GetMsg(nullptr, nullptr))>> : std::true_type {};
template <class T, class = void>
struct HasGetFlowRate : std::false_type {};
template <class T>
struct HasGetFlowRate<T, std::void_t<decltype(std::declval<T&>().GetFlowRate(nullptr))>> : std::true_type {};

static_assert(!HasGetMsg<CIDataRecv>::value && !HasGetMsg<CIDirRecv>::value, "no GetMsg in this build");
static_assert(!HasGetFlowRate<CIDataRecv>::value, "no GetFlowRate in this build");

class Link : public CIDataRecv {
public:
    explicit Link(uint16_t port) : m_port(port) { SetDevice("DEV-1", 4); }
    // Stops here rather than in the base destructor, so that no overridden getter is called once
    // the Link part and m_port are gone.
    ~Link() override { Stop(); }
    std::string GetDirSvrAddr() override { return "127.0.0.1"; }
    uint16_t GetDirSvrPort() override { return m_port; }
    std::string GetSession() override { return "S"; }
    void OnReconnect() override {}

private:
    uint16_t m_port;
};

TEST(QuorlinLinks, LookupResultIsReported) {
    sim::DirServer dir;
    ASSERT_TRUE(dir.ok());
    dir.SetUdpScript([](const sim::Request&) { return sim::LookupFailure(3); });
    std::mutex lock;
    std::vector<std::pair<int, int>> msgs;
    struct Ctx {
        std::mutex* lock;
        std::vector<std::pair<int, int>>* msgs;
    } ctx{&lock, &msgs};
    Link link(dir.udpPort());
    link.SetMsgCallBack(&ctx, [](int k, int c, void* u) {
        auto* x = static_cast<Ctx*>(u);
        std::lock_guard<std::mutex> g(*x->lock);
        x->msgs->emplace_back(k, c);
    });
    ASSERT_EQ(1, link.Start());
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> g(lock);
        return !msgs.empty();
    }));
    // Stopping first lets msgs be read below without the lock. The 3 in {1, 3} is the code given
    // to LookupFailure, and the single request shows that the refused lookup was not repeated
    // before the stop.
    EXPECT_EQ(1, link.Stop());
    EXPECT_EQ(msgs, (std::vector<std::pair<int, int>>{{1, 3}}));
    ASSERT_EQ(1u, dir.UdpRequests().size());
    EXPECT_EQ("", sim::CheckLookupRequest(dir.UdpRequests()[0], sim::kStorageLookupSub, "S", 2,
                                          sim::RequestBlock(4, "DEV-1")));
}

}  // namespace
