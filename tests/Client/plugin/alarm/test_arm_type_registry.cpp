// The standard alarm-type registry against what is known of it apart from
// its rows: counts under each condition, the end-code rule, the level
// pairs, the people-only set, hidden and custom-named types.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "AlarmPluginFixture.h"
#include "Client/plugin/alarm/zephtal_common/ArmTypeMgr.h"
#include "Client/brenlow/model/text/LanguageTexts.h"
#include "model_support/TestLanguage.h"

namespace {

// Entries() is keyed by code, and a type with an end code sits there twice, once under each code,
// pointing at the same entry. Gathering the pointers in a set therefore counts types, not codes.
std::set<const ArmTypeEntry*> Distinct() {
    std::set<const ArmTypeEntry*> s;
    for (const auto& kv : ArmTypes().Entries()) s.insert(kv.second);
    return s;
}

// The end-code rule worked out here without the registry, so that a wrong row cannot confirm
// itself: 1 gives 51, 45 gives 85 and 151 gives 152. Both bounds of each range are inclusive, so
// 48 is back to the plain rule and gives 98.
int ExpectedEnd(int start) {
    if (start >= 45 && start <= 47) return start + 40;
    if (start >= 151 && start <= 196) return start + 1;
    return start + 50;
}

class ArmTypeRegistry : public AlarmPluginFixture {
protected:
    // ArmTypes() hands the tests one shared registry. Its entries and its action are dropped by
    // separate calls, so both are needed before the base fixture takes down what it set up.
    void TearDown() override {
        ArmTypes().Clear();
        ArmTypes().DeleteAction();
        AlarmPluginFixture::TearDown();
    }
};

TEST_F(ArmTypeRegistry, TableHasOneRowPerRun) { EXPECT_EQ(ArmTypeRowCount(), 106); }

// The cases run one after another on the same registry without a Clear between them, so a rebuild
// that kept earlier entries would also spoil the counts. Against the full 293, switching 1123 off
// costs one type and switching 1103 off costs 13.
TEST_F(ArmTypeRegistry, CountsUnderEachCondition) {
    struct Case {
        const char* what;
        int s1127, s1123, s1103, mode;
        size_t count;
    } cases[] = {
        {"every condition on", 1, 1, 1, kVehicleAndPeople, 293},
        {"1127 off changes names only", 0, 1, 1, kVehicleAndPeople, 293},
        {"1123 off", 1, 0, 1, kVehicleAndPeople, 292},
        {"1103 off", 1, 1, 0, kVehicleAndPeople, 280},
        {"vehicle-only server", 1, 1, 1, kVehicleOnly, 292},
        {"people-only server", 1, 1, 1, kPeopleOnly, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Conditions(c.s1127, c.s1123, c.s1103, c.mode);
        ASSERT_EQ(ArmTypes().Initialize(), 0);
        EXPECT_EQ(Distinct().size(), c.count);
        EXPECT_NE(ArmTypes().GetAction(), nullptr);
    }
}

TEST_F(ArmTypeRegistry, EndCodesLevelsAndFiling) {
    Conditions(1, 1, 1);
    ASSERT_EQ(ArmTypes().Initialize(), 0);
    // Counts the codes the map ought to hold: one for each entry and one more where the entry has
    // an end code. Comparing it with the map's size after the loop exposes a key that no entry
    // accounts for.
    size_t filed = 0;
    for (const ArmTypeEntry* e : Distinct()) {
        SCOPED_TRACE(e->type);
        // Each code leads back to its own entry only: no code filed twice.
        EXPECT_EQ(ArmTypes().Find(e->type), e);
        ++filed;
        // An endType of -1 marks a type without an end code; it adds one key, not two.
        if (e->endType != -1) {
            EXPECT_EQ(e->endType, ExpectedEnd(e->type));
            EXPECT_EQ(ArmTypes().Find(e->endType), e);
            EXPECT_EQ(ArmTypes().StartCodeOf(e->endType), e->type);
            ++filed;
        }
        // Level pairs are neighbours: the level 2 type has the next code up, as 601 follows 600.
        // Both share one language id, and either both have an end code or neither has.
        if (e->level == 1) {
            const ArmTypeEntry* partner = ArmTypes().Find(e->type + 1);
            ASSERT_NE(partner, nullptr);
            EXPECT_EQ(partner->level, 2);
            EXPECT_EQ(partner->langId, e->langId);
            EXPECT_EQ(partner->endType == -1, e->endType == -1);
        }
        // The same pairing seen from the upper level, so that a level 2 row without its level 1
        // row is caught too.
        if (e->level == 2) {
            const ArmTypeEntry* partner = ArmTypes().Find(e->type - 1);
            ASSERT_NE(partner, nullptr);
            EXPECT_EQ(partner->level, 1);
        }
    }
    EXPECT_EQ(ArmTypes().Entries().size(), filed);
    // StartCodeOf gives back a code it does not know unchanged, so getting the same number back
    // does not prove that the code is registered.
    EXPECT_EQ(ArmTypes().StartCodeOf(999), 999);
    EXPECT_EQ(ArmTypes().StartCodeOf(51), 1);
    EXPECT_EQ(ArmTypes().StartCodeOf(52), 2);
    EXPECT_EQ(ArmTypes().Find(-100)->noLink, 1);
    EXPECT_EQ(ArmTypes().Find(109)->noLinkMarked, 1);
}

TEST_F(ArmTypeRegistry, PeopleOnlyServerKeepsFlagAOnly) {
    Conditions(1, 1, 1, kPeopleOnly);
    ASSERT_EQ(ArmTypes().Initialize(), 0);
    // Collects start codes alone, because an entry's type is its start code even when it was
    // reached through the end code. Comparing whole sets makes a missing type and an extra one
    // both fail; the eight codes agree with the count of 8 for this mode above.
    std::set<int> starts;
    for (const ArmTypeEntry* e : Distinct()) {
        starts.insert(e->type);
        EXPECT_EQ(e->people, 1);
    }
    EXPECT_EQ(starts, (std::set<int>{2, 17, 67, 127, 129, 150, 211, 302}));
}

// Setting 1127 swaps the language id of these three types and leaves the number of types alone, as
// the equal counts of 293 above show. The registry is rebuilt after each change because the
// setting is applied in Initialize.
TEST_F(ArmTypeRegistry, NamesBySetting1127) {
    for (int on : {1, 0}) {
        SCOPED_TRACE(on);
        Conditions(on, 1, 1);
        ASSERT_EQ(ArmTypes().Initialize(), 0);
        const std::map<int, int> ids = on ? std::map<int, int>{{18, 30054}, {45, 30053}, {312, 30055}}
                                          : std::map<int, int>{{18, 31025}, {45, 30052}, {312, 31231}};
        for (const auto& kv : ids) EXPECT_EQ(ArmTypes().Find(kv.first)->langId, kv.second) << kv.first;
    }
}

// How the level text is joined depends on the text: "一" and "Lv1" get a space before them, "L1"
// does not.
TEST_F(ArmTypeRegistry, DisplayNamesAndLevelTexts) {
    struct Case {
        const char16_t* levelText;
        const char16_t* shown600;
    } cases[] = {{u"一", u"Fatigue 一"}, {u"L1", u"FatigueL1"}, {u"Lv1", u"Fatigue Lv1"}};
    Conditions(1, 1, 1);
    for (const Case& c : cases) {
        // The language lives for one pass and is in place before Initialize, so each case is named
        // with its own level 1 text.
        TestLanguage lang({}, {{31260, u"Fatigue"}, {10007, c.levelText}, {10008, u"L2"}, {31003, u"Emergency"},
                               {30056, u"Term14"}});
        ASSERT_EQ(ArmTypes().Initialize(), 0);
        EXPECT_EQ(ArmTypes().NameOf(600, 0), CString(c.shown600));
        // 650 is the end code of 600 (600 + 50) and must show the same name, level text included.
        EXPECT_EQ(ArmTypes().NameOf(650, 0), CString(c.shown600));
        EXPECT_EQ(ArmTypes().NameOf(601, 0), CString(u"FatigueL2"));
        // With 4111 as the second argument the level text is left off, which gives the bare type
        // name.
        EXPECT_EQ(ArmTypes().NameOf(600, 4111), CString(u"Fatigue"));
        EXPECT_EQ(ArmTypes().NameOf(51, 0), CString(u"Emergency"));
    }
    EXPECT_EQ(ArmTypes().NameOf(998, 0), CString());
    // The number in an IO name is padded to two places with a space, hence "IO_ 1" beside "IO_12".
    EXPECT_EQ(ArmTypes().NameOf(19, 0), CString(u"IO_ 1"));
    EXPECT_EQ(ArmTypes().NameOf(94, 0), CString(u"IO_12"));
    for (int t : {48, 101, 108, 110, 111, 114, 115, 127, 129, 164, 196})
        EXPECT_EQ(ArmTypes().NameOf(t, 0), CString()) << t;
}

// A custom name belongs to the level pair: the text given for 600 also names 601, and the text
// given for 601 is ignored. The level text is still appended unless 4111 is passed.
TEST_F(ArmTypeRegistry, CustomNamesAndHiddenTypes) {
    Conditions(1, 1, 1);
    Custom(600, u"Tired driver");
    Custom(601, u"never read");
    Custom(1, u"Panic");
    // Hiding takes start codes, and the end codes go with them: 3 removes 53 as well, and 151
    // removes 152. That is two types fewer, 293 - 2 = 291.
    Hide(u"3,151");
    TestLanguage lang({}, {{10007, u"L1"}, {10008, u"L2"}});
    ASSERT_EQ(ArmTypes().Initialize(), 0);
    EXPECT_EQ(ArmTypes().NameOf(600, 4111), CString(u"Tired driver"));
    EXPECT_EQ(ArmTypes().NameOf(601, 4111), CString(u"Tired driver"));
    EXPECT_EQ(ArmTypes().NameOf(601, 0), CString(u"Tired driverL2"));
    EXPECT_EQ(ArmTypes().Find(601)->isCustom, 1);
    EXPECT_EQ(ArmTypes().NameOf(51, 0), CString(u"Panic"));
    for (int code : {3, 53, 151, 152}) EXPECT_EQ(ArmTypes().Find(code), nullptr) << code;
    EXPECT_EQ(Distinct().size(), 291u);
}

// Initialize has to replace the entries, not add to them, so a second run under the same
// conditions stays at 293. With 1123 and 1103 both off the two reductions add up: 293 - 1 - 13 =
// 279.
TEST_F(ArmTypeRegistry, RebuildRegistersEachTypeOnce) {
    Conditions(1, 1, 1);
    ASSERT_EQ(ArmTypes().Initialize(), 0);
    const CArmAction* first = ArmTypes().GetAction();
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(ArmTypes().Initialize(), 0);
    EXPECT_EQ(Distinct().size(), 293u);
    // Freed entries and the earlier marker would show under the sanitizer.
    Conditions(1, 0, 0);
    ASSERT_EQ(ArmTypes().Initialize(), 0);
    EXPECT_EQ(Distinct().size(), 279u);
}

// Type 249 carries language id 0, so its name has to come from somewhere other than an id lookup;
// 299 is its end code and leads to the same entry.
TEST_F(ArmTypeRegistry, TypeNamedByTerm14AtInitialize) {
    Conditions(1, 1, 1);
    ASSERT_EQ(ArmTypes().Initialize(), 0);
    // The term comes from brenlow's own language table, read at that moment.
    EXPECT_EQ(ArmTypes().Find(249)->langId, 0);
    EXPECT_EQ(ArmTypes().Find(299), ArmTypes().Find(249));
    EXPECT_EQ(ArmTypes().NameOf(249, 0), GetLanguageStr(14));
}

}  // namespace
