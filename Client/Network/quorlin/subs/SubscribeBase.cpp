/*
 * Wraps a talvane subscription handle and routes its deliveries to a virtual method of the owning
 * object. Dispatch gets the object back from the user pointer and marks the thread through
 * CHostCallScope while OnSubsData runs. OnOwnThread reads that thread-local mark, so it tells
 * whether the caller stands inside a delivery of this very object.
 */
#include "subs/SubscribeBase.h"

#include <cstring>
#include <string>

#include "login/DirLogin.h"
#include "talvane/talvane.h"

namespace {
thread_local const CQuorlinObject* t_hostCall = nullptr;
}  // namespace

// The previous mark is kept and restored, so scopes nest; InCallOf compares with the innermost
// one.
CHostCallScope::CHostCallScope(const CQuorlinObject* object) : m_previous(t_hostCall) { t_hostCall = object; }

CHostCallScope::~CHostCallScope() { t_hostCall = m_previous; }

bool CHostCallScope::InCallOf(const CQuorlinObject* object) { return t_hostCall == object; }

void CopyIdno31(char* field32, const char* idno) {
    std::memset(field32, 0, 32);
    // Stopping at 31 bytes leaves byte 31 zero, so the field stays terminated.
    if (idno) std::memcpy(field32, idno, strnlen(idno, 31));
}

CSubscribeBase::CSubscribeBase(int kind) {
    TALVANE_OpenSubscribe(&m_hSubs, kind);
    const std::shared_ptr<CIDirLogin> login = GetDirLogin();
    const std::string address = login->GetSvrAddr();
    TALVANE_SetSubsServer(m_hSubs, address.c_str(), login->GetSvrPort());
    TALVANE_SetSubsDataCB(m_hSubs, this, &CSubscribeBase::Dispatch);
}

CSubscribeBase::~CSubscribeBase() { CloseSubscription(); }

void CSubscribeBase::CloseSubscription() {
    if (!m_hSubs) return;
    TALVANE_CloseSubscribe(m_hSubs);
    // Clearing the handle makes the base destructor's second close do nothing.
    m_hSubs = nullptr;
}

int CSubscribeBase::StartWork() { return TALVANE_StartWork(m_hSubs); }

int CSubscribeBase::StopWork() { return TALVANE_StopWork(m_hSubs); }

bool CSubscribeBase::OnOwnThread() const { return CHostCallScope::InCallOf(this); }

void CSubscribeBase::Dispatch(int a, const void* data, int length, int d, void* user) {
    CSubscribeBase* self = static_cast<CSubscribeBase*>(user);
    if (!self) return;
    CHostCallScope scope(self);
    self->OnSubsData(a, data, length, d);
}
