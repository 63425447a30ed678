// Every exported entry point that takes a handle, as a host binding by name
// calls it: forged, closed, foreign, null and -1 handles give 1 and touch
// nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "platform/module.h"

namespace {

using Call = int (*)(void* fn, void* handle, int* out);

// One export as the table drives it. The pointer found by name has no type, so each row carries
// the code that knows its signature, and the flag says which handle family it belongs to.
struct Row {
    const char* name;
    // Casts fn back to the export's real signature, passes handle with the row's fixed arguments
    // and returns the export's result. The out pointer reaches only the rows whose argument list
    // uses v.
    Call call;
    bool task;  // a media task call (else live view)
};

// The lambda captures nothing, so it converts to the plain pointer Call. The args parameter is a
// whole parenthesised list in which h and v name the lambda's own parameters: (h, 5) with type int
// (*)(H, int) becomes reinterpret_cast<int (*)(H, int)>(f)(h, 5). Nothing checks that cast, so
// type has to match the export exactly. The (void)v keeps rows that ignore v free of an
// unused-parameter warning.
#define ROW(name, type, args, task) \
    { name, [](void* f, void* h, int* v) { (void)v; return reinterpret_cast<type>(f) args; }, task }

using H = void*;
using P = intptr_t;
// Gives the playback and download rows a readable, non-null buffer, so that a result of 1 is not
// owed to a null pointer.
const uint8_t kZeroFile[488] = {};
// The same for VESSICK_PBStartPlaybackEx, which takes a different block.
const uint8_t kZeroSet[5364] = {};
// Row order carries no meaning, but names must be distinct and their number has to agree with the
// count the test asserts. Where an export has int outputs the row passes v, so that a write by a
// refused call shows up.
const Row kRows[] = {
    ROW("VESSICK_CloseRealPlay", int (*)(H), (h), false),
    ROW("VESSICK_SetRealServer", int (*)(H, const char*, unsigned short, const char*), (h, "127.0.0.1", 1, "s"),
        false),
    ROW("VESSICK_SetRealParam", int (*)(H, int, int, int), (h, 1, 0, 0), false),
    ROW("VESSICK_SetUseRtsp", int (*)(H, int), (h, 0), false),
    ROW("VESSICK_SetRealMsgCallBack", int (*)(H, void*, void*), (h, nullptr, nullptr), false),
    ROW("VESSICK_SetRealDataCallBack", int (*)(H, void*, void*), (h, nullptr, nullptr), false),
    ROW("VESSICK_SetRealDataCallBackEx", int (*)(H, void*, void*), (h, nullptr, nullptr), false),
    ROW("VESSICK_SetRealDecCallBack", int (*)(H, void*, void*), (h, nullptr, nullptr), false),
    ROW("VESSICK_SetRealDisplayCallBack", int (*)(H, void*, void*), (h, nullptr, nullptr), false),
    ROW("VESSICK_SetRealDecUsrDataCallBack", int (*)(H, void*, void*), (h, nullptr, nullptr), false),
    ROW("VESSICK_StartRealPlay", int (*)(H, void*, int), (h, reinterpret_cast<void*>(0xA1), 0), false),
    ROW("VESSICK_StopRealPlay", int (*)(H), (h), false),
    ROW("VESSICK_StartView", int (*)(H, void*, int), (h, reinterpret_cast<void*>(0xA1), 0), false),
    ROW("VESSICK_StopView", int (*)(H), (h), false),
    ROW("VESSICK_SetStreamMode", int (*)(H, int), (h, 1), false),
    ROW("VESSICK_SetDelayTime", int (*)(H, int, int), (h, 1, 2), false),
    ROW("VESSICK_AdjustedWndRect", int (*)(H), (h), false),
    ROW("VESSICK_PlaySound", int (*)(H, int), (h, 1), false),
    ROW("VESSICK_RequireAudio", int (*)(H), (h), false),
    ROW("VESSICK_SetVolume", int (*)(H, int), (h, 3), false),
    ROW("VESSICK_CaptureBMP", int (*)(H, const char*), (h, "/tmp/never.bmp"), false),
    ROW("VESSICK_CaptureJPEG", int (*)(H, const char*), (h, "/tmp/never.jpg"), false),
    ROW("VESSICK_FlashWnd", int (*)(H), (h), false),
    ROW("VESSICK_GetDivPlay", int (*)(H, P, P), (h, 0, 0), false),
    ROW("VESSICK_GetDivRect", int (*)(H, P, P), (h, 0, 0), false),
    ROW("VESSICK_SetDivPlay", int (*)(H, P, P), (h, 0, 0), false),
    ROW("VESSICK_SetDivRect", int (*)(H, P, P), (h, 0, 0), false),
    ROW("VESSICK_SetDivHwnd", int (*)(H, P, P), (h, 0, 0), false),
    ROW("VESSICK_ShowOSDText", int (*)(H, P, P, P, P, P, P), (h, 1, 2, 3, 4, 5, 6), false),
    ROW("VESSICK_PtzCtrl", int (*)(H, int, int, int), (h, 1, 2, 3), false),
    ROW("VESSICK_SwitchStream", int (*)(H, int), (h, 1), false),
    ROW("VESSICK_GetFlowRate", int (*)(H, int*), (h, v), false),
    ROW("VESSICK_GetRealIOTime", int (*)(H, int*), (h, v), false),
    ROW("VESSICK_SetRealIOTime", int (*)(H, int), (h, 5), false),
    ROW("VESSICK_GetRealFolwTotal", int (*)(H, int*, int*), (h, v, v), false),
    ROW("VESSICK_GetIOTime", int (*)(H, int*), (h, v), true),
    ROW("VESSICK_SetIOTime", int (*)(H, int), (h, 5), true),
    ROW("VESSICK_GetFolwTotal", int (*)(H, int*, int*), (h, v, v), true),
    // Remote playback and the task bodies it shares.
    ROW("VESSICK_PBClosePlayback", int (*)(H), (h), true),
    ROW("VESSICK_RACloseRealAudio", int (*)(H), (h), true),
    ROW("VESSICK_SNCloseSnapshot", int (*)(H), (h), true),
    ROW("VESSICK_TBCloseTalkback", int (*)(H), (h), true),
    ROW("VESSICK_TBCloseTalkbackTran", int (*)(H), (h), true),
    ROW("VESSICK_PBSetRealServer", int (*)(H, const char*, int, const char*), (h, "127.0.0.1", 1, "s"), true),
    ROW("VESSICK_PBSetPlayMsgCallBack", int (*)(H, void*, void*), (h, nullptr, nullptr), true),
    ROW("VESSICK_RASetRAudioMsgCallBack", int (*)(H, void*, void*), (h, nullptr, nullptr), true),
    ROW("VESSICK_SNSetSnapMsgCB", int (*)(H, void*, void*), (h, nullptr, nullptr), true),
    ROW("VESSICK_TBSetTalkbackMsgCallBack", int (*)(H, void*, void*), (h, nullptr, nullptr), true),
    ROW("VESSICK_PBGetPlayMsg", int (*)(H, int*), (h, v), true),
    ROW("VESSICK_PBSetFrameDataCallBack", int (*)(H, void*, void*), (h, nullptr, nullptr), true),
    ROW("VESSICK_PBSetRealDecCallBack", int (*)(H, void*, void*), (h, nullptr, nullptr), true),
    ROW("VESSICK_PBSetServerMulti", int (*)(H, int), (h, 1), true),
    ROW("VESSICK_PBStartPlayback", int (*)(H, const void*, int, int, int, int, void*, int),
        (h, kZeroFile, 0, 0, 0, 0, nullptr, 0), true),
    ROW("VESSICK_PBStopPlayback", int (*)(H), (h), true),
    ROW("VESSICK_PBGetFlowRate", int (*)(H, int*), (h, v), true),
    ROW("VESSICK_PBSetGPSInfoCallBack", int (*)(H, void*, void*), (h, nullptr, nullptr), true),
    ROW("VESSICK_PBStartPlaybackMul", int (*)(H, const void*, int, int, int, int, void*, int),
        (h, kZeroFile, 3, 0, 0, 0, nullptr, 0), true),
    ROW("VESSICK_PBStartPlaybackEx", int (*)(H, const void*, void*, int), (h, kZeroSet, nullptr, 0), true),
    ROW("VESSICK_PBStartDown", int (*)(H, const void*, int, int, int, int, const char*, int),
        (h, kZeroFile, 0, 0, 0, 0, "/tmp/refused.rec", 0), true),
    ROW("VESSICK_PBStartDownW", int (*)(H, const void*, int, int, int, int, const char16_t*, int),
        (h, kZeroFile, 0, 0, 0, 0, u"/tmp/refused.rec", 0), true),
    ROW("VESSICK_PBStopDown", int (*)(H), (h), true),
    ROW("VESSICK_PBPause", int (*)(H, int), (h, 1), true),
    ROW("VESSICK_PBSetPlayRate", int (*)(H, int), (h, 1), true),
    ROW("VESSICK_PBSetPlayIFrame", int (*)(H, int), (h, 1), true),
    ROW("VESSICK_PBSetPlayBackIFrame", int (*)(H, int), (h, 1), true),
    ROW("VESSICK_PBSetPlayTime", int (*)(H, int), (h, 1), true),
    ROW("VESSICK_PBGetPlayTime", int (*)(H, int*), (h, v), true),
    ROW("VESSICK_PBGetDownTime", int (*)(H, int*), (h, v), true),
    ROW("VESSICK_PBPlaySound", int (*)(H, int), (h, 1), true),
    ROW("VESSICK_PBPlaySoundEx", int (*)(H, int, int), (h, 0, 1), true),
    ROW("VESSICK_PBSetVolume", int (*)(H, int), (h, 1), true),
    ROW("VESSICK_PBAdjustedWndRect", int (*)(H), (h), true),
    ROW("VESSICK_PBCaptureBMP", int (*)(H, const char*), (h, "/tmp/refused.bmp"), true),
    ROW("VESSICK_PBCaptureBMPEx", int (*)(H, int, const char*), (h, 0, "/tmp/refused.bmp"), true),
    ROW("VESSICK_PBPlayOneFrame", int (*)(H, int, int), (h, 1, 2), true),
    ROW("VESSICK_PBStartPlayRecord", int (*)(H, int, const char*), (h, 0, "/tmp/refused.rec"), true),
    ROW("VESSICK_PBStopPlayRecord", int (*)(H, int), (h, 0), true),
    ROW("VESSICK_PBIsPlayRecord", int (*)(H, int), (h, 0), true),
};
#undef ROW

// Binds the exports by name from the loaded library and pairs initialise with uninitialise around
// each test.
class HandleExports : public ::testing::Test {
protected:
    // A failed fatal assertion here skips the test body, but gtest still runs TearDown, which is
    // why the members start as null and the module is checked before it is freed.
    void SetUp() override {
        m_module = LoadLibraryA(VESSICK_LIBRARY_FILE);
        ASSERT_NE(m_module, nullptr);
        auto init = reinterpret_cast<int (*)(int, unsigned, unsigned, unsigned)>(Fn("VESSICK_Initialize"));
        ASSERT_NE(init, nullptr);
        ASSERT_EQ(0, init(0, 128, 2000, 2));
        m_open = reinterpret_cast<OpenFn>(Fn("VESSICK_OpenRealPlay"));
        m_close = reinterpret_cast<int (*)(H)>(Fn("VESSICK_CloseRealPlay"));
        ASSERT_TRUE(m_open && m_close);
    }
    // VESSICK_UnInitialize is code inside the module, so it has to run before FreeLibrary unmaps
    // it.
    void TearDown() override {
        if (auto uninit = reinterpret_cast<int (*)()>(Fn("VESSICK_UnInitialize"))) uninit();
        if (m_module) FreeLibrary(m_module);
    }
    // Callers cast the result to the exact signature and check it for null before calling through
    // it.
    void* Fn(const char* name) { return GetProcAddress(m_module, name); }
    // EXPECT is used because gtest's fatal assertions only compile in functions returning void.
    // After a failed open the returned handle may still be null, so the caller checks what it
    // relies on.
    H Open(const char* device) {
        H h = nullptr;
        EXPECT_EQ(0, m_open(device, 0, 1, 0, 0, &h));
        return h;
    }

    using OpenFn = int (*)(const char*, int, int, int, int, H*);
    HMODULE m_module = nullptr;
    OpenFn m_open = nullptr;
    int (*m_close)(H) = nullptr;
};

TEST_F(HandleExports, EveryHandleTakingEntryPointRefusesWhatNamesNoOpenObjectOfItsFamily) {
    // A set drops repeats: if one row's name were pasted over another's, 78 rows would yield 77
    // names and the assertion would fail. Misspelled names are caught later, when the lookup
    // returns null.
    std::set<std::string> names;
    for (const Row& r : kRows) names.insert(r.name);
    ASSERT_EQ(78u, names.size());  // 35 live-view entry points and 43 task calls

    // Closed before the second open on purpose. If the library handed the same value out again,
    // closed would equal live, and rows such as VESSICK_SetRealIOTime would accept it and return 0
    // instead of 1.
    const H closed = Open("E1");
    ASSERT_EQ(0, m_close(closed));
    const H live = Open("E2");
    ASSERT_NE(nullptr, live);
    // What a host sees is no address of the library's.
    EXPECT_GE(reinterpret_cast<uintptr_t>(live), uintptr_t{1} << 62);

    // Null, all bits set, two small made-up values and one that was valid until its close.
    const H refused[] = {nullptr, reinterpret_cast<H>(intptr_t{-1}), reinterpret_cast<H>(1),
                         reinterpret_cast<H>(0x1000), closed};
    for (const Row& r : kRows) {
        void* fn = Fn(r.name);
        // Fatal, because the row would otherwise call through a null pointer.
        ASSERT_NE(fn, nullptr) << r.name;
        for (H h : refused) {
            // 77 is a marker that has to survive the call. VESSICK_GetRealFolwTotal and
            // VESSICK_GetFolwTotal get the same address for both outputs, so a write to either one
            // is noticed.
            int value = 77;
            EXPECT_EQ(1, r.call(fn, h, &value)) << r.name << " " << h;
            EXPECT_EQ(77, value) << r.name;
        }
        // A live-view handle is no task handle.
        if (r.task) {
            int value = 77;
            // Here the handle is valid but of the wrong family. Live-view rows are not run with
            // it, since VESSICK_CloseRealPlay among them would close it before the checks below.
            EXPECT_EQ(1, r.call(fn, live, &value)) << r.name;
            EXPECT_EQ(77, value) << r.name;
        }
    }
    // The live handle itself is still good, and closes once.
    int io = 0;
    auto setIO = reinterpret_cast<int (*)(H, int)>(Fn("VESSICK_SetRealIOTime"));
    auto getIO = reinterpret_cast<int (*)(H, int*)>(Fn("VESSICK_GetRealIOTime"));
    // 31 differs from the 5 that the table passes to both IO time setters, so reading 31 back
    // shows this call's value was stored.
    EXPECT_EQ(0, setIO(live, 31));
    EXPECT_EQ(0, getIO(live, &io));
    EXPECT_EQ(31, io);
    EXPECT_EQ(0, m_close(live));
    // The first close ends the handle for good: a second close and a later read are both refused.
    EXPECT_EQ(1, m_close(live));
    EXPECT_EQ(1, getIO(live, &io));
}

}  // namespace
