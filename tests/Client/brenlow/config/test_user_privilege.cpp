// The user's privileges and the client's feature shields: the privilege
// rule over the manager's states, the local and server shields, the arrays
// handed out, and the lock under several threads.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <initializer_list>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Client/brenlow/brenlow_api.h"
#include "Client/brenlow/config/UserPrivilegeManger.h"
#include "library_registry_fixture.h"

namespace {

// The tests feed a manager with shields and logins, then compare its answers and the arrays it
// hands out. IsPrivilege puts shields first, then the administrator, then the granted ids, where
// 662 and 680 work the other way round. InitLocalShield rebuilds the shields from settings and
// editions, while a login adds the server's shields and may switch registry settings off. A login
// therefore has to follow the local rebuild, which would otherwise drop the server's part.
std::set<int> Range(int first, int last) {
    std::set<int> s;
    for (int i = first; i <= last; ++i) s.insert(i);
    return s;
}

// A union, so ids that occur in several parts count once.
std::set<int> Join(std::initializer_list<std::set<int>> parts) {
    std::set<int> s;
    for (const auto& p : parts) s.insert(p.begin(), p.end());
    return s;
}

// The helpers copy each array into a container and release it before anything is compared, so a
// failing check leaks nothing.
class Privileges : public LibraryRegistryFixture {
protected:
    // What one of the Get operations hands out, freed again.
    static std::vector<int> Ids(CUserPrivilegeManger& m, void (CUserPrivilegeManger::*get)(int**, int&)) {
        // A getter with nothing to hand out leaves the pointer alone, so it must start as null for
        // the length test below to work.
        int* ids = nullptr;
        int count = -1;
        (m.*get)(&ids, count);
        std::vector<int> v(ids, ids + (ids ? count : 0));
        BRENLOW_Release(ids);
        return v;
    }
    static std::set<int> Shields(CUserPrivilegeManger& m) {
        const std::vector<int> v = Ids(m, &CUserPrivilegeManger::GetShieldPrivilege);
        return std::set<int>(v.begin(), v.end());
    }
    // Kept as a vector, unlike the shields, so that order and duplicates are checked too.
    static std::vector<int> Granted(CUserPrivilegeManger& m) { return Ids(m, &CUserPrivilegeManger::GetPrivilege); }
    // A flag of 0 makes the user an administrator; 1 and -1 both restrict.
    static void SetUser(CUserPrivilegeManger& m, int32_t restricted, const char* text) {
        SetUserPrivilegeText(m, restricted, text);
    }
    std::string VerIni() const { return install + "ver.ini"; }
};

TEST_F(Privileges, TheRuleOverTheManagersStates) {
    CUserPrivilegeManger m;
    // Before any login: nothing granted, the two inverted ids allowed.
    EXPECT_EQ(m.IsAdmin(), 0);
    EXPECT_EQ(m.IsPrivilege(662), 1);
    EXPECT_EQ(m.IsPrivilege(680), 1);
    EXPECT_EQ(m.IsPrivilege(613), 0);
    EXPECT_EQ(m.IsPrivilege(5), 0);
    // Edition bit 13 allows 613 without any grant, and the manager needs no new login to notice
    // it.
    Editions(1 << 13);
    EXPECT_EQ(m.IsPrivilege(613), 1);
    EXPECT_EQ(m.IsPrivilege(614), 0);
    Editions(0);

    // Administrator: every unshielded id, the text ignored.
    SetUser(m, 0, "1,2");
    EXPECT_EQ(m.IsAdmin(), 1);
    // An administrator's ids are not even stored, so the getter has nothing to return.
    EXPECT_TRUE(Granted(m).empty());
    int shield = 77;
    m.SetShieldPrivilege(&shield, 1);
    for (int id : {1, 5, 613, 662, 680}) EXPECT_EQ(m.IsPrivilege(id), 1) << id;
    EXPECT_EQ(m.IsPrivilege(77), 0) << "a shield wins over the administrator";

    // Restricted with an empty field between two ids.
    SetUser(m, 1, "613,,662");
    EXPECT_EQ(m.IsAdmin(), 0);
    // The empty field is skipped and does not become id 0, unlike the text "x" further down.
    EXPECT_EQ(Granted(m), (std::vector<int>{613, 662}));
    EXPECT_EQ(m.IsPrivilege(613), 1);
    // 662 is inverted: being in the granted list is what denies it. 680 is not in the list and
    // stays allowed.
    EXPECT_EQ(m.IsPrivilege(662), 0);
    EXPECT_EQ(m.IsPrivilege(680), 1);
    EXPECT_EQ(m.IsPrivilege(5), 0);
    EXPECT_EQ(m.IsPrivilegeShield(77), 1) << "a login removes no shield";

    // A field that is not a number is id 0; -1 as a flag is restricted too.
    SetUser(m, -1, "x,12");
    EXPECT_EQ(Granted(m), (std::vector<int>{0, 12}));
    EXPECT_EQ(m.IsPrivilege(0), 1);

    // A null record changes nothing.
    m.SetUserPrivilege(nullptr);
    EXPECT_EQ(Granted(m), (std::vector<int>{0, 12}));
    EXPECT_EQ(m.IsAdmin(), 0);

    // SetPrivilege keeps the flag; a null array empties.
    int ids[] = {9, 3, 9};
    m.SetPrivilege(ids, 3);
    // Grants are replaced, not added to, and come back sorted with the second 9 gone.
    EXPECT_EQ(Granted(m), (std::vector<int>{3, 9}));
    m.SetPrivilege(nullptr, 5);
    EXPECT_TRUE(Granted(m).empty());
    m.SetPrivilege(ids, -2);
    EXPECT_TRUE(Granted(m).empty());
    EXPECT_EQ(m.IsAdmin(), 0);
}

TEST_F(Privileges, LocalShieldsFromSettingsAndEdition) {
    const std::set<int> bit0 = {500, 503, 505, 507, 613, 625, 631, 652, 656, 657, 662};
    // These join bit0 only while sub-edition bit 0 is clear.
    const std::set<int> bit0NoSub = {623, 624, 651, 653, 654, 655};
    const std::set<int> bit3 = {500, 623, 624, 626, 641, 654, 657};
    struct Row {
        const char* name;
        int bits, subBits;
        const char* local;  // setting 916
        const char* type;   // setting 1119; null: missing (its default is 1)
        bool runFlag;       // setting 1101 updated to 1
        std::set<int> expected;
    };
    // Each row's shields are the ids of setting 916 plus those its switches add. In the last row
    // "8" and the run-time flag give 8, 509, 510 and 631. For edition bit 3, a type of 0 adds 502.
    const Row rows[] = {
        {"916", 0, 0, "1,2", nullptr, false, {1, 2}},
        {"nothing", 0, 0, "", nullptr, false, {}},
        {"bit 0 with sub 0", 1 << 0, 1 << 0, "", nullptr, false, bit0},
        {"bit 0 without sub 0", 1 << 0, 0, "", nullptr, false, Join({bit0, bit0NoSub})},
        {"bit 17", 1 << 17, 0, "", nullptr, false, {500, 502, 505, 506, 623, 624, 626, 653, 656, 661, 662}},
        {"bit 11", 1 << 11, 0, "", nullptr, false, {505, 641, 664}},
        {"bit 18", 1 << 18, 0, "", nullptr, false, {504}},
        {"bit 3, type 1", 1 << 3, 0, "", "1", false, bit3},
        {"bit 3, type missing", 1 << 3, 0, "", nullptr, false, bit3},
        {"bit 3, type 0", 1 << 3, 0, "", "0", false, Join({bit3, {502}})},
        {"1101", 0, 0, "8", nullptr, true, {8, 509, 510, 631}},
    };
    for (const Row& r : rows) {
        // Both files go first, or a row would inherit the settings of the one before.
        std::remove(AppIni().c_str());
        std::remove(VerIni().c_str());
        IniPut(AppIni(), "SHIELD", "LocalPrivilege", r.local);
        if (r.type) IniPut(VerIni(), "CLIENT_TYPE", "Type", r.type);
        Use();
        // Set in the registry after Use and before InitLocalShield, which takes it into account.
        if (r.runFlag) Cfg()->UpdateIniInt(1101, 1);
        Editions(r.bits, r.subBits);
        CUserPrivilegeManger m;
        // A left-over shield that no row expects, so the rebuild must have dropped it.
        int old = 99;
        m.SetShieldPrivilege(&old, 1);
        m.InitLocalShield();
        EXPECT_EQ(Shields(m), r.expected) << r.name;
        int extra[] = {42, 43};
        // Shields are added to the rebuilt set, whereas SetPrivilege replaces the grants.
        m.SetShieldPrivilege(extra, 2);
        EXPECT_EQ(Shields(m), Join({r.expected, {42, 43}})) << r.name;
        m.SetShieldPrivilege(nullptr, 3);
        EXPECT_EQ(Shields(m), r.expected) << r.name << ": a null array adds nothing";
    }
}

TEST_F(Privileges, ServerShieldsOnAPeopleOnlyServerForceSettingsOffInMemory) {
    PeopleOnly(true);
    CUserPrivilegeManger m;
    m.InitLocalShield();
    const int forced[] = {446, 170, 443, 444, 512};
    // The second round shows that a user who turns the settings on again loses them at the next
    // login too.
    for (int round = 0; round < 2; ++round) {
        for (int id : forced) ASSERT_TRUE(Cfg()->WriteIniInt(id, 1)) << id;
        // Read back as 1 first, so that the 0 after the login is the login's doing.
        for (int id : forced) ASSERT_EQ(Cfg()->ReadIniInt(id), 1) << id;
        SetUser(m, 0, "");
        for (int id : forced) EXPECT_EQ(Cfg()->ReadIniInt(id), 0) << id << " round " << round;
        // The files keep the user's values: a restarted registry reads them.
        auto fresh = ConfigRegistryTestPeer::Make();
        fresh->Init();
        fresh->CheckKestroClientIni(W(appData).GetString(), W(install).GetString());
        for (int id : forced) EXPECT_EQ(fresh->ReadIniInt(id), 1) << id;
        EXPECT_EQ(IniValue(ConfigIni(), "CONFIG", "JTT1078"), "1");
    }
    EXPECT_EQ(Shields(m), (std::set<int>{505, 509}));
    // The user is an administrator here, so only the shield can deny 505; 506 has none and passes.
    EXPECT_EQ(m.IsPrivilege(505), 0);
    EXPECT_EQ(m.IsPrivilege(506), 1);

    // On a vehicle server the user's values stand.
    PeopleOnly(false);
    for (int id : forced) Cfg()->WriteIniInt(id, 1);
    SetUser(m, 0, "");
    for (int id : forced) EXPECT_EQ(Cfg()->ReadIniInt(id), 1) << id;
}

TEST_F(Privileges, ServerRulesOfTheSettings) {
    struct Row {
        const char* name;
        const char* appSection;  // a switch in app.ini (null: the run-time flag 1101)
        const char* appKey;
        // After an administrator's login, the settings in off must read 0 and those in kept must
        // still read 1. VedUvezu clears both 170 and 1100, while flag 1101 clears 170 alone.
        std::vector<int> off;    // settings then 0
        std::vector<int> kept;   // settings still 1
    };
    const Row rows[] = {
        {"nothing", "CONFIG", "Unrelated", {}, {170, 1100, 446, 441}},
        {"1101", nullptr, nullptr, {170}, {1100, 446, 441}},
        {"1103", "CONFIG", "VedUvezu", {170, 1100}, {446, 441}},
        {"1122", "CONFIG", "OBRELCustom", {446}, {170, 1100, 441}},
    };
    for (const Row& r : rows) {
        std::remove(AppIni().c_str());
        std::remove(ConfigIni().c_str());
        if (r.appSection) IniPut(AppIni(), r.appSection, r.appKey, "1");
        Use();
        // The flag has no file entry here and is set in memory, so it must come after Use.
        if (!r.appSection) Cfg()->UpdateIniInt(1101, 1);
        for (int id : {170, 1100, 446, 441}) ASSERT_TRUE(Cfg()->WriteIniInt(id, 1)) << id;
        CUserPrivilegeManger m;
        SetUser(m, 0, "");
        for (int id : r.off) EXPECT_EQ(Cfg()->ReadIniInt(id), 0) << r.name << " " << id;
        for (int id : r.kept) EXPECT_EQ(Cfg()->ReadIniInt(id), 1) << r.name << " " << id;
        // These rules only switch settings off; none of them adds a shield.
        EXPECT_TRUE(Shields(m).empty()) << r.name;
    }

    // The city window switched off takes the city with it.
    for (int wnd : {1, 0}) {
        std::remove(ConfigIni().c_str());
        Use();
        Cfg()->WriteIniInt(441, 1);
        Cfg()->WriteIniInt(442, wnd);
        CUserPrivilegeManger m;
        // Called directly, without a login. 441 is written as 1 both times and survives only if
        // 442 is 1, so the expected value equals wnd.
        m.InitServerShield();
        EXPECT_EQ(Cfg()->ReadIniInt(441), wnd) << wnd;
    }
}

TEST_F(Privileges, Edition27AddsItsRangesUntilTheNextLocalRebuild) {
    IniPut(AppIni(), "SHIELD", "LocalPrivilege", "3");
    Use();
    Editions(1 << 27);
    CUserPrivilegeManger m;
    m.InitLocalShield();
    // Edition 27 adds nothing to the local set; its ranges arrive only with the login.
    EXPECT_EQ(Shields(m), (std::set<int>{3}));
    SetUser(m, 1, "500,680");
    // 11 + 7 + 2 + 7 + 4 + 1 = 32 ids.
    const std::set<int> server =
        Join({Range(500, 510), Range(622, 628), {631, 641}, Range(651, 657), Range(661, 664), {680}});
    EXPECT_EQ(Shields(m), Join({{3}, server}));
    // 500 was granted by the login text, yet the shield decides.
    EXPECT_EQ(m.IsPrivilege(500), 0);
    EXPECT_EQ(m.IsPrivilege(680), 0) << "shielded, whatever the inversion";

    m.InitLocalShield();
    EXPECT_EQ(Shields(m), (std::set<int>{3})) << "the local rebuild drops the server's shields";
    int extra = 4;
    m.SetShieldPrivilege(&extra, 1);
    EXPECT_EQ(Shields(m), (std::set<int>{3, 4}));
    SetUser(m, 1, "");
    EXPECT_EQ(Shields(m), Join({{3, 4}, server})) << "a login removes none";
}

TEST_F(Privileges, ArraysHandedOut) {
    CUserPrivilegeManger m;
    // A marker address that is never read through; it only shows whether the getter writes to the
    // pointer.
    int* ids = reinterpret_cast<int*>(0x10);
    int count = -1;
    m.GetPrivilege(&ids, count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(ids, reinterpret_cast<int*>(0x10)) << "untouched";
    m.GetShieldPrivilege(&ids, count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(ids, reinterpret_cast<int*>(0x10));

    SetUser(m, 1, "900,-4,17");
    count = 0;
    // Without a place for the array the caller still learns the count.
    m.GetPrivilege(nullptr, count);
    EXPECT_EQ(count, 3);
    ids = nullptr;
    m.GetPrivilege(&ids, count);
    ASSERT_EQ(count, 3);
    ASSERT_NE(ids, nullptr);
    // Ids come out in ascending order, negative ones included.
    EXPECT_EQ(ids[0], -4);
    EXPECT_EQ(ids[1], 17);
    EXPECT_EQ(ids[2], 900);
    // The array belongs to the caller, who gives it back through the library.
    BRENLOW_Release(ids);
}

TEST_F(Privileges, TheLibrarysInstanceStartsWithNothingGranted) {
    // This object is shared by the whole process: a test that logged a user in on it would change
    // the answers below.
    CUserPrivilegeManger* m = CUserPrivilegeManger::GetInstance();
    EXPECT_EQ(m, CUserPrivilegeManger::GetInstance());
    EXPECT_EQ(m->IsAdmin(), 0);
    EXPECT_EQ(m->IsPrivilege(662), 1);
    EXPECT_EQ(m->IsPrivilege(1), 0);
}

// Readers on several threads while the host thread logs in and rebuilds the
// shields; the readers also use the registry, whose lock the host thread
// takes inside the manager's.
TEST_F(Privileges, ReadersWhileTheHostChangesEverything) {
    IniPut(AppIni(), "SHIELD", "LocalPrivilege", "7");
    Use();
    // Makes each login write settings such as 446 into the registry, the same one the readers use.
    PeopleOnly(true);
    CUserPrivilegeManger m;
    // Has to run before the threads start, so that 7 is shielded at the first read.
    m.InitLocalShield();
    const int wrong = CountWrongReadsWhile(
        4,
        [&] {
            // Two separate calls, yet both must hold at any moment: 7 is in the old and the new
            // set, and its shield denies administrators and restricted users alike.
            const bool right = m.IsPrivilegeShield(7) == 1 && m.IsPrivilege(7) == 0;
            // The results of these calls are ignored because they change rightly with each login;
            // they are made for the locking.
            m.IsPrivilege(613);
            m.IsAdmin();
            Cfg()->ReadIniInt(446);
            return right;
        },
        [&] {
            for (int i = 0; i < 300; ++i) {
                // Even rounds log in an administrator, odd ones a restricted user.
                SetUser(m, i % 2, "613,662");
                m.InitLocalShield();
                // Turned on again so that the next login has something to force off.
                Cfg()->WriteIniInt(446, 1);
            }
        });
    EXPECT_EQ(wrong, 0) << "the local shield is never missing while the set is rebuilt";
}

}  // namespace
