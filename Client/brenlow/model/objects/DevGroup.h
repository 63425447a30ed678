// One group of the server's group tree, and the exported functions through
// which the host reads groups (each accepts a null group). Made and
// destroyed only by CFactory; no lock of its own (the registry guards its
// group maps).
#pragma once
#include "Client/brenlow/brenlow_api.h"
#include "Client/brenlow/model/records/ClientRecords.h"
#include "base/RefCount.h"
#include "platform/cstring.h"
#include "platform/object.h"

class BRENLOW_API CDevGroup : public CObject, public CRefCount {
    DECLARE_DYNAMIC(CDevGroup);

public:
    CDevGroup();
    ~CDevGroup() override;
    CDevGroup(const CDevGroup&) = delete;
    CDevGroup& operator=(const CDevGroup&) = delete;

    // The server's record, converted (null does nothing).
    void SetGroupInfo(const _tagGPSDEVGroup* info);
    // Copies id, name, parent id and level (null does nothing).
    void SetGroupClientInfo(const _tagGPSDEVGroupClient* info);
    _tagGPSDEVGroupClient* GetGroupClientInfo() { return &m_info; }
    CString GetGroupName() const { return m_info.strName; }
    // Equal ignoring the case of ASCII letters; null is no name.
    int IsGroupName(const WCHAR* name) const;
    int IsLevelNot2Or3() const { return m_info.nLevel != 2 && m_info.nLevel != 3 ? 1 : 0; }
    int IsLevel2() const { return m_info.nLevel == 2 ? 1 : 0; }
    // 2 for a company (level 2), else 1.
    int GetGroupImage() const { return IsLevel2() ? 2 : 1; }

private:
    _tagGPSDEVGroupClient m_info;
};

BRENLOW_API _tagGPSDEVGroupClient* COMMONGROUP_GetGroupClientInfo(CDevGroup* group);
BRENLOW_API CString COMMONGROUP_GetGroupName(CDevGroup* group);
BRENLOW_API void COMMONGROUP_SetGroupInfo(CDevGroup* group, const _tagGPSDEVGroup* info);
BRENLOW_API void COMMONGROUP_SetGroupClientInfo(CDevGroup* group, const _tagGPSDEVGroupClient* info);
BRENLOW_API int COMMONGROUP_GetGroupID(CDevGroup* group);
BRENLOW_API int COMMONGROUP_GetParentGroupID(CDevGroup* group);
BRENLOW_API int COMMONGROUP_GetGroupLevel(CDevGroup* group);
BRENLOW_API int COMMONGROUP_GetGroupImage(CDevGroup* group);
// The name of the registry's group with this id; empty when it has none.
BRENLOW_API CString GetGroupNameByID(int groupId);
