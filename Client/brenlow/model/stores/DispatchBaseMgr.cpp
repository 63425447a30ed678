/*
 * Holds the push-to-talk groups and their members, and turns members into names, vehicles,
 * devices, statuses and icons. The manager owns the groups by id; a group keeps its own copies of
 * member records plus an index from device IDNO to member id, so one member can stand in several
 * groups with different marks. Calls that name a member by ids copy its record first and go on
 * with the record form. Locks nest manager first, group second, and nested calls take them again
 * on the same thread, so both must be re-entrant.
 */
#include "Client/brenlow/model/stores/DispatchBaseMgr.h"

#include <cstring>
#include <vector>

#include "Client/brenlow/config/HostCallbackTable.h"
#include "Client/brenlow/model/objects/VehicleBase.h"
#include "Client/brenlow/model/registry/VehicleBaseMgr.h"
#include "Client/brenlow/model/status/MgrDevImg.h"
#include "base/Language.h"
#include "platform/string.h"

namespace {

CString Text(int id) { return GetLanguageInstance()->GetString(id); }

CString FromUtf8(const std::string& bytes) { return CString(Utf8ToUtf16(bytes)); }

// Dispatch error codes and their language ids.
struct ErrorText {
    int code;
    int textId;
};
constexpr ErrorText kErrorTexts[] = {
    {0, 10360},     {200, 10360},   {217, 10378},   {10000, 67223}, {10001, 10401}, {10002, 10402},
    {10003, 10403}, {10004, 10400}, {10005, 21002}, {10006, 10081},
};
// 201 to 216 run on from 10361.
constexpr int kErrorRunFirst = 201, kErrorRunLast = 216, kErrorRunText = 10361;

// Dispatch event types: a language id, or (for the message forms) the type
// whose text gets "(Msg)" after it.
struct EventText {
    int type;
    int textId;
    int msgOf;
};
// A row uses either textId or msgOf, and the other is 0. Each type named in msgOf has a text of
// its own, so GetEventTypeStr calls itself once at most: 122 leads to 110, whose text is 10204.
constexpr EventText kEventTexts[] = {
    {100, 10218, 0}, {101, 10219, 0}, {102, 10326, 0}, {103, 10327, 0}, {110, 10204, 0}, {111, 10205, 0},
    {112, 10208, 0}, {113, 10209, 0}, {114, 10206, 0}, {115, 10207, 0}, {116, 10210, 0}, {118, 10340, 0},
    {119, 10341, 0}, {120, 10342, 0}, {121, 10343, 0}, {122, 0, 110},    {123, 0, 111},    {124, 0, 114},
    {125, 0, 115},   {126, 10220, 0}, {127, 10223, 0}, {128, 10224, 0}, {129, 10230, 0}, {130, 10231, 0},
    {131, 10234, 0}, {132, 10239, 0}, {133, 10235, 0}, {134, 10236, 0}, {135, 31016, 0}, {136, 31017, 0},
};

const EventText* FindEvent(int type) {
    for (const EventText& e : kEventTexts)
        if (e.type == type) return &e;
    return nullptr;
}

constexpr int kAllGroupsId = -2;
constexpr int kAllGroupsText = 10344, kTempGroupText = 10345;
// 101 has no name here: GetPttMemberStatus forms it as kStatusOnline + 1 for an online member
// whose mark is set.
constexpr int kStatusOnline = 100, kStatusOffline = 102;
constexpr int kDevIntOnline = 15, kDevIntDispatch = 79, kDevIntLoginType = 111, kVehIntIconType = 5;

// Every device lookup goes through the member's IDNO as a terminated text.
CVehicleFunc VehicleOf(const _tagVornPttGroupMember& member) {
    return CVehicleBaseMgr::GetInstance()->FindVehicleFromDev(member.GetDevIdno().c_str());
}
CDevFunc DeviceOf(const _tagVornPttGroupMember& member) {
    return CVehicleBaseMgr::GetInstance()->FindDvsDeviceByIDNO(member.GetDevIdno().c_str());
}

// Gives the caller a newly allocated array of copies, which the caller then owns. A null out asks
// for the count alone. An empty list or a failed allocation gives count 0 and leaves *out as it
// was, so callers must check the count before reading it.
template <class T>
void HandOut(const std::vector<T>& items, T** out, int& count) {
    count = static_cast<int>(items.size());
    if (count <= 0 || out == nullptr) return;
    T* array = BrenlowAllocArray<T>(items.size());
    if (array == nullptr) {
        count = 0;
        return;
    }
    for (size_t i = 0; i < items.size(); ++i) array[i] = items[i];
    *out = array;
}

std::string LowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The other ways to name a member (group and member id, member id in the
// first group holding it, a record pointer) end in the record form; an
// unknown member gives the empty value.
template <class R>
using ByRecord = R (CDispatchBaseMgr::*)(const _tagVornPttGroupMember&);

// The type of get also picks the overload: &CDispatchBaseMgr::GetVehicle resolves to the version
// that takes a record reference. The member is a copy made under the lock, so get works on that
// snapshot even if the group changes meanwhile.
template <class R>
R InGroup(CDispatchBaseMgr* mgr, int groupId, int memberId, ByRecord<R> get) {
    _tagVornPttGroupMember member;
    return mgr->FindGroupMember(groupId, memberId, member) ? (mgr->*get)(member) : R();
}
template <class R>
R InAnyGroup(CDispatchBaseMgr* mgr, int memberId, ByRecord<R> get) {
    _tagVornPttGroupMember member;
    return mgr->FindExistMember(memberId, member) ? (mgr->*get)(member) : R();
}
template <class R>
R Given(CDispatchBaseMgr* mgr, const _tagVornPttGroupMember* member, ByRecord<R> get) {
    return member ? (mgr->*get)(*member) : R();
}

}  // namespace

// --- one group --------------------------------------------------------------

void CDispatchBase::AddMember(const _tagVornPttGroupMember& member) {
    if (member.GetGroupId() != m_id) return;
    CAutoLock lock(&m_lock);
    // emplace keeps what is there: a second record with the same member id, or a second member
    // with the same IDNO, does not displace the first.
    m_members.emplace(member.GetMemberId(), member);
    m_memberIdByIdno.emplace(member.GetDevIdno(), member.GetMemberId());
}

// The two maps are erased by separate keys, so the caller must pass the IDNO stored with this
// member; another one would leave its index entry behind.
void CDispatchBase::RemoveMember(int memberId, const std::string& idno) {
    CAutoLock lock(&m_lock);
    m_members.erase(memberId);
    m_memberIdByIdno.erase(idno);
}

void CDispatchBase::ClearMembers() {
    CAutoLock lock(&m_lock);
    m_members.clear();
    m_memberIdByIdno.clear();
}

bool CDispatchBase::CopyMember(int memberId, _tagVornPttGroupMember& out) {
    CAutoLock lock(&m_lock);
    auto it = m_members.find(memberId);
    if (it == m_members.end()) return false;
    out = it->second;
    return true;
}

// Tries the IDNO as given, then in lower case: "AB1" finds "AB1" or else "ab1", while "ab1" does
// not find "AB1". idno must not be null, which both callers in the manager check.
bool CDispatchBase::FindMemberId(const char* idno, int& memberId) {
    CAutoLock lock(&m_lock);
    const std::string exact(idno);
    auto it = m_memberIdByIdno.find(exact);
    if (it == m_memberIdByIdno.end()) {
        const std::string lower = LowerAscii(exact);
        if (lower != exact) it = m_memberIdByIdno.find(lower);
    }
    if (it == m_memberIdByIdno.end()) return false;
    memberId = it->second;
    return true;
}

bool CDispatchBase::HoldsMember(int memberId) {
    CAutoLock lock(&m_lock);
    return m_members.count(memberId) != 0;
}

// The pointer leads into the map and stays valid until this member is erased. The lock is released
// on return, so a caller that writes through it must hold Lock() around both the call and the
// write, as ChangeDefaultGroup does.
_tagVornPttGroupMember* CDispatchBase::MemberPtr(int memberId) {
    CAutoLock lock(&m_lock);
    auto it = m_members.find(memberId);
    return it == m_members.end() ? nullptr : &it->second;
}

std::map<int, _tagVornPttGroupMember> CDispatchBase::CopyMembers() {
    CAutoLock lock(&m_lock);
    return m_members;
}

// --- the manager ------------------------------------------------------------

CDispatchBaseMgr::CDispatchBaseMgr() : m_private(new Private) {}

CDispatchBaseMgr::~CDispatchBaseMgr() {
    // Comes before the delete because ReleaseAllGroup uses the lock and the map inside m_private.
    ReleaseAllGroup();
    delete m_private;
}

// The caller holds the manager lock. The slot goes in with null first, so a group is built only
// for a new id; for a known id the existing group is returned and info is ignored.
CDispatchBase* CDispatchBaseMgr::AddGroupLocked(int groupId, const _tagVornPttGroupInfo& info) {
    auto [it, added] = m_private->groups.emplace(groupId, nullptr);
    if (added) it->second = new CDispatchBase(groupId, info);
    return it->second;
}

// The caller holds the manager lock. Groups go first because a member whose group is unknown by
// then is dropped. With replace, a listed group that exists takes the new info and loses its old
// members before the new ones arrive; without it, the first info for an id stays. An existing
// group that is not listed keeps its members and can still gain more. Null arrays are skipped.
void CDispatchBaseMgr::MergeLocked(_tagVornPttGroupInfo* groups, int groupCount, _tagVornPttGroupMember* members,
                                   int memberCount, bool replace) {
    if (groups)
        for (int i = 0; i < groupCount; ++i) {
            const int id = groups[i].GetGroupId();
            CDispatchBase* group = FindGroupBase(id);
            if (!group) {
                AddGroupLocked(id, groups[i]);
            } else if (replace) {
                group->Info() = groups[i];
                group->ClearMembers();
            }
        }
    if (members)
        for (int i = 0; i < memberCount; ++i)
            if (CDispatchBase* group = FindGroupBase(members[i].GetGroupId())) group->AddMember(members[i]);
}

void CDispatchBaseMgr::InitGroupInfo(_tagVornPttGroupInfo* groups, int groupCount, _tagVornPttGroupMember* members,
                                     int memberCount) {
    // Held across both steps, so no other thread taking this lock finds the old groups gone and
    // the new ones not yet there.
    CAutoLock lock(&m_private->lock);
    ReleaseAllGroup();
    MergeLocked(groups, groupCount, members, memberCount, false);
}

void CDispatchBaseMgr::AppendGroupInfo(_tagVornPttGroupInfo* groups, int groupCount, _tagVornPttGroupMember* members,
                                       int memberCount) {
    CAutoLock lock(&m_private->lock);
    MergeLocked(groups, groupCount, members, memberCount, true);
}

void CDispatchBaseMgr::ReleaseAllGroup() {
    CAutoLock lock(&m_private->lock);
    for (auto& kv : m_private->groups) delete kv.second;
    m_private->groups.clear();
}

int CDispatchBaseMgr::DeleteOneGroup(int groupId) {
    CAutoLock lock(&m_private->lock);
    auto it = m_private->groups.find(groupId);
    if (it == m_private->groups.end()) return 0;
    // Pointers that FindGroupBase or the two-argument FindGroupMember gave out for this group end
    // here.
    delete it->second;
    m_private->groups.erase(it);
    return 1;
}

int CDispatchBaseMgr::CreateTempGroup(int groupId, const _tagVornPttGroupInfo& info) {
    CAutoLock lock(&m_private->lock);
    if (FindGroupBase(groupId)) return 0;
    AddGroupLocked(groupId, info);
    return 1;
}

int CDispatchBaseMgr::AddMemberToTempGroup(int groupId, int fromGroupId, int memberId) {
    CAutoLock lock(&m_private->lock);
    CDispatchBase* target = FindGroupBase(groupId);
    if (!target) {
        _tagVornPttGroupInfo info;
        std::memset(&info, 0, sizeof info);
        info.SetGroupId(groupId);
        info.SetName("add_name");
        target = AddGroupLocked(groupId, info);
    }
    CDispatchBase* source = FindGroupBase(fromGroupId);
    _tagVornPttGroupMember member;
    if (!source || !source->CopyMember(memberId, member)) return 0;
    // The id must change before AddMember, which turns down records of another group. The mark
    // makes FindDefaultGroupInfo accept this group for the member, and makes this copy's online
    // status 101 instead of 100. If the target already holds the member, its old record stays and
    // the result is still 1.
    member.SetGroupId(groupId);
    member.SetMark(1);
    target->AddMember(member);
    return 1;
}

int CDispatchBaseMgr::DelMemberToTempGroup(int groupId, int fromGroupId, int memberId) {
    CAutoLock lock(&m_private->lock);
    CDispatchBase* target = FindGroupBase(groupId);
    CDispatchBase* source = FindGroupBase(fromGroupId);
    _tagVornPttGroupMember member;
    // The source group supplies the member's IDNO, the second key RemoveMember needs. The result
    // is 1 even when the target did not hold the member.
    if (!target || !source || !source->CopyMember(memberId, member)) return 0;
    target->RemoveMember(memberId, member.GetDevIdno());
    return 1;
}

int CDispatchBaseMgr::ChangeGroupName(int groupId, const char* name, int apply) {
    CAutoLock lock(&m_private->lock);
    CDispatchBase* group = FindGroupBase(groupId);
    if (!group) return 0;
    // With apply 0 the call only tests that the group exists, and name is not used.
    if (apply) group->Info().SetName(name);
    return 1;
}

int CDispatchBaseMgr::ChangeDefaultGroup(int memberId, int groupId, int mark) {
    CAutoLock lock(&m_private->lock);
    // Only the named group's copy changes: the member's other copies keep
    // their marks.
    if (CDispatchBase* group = FindGroupBase(groupId)) {
        // Covers both lookup and write, so CopyMember and CopyMembers, which take the same lock,
        // cannot read the record while its mark changes.
        CAutoLock groupLock(&group->Lock());
        if (_tagVornPttGroupMember* copy = group->MemberPtr(memberId)) copy->SetMark(mark);
    }
    return 0;
}

// The manager keeps ownership, and the group lives until it is deleted or all groups are released.
// Methods here hold the manager lock for as long as they use the pointer.
CDispatchBase* CDispatchBaseMgr::FindGroupBase(int groupId) {
    CAutoLock lock(&m_private->lock);
    auto it = m_private->groups.find(groupId);
    return it == m_private->groups.end() ? nullptr : it->second;
}

_tagVornPttGroupMember* CDispatchBaseMgr::FindGroupMember(int groupId, int memberId) {
    CAutoLock lock(&m_private->lock);
    CDispatchBase* group = FindGroupBase(groupId);
    return group ? group->MemberPtr(memberId) : nullptr;
}

int CDispatchBaseMgr::FindGroupInfo(int groupId, _tagVornPttGroupInfo& info) {
    CAutoLock lock(&m_private->lock);
    CDispatchBase* group = FindGroupBase(groupId);
    if (!group) return 0;
    // Info() is guarded by the manager lock, here as in MergeLocked and ChangeGroupName; the
    // group's own lock covers only its members.
    info = group->Info();
    return 1;
}

int CDispatchBaseMgr::FindDefaultGroupInfo(int memberId, _tagVornPttGroupInfo& info) {
    CAutoLock lock(&m_private->lock);
    for (auto& kv : m_private->groups) {
        // The mark is read from each group's own copy: a member with mark 0 in group 5 and mark 1
        // in group 8 gets the info of group 8.
        _tagVornPttGroupMember member;
        if (kv.second->CopyMember(memberId, member) && member.GetMark() != 0) {
            info = kv.second->Info();
            return 1;
        }
    }
    return 0;
}

int CDispatchBaseMgr::FindGroupMember(int groupId, int memberId, _tagVornPttGroupMember& member) {
    CAutoLock lock(&m_private->lock);
    CDispatchBase* group = FindGroupBase(groupId);
    return group && group->CopyMember(memberId, member) ? 1 : 0;
}

int CDispatchBaseMgr::FindExistMember(int memberId, _tagVornPttGroupMember& member) {
    CAutoLock lock(&m_private->lock);
    for (auto& kv : m_private->groups)
        if (kv.second->CopyMember(memberId, member)) return 1;
    return 0;
}

int CDispatchBaseMgr::FindMemberIDFromDevIDNO(const char* idno) {
    if (!idno) return 0;
    CAutoLock lock(&m_private->lock);
    for (auto& kv : m_private->groups) {
        int memberId = 0;
        if (kv.second->FindMemberId(idno, memberId)) return memberId;
    }
    return 0;
}

int CDispatchBaseMgr::FindMemberInfoFromDevIDNO(const char* idno, _tagVornPttGroupMember& member) {
    if (!idno) return 0;
    CAutoLock lock(&m_private->lock);
    for (auto& kv : m_private->groups) {
        int memberId = 0;
        if (kv.second->FindMemberId(idno, memberId)) return kv.second->CopyMember(memberId, member) ? 1 : 0;
    }
    return 0;
}

int CDispatchBaseMgr::SearchMemberExistByOtherGroup(int memberId, int groupId) {
    CAutoLock lock(&m_private->lock);
    for (auto& kv : m_private->groups)
        if (kv.first != groupId && kv.second->HoldsMember(memberId)) return 1;
    return 0;
}

void CDispatchBaseMgr::GetAllGroupInfo(_tagVornPttGroupInfo** out, int& count) {
    // Copies are gathered under the lock and handed out after its release, so allocating the
    // caller's array does not hold up other threads.
    std::vector<_tagVornPttGroupInfo> infos;
    {
        CAutoLock lock(&m_private->lock);
        infos.reserve(m_private->groups.size());
        for (auto& kv : m_private->groups) infos.push_back(kv.second->Info());
    }
    HandOut(infos, out, count);
}

void CDispatchBaseMgr::GetAllGroupMember(int groupId, _tagVornPttGroupMember** out, int& count) {
    std::vector<_tagVornPttGroupMember> members;
    {
        CAutoLock lock(&m_private->lock);
        if (CDispatchBase* group = FindGroupBase(groupId))
            for (auto& kv : group->CopyMembers()) members.push_back(kv.second);
    }
    HandOut(members, out, count);
}

void CDispatchBaseMgr::GetGroupAllVehicle(int groupId, CVehicleBase*** out, int& count) {
    std::vector<CVehicleBase*> vehicles;
    {
        CAutoLock lock(&m_private->lock);
        // Members without a vehicle are left out, so the count can be below the number of members;
        // two members that lead to the same vehicle list it twice.
        if (CDispatchBase* group = FindGroupBase(groupId))
            for (auto& kv : group->CopyMembers())
                if (CVehicleBase* v = VehicleOf(kv.second).GetData()) vehicles.push_back(v);
    }
    HandOut(vehicles, out, count);
}

// --- names ------------------------------------------------------------------

CString CDispatchBaseMgr::GetPttGroupName(int groupId) {
    if (groupId == kAllGroupsId) return Text(kAllGroupsText);
    CAutoLock lock(&m_private->lock);
    CDispatchBase* group = FindGroupBase(groupId);
    return group ? GetPttGroupName(group->Info()) : CString();
}

CString CDispatchBaseMgr::GetPttGroupName(const _tagVornPttGroupInfo* info) {
    return info ? GetPttGroupName(*info) : CString();
}

CString CDispatchBaseMgr::GetPttGroupName(const _tagVornPttGroupInfo& info) {
    // A temporary group is not shown under its stored name. If the two fixed texts are A and B and
    // the creator is C, the result is "A(B:C)"; a creator found in no group leaves the part after
    // the colon empty.
    if (info.GetKind() != _tagVornPttGroupInfo::kKindTemporary) return FromUtf8(info.GetNameBytes());
    CAutoLock lock(&m_private->lock);
    const CString creator = GetPttMemberName(info.GetCreatorId());
    CString name;
    name.Format(u"%s(%s:%s)", Text(kAllGroupsText).GetString(), Text(kTempGroupText).GetString(),
                creator.GetString());
    return name;
}

CString CDispatchBaseMgr::GetPttMemberName(int groupId, int memberId) {
    return InGroup(this, groupId, memberId, &CDispatchBaseMgr::GetPttMemberName);
}
CString CDispatchBaseMgr::GetPttMemberName(int memberId) {
    return InAnyGroup(this, memberId, &CDispatchBaseMgr::GetPttMemberName);
}
CString CDispatchBaseMgr::GetPttMemberName(const _tagVornPttGroupMember* member) {
    return Given(this, member, &CDispatchBaseMgr::GetPttMemberName);
}

CString CDispatchBaseMgr::GetPttMemberName(const _tagVornPttGroupMember& member) {
    CAutoLock lock(&m_private->lock);
    CString name;
    // The vehicle's people name comes first; the UTF-8 name in the member record serves when there
    // is no vehicle or that name is empty.
    if (CVehicleBase* v = VehicleOf(member).GetData()) name = v->GetPeopleName();
    if (name.IsEmpty()) name = FromUtf8(member.GetNameBytes());
    return name;
}

// --- a member's vehicle and device ------------------------------------------

CVehicleFunc CDispatchBaseMgr::GetVehicle(int groupId, int memberId) {
    return InGroup(this, groupId, memberId, &CDispatchBaseMgr::GetVehicle);
}
CVehicleFunc CDispatchBaseMgr::GetVehicle(int memberId) {
    return InAnyGroup(this, memberId, &CDispatchBaseMgr::GetVehicle);
}
CVehicleFunc CDispatchBaseMgr::GetVehicle(const _tagVornPttGroupMember* member) {
    return Given(this, member, &CDispatchBaseMgr::GetVehicle);
}

CVehicleFunc CDispatchBaseMgr::GetVehicle(const _tagVornPttGroupMember& member) {
    CAutoLock lock(&m_private->lock);
    return VehicleOf(member);
}

CDevFunc CDispatchBaseMgr::GetDevice(int groupId, int memberId) {
    return InGroup(this, groupId, memberId, &CDispatchBaseMgr::GetDevice);
}
CDevFunc CDispatchBaseMgr::GetDevice(int memberId) { return InAnyGroup(this, memberId, &CDispatchBaseMgr::GetDevice); }
CDevFunc CDispatchBaseMgr::GetDevice(const _tagVornPttGroupMember* member) {
    return Given(this, member, &CDispatchBaseMgr::GetDevice);
}

CDevFunc CDispatchBaseMgr::GetDevice(const _tagVornPttGroupMember& member) {
    CAutoLock lock(&m_private->lock);
    return DeviceOf(member);
}

int CDispatchBaseMgr::IsSupportDispatchOper(int groupId, int memberId) {
    return GetDevice(groupId, memberId).GetDevInt(kDevIntDispatch);
}
int CDispatchBaseMgr::IsSupportDispatchOper(int memberId) { return GetDevice(memberId).GetDevInt(kDevIntDispatch); }
int CDispatchBaseMgr::IsSupportDispatchOper(const _tagVornPttGroupMember* member) {
    return GetDevice(member).GetDevInt(kDevIntDispatch);
}
int CDispatchBaseMgr::IsSupportDispatchOper(const _tagVornPttGroupMember& member) {
    return GetDevice(member).GetDevInt(kDevIntDispatch);
}

// --- status and icon --------------------------------------------------------

int CDispatchBaseMgr::GetPttMemberStatus(const _tagVornPttGroupMember& member) {
    CDevFunc dev = GetDevice(member);
    // Gives 100 for online, 101 for online with the mark set, and 102 when there is no valid
    // device or it is not online.
    if (dev.IsValid() && dev.GetDevInt(kDevIntOnline)) return kStatusOnline + (member.GetMark() != 0 ? 1 : 0);
    return kStatusOffline;
}

// The meaning of the second argument to GetDispatchImg depends on the first: with 12 it is a
// vehicle state, with 10, 11 or 14 a member status from 100 to 102.
int CDispatchBaseMgr::GetPttMemberImg(const _tagVornPttGroupMember& member) {
    CAutoLock lock(&m_private->lock);
    CMgrDevImg* images = CMgrDevImg::GetInstance();
    if (member.GetKind() == _tagVornPttGroupMember::kKindVehicle) {
        CVehicleFunc vehicle = VehicleOf(member);
        if (!vehicle.IsValid()) return images->GetDispatchImg(12, 0, 3);
        // GetVehiCurState also stores the state in the vehicle, so asking for the icon updates it.
        return images->GetDispatchImg(12, images->GetVehiCurState(vehicle.GetData()),
                                      vehicle.GetDevInt(kVehIntIconType));
    }
    const int loginType = DeviceOf(member).GetDevInt(kDevIntLoginType);
    const int kind = (loginType == 2 || loginType == 4) ? 14 : loginType == 3 ? 10 : 11;
    return images->GetDispatchImg(kind, GetPttMemberStatus(member), 3);
}

// --- texts ------------------------------------------------------------------

CString CDispatchBaseMgr::GetErrorString(int code) {
    // The run is computed, not listed: 205 gives 10361 + 205 - 201 = 10365. A code in neither the
    // run nor the table comes back as its number, such as "ErrCode:218".
    if (code >= kErrorRunFirst && code <= kErrorRunLast) return Text(kErrorRunText + code - kErrorRunFirst);
    for (const ErrorText& e : kErrorTexts)
        if (e.code == code) return Text(e.textId);
    CString text;
    text.Format(u"ErrCode:%d", code);
    return text;
}

CString CDispatchBaseMgr::GetEventTypeStr(int type) {
    const EventText* e = FindEvent(type);
    // An unknown type gives an empty text, whereas an unknown error code still shows its number.
    if (!e) return CString();
    if (e->msgOf == 0) return Text(e->textId);
    CString text = GetEventTypeStr(e->msgOf);
    text += u"(Msg)";
    return text;
}
