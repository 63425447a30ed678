// Status items left out by the decoder: the alarm-code table, the
// installation's and the user's shields, and the server mode.
#include <gtest/gtest.h>

#include <set>

#include "Client/brenlow/config/GPSStatusShieldMgr.h"
#include "library_registry_fixture.h"

namespace {

// Two things are checked here: the function that turns alarm codes into status items, and the
// manager that decides which items are hidden. InitShield takes one list from the app ini and one
// from the user database, and SetUserShield later replaces only the user's. IsShield joins both
// lists, and the server mode is consulted at each question, so changing it needs no second
// InitShield.
TEST(GPSStatusType, TheTableIsOneToOneOntoItsItems) {
    std::set<int> items;
    int mapped = 0;
    for (int code = -1000; code <= 2000; ++code) {
        const int item = GetGPSStatusType(code);
        // 0 means that the code has no item; counting it would spoil the one-to-one check.
        if (item == 0) continue;
        ++mapped;
        EXPECT_TRUE(items.insert(item).second) << "item " << item << " comes twice (code " << code << ")";
    }
    // 200 to 342 are 143 items, less the four unused ones from 216 to 219.
    EXPECT_EQ(mapped, 139);
    std::set<int> expected;
    for (int i = 200; i <= 342; ++i)
        if (i < 216 || i > 219) expected.insert(i);
    EXPECT_EQ(items, expected);
}

TEST(GPSStatusType, Examples) {
    // Neighbouring codes do not follow in order: 633 gives 253, 635 gives 255, 636 nothing and 637
    // gives 252. An offset cannot replace the table.
    const std::pair<int, int> rows[] = {
        {-100, 220}, {637, 252}, {633, 253}, {635, 255}, {636, 0}, {719, 0}, {744, 0}, {600, 228},
        {613, 241},  {10, 200},  {2, 278},   {743, 324}, {0, 0},   {-1, 0},  {614, 0},
    };
    for (const auto& r : rows) EXPECT_EQ(GetGPSStatusType(r.first), r.second) << r.first;
}

class StatusShields : public LibraryRegistryFixture {};

TEST_F(StatusShields, InstallationAndUserShields) {
    // Parsing this list also puts 0 among the shielded items, which is why item 0 is expected
    // below.
    IniPut(AppIni(), "CONFIG", "GPSStatusShield", "201,,x,205");
    db.open = true;
    // 205 is in both lists, so it can later be dropped from one and stay hidden by the other.
    db.rows[u"GPSStatusShield"] = u"205,230";
    CGPSStatusShieldMgr m;
    EXPECT_EQ(m.IsShield(201), 0) << "nothing before InitShield";
    m.InitShield();
    for (int item : {0, 201, 205, 230}) EXPECT_EQ(m.IsShield(item), 1) << item;
    for (int item : {1, 202, 231}) EXPECT_EQ(m.IsShield(item), 0) << item;
    EXPECT_EQ(m.IsAppShield(201), 1);
    EXPECT_EQ(m.IsAppShield(230), 0);
    EXPECT_EQ(m.IsUserShield(230), 1);
    EXPECT_EQ(m.IsUserShield(201), 0);

    // A people-only server shows every item; the installation's list stays.
    PeopleOnly(true);
    for (int item = -5; item <= 400; ++item) {
        EXPECT_EQ(m.IsShield(item), 0) << item;
        EXPECT_EQ(m.IsUserShield(item), 0) << item;
    }
    EXPECT_EQ(m.IsAppShield(201), 1);
    EXPECT_EQ(m.IsAppShield(0), 1);
    // The stored lists were not touched, so the shields count again at once.
    PeopleOnly(false);

    // The user's new list drops 205 for the user; the installation keeps it.
    int mine[] = {230, 240};
    m.SetUserShield(mine, 2);
    EXPECT_EQ(m.IsUserShield(205), 0);
    EXPECT_EQ(m.IsShield(205), 1);
    EXPECT_EQ(m.IsShield(240), 1);
    m.SetUserShield(nullptr, 4);
    EXPECT_EQ(m.IsUserShield(230), 0) << "a null array empties";
    EXPECT_EQ(m.IsShield(230), 0);
    // A count of 0 adds nothing either, even with a valid array.
    m.SetUserShield(mine, 0);
    EXPECT_EQ(m.IsUserShield(240), 0);

    // A second InitShield only adds: 201 left the file but stays shielded.
    IniPut(AppIni(), "CONFIG", "GPSStatusShield", "205,206");
    db.rows[u"GPSStatusShield"] = u"231";
    Use();
    m.InitShield();
    for (int item : {201, 205, 206}) EXPECT_EQ(m.IsAppShield(item), 1) << item;
    EXPECT_EQ(m.IsUserShield(231), 1);
    EXPECT_EQ(m.IsUserShield(230), 0) << "replaced by SetUserShield before";
}

TEST_F(StatusShields, AClosedUserDatabaseAddsNoUserShield) {
    IniPut(AppIni(), "CONFIG", "GPSStatusShield", "7");
    // The row is there but the database is not open, so item 8 must stay visible.
    db.rows[u"GPSStatusShield"] = u"8";
    CGPSStatusShieldMgr m;
    m.InitShield();
    EXPECT_EQ(m.IsShield(7), 1);
    EXPECT_EQ(m.IsShield(8), 0);
    EXPECT_EQ(CGPSStatusShieldMgr::GetInstance(), CGPSStatusShieldMgr::GetInstance());
}

}  // namespace
