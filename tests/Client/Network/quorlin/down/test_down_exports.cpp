// The download entry points under every name, as a host binds them, and
// their refusal of handles that are no live download.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "api/DownNames.h"
#include "api/QuorlinGlobal.h"
#include "dirsvr/DirDev.h"
#include "login/DirLogin.h"
#include "platform/module.h"
#include "quorlin_api.h"

namespace {
// The name lists are macros that take another macro and apply it to their names. The trailing
// comma in AS_TEXT turns each expansion into one array element, so a name added to a list is
// looked up here without further edits.
#define AS_TEXT(name) #name,
// The lists expand to 14 + 2 + 5 + 16 + 18 + 35 = 90 names, and the literals add 8 plain and 8
// decorated ones, 106 in all. In a decorated form the number after @ is the size of the arguments
// in bytes on 32-bit Windows: @4 for a lone handle, @12 for a handle, a user value and a callback.
const char* const kNames[] = {
    QUORLIN_DATA_CB_NAMES(AS_TEXT) QUORLIN_DATA_EX_CB_NAMES(AS_TEXT) QUORLIN_DATA_CONFIG_CB_NAMES(AS_TEXT)
        QUORLIN_DOWN_START_NAMES(AS_TEXT) QUORLIN_DOWN_STOP_NAMES(AS_TEXT) QUORLIN_CLOSE_NAMES(AS_TEXT)
    "QUORLIN_DEVStartDevDownEx", "QUORLIN_CMDReleaseHandle", "QUORLIN_DOWNOpenAppInfo", "QUORLIN_DEVOpenDevDownEx",
    "QUORLIN_DEVSetCharEx", "QUORLIN_DEVSetStringMode", "QUORLIN_DEVOpenDevStatusDown", "QUORLIN_DEVSetStatusDevice",
    // Decorated forms a host binds by.
    "_QUORLIN_DEVOpenPttDev@4", "_QUORLIN_DEVStartPttDown@4", "_QUORLIN_DEVStopPttDown@4",
    "_QUORLIN_DEVClosePttDown@4", "_QUORLIN_DEVRegDevDownDataCBEx@12", "_QUORLIN_DEVRegDevStatusCBEx@12",
    "_QUORLIN_DEVRegPttDownDataCB@12", "_QUORLIN_CloseDloadTaskQuery@4",
};
#undef AS_TEXT
}  // namespace

// The size check comes first, so a list that grows or shrinks fails here until the sum is changed
// on purpose. The lookups then prove that the names are exported, and the open and close at the
// end prove that a looked-up pointer can be called.
TEST(DownExports, EveryNameResolvesInTheLoadedLibrary) {
    // 14 + 2 + 5 data registrations, 16 starts, 18 stops, 35 closes, and the rest.
    ASSERT_EQ(sizeof kNames / sizeof kNames[0], 14u + 2 + 5 + 16 + 18 + 35 + 8 + 8);
    HMODULE module = LoadLibraryA(QUORLIN_LIBRARY_FILE);
    ASSERT_NE(module, nullptr);
    // EXPECT keeps the loop going after a missing name, so one run lists all that are absent.
    for (const char* name : kNames) EXPECT_NE(GetProcAddress(module, name), nullptr) << name;
    // One close body serves every family: a download closes through a query's name.
    using OpenFn = int (*)(void**);
    using CloseFn = int (*)(void*);
    auto open = reinterpret_cast<OpenFn>(GetProcAddress(module, "QUORLIN_DOWNOpenAppInfo"));
    auto close = reinterpret_cast<CloseFn>(GetProcAddress(module, "QUORLIN_VSCloseVehiStatus"));
    // Both pointers are checked before either is called, since a call through a null pointer would
    // crash the test program.
    ASSERT_TRUE(open && close);
    void* h = nullptr;
    ASSERT_EQ(open(&h), 0);
    // The first close ends the object, so the same value gives 1 the second time.
    EXPECT_EQ(close(h), 0);
    EXPECT_EQ(close(h), 1);
    // The library goes last: open and close point into it and must not be called once it is
    // unloaded.
    FreeLibrary(module);
}

// The server-table and command-like entry points, plain and decorated.
TEST(DownExports, TableAndCommandNamesResolve) {
    // These names are looked up but not called, so their signatures don't matter here. The entry
    // that begins with a question mark is a C++ decorated name, which encodes the calling
    // convention and parameter types: a changed parameter type would change the name and break
    // hosts that bind by it.
    const char* const names[] = {
        "QUORLIN_DEVOpenArmShieldDown", "QUORLIN_DEVOpenMapTabDown", "QUORLIN_DEVSetMapFormat",
        "?QUORLIN_DEVSetMapFormat@@YGHJH@Z", "QUORLIN_DEVOpenUserInfoDown", "QUORLIN_DEVSetUserInfoConfigDown",
        "QUORLIN_OpenUserTransparent", "QUORLIN_SetUserTransData", "QUORLIN_USROpenDownUsrList",
        "_QUORLIN_USROpenDownUsrListEx@12", "QUORLIN_USROpenDevOliResistance", "QUORLIN_USROpenDevSnapshotPlan",
        "QUORLIN_DEVOpenGetDevIP", "QUORLIN_DEVStartGetDevIP", "QUORLIN_USROpenDevFence", "QUORLIN_OFLOpenGetFileInfo",
        "QUORLIN_OFLSetGetFileInfo", "QUORLIN_OFLSetQueryInfo", "QUORLIN_OFLOpenGetDevOflTask",
        "QUORLIN_OFLSetGetDevTaskInfo", "QUORLIN_USROpenVehiDirveStatus", "QUORLIN_USRSetVehiDirveStatusStr",
        "QUORLIN_RMOpenRemindInfo", "QUORLIN_RMSetRemindIDs", "QUORLIN_CUOpenOnlineStatusQuery",
        "QUORLIN_CS809OpenQuery", "QUORLIN_GetDriverFace", "QUORLIN_OpenGetAlarmCustomName",
        "QUORLIN_OpenGetVehicleRiskScore", "QUORLIN_CMDAddMapLine", "_QUORLIN_MCAddMapMarkerByStr@24",
        "QUORLIN_MCSetDevOliResistance", "QUORLIN_MCSetDevOliResistanceOld", "QUORLIN_MCSetDevSnapshotPlan",
        "QUORLIN_MCSetDevFence", "QUORLIN_MCDelDevFence", "QUORLIN_MCSetDevOflTask", "QUORLIN_MCSetMulDevOflTask",
        "QUORLIN_MCCopyDevOflTask", "QUORLIN_MCDelDevOflTask", "QUORLIN_MCAddDevDloadTask",
        "QUORLIN_MCDelDevDloadTask", "_QUORLIN_MCDownBatchData@16",
    };
    HMODULE module = LoadLibraryA(QUORLIN_LIBRARY_FILE);
    ASSERT_NE(module, nullptr);
    for (const char* name : names) EXPECT_NE(GetProcAddress(module, name), nullptr) << name;
    FreeLibrary(module);
}

namespace {
// One empty callback for each of the three signatures. They are passed in place of null so that a
// refusal can be put down to the handle and not to a missing callback.
void NoData(int, const void*, void*) {}
void NoDataEx(int, int, const void*, void*) {}
void NoConfig(int, const void*, int, void*) {}

// It adds nothing to the base, which makes it a live object that is no download.
struct Probe : CQuorlinObject {};  // a family of its own
}  // namespace

// Null, -1, closed, never-issued and foreign handles: 1 from every entry
// point (the two device-list modes give 0 always), never a dereference.
TEST(DownHandles, BadHandlesAreRefused) {
    // Opened and closed at once, this leaves a value that was issued before but no longer names an
    // object.
    void* closed = nullptr;
    ASSERT_EQ(QUORLIN_DEVOpenDevStatusDown(&closed), 0);
    ASSERT_EQ(QUORLIN_DEVCloseDevStatusDown(closed), 0);
    int local = 0;
    // An object's address is no handle; a handle of another family is one.
    Probe* object = new Probe;
    void* foreign = nullptr;
    // CheckHandle registers the new object and writes its handle to foreign. From here the object
    // belongs to that handle and goes with it, while the one in object was not registered and
    // stays with the test.
    ASSERT_EQ(CheckHandle(&foreign, new Probe), 0);
    // The small integers are unlikely to be readable addresses, so following one would probably
    // crash. The addresses of local and object are readable, so they show that a value is refused
    // for not having been issued, not for pointing nowhere.
    void* const bad[] = {nullptr,
                         reinterpret_cast<void*>(intptr_t{-1}),
                         closed,
                         &local,
                         reinterpret_cast<void*>(uintptr_t{1}),
                         reinterpret_cast<void*>(uintptr_t{0x10}),
                         reinterpret_cast<void*>(uintptr_t{0x1000}),
                         object,
                         foreign};
    // One full 32-byte field, which matches the count of 1 passed below and leaves the handle as
    // the reason for a refusal.
    const char idno[32] = "X";
    for (void* h : bad) {
        SCOPED_TRACE(reinterpret_cast<uintptr_t>(h));
        EXPECT_EQ(QUORLIN_SetDataCB(h, nullptr, &NoData), 1);
        EXPECT_EQ(QUORLIN_DEVRegUserInfoDownCB(h, nullptr, &NoDataEx), 1);
        EXPECT_EQ(QUORLIN_SetDataConfigCB(h, nullptr, &NoConfig), 1);
        EXPECT_EQ(QUORLIN_Start(h), 1);
        EXPECT_EQ(QUORLIN_DEVStartDevDownEx(h, 0, 0), 1);
        EXPECT_EQ(QUORLIN_Stop(h), 1);
        EXPECT_EQ(QUORLIN_DEVSetStatusDevice(h, idno, 1), 1);
        // The two mode setters give 0 even for a null handle, so a caller can't learn from their
        // result whether the handle was good.
        EXPECT_EQ(QUORLIN_DEVSetCharEx(h, 1), 0);
        EXPECT_EQ(QUORLIN_DEVSetStringMode(h, 1), 0);
        // The foreign handle is left out because a close would succeed on it and end the object
        // while the loop still needs it.
        if (h != foreign) {
            EXPECT_EQ(QUORLIN_CMDReleaseHandle(h), 1);
            EXPECT_EQ(QUORLIN_Close(h), 1);
        }
    }
    // The foreign object is live: the shared close deletes it.
    EXPECT_EQ(QUORLIN_CMDReleaseHandle(foreign), 0);
    // Registering one Probe does not make the other's address a handle. The close refuses it and
    // frees nothing, so the delete below is the first and sole one.
    EXPECT_EQ(QUORLIN_Close(object), 1);
    delete object;
    // Without a place to store the handle the open gives 1.
    EXPECT_EQ(QUORLIN_DOWNOpenAppInfo(nullptr), 1);
}

// The state setter checks what it is given.
TEST(DownHandles, StateSetterChecksItsArguments) {
    void* h = nullptr;
    ASSERT_EQ(QUORLIN_DEVOpenDevStatusDown(&h), 0);
    // 64 bytes hold two 32-byte fields, the second one empty.
    const char ids[64] = "A";
    EXPECT_EQ(QUORLIN_DEVSetStatusDevice(h, ids, -1), 1);
    EXPECT_EQ(QUORLIN_DEVSetStatusDevice(h, nullptr, 1), 1);
    // A null pointer is accepted when the count is 0, as there is nothing to read.
    EXPECT_EQ(QUORLIN_DEVSetStatusDevice(h, nullptr, 0), 0);
    // At 32 bytes a field this count needs 68,719,476,704 bytes, more than a 32-bit size can hold.
    // It has to be refused before the fields are read, since the buffer has 64.
    EXPECT_EQ(QUORLIN_DEVSetStatusDevice(h, ids, 0x7fffffff), 1);
    EXPECT_EQ(QUORLIN_DEVSetStatusDevice(h, ids, 2), 0);
    void* other = nullptr;
    ASSERT_EQ(QUORLIN_DOWNOpenAppInfo(&other), 0);
    EXPECT_EQ(QUORLIN_DEVSetStatusDevice(other, ids, 2), 1);  // no state download
    EXPECT_EQ(QUORLIN_Close(other), 0);
    EXPECT_EQ(QUORLIN_Close(h), 0);
    DeleteDirLogin();
    DeleteDirDev();
}

// Every exported name that takes a download handle, bound by name from the
// loaded library as a host binds it: what names no open object gives 1 (the
// two device-list modes 0 always), never a dereference.
TEST(DownHandles, EveryHandleTakingNameOfTheLoadedLibraryRefusesBadHandles) {
    // The kind selects the function type used for the call below. A row with the wrong kind would
    // call with the wrong number of arguments.
    enum Kind { kCallback, kOneHandle };
    struct Row {
        const char* name;
        Kind kind;
    };
#define CB_ROW(name) {#name, kCallback},
#define ONE_ROW(name) {#name, kOneHandle},
    // The rows come from the same lists as kNames, but here the functions are also called.
    // QUORLIN_CMDReleaseHandle is added by hand because the close list does not contain it.
    const Row rows[] = {
        QUORLIN_DATA_CB_NAMES(CB_ROW)
        QUORLIN_DATA_EX_CB_NAMES(CB_ROW)
        QUORLIN_DATA_CONFIG_CB_NAMES(CB_ROW)
        QUORLIN_DOWN_START_NAMES(ONE_ROW)
        QUORLIN_DOWN_STOP_NAMES(ONE_ROW)
        QUORLIN_CLOSE_NAMES(ONE_ROW)
        {"QUORLIN_CMDReleaseHandle", kOneHandle},
    };
#undef CB_ROW
#undef ONE_ROW
    HMODULE module = LoadLibraryA(QUORLIN_LIBRARY_FILE);
    ASSERT_NE(module, nullptr);
    using OpenFn = int (*)(void**);
    auto open = reinterpret_cast<OpenFn>(GetProcAddress(module, "QUORLIN_DOWNOpenAppInfo"));
    auto close = reinterpret_cast<int (*)(void*)>(GetProcAddress(module, "QUORLIN_Close"));
    auto startEx = reinterpret_cast<int (*)(void*, int, int)>(GetProcAddress(module, "QUORLIN_DEVStartDevDownEx"));
    auto status =
        reinterpret_cast<int (*)(void*, const char*, int)>(GetProcAddress(module, "QUORLIN_DEVSetStatusDevice"));
    auto charEx = reinterpret_cast<int (*)(void*, int)>(GetProcAddress(module, "QUORLIN_DEVSetCharEx"));
    auto mode = reinterpret_cast<int (*)(void*, int)>(GetProcAddress(module, "QUORLIN_DEVSetStringMode"));
    ASSERT_TRUE(open && close && startEx && status && charEx && mode);
    // The stale handle comes from the loaded library's own open and close, so the code that issued
    // it is the code asked to refuse it.
    void* closed = nullptr;
    ASSERT_EQ(open(&closed), 0);
    ASSERT_EQ(close(closed), 0);
    // No live handle is in this list, so the close names can run over all of it without ending an
    // object.
    void* const bad[] = {nullptr, reinterpret_cast<void*>(intptr_t{-1}), reinterpret_cast<void*>(uintptr_t{1}),
                         reinterpret_cast<void*>(uintptr_t{0x1000}), closed};
    const char idno[32] = "X";
    for (void* h : bad) {
        SCOPED_TRACE(reinterpret_cast<uintptr_t>(h));
        for (const Row& r : rows) {
            void* fn = GetProcAddress(module, r.name);
            ASSERT_NE(fn, nullptr) << r.name;
            // The callback is passed as a plain null pointer, which lets one cast serve all three
            // callback signatures.
            const int got = r.kind == kCallback
                                ? reinterpret_cast<int (*)(void*, void*, void*)>(fn)(h, nullptr, nullptr)
                                : reinterpret_cast<int (*)(void*)>(fn)(h);
            EXPECT_EQ(got, 1) << r.name;
        }
        // These four stand outside the table because they take further arguments, and the last two
        // are expected to give 0.
        EXPECT_EQ(startEx(h, 0, 0), 1);
        EXPECT_EQ(status(h, idno, 1), 1);
        EXPECT_EQ(charEx(h, 1), 0);
        EXPECT_EQ(mode(h, 1), 0);
    }
    FreeLibrary(module);
}
