// The tree item maps: lifetime of the counted data, both-way consistency of
// the maps, item types, the lookups of vehicles, channels and groups, and
// the forwarders under concurrent create and delete.
#include <chrono>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "Client/brenlow/brenlow_api.h"
#include "Client/brenlow/model/stores/DispatchBaseMgr.h"
#include "Client/brenlow/model/tree/TreeRootMgr.h"
#include "base/LogWriter.h"
#include "model_support/TestRegistryFleet.h"
#include "platform/string.h"
#include "platform/time.h"

// Exercises the manager that keeps, for a registered tree control, reference-counted data mapping
// tree items to group, vehicle, custom group and push-to-talk ids and back. The fixture registers
// one control before each test and drops its data afterwards. Tests mostly set entries through the
// manager's forwarders and read them back through the same forwarders, or through a pointer from
// FindTreeRootData, which has to be given back with FindUseFinish. The lookup tests also fill the
// vehicle registry and the dispatch manager, singletons that outlive a test and so are emptied
// again. The struct below passes a call on to ClearAllData for the one test that needs it.
struct TreeRootDataAccess {
    static void ClearAllData(CTreeRootData* d) { d->ClearAllData(); }
};

namespace {

CTreeRootMgr* Mgr() { return CTreeRootMgr::GetInstance(); }

// Copies the ids and then frees the array with BRENLOW_Release, because an array handed out by a
// GetAll method belongs to the caller. The pointer is dead afterwards. An empty map writes no
// array, so call this only when the count is known to be above zero.
std::vector<int> Take(int* array, int count) {
    std::vector<int> ids(array, array + count);
    BRENLOW_Release(array);
    return ids;
}

class TreeRoot : public ::testing::Test {
protected:
    // A control that already has data makes the create return 0, so an entry left behind by an
    // earlier test stops this one here instead of leaking its items into it.
    void SetUp() override { ASSERT_EQ(Mgr()->CreateTreeRootData(&tree), 1); }
    void TearDown() override {
        // Runs while the tree member still exists. The manager finds data by control, so an entry
        // left here could answer for a later control at the same address.
        Mgr()->DeleteTreeRootData(&tree);
        // The vehicle registry is a singleton: without this, a fleet handed over in one test would
        // still resolve ids in the next.
        CVehicleBaseMgr::GetInstance()->FreeDevInfo();
    }
    // The data value becomes the item's parameter, which the channel lookups read as the channel
    // number. Group and vehicle ids come from the maps instead, so an item added with 0 can still
    // be set as vehicle 10.
    HTREEITEM Add(LPARAM data, HTREEITEM parent = TVI_ROOT) {
        return tree.InsertItem(TVIF_TEXT | TVIF_PARAM, u"item", 0, 0, 0, 0, data, parent, TVI_LAST);
    }
    CTreeCtrl tree;
};

TEST_F(TreeRoot, SecondCreateFailsAndLogs) {
    // Process id and tick count make the marker distinct for this run, since the log file may
    // already hold lines of earlier runs.
    char marker[80];
    std::snprintf(marker, sizeof marker, "tree-root-test %d %u", static_cast<int>(getpid()), GetTickCount());
    WriteLog(GetLogWriter(), 2, u"%s", Utf8ToUtf16(marker).c_str());
    EXPECT_EQ(Mgr()->CreateTreeRootData(&tree), 0);

    CLogWriter* log = GetLogWriter();
    ASSERT_NE(log, nullptr);
    // Read straight after the failing create, without a flush, so the test also depends on log
    // lines having reached the file by the time the calls return.
    std::ifstream in(log->GetCurrentFileName(), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The message is searched for from the marker onwards, so the same failure logged earlier
    // cannot satisfy the check.
    const size_t from = text.find(marker);
    ASSERT_NE(from, std::string::npos);
    EXPECT_NE(text.find("CTreeRootMgr::CreateTreeRootData ret:false", from), std::string::npos);
}

TEST_F(TreeRoot, FoundDataOutlivesDeleteUntilItsFinish) {
    HTREEITEM v = Add(0);
    Mgr()->SetVehicleItem(&tree, 10, v);
    // Each successful find takes a reference of its own on top of the one the manager holds while
    // the control is registered.
    CTreeRootData* held = Mgr()->FindTreeRootData(&tree);
    ASSERT_NE(held, nullptr);
    CTreeRootData* second = Mgr()->FindTreeRootData(&tree);
    // Gives back one of the two found references. The manager's and the first find's remain, so
    // the data lives on and the pointer is not cleared.
    Mgr()->FindUseFinish(second);
    EXPECT_EQ(second, held) << "not the last reference: the pointer stays";

    // Takes the data out of the manager at once: new finds and forwarders get nothing, while the
    // reference in held keeps the object itself alive.
    Mgr()->DeleteTreeRootData(&tree);
    EXPECT_EQ(Mgr()->FindTreeRootData(&tree), nullptr);
    EXPECT_EQ(Mgr()->FindVehicleItem(&tree, 10), nullptr);
    EXPECT_EQ(held->FindVehicleItem(10), v);  // still usable (the sanitized build checks)
    // Detached data still accepts changes, and the entry made before the delete keeps its type.
    held->SetGroupItem(1, Add(1));
    EXPECT_EQ(held->GetItemType(v), 3);
    // This is the last reference, so the call frees the data and, taking the pointer by reference,
    // sets it to null.
    Mgr()->FindUseFinish(held);
    EXPECT_EQ(held, nullptr);
    CTreeRootData* none = nullptr;
    // A null pointer is accepted and stays null, so a caller may finish a find that returned
    // nothing.
    Mgr()->FindUseFinish(none);
    EXPECT_EQ(none, nullptr);

    // A new data for the control starts empty.
    ASSERT_EQ(Mgr()->CreateTreeRootData(&tree), 1);
    EXPECT_EQ(Mgr()->FindVehicleItem(&tree, 10), nullptr);
}

TEST_F(TreeRoot, UnregisteredControlAnswersNothing) {
    CTreeCtrl other;
    HTREEITEM a = other.InsertItem(u"a");
    CTreeRootMgr* m = Mgr();
    // The setters must ignore a control without data. They may neither create data for it nor
    // remember the item for a later create, which the end of the test checks.
    m->SetRootItem(&other, a);
    m->SetPttRootItem(&other, a);
    m->SetGroupItem(&other, 1, a);
    m->SetVehicleItem(&other, 2, a);
    m->SetCustomGroupItem(&other, 3, a);
    m->SetCustomGroupVehicleItem(&other, 3, 2, a);
    m->SetPttGroupItem(&other, 4, a);
    m->SetPttMemberItem(&other, 4, 5, a);
    // Goes through the checks that share one signature by member pointer. The two custom group
    // checks take a group id as well and follow separately.
    for (int (CTreeRootMgr::*is)(CTreeCtrl*, HTREEITEM) :
         {&CTreeRootMgr::IsRootItem, &CTreeRootMgr::IsGroupItem, &CTreeRootMgr::IsVehicleItem,
          &CTreeRootMgr::IsVehicleItemEx, &CTreeRootMgr::IsPttRootItem, &CTreeRootMgr::IsPttGroupItem,
          &CTreeRootMgr::IsPttMemberItem})
        EXPECT_EQ((m->*is)(&other, a), 0);
    EXPECT_EQ(m->IsCustomGroupItem(&other, a, -1), 0);
    EXPECT_EQ(m->IsCustomGroupVehicleItem(&other, a, 3), 0);
    EXPECT_EQ(m->GetItemType(&other, a), -1);
    EXPECT_EQ(m->FindRootItem(&other), nullptr);
    EXPECT_EQ(m->FindPttRootItem(&other), nullptr);
    EXPECT_EQ(m->FindGroupItem(&other, 1), nullptr);
    EXPECT_EQ(m->FindVehicleItem(&other, 2), nullptr);
    EXPECT_EQ(m->FindCustomGroupItem(&other, 3), nullptr);
    EXPECT_EQ(m->FindCustomGroupVehicleItem(&other, -1, 2), nullptr);
    EXPECT_EQ(m->FindPttGroupItem(&other, 4), nullptr);
    EXPECT_EQ(m->FindPttMemberItem(&other, 4, 5), nullptr);
    // A sentinel address and an unlikely count show that the array getters leave both outputs
    // alone without data. A registered control with an empty map differs: there the count becomes
    // 0.
    int sentinel = 0;
    int* out = &sentinel;
    int count = 77;
    m->GetAllGroupID(&other, &out, count);
    m->GetAllVehicleID(&other, &out, count);
    m->GetAllCustomGroupID(&other, &out, count);
    m->GetAllCustomGroupVehicleID(&other, 3, &out, count);
    m->GetAllPttGroupID(&other, &out, count);
    m->GetAllPttMemberID(&other, 4, &out, count);
    EXPECT_EQ(count, 77);
    EXPECT_EQ(out, &sentinel);
    // Unlike the array getters, the channel lookup writes its output even without data: 5 becomes
    // -1.
    int channel = 5;
    EXPECT_FALSE(m->GetVehicle(&other, a).IsValid());
    EXPECT_FALSE(m->GetVehicleChnFromItem(&other, a, channel).IsValid());
    EXPECT_EQ(channel, -1);
    EXPECT_EQ(m->GetGroup(&other, a), nullptr);

    // Made afterwards, the data holds none of it.
    ASSERT_EQ(m->CreateTreeRootData(&other), 1);
    EXPECT_EQ(m->GetItemType(&other, a), -1);
    EXPECT_EQ(m->FindRootItem(&other), nullptr);
    m->DeleteTreeRootData(&other);
}

TEST_F(TreeRoot, ItemTypes) {
    CTreeRootMgr* m = Mgr();
    HTREEITEM root = Add(0), group = Add(1, root), vehicle = Add(10, group), channel = Add(2, vehicle);
    HTREEITEM custom = Add(7), customVehicle = Add(10, custom);
    HTREEITEM pttRoot = Add(0), pttGroup = Add(40, pttRoot), pttMember = Add(41, pttGroup);
    HTREEITEM unknown = Add(0);
    m->SetRootItem(&tree, root);
    m->SetGroupItem(&tree, 1, group);
    // Comes after SetRootItem on purpose: the refusal depends on the item already being known as
    // the root. Id 9 must then have no item, as checked below.
    m->SetGroupItem(&tree, 9, root);  // the root is never a group
    m->SetVehicleItem(&tree, 10, vehicle);
    m->SetCustomGroupItem(&tree, 7, custom);
    m->SetCustomGroupVehicleItem(&tree, 7, 10, customVehicle);
    m->SetPttRootItem(&tree, pttRoot);
    m->SetPttGroupItem(&tree, 40, pttGroup);
    m->SetPttMemberItem(&tree, 40, 41, pttMember);
    m->SetGroupItem(&tree, 8, pttRoot);  // nor the push-to-talk root
    // Type 3 covers a vehicle in the plain map as well as one inside a custom group. Push-to-talk
    // items give -1 although they are mapped, so they have to be recognised by their own Is
    // methods. A channel is in no map and also gives -1.
    const struct {
        const char* what;
        HTREEITEM item;
        int type;
    } cases[] = {
        {"root", root, 1},           {"group", group, 2},
        {"vehicle", vehicle, 3},     {"custom group", custom, 4},
        {"custom vehicle", customVehicle, 3}, {"ptt root", pttRoot, -1},
        {"ptt group", pttGroup, -1}, {"ptt member", pttMember, -1},
        {"channel", channel, -1},    {"unknown", unknown, -1},
        {"null", nullptr, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(m->GetItemType(&tree, c.item), c.type) << c.what;
    EXPECT_EQ(m->IsPttMemberItem(&tree, pttMember), 1);
    EXPECT_EQ(m->IsPttGroupItem(&tree, pttGroup), 1);
    EXPECT_EQ(m->IsPttRootItem(&tree, pttRoot), 1);
    // The Ex form also accepts vehicles under a custom group, while the plain form looks at the
    // vehicle map alone, hence 1 and 0 for the same item.
    EXPECT_EQ(m->IsVehicleItemEx(&tree, customVehicle), 1);
    EXPECT_EQ(m->IsVehicleItem(&tree, customVehicle), 0);
    EXPECT_EQ(m->IsCustomGroupItem(&tree, custom, 7), 1);
    // The item is a custom group, but not the one with the id asked for, so the answer is 0.
    EXPECT_EQ(m->IsCustomGroupItem(&tree, custom, 8), 0);
    EXPECT_EQ(m->IsCustomGroupVehicleItem(&tree, customVehicle, 7), 1);
    EXPECT_EQ(m->FindGroupItem(&tree, 9), nullptr);
    EXPECT_EQ(m->FindGroupItem(&tree, 8), nullptr);
    EXPECT_EQ(m->FindGroupItem(&tree, 1), group) << "the refused root took nothing from the group";
    EXPECT_EQ(m->FindRootItem(&tree), root);
    EXPECT_EQ(m->FindPttRootItem(&tree), pttRoot);
    // Before any root is set, a null item is no root.
    CTreeCtrl bare;
    ASSERT_EQ(m->CreateTreeRootData(&bare), 1);
    EXPECT_EQ(m->IsRootItem(&bare, nullptr), 0);
    EXPECT_EQ(m->GetItemType(&bare, nullptr), -1);
    m->DeleteTreeRootData(&bare);
}

TEST_F(TreeRoot, VehicleChannelAndGroupLookups) {
    // The maps yield just an id; turning it into a vehicle or group needs the registry. The fleet
    // has to contain vehicles 20 and 30 and group 3 for the lookups below.
    HandOver(FleetVehicles(), FleetGroups());
    CTreeRootMgr* m = Mgr();
    HTREEITEM root = Add(0), group = Add(3, root), vehicle = Add(20, group), channel = Add(2, vehicle);
    HTREEITEM custom = Add(7), customVehicle = Add(30, custom), customChannel = Add(1, customVehicle);
    // Neither item is in a map at this point, so the child has a parent but no vehicle to resolve
    // to.
    HTREEITEM loose = Add(5), looseChild = Add(6, loose);
    m->SetRootItem(&tree, root);
    m->SetGroupItem(&tree, 3, group);
    m->SetVehicleItem(&tree, 20, vehicle);
    m->SetCustomGroupItem(&tree, 7, custom);
    m->SetCustomGroupVehicleItem(&tree, 7, 30, customVehicle);

    // GetVehicleChn answers for a child of a vehicle item only, while GetVehicleChnFromItem takes
    // the vehicle item itself too. For the channel item with data 2, the parent maps to id 20, so
    // both give vehicle 20, channel 2. For the vehicle item the first gives nothing and the second
    // gives 20 with channel -1.
    const struct {
        const char* what;
        HTREEITEM item;
        int chnVehicle, chnChannel;  // GetVehicleChn
        int fromVehicle, fromChannel;  // GetVehicleChnFromItem
    } cases[] = {
        {"channel", channel, 20, 2, 20, 2},
        {"custom channel", customChannel, 30, 1, 30, 1},
        {"vehicle", vehicle, 0, -1, 20, -1},
        {"custom vehicle", customVehicle, 0, -1, 30, -1},
        {"group", group, 0, -1, 0, -1},
        {"child of a loose item", looseChild, 0, -1, 0, -1},
        {"root", root, 0, -1, 0, -1},
        {"null", nullptr, 0, -1, 0, -1},
    };
    for (const auto& c : cases) {
        // Preset to a value no case expects, so a lookup that fails without writing -1 is noticed.
        int chn = 99;
        CVehicleFunc v = m->GetVehicleChn(&tree, c.item, chn);
        // GetID is asked of a valid handle only; 0 stands for an empty one in the table.
        EXPECT_EQ(v.IsValid() ? v.GetID() : 0, c.chnVehicle) << c.what;
        EXPECT_EQ(chn, c.chnChannel) << c.what;
        chn = 99;
        v = m->GetVehicleChnFromItem(&tree, c.item, chn);
        EXPECT_EQ(v.IsValid() ? v.GetID() : 0, c.fromVehicle) << c.what;
        EXPECT_EQ(chn, c.fromChannel) << c.what;
    }
    EXPECT_EQ(m->GetVehicle(&tree, vehicle).GetID(), 20);
    EXPECT_EQ(m->GetVehicle(&tree, customVehicle).GetID(), 30);
    EXPECT_FALSE(m->GetVehicle(&tree, channel).IsValid());
    CDevGroup* g = m->GetGroup(&tree, group);
    ASSERT_NE(g, nullptr);
    // The group is the registry's own object, not a copy, so the pointers must be equal.
    EXPECT_EQ(g, CVehicleBaseMgr::GetInstance()->FindDvsGroupByID(3));
    EXPECT_EQ(m->GetGroup(&tree, vehicle), nullptr);
    // An id the registry does not know gives an empty handle.
    m->SetVehicleItem(&tree, 999, loose);
    EXPECT_FALSE(m->GetVehicle(&tree, loose).IsValid());
}

TEST_F(TreeRoot, PttMemberResolvesThroughTheDispatchManager) {
    HandOver(FleetVehicles(), FleetGroups());
    CDispatchBaseMgr* dispatch = CDispatchBaseMgr::GetInstance();
    _tagVornPttGroupInfo group;
    // Cleared first, so the fields that the setters below do not touch are zero.
    std::memset(&group, 0, sizeof group);
    group.SetGroupId(40);
    group.SetKind(1);
    _tagVornPttGroupMember members[2];
    std::memset(members, 0, sizeof members);
    const struct {
        int id;
        const char* idno;
    } specs[] = {{11, "D2"}, {12, "Dx"}};  // D2 is a device of vehicle 20; Dx of none
    // Both members name group 40, the id set in the group record, which ties them to it.
    for (int i = 0; i < 2; ++i) {
        members[i].SetGroupId(40);
        members[i].SetMemberId(specs[i].id);
        members[i].SetDevIdno(specs[i].idno);
    }
    dispatch->InitGroupInfo(&group, 1, members, 2);

    CTreeRootMgr* m = Mgr();
    // The member item carries its member id 11 and the item below it the channel number 3.
    HTREEITEM pttRoot = Add(0), pttGroup = Add(40, pttRoot), member = Add(11, pttGroup), chn = Add(3, member);
    HTREEITEM stranger = Add(12, pttGroup);
    m->SetPttRootItem(&tree, pttRoot);
    m->SetPttGroupItem(&tree, 40, pttGroup);
    m->SetPttMemberItem(&tree, 40, 11, member);
    m->SetPttMemberItem(&tree, 40, 12, stranger);
    auto id = [](CVehicleFunc v) { return v.IsValid() ? v.GetID() : 0; };
    // Checks the dispatch manager by itself first, so a failure here points at its data and not at
    // the tree lookup that builds on it.
    ASSERT_EQ(id(dispatch->GetVehicle(40, 11)), 20);
    EXPECT_EQ(id(m->GetVehicle(&tree, member)), 20);
    int channel = 99;
    EXPECT_EQ(id(m->GetVehicleChn(&tree, chn, channel)), 20);
    EXPECT_EQ(channel, 3) << "a channel under a member takes its data";
    // The member item acts like a vehicle item: it resolves to vehicle 20 and the channel is reset
    // to -1.
    EXPECT_EQ(id(m->GetVehicleChnFromItem(&tree, member, channel)), 20);
    EXPECT_EQ(channel, -1);
    EXPECT_EQ(id(m->GetVehicleChnFromItem(&tree, chn, channel)), 20);
    EXPECT_EQ(channel, 3);
    EXPECT_FALSE(m->GetVehicle(&tree, stranger).IsValid()) << "a member without a vehicle";
    EXPECT_FALSE(m->GetVehicle(&tree, pttGroup).IsValid()) << "not a member item";
    // The member's item stays in the tree maps, yet its vehicle is gone: it is looked up in the
    // dispatch manager on each call and not stored with the item. The release also leaves that
    // singleton without groups for later tests.
    dispatch->ReleaseAllGroup();
    EXPECT_FALSE(m->GetVehicle(&tree, member).IsValid()) << "the dispatch manager no longer knows it";
}

TEST_F(TreeRoot, CustomGroupOfLowestIdAnswersForAnyGroup) {
    CTreeRootMgr* m = Mgr();
    // The ids are set as 9, 4, 6 so that the order of setting differs from the ascending order the
    // search is expected to follow.
    HTREEITEM g9 = Add(9), g4 = Add(4), g6 = Add(6);
    HTREEITEM in9 = Add(10, g9), in6 = Add(10, g6), other4 = Add(11, g4);
    m->SetCustomGroupItem(&tree, 9, g9);
    m->SetCustomGroupItem(&tree, 4, g4);
    m->SetCustomGroupItem(&tree, 6, g6);
    // In the lookups -1 means any custom group, so it is refused as an id. The list of ids at the
    // end shows it was not stored.
    m->SetCustomGroupItem(&tree, -1, Add(0));  // no custom group has id -1
    m->SetCustomGroupVehicleItem(&tree, 9, 10, in9);
    m->SetCustomGroupVehicleItem(&tree, 6, 10, in6);
    m->SetCustomGroupVehicleItem(&tree, 4, 11, other4);
    m->SetCustomGroupVehicleItem(&tree, 5, 12, Add(12));  // no node 5: nothing
    // Group 4 is tried first but lacks vehicle 10; group 6 comes next and has it, so its item wins
    // over the one in group 9.
    EXPECT_EQ(m->FindCustomGroupVehicleItem(&tree, -1, 10), in6);
    EXPECT_EQ(m->FindCustomGroupVehicleItem(&tree, 9, 10), in9);
    EXPECT_EQ(m->FindCustomGroupVehicleItem(&tree, 4, 10), nullptr);
    // Custom group 5 was not set, so its vehicle 12 was dropped and even the search through any
    // group misses it.
    EXPECT_EQ(m->FindCustomGroupVehicleItem(&tree, -1, 12), nullptr);
    CTreeRootData* d = m->FindTreeRootData(&tree);
    ASSERT_NE(d, nullptr);
    // The way back follows the same rule: -1 accepts any custom group, a given id demands that
    // group, and 0 means no vehicle.
    EXPECT_EQ(d->GetCustomItemVehiID(in9, -1), 10);
    EXPECT_EQ(d->GetCustomItemVehiID(in9, 6), 0);
    EXPECT_EQ(d->GetCustomItemVehiID(other4, 4), 11);
    EXPECT_EQ(d->GetCustomItemVehiID(nullptr, -1), 0);
    EXPECT_EQ(d->GetItemVehiIDEx(in6), 10);
    int* out = nullptr;
    int count = -1;
    d->GetAllCustomGroupID(&out, count);
    EXPECT_EQ(Take(out, count), (std::vector<int>{4, 6, 9}));
    m->FindUseFinish(d);
}

// Each step sets (or, with a null item, erases) an entry; afterwards every
// id and every item answers from one pair only.
TEST_F(TreeRoot, ResettingLeavesNoStaleEntry) {
    // The same cases run against each of these maps, since all four must keep the one-to-one rule.
    enum Map { Group, Vehicle, CustomMember, PttMember };
    // Made once for all rounds: deleting the control's data drops the maps but leaves the
    // control's items as they are.
    HTREEITEM a = Add(1), b = Add(2), c = Add(3);
    struct Step {
        int id;
        HTREEITEM item;
    };
    struct Want {
        int id;
        HTREEITEM item;  // null: the id has no item
    };
    // Giving an id a new item must free the old item, and giving an item a new id must free the
    // old id. In the swap, 1 has a and 2 has b; setting 1 to c frees a, then setting 2 to a frees
    // b. What remains is 1 with c and 2 with a, and b answers 0.
    const struct {
        const char* what;
        std::vector<Step> steps;
        std::vector<Want> ids;
        std::vector<std::pair<HTREEITEM, int>> items;  // item -> id (0: none)
    } cases[] = {
        {"an id given a new item", {{1, a}, {1, b}}, {{1, b}}, {{a, 0}, {b, 1}}},
        {"an item given to another id", {{1, a}, {2, a}}, {{1, nullptr}, {2, a}}, {{a, 2}}},
        {"swap through a third item", {{1, a}, {2, b}, {1, c}, {2, a}}, {{1, c}, {2, a}}, {{a, 2}, {b, 0}, {c, 1}}},
        {"null erases both ways", {{1, a}, {2, b}, {1, nullptr}}, {{1, nullptr}, {2, b}}, {{a, 0}, {b, 2}}},
        {"null for an id without item", {{1, a}, {3, nullptr}}, {{1, a}, {3, nullptr}}, {{a, 1}}},
        {"same pair twice", {{1, a}, {1, a}}, {{1, a}}, {{a, 1}}},
    };
    CTreeRootMgr* m = Mgr();
    for (Map map : {Group, Vehicle, CustomMember, PttMember}) {
        for (const auto& c : cases) {
            // Fresh data for each case, so no entry carries over from the case or map before.
            Mgr()->DeleteTreeRootData(&tree);
            ASSERT_EQ(m->CreateTreeRootData(&tree), 1);
            // Members are kept only below an existing group node, so custom group 5 and
            // push-to-talk group 6 must be there before the steps run.
            m->SetCustomGroupItem(&tree, 5, Add(5));
            m->SetPttGroupItem(&tree, 6, Add(6));
            for (const Step& s : c.steps) {
                switch (map) {
                case Group: m->SetGroupItem(&tree, s.id, s.item); break;
                case Vehicle: m->SetVehicleItem(&tree, s.id, s.item); break;
                case CustomMember: m->SetCustomGroupVehicleItem(&tree, 5, s.id, s.item); break;
                case PttMember: m->SetPttMemberItem(&tree, 6, s.id, s.item); break;
                }
            }
            CTreeRootData* d = m->FindTreeRootData(&tree);
            ASSERT_NE(d, nullptr);
            for (const Want& w : c.ids) {
                HTREEITEM got = map == Group          ? d->FindGroupItem(w.id)
                                : map == Vehicle      ? d->FindVehicleItem(w.id)
                                : map == CustomMember ? d->FindCustomGroupVehicleItem(5, w.id)
                                                      : d->FindPttMemberItem(6, w.id);
                EXPECT_EQ(got, w.item) << c.what << " map " << map << " id " << w.id;
            }
            for (const auto& [item, id] : c.items) {
                // For push-to-talk members the test has a yes or no instead of an id, so -2 stands
                // for yes. A wanted id of 1 or 2 is turned into -2 below, and 0 stays 0.
                int got = map == Group          ? d->GetGroupID(item)
                          : map == Vehicle      ? d->GetItemVehiID(item)
                          : map == CustomMember ? d->GetCustomItemVehiID(item, 5)
                                                : (d->IsPttMemberItem(item) ? -2 : 0);
                EXPECT_EQ(got, map == PttMember && id ? -2 : id) << c.what << " map " << map;
            }
            int* out = nullptr;
            int count = 0;
            switch (map) {
            case Group: d->GetAllGroupID(&out, count); break;
            case Vehicle: d->GetAllVehicleID(&out, count); break;
            case CustomMember: d->GetAllCustomGroupVehicleID(5, &out, count); break;
            case PttMember: d->GetAllPttMemberID(6, &out, count); break;
            }
            // The listed ids must be exactly those that still have an item. The table names its
            // ids in ascending order, which is also the order of the returned array.
            std::vector<int> want;
            for (const Want& w : c.ids)
                if (w.item) want.push_back(w.id);
            // With a count of 0 there is no array to copy or free, so Take is skipped.
            EXPECT_EQ(count ? Take(out, count) : std::vector<int>{}, want) << c.what << " map " << map;
            m->FindUseFinish(d);
        }
    }
}

TEST_F(TreeRoot, ArraysAscendingAndEmptyOrMissing) {
    CTreeRootMgr* m = Mgr();
    int sentinel = 0;
    int* out = &sentinel;
    int count = 5;
    // An existing but empty map reports 0, whereas a missing group node further down leaves the
    // count at 5. Callers must therefore set the count before asking for a group's members.
    m->GetAllVehicleID(&tree, &out, count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(out, &sentinel) << "an empty map leaves the pointer";
    count = 5;
    m->GetAllPttMemberID(&tree, 3, &out, count);
    EXPECT_EQ(count, 5) << "a group without a node leaves both";
    EXPECT_EQ(out, &sentinel);

    // Set out of order and with a negative id, so the ascending result cannot come from the order
    // of insertion.
    for (int id : {30, -4, 7, 1000}) m->SetVehicleItem(&tree, id, Add(id));
    for (int id : {8, 2}) m->SetGroupItem(&tree, id, Add(id));
    for (int id : {12, 3}) m->SetPttGroupItem(&tree, id, Add(id));
    for (int id : {9, 1, 5}) m->SetPttMemberItem(&tree, 3, id, Add(id));
    m->GetAllVehicleID(&tree, &out, count);
    EXPECT_EQ(Take(out, count), (std::vector<int>{-4, 7, 30, 1000}));
    m->GetAllGroupID(&tree, &out, count);
    EXPECT_EQ(Take(out, count), (std::vector<int>{2, 8}));
    m->GetAllPttGroupID(&tree, &out, count);
    EXPECT_EQ(Take(out, count), (std::vector<int>{3, 12}));
    m->GetAllPttMemberID(&tree, 3, &out, count);
    EXPECT_EQ(Take(out, count), (std::vector<int>{1, 5, 9}));
    // The assignment yields count itself, so the call receives it holding 5 and has to write 0:
    // group 12 has a node but no members.
    m->GetAllPttMemberID(&tree, 12, &out, count = 5);
    EXPECT_EQ(count, 0);
    // With a null array pointer the method just counts, here the four vehicles, and there is
    // nothing to release.
    m->GetAllVehicleID(&tree, nullptr, count);  // a count without an array
    EXPECT_EQ(count, 4);

    // Dropping a group drops its members.
    m->SetPttGroupItem(&tree, 3, nullptr);
    EXPECT_EQ(m->FindPttMemberItem(&tree, 3, 1), nullptr);
    // Setting the group again shows that its members were really removed: had they merely been
    // hidden, 1, 5 and 9 would be back.
    m->SetPttGroupItem(&tree, 3, Add(3));
    m->GetAllPttMemberID(&tree, 3, &out, count);
    EXPECT_EQ(count, 0);
}

TEST_F(TreeRoot, ClearAllDataKeepsPushToTalkAndRoots) {
    CTreeRootMgr* m = Mgr();
    HTREEITEM root = Add(0), pttRoot = Add(0), pttGroup = Add(4, pttRoot), member = Add(5, pttGroup);
    m->SetRootItem(&tree, root);
    m->SetPttRootItem(&tree, pttRoot);
    m->SetGroupItem(&tree, 1, Add(1, root));
    m->SetVehicleItem(&tree, 2, Add(2, root));
    m->SetCustomGroupItem(&tree, 3, Add(3));
    m->SetCustomGroupVehicleItem(&tree, 3, 2, Add(2));
    m->SetPttGroupItem(&tree, 4, pttGroup);
    m->SetPttMemberItem(&tree, 4, 5, member);
    CTreeRootData* d = m->FindTreeRootData(&tree);
    ASSERT_NE(d, nullptr);
    // Works on the data still registered for the control, so the forwarders below read the same
    // object after clearing.
    TreeRootDataAccess::ClearAllData(d);
    m->FindUseFinish(d);
    EXPECT_EQ(m->FindGroupItem(&tree, 1), nullptr);
    EXPECT_EQ(m->FindVehicleItem(&tree, 2), nullptr);
    EXPECT_EQ(m->FindCustomGroupItem(&tree, 3), nullptr);
    EXPECT_EQ(m->FindCustomGroupVehicleItem(&tree, -1, 2), nullptr);
    EXPECT_EQ(m->FindRootItem(&tree), root);
    EXPECT_EQ(m->FindPttRootItem(&tree), pttRoot);
    // Group, vehicle and custom group maps are emptied, with the members of the custom group,
    // while both roots and the push-to-talk maps must survive.
    EXPECT_EQ(m->FindPttGroupItem(&tree, 4), pttGroup);
    EXPECT_EQ(m->FindPttMemberItem(&tree, 4, 5), member);
}

// Two threads work through the forwarders while a third drops and remakes
// the control's data; run under ThreadSanitizer to see the locking.
TEST_F(TreeRoot, ForwardersRaceCreateAndDelete) {
    // The items are created before the threads start, so the threads touch the maps but add
    // nothing to the control.
    std::vector<HTREEITEM> items;
    for (int i = 0; i < 16; ++i) items.push_back(Add(i));
    std::atomic<bool> stop{false};
    std::atomic<int> seen{0};
    // The two threads start at 0 and 7 and step through the 16 ids, so they mostly work on
    // different entries at a time while still sharing the maps.
    auto worker = [&](int base) {
        CTreeRootMgr* m = Mgr();
        for (int n = 0; !stop; ++n) {
            const int k = (base + n) % 16;
            m->SetVehicleItem(&tree, k, items[k]);
            // Ids 0 to 2 keep receiving other items, so old pairs are constantly replaced and not
            // just added.
            m->SetCustomGroupItem(&tree, k % 3, items[(k + 1) % 16]);
            m->SetCustomGroupVehicleItem(&tree, k % 3, k, items[k]);
            // A miss is no error here: the data may have been dropped, or the entry erased by the
            // other thread, between the two calls. Hits are counted to prove the threads met live
            // data.
            if (m->FindVehicleItem(&tree, k) == items[k]) ++seen;
            (void)m->GetItemType(&tree, items[k]);
            int* out = nullptr;
            int count = 0;
            m->GetAllVehicleID(&tree, &out, count);
            // The count stays 0 when the control has no data at that moment, and then there is no
            // array to free.
            if (count) BRENLOW_Release(out);
            // Null between a delete and the next create. Otherwise the reference keeps the data
            // usable even if the main thread deletes it before the finish.
            CTreeRootData* d = m->FindTreeRootData(&tree);
            if (d) {
                (void)d->IsVehicleItemEx(items[k]);
                m->FindUseFinish(d);
            }
            if (k == 0) m->SetVehicleItem(&tree, k, nullptr);
        }
    };
    std::thread t1(worker, 0), t2(worker, 7);
    // At least 300 rounds, and on until the workers have run against live
    // data (a loaded machine may not schedule them during the first 300).
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The ten second limit keeps the test from hanging if the workers get no hit; the last check
    // then fails instead.
    for (int i = 0; i < 300 || (seen.load() == 0 && std::chrono::steady_clock::now() < end); ++i) {
        Mgr()->DeleteTreeRootData(&tree);
        // Each round ends with a create, so the control has data again when the fixture tears
        // down.
        Mgr()->CreateTreeRootData(&tree);
        std::this_thread::yield();
    }
    // The threads use the locals by reference, so they have to be stopped and joined before the
    // test returns.
    stop = true;
    t1.join();
    t2.join();
    EXPECT_GT(seen.load(), 0);
}

}  // namespace

namespace {

// The maps read back through the lookups: each id's item and each item's id.
std::vector<std::pair<int, HTREEITEM>> VehicleMaps(CTreeRootData* d, const std::vector<HTREEITEM>& items) {
    std::vector<std::pair<int, HTREEITEM>> out;
    int* ids = nullptr;
    int count = 0;
    d->GetAllVehicleID(&ids, count);
    // Take is skipped for an empty map, which leaves the pointer null.
    for (int id : count > 0 ? Take(ids, count) : std::vector<int>()) out.emplace_back(id, d->FindVehicleItem(id));
    // An item without a vehicle adds a pair with id 0, so a stale or lost way back shows up in the
    // comparison.
    for (HTREEITEM item : items) out.emplace_back(d->GetItemVehiID(item), item);
    return out;
}

}  // namespace

// A batch of pairs ends as the same pairs set one by one: a fill's (new
// rising items, distinct ids, empty maps) and every case that is not.
TEST_F(TreeRoot, VehicleItemBatchEndsAsPairByPair) {
    // The case of items not rising relies on a later Add returning a higher handle, so that b
    // followed by a goes down.
    HTREEITEM a = Add(1), b = Add(2), c = Add(3), d = Add(4);
    using Pairs = std::vector<std::pair<int, HTREEITEM>>;
    // Later pairs win as they do one by one. For the id given twice, 1 has a, 2 has b, then 1 has
    // c, and a ends without an id. For the maps not empty, 8 moves from d to b, 9 gets c and 7
    // moves from a to d, leaving a free.
    const struct {
        const char* what;
        Pairs before;  // set one by one first
        Pairs batch;
    } cases[] = {
        {"a fill's pairs, ids out of order", {}, {{30, a}, {10, b}, {20, c}, {5, d}}},
        {"an id twice", {}, {{1, a}, {2, b}, {1, c}}},
        {"an item twice", {}, {{1, a}, {2, a}}},
        {"items not rising", {}, {{1, b}, {2, a}}},
        {"a null item", {}, {{1, a}, {1, nullptr}, {2, b}}},
        {"maps not empty", {{7, a}, {8, d}}, {{8, b}, {9, c}, {7, d}}},
        {"empty batch", {{1, a}}, {}},
    };
    for (const auto& k : cases) {
        // Two controls give each way of setting its own maps. The items belong to the fixture's
        // tree, which is fine because the maps merely store the handles.
        CTreeCtrl one, batch;
        ASSERT_EQ(Mgr()->CreateTreeRootData(&one), 1);
        ASSERT_EQ(Mgr()->CreateTreeRootData(&batch), 1);
        CTreeRootData* byPair = Mgr()->FindTreeRootData(&one);
        CTreeRootData* inBatch = Mgr()->FindTreeRootData(&batch);
        // Both sides get the same start pair by pair, so a difference afterwards can only come
        // from the batch.
        for (const auto& p : k.before) {
            byPair->SetVehicleItem(p.first, p.second);
            inBatch->SetVehicleItem(p.first, p.second);
        }
        for (const auto& p : k.batch) byPair->SetVehicleItem(p.first, p.second);
        inBatch->SetVehicleItems(k.batch.data(), k.batch.size());
        EXPECT_EQ(VehicleMaps(inBatch, {a, b, c, d}), VehicleMaps(byPair, {a, b, c, d})) << k.what;
        Mgr()->FindUseFinish(byPair);
        Mgr()->FindUseFinish(inBatch);
        Mgr()->DeleteTreeRootData(&one);
        Mgr()->DeleteTreeRootData(&batch);
    }
    // The fill's case read back: ids ascending, both ways.
    CTreeRootData* data = Mgr()->FindTreeRootData(&tree);
    const Pairs fill{{30, a}, {10, b}, {20, c}};
    data->SetVehicleItems(fill.data(), fill.size());
    // The first three pairs are the ids in ascending order with their items, the last three the
    // items a, b and c with their ids 30, 10 and 20.
    EXPECT_EQ(VehicleMaps(data, {a, b, c}), (Pairs{{10, b}, {20, c}, {30, a}, {30, a}, {10, b}, {20, c}}));
    Mgr()->FindUseFinish(data);
}
