// The fleet tree fill: the tree's shape, item data and item maps, the V7
// rule for top-level groups, the filters, the city suffix, cancelling, the
// sibling order, sorting a level whose data a hand-over freed, and groups
// that name themselves (or 0) as parent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "../localdb/localdb_fixture.h"
#include "Client/brenlow/config/MgrAppInfo.h"
#include "Client/brenlow/model/status/MgrDevImg.h"
#include "Client/brenlow/model/text/LanguageTexts.h"
#include "Client/brenlow/model/tree/FillTree.h"
#include "Client/brenlow/model/tree/TreeRootMgr.h"
#include "model_support/TestDispatch.h"
#include "model_support/TestGpsRecord.h"
#include "model_support/TestLanguage.h"
#include "model_support/TestOverrides.h"
#include "model_support/TestRegistryFleet.h"
#include "platform/string.h"

namespace {

CVehicleBaseMgr* Registry() { return CVehicleBaseMgr::GetInstance(); }
CTreeRootMgr* Maps() { return CTreeRootMgr::GetInstance(); }

constexpr UINT kCheckBox = INDEXTOSTATEIMAGEMASK(1);

struct FleetVehicle {
    int id;
    int group;
    const char16_t* name;
    int online;
    int type;
    int channels;
};

// Hands the fleet over as the host does (objects freed right after).
void HandOverFleet(const std::vector<FleetVehicle>& vehicles, const std::vector<GroupSpec>& groups) {
    std::vector<CVehicleBase*> vs;
    std::vector<CDevGroup*> gs;
    for (const FleetVehicle& f : vehicles) {
        DevSpec d{nullptr};
        const std::string idno = "D" + std::to_string(f.id);
        d.idno = idno.c_str();
        d.id = f.id * 10;
        d.online = f.online;
        d.type = f.type;
        d.main = 1;
        CVehicleBase* v = MakeRegistryVehicle({f.id, ("V" + std::to_string(f.id)).c_str(), f.group, {d}, f.name});
        VehicleInfoSpec info;
        info.chnCount = f.channels;
        ApplyVehicleInfo(v, info);
        vs.push_back(v);
    }
    for (const GroupSpec& s : groups) gs.push_back(MakeGroup(s));
    Registry()->UpdateVehiAndGroupInfo(vs.data(), static_cast<int>(vs.size()), gs.data(), static_cast<int>(gs.size()));
    for (CVehicleBase* v : vs) CFactory::GetInstance()->DeleteVehicleObject(v);
    for (CDevGroup* g : gs) CFactory::GetInstance()->DeleteGroupObject(g);
}

// Groups 1 and 2 at the top, 3 and 4 (a company) in 1; online and offline
// vehicles of types 0 and 1, with and without channels, one ungrouped.
std::vector<GroupSpec> Groups() {
    return {{1, u"North", 0, 1}, {2, u"B", 0, 1}, {3, u"Depot", 1, 1}, {4, u"Annex", 1, 2}};
}
std::vector<FleetVehicle> Vehicles() {
    return {{10, 1, u"Zed", 1, 1, 4}, {11, 1, u"Alpha", 0, 0, 0}, {12, 1, u"Mid", 1, 0, 0},
            {13, 1, u"mid", 1, 0, 2},  {20, 3, u"Van", 0, 0, 4},   {30, 2, u"Car", 1, 0, 0},
            {40, 0, u"Loose", 0, 1, 0}};
}

// The tree as text: each item's text, "+" when expanded, "*" with a state
// image, its children in brackets.
std::string Dump(CTreeCtrl& tree, HTREEITEM parent = TVI_ROOT) {
    std::string out;
    for (HTREEITEM i = tree.GetChildItem(parent); i; i = tree.GetNextSiblingItem(i)) {
        if (!out.empty()) out += ' ';
        out += Utf16ToUtf8(tree.GetItemText(i).GetString());
        if (tree.GetItemState(i, TVIS_EXPANDED)) out += '+';
        if (tree.GetItemState(i, TVIS_STATEIMAGEMASK)) out += '*';
        if (tree.GetChildItem(i)) out += "[" + Dump(tree, i) + "]";
    }
    return out;
}

class FillTree : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(&param, 0, sizeof param);
        param.m_hTree = &tree;
        param.m_bShowVehicle = 1;
        param.m_nOnlineMask = param.m_nFilterReserved = param.m_nStatusMask = -1;
        // A control with check boxes: every new item has a state image.
        tree.SetInsertObserver([](CTreeCtrl* t, HTREEITEM item) { t->SetItemState(item, kCheckBox, 0xF000); });
    }
    void TearDown() override {
        Maps()->DeleteTreeRootData(&tree);
        Registry()->FreeDevInfo();
        CMgrAppInfo::GetInstance()->SetLoginInfo(u"", 0, u"", u"", u"", u"");
        TestDispatchMode() = 0;
    }
    void SetRoot(const char16_t* name) {
        std::memset(param.m_szRootName, 0, sizeof param.m_szRootName);
        for (int i = 0; name[i] && i < 63; ++i) param.m_szRootName[i] = name[i];
    }
    void Fill() { FillCtrlVehicleInfo(&param); }
    HTREEITEM Child(HTREEITEM parent, const char* text) {
        for (HTREEITEM i = tree.GetChildItem(parent); i; i = tree.GetNextSiblingItem(i))
            if (Utf16ToUtf8(tree.GetItemText(i).GetString()) == text) return i;
        return nullptr;
    }

    TestLanguage lang{{11003, 20085}};
    struct ConfigReady {
        ConfigReady() { CConfigPlenvoINI::GetInstance()->Init(); }
    } config;
    ScopedSetting plainNames{917, 0};  // display names without the plate colour
    CTreeCtrl tree;
    _tagFillTreeParamEx_S param;
};

TEST_F(FillTree, ShapeByParameters) {
    HandOverFleet(Vehicles(), Groups());
    struct Case {
        const char16_t* root;
        int showVehicle, showChannel, noCheckBox, noAutoExpand;
        const char* shape;
    } cases[] = {
        {u"Fleet", 1, 1, 0, 0,
         "Fleet+*[B+*[Car*] North+*[Annex* Depot+*[Van*[EXP]] Mid* mid*[EXP] Zed*[EXP] Alpha*] Loose*]"},
        {u"", 1, 0, 0, 0, "L11003+*[B+*[Car*] North+*[Annex* Depot+*[Van*] Mid* mid* Zed* Alpha*] Loose*]"},
        {u"Fleet", 1, 1, 1, 0, "Fleet+[B+[Car*] North+[Annex Depot+[Van*[EXP]] Mid* mid*[EXP] Zed*[EXP] Alpha*] Loose*]"},
        // Only the top level expands its parent without auto-expansion.
        {u"Fleet", 1, 0, 0, 1, "Fleet+*[B*[Car*] North*[Annex* Depot*[Van*] Mid* mid* Zed* Alpha*] Loose*]"},
        {u"Fleet", 0, 1, 0, 0, "Fleet+*[B* North+*[Annex* Depot*]]"},
    };
    for (const Case& c : cases) {
        SetRoot(c.root);
        param.m_bShowVehicle = c.showVehicle;
        param.m_bShowChannel = c.showChannel;
        param.m_bNoCheckBox = c.noCheckBox;
        param.m_bNoAutoExpand = c.noAutoExpand;
        Fill();  // a refill rebuilds everything
        EXPECT_EQ(Dump(tree), c.shape) << Utf16ToUtf8(c.root) << c.showVehicle << c.showChannel << c.noCheckBox
                                       << c.noAutoExpand;
        EXPECT_EQ(tree.GetSelectedItem(), tree.GetRootItem());
    }
}

TEST_F(FillTree, ItemDataImagesAndMaps) {
    HandOverFleet(Vehicles(), Groups());
    SetRoot(u"Fleet");
    param.m_bShowChannel = 1;
    Fill();
    HTREEITEM root = tree.GetRootItem();
    EXPECT_EQ(Maps()->FindRootItem(&tree), root);
    int image = -1, selected = -1;
    ASSERT_TRUE(tree.GetItemImage(root, image, selected));
    EXPECT_EQ(image, 0);
    CTreeRootData* data = Maps()->FindTreeRootData(&tree);
    ASSERT_NE(data, nullptr);
    int groups = 0, vehicles = 0, placeholders = 0;
    std::vector<HTREEITEM> todo{root};
    while (!todo.empty()) {
        HTREEITEM item = todo.back();
        todo.pop_back();
        for (HTREEITEM c = tree.GetChildItem(item); c; c = tree.GetNextSiblingItem(c)) todo.push_back(c);
        if (item == root) continue;
        const LPARAM datum = static_cast<LPARAM>(tree.GetItemData(item));
        ASSERT_TRUE(tree.GetItemImage(item, image, selected));
        EXPECT_EQ(image, selected);
        const int groupId = data->GetGroupID(item);
        if (groupId) {
            ++groups;
            CDevGroup* g = Registry()->FindDvsGroupByID(groupId);
            EXPECT_EQ(datum, reinterpret_cast<LPARAM>(g));
            EXPECT_EQ(Maps()->FindGroupItem(&tree, groupId), item);
            EXPECT_EQ(image, groupId == 4 ? 2 : 1);
            EXPECT_EQ(tree.GetItemText(item), g->GetGroupName());
        } else if (tree.GetItemText(item) == u"EXP") {
            ++placeholders;
            EXPECT_EQ(datum, -1);
            EXPECT_EQ(image, 0);
            EXPECT_EQ(tree.GetItemState(item, TVIS_STATEIMAGEMASK), 0u);
            EXPECT_GT(Maps()->GetVehicle(&tree, tree.GetParentItem(item)).GetDevInt(2), 0);
        } else {
            ++vehicles;
            const int id = data->GetItemVehiID(item);
            CVehicleFunc v = Registry()->FindVehicleByID(id);
            ASSERT_TRUE(v.IsValid()) << Utf16ToUtf8(tree.GetItemText(item).GetString());
            EXPECT_EQ(datum, reinterpret_cast<LPARAM>(v.GetData()));
            EXPECT_EQ(Maps()->FindVehicleItem(&tree, id), item);
            EXPECT_EQ(image, CMgrDevImg::GetInstance()->GetVehiIcon(v.GetData()));
            EXPECT_EQ(tree.GetItemText(item), v.GetDevStr(27, 0));
            EXPECT_EQ(tree.GetChildItem(item) != nullptr, v.GetDevInt(2) > 0);
        }
    }
    Maps()->FindUseFinish(data);
    EXPECT_EQ(groups, 4);
    EXPECT_EQ(vehicles, 7);
    EXPECT_EQ(placeholders, 3);
}

TEST_F(FillTree, TopLevelGroupsOnV7OnlyForAdministrators) {
    HandOverFleet(Vehicles(), Groups());
    SetRoot(u"F");
    struct Case {
        int version;
        const char16_t* user;
        const char* shape;
    } cases[] = {
        {2, u"clerk", "F+*[Annex* Depot+*[Van*] Car* Mid* mid* Zed* Alpha* Loose*]"},
        {2, u"Keeper", "F+*[B+*[Car*] North+*[Annex* Depot+*[Van*] Mid* mid* Zed* Alpha*] Loose*]"},
        {1, u"clerk", "F+*[B+*[Car*] North+*[Annex* Depot+*[Van*] Mid* mid* Zed* Alpha*] Loose*]"},
    };
    for (const Case& c : cases) {
        ScopedServer server(c.version, 0);
        CMgrAppInfo::GetInstance()->SetLoginInfo(u"", 0, u"", c.user, u"", u"");
        Fill();
        EXPECT_EQ(Dump(tree), c.shape) << c.version << Utf16ToUtf8(c.user);
        EXPECT_EQ(Maps()->FindGroupItem(&tree, 1) != nullptr, std::string(c.shape).find("North") != std::string::npos);
    }
}

TEST_F(FillTree, FiltersAndCitySuffix) {
    HandOverFleet(Vehicles(), Groups());
    SetRoot(u"F");
    struct Case {
        int online, reserved, status;
        int require[4];
        int showCity;
        const char* shape;
    } cases[] = {
        {1, 0, -1, {0, 0, 0, 0}, 0, "F+*[B+*[Car*] North+*[Annex* Depot* Mid* mid* Zed*]]"},
        {0x10, 0, -1, {0, 0, 0, 0}, 0, "F+*[B* North+*[Annex* Depot+*[Van*] Alpha*] Loose*]"},
        {-1, -1, -1, {17, 0, 0, 0}, 0, "F+*[B+*[Car*] North+*[Annex* Depot* Mid* mid* Zed*]]"},
        {-1, -1, -1, {0, 0, 2, 0}, 0, "F+*[B* North+*[Annex* Depot+*[Van*] mid* Zed*]]"},
        // Without a known position the city is the text of 20085: no suffix.
        {-1, -1, -1, {17, 0, 0, 0}, 1, "F+*[B+*[Car*] North+*[Annex* Depot* Mid* mid* Zed*]]"},
    };
    for (const Case& c : cases) {
        param.m_nOnlineMask = c.online;
        param.m_nFilterReserved = c.reserved;
        param.m_nStatusMask = c.status;
        std::memcpy(param.m_nRequireInt, c.require, sizeof c.require);
        param.m_bShowCity = c.showCity;
        Fill();
        EXPECT_EQ(Dump(tree), c.shape) << c.online << " " << c.require[0] << c.require[2] << " " << c.showCity;
    }
}

TEST_F(FillTree, CitySuffixUnlessTheNoPositionText) {
    HandOverFleet(Vehicles(), Groups());
    SetRoot(u"F");
    param.m_bShowCity = 1;
    param.m_nRequireInt[0] = 17;
    // Without the text of 20085 a vehicle's unknown city reads as empty, and
    // the fill compares with the same table: still no suffix.
    TestLanguage none{{11003}};
    Fill();
    EXPECT_EQ(Dump(tree), "F+*[B+*[Car*] North+*[Annex* Depot* Mid* mid* Zed*]]");
}

TEST_F(FillTree, CancelFromTheInsertObserverKeepsItemsUnsorted) {
    HandOverFleet(Vehicles(), Groups());
    SetRoot(u"F");
    for (int after : {1, 3, 6}) {
        int inserted = 0;
        tree.SetInsertObserver([&](CTreeCtrl* t, HTREEITEM item) {
            t->SetItemState(item, kCheckBox, 0xF000);
            if (++inserted == after) __atomic_store_n(&param.m_bCancel, 1, __ATOMIC_RELEASE);
        });
        param.m_bCancel = 0;
        Fill();
        EXPECT_EQ(static_cast<int>(tree.GetCount()), after);
        EXPECT_EQ(tree.GetSelectedItem(), nullptr) << after;
        EXPECT_EQ(Maps()->FindRootItem(&tree), tree.GetRootItem());
    }
    // In id order, as inserted: North (1) before B (2), Depot (3) before
    // Annex (4), Van under Depot.
    EXPECT_EQ(Dump(tree), "F+*[North+*[Depot+*[Van*] Annex* Zed*]]");
}

TEST_F(FillTree, CancelBeforeTheFillLeavesTheClearedControl) {
    HandOverFleet(Vehicles(), Groups());
    SetRoot(u"F");
    Fill();
    ASSERT_GT(tree.GetCount(), 0u);
    param.m_bCancel = 1;
    Fill();
    EXPECT_EQ(tree.GetCount(), 0u);
    EXPECT_EQ(Maps()->FindTreeRootData(&tree), nullptr);
}

TEST_F(FillTree, NullParameterOrControlDoNothing) {
    FillCtrlVehicleInfo(nullptr);
    param.m_hTree = nullptr;
    FillCtrlVehicleInfo(&param);
    EXPECT_EQ(SortDevTreeCtrl(nullptr, nullptr), 0);
}

TEST_F(FillTree, PushToTalkModesLeaveTheFleetOut) {
    HandOverFleet(Vehicles(), Groups());
    SetRoot(u"F");
    struct Case {
        int treeMode, serverMode, dispatch;
        bool fleet;
    } cases[] = {{2, 0, 0, false}, {0, 1001, 1, false}, {0, 1001, 0, true}, {0, 0, 1, true}, {1, 1001, 1, true}};
    for (const Case& c : cases) {
        Maps()->DeleteTreeRootData(&tree);
        tree.DeleteAllItems();
        ScopedServer server(1, c.serverMode);
        TestDispatchMode() = c.dispatch;
        param.m_nTreeMode = c.treeMode;
        Fill();
        EXPECT_EQ(Maps()->FindGroupItem(&tree, 1) != nullptr, c.fleet) << c.treeMode << " " << c.serverMode;
    }
}

// A datum is classified by the registry alone: after a hand-over freed
// the level's vehicles their data count as other, as do -1 and indexes.
TEST_F(FillTree, SortAfterAHandOverFreedTheData) {
    // Vehicle 14 lives throughout, so it never takes a freed address.
    std::vector<FleetVehicle> first = Vehicles();
    first.push_back({14, 2, u"Aaa", 1, 1, 0});
    HandOverFleet(first, Groups());
    SetRoot(u"F");
    Fill();
    HTREEITEM north = Maps()->FindGroupItem(&tree, 1);
    ASSERT_NE(north, nullptr);
    const LPARAM alpha = static_cast<LPARAM>(tree.GetItemData(Child(north, "Alpha")));
    const LPARAM mid = static_cast<LPARAM>(tree.GetItemData(Child(north, "mid")));
    tree.SetInsertObserver(nullptr);
    // Vehicles 11 and 13 go; the online vehicle 14 joins the level by hand.
    std::vector<FleetVehicle> next;
    for (const FleetVehicle& v : first)
        if (v.id != 11 && v.id != 13) next.push_back(v);
    HandOverFleet(next, Groups());
    const LPARAM aaa = reinterpret_cast<LPARAM>(Registry()->FindVehicleByID(14).GetData());
    ASSERT_NE(aaa, alpha);
    ASSERT_NE(aaa, mid);
    HTREEITEM added = tree.InsertItem(TVIF_TEXT | TVIF_PARAM, u"Aaa", 0, 0, 0, 0,
                                      aaa, north, TVI_LAST);
    tree.InsertItem(TVIF_TEXT | TVIF_PARAM, u"minus", 0, 0, 0, 0, -1, north, TVI_LAST);
    tree.InsertItem(TVIF_TEXT | TVIF_PARAM, u"index", 0, 0, 0, 0, 3, north, TVI_LAST);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(SortDevTreeCtrl(&tree, north), TRUE);
    // Groups by name; the freed Alpha and mid, -1 and 3 as other, in their
    // order; the online vehicles by type and name (Zed and Aaa of type 1).
    EXPECT_EQ(Dump(tree, north), "Annex* Depot+*[Van*] mid* Alpha* minus index Mid* Aaa Zed*");
}

// Hand-overs on another thread free and re-create the level's vehicles while
// it is sorted again and again: the sort reads only what the registry holds.
TEST_F(FillTree, SortWhileAnotherThreadHandsOver) {
    HandOverFleet(Vehicles(), Groups());
    SetRoot(u"F");
    Fill();
    HTREEITEM north = Maps()->FindGroupItem(&tree, 1);
    ASSERT_NE(north, nullptr);
    const std::string before = Dump(tree, north);
    std::vector<FleetVehicle> fewer;
    for (const FleetVehicle& v : Vehicles())
        if (v.group != 1) fewer.push_back(v);
    std::thread other([&] {
        for (int i = 0; i < 40; ++i) HandOverFleet(i % 2 ? Vehicles() : fewer, Groups());
    });
    for (int i = 0; i < 200; ++i) EXPECT_EQ(SortDevTreeCtrl(&tree, north), TRUE);
    other.join();
    // Whatever each sort saw, it kept the level's items.
    std::string after = Dump(tree, north);
    std::sort(after.begin(), after.end());
    std::string expected = before;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(after, expected);
}

TEST_F(FillTree, SortOrderOfOneLevel) {
    HandOverFleet({{1, 5, u"b", 0, 3, 0},
                   {2, 5, u"a", 0, 3, 0},
                   {3, 5, u"B", 1, 2, 0},
                   {4, 5, u"a", 1, 2, 0},
                   {5, 5, u"Z", 1, 0, 0},
                   {6, 5, u"x", 0, 0, 0}},
                  {{5, u"Top", 0, 1}, {6, u"b", 5, 1}, {7, u"B", 5, 1}, {8, u"a", 5, 1}});
    SetRoot(u"F");
    Fill();
    // Names by character code: "B" before "a" before "b".
    EXPECT_EQ(Dump(tree, Maps()->FindGroupItem(&tree, 5)), "B* a* b* Z* B* a* x* a* b*");
}

// Names that part at every place of the first words, one a prefix of
// another, units above 0xFF and 0x8000, and levels whose names all share a
// prefix: code unit order throughout, equal names in id order.
TEST_F(FillTree, NamesSortByCodeUnitsAtEveryPlace) {
    const std::vector<std::vector<std::u16string>> levels = {
        {u"Bus 10", u"Bus 9", u"Bus 1", u"Bus 100", u"Bus", u"Bus 1\u4E2D", u"Bus 1\u00FF", u"Bus 1A", u"Bus \uFFFF",
         u"Busy", u"bus 1", u"Bus 1000X", u"Bus 1000Y", u"Bus 10000", u"\u4E2DA", u"\u4E2D", u"\u4E2E", u"Ar", u"Aq",
         u"Bus 100", u"Bus 10000000", u"Bus 1000000"},
        {u"Bus 1", u"Bus 10", u"Bus 1\u4E2D", u"Bus 1000X", u"Bus 1000Y", u"Bus 10000", u"Bus 100", u"Bus 1A",
         u"Bus 1", u"Bus 1\uFFFF0", u"Bus 1\uFFFF"},
        {u"Same name", u"Same name", u"Same name"},
    };
    for (const std::vector<std::u16string>& names : levels) {
        std::vector<FleetVehicle> fleet;
        for (size_t i = 0; i < names.size(); ++i)
            fleet.push_back({static_cast<int>(i + 1), 5, names[i].c_str(), 1, 0, 0});
        HandOverFleet(fleet, {{5, u"Top", 0, 1}});
        SetRoot(u"F");
        Fill();
        // Equal names keep id order; char16_t compares as unsigned units.
        std::vector<std::pair<std::u16string, int>> expected;
        for (size_t i = 0; i < names.size(); ++i) expected.emplace_back(names[i], static_cast<int>(i + 1));
        std::stable_sort(expected.begin(), expected.end(),
                         [](const auto& x, const auto& y) { return x.first < y.first; });
        std::vector<std::pair<std::u16string, int>> shown;
        for (HTREEITEM i = tree.GetChildItem(Maps()->FindGroupItem(&tree, 5)); i; i = tree.GetNextSiblingItem(i))
            shown.emplace_back(tree.GetItemText(i).GetString(),
                               reinterpret_cast<CVehicleBase*>(tree.GetItemData(i))->GetID());
        EXPECT_EQ(shown, expected) << Utf16ToUtf8(names[0].c_str());
    }
}

// Ids 0 under 0, a group naming itself and a cycle: the fill ends, each
// group filled once; only groups reached from the top get items.
TEST_F(FillTree, SelfParentedGroupsDoNotRecurse) {
    HandOverFleet({{1, 0, u"Ungrouped", 1, 0, 0}, {2, 1, u"InNorth", 1, 0, 0}, {3, 5, u"InSelf", 1, 0, 0}},
                  {{0, u"Zero", 0, 1}, {1, u"North", 0, 1}, {5, u"Self", 5, 1}, {6, u"C6", 7, 1}, {7, u"C7", 6, 1}});
    SetRoot(u"F");
    Fill();
    EXPECT_EQ(Dump(tree), "F+*[North+*[InNorth*] Zero* Ungrouped*]");
    EXPECT_EQ(Maps()->FindGroupItem(&tree, 5), nullptr);
}

// A city the address cache knows is appended in parentheses; a vehicle
// without one reads the no-position text and gets none.
class FillTreeCity : public LocalDbFixture {
protected:
    void TearDown() override {
        Maps()->DeleteTreeRootData(&tree);
        Registry()->FreeDevInfo();
        LocalDbFixture::TearDown();
    }
    TestLanguage lang{{11003, 20085}};
    CTreeCtrl tree;
};

TEST_F(FillTreeCity, CitySuffixFromTheAddressCache) {
    ASSERT_EQ(Cfg()->UpdateIniInt(205, 1), 1);
    ASSERT_EQ(Cfg()->UpdateIniInt(211, 1), 1);
    CLocalDatabaseMgr* db = CLocalDatabaseMgr::GetInstance();
    db->InitLocalDatabase(1);
    const int lng = 116001000, lat = 39001000;
    ASSERT_EQ(db->MA_InsertData(lng, lat, u"street", u"Harbin"), 0);
    HandOverFleet({{10, 0, u"Bus", 1, 0, 0}, {11, 0, u"Van", 1, 0, 0}}, {});
    _GPSVehicleState st = GpsRecordBuilder().Idno("D10").Time(2026, 1, 2, 3, 4, 5).Position(lng, lat).State();
    Registry()->FindVehicleByID(10).UpdateVehiRunning(&st, 0);
    ASSERT_EQ(Registry()->FindVehicleByID(10).GetDevStr(12, 0), u"Harbin");
    _tagFillTreeParamEx_S param;
    std::memset(&param, 0, sizeof param);
    param.m_hTree = &tree;
    param.m_bShowVehicle = param.m_bShowCity = 1;
    param.m_nOnlineMask = param.m_nFilterReserved = param.m_nStatusMask = -1;
    // The display names as the settings give them (the plate colour may follow).
    const std::string bus = Utf16ToUtf8(Registry()->FindVehicleByID(10).GetDevStr(27, 0).GetString());
    const std::string van = Utf16ToUtf8(Registry()->FindVehicleByID(11).GetDevStr(27, 0).GetString());
    FillCtrlVehicleInfo(&param);
    EXPECT_EQ(Dump(tree), "L11003+[" + bus + "(Harbin) " + van + "]");
    param.m_bShowCity = 0;
    FillCtrlVehicleInfo(&param);
    EXPECT_EQ(Dump(tree), "L11003+[" + bus + " " + van + "]");
}

}  // namespace
