/*
 * Carries a selection request to the host and the choice back. The caller creates an object, sets
 * its options and calls Start, which hands the object to the registered function; that function
 * can store the choice through the setters for the caller to read afterwards. The function is
 * shared by all requests and has to be registered before Start.
 */
#include "Client/brenlow/model/objects/DevListDataBase.h"

#include <cstring>
#include <new>

#include "Client/brenlow/config/HostCallbackTable.h"

std::atomic<FUNCSelectDevList> CDevListDataBase::s_pfnSelectDevList{nullptr};

// Clears the record as raw bytes, so it must stay a plain structure without members that own
// memory.
CDevListDataBase::CDevListDataBase() { std::memset(&m_param, 0, sizeof m_param); }

CDevListDataBase::~CDevListDataBase() = default;

CDevListDataBase::CDevListDataBase(const CDevListDataBase& other) = default;

CDevListDataBase& CDevListDataBase::operator=(const CDevListDataBase& other) = default;

CDevListDataBase* CDevListDataBase::CreateDevListObject() { return new (std::nothrow) CDevListDataBase; }

// Deleting null does nothing, so a second call with the same variable is harmless.
void CDevListDataBase::DeleteDevListObject(CDevListDataBase*& p) {
    delete p;
    p = nullptr;
}

void CDevListDataBase::SetParam(const _tagFillTreeParamEx_S* param) {
    if (param) m_param = *param;
}

void CDevListDataBase::GetParam(_tagFillTreeParamEx_S* param) {
    if (param) *param = m_param;
}

void CDevListDataBase::SetMultiSelect(int multi) { m_nMultiSelect = multi; }
int CDevListDataBase::GetMultiSelect() { return m_nMultiSelect; }
void CDevListDataBase::SetSelectVehiID(int id) { m_nSelectVehiID = id; }
int CDevListDataBase::GetSelectVehiID() { return m_nSelectVehiID; }
void CDevListDataBase::SetSelectChannel(int channel) { m_nSelectChannel = channel; }
int CDevListDataBase::GetSelectChannel() { return m_nSelectChannel; }

// Replaces the earlier list instead of adding to it, and copies the ids, so the caller keeps its
// array.
void CDevListDataBase::SetMultiVehiID(int* ids, int count) {
    if (!ids || count <= 0) {
        m_vecMultiVehiID.clear();
        return;
    }
    m_vecMultiVehiID.assign(ids, ids + count);
}

void CDevListDataBase::GetMultiVehiID(int** out, int& count) {
    count = static_cast<int>(m_vecMultiVehiID.size());
    // Passing a null out asks for the count alone. With no ids *out is left untouched, so the
    // caller must look at count before using it.
    if (count <= 0 || !out) return;
    int* array = BrenlowAllocArray<int>(m_vecMultiVehiID.size());
    if (!array) {
        count = 0;  // never a count without its array
        return;
    }
    std::memcpy(array, m_vecMultiVehiID.data(), m_vecMultiVehiID.size() * sizeof(int));
    *out = array;
}

void CDevListDataBase::SetFUNCSelectDevList(FUNCSelectDevList fn) {
    FUNCSelectDevList none = nullptr;
    // The exchange succeeds only while the slot is still null, so a later call, even with null,
    // cannot replace or remove the registered function.
    s_pfnSelectDevList.compare_exchange_strong(none, fn);
}

int CDevListDataBase::Start() {
    // Loaded once, so the pointer tested is the pointer called.
    FUNCSelectDevList fn = s_pfnSelectDevList.load();
    return fn ? fn(this) : 2;
}

CDevCtrlMgr::CDevCtrlMgr() = default;
CDevCtrlMgr::~CDevCtrlMgr() = default;
int CDevCtrlMgr::StartWork() { return 0; }
int CDevCtrlMgr::StopWork() { return 0; }
