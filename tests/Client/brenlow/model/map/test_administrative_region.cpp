// The picked regions over a small region database made with the sqlite3
// tool: the language gate, the district list, the stored cities, the tree
// states and the virtual list's texts.
#include "Client/brenlow/config/LangMgr.h"
#include "Client/brenlow/model/map/AdministrativeRegion.h"
#include "../localdb/localdb_fixture.h"
#include "region_tables.h"
#include "support/LogText.h"

// Checks the region object and the region queries over a small "app.db", which MakeAppDb writes
// before Start opens it. Start builds a new manager and region object, so calling it again acts as
// another login and shows what the user database kept. AddSelID and DelSelID work on the district
// list, while AddSelCityID and DelSelCityID also write the picked cities to the user database,
// from which the next Start fills the list again. The language comes from a singleton that
// outlives the tests, so the fixture sets its file name directly and clears it afterwards.
class LangMgrTestPeer {
public:
    // Assigns the member directly, so no language file has to exist or be loaded.
    static void SetCurrentFile(const CString& file) { CLangMgr::GetInstance()->m_currentFile = file; }
};

namespace {

// The region queries, reachable for the tests.
struct RegionDb : CLocalDatabaseMgr {
    using CLocalDatabaseMgr::AR_GetAreaName;
    using CLocalDatabaseMgr::AR_GetCityData;
    using CLocalDatabaseMgr::AR_GetCityIDData;
    using CLocalDatabaseMgr::AR_GetDistrictIDFromCityID;
    using CLocalDatabaseMgr::AR_GetDistrictIDFromProvinceID;
    using CLocalDatabaseMgr::AR_GetJingDu;
    using CLocalDatabaseMgr::AR_GetName;
    using CLocalDatabaseMgr::AR_GetProvinceData;
    using CLocalDatabaseMgr::AR_GetProvinceIDData;
    using CLocalDatabaseMgr::AR_GetSelCityID;
    using CLocalDatabaseMgr::AR_GetWeiDu;
    using CLocalDatabaseMgr::AR_SetSelCityID;
};

// Joins the keys and ignores the values. A map is sorted by key, so the expected strings are
// ascending whatever order the query returned its rows in.
std::string Ids(const std::map<int, int>& m) {
    std::string s;
    for (const auto& kv : m) s += (s.empty() ? "" : ",") + std::to_string(kv.first);
    return s;
}

// The region object keeps working on the manager it was built with, so it must go first wherever
// the two are torn down. Declaring db before region gives the same order if the members are
// destroyed without TearDown.
class Regions : public LocalDbFixture {
protected:
    void SetUp() override {
        LocalDbFixture::SetUp();
        // With this folder the regions are enabled while setting 900 is 0, so the other tests
        // needn't touch that setting.
        LangMgrTestPeer::SetCurrentFile(u"chinese");
    }
    void TearDown() override {
        region.reset();
        db.reset();
        LangMgrTestPeer::SetCurrentFile(CString());
        LocalDbFixture::TearDown();
    }
    // Province 100001 holds cities 5 and 12, and province 100002 holds city 20. Two rows are
    // special: district 5 shares its ID with city 5, and district 3001 names a province where the
    // others name a city. Only district 501 has coordinates.
    void MakeAppDb() {
        // The tool must print nothing; any output fails the fixture here instead of in a later
        // query.
        ASSERT_EQ(Sqlite3Tool(AppDb(), std::string(kRegionTables) +
                              "INSERT INTO AdminRegion_Province VALUES (100001, '省一', 'P1', '省壹'), "
                              "(100002, '省二', 'P2', '省貳');"
                              "INSERT INTO AdminRegion_City VALUES (5, '市五', 'C5', '市伍', 100001), "
                              "(12, '市十二', 'C12', '市拾貳', 100001), (20, '市二十', 'C20', '市貳拾', 100002);"
                              "INSERT INTO AdminRegion_District VALUES "
                              "(5, '区五', 'D5', '區伍', 'm5a', 'm5b', 'm5c', 5), "
                              "(501, '区501', 'D501', '區501', 'm501a', 'm501b', 'm501c', 5), "
                              "(1201, '区1201', 'D1201', '區1201', 'x', 'y', 'z', 12), "
                              "(2001, '区2001', 'D2001', '區2001', 'x', 'y', 'z', 20), "
                              "(3001, '区3001', 'D3001', '區3001', 'x', 'y', 'z', 100002);"
                              "INSERT INTO AdminRegion_JWD VALUES (501, 113264385, 23129112);"),
                  "");
    }
    // A manager and a region object as a login makes them.
    CAdministrativeRegion& Start() {
        // Drops the object that uses the old manager before the manager is replaced.
        region.reset();
        db.reset(new RegionDb());
        // The databases have to be open before the region object is made and Init runs, as the
        // stored picks are back by the time Start returns.
        db->InitLocalDatabase(1);
        region.reset(new CAdministrativeRegion(db.get()));
        region->Init();
        return *region;
    }
    std::string List() {
        std::string s;
        for (int i = 0; i < region->GetSelIDCount(); ++i)
            s += (i ? "," : "") + std::to_string(region->GetAreaIDFromSelID(i));
        return s;
    }
    std::unique_ptr<RegionDb> db;
    std::unique_ptr<CAdministrativeRegion> region;
};

// Shows that the gate and the names are separate. Chinese folders are enabled even with setting
// 900 at 0, English needs the setting, whatever the case of its first letter, and French stays off
// with it. Names still come back while the regions are off: Name1 for Chinese, Name3 for
// Traditional Chinese and Name2 for the others.
TEST_F(Regions, LanguageGate) {
    MakeAppDb();
    struct Case {
        const char16_t* folder;
        int setting900;
        int enabled;
        const char16_t* name;  // of district 501
    } cases[] = {
        {u"english", 0, 0, u"D501"},
        {u"English", 1, 1, u"D501"},
        {u"chinese", 0, 1, u"区501"},
        {u"Chinese Traditional", 0, 1, u"區501"},
        {u"french", 1, 0, u"D501"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(CString(c.folder)));
        LangMgrTestPeer::SetCurrentFile(c.folder);
        // Written before Start, so that the new region object finds the case's value.
        Cfg()->UpdateIniInt(900, c.setting900);
        Start();
        EXPECT_EQ(region->IsEnabled(), c.enabled);
        EXPECT_EQ(region->GetName(501), c.name);
    }
}

TEST_F(Regions, QueriesAndDistrictList) {
    MakeAppDb();
    Start();
    // The stray 99 must vanish: a query that runs replaces the map's content instead of adding to
    // it.
    std::map<int, int> ids{{99, 99}};
    EXPECT_EQ(db->AR_GetProvinceIDData(ids), 1);
    EXPECT_EQ(Ids(ids), "100001,100002");
    // Province 0 means the cities of all provinces.
    EXPECT_EQ(db->AR_GetCityIDData(0, ids), 1);
    EXPECT_EQ(Ids(ids), "5,12,20");
    EXPECT_EQ(db->AR_GetCityIDData(100001, ids), 1);
    EXPECT_EQ(Ids(ids), "5,12");
    EXPECT_EQ(db->AR_GetDistrictIDFromCityID(5, ids), 1);
    EXPECT_EQ(Ids(ids), "5,501");
    // 2001 is reached through city 20, while 3001 hangs on the province itself. A join through the
    // city table alone would miss it.
    EXPECT_EQ(db->AR_GetDistrictIDFromProvinceID(100002, ids), 1);
    EXPECT_EQ(Ids(ids), "2001,3001");
    CString text = u"keep";
    // 1 says that the query ran, not that it found a row; an unknown ID leaves the text as it was.
    EXPECT_EQ(db->AR_GetName(999, text), 1);
    EXPECT_EQ(text, u"keep");
    EXPECT_EQ(db->AR_GetAreaName(501, text), 1);
    EXPECT_EQ(text, u"m501a");
    EXPECT_EQ(db->AR_GetJingDu(501, text), 1);
    EXPECT_EQ(text, u"113264385");
    EXPECT_EQ(db->AR_GetWeiDu(501, text), 1);
    EXPECT_EQ(text, u"23129112");

    // 0 picks all districts. The result is the new length of the list, not the number added: 5
    // here, then 0 after clearing, 2 for city 5, and 4 once the two districts of 100002 join.
    EXPECT_EQ(region->AddSelID(0), 5);
    EXPECT_EQ(List(), "5,501,1201,2001,3001");
    EXPECT_EQ(region->DelSelID(0), 0);
    // 5 is both a city and a district; it is taken as the city, so 501 comes along.
    EXPECT_EQ(region->AddSelID(5), 2);
    EXPECT_EQ(region->AddSelID(100002), 4);  // the district right under it too
    EXPECT_EQ(List(), "5,501,2001,3001");
    EXPECT_EQ(region->DelSelID(100002), 2);
    EXPECT_EQ(region->DelSelID(5), 0);
    // An index outside the list gives -1, also when the list is empty.
    EXPECT_EQ(region->GetAreaIDFromSelID(-1), -1);
    EXPECT_EQ(region->GetAreaIDFromSelID(0), -1);
    region->AddSelID(12);
    EXPECT_EQ(region->GetAreaIDFromSelID(0), 1201);
    EXPECT_EQ(region->GetAreaIDFromSelID(1), -1);
}

TEST_F(Regions, PickedCitiesAreStoredPerUser) {
    MakeAppDb();
    Start();
    region->AddSelCityID(5);
    region->AddSelCityID(12);
    // One row with ID 1 holds the whole selection, with a comma after each city, the last one
    // included.
    EXPECT_EQ(Sqlite3Tool(UserDb(), "SELECT ID, SelID FROM AdminRegion_Sel;"), "1|5,12,\n");
    Start();
    EXPECT_EQ(region->IsSelCity(5), 1);
    EXPECT_EQ(region->IsSelCity(12), 1);
    EXPECT_EQ(region->IsSelCity(20), 0);
    EXPECT_EQ(List(), "5,501,1201");
    // A province is stored as its cities: 100002 adds 20, and deleting 100001 below takes out 5
    // and 12.
    region->AddSelCityID(100002);
    EXPECT_EQ(Sqlite3Tool(UserDb(), "SELECT SelID FROM AdminRegion_Sel;"), "5,12,20,\n");
    region->DelSelCityID(100001);
    EXPECT_EQ(Sqlite3Tool(UserDb(), "SELECT SelID FROM AdminRegion_Sel;"), "20,\n");
    // City 20 is already picked and must not appear twice when 0 adds them all.
    region->AddSelCityID(0);
    EXPECT_EQ(Sqlite3Tool(UserDb(), "SELECT SelID FROM AdminRegion_Sel;"), "5,12,20,\n");
    region->DelSelCityID(12);
    EXPECT_EQ(Sqlite3Tool(UserDb(), "SELECT SelID FROM AdminRegion_Sel;"), "5,20,\n");
    region->DelSelCityID(0);
    // Clearing the selection keeps the row and empties its text.
    EXPECT_EQ(Sqlite3Tool(UserDb(), "SELECT COUNT(*), SelID FROM AdminRegion_Sel;"), "1|\n");
}

// No "app.db" is made here. Each query must return 0 and leave its output alone, in contrast to
// the 1 for an unknown ID when the database is there.
TEST_F(Regions, WithoutRegionDatabase) {
    Start();
    std::map<int, int> ids{{1, 1}};
    std::map<int, CString> names{{1, u"x"}};
    CString text = u"keep";
    EXPECT_EQ(db->AR_GetProvinceData(names), 0);
    EXPECT_EQ(db->AR_GetCityData(100001, names), 0);
    EXPECT_EQ(db->AR_GetProvinceIDData(ids), 0);
    EXPECT_EQ(db->AR_GetCityIDData(0, ids), 0);
    EXPECT_EQ(db->AR_GetDistrictIDFromCityID(5, ids), 0);
    EXPECT_EQ(db->AR_GetDistrictIDFromProvinceID(0, ids), 0);
    EXPECT_EQ(db->AR_GetName(5, text), 0);
    EXPECT_EQ(db->AR_GetAreaName(5, text), 0);
    EXPECT_EQ(db->AR_GetJingDu(5, text), 0);
    EXPECT_EQ(db->AR_GetWeiDu(5, text), 0);
    // The selection lives in the user database, yet it fails as well without the region tables,
    // and its table isn't even created.
    EXPECT_EQ(db->AR_GetSelCityID(text), 0);
    EXPECT_EQ(db->AR_SetSelCityID(u"1,"), 0);
    EXPECT_EQ(text, u"keep");
    EXPECT_EQ(ids.size(), 1u);
    EXPECT_EQ(region->IsEnabled(), 0);
    EXPECT_NE(CurrentLogText().find("CAdministrativeRegion::ReadSelCityID Fail!"), std::string::npos);
    EXPECT_EQ(Sqlite3Tool(UserDb(), "SELECT COUNT(*) FROM sqlite_master WHERE name='AdminRegion_Sel';"), "0\n");
    CTreeCtrl tree;
    region->InitTreeCtrlItem(tree);
    // The root is added without any region data, so the tree isn't empty.
    EXPECT_EQ(tree.GetCount(), 1u);
    EXPECT_EQ(tree.GetItemText(tree.GetRootItem()), u"CHINA");
    EXPECT_EQ(region->GetSelIDCount(), 0);
}

TEST_F(Regions, TreeStates) {
    MakeAppDb();
    struct Case {
        std::vector<int> picked;
        // The expected states build up child by child: a leading unpicked child leaves 0, the
        // first picked one sets 3, and an unpicked one after it turns that into 2. For {5}, city 5
        // gives 3 and city 12 makes it 2; for {12}, city 5 leaves 0 and city 12 gives 3.
        UINT province1, province2, root;
    } cases[] = {
        {{5}, 2, 0, 2},       // first picked, second not
        {{12}, 3, 0, 2},      // first not, second picked; an unpicked province mixes the root
        {{}, 0, 0, 0},
        {{12, 20}, 3, 3, 3},
        {{5, 12, 20}, 3, 3, 3},
        {{20}, 0, 3, 3},      // an unpicked first province leaves the root to the next
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picked.size());
        Start();
        // Start reads back the cities that the previous case stored, so they have to be cleared
        // first.
        region->DelSelCityID(0);
        for (int city : c.picked) region->AddSelCityID(city);
        CTreeCtrl tree;
        region->InitTreeCtrlItem(tree);
        HTREEITEM root = tree.GetRootItem();
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(tree.GetItemText(root), u"CHINA");
        EXPECT_EQ(tree.GetItemData(root), 0u);
        EXPECT_EQ(tree.GetItemState(root, TVIS_EXPANDED), static_cast<UINT>(TVIS_EXPANDED));
        // The state image index sits in bits 12 to 15 of the item state.
        EXPECT_EQ(tree.GetItemState(root, TVIS_STATEIMAGEMASK) >> 12, c.root);
        HTREEITEM p1 = tree.GetChildItem(root);
        HTREEITEM p2 = tree.GetNextSiblingItem(p1);
        ASSERT_NE(p2, nullptr);
        EXPECT_EQ(tree.GetItemText(p1), u"省一");
        EXPECT_EQ(tree.GetItemData(p2), 100002u);
        EXPECT_EQ(tree.GetItemState(p1, TVIS_STATEIMAGEMASK) >> 12, c.province1);
        EXPECT_EQ(tree.GetItemState(p2, TVIS_STATEIMAGEMASK) >> 12, c.province2);
        HTREEITEM c5 = tree.GetChildItem(p1);
        HTREEITEM c12 = tree.GetNextSiblingItem(c5);
        EXPECT_EQ(tree.GetItemText(c12), u"市十二");
        EXPECT_EQ(tree.GetItemData(c12), 12u);
        EXPECT_EQ(tree.GetItemState(c5, TVIS_STATEIMAGEMASK) >> 12, region->IsSelCity(5) ? 3u : 0u);
        EXPECT_EQ(tree.GetNextSiblingItem(c12), nullptr);
        // The root, two provinces and three cities: districts don't appear in the tree.
        EXPECT_EQ(tree.GetCount(), 6u);
    }
}

TEST_F(Regions, ListTexts) {
    MakeAppDb();
    Start();
    region->AddSelID(5);  // 5, 501
    WCHAR buf[16];
    // Asks for one cell the way a virtual list does, and returns the first 15 characters of the
    // buffer, including whatever follows the terminator.
    auto ask = [&](int index, int sub, int room, UINT mask = LVIF_TEXT, WCHAR* text = nullptr) {
        // The filler shows which characters Getdispinfo left untouched.
        std::fill(std::begin(buf), std::end(buf), u'#');
        LVITEMW item{};
        item.mask = mask;
        item.iItem = index;
        item.iSubItem = sub;
        item.pszText = text ? text : buf;
        item.cchTextMax = room;
        region->Getdispinfo(item);
        return CString(buf, 15);
    };
    // Going through GetString compares only up to the first zero, as the returned copy still holds
    // the filler behind it.
    EXPECT_EQ(ask(1, 0, 16).GetString(), CString(u"501")) ;
    EXPECT_EQ(CString(buf), u"501");
    ask(1, 1, 16);
    EXPECT_EQ(CString(buf), u"区501");
    ask(1, 2, 16);
    EXPECT_EQ(CString(buf), u"113264385");
    ask(1, 3, 16);
    EXPECT_EQ(CString(buf), u"23129112");
    // Room counts the terminator: 4 leaves three digits and a zero, and buf[4] must keep its
    // filler. With room for 1 just the zero fits.
    ask(1, 2, 4);
    EXPECT_EQ(CString(buf), u"113");
    EXPECT_EQ(buf[4], u'#');
    ask(1, 2, 1);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(buf[1], u'#');
    // Without room not even a terminator may be written.
    for (int room : {0, -1}) {
        ask(1, 2, room);
        EXPECT_EQ(buf[0], u'#') << room;
    }
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = 1;
    item.cchTextMax = 16;
    region->Getdispinfo(item);  // a null buffer: nothing written
    // The mask doesn't ask for text, so a valid buffer stays untouched too.
    ask(1, 2, 16, 0);
    EXPECT_EQ(buf[0], u'#');
    // Only indexes 0 and 1 exist; the row just past the end writes nothing.
    ask(2, 0, 16);
    EXPECT_EQ(buf[0], u'#');
}

}  // namespace
