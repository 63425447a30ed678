// libzephtal_custom.so as the host loads it: its seventeen exports, beside
// brenlow and the standard plug-in each with its own language folder, the
// shields both read through brenlow, and the alarm actions over a real
// user.db.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>

#include "Client/brenlow/config/MgrAppInfo.h"
#include "Client/brenlow/config/MgrConfig.h"
#include "Client/brenlow/model/localdb/AlarmLinkage.h"
#include "Client/plugin/alarm/AlarmPluginFixture.h"
#include "Client/plugin/alarm/PluginHarness.h"
#include "CustomPluginIds.h"

namespace {

// The pair given here matches the packed codes used further down: Alarm(113, 1) is 0x10071, since
// 113 is 0x71 and the sub-type sits above bit 16.
_tagGPSAlarmInfo Alarm(int16_t type, int16_t sub = 0) {
    _tagGPSAlarmInfo a{};
    a.SetAlarmType(type);
    a.SetInfo(sub);
    return a;
}

// A refused call shows as a test failure but does not stop the test: the helper returns a string,
// and gtest's ASSERT macros work only in functions returning void. The name then comes from
// whatever the value-initialised struct holds.
std::u16string NameOf(const PluginHarness& h, const _tagGPSAlarmInfo& a) {
    AlarmNameOut out{};
    EXPECT_EQ(h.Fn<PFN_PA_FormatAlarmString>("PA_FormatAlarmString")(&a, 0, &out, nullptr, 0), 0);
    return out.name;
}

class CustomPluginLibrary : public AlarmPluginFixture {
protected:
    void SetUp() override {
        AlarmPluginFixture::SetUp();
        Conditions(1, 1, 1);
    }
    void TearDown() override {
        // The shield list belongs to a singleton in brenlow, which outlives the test object.
        // Without this clear, a shield set by one test would still hide alarms in the next one run
        // in the same process.
        CVMgrDeviceUserAlarmShield::GetInstance()->SetListAlarmShield(nullptr, 0);
        AlarmPluginFixture::TearDown();
    }
};

TEST_F(CustomPluginLibrary, ExportsExactlyItsSeventeenNames) {
    PluginHarness h(ZEPHTAL_CUSTOM_SO, {{"english", CustomPluginLanguage()}});
    ASSERT_TRUE(h.Open());
    std::set<std::string> expected;
    for (const char* name : kAlarmPluginNames) {
        // The name list is shared between plug-ins, and this is the one name in it that this
        // library must not export. It is checked for absence and kept out of the expected set.
        if (std::strcmp(name, "PA_AnalyMultiAlarm") == 0) {
            EXPECT_EQ(h.Symbol(name), nullptr);
            continue;
        }
        EXPECT_NE(h.Symbol(name), nullptr) << name;
        expected.insert(name);
    }
    EXPECT_EQ(expected.size(), 17u);
    // The lookups above only prove that the expected names exist. Comparing whole sets also
    // catches an additional symbol that leaks out of the library.
    EXPECT_EQ(h.ExportedNames(), expected);
}

TEST_F(CustomPluginLibrary, BesideBrenlowAndTheStandardPlugin) {
    // Both plug-ins get texts for ids 1000 and 84208 that differ only in their prefix, so a
    // plug-in that read its neighbour's file would show the wrong word. French has id 1000 alone.
    LanguageFiles customFiles = {{"english", CustomPluginLanguage(u"custom ")}, {"french", {{1000, u"perso"}}}};
    customFiles["english"][84208] = u"custom 84208";
    const LanguageFiles commonFiles = {{"english", {{1000, u"common 1000"}, {84208, u"common 84208"}}}};
    Hide(u"3");
    PluginHarness common(ZEPHTAL_COMMON_SO, commonFiles);
    PluginHarness custom(ZEPHTAL_CUSTOM_SO, customFiles);
    ASSERT_TRUE(common.Open());
    ASSERT_TRUE(custom.Open());
    int r[3];
    custom.SetUp(u"english", r);
    EXPECT_EQ(r[0], 0);
    EXPECT_EQ(r[1], 0);
    EXPECT_EQ(r[2], 0);
    common.SetUp(u"english");

    // Each reads its own file for the same ids.
    EXPECT_EQ(NameOf(common, Alarm(116)), u"common 84208");
    EXPECT_EQ(NameOf(custom, Alarm(113, 1)), u"custom 1000");
    AlarmShieldRecord rec{};
    // The code is (1 << 16) | 113, the same alarm as Alarm(113, 1), so the shield record must
    // carry the same text that the formatted name shows.
    ASSERT_EQ(custom.Fn<PFN_PA_FindAlarmShield>("PA_FindAlarmShield")(0x10071, &rec), 1);
    EXPECT_EQ(std::u16string(rec.name), u"custom 1000");
    EXPECT_EQ(custom.Fn<PFN_PA_SetLangPath>("PA_SetLangPath")(u"french"), 0);
    EXPECT_EQ(NameOf(custom, Alarm(113, 1)), u"perso");
    EXPECT_EQ(NameOf(common, Alarm(116)), u"common 84208");
    // A language without a file is still answered with 0, and the texts go back to English: the
    // name is "custom 1000" again, not the "perso" of the language set before.
    EXPECT_EQ(custom.Fn<PFN_PA_SetLangPath>("PA_SetLangPath")(u"missing"), 0);
    EXPECT_EQ(NameOf(custom, Alarm(113, 1)), u"custom 1000");

    // Both see the shields set through brenlow.
    const _tagGPSAlarmInfo hidden = Alarm(3);
    EXPECT_EQ(common.Fn<PFN_PA_IsShowAlarm>("PA_IsShowAlarm")(&hidden), 0);
    _GPSVehicleAlarm v{};
    v.Alarm = Alarm(113, 21);
    auto handle = custom.Fn<PFN_PA_GetAlarmHandle>("PA_GetAlarmHandle");
    EXPECT_EQ(handle(&v), 11);
    // The shield code packs the sub-type above the type: (21 << 16) | 113 is 1376369, which names
    // the alarm in v. The handle drops from 11 to 0 as soon as brenlow holds that code, with no
    // reload or new set-up of the plug-in.
    int code = (21 << 16) | 113;
    CVMgrDeviceUserAlarmShield::GetInstance()->SetListAlarmShield(&code, 1);
    EXPECT_EQ(handle(&v), 0);
    EXPECT_EQ(custom.Fn<PFN_PA_SendMsg>("PA_SendMsg")(0, 0, 0), 1);
}

// The actions need brenlow's per-user database, whose folder brenlow fixes
// when it loads: the test runs again in a child with a home of its own.
constexpr const char* kChildFlag = "ZEPHTAL_CUSTOM_ACTIONS_CHILD";

class CustomPluginActions : public CustomPluginLibrary {
protected:
    // The sound number is what tells one row from another in the checks. The end of 3600 differs
    // from the built-in 86399, so it also shows whether an answer came from the database or from
    // the defaults.
    static _tagAlarmBaseAction Row(int vehicle, int type, int sound) {
        _tagAlarmBaseAction a;
        std::memset(&a, 0, sizeof a);
        a.VehiID = vehicle;
        a.AlarmType = type;
        a.SoundParam = sound;
        a.EndSecond = 3600;
        a.ActionFlags = AlarmActionFlag::Snapshot | AlarmActionFlag::Preview;
        return a;
    }
    // The sqlite3 tool's answer.
    static std::string Sql(const std::string& db, const std::string& sql) {
        // The statement stands in double quotes for the shell, so it must contain none itself;
        // single quotes, as in 'refused', pass through. Error output is merged into the answer, so
        // a failing statement shows its message in the comparison.
        const std::string cmd = "sqlite3 -batch '" + db + "' \"" + sql + "\" 2>&1";
        std::string out;
        FILE* p = popen(cmd.c_str(), "r");
        if (!p) return "no tool";
        char buf[256];
        while (fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
        return out;
    }
};

TEST_F(CustomPluginActions, OverARealUserDatabase) {
    // Without the flag this is the parent, which only starts the child and judges its exit code.
    // The child finds the flag set and goes on to the real test, which also keeps it from starting
    // a child of its own.
    if (!std::getenv(kChildFlag)) {
        char self[PATH_MAX] = {};
        // readlink does not terminate the text it writes. The zeroed buffer and the one byte held
        // back do that.
        ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
        const std::string cmd = std::string(kChildFlag) + "=1 XDG_DATA_HOME='" + tmp.path() + "/xdg' '" + self +
                                "' --gtest_filter=CustomPluginActions.OverARealUserDatabase";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << "the child's failures are above";
        return;
    }
    CMgrConfig* folders = CMgrConfig::GetInstance();
    folders->Init(0);
    CMgrAppInfo::GetInstance()->SetLoginInfo(u"127.0.0.1", 6605, u"co", u"actions", u"", u"127.0.0.1");
    // The second Init comes after the login information is set, and the user's folder is asked for
    // only after both.
    folders->Init(1);
    const std::string db = Utf16ToUtf8(folders->GetUserAppDataPath().View()) + "/user.db";
    // rfind with position 0 is a prefix test. The test stops here if the database lies outside the
    // child's own data folder, before a row or trigger could be written to somebody's real one.
    ASSERT_EQ(db.rfind(std::getenv("XDG_DATA_HOME"), 0), 0u) << db;
    ASSERT_EQ(Sql(db, "SELECT count(*) FROM TableAlarmLinkage;"), "0\n");

    PluginHarness h(ZEPHTAL_CUSTOM_SO, {{"english", CustomPluginLanguage()}});
    ASSERT_TRUE(h.Open());
    // No PA_Initialize: the actions need none.
    auto get = h.Fn<PFN_PA_GetDevAction>("PA_GetDevAction");
    auto getDefault = h.Fn<PFN_PA_GetDefultAction>("PA_GetDefultAction");
    auto set = h.Fn<PFN_PA_SetDevAction>("PA_SetDevAction");
    auto setDefault = h.Fn<PFN_PA_SetDefultAction>("PA_SetDefultAction");
    auto update = h.Fn<PFN_PA_UpdateAction>("PA_UpdateAction");
    const int type = (44 << 16) | 113;

    // Nothing stored: the built-in values.
    _tagAlarmBaseAction a = Row(5, type, 9);
    // The row is both question and answer: vehicle 5 and sound 9 go in and are overwritten with -1
    // and 3. A vehicle of -1 in the answer means that no row of the vehicle's own was found.
    ASSERT_EQ(get(&a), 0);
    EXPECT_EQ(a.VehiID, -1);
    EXPECT_EQ(a.SoundParam, 3);
    EXPECT_EQ(a.EndSecond, 86399);

    // The default row, whatever vehicle the caller named.
    _tagAlarmBaseAction d = Row(9, type, 7);
    ASSERT_EQ(setDefault(&d), 0);
    EXPECT_EQ(d.VehiID, 9) << "the caller's row is not changed";
    // The sound is 0 on the way in, so the 7 expected below can only come from the stored default
    // row.
    a = Row(5, type, 0);
    ASSERT_EQ(get(&a), 0);
    EXPECT_EQ(a.VehiID, -1);
    EXPECT_EQ(a.SoundParam, 7);
    EXPECT_EQ(a.EndSecond, 3600);
    EXPECT_EQ(a.ActionValid, 1);

    // An update with vehicle -1 stores the default row.
    _tagAlarmBaseAction u = Row(-1, type, 8);
    ASSERT_EQ(update(&u), 0);
    a = Row(5, type, 0);
    ASSERT_EQ(getDefault(&a), 0);
    EXPECT_EQ(a.VehiID, -1);
    EXPECT_EQ(a.SoundParam, 8);

    // Rows of their own, in one transaction; any type is stored.
    _tagAlarmBaseAction rows[3] = {Row(5, type, 1), Row(6, type, 2), Row(7, 12345, 4)};
    ASSERT_EQ(set(3, rows), 0);
    for (const _tagAlarmBaseAction& want : rows) {
        a = Row(want.VehiID, want.AlarmType, 0);
        ASSERT_EQ(get(&a), 0);
        EXPECT_EQ(a.VehiID, want.VehiID);
        EXPECT_EQ(a.SoundParam, want.SoundParam);
    }
    // The default was written twice, by setDefault and by update, yet there is one row with -1:
    // the second write replaced the first.
    EXPECT_EQ(Sql(db, "SELECT VehiID FROM TableAlarmLinkage ORDER BY VehiID;"), "-1\n5\n6\n7\n");
    a = Row(5, -1, 0);
    EXPECT_EQ(getDefault(&a), 1) << "a negative type";

    // Writes the database refuses are reported.
    ASSERT_EQ(Sql(db, "CREATE TRIGGER refuse BEFORE INSERT ON TableAlarmLinkage "
                      "BEGIN SELECT RAISE(ABORT, 'refused'); END;"),
              "");
    u = Row(5, type, 6);
    EXPECT_EQ(update(&u), 1);
    EXPECT_EQ(setDefault(&u), 1);
    EXPECT_EQ(set(2, rows), 1);
    EXPECT_EQ(set(1, rows), 1);
    a = Row(5, type, 0);
    ASSERT_EQ(get(&a), 0);
    // Sound 1 is from rows[0]. The refused update carried 6, so neither a partial write nor a
    // deleted row went unnoticed.
    EXPECT_EQ(a.SoundParam, 1) << "the stored row stays";
}

}  // namespace

namespace {
// A host that exits with the plug-in still loaded and initialised: exit runs
// the library's static destructors before its unload hook.
TEST_F(CustomPluginLibrary, ExitWithThePluginLoaded) {
    PluginHarness h(ZEPHTAL_CUSTOM_SO, {{"english", CustomPluginLanguage()}});
    // The statement runs in a child process. std::exit does not unwind the stack, so the harness's
    // destructor never runs there and the plug-in is still loaded at exit. Code 3 keeps a failed
    // load apart from a clean end.
    EXPECT_EXIT(
        {
            if (!h.Open()) std::_Exit(3);
            h.SetUp(u"english");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
}  // namespace
