// The push-to-talk tree: its shape (the talk groups under the root, the
// first temporary group beside it), member texts and order, channel items
// and their filters, item data and maps, and the fills that must stop
// before inserting anything.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "Client/brenlow/config/SvrVer.h"
#include "Client/brenlow/model/registry/VehicleBaseMgr.h"
#include "Client/brenlow/model/status/MgrDevImg.h"
#include "Client/brenlow/model/stores/DispatchBaseMgr.h"
#include "Client/brenlow/model/tree/FillTree.h"
#include "Client/brenlow/model/tree/TreeRootMgr.h"
#include "model_support/TestDispatch.h"
#include "model_support/TestLanguage.h"
#include "model_support/TestNothrowFailure.h"
#include "model_support/TestPttRecords.h"
#include "model_support/TestRegistryFleet.h"
#include "support/U16Printers.h"

namespace {

using ptttest::Group;

// A member whose device may belong to a vehicle.
_tagVornPttGroupMember Member(int group, int id, const char* idno, const char* name, int mark = 0) {
    return ptttest::Member(group, id, idno, name, mark, _tagVornPttGroupMember::kKindVehicle);
}

// The three managers used here are singletons, so whatever one test leaves in them is still there
// for the next. TearDown therefore has to undo what SetUp and the tests put in.
CTreeRootMgr* Roots() { return CTreeRootMgr::GetInstance(); }
CDispatchBaseMgr* Ptt() { return CDispatchBaseMgr::GetInstance(); }
// The bits add up to 0x111. SetUp uses this as the status mask under which vehicles 10 and 20 both
// show channels; the filter test swaps in 0 to hide them.
constexpr int kFees = 1 | 16 | 256;

// Vehicles 10 (online, 2 channels, people name "Amy"), 20 (offline, 3
// channels), 30 (online, no channels, people name "Zoe"). Talk groups: 1
// "Beta" and 3 "Alpha" (kind 1), 5 and 6 temporary (kind 2), 7 of kind 0.
class PttTree : public ::testing::Test {
protected:
    void SetUp() override {
        DevSpec d10{"pv10"}, d20{"pv20"}, d30{"pv30"};
        d10.id = 110;
        d10.online = 1;
        d20.id = 120;
        d30.id = 130;
        d30.online = 1;
        // The registry must hold the vehicles before SetVehicle runs, because that helper looks
        // them up by id.
        HandOver({{10, "V10", 1, {d10}}, {20, "V20", 1, {d20}}, {30, "V30", 1, {d30}}}, {{1, u"North"}});
        SetVehicle(10, 2, u"Amy");
        // The empty people name makes member 12 fall back to its own name, so it shows as "abe",
        // while member 11 on vehicle 10 shows as "Amy".
        SetVehicle(20, 3, u"");
        SetVehicle(30, 0, u"Zoe");
        // The 11 given to the temporary groups matches member 11, whose shown name "Amy" is
        // expected in the temporary group's item text.
        std::vector<_tagVornPttGroupInfo> groups = {Group(1, "Beta", 1), Group(3, "Alpha", 1),
                                                    Group(5, "T5", 2, 11),  Group(6, "T6", 2, 11),
                                                    Group(7, "Other", 0)};
        // "nobody" and "none" match no device in the fleet, so members 13 and 14 have no vehicle.
        // Member 11 is in groups 1 and 5 on purpose: a member id alone does not identify an item.
        // The list is also out of display order, so the sort has work to do.
        std::vector<_tagVornPttGroupMember> members = {
            Member(1, 11, "pv10", "zed"),        Member(1, 12, "pv20", "abe"),
            Member(1, 13, "nobody", "Mid", 1),   Member(1, 14, "none", "\xC3\xA9va"),
            Member(1, 15, "pv30", "yak"),        Member(5, 11, "pv10", "zed"),
            Member(7, 71, "pv20", "seven"),
        };
        Ptt()->InitGroupInfo(groups.data(), static_cast<int>(groups.size()), members.data(),
                             static_cast<int>(members.size()));
        // Clearing must come before the assignments below. It also leaves the cancel flag, tree
        // mode, root name and required values at zero, which the tests rely on as their starting
        // point.
        std::memset(&param, 0, sizeof param);
        param.m_hTree = &tree;
        param.m_bShowVehicle = 1;
        param.m_bShowChannel = 1;
        // 0x01 lets online vehicles through and 0x10 offline ones, as the filter cases show; 0x11
        // accepts both.
        param.m_nOnlineMask = 0x11;
        param.m_nStatusMask = kFees;
    }
    // The item maps are registered under the address of this fixture's control, so they are
    // dropped here while the control still exists. Version, mode and dispatch flag go back to 0
    // even when a test stopped early.
    void TearDown() override {
        Roots()->DeleteTreeRootData(&tree);
        Ptt()->ReleaseAllGroup();
        CVehicleBaseMgr::GetInstance()->FreeDevInfo();
        CSvrVer::GetInstance()->SetSvrVer(0);
        CSvrVer::GetInstance()->SetSvrMode(0);
        TestDispatchMode() = 0;
    }
    // Edits a copy of the vehicle's client record and writes it back, so the other fields keep
    // their values. A failed ASSERT leaves only this helper, not SetUp. The count is narrowed to 8
    // bits, so it must stay below 256.
    static void SetVehicle(int id, int channels, const char16_t* people) {
        CVehicleFunc v = CVehicleBaseMgr::GetInstance()->FindVehicleByID(id);
        ASSERT_TRUE(v.IsValid());
        _tagGPSDevInfoClient info = *v.GetDevInfoClient();
        info.cChnCount = static_cast<uint8_t>(channels);
        info.strPeopleName = people;
        v.SetDevInfoClient(&info);
    }
    // Walks one level in sibling order without descending, so the results of Texts and Data line
    // up index by index. Pass TVI_ROOT for the top level.
    std::vector<HTREEITEM> Children(HTREEITEM parent) const {
        std::vector<HTREEITEM> out;
        for (HTREEITEM i = tree.GetChildItem(parent); i; i = tree.GetNextSiblingItem(i)) out.push_back(i);
        return out;
    }
    std::vector<CString> Texts(HTREEITEM parent) const {
        std::vector<CString> out;
        for (HTREEITEM i : Children(parent)) out.push_back(tree.GetItemText(i));
        return out;
    }
    std::vector<LPARAM> Data(HTREEITEM parent) const {
        std::vector<LPARAM> out;
        for (HTREEITEM i : Children(parent)) out.push_back(static_cast<LPARAM>(tree.GetItemData(i)));
        return out;
    }
    // The two start values differ, so a lookup that writes nothing also fails the equality check.
    int Image(HTREEITEM item) const {
        int image = -1, selected = -2;
        EXPECT_TRUE(tree.GetItemImage(item, image, selected));
        EXPECT_EQ(image, selected);
        return image;
    }
    bool Expanded(HTREEITEM item) const { return tree.GetItemState(item, TVIS_EXPANDED) != 0; }
    // Asks the item maps instead of walking the control, so it gives null when the maps are gone
    // as well as when the member has no item.
    HTREEITEM MemberItem(int group, int member) { return Roots()->FindPttMemberItem(&tree, group, member); }

    TestLanguage lang{{10201, 10212, 10344, 10345, 10004}};
    CTreeCtrl tree;
    _tagFillTreeParamEx_S param;
};

TEST_F(PttTree, Shape) {
    filltree::FillPttTree(param);
    CMgrDevImg* images = CMgrDevImg::GetInstance();

    // The root and, beside it, the first temporary group only.
    const std::vector<HTREEITEM> top = Children(TVI_ROOT);
    // This has to be fatal, since top[0] and top[1] are read below.
    ASSERT_EQ(top.size(), 2u);
    const HTREEITEM root = top[0];
    EXPECT_EQ(tree.GetItemText(root), u"L10201");
    EXPECT_EQ(Image(root), 0);
    EXPECT_EQ(Roots()->FindPttRootItem(&tree), root);
    EXPECT_EQ(tree.GetSelectedItem(), root);
    EXPECT_TRUE(Expanded(root));
    EXPECT_EQ(tree.GetItemText(top[1]), u"L10344(L10345:Amy)");
    EXPECT_EQ(tree.GetItemData(top[1]), 5u);
    EXPECT_EQ(Roots()->FindPttGroupItem(&tree, 5), top[1]);
    EXPECT_EQ(Roots()->FindPttGroupItem(&tree, 6), nullptr);
    // Group 7 has kind 0 and gets no item, so its member 71 has nowhere to appear.
    EXPECT_EQ(Roots()->FindPttGroupItem(&tree, 7), nullptr);

    // The talk groups by name, with their ids as data.
    EXPECT_EQ(Texts(root), (std::vector<CString>{u"Alpha", u"Beta"}));
    EXPECT_EQ(Data(root), (std::vector<LPARAM>{3, 1}));
    const HTREEITEM beta = Children(root)[1];
    EXPECT_EQ(Roots()->FindPttGroupItem(&tree, 1), beta);
    EXPECT_EQ(Image(beta), images->GetDispatchImg(1, 0, 3));
    EXPECT_TRUE(Expanded(beta));
    EXPECT_TRUE(Children(Children(root)[0]).empty());

    // Online members first, then by the bytes of the members' own names
    // (not the shown people names; 0xC3 after 'z'); a marked member gets
    // the bracketed text.
    EXPECT_EQ(Data(beta), (std::vector<LPARAM>{15, 11, 13, 12, 14}));
    // Members 15 and 11 are online and sort by their own names, "yak" before "zed", which puts Zoe
    // ahead of Amy. The rest follow by first byte: "Mid" (0x4D), "abe" (0x61), then 0xC3.
    EXPECT_EQ(Texts(beta), (std::vector<CString>{u"Zoe", u"Amy", u"Mid[L10212]", u"abe", u"\u00e9va"}));
    _tagVornPttGroupMember m;
    for (int id : {11, 12, 13, 14, 15}) {
        ASSERT_EQ(Ptt()->FindGroupMember(1, id, m), 1);
        const HTREEITEM item = MemberItem(1, id);
        ASSERT_NE(item, nullptr) << id;
        EXPECT_EQ(tree.GetParentItem(item), beta);
        EXPECT_EQ(Image(item), Ptt()->GetPttMemberImg(m)) << id;
    }
    // The same member in the temporary group has its own item.
    EXPECT_NE(MemberItem(5, 11), nullptr);
    EXPECT_NE(MemberItem(5, 11), MemberItem(1, 11));
    EXPECT_EQ(Data(top[1]), std::vector<LPARAM>{11});

    // Channels: the vehicle's channel names with their indexes as data.
    const HTREEITEM amy = MemberItem(1, 11);
    // A channel name is text 10004 followed by a number counted from 1, while the item data counts
    // from 0: index 0 reads "L10004" plus "1".
    EXPECT_EQ(Texts(amy), (std::vector<CString>{u"L100041", u"L100042"}));
    EXPECT_EQ(Data(amy), (std::vector<LPARAM>{0, 1}));
    for (HTREEITEM chn : Children(amy)) EXPECT_EQ(Image(chn), images->GetDispatchImg(200, 0, 3));
    EXPECT_EQ(Data(MemberItem(1, 12)), (std::vector<LPARAM>{0, 1, 2}));
    EXPECT_TRUE(Children(MemberItem(1, 13)).empty());  // no vehicle
    EXPECT_TRUE(Children(MemberItem(1, 15)).empty());  // no channels

    // A refill rebuilds the same tree.
    const UINT count = tree.GetCount();
    // Two top items, two talk groups, five members of Beta, one member of the temporary group,
    // then channels: 2 for member 11, 3 for member 12, and 2 more for member 11 in the temporary
    // group, 17 in total.
    EXPECT_EQ(count, 2u + 2 + 5 + 1 + 2 + 3 + 2);
    // The size of the literal includes its terminating zero. A name that is not empty replaces
    // text 10201.
    std::memcpy(param.m_szRootName, u"Talk", sizeof u"Talk");
    filltree::FillPttTree(param);
    EXPECT_EQ(tree.GetCount(), count);
    EXPECT_EQ(tree.GetItemText(tree.GetRootItem()), u"Talk");
}

TEST_F(PttTree, RootNameReadNoFurtherThanItsField) {
    // With every unit filled there is no terminator inside the field, so the fill has to stop at
    // its 64 units instead of searching for a zero.
    for (WCHAR& c : param.m_szRootName) c = u'R';
    filltree::FillPttTree(param);
    EXPECT_EQ(tree.GetItemText(tree.GetRootItem()), CString(std::u16string(64, u'R')));
}

// Which members get channel items under each option and filter.
TEST_F(PttTree, ChannelFilters) {
    const struct {
        const char* what;
        int showChannel, online, reserved, status, require0, v7;
        bool ch10, ch20;
    } cases[] = {
        {"all", 1, 0x11, 0, kFees, 0, 0, true, true},
        {"no channel level", 0, 0x11, 0, kFees, 0, 0, false, false},
        {"online only", 1, 0x01, 0, kFees, 0, 0, true, false},
        {"offline only", 1, 0x10, 0, kFees, 0, 0, false, true},
        {"no fee passes", 1, 0x11, 0, 0, 0, 0, false, false},
        {"online required", 1, 0x11, 0, kFees, 17, 0, true, false},
        // Three -1 filter still: a use status of 4 never passes.
        {"three -1, V7", 1, -1, -1, -1, 0, 1, true, false},
    };
    for (const auto& c : cases) {
        CSvrVer::GetInstance()->SetSvrVer(c.v7 ? 2 : 0);
        // The use status is not restored within the loop, so this case must stay last; a case
        // added after it would run with vehicle 20 still at status 4.
        if (c.v7) CVehicleBaseMgr::GetInstance()->FindVehicleByID(20).SetUseStatus(4);
        param.m_bShowChannel = c.showChannel;
        param.m_nOnlineMask = c.online;
        param.m_nFilterReserved = c.reserved;
        param.m_nStatusMask = c.status;
        param.m_nRequireInt[0] = c.require0;
        filltree::FillPttTree(param);
        // A filter drops a vehicle's channels as a whole, so the count is either the full 2 or 3,
        // or zero.
        EXPECT_EQ(Children(MemberItem(1, 11)).size(), c.ch10 ? 2u : 0u) << c.what;
        EXPECT_EQ(Children(MemberItem(1, 12)).size(), c.ch20 ? 3u : 0u) << c.what;
        EXPECT_NE(MemberItem(1, 12), nullptr) << c.what;  // the member itself always shows
    }
}

TEST_F(PttTree, WithoutMembers) {
    param.m_bShowVehicle = 0;
    filltree::FillPttTree(param);
    // Channels hang under members, so they disappear too although m_bShowChannel is still 1.
    EXPECT_EQ(tree.GetCount(), 4u);  // root, two talk groups, one temporary group
    EXPECT_EQ(MemberItem(1, 11), nullptr);
}

TEST_F(PttTree, StopsBeforeInsertingWithoutItemMaps) {
    const struct {
        const char* what;
        bool cancel;
    } cases[] = {{"cancelled", true}, {"item maps not made", false}};
    for (const auto& c : cases) {
        // A full tree comes first, so that the zero count below proves the stopped fill cleared
        // the old items and maps.
        filltree::FillPttTree(param);
        ASSERT_GT(tree.GetCount(), 0u);
        param.m_bCancel = c.cancel ? 1 : 0;
        if (!c.cancel) FailNextNothrowNew(sizeof(CTreeRootData));
        filltree::FillPttTree(param);
        // In the cancelled case no failure was armed, and this must still be true; in the other
        // case it shows that the armed allocation was really reached.
        EXPECT_TRUE(NothrowFailureUsed()) << c.what;
        EXPECT_EQ(tree.GetCount(), 0u) << c.what;
        EXPECT_EQ(Roots()->FindTreeRootData(&tree), nullptr) << c.what;
        EXPECT_EQ(MemberItem(1, 11), nullptr) << c.what;
        // Without this reset the next pass's first fill would stop as well, and its ASSERT_GT
        // would fail.
        param.m_bCancel = 0;
    }
    // Neither stop may have a lasting effect: the same control and parameters fill normally again.
    filltree::FillPttTree(param);
    EXPECT_NE(MemberItem(1, 11), nullptr);
}

// The library's entry builds this tree for mode 2, and for mode 0 on a
// people-only server in dispatch mode; else the fleet tree.
TEST_F(PttTree, ThroughTheFillEntry) {
    const struct {
        int treeMode, serverMode, dispatch;
        bool ptt;
    } cases[] = {{2, 0, 0, true}, {0, 1001, 1, true}, {0, 1001, 0, false}, {0, 0, 1, false}, {1, 1001, 1, false}};
    for (const auto& c : cases) {
        CSvrVer::GetInstance()->SetSvrMode(c.serverMode);
        TestDispatchMode() = c.dispatch;
        param.m_nTreeMode = c.treeMode;
        FillCtrlVehicleInfo(&param);
        const HTREEITEM root = Roots()->FindPttRootItem(&tree);
        EXPECT_EQ(root != nullptr, c.ptt) << c.treeMode << " " << c.serverMode << " " << c.dispatch;
        // This is vehicle group 1 ("North"), not talk group 1 ("Beta"). It must be missing exactly
        // when the push-to-talk root exists, which also shows that a refill drops the other kind
        // of tree left by the previous case.
        EXPECT_EQ(Roots()->FindGroupItem(&tree, 1) == nullptr, c.ptt) << c.treeMode << " " << c.serverMode;
        // In the fleet cases root is null, so the checks below do not apply.
        if (!c.ptt) continue;
        EXPECT_EQ(tree.GetItemText(root), u"L10201");
        EXPECT_EQ(Texts(root), (std::vector<CString>{u"Alpha", u"Beta"}));
        EXPECT_EQ(Data(MemberItem(1, 11)), (std::vector<LPARAM>{0, 1}));
    }
}

}  // namespace
