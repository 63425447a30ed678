/*
 * Checks the single device-change callback slot behind GetDirDev: registering replaces the
 * previous callback, a null one switches reports off, and a registration waits until a running
 * callback has returned. The object is shared by the process, so each test deletes it when done.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "dirsvr/DirDev.h"
#include "platform/sync.h"
#include "platform/thread.h"

namespace {

struct Calls {
    std::vector<int> values;
    static void Record(int v, void* u) { static_cast<Calls*>(u)->values.push_back(v); }
};

TEST(CIDirDev, RegisterReplaceAndSwitchOff) {
    DeleteDirDev();
    GetDirDev()->OnDeviceChange(0);  // nothing registered: no call, no crash
    Calls a, b;
    EXPECT_EQ(0, DEVDeviceChangeCB(&a, &Calls::Record));
    EXPECT_EQ(GetDirDev(), GetDirDev());
    GetDirDev()->OnDeviceChange(0);
    GetDirDev()->OnDeviceChange(0);
    EXPECT_EQ((std::vector<int>{0, 0}), a.values);
    EXPECT_EQ(0, DEVDeviceChangeCB(&b, &Calls::Record));
    GetDirDev()->OnDeviceChange(0);
    // The first receiver stays at its two earlier reports; only the replacement hears the third
    // change.
    EXPECT_EQ(2u, a.values.size());
    EXPECT_EQ((std::vector<int>{0}), b.values);
    EXPECT_EQ(0, DEVDeviceChangeCB(&b, nullptr));
    GetDirDev()->OnDeviceChange(0);
    EXPECT_EQ(1u, b.values.size());
    DeleteDirDev();
}

HANDLE g_release;
// Set from the login thread and polled by the test, so it has to be atomic.
std::atomic<bool> g_inside{false};
void Blocking(int, void*) {
    g_inside = true;
    // The time limit lets the thread finish even if the event is never set.
    WaitForSingleObject(g_release, 10000);
}

TEST(CIDirDev, RegistrationWaitsForARunningCallback) {
    g_release = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    DEVDeviceChangeCB(nullptr, &Blocking);
    std::thread login([] { GetDirDev()->OnDeviceChange(0); });
    while (!g_inside) std::this_thread::yield();
    std::atomic<bool> replaced{false};
    std::thread host([&] {
        DEVDeviceChangeCB(nullptr, nullptr);
        replaced = true;
    });
    // Gives the host thread time to reach the registration and, if it did not wait, to finish it
    // wrongly.
    Sleep(100);
    EXPECT_FALSE(replaced);  // still inside the callback
    SetEvent(g_release);
    login.join();
    host.join();
    EXPECT_TRUE(replaced);
    CloseHandle(g_release);
    DeleteDirDev();
}

}  // namespace
