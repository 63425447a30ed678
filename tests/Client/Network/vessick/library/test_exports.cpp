// Export names of libvessick.so, plain and in their Windows forms, as a host
// binding by name sees them.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/ExportAliases.h"
#include "platform/module.h"

namespace {
// Every Windows form the library answers to, with the plain name behind it.
const ExportAlias kDecorated[] = {
    {"_VESSICK_PBStartPlaybackEx@16", "VESSICK_PBStartPlaybackEx"},
    {"_VESSICK_PBSetPlayRate@8", "VESSICK_PBSetPlayRate"},
    {"_VESSICK_PBPlaySoundEx@12", "VESSICK_PBPlaySoundEx"},
    {"_VESSICK_PBCaptureBMPEx@12", "VESSICK_PBCaptureBMPEx"},
    {"_VESSICK_PBPlayOneFrame@12", "VESSICK_PBPlayOneFrame"},
    {"_VESSICK_PBStartPlayRecord@12", "VESSICK_PBStartPlayRecord"},
    {"_VESSICK_PBStopPlayRecord@8", "VESSICK_PBStopPlayRecord"},
    {"_VESSICK_PBIsPlayRecord@8", "VESSICK_PBIsPlayRecord"},
    {"_VESSICK_SFStartSearchFileMoreEx@8", "VESSICK_SFStartSearchFileMoreEx"},
    {"_VESSICK_SFStartSearchAlarmFile@24", "VESSICK_SFStartSearchAlarmFile"},
    {"_VESSICK_SFSetSearchParam@8", "VESSICK_SFSetSearchParam"},
    {"?VESSICK_SNSetSnapshotTimerInterval@@YGHI@Z", "VESSICK_SNSetSnapshotTimerInterval"},
};

// Plain names of the entry points the library has so far.
const char* const kPlain[] = {
    "VESSICK_Initialize", "VESSICK_UnInitialize", "VESSICK_GetDecHandle",
    "VESSICK_SetSession", "VESSICK_SetDirSvr",    "VESSICK_SetAudioGain",
    "VESSICK_GetIOTime",  "VESSICK_SetIOTime",    "VESSICK_GetFolwTotal",
    // Live view.
    "VESSICK_OpenRealPlay",
    "VESSICK_OpenRealPlayEx",
    "VESSICK_CloseRealPlay",
    "VESSICK_SetRealServer",
    "VESSICK_SetRealParam",
    "VESSICK_SetUseRtsp",
    "VESSICK_SetRealMsgCallBack",
    "VESSICK_SetRealDataCallBack",
    "VESSICK_SetRealDataCallBackEx",
    "VESSICK_SetRealDecCallBack",
    "VESSICK_SetRealDisplayCallBack",
    "VESSICK_SetRealDecUsrDataCallBack",
    "VESSICK_StartRealPlay",
    "VESSICK_StopRealPlay",
    "VESSICK_StartView",
    "VESSICK_StopView",
    "VESSICK_SetStreamMode",
    "VESSICK_SetDelayTime",
    "VESSICK_AdjustedWndRect",
    "VESSICK_PlaySound",
    "VESSICK_RequireAudio",
    "VESSICK_SetVolume",
    "VESSICK_CaptureBMP",
    "VESSICK_CaptureJPEG",
    "VESSICK_FlashWnd",
    "VESSICK_GetDivPlay",
    "VESSICK_GetDivRect",
    "VESSICK_SetDivPlay",
    "VESSICK_SetDivRect",
    "VESSICK_SetDivHwnd",
    "VESSICK_ShowOSDText",
    "VESSICK_PtzCtrl",
    "VESSICK_SwitchStream",
    "VESSICK_GetFlowRate",
    "VESSICK_GetRealIOTime",
    "VESSICK_SetRealIOTime",
    "VESSICK_GetRealFolwTotal",
    // Listen, talkback and broadcast.
    "VESSICK_RAOpenRealAudio",
    "VESSICK_RASetRealServer",
    "VESSICK_BCSetRealServer",
    "VESSICK_QTSetRealServer",
    "VESSICK_SNSetRealServer",
    "VESSICK_TBSetRealServer",
    "VESSICK_RASetAudioDelay",
    "VESSICK_RAStartRealAudio",
    "VESSICK_RAStopRealAudio",
    "VESSICK_RAPlaySound",
    "VESSICK_RASetVolume",
    "VESSICK_RASetGain",
    "VESSICK_TBOpenTalkback",
    "VESSICK_TBOpenTalkbackTran",
    "VESSICK_TBSetAudioType",
    "VESSICK_TBSetAudioDelay",
    "VESSICK_TBSetEchoCancellation",
    "VESSICK_TBStartTalkback",
    "VESSICK_BCStartBroadcast",
    "VESSICK_TBStopTalkback",
    "VESSICK_BCStopBroadcast",
    "VESSICK_TBPlaySound",
    "VESSICK_TBSetVolume",
    "VESSICK_TBSetGain",
    "VESSICK_TBSetAudioDataCB",
    "VESSICK_TBInputAudioData",
    "VESSICK_BCOpenBroadcast",
    "VESSICK_BCSetBroadcastMsgCallBack",
    "VESSICK_BCAddDevice",
    "VESSICK_BCDelDevice",
    "VESSICK_BCCloseBroadcast",
    // Record-file search.
    "VESSICK_SFOpenSrchFile",
    "VESSICK_SFSetRealServer",
    "VESSICK_SFSetSearchMsgCB",
    "VESSICK_SFGetSearchMsg",
    "VESSICK_SFSetSearchFileCB",
    "VESSICK_SFStartSearchFile",
    "VESSICK_SFStartSearchFileEx",
    "VESSICK_SFStartSearchFileMoreEx",
    "VESSICK_SFStartSearchAlarmFile",
    "VESSICK_SFSetSearchParam",
    "VESSICK_SFSetSearchLabel",
    "VESSICK_SFSetSearchCompanyID",
    "VESSICK_SFStopSearchFile",
    "VESSICK_SFCloseSearchFile",
    // Remote playback, and the task bodies it shares with the other families.
    "VESSICK_PBOpenPlayBack",
    "VESSICK_PBClosePlayback",
    "VESSICK_RACloseRealAudio",
    "VESSICK_SNCloseSnapshot",
    "VESSICK_TBCloseTalkback",
    "VESSICK_TBCloseTalkbackTran",
    "VESSICK_PBSetRealServer",
    "VESSICK_PBSetPlayMsgCallBack",
    "VESSICK_RASetRAudioMsgCallBack",
    "VESSICK_SNSetSnapMsgCB",
    "VESSICK_TBSetTalkbackMsgCallBack",
    "VESSICK_PBGetPlayMsg",
    "VESSICK_PBSetFrameDataCallBack",
    "VESSICK_PBSetRealDecCallBack",
    "VESSICK_PBSetServerMulti",
    "VESSICK_PBStartPlayback",
    "VESSICK_PBStopPlayback",
    "VESSICK_PBGetFlowRate",
    "VESSICK_PBSetGPSInfoCallBack",
    "VESSICK_PBStartPlaybackMul",
    "VESSICK_PBStartPlaybackEx",
    "VESSICK_PBStartDown",
    "VESSICK_PBStartDownW",
    "VESSICK_PBStopDown",
    "VESSICK_PBPause",
    "VESSICK_PBSetPlayRate",
    "VESSICK_PBSetPlayIFrame",
    "VESSICK_PBSetPlayBackIFrame",
    "VESSICK_PBSetPlayTime",
    "VESSICK_PBGetPlayTime",
    "VESSICK_PBGetDownTime",
    "VESSICK_PBPlaySound",
    "VESSICK_PBPlaySoundEx",
    "VESSICK_PBSetVolume",
    "VESSICK_PBAdjustedWndRect",
    "VESSICK_PBCaptureBMP",
    "VESSICK_PBCaptureBMPEx",
    "VESSICK_PBPlayOneFrame",
    "VESSICK_PBStartPlayRecord",
    "VESSICK_PBStopPlayRecord",
    "VESSICK_PBIsPlayRecord",
    // Snapshots and timed snapshots.
    "VESSICK_SNOpenSnapshot",
    "VESSICK_SNOpenSnapshotEx",
    "VESSICK_SNSetSnapDataCB",
    "VESSICK_SNStartSnapshot",
    "VESSICK_SNStopSnapshot",
    "VESSICK_SNOpenSnapshotTimer",
    "VESSICK_SNSetSnapshotTimerInterval",
    "VESSICK_SNSetSnapshotTimerDataCB",
    "VESSICK_SNSetSnapshotDev",
    "VESSICK_SNStopSnapshotTimer",
    // Transparent queries and port.
    "VESSICK_QTOpenQueryTransparent",
    "VESSICK_QTSetQueryTransparentMsgCB",
    "VESSICK_QTSetQueryTransparentDataCB",
    "VESSICK_QTStartQueryTransparent",
    "VESSICK_QTStartQueryTransparentEX",
    "VESSICK_QTStopQueryTransparent",
    "VESSICK_QTCloseQueryTransparent",
    "VESSICK_QTStartQueryTransparentMgr",
    "VESSICK_QTStopQueryTransparentMgr",
    "VESSICK_TPOpenTransparentPort",
    "VESSICK_TPSetTranPortMsgCB",
    "VESSICK_TPSetTranPortDataCB",
    "VESSICK_TPStartTran",
    "VESSICK_TPSendTranPort",
    "VESSICK_TPStopTran",
    "VESSICK_TPCloseTransparentPort",
};

// Loads the library once and shares the handle between the tests of this suite. They also share
// whatever state the library keeps, so a test has to close its handles and stop what it started
// before it ends.
class LoadedLibrary : public ::testing::Test {
protected:
    // A failed load is not reported here but leaves s_module null, which is why the tests below
    // assert on it before they look up a name.
    static void SetUpTestSuite() { s_module = LoadLibraryA(VESSICK_LIBRARY_FILE); }
    static void TearDownTestSuite() {
        // The load may have failed, so the handle is checked before it is freed, and then cleared
        // so that no stale handle remains.
        if (s_module) FreeLibrary(s_module);
        s_module = nullptr;
    }
    static HMODULE s_module;
};
HMODULE LoadedLibrary::s_module = nullptr;
}  // namespace

// Checks the table itself, without loading the library, so a wrong entry shows up here apart from
// any lookup trouble.
TEST(ExportAliases, TableHoldsEveryWindowsForm) {
    size_t count = 0;
    const ExportAlias* table = VessickExportAliases(&count);
    ASSERT_NE(table, nullptr);
    // Sets make the order of the table irrelevant, and comparing pairs catches a Windows form that
    // points to the wrong plain name.
    std::set<std::pair<std::string, std::string>> have, want;
    for (size_t i = 0; i < count; ++i) have.insert({table[i].windowsName, table[i].plainName});
    for (const ExportAlias& a : kDecorated) want.insert({a.windowsName, a.plainName});
    // A set merges equal entries, so a row listed twice would go unnoticed in the comparison
    // below; the count shows it.
    EXPECT_EQ(count, sizeof kDecorated / sizeof kDecorated[0]);
    EXPECT_EQ(have, want);
}

TEST_F(LoadedLibrary, PlainNamesResolve) {
    ASSERT_NE(s_module, nullptr);
    // EXPECT instead of ASSERT, so one run lists all missing names and not just the first.
    for (const char* name : kPlain) EXPECT_NE(GetProcAddress(s_module, name), nullptr) << name;
    // Nothing of the core leaks out.
    EXPECT_EQ(GetProcAddress(s_module, "_Z16GlobalInitializeijjj"), nullptr);
    // Unknown names have to give null, plain or decorated, because a host uses that answer to tell
    // whether an entry point exists.
    EXPECT_EQ(GetProcAddress(s_module, "VESSICK_NoSuchCall"), nullptr);
    EXPECT_EQ(GetProcAddress(s_module, "_VESSICK_NoSuchCall@4"), nullptr);
}

TEST_F(LoadedLibrary, PlaybackWindowsFormsResolve) {
    ASSERT_NE(s_module, nullptr);
    for (const ExportAlias& a : kDecorated) {
        // rfind with position 0 tests for a prefix. That leaves the eight playback forms; the
        // search and snapshot forms are covered by the test below.
        if (std::string(a.windowsName).rfind("_VESSICK_PB", 0) != 0) continue;
        EXPECT_NE(GetProcAddress(s_module, a.windowsName), nullptr) << a.windowsName;
    }
}

TEST_F(LoadedLibrary, DecoratedFormsResolveToTheirBodies) {
    ASSERT_NE(s_module, nullptr);
    for (const ExportAlias& a : kDecorated) {
        // A form is compared only when its plain name resolves; a missing plain name is reported
        // by PlainNamesResolve. Equal addresses mean that a host gets the same function whichever
        // spelling it binds.
        void* plain = GetProcAddress(s_module, a.plainName);
        // The forms of entry points the library has resolve to the same body.
        if (plain) {
            EXPECT_EQ(GetProcAddress(s_module, a.windowsName), plain) << a.windowsName;
        }
    }
}

TEST_F(LoadedLibrary, StartAndStopThroughTheExports) {
    ASSERT_NE(s_module, nullptr);
    // GetProcAddress returns an address without a type, so these signatures have to match the
    // library's own by hand. The compiler cannot notice a wrong one; the call would then pass its
    // arguments wrongly.
    auto init = reinterpret_cast<int (*)(int, unsigned, unsigned, unsigned)>(
        GetProcAddress(s_module, "VESSICK_Initialize"));
    auto uninit = reinterpret_cast<int (*)()>(GetProcAddress(s_module, "VESSICK_UnInitialize"));
    auto setSession = reinterpret_cast<int (*)(const char*)>(GetProcAddress(s_module, "VESSICK_SetSession"));
    auto setDir = reinterpret_cast<int (*)(const char*, int)>(GetProcAddress(s_module, "VESSICK_SetDirSvr"));
    auto decHandle = reinterpret_cast<void* (*)(int32_t)>(GetProcAddress(s_module, "VESSICK_GetDecHandle"));
    auto gain = reinterpret_cast<int (*)(double)>(GetProcAddress(s_module, "VESSICK_SetAudioGain"));
    // All lookups are checked before the first call, since calling a null pointer would end the
    // whole test program instead of failing one test.
    ASSERT_TRUE(init && uninit && setSession && setDir && decHandle && gain);

    EXPECT_EQ(init(0, 128, 2000, 2), 0);
    // A second start while the library is already running also answers 0, even with other values.
    EXPECT_EQ(init(0, 7, 7, 7), 0);
    // Asked between start and stop, when the decoder handle has to exist.
    EXPECT_NE(decHandle(0), nullptr);
    EXPECT_EQ(gain(1.0), 0);
    EXPECT_EQ(setDir("127.0.0.1", 6605), 0);
    EXPECT_EQ(setSession("0123456789"), 0);
    // Two stops follow the two starts, and both answer 0.
    EXPECT_EQ(uninit(), 0);
    EXPECT_EQ(uninit(), 0);
    // Started again after a stop.
    EXPECT_EQ(init(0, 128, 2000, 2), 0);
    EXPECT_EQ(uninit(), 0);
}

// Mixes plain and decorated names on one handle, as a host bound to the Windows forms would. The
// number behind @ counts argument bytes at 4 each: the alarm call takes six arguments, so @24, and
// the parameter call two, so @8.
TEST_F(LoadedLibrary, SearchHandlesThroughTheWindowsForms) {
    ASSERT_NE(s_module, nullptr);
    using Open = int (*)(void**, const char*, int, int);
    using Alarm = int (*)(void*, int, const char*, int, int, int);
    using Param = int (*)(void*, int);
    using Label = int (*)(void*, const char*);
    using Close = int (*)(void*);
    auto open = reinterpret_cast<Open>(GetProcAddress(s_module, "VESSICK_SFOpenSrchFile"));
    auto alarm = reinterpret_cast<Alarm>(GetProcAddress(s_module, "_VESSICK_SFStartSearchAlarmFile@24"));
    auto param = reinterpret_cast<Param>(GetProcAddress(s_module, "_VESSICK_SFSetSearchParam@8"));
    auto label = reinterpret_cast<Label>(GetProcAddress(s_module, "VESSICK_SFSetSearchLabel"));
    auto stop = reinterpret_cast<Close>(GetProcAddress(s_module, "VESSICK_SFStopSearchFile"));
    auto close = reinterpret_cast<Close>(GetProcAddress(s_module, "VESSICK_SFCloseSearchFile"));
    // Checked together before use, because the calls below go through these pointers directly.
    ASSERT_TRUE(open && alarm && param && label && stop && close);

    void* date = nullptr;
    // Asserted, because the remaining calls need a real handle. Throughout this test 0 is success
    // and 1 a refusal.
    ASSERT_EQ(0, open(&date, "DEV-1", 1, 2));
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(1, alarm(date, 1, "text", 3, 4, 5));  // the date search has none
    EXPECT_EQ(0, param(date, 9));
    EXPECT_EQ(0, label(date, "a label"));
    // Stopping a search that was not started is no error, so a host can stop before closing
    // without keeping track.
    EXPECT_EQ(0, stop(date));  // nothing ran
    EXPECT_EQ(0, close(date));
    // The handle value is stale now. The library has to recognise that and answer 1, for a setter
    // as well as for a second close.
    EXPECT_EQ(1, param(date, 9));  // closed
    EXPECT_EQ(1, close(date));

    // Starts with a value that is not null, so the check below shows that the call itself cleared
    // it.
    void* unknown = reinterpret_cast<void*>(0x1234);
    // With 3 in place of 1 the call still answers 0 but gives no handle. A caller therefore has to
    // look at the handle and not just at the result.
    EXPECT_EQ(0, open(&unknown, "DEV-1", 3, 2));
    EXPECT_EQ(unknown, nullptr);
    // The null handle from above is passed on as a careless host might do; each call has to answer
    // 1 and not touch it.
    EXPECT_EQ(1, param(unknown, 9));
    EXPECT_EQ(1, alarm(unknown, 1, "text", 3, 4, 5));
    EXPECT_EQ(1, close(unknown));
    // -1 is the value Windows uses for an invalid handle, so a host may pass it in place of null.
    EXPECT_EQ(1, param(reinterpret_cast<void*>(-1), 9));
    EXPECT_EQ(1, close(reinterpret_cast<void*>(-1)));
}

TEST_F(LoadedLibrary, AudioEntryPointsRefuseNullAndMinusOneHandles) {
    ASSERT_NE(nullptr, s_module);
    using OnHandle = int (*)(void*);
    // These entry points share one signature, so a single loop covers start, stop and close. The
    // name goes into each message, as the loop gives no other hint at which one failed.
    for (const char* name : {"VESSICK_RAStartRealAudio", "VESSICK_RAStopRealAudio", "VESSICK_TBStartTalkback",
                             "VESSICK_BCStartBroadcast", "VESSICK_TBStopTalkback", "VESSICK_BCStopBroadcast",
                             "VESSICK_BCCloseBroadcast"}) {
        auto fn = reinterpret_cast<OnHandle>(GetProcAddress(s_module, name));
        // ASSERT, because the next line calls the pointer.
        ASSERT_NE(nullptr, fn) << name;
        EXPECT_EQ(1, fn(nullptr)) << name;
        // The value goes through intptr_t so that -1 has the width of a pointer before the cast.
        EXPECT_EQ(1, fn(reinterpret_cast<void*>(intptr_t(-1)))) << name;
    }
    using Add = int (*)(void*, const char*, int);
    auto add = reinterpret_cast<Add>(GetProcAddress(s_module, "VESSICK_BCAddDevice"));
    ASSERT_NE(nullptr, add);
    // Adding a device has its own signature and so is checked outside the loop, with valid device
    // arguments, so that the null handle is the sole reason to refuse.
    EXPECT_EQ(1, add(nullptr, "A", 1));
    using Open = int (*)(void**);
    using Close = int (*)(void*);
    auto open = reinterpret_cast<Open>(GetProcAddress(s_module, "VESSICK_BCOpenBroadcast"));
    auto close = reinterpret_cast<Close>(GetProcAddress(s_module, "VESSICK_BCCloseBroadcast"));
    auto searchClose = reinterpret_cast<Close>(GetProcAddress(s_module, "VESSICK_SFCloseSearchFile"));
    void* h = nullptr;
    // Asserted so that the add and close calls below work on a real broadcast handle.
    ASSERT_EQ(0, open(&h));
    // The first add is taken; the same device and channel a second time is refused with 1 and not
    // added twice.
    EXPECT_EQ(0, add(h, "A", 1));
    EXPECT_EQ(1, add(h, "A", 1));
    // The closes are one body: the search's close takes a broadcast too.
    EXPECT_EQ(0, searchClose(h));
    // The broadcast's own close now answers 1, which shows that the search's close really ended
    // the handle and did not just return 0.
    EXPECT_EQ(1, close(h));
}
