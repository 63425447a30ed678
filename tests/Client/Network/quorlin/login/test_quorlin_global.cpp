// Retry budget, handle conventions and the library as a host loads it.
#include <gtest/gtest.h>

#include <cstring>

#include <climits>

#include "api/ExportAliases.h"
#include "api/QuorlinGlobal.h"
#include "login/DirLogin.h"
#include "quorlin_api.h"

// Covers three things: how the retry budget is clamped, who owns an object once it is given a
// handle, and what the built library exports. The first two call the linked-in code directly,
// while the LoadedLibrary tests go through a module handle and look functions up by name, as a
// host would. The budget is process-wide state, so its starting value of 2 is seen only if nothing
// has set it before this test runs.
TEST(RetryBudget, SetKeepsItWithinOneToTen) {
    EXPECT_EQ(GetRecntCount(), 2);  // at load
    const std::pair<int, int> table[] = {{0, 1}, {9, 9}, {10, 10}, {-5, 1}, {1, 1}, {11, 10}, {INT_MIN, 1}, {INT_MAX, 10}};
    for (const auto& [count, kept] : table) {
        SCOPED_TRACE(count);
        // The call returns its argument, not the value kept: 11 comes back as 11 while the budget
        // becomes 10.
        EXPECT_EQ(QUORLIN_SetRecntCount(count), count);
        EXPECT_EQ(GetRecntCount(), kept);
    }
}

namespace {
// Reports its own deletion through the caller's flag, which must therefore outlive the object.
struct Probe : CQuorlinObject {
    static constexpr const char* kHandleFamily = "probe";
    explicit Probe(bool* gone) : m_gone(gone) {}
    ~Probe() override { *m_gone = true; }
    bool* m_gone;
};
}  // namespace

TEST(HandleConventions, OpenHandsOutATableIdAndTheSharedCloseRefusesAnythingElse) {
    // A recognisable value, to show that a refused call leaves the caller's variable alone.
    void* handle = reinterpret_cast<void*>(0x1234);
    EXPECT_EQ(CheckHandle(&handle, nullptr), 1);
    EXPECT_EQ(handle, reinterpret_cast<void*>(0x1234));
    bool gone = false;
    // Without a variable to store into, the object does not leak.
    EXPECT_EQ(CheckHandle(nullptr, new Probe(&gone)), 1);
    EXPECT_TRUE(gone);

    // The first Probe set the flag, so it is cleared before the second one uses it.
    gone = false;
    auto* object = new Probe(&gone);
    EXPECT_EQ(CheckHandle(&handle, object), 0);
    // The host gets an id, not the object's address, which is why the raw pointer is among the
    // refused values below.
    EXPECT_NE(handle, static_cast<void*>(object));
    EXPECT_TRUE(LookupHandle<Probe>(handle));
    // A handle of another family: the shared close leaves it alone.
    struct Foreign : CHandleObject {};
    void* foreign = RegisterHandle(new Foreign);
    // Null, -1, a small number, an address-like value, the object's own pointer and a live handle
    // of another family: none may close anything.
    void* const refused[] = {nullptr, reinterpret_cast<void*>(intptr_t{-1}), reinterpret_cast<void*>(1),
                             reinterpret_cast<void*>(0x1000), object, foreign};
    for (void* h : refused) EXPECT_EQ(CloseQuorlinObject(h), 1) << h;
    EXPECT_FALSE(gone);
    EXPECT_EQ(CloseQuorlinObject(handle), 0);
    EXPECT_TRUE(gone);
    // The id dies with its object, so a second close is refused like an unknown handle.
    EXPECT_EQ(CloseQuorlinObject(handle), 1);  // closed twice
    // Succeeds only if the shared close above left the foreign handle registered.
    EXPECT_TRUE(CloseHandleOf<CHandleObject>(foreign));

    char addr[80], session[40];
    unsigned short port = 0;
    // The next three calls each leave out one output pointer; the fourth has them all and fails
    // only for want of a login.
    EXPECT_EQ(QUORLIN_GetDirSvr(nullptr, 80, &port, session, 40), 1);
    EXPECT_EQ(QUORLIN_GetDirSvr(addr, 80, nullptr, session, 40), 1);
    EXPECT_EQ(QUORLIN_GetDirSvr(addr, 80, &port, nullptr, 40), 1);
    EXPECT_EQ(QUORLIN_GetDirSvr(addr, 80, &port, session, 40), 1);  // no login
    EXPECT_EQ(QUORLIN_GetSession(nullptr, 40), 1);
    EXPECT_EQ(QUORLIN_GetGWaySvrAddr(nullptr, 80, &port), 1);
    // Before any extended reply the gateway is empty.
    addr[0] = 'x';
    EXPECT_EQ(QUORLIN_GetGWaySvrAddr(addr, sizeof addr, &port), 0);
    EXPECT_STREQ(addr, "");
    EXPECT_EQ(port, 0);
    DeleteDirLogin();
}

namespace {
// Loads the module once for the whole suite. A failed load leaves s_module null, so each test
// asserts it before looking anything up.
class LoadedLibrary : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_module = LoadLibraryA(QUORLIN_LIBRARY_FILE); }
    static void TearDownTestSuite() {
        if (s_module) FreeLibrary(s_module);
        s_module = nullptr;
    }
    static HMODULE s_module;
};
HMODULE LoadedLibrary::s_module = nullptr;

// Only names listed here are looked up, so a new export has to be added by hand to be covered.
const char* const kPlain[] = {
    "QUORLIN_Initialize",     "QUORLIN_UnInitialize",   "QUORLIN_SetRecntCount", "QUORLIN_RegLoginMsg",
    "QUORLIN_LoginDirSvr",    "QUORLIN_LoginDirSvrMD5", "QUORLIN_LogoutDirSvr",  "QUORLIN_GetDirSvr",
    "QUORLIN_SetUserSvrInfo", "QUORLIN_GetSession",     "QUORLIN_GetSvrVersion", "QUORLIN_GetSvrWorkMode",
    "QUORLIN_IsDispatch",     "QUORLIN_IsModifyPwd",    "QUORLIN_GetGWaySvrAddr", "QUORLIN_CheckLogin",
    "QUORLIN_CheckOnline",    "QUORLIN_FreePresetGet",  "QUORLIN_DEVDeviceChangeCB", "QUORLIN_Md5Encrypt",
    // Command manager and its first commands.
    "QUORLIN_MCStartWork", "QUORLIN_MCStopWork", "QUORLIN_MCRegMsgCB", "QUORLIN_MCReleaseMsg",
    "QUORLIN_MCReleaseHandle", "QUORLIN_MCSendSMS", "QUORLIN_MCSendSMSEx", "QUORLIN_MCSendText",
    "QUORLIN_MCSendTextEx", "QUORLIN_MCSendTextMoreEx", "QUORLIN_MCSendTextMoreEx2", "QUORLIN_MCReadDevStatus",
    "QUORLIN_MCTransparentConfig", "QUORLIN_MCTransparentConfigEx",
    // The other management commands.
    "QUORLIN_MCSendCtrl", "QUORLIN_MCSendPtz", "QUORLIN_MCFreePresetGet", "QUORLIN_MCChangeUsrPwd",
    "QUORLIN_MCSetGpsInterval", "QUORLIN_MCCheckCtrlUsr", "QUORLIN_MCReadMotionParam", "QUORLIN_MCSetMotionParam",
    "QUORLIN_MCReadNetFlowStatistics", "QUORLIN_MCSetNetFlowParam", "QUORLIN_MCClearNetFlowStatistics",
    "QUORLIN_MCAdjustNetFlowStatistics", "QUORLIN_MCSetUsrAlarmShield", "QUORLIN_MCSetUsrAiAlarmShield",
    "QUORLIN_MCAddMapMarker", "QUORLIN_MCAddMapMarkerInfo", "QUORLIN_MCDelMapMarker", "QUORLIN_MCSendDispatchCommand",
    "QUORLIN_MCSetUsrMapConfig", "QUORLIN_MCTransparentPortData", "QUORLIN_MCGetVideoColor",
    "QUORLIN_MCSetVideoColor", "QUORLIN_MCGetLastestSnapshot", "QUORLIN_MCSetDevFixGPS",
    "QUORLIN_MCSetDevHandleAlarm", "QUORLIN_MCAck809Platform", "QUORLIN_MCJT809Business", "QUORLIN_MCSendUserText",
    "QUORLIN_MCSendFtpTaskCtrl", "QUORLIN_MCCreateClientAlarm", "QUORLIN_MCSetMediaFileRemarks",
    "QUORLIN_MCChangeUseStatus", "QUORLIN_MCSendSbUpload",
};
}  // namespace

TEST_F(LoadedLibrary, EntryPointsResolveAndNothingElseLeaks) {
    ASSERT_NE(s_module, nullptr);
    for (const char* name : kPlain) EXPECT_NE(GetProcAddress(s_module, name), nullptr) << name;
    // These are the mangled names of GetDirLogin() and SetRecntCount(int), internal C++ functions
    // that must stay hidden from a host.
    EXPECT_EQ(GetProcAddress(s_module, "_Z11GetDirLoginv"), nullptr);
    EXPECT_EQ(GetProcAddress(s_module, "_Z13SetRecntCounti"), nullptr);
    EXPECT_EQ(GetProcAddress(s_module, "QUORLIN_NoSuchCall"), nullptr);

    EXPECT_EQ(GetProcAddress(s_module, "_QUORLIN_MCSendTextMoreEx@16"),
              GetProcAddress(s_module, "QUORLIN_MCSendTextMoreEx"));
    // The comparison above would also hold for two nulls, so the address is checked on its own.
    EXPECT_NE(GetProcAddress(s_module, "_QUORLIN_MCSendTextMoreEx@16"), nullptr);
    for (const char* win : {"_QUORLIN_MCChangeUseStatus@24", "_QUORLIN_MCCreateClientAlarm@20",
                            "_QUORLIN_MCSendFtpTaskCtrl@24", "_QUORLIN_MCAck809Platform@16"})
        EXPECT_NE(GetProcAddress(s_module, win), nullptr) << win;

    auto set = reinterpret_cast<int (*)(int)>(GetProcAddress(s_module, "QUORLIN_SetRecntCount"));
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set(-3), -3);
}

TEST_F(LoadedLibrary, Md5ExportWritesOnlyIntoARoomyBuffer) {
    ASSERT_NE(s_module, nullptr);
    // The cast is not checked against the export; the signature written here has to match it.
    auto md5 = reinterpret_cast<int (*)(const char*, char*, int)>(GetProcAddress(s_module, "QUORLIN_Md5Encrypt"));
    ASSERT_NE(md5, nullptr);
    char out[40];
    memset(out, 'x', sizeof out);
    // The digest takes 32 digits and a terminator, 33 bytes in all, so 32 is refused with the
    // buffer untouched.
    EXPECT_EQ(md5("abc", out, 32), 1);
    EXPECT_EQ(out[0], 'x');
    EXPECT_EQ(md5("abc", out, 33), 0);
    EXPECT_STREQ(out, "900150983cd24fb0d6963f7d28e17f72");
}

TEST_F(LoadedLibrary, DecoratedFormsNameTheirPlainBodies) {
    ASSERT_NE(s_module, nullptr);
    size_t count = 0;
    const ExportAlias* table = QuorlinExportAliases(&count);
    ASSERT_NE(table, nullptr);
    // An alias added to or taken from the table has to be counted here too.
    EXPECT_EQ(count, 30u);
    for (size_t i = 0; i < count; ++i) {
        const std::string win = table[i].windowsName, plain = table[i].plainName;
        SCOPED_TRACE(win);
        // "_NAME@bytes" or the one C++ form "?NAME@@...".
        const bool stdcall = win.rfind("_" + plain + "@", 0) == 0;
        const bool mangled = win.rfind("?" + plain + "@@", 0) == 0;
        EXPECT_TRUE(stdcall || mangled);
        // Both names must lead to the same address; an alias whose plain name does not resolve is
        // held to the spelling rule alone.
        if (void* body = GetProcAddress(s_module, plain.c_str())) {
            EXPECT_EQ(GetProcAddress(s_module, win.c_str()), body);
        }
    }
}
