// Live-view and task handles through the handle table: forged, closed and
// foreign handles are refused by every body, and a close racing calls on
// other threads frees the view only after the last of them.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "core/GlobalApi.h"
#include "live/IRPTransmit.h"
#include "live/LiveApi.h"
#include "task/IOBase.h"
#include "task/TaskApi.h"

namespace {

// Exercises the handle checks behind the live and task calls. One test runs two lists of wrapped
// calls against handles that were never issued, are already closed or belong to the other family,
// then shows that the two good handles kept working. The other opens a view, lets four threads
// call on it while the main thread closes it, and repeats that for a thousand rounds. Both run in
// a fixture that initialises the library before the test and releases it afterwards.
const HWND kWindow = reinterpret_cast<HWND>(0xA1);

// A media task of a family that hands its task out, as the playback and
// listen families do.
class HandedTask : public CIOBase {
public:
    // Stop is called while the object is still a HandedTask; once the base destructor runs,
    // virtual calls no longer reach this class.
    ~HandedTask() override { Stop(); }
};

// Every live-view body that takes a handle; `value` catches out-parameters.
std::vector<std::function<int(LiveHandle*)>> LiveCalls(int* value) {
    // The other arguments are fixed, so the handle alone varies. A failure prints the position in
    // this list, and the size check in the test has to follow when an entry is added.
    return {
        [](LiveHandle* h) { return LiveCloseRealPlay(h); },
        [](LiveHandle* h) { return LiveSetRealServer(h, "127.0.0.1", 1, "s"); },
        [](LiveHandle* h) { return LiveSetRealParam(h, 1, 0, 0); },
        [](LiveHandle* h) { return LiveSetUseRtsp(h, 0); },
        [](LiveHandle* h) { return LiveSetRealMsgCallBack(h, nullptr, nullptr); },
        [](LiveHandle* h) { return LiveSetRealDataCallBack(h, nullptr, nullptr); },
        [](LiveHandle* h) { return LiveSetRealDataCallBackEx(h, nullptr, nullptr); },
        [](LiveHandle* h) { return LiveSetRealDecCallBack(h, nullptr, nullptr); },
        [](LiveHandle* h) { return LiveSetRealDisplayCallBack(h, nullptr, nullptr); },
        [](LiveHandle* h) { return LiveSetRealDecUsrDataCallBack(h, nullptr, nullptr); },
        [](LiveHandle* h) { return LiveStartRealPlay(h, kWindow, 0); },
        [](LiveHandle* h) { return LiveStopRealPlay(h); },
        [](LiveHandle* h) { return LiveStartView(h, kWindow, 0); },
        [](LiveHandle* h) { return LiveStopView(h); },
        [](LiveHandle* h) { return LiveSetStreamMode(h, 1); },
        [](LiveHandle* h) { return LiveSetDelayTime(h, 1, 2); },
        [](LiveHandle* h) { return LiveAdjustedWndRect(h); },
        [](LiveHandle* h) { return LivePlaySound(h, 1); },
        [](LiveHandle* h) { return LiveRequireAudio(h); },
        [](LiveHandle* h) { return LiveSetVolume(h, 3); },
        [](LiveHandle* h) { return LiveCaptureBMP(h, "/tmp/never.bmp"); },
        [](LiveHandle* h) { return LiveCaptureJPEG(h, "/tmp/never.jpg"); },
        [](LiveHandle* h) { return LiveFlashWnd(h); },
        [](LiveHandle* h) { return LiveDivBody(h, 0, 0); },
        [](LiveHandle* h) { return LiveShowOSDText(h, 1, 2, 3, 4, 5, 6); },
        [](LiveHandle* h) { return LivePtzCtrl(h, 1, 2, 3); },
        [](LiveHandle* h) { return LiveSwitchStream(h, 1); },
        [value](LiveHandle* h) { return LiveGetFlowRate(h, value); },
        [value](LiveHandle* h) { return LiveGetRealIOTime(h, value); },
        [](LiveHandle* h) { return LiveSetRealIOTime(h, 5); },
        [value](LiveHandle* h) { return LiveGetRealFolwTotal(h, value, value); },
    };
}

// Takes void* rather than LiveHandle*, so a live handle can be passed in as the foreign one.
std::vector<std::function<int(void*)>> TaskCalls(int* value) {
    return {
        [value](void* h) { return TaskGetIOTime(h, value); },
        [](void* h) { return TaskSetIOTime(h, 9); },
        [value](void* h) { return TaskGetFolwTotal(h, value, value); },
    };
}

class LiveHandles : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, but TearDown still runs.
    void SetUp() override { ASSERT_EQ(0, GlobalInitialize(0, 128, 2000, 2)); }
    void TearDown() override { GlobalUnInitialize(); }
};

TEST_F(LiveHandles, ForgedClosedAndForeignHandlesAreRefusedByEveryBody) {
    // Opened and closed again, so this value was once a real handle, unlike the made-up numbers
    // below.
    LiveHandle* closed = nullptr;
    ASSERT_EQ(0, LiveOpenRealPlay("H1", 0, 1, 0, 0, &closed));
    ASSERT_EQ(0, LiveCloseRealPlay(closed));
    // The test never deletes the task itself; it gives it up through CloseHandleOf at the end.
    void* task = RegisterHandle(new HandedTask);
    ASSERT_NE(nullptr, task);
    LiveHandle* live = nullptr;
    ASSERT_EQ(0, LiveOpenRealPlay("H2", 1, 1, 0, 0, &live));

    // A marker value: a refused call that still wrote its result would change it.
    int value = 77;
    // The last entry is open and registered but of the other family. The cast compiles whatever it
    // points to, so only a check at run time can refuse it.
    LiveHandle* const refused[] = {nullptr,
                                   reinterpret_cast<LiveHandle*>(intptr_t{-1}),
                                   reinterpret_cast<LiveHandle*>(1),
                                   reinterpret_cast<LiveHandle*>(0x1000),
                                   closed,
                                   static_cast<LiveHandle*>(task)};
    const auto liveCalls = LiveCalls(&value);
    ASSERT_EQ(31u, liveCalls.size());  // plus the four sharing LiveDivBody: 35 exports
    // 6 handles times 31 calls; 1 is the refusal code.
    for (LiveHandle* h : refused)
        for (size_t i = 0; i < liveCalls.size(); ++i) EXPECT_EQ(1, liveCalls[i](h)) << i << " " << h;
    // Here the roles are swapped: the live view, still open, is the foreign handle and the task is
    // left out.
    const void* refusedByTasks[] = {nullptr, reinterpret_cast<void*>(intptr_t{-1}), reinterpret_cast<void*>(1),
                                    reinterpret_cast<void*>(0x1000), closed, live};
    for (const void* h : refusedByTasks)
        for (auto& call : TaskCalls(&value)) EXPECT_EQ(1, call(const_cast<void*>(h))) << h;
    EXPECT_EQ(77, value);  // no out-parameter written

    // The handles of the right family still work.
    EXPECT_EQ(0, TaskSetIOTime(task, 1234));
    EXPECT_EQ(0, TaskGetIOTime(task, &value));
    EXPECT_EQ(1234, value);
    EXPECT_EQ(1, TaskGetFolwTotal(task, &value, &value));  // no session
    // The task calls above tried to set 9 through this handle and were refused; the live call
    // accepts it.
    EXPECT_EQ(0, LiveSetRealIOTime(live, 55));
    EXPECT_EQ(0, LiveGetRealIOTime(live, &value));
    EXPECT_EQ(55, value);

    EXPECT_EQ(0, LiveCloseRealPlay(live));
    EXPECT_EQ(1, LiveCloseRealPlay(live));  // a second close
    EXPECT_TRUE(CloseHandleOf<CIOBase>(task));
}

TEST_F(LiveHandles, ClosingWhileFourThreadsCallFreesTheViewOnlyAfterTheirCalls) {
    std::atomic<long> live{0}, refused{0};
    for (int round = 0; round < 1000; ++round) {
        LiveHandle* h = nullptr;
        // The remainder keeps the channel between 0 and kLiveChannels - 1 however many rounds run.
        ASSERT_EQ(0, LiveOpenRealPlay("RACE", round % kLiveChannels, 1, 0, 0, &h));
        ASSERT_EQ(0, LiveStartView(h, kWindow, 0));  // a decoder: the volume call succeeds
        // 7 differs from the -1 the callers start with, so a value that was read can be told from
        // one left alone.
        ASSERT_EQ(0, LiveSetRealIOTime(h, 7));
        std::atomic<int> ready{0};
        // The threads capture this round's locals by reference, which holds because they are
        // joined before the round ends.
        std::vector<std::thread> callers;
        for (int t = 0; t < 4; ++t)
            callers.emplace_back([&] {
                ++ready;
                bool closed = false;
                // Ends after 400 passes, or after three further passes once a refusal was seen:
                // refused in pass 10, it checks passes 11 to 13 and stops.
                for (int i = 0, after = 0; i < 400 && after < 3; ++i) {
                    int io = -1;
                    const int r1 = LiveGetRealIOTime(h, &io);
                    const int r2 = LivePtzCtrl(h, 1, 2, 3);  // no session: 1 open or closed
                    const int r3 = LiveSetVolume(h, 50);
                    // The close may fall between two calls of one pass, so r1 can be 0 while r3 is
                    // already 1.
                    EXPECT_TRUE(r1 == 0 || r1 == 1);
                    EXPECT_EQ(1, r2);
                    EXPECT_TRUE(r3 == 0 || r3 == 1);
                    // A successful read must deliver 7, and a refused one must leave the -1
                    // untouched.
                    EXPECT_EQ(r1 == 0 ? 7 : -1, io);
                    // Once the id is gone no call finds it again.
                    if (closed) {
                        EXPECT_EQ(1, r1);
                        EXPECT_EQ(1, r3);
                        ++after;
                    }
                    // Set after the check above, so the strict expectations start with the next
                    // pass.
                    if (r1 == 1) closed = true;
                    (r1 == 0 ? live : refused)++;
                }
            });
        while (ready.load() < 4) std::this_thread::yield();
        // Issued only when all four threads are running, so that it can overlap their calls.
        EXPECT_EQ(0, LiveCloseRealPlay(h));
        for (std::thread& t : callers) t.join();
        EXPECT_EQ(1, LiveGetRealIOTime(h, nullptr));
    }
    // Calls met open views and closed ones.
    EXPECT_GT(live.load(), 0);
    EXPECT_GT(refused.load(), 0);
    // Each round closed the one handle it opened, so anything counted here would be an entry left
    // behind.
    EXPECT_EQ(0u, OpenHandleCount());
}

}  // namespace
