// libzephtal_common.so as the host loads it: its exports, its own language
// table and log beside brenlow's shared managers, the language-file choice
// and the frame of PA_FormatAlarmString.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include <unistd.h>

#include "AlarmPluginFixture.h"
#include "Client/brenlow/config/LangMgr.h"
#include "Client/brenlow/model/map/AdministrativeRegion.h"
#include "Client/brenlow/model/text/LanguageTexts.h"
#include "PluginHarness.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

const LanguageFiles kLanguages = {
    {"english", {{31003, u"Emergency"}, {31004, u"Robbery"}, {30056, u"plugin term"}}},
    {"french", {{31003, u"Urgence"}}},
};

_tagGPSAlarmInfo Alarm(int16_t type) {
    _tagGPSAlarmInfo a{};
    a.SetAlarmType(type);
    return a;
}

class CommonPluginLibrary : public AlarmPluginFixture {
protected:
    void SetUp() override {
        AlarmPluginFixture::SetUp();
        Conditions(1, 1, 1);
    }
    // The name the plug-in gives an alarm of this type.
    static std::u16string NameOf(const PluginHarness& h, int16_t type) {
        AlarmNameOut out{};
        const _tagGPSAlarmInfo a = Alarm(type);
        EXPECT_EQ(h.Fn<PFN_PA_FormatAlarmString>("PA_FormatAlarmString")(&a, 0, &out, nullptr, 0), 0);
        return std::u16string(out.name);
    }
};

TEST_F(CommonPluginLibrary, ExportsExactlyItsEighteenNames) {
    PluginHarness h(ZEPHTAL_COMMON_SO, kLanguages);
    ASSERT_TRUE(h.Open());
    std::set<std::string> expected;
    for (const char* name : kAlarmPluginNames) {
        EXPECT_NE(h.Symbol(name), nullptr) << name;
        expected.insert(name);
    }
    EXPECT_EQ(expected.size(), 18u);
    std::set<std::string> exported;
    FILE* nm = popen(("nm -D --defined-only '" + h.File() + "'").c_str(), "r");
    ASSERT_NE(nm, nullptr);
    char line[512];
    while (fgets(line, sizeof line, nm)) {
        // "<address> <kind> <name>": the name is the last word.
        std::istringstream words(line);
        std::string word, last;
        while (words >> word) last = word;
        if (!last.empty()) exported.insert(last);
    }
    EXPECT_EQ(pclose(nm), 0);
    EXPECT_EQ(exported, expected);
}

TEST_F(CommonPluginLibrary, LanguageFileChoice) {
    PluginHarness h(ZEPHTAL_COMMON_SO, kLanguages);
    fs::create_directories(h.LanguagePath("sub"));
    ASSERT_TRUE(h.Open());
    auto setLang = h.Fn<PFN_PA_SetLangPath>("PA_SetLangPath");
    // Without a module handle nothing is chosen.
    EXPECT_EQ(setLang(u"french"), 1);
    ASSERT_EQ(h.Fn<PFN_PA_Initialize>("PA_Initialize")(), 0);
    // No language file: even the unknown-type text is empty.
    EXPECT_EQ(NameOf(h, 1), u"(1)");
    ASSERT_EQ(h.Fn<PFN_PA_SetModule>("PA_SetModule")(reinterpret_cast<HMODULE>(h.Handle())), 0);
    struct Step {
        const char16_t* file;
        const char16_t* name;
    } steps[] = {{u"french", u"Urgence"}, {u"missing", u"Emergency"}, {u"french", u"Urgence"},
                 {u"sub", u"Emergency"}, {nullptr, u"Emergency"}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.file ? Utf16ToUtf8(s.file) : "null");
        EXPECT_EQ(setLang(s.file), 0);
        EXPECT_EQ(NameOf(h, 1), s.name);
    }
}

TEST_F(CommonPluginLibrary, WithoutEnglishThePreviousFileStays) {
    PluginHarness h(ZEPHTAL_COMMON_SO, {{"french", {{31003, u"Urgence"}}}});
    ASSERT_TRUE(h.Open());
    int r[3];
    h.SetUp(u"french", r);
    EXPECT_EQ(r[0], 0);
    EXPECT_EQ(r[1], 0);
    EXPECT_EQ(r[2], 0);
    EXPECT_EQ(NameOf(h, 1), u"Urgence");
    EXPECT_EQ(h.Fn<PFN_PA_SetLangPath>("PA_SetLangPath")(u"german"), 0);
    EXPECT_EQ(NameOf(h, 1), u"Urgence");
}

TEST_F(CommonPluginLibrary, OwnLanguageAndLogSharedManagers) {
    // brenlow's own table: the same ids, other texts.
    BrenlowTexts({{u"31003", u"brenlow 1"}, {u"30056", u"brenlow term"}});
    ASSERT_EQ(GetLanguageStr(14), CString(u"brenlow term"));

    // Set through brenlow before the plug-in initialises.
    Custom(4, u"Hold-up");
    Hide(u"3");

    PluginHarness h(ZEPHTAL_COMMON_SO, kLanguages);
    // Were its log writer live, it would write every line into Log/ here.
    { std::ofstream(h.Folder() + "/LOG(libzephtal_common).INI") << "[LOG]\nLEVEL=0\n"; }
    { std::ofstream(h.Folder() + "/AppPath.INI") << "[APPPATH]\nSRC_TYPE=1\n"; }
    ASSERT_TRUE(h.Open());
    h.SetUp(u"english");

    EXPECT_EQ(NameOf(h, 1), u"Emergency");
    EXPECT_EQ(GetLanguageStr(14), CString(u"brenlow term"));
    // Type 249 is named by brenlow's term, read at initialisation.
    EXPECT_EQ(NameOf(h, 249), u"brenlow term");
    EXPECT_EQ(NameOf(h, 4), u"Hold-up");
    auto isShow = h.Fn<PFN_PA_IsShowAlarm>("PA_IsShowAlarm");
    auto findShield = h.Fn<PFN_PA_FindAlarmShield>("PA_FindAlarmShield");
    for (int16_t hidden : {3, 53}) {
        const _tagGPSAlarmInfo a = Alarm(hidden);
        EXPECT_EQ(isShow(&a), 0) << hidden;
        EXPECT_EQ(findShield(hidden, nullptr), 0) << hidden;
    }
    const _tagGPSAlarmInfo shown = Alarm(4);
    EXPECT_EQ(isShow(&shown), 1);
    EXPECT_EQ(findShield(54, nullptr), 1);
    EXPECT_FALSE(fs::exists(h.Folder() + "/Log"));
}

TEST_F(CommonPluginLibrary, BeforeInitialise) {
    PluginHarness h(ZEPHTAL_COMMON_SO, kLanguages);
    ASSERT_TRUE(h.Open());
    const _tagGPSAlarmInfo a = Alarm(1);
    EXPECT_EQ(h.Fn<PFN_PA_IsShowAlarm>("PA_IsShowAlarm")(&a), 0);
    EXPECT_EQ(h.Fn<PFN_PA_FindAlarmShield>("PA_FindAlarmShield")(1, nullptr), 0);
    EXPECT_EQ(h.Fn<PFN_PA_GetDevAction>("PA_GetDevAction")(nullptr), 1);
    EXPECT_EQ(h.Fn<PFN_PA_SetDevAction>("PA_SetDevAction")(0, nullptr), 0);
    EXPECT_EQ(h.Fn<PFN_PA_UnInitialize>("PA_UnInitialize")(), 0);
    EXPECT_EQ(h.Fn<PFN_PA_SendMsg>("PA_SendMsg")(1, 2, 3), 0);
    EXPECT_EQ(h.Fn<PFN_PA_SetAlarmActionFilePath>("PA_SetAlarmActionFilePath")(u"/tmp/x"), 0);
    h.SetUp(u"english");
    EXPECT_EQ(h.Fn<PFN_PA_IsShowAlarm>("PA_IsShowAlarm")(&a), 1);
    // A second initialisation rebuilds; unload (dlclose) frees it all once.
    EXPECT_EQ(h.Fn<PFN_PA_Initialize>("PA_Initialize")(), 0);
    EXPECT_EQ(h.Fn<PFN_PA_FindAlarmShield>("PA_FindAlarmShield")(51, nullptr), 1);
}

TEST_F(CommonPluginLibrary, FormatFrame) {
    PluginHarness h(ZEPHTAL_COMMON_SO, kLanguages);
    ASSERT_TRUE(h.Open());
    h.SetUp(u"english");
    auto format = h.Fn<PFN_PA_FormatAlarmString>("PA_FormatAlarmString");
    struct Case {
        const char* what;
        bool alarm, name, detail;
        int len;
        int16_t type;
        int32_t isEndBefore;
        int result;
        int zeroAt;  // index of the written zero, -1: detail untouched
        int32_t isEndAfter;
        const char16_t* written;
    } cases[] = {
        {"null alarm", false, true, true, 8, 1, 0, 1, -1, 0, u""},
        {"null name record", true, false, true, 8, 1, 0, 1, -1, 0, u""},
        {"null detail", true, true, false, 8, 1, 0, 0, -1, 0, u"Emergency"},
        {"length 1", true, true, true, 1, 1, 0, 0, 0, 0, u"Emergency"},
        {"length 0", true, true, true, 0, 1, 0, 0, -1, 0, u"Emergency"},
        {"length -1", true, true, true, -1, 1, 0, 0, -1, 0, u"Emergency"},
        {"very negative", true, true, true, -2147483647 - 1, 1, 0, 0, -1, 0, u"Emergency"},
        {"end code", true, true, true, 8, 51, 0, 0, 0, 1, u"Emergency"},
        {"end code, host's -1", true, true, true, 8, 51, -1, 0, 0, -1, u"Emergency"},
        {"unregistered", true, true, true, 8, 999, 7, 0, 0, 0, u"(999)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const _tagGPSAlarmInfo alarm = Alarm(c.type);
        AlarmNameOut out{};
        out.SetIsEnd(c.isEndBefore);
        WCHAR detail[10];
        for (WCHAR& ch : detail) ch = u'x';
        // The length is what the host claims; the buffer keeps a margin.
        EXPECT_EQ(format(c.alarm ? &alarm : nullptr, 12345, c.name ? &out : nullptr, c.detail ? detail : nullptr,
                         c.len),
                  c.result);
        if (c.name) {
            EXPECT_EQ(std::u16string(out.name), c.written);
            EXPECT_EQ(out.GetIsEnd(), c.result == 0 ? c.isEndAfter : c.isEndBefore);
        }
        for (int i = 0; i < 10; ++i) EXPECT_EQ(detail[i], i == c.zeroAt ? u'\0' : u'x') << i;
    }
}

}  // namespace

namespace {
// A host that exits with the plug-in still loaded: exit runs the library's
// static destructors before its unload hook, which must find its state.
TEST_F(CommonPluginLibrary, ExitWithThePluginLoaded) {
    PluginHarness h(ZEPHTAL_COMMON_SO, kLanguages);
    EXPECT_EXIT(
        {
            if (!h.Open()) std::_Exit(3);
            h.SetUp(u"english");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
// The plug-in writes no log file while brenlow, in the same process and the
// same application folder, logs at LEVEL 0. Log settings are read when a
// library loads, so the test runs again as a child: a copy of this program
// in a folder of its own, with LOG.INI there.
constexpr const char* kLogChildFlag = "ZEPHTAL_COMMON_LOG_CHILD";

TEST_F(CommonPluginLibrary, NoLogFileWhileBrenlowLogsAtLevelZero) {
    if (!std::getenv(kLogChildFlag)) {
        TempDir site;
        const std::string app = site.path() + "/app";
        ASSERT_TRUE(fs::create_directory(app));
        char self[4096] = {};
        ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
        const fs::path exe = fs::path(app) / fs::path(self).filename();
        fs::copy_file(self, exe);
        // The copy finds the libraries where this program does ($ORIGIN/../lib).
        fs::create_directory_symlink(fs::canonical(fs::path(self).parent_path() / ".." / "lib"), site.path() + "/lib");
        { std::ofstream(app + "/LOG.INI") << "[LOG]\nLEVEL=0\n"; }
        ChildOptions options;
        options.env = {std::string(kLogChildFlag) + "=1"};
        const ChildRun run =
            RunChild(exe.string(), {"--gtest_filter=CommonPluginLibrary.NoLogFileWhileBrenlowLogsAtLevelZero"}, options);
        ASSERT_TRUE(run.started);
        EXPECT_EQ(run.ExitCode(), 0) << run.out;
        std::vector<std::string> logs;
        if (fs::exists(app + "/Log"))
            for (const auto& e : fs::directory_iterator(app + "/Log")) logs.push_back(e.path().filename().string());
        ASSERT_EQ(logs.size(), 1u) << "brenlow's log only";
        EXPECT_NE(logs[0].find("libbrenlow"), std::string::npos) << logs[0];
        std::ifstream in(app + "/Log/" + logs[0]);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find("ReadSelCityID Fail!"), std::string::npos) << text;
        return;
    }
    PluginHarness h(ZEPHTAL_COMMON_SO, kLanguages);
    { std::ofstream(h.Folder() + "/LOG(libzephtal_common).INI") << "[LOG]\nLEVEL=0\n"; }
    ASSERT_TRUE(h.Open());
    h.SetUp(u"english");
    EXPECT_EQ(NameOf(h, 1), u"Emergency");
    // brenlow writes a line: the region set cannot be read without its database.
    BrenlowTexts({});
    Cfg()->WriteIniInt(900, 1);
    CAdministrativeRegion region;
    region.Init();
    Cfg()->WriteIniInt(900, 0);
    EXPECT_FALSE(fs::exists(h.Folder() + "/Log"));
}

}  // namespace
