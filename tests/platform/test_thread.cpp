#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>

#include "platform/sync.h"
#include "platform/thread.h"

namespace {
struct Guard {
    std::atomic<int>* unwound;
    ~Guard() { ++*unwound; }
};
}  // namespace

static DWORD kAnswer = 42;

TEST(Thread, ExitCodeAndWaitableHandle) {
    DWORD id = 0;
    HANDLE t = CreateThread(nullptr, 0, [](void* a) -> DWORD { return *static_cast<DWORD*>(a); },
                            &kAnswer, 0, &id);
    ASSERT_NE(t, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, 42u);
    EXPECT_TRUE(CloseHandle(t));
}

TEST(Thread, ForcedStopUnwindsAtAWaitAndRunsDestructors) {
    static std::atomic<int> unwound{0};
    static HANDLE never;
    never = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    unwound = 0;
    HANDLE t = CreateThread(nullptr, 0,
                            [](void*) -> DWORD {
                                Guard g{&unwound};
                                WaitForSingleObject(never, INFINITE);
                                return 7;
                            },
                            nullptr, 0, nullptr);
    ASSERT_NE(t, nullptr);
    Sleep(20);
    DWORD code = 0;
    GetExitCodeThread(t, &code);
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_TRUE(StopThreadForcibly(t, 2000));
    GetExitCodeThread(t, &code);
    EXPECT_EQ(code, 0xFFFFFFFFu);
    EXPECT_EQ(unwound.load(), 1);
    CloseHandle(t);
    CloseHandle(never);
}

TEST(Thread, HandleClosedWhileRunningDetaches) {
    static HANDLE go;
    static std::atomic<bool> finished{false};
    go = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    HANDLE t = CreateThread(nullptr, 0,
                            [](void*) -> DWORD {
                                WaitForSingleObject(go, 5000);
                                finished = true;
                                return 0;
                            },
                            nullptr, 0, nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(CloseHandle(t));
    SetEvent(go);
    for (int i = 0; i < 500 && !finished; ++i) Sleep(5);
    EXPECT_TRUE(finished.load());
    CloseHandle(go);
}

// A stop asked for while the body is busy between waits, where it cannot act,
// must not end the process when the body then returns on its own.
TEST(Thread, ForcedStopPendingWhenTheBodyReturnsLetsItEnd) {
    static std::atomic<bool> release{false};
    release = false;
    HANDLE t = CreateThread(nullptr, 0,
                            [](void*) -> DWORD {
                                while (!release.load()) {
                                }
                                return 5;
                            },
                            nullptr, 0, nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_FALSE(StopThreadForcibly(t, 0));
    release = true;
    ASSERT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, 5u);
    EXPECT_TRUE(CloseHandle(t));
}

TEST(Thread, ForcedStopActsOnlyAtTheLayersWaits) {
    static std::atomic<bool> go{false};
    static std::atomic<bool> pastDestructor{false};
    static int pipeFds[2];
    static HANDLE never;
    ASSERT_EQ(pipe(pipeFds), 0);
    never = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    HANDLE t = CreateThread(nullptr, 0,
                            [](void*) -> DWORD {
                                while (!go) {
                                }
                                {
                                    // write() is a cancellation point inside a destructor.
                                    struct Writer {
                                        ~Writer() {
                                            char c = 'x';
                                            ssize_t r = write(pipeFds[1], &c, 1);
                                            (void)r;
                                        }
                                    } w;
                                }
                                pastDestructor = true;
                                WaitForSingleObject(never, INFINITE);
                                return 5;
                            },
                            nullptr, 0, nullptr);
    ASSERT_NE(t, nullptr);
    // The body is busy: the stop stays pending and the thread goes on.
    EXPECT_FALSE(StopThreadForcibly(t, 50));
    go = true;
    EXPECT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
    EXPECT_TRUE(pastDestructor.load());
    DWORD code = 0;
    GetExitCodeThread(t, &code);
    EXPECT_EQ(code, 0xFFFFFFFFu) << "the stop acted at the wait";
    CloseHandle(t);
    CloseHandle(never);
    close(pipeFds[0]);
    close(pipeFds[1]);
}
