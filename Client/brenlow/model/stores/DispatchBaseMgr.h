// The push-to-talk (dispatch) talk groups the server hands the host: each
// group's record and its members, a member being a device known by its IDNO.
// The host fills the manager with the downloaded arrays, edits temporary
// groups and asks for names, icons, online states, a member's vehicle or
// device, and the texts of dispatch error codes and event types.
//
// Every method holds the manager lock (re-entrant); a group's member maps are
// used under the group's own lock, taken after the manager's; registry
// lookups take the registry's locks after both. Records are copied in and
// out; the arrays handed out are built after the lock is left and freed by
// the caller with BRENLOW_Release.
#pragma once
#include <map>
#include <string>

#include "Client/brenlow/brenlow_api.h"
#include "Client/brenlow/model/objects/DevFunc.h"
#include "Client/brenlow/model/objects/VehicleFunc.h"
#include "Client/brenlow/model/stores/PttRecords.h"
#include "base/MutexLock.h"
#include "base/StaticObject.h"
#include "platform/export.h"
#include "platform/cstring.h"

class CVehicleBase;

// One group: its record, and its members by id with an exact IDNO index.
// Only the manager makes and deletes groups.
class FLEET_HIDDEN CDispatchBase {
public:
    CDispatchBase(int groupId, const _tagVornPttGroupInfo& info) : m_id(groupId), m_info(info) {}
    CDispatchBase(const CDispatchBase&) = delete;
    CDispatchBase& operator=(const CDispatchBase&) = delete;

    int GetId() const { return m_id; }
    _tagVornPttGroupInfo& Info() { return m_info; }
    // Ignored when the member names another group; an id or IDNO already
    // present keeps what it has.
    void AddMember(const _tagVornPttGroupMember& member);
    void RemoveMember(int memberId, const std::string& idno);
    void ClearMembers();
    // Under the group's lock.
    bool CopyMember(int memberId, _tagVornPttGroupMember& out);
    // The member id of the IDNO: exact, then its lower-case form.
    bool FindMemberId(const char* idno, int& memberId);
    bool HoldsMember(int memberId);
    // Valid only while the manager lock is held.
    _tagVornPttGroupMember* MemberPtr(int memberId);
    std::map<int, _tagVornPttGroupMember> CopyMembers();
    CMutexLock& Lock() { return m_lock; }

private:
    const int m_id;
    _tagVornPttGroupInfo m_info;
    CMutexLock m_lock;
    std::map<int, _tagVornPttGroupMember> m_members;
    std::map<std::string, int> m_memberIdByIdno;
};

class BRENLOW_API CDispatchBaseMgr : public CStaticObject<CDispatchBaseMgr> {
public:
    CDispatchBaseMgr();
    virtual ~CDispatchBaseMgr();
    CDispatchBaseMgr(const CDispatchBaseMgr&) = delete;
    CDispatchBaseMgr& operator=(const CDispatchBaseMgr&) = delete;

    // Replaces every group: the first record of a group id counts, then each
    // member joins the group of its group id when there is one.
    void InitGroupInfo(_tagVornPttGroupInfo* groups, int groupCount, _tagVornPttGroupMember* members,
                       int memberCount);
    // Merges: a re-sent group gets the new record and loses its members
    // before the members are added.
    void AppendGroupInfo(_tagVornPttGroupInfo* groups, int groupCount, _tagVornPttGroupMember* members,
                         int memberCount);
    void ReleaseAllGroup();
    // 1, or 0 for an unknown group.
    int DeleteOneGroup(int groupId);
    // 1 when the group is made; 0 (left alone) when the id exists.
    int CreateTempGroup(int groupId, const _tagVornPttGroupInfo& info);
    // Makes a missing target group ("add_name"), then copies the member of
    // the source group into it as its current group; 1 when the source
    // member exists.
    int AddMemberToTempGroup(int groupId, int fromGroupId, int memberId);
    int DelMemberToTempGroup(int groupId, int fromGroupId, int memberId);
    // 0 for an unknown group; else 1, and with apply the name is cut to 63
    // bytes.
    int ChangeGroupName(int groupId, const char* name, int apply);
    // The member's copy in the group gets the mark (0 clears it); returns 0.
    int ChangeDefaultGroup(int memberId, int groupId, int mark);

    // Copies; 1 found, 0 not. Searches over groups go in ascending group id.
    int FindGroupInfo(int groupId, _tagVornPttGroupInfo& info);
    int FindDefaultGroupInfo(int memberId, _tagVornPttGroupInfo& info);
    int FindGroupMember(int groupId, int memberId, _tagVornPttGroupMember& member);
    int FindExistMember(int memberId, _tagVornPttGroupMember& member);
    // 0 when no group knows the IDNO.
    int FindMemberIDFromDevIDNO(const char* idno);
    int FindMemberInfoFromDevIDNO(const char* idno, _tagVornPttGroupMember& member);
    int SearchMemberExistByOtherGroup(int memberId, int groupId);

    // count is always written; *out gets a new array only for a positive
    // count and a non-null out.
    void GetAllGroupInfo(_tagVornPttGroupInfo** out, int& count);
    void GetAllGroupMember(int groupId, _tagVornPttGroupMember** out, int& count);
    // The members' vehicles (no reference taken: valid until the registry's
    // next hand-over).
    void GetGroupAllVehicle(int groupId, CVehicleBase*** out, int& count);

    // -2 gives the all-groups text; a temporary group names its creator.
    CString GetPttGroupName(int groupId);
    CString GetPttGroupName(const _tagVornPttGroupInfo* info);
    CString GetPttGroupName(const _tagVornPttGroupInfo& info);
    // The people name of the member's vehicle, else the member's own name.
    CString GetPttMemberName(int groupId, int memberId);
    CString GetPttMemberName(int memberId);
    CString GetPttMemberName(const _tagVornPttGroupMember* member);
    CString GetPttMemberName(const _tagVornPttGroupMember& member);
    CVehicleFunc GetVehicle(int groupId, int memberId);
    CVehicleFunc GetVehicle(int memberId);
    CVehicleFunc GetVehicle(const _tagVornPttGroupMember* member);
    CVehicleFunc GetVehicle(const _tagVornPttGroupMember& member);
    CDevFunc GetDevice(int groupId, int memberId);
    CDevFunc GetDevice(int memberId);
    CDevFunc GetDevice(const _tagVornPttGroupMember* member);
    CDevFunc GetDevice(const _tagVornPttGroupMember& member);
    int IsSupportDispatchOper(int groupId, int memberId);
    int IsSupportDispatchOper(int memberId);
    int IsSupportDispatchOper(const _tagVornPttGroupMember* member);
    int IsSupportDispatchOper(const _tagVornPttGroupMember& member);

    // 100 online elsewhere, 101 online in its current group, 102 unknown or
    // offline.
    int GetPttMemberStatus(const _tagVornPttGroupMember& member);
    // Index into the dispatch image list.
    int GetPttMemberImg(const _tagVornPttGroupMember& member);

    CString GetErrorString(int code);
    // Empty for a type outside the table.
    CString GetEventTypeStr(int type);

protected:
    // Valid only under the manager lock.
    CDispatchBase* FindGroupBase(int groupId);
    _tagVornPttGroupMember* FindGroupMember(int groupId, int memberId);

private:
    struct FLEET_HIDDEN Private {
        CMutexLock lock;
        std::map<int, CDispatchBase*> groups;
    };
    FLEET_HIDDEN void MergeLocked(_tagVornPttGroupInfo* groups, int groupCount, _tagVornPttGroupMember* members,
                                  int memberCount, bool replace);
    FLEET_HIDDEN CDispatchBase* AddGroupLocked(int groupId, const _tagVornPttGroupInfo& info);
    Private* m_private;
};

STATIC_OBJECT_DECLARE(BRENLOW_API, CDispatchBaseMgr);
