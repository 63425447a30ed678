// Removal from a network-pool callback while the object's Run is inside
// network-pool calls on the same connection: neither side may wait for the
// other.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "skennow/skennow.h"
#include "support/WaitFor.h"
#include "wirrock/wirrock.h"

namespace {

using namespace std::chrono_literals;

// Lets a network callback remove a pool object while that object's Run is using the same
// connection, which deadlocks if either side waits for the other. Link is both the pool task and
// the user data of the connection's callbacks. Its Run waits until OnRecv has begun, then sends
// "bye" and closes the connection, while OnRecv sits in the removal waiting for that Run to end.
// The test starts this by sending "hello" over a loopback socket pair once Run is under way, then
// checks the order of events through Link's atomics.
struct Link : CSkennowTask {
    WIRROCK_CONNID id = 0;
    std::atomic<bool> callbackEntered{false};
    std::atomic<int> runs{0}, inRun{0};
    std::atomic<int> delResult{-1}, inRunAtDelReturn{-1}, runsAtDelReturn{-1};
    std::atomic<int> frees{0};

    int Run() override {
        ++inRun;
        ++runs;
        // Hold this Run until the receive callback is under way, then use
        // the connection from here while the callback removes us.
        WaitFor([this] { return callbackEntered.load(); }, 5000);
        WIRROCK_NETIOBUF* b = nullptr;
        if (WIRROCK_GetNetIOBuffer(&b) == 0) {
            std::memcpy(b->data, "bye", 3);
            b->length = 3;
            // The buffer is freed here only when the send is refused; after an accepted send this
            // code leaves it alone.
            if (WIRROCK_SendTcpData(id, b) != 0) WIRROCK_FreeNetIOBuffer(b);
        }
        WIRROCK_CloseTcpConn(id);
        // Keeps the Run under way a little after the close, so a removal that returned too early
        // would still find inRun at 1.
        std::this_thread::sleep_for(20ms);
        --inRun;
        return 1;
    }
};

int OnRecv(const WIRROCK_NETIOBUF*, int, void* user) {
    auto* l = static_cast<Link*>(user);
    // Only the first call removes the object; exchange makes that choice atomic if more data or
    // another call arrives.
    if (l->callbackEntered.exchange(true)) return 0;
    l->delResult = SKENNOW_DelTPThread(l);
    l->inRunAtDelReturn = l->inRun.load();
    l->runsAtDelReturn = l->runs.load();
    return 0;
}

void OnFree(void* user) { ++static_cast<Link*>(user)->frees; }

TEST(SkennowWithWirrock, DelFromANetworkCallbackWhileRunUsesTheConnection) {
    ASSERT_EQ(WIRROCK_Initialize(), 0);
    ASSERT_EQ(WIRROCK_StartWirrock(16, 64), 0);
    HSKENNOW pool = SKENNOW_StartSkennow(2);
    ASSERT_NE(pool, nullptr);

    int lst = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(bind(lst, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(lst, 1), 0);
    // The address was bound with port 0, so the system picked a free port, which has to be read
    // back before connecting.
    ASSERT_EQ(getsockname(lst, reinterpret_cast<sockaddr*>(&a), &len), 0);
    int mine = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(connect(mine, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // The kernel completes the connection for a listening socket on its own, so one thread can
    // connect first and accept afterwards.
    int peer = accept(lst, nullptr, nullptr);
    close(lst);
    ASSERT_GE(peer, 0);

    Link link;
    struct Cleanup {  // stops both pools before the link goes, also on a failed assertion
        HSKENNOW pool;
        ~Cleanup() {
            SKENNOW_StopSkennow(pool);
            WIRROCK_StopWirrock();
            WIRROCK_UnInitialize();
        }
    } cleanup{pool};
    ASSERT_EQ(WIRROCK_OpenConnect(&link.id), 0);
    ASSERT_EQ(WIRROCK_SetConnRecvDataCB(link.id, &link, OnRecv), 0);
    ASSERT_EQ(WIRROCK_SetConnFreeConnectCB(link.id, &link, OnFree), 0);
    // The callbacks are set before the socket is attached, so no data can arrive without a
    // receiver. The id is also in place before the pool can call Run, which uses it.
    ASSERT_EQ(WIRROCK_BindTcpConn(link.id, mine), 0);
    ASSERT_EQ(SKENNOW_AddTPThread(pool, &link), 0);
    // The data goes out only once Run is under way; otherwise the removal could come first and
    // there would be nothing to wait for.
    ASSERT_TRUE(WaitFor([&] { return link.inRun.load() == 1; }));
    ASSERT_EQ(send(peer, "hello", 5, MSG_NOSIGNAL), 5);

    ASSERT_TRUE(WaitFor([&] { return link.delResult.load() != -1 && link.frees.load() == 1; }));
    EXPECT_EQ(link.delResult.load(), 0);
    EXPECT_EQ(link.inRunAtDelReturn.load(), 0) << "removal returned while Run was under way";
    std::this_thread::sleep_for(5 * SKENNOW_PASS_MS * 1ms);
    // The count has not moved over several passes, so the object did not run again after its
    // removal.
    EXPECT_EQ(link.runs.load(), link.runsAtDelReturn.load());
    char buf[8] = {};
    EXPECT_EQ(recv(peer, buf, sizeof buf, 0), 3);
    EXPECT_EQ(std::string(buf, 3), "bye");
    close(peer);

    EXPECT_EQ(SKENNOW_StopSkennow(pool), 0);
    // The pool is already stopped, so a second stop reports 1; the cleanup's own stop then meets
    // the same refusal.
    EXPECT_EQ(SKENNOW_StopSkennow(pool), 1);
}

}  // namespace
