// Push-to-talk groups: the merges, temporary groups, the IDNO lookup and its
// lower-case fallback, names, error and event texts, member status and
// icons over a registry fleet, the handed-out arrays, and a re-initialising
// writer racing readers.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Client/brenlow/brenlow_api.h"
#include "Client/brenlow/model/registry/VehicleBaseMgr.h"
#include "Client/brenlow/model/status/MgrDevImg.h"
#include "Client/brenlow/model/stores/DispatchBaseMgr.h"
#include "model_support/TestLanguage.h"
#include "model_support/TestPttRecords.h"
#include "model_support/TestRegistryFleet.h"
#include "support/U16Printers.h"

namespace {

using ptttest::Group;
using ptttest::Member;

// Reaches the protected lookups.
struct Peer : CDispatchBaseMgr {
    // Protected access is granted because the member is named through Peer, yet the pointer has
    // the base class type and so can be applied to the singleton, which is no Peer. The
    // spelled-out pointer type also fixes the signature taking an int. No Peer object is ever
    // made.
    static CDispatchBase* Base(int groupId) {
        CDispatchBase* (CDispatchBaseMgr::*find)(int) = &Peer::FindGroupBase;
        return (CDispatchBaseMgr::GetInstance()->*find)(groupId);
    }
};

// Returns the ids in the order the manager hands them out, which lets tests check sorting as well
// as content. The array belongs to the caller and goes back through BRENLOW_Release; with no
// groups the pointer is still the null set here.
std::vector<int> GroupIds() {
    _tagVornPttGroupInfo* infos = nullptr;
    int count = -1;
    CDispatchBaseMgr::GetInstance()->GetAllGroupInfo(&infos, count);
    std::vector<int> ids;
    for (int i = 0; i < count; ++i) ids.push_back(infos[i].GetGroupId());
    BRENLOW_Release(infos);
    return ids;
}

std::vector<int> MemberIds(int groupId) {
    _tagVornPttGroupMember* members = nullptr;
    // Starting at -1 means the loop runs zero times should the call leave the count alone.
    int count = -1;
    CDispatchBaseMgr::GetInstance()->GetAllGroupMember(groupId, &members, count);
    std::vector<int> ids;
    for (int i = 0; i < count; ++i) ids.push_back(members[i].GetMemberId());
    BRENLOW_Release(members);
    return ids;
}

CString Utf16(const char16_t* s) { return CString(s); }

// The manager and the vehicle registry are singletons, so groups are dropped before and after each
// test and the registry is emptied afterwards. Without that, ids such as 1 or 11 would carry over
// between tests.
class Dispatch : public ::testing::Test {
protected:
    void SetUp() override { mgr->ReleaseAllGroup(); }
    void TearDown() override {
        mgr->ReleaseAllGroup();
        CVehicleBaseMgr::GetInstance()->FreeDevInfo();
    }
    // Taking the vectors by value lets tests pass braced lists, and gives arrays that live until
    // the call returns.
    void Init(std::vector<_tagVornPttGroupInfo> groups, std::vector<_tagVornPttGroupMember> members) {
        mgr->InitGroupInfo(groups.data(), static_cast<int>(groups.size()), members.data(),
                           static_cast<int>(members.size()));
    }
    void Append(std::vector<_tagVornPttGroupInfo> groups, std::vector<_tagVornPttGroupMember> members) {
        mgr->AppendGroupInfo(groups.data(), static_cast<int>(groups.size()), members.data(),
                             static_cast<int>(members.size()));
    }
    // Yields -1 when the group has no such member, which differs from the marks 0, 1 and 5 used in
    // these tests.
    int Mark(int group, int member) {
        _tagVornPttGroupMember m;
        return mgr->FindGroupMember(group, member, m) ? m.GetMark() : -1;
    }

    // The ids whose texts the tests expect back as L followed by the number, for example 10344 as
    // L10344.
    TestLanguage lang{{10344, 10345, 10360, 10361, 10376, 10378, 67223, 10081, 10218, 10343, 10204, 10207, 10220,
                       31017}};
    CDispatchBaseMgr* mgr = CDispatchBaseMgr::GetInstance();
};

TEST_F(Dispatch, GroupNames) {
    _tagVornPttGroupInfo full = Group(4, "");
    std::memset(full.Name, 'N', sizeof full.Name);  // no zero in the field
    full.Reserved1[0] = 'X';
    // Groups 2 and 3 carry 2 as third argument, and their shown name is built from language texts
    // instead of the stored one. The fourth argument is a member id whose name goes after the
    // colon: 11 is Bob of group 1, while 77 is in no group and leaves the place blank.
    Init({Group(1, "Z\xC3\xBCrich"), Group(2, "Temp", 2, 77), Group(3, "Temp2", 2, 11), full},
         {Member(1, 11, "D11", "Bob")});
    EXPECT_EQ(mgr->GetPttGroupName(-2), u"L10344");
    // Stored names are UTF-8: the two bytes C3 BC must come out as the single character U+00FC.
    EXPECT_EQ(mgr->GetPttGroupName(1), Utf16(u"Z\u00fcrich"));
    EXPECT_EQ(mgr->GetPttGroupName(2), u"L10344(L10345:)");
    EXPECT_EQ(mgr->GetPttGroupName(3), u"L10344(L10345:Bob)");
    EXPECT_EQ(mgr->GetPttGroupName(4), CString(std::u16string(64, u'N')));
    EXPECT_EQ(mgr->GetPttGroupName(9), u"");
    EXPECT_EQ(mgr->GetPttGroupName(static_cast<const _tagVornPttGroupInfo*>(nullptr)), u"");
}

TEST_F(Dispatch, TextsWithoutZeroStayInTheirFields) {
    _tagVornPttGroupMember m = Member(1, 5, "");
    // Fills the whole 64-byte field and leaves no terminator, so each reader has to stop at the
    // field size. The lookup below passes a terminated string of the same 64 letters and must
    // still match.
    std::memset(m.DevIdno, 'a', sizeof m.DevIdno);
    std::memset(m.Name, 'b', sizeof m.Name);
    m.Mark = 1;
    EXPECT_EQ(m.GetDevIdno(), std::string(64, 'a'));
    Init({Group(1, "G")}, {m});
    EXPECT_EQ(mgr->GetPttMemberName(1, 5), CString(std::u16string(64, u'b')));
    EXPECT_EQ(mgr->FindMemberIDFromDevIDNO(std::string(64, 'a').c_str()), 5);
}

// Codes 200 to 216 follow a fixed offset of 10160 at the tested ends: 201 gives 10361 and 216
// gives 10376. 217 breaks the run with 10378, 0 shares the text of 200, and 10000 and 10006 have
// texts of their own. Codes outside these, negative ones included, show their number.
TEST_F(Dispatch, ErrorTexts) {
    const struct {
        int code;
        const char16_t* text;
    } cases[] = {
        {0, u"L10360"},     {200, u"L10360"},       {201, u"L10361"},   {216, u"L10376"},
        {217, u"L10378"},   {218, u"ErrCode:218"},  {10000, u"L67223"}, {10006, u"L10081"},
        {-1, u"ErrCode:-1"}, {199, u"ErrCode:199"},
    };
    for (const auto& c : cases) EXPECT_EQ(mgr->GetErrorString(c.code), c.text) << c.code;
}

// Unlike error codes, an event type without a text gives an empty string and not its number. Types
// 122 and 125 get "(Msg)" appended to their language text; the neighbours 121 and 126 do not.
TEST_F(Dispatch, EventTexts) {
    const struct {
        int type;
        const char16_t* text;
    } cases[] = {
        {100, u"L10218"},      {121, u"L10343"}, {122, u"L10204(Msg)"}, {125, u"L10207(Msg)"},
        {126, u"L10220"},      {136, u"L31017"}, {117, u""},            {137, u""},
        {99, u""},
    };
    for (const auto& c : cases) EXPECT_EQ(mgr->GetEventTypeStr(c.type), c.text) << c.type;
}

TEST_F(Dispatch, IdnoLookupFallsBackToLowerCaseOnly) {
    // The groups are handed over as 3, 1, 2, so that a match in the lowest id can be told from a
    // match in the first group given.
    Init({Group(3, "C"), Group(1, "A"), Group(2, "B")},
         {Member(2, 21, "abc1"), Member(3, 31, "abc1"), Member(1, 11, "XYZ9"), Member(3, 32, "XYZ9")});
    _tagVornPttGroupMember m;
    // Stored lower case: found by capitals, in the lowest group id.
    EXPECT_EQ(mgr->FindMemberIDFromDevIDNO("ABC1"), 21);
    ASSERT_EQ(mgr->FindMemberInfoFromDevIDNO("AbC1", m), 1);
    EXPECT_EQ(m.GetGroupId(), 2);
    EXPECT_EQ(m.GetMemberId(), 21);
    // Stored in capitals: the exact form only.
    EXPECT_EQ(mgr->FindMemberIDFromDevIDNO("XYZ9"), 11);
    // The fallback lowers the text asked for, never the stored one. "xyz9" is already lower case,
    // so the second try is the same as the first and misses "XYZ9".
    EXPECT_EQ(mgr->FindMemberIDFromDevIDNO("xyz9"), 0);
    EXPECT_EQ(mgr->FindMemberInfoFromDevIDNO("xyz9", m), 0);
    EXPECT_EQ(mgr->FindMemberIDFromDevIDNO(nullptr), 0);
}

TEST_F(Dispatch, TemporaryGroups) {
    Init({Group(1, "A")}, {Member(1, 11, "D11", "Ann", 0, 4)});
    // Missing source member: the group is still made, and 0 returned.
    EXPECT_EQ(mgr->AddMemberToTempGroup(50, 1, 99), 0);
    EXPECT_EQ(mgr->GetPttGroupName(50), u"add_name");
    _tagVornPttGroupInfo info;
    ASSERT_EQ(mgr->FindGroupInfo(50, info), 1);
    EXPECT_EQ(info.GetGroupId(), 50);
    EXPECT_EQ(info.GetKind(), 0);

    // The member is copied into the new group with its group id rewritten to 60 and its mark set
    // to 1, while the kind, 4, is carried over.
    EXPECT_EQ(mgr->AddMemberToTempGroup(60, 1, 11), 1);
    _tagVornPttGroupMember m;
    ASSERT_EQ(mgr->FindGroupMember(60, 11, m), 1);
    EXPECT_EQ(m.GetGroupId(), 60);
    EXPECT_EQ(m.GetMark(), 1);
    EXPECT_EQ(m.GetKind(), 4);
    EXPECT_EQ(Mark(1, 11), 0);  // the source copy keeps its mark
    EXPECT_EQ(mgr->FindMemberIDFromDevIDNO("D11"), 11);
    // Asks whether member 11 sits in a group other than 1. The copy in group 60 makes it so, until
    // that copy is deleted below.
    EXPECT_EQ(mgr->SearchMemberExistByOtherGroup(11, 1), 1);

    // Both refusals change nothing: 99 is no member of group 60, and group 61 does not exist. The
    // valid deletion after them still finds its member.
    EXPECT_EQ(mgr->DelMemberToTempGroup(60, 1, 99), 0);
    EXPECT_EQ(mgr->DelMemberToTempGroup(61, 1, 11), 0);
    EXPECT_EQ(mgr->DelMemberToTempGroup(60, 1, 11), 1);
    EXPECT_EQ(mgr->FindGroupMember(60, 11, m), 0);
    EXPECT_EQ(mgr->SearchMemberExistByOtherGroup(11, 1), 0);
    // Its IDNO left the target's index too: with the source group gone,
    // no group knows it.
    EXPECT_EQ(mgr->DeleteOneGroup(1), 1);
    EXPECT_EQ(mgr->FindMemberIDFromDevIDNO("D11"), 0);
    EXPECT_EQ(mgr->DeleteOneGroup(1), 0);

    EXPECT_EQ(mgr->CreateTempGroup(70, Group(70, "Mine", 2, 11)), 1);
    // An id already in use is refused and the first record is kept. The name is then read as raw
    // bytes, because GetPttGroupName would build a language text for a group created with 2 as
    // third argument.
    EXPECT_EQ(mgr->CreateTempGroup(70, Group(70, "Other")), 0);
    ASSERT_EQ(mgr->FindGroupInfo(70, info), 1);
    EXPECT_EQ(info.GetNameBytes(), "Mine");
}

TEST_F(Dispatch, ChangeGroupName) {
    Init({Group(1, "Old")}, {});
    EXPECT_EQ(mgr->ChangeGroupName(2, "New", 1), 0);
    // The result tells whether the group exists, not whether it was renamed: with 0 as last
    // argument the call returns 1 and leaves "Old" in place.
    EXPECT_EQ(mgr->ChangeGroupName(1, "New", 0), 1);
    EXPECT_EQ(mgr->GetPttGroupName(1), u"Old");
    const std::string longName(100, 'x');
    EXPECT_EQ(mgr->ChangeGroupName(1, longName.c_str(), 1), 1);
    _tagVornPttGroupInfo info;
    ASSERT_EQ(mgr->FindGroupInfo(1, info), 1);
    // The 100 letters are cut to 63, since the last of the 64 bytes is kept for the terminating
    // zero.
    EXPECT_EQ(info.GetNameBytes(), std::string(63, 'x'));
    EXPECT_EQ(info.Name[63], 0);
}

TEST_F(Dispatch, InitAndAppendMerges) {
    Init({Group(2, "B"), Group(1, "A"), Group(2, "B-again")},
         {Member(1, 12, "D12"), Member(1, 11, "D11"), Member(1, 11, "D11-dup"), Member(9, 91, "D91"),
          Member(2, 21, "D21")});
    // Ids come back ascending although group 2 was given first, and members 12 and 11 are sorted
    // likewise. Within one Init the first record of a repeated group id stays, hence "B" and not
    // "B-again".
    EXPECT_EQ(GroupIds(), (std::vector<int>{1, 2}));
    EXPECT_EQ(mgr->GetPttGroupName(2), u"B");
    EXPECT_EQ(MemberIds(1), (std::vector<int>{11, 12}));
    EXPECT_EQ(mgr->FindMemberIDFromDevIDNO("D91"), 0);  // its group has no record
    _tagVornPttGroupMember m;
    ASSERT_EQ(mgr->FindGroupMember(1, 11, m), 1);
    EXPECT_EQ(m.GetDevIdno(), "D11");  // the first record of an id stays
    // A member naming another group than the one it is added to is refused.
    Peer::Base(1)->AddMember(Member(2, 13, "D13"));
    EXPECT_EQ(MemberIds(1), (std::vector<int>{11, 12}));

    // Appending a group that already exists replaces it whole: group 2 takes the new name and
    // loses member 21, keeping just 22. Group 1 is not named in the call and stays as it was.
    Append({Group(2, "B2"), Group(3, "C")}, {Member(2, 22, "D22"), Member(3, 31, "D31")});
    EXPECT_EQ(GroupIds(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(mgr->GetPttGroupName(2), u"B2");
    EXPECT_EQ(MemberIds(2), (std::vector<int>{22}));
    EXPECT_EQ(mgr->FindMemberIDFromDevIDNO("D21"), 0);  // the index emptied too
    EXPECT_EQ(MemberIds(1), (std::vector<int>{11, 12}));

    // Init replaces the full set, so empty arrays leave no group behind.
    Init({}, {});
    EXPECT_TRUE(GroupIds().empty());
}

TEST_F(Dispatch, ChangeDefaultGroupTouchesTheNamedCopy) {
    Init({Group(1, "A"), Group(2, "B")}, {Member(1, 7, "D7", "", 1), Member(2, 7, "D7", "", 0)});
    _tagVornPttGroupInfo info;
    ASSERT_EQ(mgr->FindDefaultGroupInfo(7, info), 1);
    EXPECT_EQ(info.GetGroupId(), 1);
    // The call returns 0 here although the mark is changed, so the result can't be read as a
    // failure; the marks are checked instead.
    EXPECT_EQ(mgr->ChangeDefaultGroup(7, 2, 5), 0);
    EXPECT_EQ(Mark(2, 7), 5);
    EXPECT_EQ(Mark(1, 7), 1);
    EXPECT_EQ(mgr->ChangeDefaultGroup(7, 1, 0), 0);
    EXPECT_EQ(Mark(1, 7), 0);
    // Group 1 now has mark 0, so the search moves on to group 2. Its mark is 5, which shows that a
    // default need not be marked with exactly 1.
    ASSERT_EQ(mgr->FindDefaultGroupInfo(7, info), 1);
    EXPECT_EQ(info.GetGroupId(), 2);
    EXPECT_EQ(mgr->ChangeDefaultGroup(7, 2, 0), 0);
    EXPECT_EQ(mgr->FindDefaultGroupInfo(7, info), 0);
    _tagVornPttGroupMember m;
    // This search ignores marks: both copies are at 0, and the one in group 1 is still returned.
    ASSERT_EQ(mgr->FindExistMember(7, m), 1);
    EXPECT_EQ(m.GetGroupId(), 1);
    EXPECT_EQ(mgr->FindExistMember(8, m), 0);
}

TEST_F(Dispatch, EmptyArraysLeaveTheOutPointer) {
    // The address 0x1 is only compared, never followed or released. Finding it unchanged proves
    // that an empty result does not write the out pointer, so callers must set it to null
    // themselves if they release it regardless.
    _tagVornPttGroupInfo* infos = reinterpret_cast<_tagVornPttGroupInfo*>(0x1);
    _tagVornPttGroupMember* members = reinterpret_cast<_tagVornPttGroupMember*>(0x1);
    CVehicleBase** vehicles = reinterpret_cast<CVehicleBase**>(0x1);
    int count = -1;
    mgr->GetAllGroupInfo(&infos, count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(infos, reinterpret_cast<_tagVornPttGroupInfo*>(0x1));
    Init({Group(1, "A")}, {});
    count = -1;
    mgr->GetAllGroupMember(1, &members, count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(members, reinterpret_cast<_tagVornPttGroupMember*>(0x1));
    count = -1;
    // An unknown group gives a count of 0, the same as a group without members.
    mgr->GetAllGroupMember(5, &members, count);
    EXPECT_EQ(count, 0);
    count = -1;
    mgr->GetGroupAllVehicle(1, &vehicles, count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(vehicles, reinterpret_cast<CVehicleBase**>(0x1));
    // A count without an out pointer.
    mgr->GetAllGroupInfo(nullptr, count);
    EXPECT_EQ(count, 1);
}

// --- over a registry fleet --------------------------------------------------

// Vehicles 10 (device "pv10", online) and 20 (device "pv20", offline, type
// 10), plus lone devices are absent: a member whose IDNO the registry does
// not know has neither.
class DispatchFleet : public Dispatch {
protected:
    void SetUp() override {
        Dispatch::SetUp();
        DevSpec d10{"pv10"}, d20{"pv20"}, d30{"pv30"};
        d10.id = 110;
        d10.online = 1;
        d20.id = 120;
        d20.type = 10;
        d30.id = 130;
        d30.online = 1;
        // The devices are copied into the list here, so ids, types and online flags have to be set
        // before this call. SetVehicle comes after it, because it looks the vehicle up in the
        // registry.
        HandOver({{10, "V10", 1, {d10}, u"Van10"}, {20, "V20", 1, {d20}, u"Van20"}, {30, "V30", 1, {d30}}},
                 {{1, u"North"}});
        SetVehicle("pv10", u"Pat", 7);
    }
    static void SetVehicle(const char* devIdno, const char16_t* people, int iconType) {
        CVehicleFunc v = CVehicleBaseMgr::GetInstance()->FindVehicleFromDev(devIdno);
        // A failed ASSERT leaves only this helper, not the calling test, and needs a function
        // returning void.
        ASSERT_TRUE(v.IsValid());
        // Works on a copy of the whole record and writes it back, so the fields not set here keep
        // their values.
        _tagGPSDevInfoClient info = *v.GetDevInfoClient();
        info.strPeopleName = people;
        info.cIconType = static_cast<uint8_t>(iconType);
        v.SetDevInfoClient(&info);
    }
};

TEST_F(DispatchFleet, MemberNamesVehiclesAndDevices) {
    const _tagVornPttGroupMember m10 = Member(1, 1, "pv10", "Own10"), m20 = Member(1, 2, "pv20", "Own20"),
                                 lone = Member(1, 3, "nobody", "Lone");
    Init({Group(1, "A"), Group(2, "B")}, {m10, m20, lone, Member(2, 4, "pv10")});
    EXPECT_EQ(mgr->GetPttMemberName(1, 1), u"Pat");     // the vehicle's people name
    // With one argument the member id is searched across the groups; with two, only in the group
    // named first.
    EXPECT_EQ(mgr->GetPttMemberName(2), u"Own20");      // no people name: the member's
    EXPECT_EQ(mgr->GetPttMemberName(&lone), u"Lone");
    EXPECT_EQ(mgr->GetPttMemberName(1, 9), u"");
    EXPECT_EQ(mgr->GetPttMemberName(static_cast<const _tagVornPttGroupMember*>(nullptr)), u"");

    EXPECT_EQ(mgr->GetVehicle(1, 1).GetID(), 10);
    EXPECT_EQ(mgr->GetVehicle(2).GetID(), 20);
    EXPECT_EQ(mgr->GetVehicle(&m10).GetID(), 10);
    EXPECT_EQ(mgr->GetVehicle(m20).GetID(), 20);
    EXPECT_FALSE(mgr->GetVehicle(lone).IsValid());
    EXPECT_FALSE(mgr->GetVehicle(1, 9).IsValid());
    // Member 4 of group 2 has the same IDNO as member 1 of group 1, so both lead to device 110.
    EXPECT_EQ(mgr->GetDevice(2, 4).GetID(), 110);
    EXPECT_EQ(mgr->GetDevice(2).GetID(), 120);
    EXPECT_FALSE(mgr->GetDevice(lone).IsValid());

    // Follows the device and not the member: pv20 was set up with type 10, pv10 was not, and the
    // lone member has no device at all.
    EXPECT_EQ(mgr->IsSupportDispatchOper(1, 2), 1);
    EXPECT_EQ(mgr->IsSupportDispatchOper(1), 0);
    EXPECT_EQ(mgr->IsSupportDispatchOper(&m20), 1);
    EXPECT_EQ(mgr->IsSupportDispatchOper(lone), 0);

    CVehicleBase** vehicles = nullptr;
    int count = 0;
    mgr->GetGroupAllVehicle(1, &vehicles, count);
    // Group 1 has three members, but the one whose IDNO matches no vehicle is left out, so the
    // array holds two entries and no null.
    ASSERT_EQ(count, 2);
    EXPECT_EQ(vehicles[0]->GetID(), 10);
    EXPECT_EQ(vehicles[1]->GetID(), 20);
    BRENLOW_Release(vehicles);
}

TEST_F(DispatchFleet, StatusAndIcon) {
    CMgrDevImg* images = CMgrDevImg::GetInstance();
    // A vehicle member: the vehicle's state and icon type.
    const _tagVornPttGroupMember car = Member(1, 1, "pv10", "", 0, 4), noCar = Member(1, 2, "nobody", "", 0, 4);
    CVehicleFunc v10 = CVehicleBaseMgr::GetInstance()->FindVehicleFromDev("pv10");
    const int state = images->GetVehiCurState(v10.GetData());  // online, no valid position
    EXPECT_EQ(state, 3);
    EXPECT_EQ(mgr->GetPttMemberImg(car), images->GetDispatchImg(12, state, 7));
    // Without a vehicle the kind stays 12, while state and icon type fall back to 0 and 3.
    EXPECT_EQ(mgr->GetPttMemberImg(noCar), images->GetDispatchImg(12, 0, 3));
    // The comparisons above prove something only if different arguments give different images, so
    // that is checked here and for the pairs below.
    EXPECT_NE(images->GetDispatchImg(12, state, 7), images->GetDispatchImg(12, 0, 3));
    // The kinds and states below give distinct images.
    EXPECT_NE(images->GetDispatchImg(14, 101, 3), images->GetDispatchImg(10, 101, 3));
    EXPECT_NE(images->GetDispatchImg(10, 101, 3), images->GetDispatchImg(11, 101, 3));
    EXPECT_NE(images->GetDispatchImg(11, 101, 3), images->GetDispatchImg(11, 102, 3));
    EXPECT_NE(images->GetDispatchImg(11, 100, 3), images->GetDispatchImg(11, 101, 3));

    // Other kinds: the login type picks the image kind, the status its state.
    const struct {
        int loginType;
        int kind;
    } logins[] = {{2, 14}, {3, 10}, {4, 14}, {0, 11}};
    const struct {
        int online;
        int mark;
        int status;
    } states[] = {{1, 1, 101}, {1, 0, 100}, {0, 1, 102}};
    // The member record holds just the IDNO, so login type and online flag set through this handle
    // reach the manager by its own lookup of pv30.
    CDevFunc dev = CVehicleBaseMgr::GetInstance()->FindDvsDeviceByIDNO("pv30");
    for (const auto& l : logins)
        for (const auto& st : states) {
            dev.SetLoginType(l.loginType);
            dev.SetOnline(st.online);
            // Being offline outranks the mark: online gives 101 with a mark and 100 without, but
            // offline gives 102 even with mark 1.
            const _tagVornPttGroupMember m = Member(1, 3, "pv30", "", st.mark, 1);
            EXPECT_EQ(mgr->GetPttMemberStatus(m), st.status) << l.loginType << " " << st.online << st.mark;
            EXPECT_EQ(mgr->GetPttMemberImg(m), images->GetDispatchImg(l.kind, st.status, 3))
                << l.loginType << " " << st.online << st.mark;
        }
    // No device: login type 0 and offline.
    const _tagVornPttGroupMember lone = Member(1, 4, "nobody", "", 1, 0);
    EXPECT_EQ(mgr->GetPttMemberStatus(lone), 102);
    EXPECT_EQ(mgr->GetPttMemberImg(lone), images->GetDispatchImg(11, 102, 3));
}

// One thread re-initialises and appends, another asks names, statuses and
// icons (taking the registry's locks after the manager's) for a bounded run.
TEST_F(DispatchFleet, WriterAndReadersDoNotDeadlock) {
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; i < 300; ++i) {
            // Each Init drops group 3 and the Append after it brings it back, so readers meet
            // groups that come and go.
            Init({Group(1, "A"), Group(2, "T", 2, 1)}, {Member(1, 1, "pv10", "x", 1, 4), Member(2, 2, "pv20")});
            Append({Group(3, "C")}, {Member(3, 3, "pv30", "", 0, 1)});
            // Makes group 4 from member 1 of group 1 and removes it at once, which adds creation
            // and deletion to the race and leaves no trace in the final ids.
            mgr->AddMemberToTempGroup(4, 1, 1);
            mgr->DeleteOneGroup(4);
        }
        // Ends the reading loop below. A deadlock would keep this from being reached, and the test
        // would hang instead of failing a check.
        stop = true;
    });
    int asked = 0;
    while (!stop) {
        _tagVornPttGroupMember m;
        for (int id = 1; id <= 3; ++id) {
            mgr->GetPttGroupName(id);
            // The member is copied into m, so the calls inside work on the reader's own record
            // even if the writer drops the group in between.
            if (mgr->FindExistMember(id, m)) {
                mgr->GetPttMemberStatus(m);
                mgr->GetPttMemberImg(m);
                mgr->GetPttMemberName(m);
            }
        }
        // Reset in every round: an empty group leaves the pointer untouched, and a value from the
        // last round would be released twice.
        _tagVornPttGroupMember* members = nullptr;
        int count = 0;
        mgr->GetAllGroupMember(1, &members, count);
        BRENLOW_Release(members);
        ++asked;
    }
    writer.join();
    EXPECT_GT(asked, 0);
    // Read after the join, so the last round is complete: 1 and 2 from Init, 3 from Append, and
    // the temporary 4 deleted.
    EXPECT_EQ(GroupIds(), (std::vector<int>{1, 2, 3}));
}

}  // namespace
