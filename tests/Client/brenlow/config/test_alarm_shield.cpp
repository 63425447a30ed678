// The user's alarm shields, the local black and white lists, and the alarm
// and status classes.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Client/brenlow/config/DeviceUserAlarmShield.h"
#include "Client/brenlow/config/GPSStatusShieldMgr.h"
#include "base/Language.h"
#include "library_registry_fixture.h"

namespace {

// Checks the alarm shield manager against ini files the tests build themselves: keys are written
// with IniPut, Use follows the writes, and InitLocalShield then reads them into a manager local to
// the test. Lists set by call need no file. Some of what one InitLocalShield run stores outlasts
// the next run, so a test that wants a blank start makes a new manager.
class AlarmShields : public LibraryRegistryFixture {
protected:
    // The language table is one shared instance, and a test here loads its own file into it.
    // Dropping it keeps names such as Twelve out of later tests.
    void TearDown() override {
        DeleteLanguageInstance();
        LibraryRegistryFixture::TearDown();
    }
    std::string AlarmIni() const { return install + "alarm.ini"; }
    std::string StatusIni() const { return install + "gpsstatus.ini"; }
    // A null list leaves its key out, while an empty string writes the key with no value. The old
    // file goes first, or a key from the previous call would survive a null.
    void Lists(const char* black, const char* white) {
        std::remove(AppIni().c_str());
        if (black) IniPut(AppIni(), "Alarm", "Blacklist", black);
        if (white) IniPut(AppIni(), "Alarm", "Whitelist", white);
        Use();
    }
};

TEST_F(AlarmShields, BlackAndWhiteLists) {
    struct Row {
        const char* black;  // setting 309
        const char* white;  // setting 308
        std::vector<std::pair<int, int>> shown;  // type, IsShowAlarm
    };
    // An entry of -1 stands for every type, and the white list beats the black one. With 5,-1,7
    // and 12, type 12 is shown while 13, named nowhere, is hidden by the -1; a white -1 brings
    // back even 5 and 7. In 5,,x the empty and the non-numeric parts count as 0, so type 0 is
    // hidden and 6 is not.
    const Row rows[] = {
        {"5,-1,7", "", {{5, 0}, {7, 0}, {12, 0}, {13, 0}, {-1, 0}}},
        {"5,-1,7", "12", {{12, 1}, {13, 0}, {5, 0}}},
        {"5,7", "-1", {{5, 1}, {7, 1}, {13, 1}}},
        {"5,7", "7", {{5, 0}, {7, 1}, {13, 1}}},
        {"5,,x", "", {{5, 0}, {0, 0}, {6, 1}}},
        {"", "12", {{12, 1}, {13, 1}}},
    };
    for (const Row& r : rows) {
        Lists(r.black, r.white);
        CVMgrDeviceUserAlarmShield s;
        s.InitLocalShield();
        for (const auto& t : r.shown)
            EXPECT_EQ(s.IsShowAlarm(t.first), t.second) << r.black << " / " << r.white << ": " << t.first;
    }

    // With the black list empty the white list is not read at all: 12 is
    // not among the shown types when a later run hides everything.
    Lists("", "12");
    CVMgrDeviceUserAlarmShield s;
    s.InitLocalShield();
    EXPECT_EQ(s.IsShowAlarm(12), 1);
    Lists("-1", "");
    s.InitLocalShield();
    EXPECT_EQ(s.IsShowAlarm(12), 0);
    EXPECT_EQ(s.IsShowAlarm(13), 0);
}

TEST_F(AlarmShields, ShieldListsAndAddedTypes) {
    CVMgrDeviceUserAlarmShield s;
    // A manager that has loaded nothing shows every type, negative ones included, and finds none
    // in its lists. ASSERT stops at the first wrong type instead of reporting up to 903 of them.
    for (int t = -2; t <= 900; ++t) {
        ASSERT_EQ(s.IsShowAlarm(t), 1) << t;
        ASSERT_EQ(s.FindAlarmType(t), 0) << t;
    }
    // Either argument may be -1 for no type: it is skipped, not stored, and the other one still
    // goes in.
    s.AddAlarmType(-1, 18);
    EXPECT_EQ(s.FindAlarmType(18), 1);
    EXPECT_EQ(s.FindAlarmType(-1), 0);

    int list[] = {600, 601};
    s.SetListAlarmShield(list, 2);
    EXPECT_EQ(s.FindAlarmType(600), 1);
    // Passing list + 1 with a count of 1 hands over 601 alone, so 600 can only be found if the old
    // list was kept.
    s.SetListAlarmShield(list + 1, 1);
    EXPECT_EQ(s.FindAlarmType(600), 0) << "replaced";
    EXPECT_EQ(s.FindAlarmType(601), 1);
    s.SetListAlarmShield(nullptr, 9);
    EXPECT_EQ(s.FindAlarmType(601), 0) << "a null array empties";
    EXPECT_EQ(s.FindAlarmType(18), 1) << "the added types stay";
    // Plug-in types are held apart from the lists FindAlarmType searches, so 600 stays unfound.
    s.SetPluginAlarmType(list, 2);
    EXPECT_EQ(s.FindAlarmType(600), 0);

    int ai[] = {650};
    s.SetListAiAlarmShield(ai, 1);
    s.SetListAiAlarmSoundShield(ai, 1);
    s.SetListAiAlarmWinShield(ai, 1);
    for (int kind : {1, 2, 3}) EXPECT_EQ(s.IsAiAlarmShield(650, kind), 1) << kind;
    for (int kind : {0, 4, -1}) EXPECT_EQ(s.IsAiAlarmShield(650, kind), 0) << kind;
    // Two ways to empty a list: a count of 0 with a good array, and a null array with a count
    // above 0. Kind 1 still answers, which shows that the three AI lists are separate.
    s.SetListAiAlarmSoundShield(ai, 0);
    s.SetListAiAlarmWinShield(nullptr, 1);
    EXPECT_EQ(s.IsAiAlarmShield(650, 1), 1);
    EXPECT_EQ(s.IsAiAlarmShield(650, 2), 0);
    EXPECT_EQ(s.IsAiAlarmShield(650, 3), 0);
    s.SetListAiAlarmShield(ai, -3);
    EXPECT_EQ(s.IsAiAlarmShield(650, 1), 0);
}

TEST_F(AlarmShields, AlarmAndStatusClasses) {
    const std::string lang = tmp.file("lang.ini");
    IniPut(lang, "STRING", "12", "Twelve");
    IniPut(lang, "STRING", "7", "Seven");
    ASSERT_EQ(GetLanguageInstance()->SetFile(W(lang).GetString()), 1);

    // COUNT is the last class number, not how many there are: 5 reads CLASSIFY_0 to CLASSIFY_5 and
    // leaves CLASSIFY_6 alone, so type 60 has no class yet.
    IniPut(AlarmIni(), "CLASSIFY", "COUNT", "5");
    IniPut(AlarmIni(), "CLASSIFY_0", "LANGID", "All");
    IniPut(AlarmIni(), "CLASSIFY_0", "TYPES", "99");
    IniPut(AlarmIni(), "CLASSIFY_1", "LANGID", "12");
    IniPut(AlarmIni(), "CLASSIFY_1", "TYPES", "100,101");
    IniPut(AlarmIni(), "CLASSIFY_2", "LANGID", "Two");
    IniPut(AlarmIni(), "CLASSIFY_2", "TYPES", "7,8");
    IniPut(AlarmIni(), "CLASSIFY_2", "PARENT", "1");
    IniPut(AlarmIni(), "CLASSIFY_3", "PARENT", "3");
    IniPut(AlarmIni(), "CLASSIFY_4", "PARENT", "-1");
    IniPut(AlarmIni(), "CLASSIFY_5", "TYPES", "7,50");
    IniPut(AlarmIni(), "CLASSIFY_5", "PARENT", "4");
    IniPut(AlarmIni(), "CLASSIFY_6", "TYPES", "60");
    IniPut(StatusIni(), "CLASSIFY", "COUNT", "2");
    IniPut(StatusIni(), "CLASSIFY_0", "LANGID", "States");
    IniPut(StatusIni(), "CLASSIFY_1", "LANGID", "7");
    IniPut(StatusIni(), "CLASSIFY_1", "TYPES", "3,4");
    IniPut(StatusIni(), "CLASSIFY_2", "TYPES", "4,5");
    IniPut(StatusIni(), "CLASSIFY_2", "PARENT", "1");
    Use();

    CVMgrDeviceUserAlarmShield s;
    s.InitLocalShield();
    EXPECT_EQ(U8(s.GetAlarmClassifyStr(0)), "All") << "class 0's name is read";
    EXPECT_EQ(U8(s.GetAlarmClassifyStr(1)), "Twelve") << "a language id";
    EXPECT_EQ(U8(s.GetAlarmClassifyStr(2)), "Two");
    EXPECT_EQ(U8(s.GetAlarmClassifyStr(3)), "");
    EXPECT_EQ(U8(s.GetAlarmClassifyStr(6)), "") << "past COUNT";
    EXPECT_EQ(s.GetAlarmClassifyType(99), 0) << "class 0 takes no types";
    EXPECT_EQ(s.GetAlarmClassifyType(100), 1);
    EXPECT_EQ(s.GetAlarmClassifyType(7), 2) << "the lower class wins";
    EXPECT_EQ(s.GetAlarmClassifyType(50), 5);
    EXPECT_EQ(s.GetAlarmClassifyType(60), 0);
    EXPECT_EQ(s.GetAlarmClassifyParent(2), 1);
    EXPECT_EQ(s.GetAlarmClassifyParent(3), 0) << "a class is not its own parent";
    EXPECT_EQ(s.GetAlarmClassifyParent(4), 0);
    EXPECT_EQ(s.GetAlarmClassifyParent(5), 4);
    EXPECT_EQ(U8(s.GetStatusClassifyStr(0)), "States");
    EXPECT_EQ(U8(s.GetStatusClassifyStr(1)), "Seven");
    EXPECT_EQ(s.GetStatusClassifyType(4), 1);
    EXPECT_EQ(s.GetStatusClassifyType(5), 2);
    EXPECT_EQ(s.GetStatusClassifyType(7), 0) << "the status classes are their own";

    // A second run adds what is new and keeps what the first stored.
    IniPut(AlarmIni(), "CLASSIFY", "COUNT", "6");
    // Type 7 now stands in class 1 too but was stored under class 2, and that first entry holds.
    // Type 100 has left the file and still answers 1.
    IniPut(AlarmIni(), "CLASSIFY_1", "TYPES", "7,102");
    IniPut(AlarmIni(), "CLASSIFY_2", "LANGID", "Deux");
    // An empty parent does not clear the stored 1. Class 3 had no valid parent before, so its new
    // one is taken.
    IniPut(AlarmIni(), "CLASSIFY_2", "PARENT", "");
    IniPut(AlarmIni(), "CLASSIFY_3", "PARENT", "1");
    Use();
    s.InitLocalShield();
    EXPECT_EQ(s.GetAlarmClassifyType(7), 2);
    EXPECT_EQ(s.GetAlarmClassifyType(102), 1);
    EXPECT_EQ(s.GetAlarmClassifyType(100), 1);
    EXPECT_EQ(s.GetAlarmClassifyType(60), 6);
    EXPECT_EQ(U8(s.GetAlarmClassifyStr(2)), "Two");
    EXPECT_EQ(s.GetAlarmClassifyParent(2), 1);
    EXPECT_EQ(s.GetAlarmClassifyParent(3), 1);
}

TEST_F(AlarmShields, ParentValues) {
    // With COUNT at 3, class 3 accepts only 1 and 2: 3 is itself, 4 lies past the count, and text
    // or nothing reads as 0, the answer for no parent.
    const std::pair<const char*, int> rows[] = {{"3", 0}, {"0", 0}, {"-1", 0}, {"4", 0},
                                                {"1", 1}, {"2", 2}, {"x", 0}, {"", 0}};
    for (const auto& r : rows) {
        std::remove(AlarmIni().c_str());
        IniPut(AlarmIni(), "CLASSIFY", "COUNT", "3");
        IniPut(AlarmIni(), "CLASSIFY_3", "PARENT", r.first);
        Use();
        CVMgrDeviceUserAlarmShield s;
        s.InitLocalShield();
        EXPECT_EQ(s.GetAlarmClassifyParent(3), r.second) << r.first;
    }
}

TEST_F(AlarmShields, AMissingCountReadsClassZeroOnly) {
    IniPut(AlarmIni(), "CLASSIFY_0", "LANGID", "All");
    IniPut(AlarmIni(), "CLASSIFY_1", "LANGID", "One");
    IniPut(AlarmIni(), "CLASSIFY_1", "TYPES", "100");
    Use();
    CVMgrDeviceUserAlarmShield s;
    s.InitLocalShield();
    EXPECT_EQ(U8(s.GetAlarmClassifyStr(0)), "All");
    EXPECT_EQ(U8(s.GetAlarmClassifyStr(1)), "");
    EXPECT_EQ(s.GetAlarmClassifyType(100), 0);

    IniPut(AlarmIni(), "CLASSIFY", "COUNT", "-1");
    Use();
    // A new manager is needed here, since s would still hold the name All from its first run.
    CVMgrDeviceUserAlarmShield none;
    none.InitLocalShield();
    EXPECT_EQ(U8(none.GetAlarmClassifyStr(0)), "") << "a negative count reads nothing";
}

TEST_F(AlarmShields, InitLocalShieldLoadsTheStatusShieldsToo) {
    IniPut(AppIni(), "CONFIG", "GPSStatusShield", "4242");
    Use();
    CVMgrDeviceUserAlarmShield s;
    s.InitLocalShield();
    // The manager is local, yet its InitLocalShield fills the shared status shield instance.
    EXPECT_EQ(CGPSStatusShieldMgr::GetInstance()->IsAppShield(4242), 1);
    EXPECT_EQ(CVMgrDeviceUserAlarmShield::GetInstance(), CVMgrDeviceUserAlarmShield::GetInstance());
}

// Readers on the decoder's and the plug-ins' threads while the host
// thread reloads and sets the lists.
TEST_F(AlarmShields, ReadersWhileTheHostChangesTheLists) {
    Lists("-1", "12");
    CVMgrDeviceUserAlarmShield s;
    // The writer passes one or both entries in turn, so 5 is in every list it sets and only 6
    // comes and goes. Readers can therefore demand 5 at any moment.
    int list[] = {5, 6};
    s.SetListAlarmShield(list, 2);
    s.InitLocalShield();
    int user[] = {201};
    const int wrong = CountWrongReadsWhile(
        4,
        [&] {
            // The reloads read the same -1 and 12 each time. A reader that saw a half-loaded state
            // would find 13 shown or 12 hidden.
            const bool right = s.FindAlarmType(5) == 1 && s.IsShowAlarm(12) == 1 && s.IsShowAlarm(13) == 0;
            // These two results are not judged; the calls run the class and status lookups against
            // the writer, which turns user shield 201 on and off.
            s.GetAlarmClassifyType(7);
            CGPSStatusShieldMgr::GetInstance()->IsShield(201);
            return right;
        },
        [&] {
            for (int i = 0; i < 200; ++i) {
                s.InitLocalShield();
                s.SetListAlarmShield(list, 1 + i % 2);
                s.SetListAiAlarmShield(list, i % 2);
                s.AddAlarmType(i, -1);
                CGPSStatusShieldMgr::GetInstance()->SetUserShield(user, i % 2);
            }
        });
    EXPECT_EQ(wrong, 0);
}

}  // namespace
