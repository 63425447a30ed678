// Live-view entry points without a network: the own and shared forms, the
// [CONFIG] stream override, requests refused without a session.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "core/Global.h"
#include "core/VessickIni.h"
#include "live/IRPTransmit.h"
#include "live/LiveApi.h"
#include "support/TempDir.h"

namespace {

// The view behind a handle the test holds open.
CHandleRef<CLiveView> View(LiveHandle* h) { return LookupHandle<CLiveView>(h); }

// Results are 0 for success and 1 for refusal. Channels run from 0 to 15: -1 and 16 are refused,
// 15 is accepted.
TEST(LiveApi, OpenChecksItsArgumentsAndFillsTheHandle) {
    LiveHandle* h = nullptr;
    EXPECT_EQ(1, LiveOpenRealPlay(nullptr, 0, 1, 0, 0, &h));
    EXPECT_EQ(1, LiveOpenRealPlay("D1", 0, 1, 0, 0, nullptr));
    EXPECT_EQ(1, LiveOpenRealPlay("D1", -1, 1, 0, 0, &h));
    EXPECT_EQ(1, LiveOpenRealPlay("D1", 16, 1, 0, 0, &h));
    EXPECT_EQ(1, LiveOpenRealPlayEx("D1", 16, 1, 0, 0, &h));
    // Still null after the refused opens, so none of them wrote a handle.
    EXPECT_EQ(nullptr, h);

    ASSERT_EQ(0, LiveOpenRealPlay("D1", 15, 1, 7, 0, &h));
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(0, View(h)->shared);
    EXPECT_EQ(15, View(h)->channel);
    ASSERT_NE(nullptr, View(h)->task);
    EXPECT_STREQ("D1", View(h)->task->GetDevIDNO());
    EXPECT_EQ(15, View(h)->task->GetChannel());
    // An own task speaks RTSP until the host picks the platform framing.
    EXPECT_EQ(kLiveTransportRtsp, View(h)->task->GetTransMode());
    EXPECT_EQ(0, LiveSetUseRtsp(h, 0));
    EXPECT_EQ(kLiveTransportConn, View(h)->task->GetTransMode());
    EXPECT_EQ(0, LiveSetUseRtsp(h, 1));
    EXPECT_EQ(kLiveTransportRtsp, View(h)->task->GetTransMode());

    // Decoder controls need a play handle; PTZ needs a session.
    EXPECT_EQ(1, LiveSetStreamMode(h, 1));
    EXPECT_EQ(1, LiveSetVolume(h, 3));
    EXPECT_EQ(1, LiveCaptureJPEG(h, "/tmp/never.jpg"));
    EXPECT_EQ(1, LiveDivBody(h, 0, 0));
    EXPECT_EQ(0, LiveAdjustedWndRect(h));
    EXPECT_EQ(1, LivePtzCtrl(h, 1, 2, 3));
    // The refused PTZ command was not queued for a later session either.
    EXPECT_EQ(0u, View(h)->task->PtzPending());
    EXPECT_EQ(1, LiveStopRealPlay(h));
    int seconds = 0, kb = 0;
    EXPECT_EQ(1, LiveGetRealFolwTotal(h, &seconds, &kb));
    // Unlike the flow totals, the IO time can be set and read back before any session exists.
    EXPECT_EQ(0, LiveSetRealIOTime(h, 1234));
    int io = 0;
    EXPECT_EQ(0, LiveGetRealIOTime(h, &io));
    EXPECT_EQ(1234, io);
    EXPECT_EQ(0, LiveCloseRealPlay(h));
}

// Handles a and b agree on device and type 0x101, so they hold one task with two references.
// Handle c asks for type 1, which is the low byte of 0x101, and still gets its own task. That
// makes two new table entries for three handles.
TEST(LiveApi, SharedHandlesShareOneTaskByDeviceAndFullStreamTypeUntilTheLastClose) {
    CSharedTaskTable<CIRPTransmit>& table = CGlobal::GetInstance()->SharedLiveTable();
    // The table belongs to the global instance, so sizes are compared with this starting value and
    // not with zero.
    const size_t before = table.Size();
    // A stream type beyond its low byte: the key keeps all of it.
    const int streamType = 0x101;
    LiveHandle *a = nullptr, *b = nullptr, *c = nullptr;
    ASSERT_EQ(0, LiveOpenRealPlayEx("SH1", 0, streamType, 0, 0, &a));
    ASSERT_EQ(0, LiveOpenRealPlayEx("SH1", 2, streamType, 0, 0, &b));
    ASSERT_EQ(0, LiveOpenRealPlayEx("SH1", 0, 1, 0, 0, &c));
    EXPECT_EQ(1, View(a)->shared);
    EXPECT_EQ(View(a)->task, View(b)->task);
    EXPECT_NE(View(a)->task, View(c)->task);
    EXPECT_EQ(2, View(a)->task->GetRefCount());
    EXPECT_EQ(kLiveSharedChannel, View(a)->task->GetChannel());
    // The requested channel stays with the view, because the shared task itself reports
    // kLiveSharedChannel.
    EXPECT_EQ(2, View(b)->channel);
    EXPECT_EQ(before + 2, table.Size());
    // A shared task stays with the platform framing.
    EXPECT_EQ(0, LiveSetUseRtsp(a, 1));
    EXPECT_EQ(kLiveTransportConn, View(a)->task->GetTransMode());

    // Kept as a raw pointer because handle a is about to close. It stays valid only while b holds
    // its reference, so it is not dereferenced after b closes.
    CIRPTransmit* shared = View(a)->task;
    EXPECT_EQ(0, LiveCloseRealPlay(a));
    EXPECT_EQ(shared, table.Find("SH1", streamType));
    EXPECT_EQ(1, shared->GetRefCount());
    EXPECT_EQ(0, LiveCloseRealPlay(b));
    EXPECT_EQ(nullptr, table.Find("SH1", streamType));
    EXPECT_EQ(0, LiveCloseRealPlay(c));
    EXPECT_EQ(before, table.Size());

    // An IDNO beyond the 31 characters a task keeps: the same task for the
    // same first 31, and the close still finds it.
    const std::string longId(40, 'L');
    ASSERT_EQ(0, LiveOpenRealPlayEx(longId.c_str(), 1, 1, 0, 0, &a));
    // Both names are cut to the same 31 letters: the 40 L's lose nine, and the other loses its X
    // at position 32.
    ASSERT_EQ(0, LiveOpenRealPlayEx((longId.substr(0, 31) + "X").c_str(), 1, 1, 0, 0, &b));
    EXPECT_EQ(View(a)->task, View(b)->task);
    EXPECT_EQ(0, LiveCloseRealPlay(a));
    EXPECT_EQ(0, LiveCloseRealPlay(b));
    // Had the close looked up the uncut 40-character name, the entry would have stayed and the
    // size would be before + 1.
    EXPECT_EQ(before, table.Size());
}

TEST(LiveApi, ConfigOverridesTheStreamTypeOfOwnTasksOnly) {
    TempDir dir;
    // The ini file is looked up beside this module path, so the test's own libvessick.ini in the
    // temporary directory is the one read.
    SetVessickModuleFile(dir.file("libvessick.so").c_str());
    struct Case {
        const char* ini;
        // want is the type of the own task; the shared one keeps requested. With the override
        // enabled but no type given, a request for 0 becomes 1, so 1 is the default.
        int requested, want;
    } cases[] = {
        {"", 0, 0},
        {"[CONFIG]\nRealPlayStreamEnable=0\nRealPlayStreamType=0\n", 1, 1},
        {"[CONFIG]\nRealPlayStreamEnable=1\nRealPlayStreamType=0\n", 1, 0},
        {"[CONFIG]\nRealPlayStreamEnable=1\n", 0, 1},
    };
    for (const Case& c : cases) {
        {
            // Truncation matters: the last case has no RealPlayStreamType line and must not
            // inherit the 0 written before it. The inner block closes the file, flushing it before
            // the opens read it.
            std::ofstream f(dir.file("libvessick.ini"), std::ios::binary | std::ios::trunc);
            f << c.ini;
        }
        LiveHandle *own = nullptr, *shared = nullptr;
        ASSERT_EQ(0, LiveOpenRealPlay("CF1", 0, c.requested, 0, 0, &own));
        ASSERT_EQ(0, LiveOpenRealPlayEx("CF1", 0, c.requested, 0, 0, &shared));
        EXPECT_EQ(c.want, View(own)->task->GetStreamType()) << c.ini;
        EXPECT_EQ(c.requested, View(shared)->task->GetStreamType()) << c.ini;
        EXPECT_EQ(0, LiveCloseRealPlay(own));
        EXPECT_EQ(0, LiveCloseRealPlay(shared));
    }
    // The module path outlives this test, so it is reset before the temporary directory goes away.
    SetVessickModuleFile(nullptr);
}

// Opened and having a decoder are separate states: with a null window the start succeeds and marks
// channel 3, the view's own, yet there is no play handle for LiveDivBody to use. Stopping the view
// clears the mark.
TEST(LiveApi, ViewWithoutWindowOpensNoDecoderButMarksTheChannel) {
    LiveHandle* h = nullptr;
    ASSERT_EQ(0, LiveOpenRealPlayEx("Q1", 3, 1, 0, 0, &h));
    EXPECT_EQ(0, LiveStartView(h, nullptr, 0));
    EXPECT_EQ(1, View(h)->task->Channel(3).IsOpened());
    EXPECT_FALSE(View(h)->task->Channel(3).HasDecoder());
    EXPECT_EQ(1, LiveDivBody(h, 0, 0));
    EXPECT_EQ(0, LiveStopView(h));
    EXPECT_EQ(0, View(h)->task->Channel(3).IsOpened());
    EXPECT_EQ(0, LiveCloseRealPlay(h));
}

}  // namespace
