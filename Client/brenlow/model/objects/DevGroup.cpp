/*
 * Stores one group's client record and offers it through null-tolerant exported functions. A
 * server record is converted first and then takes the same copying path as a client record, so
 * both fill the same fields. Construction and destruction keep a running count of live groups, and
 * a name can also be looked up by id through the registry.
 */
#include "Client/brenlow/model/objects/DevGroup.h"

#include "Client/brenlow/model/objects/ModelCounts.h"
#include "Client/brenlow/model/objects/RegistryLookup.h"

IMPLEMENT_DYNAMIC(CDevGroup);

// This is the only constructor, as copying is deleted, so each +1 here is matched by the -1 in the
// destructor.
CDevGroup::CDevGroup() { modelcounts::Add(modelcounts::kGroup, 1); }
CDevGroup::~CDevGroup() { modelcounts::Add(modelcounts::kGroup, -1); }

void CDevGroup::SetGroupInfo(const _tagGPSDEVGroup* info) {
    if (!info) return;
    _tagGPSDEVGroupClient client;
    ConvertGroupInfo(info, &client);
    SetGroupClientInfo(&client);
}

void CDevGroup::SetGroupClientInfo(const _tagGPSDEVGroupClient* info) {
    // A caller may hand back the pointer it got from GetGroupClientInfo; the record is then
    // already in place.
    if (!info || info == &m_info) return;
    // Copied field by field, so a field added to the record must be added here as well or it will
    // not be taken over.
    m_info.nID = info->nID;
    m_info.strName = info->strName;
    m_info.nParentID = info->nParentID;
    m_info.nLevel = info->nLevel;
}

int CDevGroup::IsGroupName(const WCHAR* name) const {
    // The null test has to come before the comparison. An empty name matches a group whose own
    // name is empty.
    return name && m_info.strName.CompareNoCase(name) == 0 ? 1 : 0;
}

_tagGPSDEVGroupClient* COMMONGROUP_GetGroupClientInfo(CDevGroup* group) {
    return group ? group->GetGroupClientInfo() : nullptr;
}
CString COMMONGROUP_GetGroupName(CDevGroup* group) { return group ? group->GetGroupName() : CString(); }
void COMMONGROUP_SetGroupInfo(CDevGroup* group, const _tagGPSDEVGroup* info) {
    if (group) group->SetGroupInfo(info);
}
void COMMONGROUP_SetGroupClientInfo(CDevGroup* group, const _tagGPSDEVGroupClient* info) {
    if (group) group->SetGroupClientInfo(info);
}
int COMMONGROUP_GetGroupID(CDevGroup* group) { return group ? group->GetGroupClientInfo()->nID : 0; }
int COMMONGROUP_GetParentGroupID(CDevGroup* group) { return group ? group->GetGroupClientInfo()->nParentID : 0; }
int COMMONGROUP_GetGroupLevel(CDevGroup* group) { return group ? group->GetGroupClientInfo()->nLevel : 0; }
// A null group gets 1, the same image as a group whose level is not 2.
int COMMONGROUP_GetGroupImage(CDevGroup* group) { return group ? group->GetGroupImage() : 1; }

CString GetGroupNameByID(int groupId) { return registrylookup::GroupName(groupId); }
