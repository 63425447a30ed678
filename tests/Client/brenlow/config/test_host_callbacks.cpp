// The host callback table: every call with and without a registered callback.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Client/brenlow/config/HostCallbackTable.h"
#include "base/Language.h"
#include "platform/string.h"

namespace {

// The host functions append one entry per call, and the tests compare the whole vector, so wrong
// arguments, a missing call and a wrong order all show up. It outlives a single test, which is why
// SetUp clears it.
std::vector<std::string> g_calls;

// A null pointer is logged as "<null>", which keeps it distinct from an empty string. A string
// view must not be built from a null pointer either.
std::string U8(const WCHAR* s) { return s ? Utf16ToUtf8(std::u16string_view(s)) : std::string("<null>"); }
std::string U8(const CString& s) { return Utf16ToUtf8(s.View()); }

CString HostGet(const WCHAR* section, const WCHAR* key, const WCHAR* def) {
    g_calls.push_back("get " + U8(section) + "," + U8(key) + "," + U8(def));
    return CString(u"stored");
}
int HostWrite(const WCHAR* section, const WCHAR* key, const WCHAR* value) {
    g_calls.push_back("write " + U8(section) + "," + U8(key) + "," + U8(value));
    // The stub results 42, 6 and 7 differ from one another and from the 0 and 2 of empty slots, so
    // a mixed-up slot cannot pass unnoticed.
    return 42;
}
int TextTip(const WCHAR* message, const WCHAR* caption, uint32_t type) {
    g_calls.push_back("tip " + U8(message) + "," + U8(caption) + "," + std::to_string(type));
    return 6;
}
int IdTip(int id, const WCHAR* caption, uint32_t type) {
    g_calls.push_back("idtip " + std::to_string(id) + "," + U8(caption) + "," + std::to_string(type));
    return 7;
}
CString AlarmText(int a, int type, int b) {
    g_calls.push_back("alarm " + std::to_string(a) + "," + std::to_string(type) + "," + std::to_string(b));
    return CString(u"overspeed");
}

struct Results {
    std::string read;
    int write, tip, idTip;
    std::string alarm;
};

// Makes the same five calls for the unset and the registered case, so the two tests differ only in
// what is registered. The write passes a null value on purpose, to see it reach the host as null.
Results CallAll() {
    Results r;
    r.read = U8(GetProfileStringEx(u"Account", u"Version", u"dflt"));
    r.write = WriteProfileStringEx(u"Account", u"Version", nullptr);
    r.tip = ShowMsgTipEx(u"msg", u"cap", 0x24u);
    // The integer first argument selects the overload that goes to the id callback; the text
    // overload above has its own slot.
    r.idTip = ShowMsgTipEx(1234, u"cap", 0x30u);
    r.alarm = U8(FormatAlarmString(0, 613, 4111));
    return r;
}

class HostCallbackTest : public ::testing::Test {
protected:
    void SetUp() override { g_calls.clear(); }
    // The registered pointers outlive the fixture, so every slot is emptied here; otherwise a
    // later test would still reach these functions.
    void TearDown() override {
        SetRegistryCB(nullptr, nullptr);
        SetShowMsgTipCB(nullptr, nullptr);
        SetFormatAlarmString(nullptr);
    }
};

TEST_F(HostCallbackTest, UnsetSlotsGiveTheFixedResults) {
    Results r = CallAll();
    EXPECT_EQ(r.read, "") << "the default is not used without a callback";
    EXPECT_EQ(r.write, 0);
    EXPECT_EQ(r.tip, 2);
    EXPECT_EQ(r.idTip, 2);
    EXPECT_EQ(r.alarm, "");
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(HostCallbackTest, RegisteredCallbacksGetTheArgumentsUnchangedAndInOrder) {
    SetRegistryCB(&HostGet, &HostWrite);
    SetShowMsgTipCB(&TextTip, &IdTip);
    SetFormatAlarmString(&AlarmText);
    Results r = CallAll();
    EXPECT_EQ(r.read, "stored");
    EXPECT_EQ(r.write, 42) << "the host's result, unchanged";
    EXPECT_EQ(r.tip, 6);
    EXPECT_EQ(r.idTip, 7);
    EXPECT_EQ(r.alarm, "overspeed");
    // The type flags are logged in decimal: 0x24 appears as 36 and 0x30 as 48.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"get Account,Version,dflt", "write Account,Version,<null>",
                                                 "tip msg,cap,36", "idtip 1234,cap,48", "alarm 0,613,4111"}));
}

TEST_F(HostCallbackTest, EachProfileSlotStandsAlone) {
    SetRegistryCB(&HostGet, nullptr);
    EXPECT_EQ(U8(GetProfileStringEx(u"S", u"K", u"D")), "stored");
    EXPECT_EQ(WriteProfileStringEx(u"S", u"K", u"V"), 0);
    EXPECT_EQ(g_calls, std::vector<std::string>{"get S,K,D"});

    g_calls.clear();
    // Registration replaces both slots of the pair. The null empties the read slot filled above,
    // so the read falls back to "" and only the write is logged.
    SetRegistryCB(nullptr, &HostWrite);
    EXPECT_EQ(U8(GetProfileStringEx(u"S", u"K", u"D")), "");
    EXPECT_EQ(WriteProfileStringEx(u"S", u"K", u"V"), 42);
    EXPECT_EQ(g_calls, std::vector<std::string>{"write S,K,V"});

    g_calls.clear();
    SetShowMsgTipCB(nullptr, &IdTip);
    // An empty text slot gives 2 and is not redirected to the id callback, so the log holds just
    // the id entry.
    EXPECT_EQ(ShowMsgTipEx(u"m", u"c", 0), 2);
    EXPECT_EQ(ShowMsgTipEx(5, u"c", 0), 7);
    EXPECT_EQ(g_calls, std::vector<std::string>{"idtip 5,c,0"});
}

TEST(BrenlowEntry, ReleaseAndUnInitialize) {
    BRENLOW_Release(nullptr);
    int32_t* ids = BrenlowAllocArray<int32_t>(3);
    ASSERT_NE(ids, nullptr);
    // The OR is 0 only if all three elements are 0.
    EXPECT_EQ(ids[0] | ids[1] | ids[2], 0) << "arrays start zeroed";
    ids[2] = -1;
    BRENLOW_Release(ids);  // the sanitizer build checks the match
    EXPECT_EQ(BrenlowAllocArray<int32_t>(0), nullptr) << "nothing is allocated for an empty list";

    BRENLOW_Initialize();
    CLanguage* first = GetLanguageInstance();
    ASSERT_NE(first, nullptr);
    // The pointer in first must not be used after this. The second call checks that repeating the
    // shutdown does no harm. The new pointer is not compared with the old one, because an
    // allocator may hand out the same address again.
    BRENLOW_UnInitialize();
    BRENLOW_UnInitialize();
    CLanguage* fresh = GetLanguageInstance();
    ASSERT_NE(fresh, nullptr) << "the next lookup makes a fresh table";
    EXPECT_EQ(Utf16ToUtf8(fresh->GetString(1).View()), "");
    BRENLOW_UnInitialize();
}

}  // namespace
