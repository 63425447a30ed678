// Error texts, interface terms, names of alarm types without a level and
// the registered-control test.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <vector>

#include "Client/brenlow/config/ConfigPlenvoINI.h"
#include "Client/brenlow/config/HostCallbackTable.h"
#include "Client/brenlow/config/SvrVer.h"
#include "Client/brenlow/model/stores/AlarmStores.h"
#include "Client/brenlow/model/text/LanguageTexts.h"
#include "base/TextHelpers.h"
#include "model_support/AlarmTextRecorder.h"
#include "model_support/TestLanguage.h"
#include "platform/registry.h"
#include "support/TempDir.h"
#include "support/U16Printers.h"

namespace {

CString L(int id) { return TestLanguage::L(id); }

std::map<int, CString> Texts(std::initializer_list<int> ids) {
    std::map<int, CString> m;
    for (int id : ids) m[id] = L(id);
    return m;
}

class LanguageTexts : public ::testing::Test {
protected:
    void SetUp() override { CConfigPlenvoINI::GetInstance()->Init(); }
    // The tests change singletons, the host callback and the test registry, which outlive the
    // fixture, so all of them are put back here for the next test.
    void TearDown() override {
        CSvrVer::GetInstance()->SetSvrVer(0);
        CSvrVer::GetInstance()->SetSvrMode(0);
        CVersionsMgr::GetInstance()->SetVersionValue(0);
        SetFormatAlarmString(nullptr);
        RegTestClear();
    }
    TestLanguage lang{{},
                      Texts({10534, 10525, 10526, 10114, 10577, 31061, 40009, 11013, 1001, 39782, 11015, 39786, 39834,
                             39789, 39807, 84312, 82311, 85001, 11003, 63048, 19992, 39835, 27124, 30056, 10242})};
};

// Codes 1 and 110 are the ends of the table. Those outside it, and gaps such as 6, 8, 27 and 83,
// all read L10534.
TEST_F(LanguageTexts, ErrorCodesAtTheBoundaries) {
    const struct {
        int code, id;
    } cases[] = {{0, 10534},   {-1, 10534},  {6, 10534},   {8, 10534},   {27, 10534},  {83, 10534},
                 {111, 10534}, {1, 10526},   {82, 10114},  {84, 10577},  {103, 40009}, {107, 40009},
                 {108, 40009}, {110, 31061}, {0x7fffffff, 10534}};
    for (const auto& c : cases) EXPECT_EQ(GETErrorString(c.code), L(c.id)) << c.code;
    // The second function puts L10525 in front of the same text that code 82 gives above.
    EXPECT_EQ(IDIRErrorString(82), u"L10525L10114");
}

TEST_F(LanguageTexts, ErrorTableIsSortedAndWhole) {
    size_t n = 0;
    const langtexts::ErrorText* t = langtexts::ErrorTable(n);
    // Stops on a wrong size, so the reads of the first and last row below stay inside the table.
    ASSERT_EQ(n, 48u);
    // Strictly less, so the check rules out repeated codes as well as a wrong order.
    for (size_t i = 1; i < n; ++i) EXPECT_LT(t[i - 1].code, t[i].code) << i;
    EXPECT_EQ(t[0].code, 1);
    EXPECT_EQ(t[n - 1].code, 110);
}

TEST_F(LanguageTexts, InterfaceTerms) {
    // These three are fixed texts, not entries of the language file, so they are expected without
    // an id.
    const CString label1(u"Vennoral设备号"), label5(u"单位"), label9(u"Vennoral信息");
    // The rows show which condition wins. For type 1, people beats everything, then v7 gives the
    // fixed label with the customer switch and L1001 without it, and L39782 is left when none is
    // set. For type 9, edition3 comes even before people. Type 14 ignores all five, and types 0
    // and 18 have no text.
    const struct {
        int type;
        int people, customerSwitch, v7, edition3, customerBuild;
        CString expect;
    } cases[] = {
        {1, 0, 0, 0, 0, 0, L(39782)},  {1, 0, 0, 1, 0, 0, L(1001)},   {1, 0, 1, 1, 0, 0, label1},
        {1, 1, 1, 1, 0, 0, L(11013)},  {1, 1, 0, 0, 0, 0, L(11013)},  {2, 0, 0, 0, 0, 0, L(39786)},
        {2, 0, 1, 0, 0, 0, L(11015)},  {2, 1, 0, 0, 0, 0, L(11015)},  {5, 1, 1, 0, 0, 0, L(39834)},
        {5, 0, 1, 0, 0, 0, label5},    {5, 0, 0, 1, 0, 0, L(39789)},  {9, 1, 1, 0, 1, 0, L(39807)},
        {9, 0, 0, 0, 1, 0, L(39807)},  {9, 0, 1, 0, 1, 0, L(39807)},  {9, 1, 0, 0, 0, 0, L(84312)},
        {9, 0, 1, 0, 0, 0, label9},    {9, 0, 0, 0, 0, 0, L(82311)},  {6, 0, 1, 0, 0, 0, L(27124)},
        {6, 1, 0, 0, 0, 0, L(39835)},  {15, 0, 0, 0, 0, 1, L(85001)}, {15, 1, 1, 1, 1, 0, L(11003)},
        {16, 0, 1, 0, 0, 0, L(63048)}, {16, 0, 0, 0, 0, 0, L(19992)}, {14, 1, 1, 1, 1, 1, L(30056)},
        {14, 0, 0, 0, 0, 0, L(30056)}, {17, 1, 0, 0, 0, 0, L(10242)}, {0, 1, 1, 1, 1, 1, CString()},
        {18, 0, 0, 0, 0, 0, CString()},
    };
    CConfigPlenvoINI* cfg = CConfigPlenvoINI::GetInstance();
    for (const auto& c : cases) {
        // All five inputs are written for each row, zeros included, so nothing carries over from
        // the row before.
        CSvrVer::GetInstance()->SetSvrMode(c.people ? 1001 : 0);
        ASSERT_EQ(cfg->UpdateIniInt(1101, c.customerSwitch), 1);
        CSvrVer::GetInstance()->SetSvrVer(c.v7 ? 2 : 1);
        // Only bit 3 is set, which is the value 8.
        CVersionsMgr::GetInstance()->SetVersionValue(c.edition3 ? 1 << 3 : 0);
        ASSERT_EQ(cfg->UpdateIniInt(1105, c.customerBuild), 1);
        EXPECT_EQ(GetLanguageStr(c.type), c.expect)
            << c.type << " people " << c.people << " 1101 " << c.customerSwitch << " v7 " << c.v7 << " bit3 "
            << c.edition3 << " build " << c.customerBuild;
    }
}

// Refers to the recorder's own list, so calls made through the callback show up here.
std::vector<AlarmTextCall>& g_calls = AlarmTextCalls();

TEST_F(LanguageTexts, AlarmTypeWithoutLevel) {
    // The list is not emptied by TearDown, so earlier calls are dropped before counting.
    g_calls.clear();
    SetFormatAlarmString(RecordAlarmText);
    // A custom name is used first, and the host is not asked at all. Once the name is deleted, the
    // same type goes to the callback with 0 and 4111 around it, and without a callback the text is
    // empty.
    CAlarmCustomNameMgr::GetInstance()->InsertArmName(9100, u"mine");
    EXPECT_EQ(GetNotLevelAlarmTypeStr(9100), u"mine");
    EXPECT_TRUE(g_calls.empty());
    CAlarmCustomNameMgr::GetInstance()->DeleteArmName(9100);
    EXPECT_EQ(GetNotLevelAlarmTypeStr(9100), u"host");
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].a, 0);
    EXPECT_EQ(g_calls[0].type, 9100);
    EXPECT_EQ(g_calls[0].b, 4111);
    SetFormatAlarmString(nullptr);
    EXPECT_EQ(GetNotLevelAlarmTypeStr(9100), u"");
}

// The numbers are padded with zeros to 8, 4 and 4 capital hex digits. The first two of the eight
// bytes form the fourth group and the other six the last.
TEST_F(LanguageTexts, GuidText) {
    const GUID g{0x12, 0xabcd, 0x1, {0xab, 0, 1, 2, 3, 4, 5, 0xff}};
    EXPECT_EQ(ConvertGUID2Str(g), u"00000012-ABCD-0001-AB00-0102030405FF");
}

// A control counts as registered when its key under HKEY_CLASSES_ROOT names an existing file. A
// folder, a missing file, a key without a value and the same key under another root all give 0.
TEST_F(LanguageTexts, RegisteredControl) {
    TempDir dir;
    const std::string file = dir.file("ctl.so"), folder = dir.file("sub");
    std::ofstream(file) << "x";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    // Adds the braces around the id, so ids are passed without them, which is also how
    // ConvertGUID2Str writes them.
    const auto key = [](const char16_t* id) {
        CString k;
        k.Format(u"CLSID\\{%s}\\InprocServer32", id);
        return k;
    };
    const auto wide = [](const std::string& s) { return CString(UTF8ToUnicode(s).c_str()); };
    RegTestSetKey(HKEY_CLASSES_ROOT, key(u"AAAA-FILE").GetString(), wide(file).GetString());
    RegTestSetKey(HKEY_CLASSES_ROOT, key(u"AAAA-DIR").GetString(), wide(folder).GetString());
    RegTestSetKey(HKEY_CLASSES_ROOT, key(u"AAAA-GONE").GetString(), wide(dir.file("gone.so")).GetString());
    RegTestSetKey(HKEY_CLASSES_ROOT, key(u"AAAA-NOVALUE").GetString(), nullptr);
    RegTestSetKey(HKEY_CURRENT_USER, key(u"AAAA-OTHERROOT").GetString(), wide(file).GetString());
    const struct {
        const char16_t* id;
        int expect;
    } cases[] = {{u"AAAA-FILE", 1},    {u"aaaa-file", 1},     {u"AAAA-DIR", 0}, {u"AAAA-GONE", 0},
                 {u"AAAA-NOVALUE", 0}, {u"AAAA-OTHERROOT", 0}, {u"NONE", 0},    {u"", 0}};
    // The small-letter id finds the key written in capitals. The cast makes a failure print the
    // pointer, as the id is UTF-16 text.
    for (const auto& c : cases) EXPECT_EQ(OnIsRegistOCX(c.id), c.expect) << static_cast<const void*>(c.id);
    // The cast picks the text overload, since there is also one that takes a GUID.
    EXPECT_EQ(OnIsRegistOCX(static_cast<const WCHAR*>(nullptr)), 0);

    const GUID g{0x12, 0xabcd, 0x1, {0xab, 0, 1, 2, 3, 4, 5, 0xff}};
    // Checked before the key exists, so the 1 below can only come from the key set in between.
    EXPECT_EQ(OnIsRegistOCX(g), 0);
    RegTestSetKey(HKEY_CLASSES_ROOT, key(ConvertGUID2Str(g).GetString()).GetString(), wide(file).GetString());
    EXPECT_EQ(OnIsRegistOCX(g), 1);
}

}  // namespace
