/*
 * Decides whether a function id is open to the logged-in user. Two id sets work together: the
 * privileges the server granted and the shields that close a function for everybody. Shields are
 * built from settings and edition bits, then extended by the server's mode after each login. Since
 * InitLocalShield replaces the whole shield set, it belongs before SetUserPrivilege, which adds
 * the server's part.
 */
#include "Client/brenlow/config/UserPrivilegeManger.h"

#include <cstring>
#include <initializer_list>
#include <set>
#include <vector>

#include "Client/brenlow/config/ConfigPlenvoINI.h"
#include "Client/brenlow/config/MapKeys.h"
#include "Client/brenlow/config/SvrVer.h"
#include "base/MutexLock.h"
#include "base/TextHelpers.h"

// One lock guards both sets and the flag. It has to be recursive, because SetUserPrivilege calls
// InitServerShield while holding it.
struct CUserPrivilegeManger::Impl {
    CMutexLock lock;
    std::set<int> privileges;
    int restricted = -1;  // nothing granted before the host sets the privileges
    std::set<int> shields;
};

namespace {

typedef std::set<int> IdSet;

void AddIds(IdSet& set, std::initializer_list<int> ids) { set.insert(ids.begin(), ids.end()); }

// Both ends are included: 661 to 664 adds four ids. A first above last adds none.
void AddRange(IdSet& set, int first, int last) {
    for (int id = first; id <= last; ++id) set.insert(id);
}

void AddSplit(IdSet& set, const WCHAR* text) {
    std::vector<int> ids;
    SplitToIntVector(text, u',', ids);
    set.insert(ids.begin(), ids.end());
}

void AddArray(IdSet& set, const int* ids, int count) {
    if (ids == nullptr) return;
    for (int i = 0; i < count; ++i) set.insert(ids[i]);
}

// The shields that follow from the settings and the edition.
IdSet LocalShields() {
    CConfigPlenvoINI* cfg = CConfigPlenvoINI::GetInstance();
    const CVersionsMgr* ver = CVersionsMgr::GetInstance();
    IdSet s;
    AddSplit(s, cfg->ReadIniStr(916).GetString());
    if (ver->IsVersions(0)) {
        AddIds(s, {500, 503, 505, 507, 613, 625, 631, 652, 656, 657, 662});
        // Sub-edition bit 0 lifts these six ids, but the ids of the line above stay shielded.
        if (!ver->IsSubVersions(0)) AddIds(s, {623, 624, 651, 653, 654, 655});
    }
    if (ver->IsVersions(17)) AddIds(s, {500, 502, 505, 506, 623, 624, 626, 653, 656, 661, 662});
    if (ver->IsVersions(11)) AddIds(s, {505, 641, 664});
    if (ver->IsVersions(3)) {
        AddIds(s, {500, 623, 624, 626, 641, 654, 657});
        // Under edition bit 3, id 502 stays open only if setting 1119 is exactly 1 and no other
        // rule here shields it.
        if (cfg->ReadIniInt(1119) != 1) s.insert(502);
    }
    if (ver->IsVersions(18)) s.insert(504);
    if (cfg->ReadIniInt(1101) != 0) AddIds(s, {509, 510, 631});
    return s;
}

}  // namespace

CUserPrivilegeManger::CUserPrivilegeManger() : m_impl(new Impl) {}

CUserPrivilegeManger::~CUserPrivilegeManger() { delete m_impl; }

void CUserPrivilegeManger::SetUserPrivilege(void* info) {
    if (info == nullptr) return;
    const char* bytes = static_cast<const char*>(info);
    int32_t restricted = 0;
    // Copied bytewise, since the caller's block need not be aligned for an int32.
    std::memcpy(&restricted, bytes + UserPrivilegeInfo::kRestricted, sizeof restricted);
    CAutoLock guard(&m_impl->lock);
    m_impl->privileges.clear();
    m_impl->restricted = restricted;
    // With flag 1 and text "501,613" the set becomes {501, 613}. With flag 0 the text is ignored
    // and the set stays empty.
    if (restricted != 0) AddSplit(m_impl->privileges, AnsiToUnicode(bytes + UserPrivilegeInfo::kText).c_str());
    // Under the same lock, so no reader sees the new user without the
    // server's shields.
    InitServerShield();
}

// The order of the tests matters: a shield closes a function even for an administrator, and the
// flag is tested before the list. For a restricted user holding {501, 662} and no shields, 501
// gives 1, 502 gives 0, 662 gives 0 and 680 gives 1.
int CUserPrivilegeManger::IsPrivilege(int id) {
    CAutoLock guard(&m_impl->lock);
    if (m_impl->shields.count(id)) return 0;
    if (m_impl->restricted == 0) return 1;
    if (id == 613 && CVersionsMgr::GetInstance()->IsVersions(13)) return 1;
    const bool granted = m_impl->privileges.count(id) != 0;
    // These two name functions the user is kept from.
    if (id == 662 || id == 680) return granted ? 0 : 1;
    return granted ? 1 : 0;
}

int CUserPrivilegeManger::IsAdmin() {
    CAutoLock guard(&m_impl->lock);
    return m_impl->restricted == 0 ? 1 : 0;
}

int CUserPrivilegeManger::IsPrivilegeShield(int id) {
    CAutoLock guard(&m_impl->lock);
    return m_impl->shields.count(id) ? 1 : 0;
}

void CUserPrivilegeManger::SetPrivilege(int* ids, int count) {
    CAutoLock guard(&m_impl->lock);
    m_impl->privileges.clear();
    AddArray(m_impl->privileges, ids, count);
}

void CUserPrivilegeManger::GetPrivilege(int** ids, int& count) {
    // Held across the copy so that count and array describe the same state of the set.
    CAutoLock guard(&m_impl->lock);
    MapKeysToArray(count, m_impl->privileges, ids);
}

void CUserPrivilegeManger::SetShieldPrivilege(int* ids, int count) {
    // Starts from fresh local shields, so ids given in an earlier call drop out unless they are
    // passed again.
    IdSet shields = LocalShields();
    AddArray(shields, ids, count);
    CAutoLock guard(&m_impl->lock);
    m_impl->shields.swap(shields);
}

void CUserPrivilegeManger::GetShieldPrivilege(int** ids, int& count) {
    CAutoLock guard(&m_impl->lock);
    MapKeysToArray(count, m_impl->shields, ids);
}

void CUserPrivilegeManger::InitLocalShield() {
    // Built outside the lock (it reads files), then swapped in whole.
    IdSet shields = LocalShields();
    CAutoLock guard(&m_impl->lock);
    m_impl->shields.swap(shields);
}

void CUserPrivilegeManger::InitServerShield() {
    CConfigPlenvoINI* cfg = CConfigPlenvoINI::GetInstance();
    CAutoLock guard(&m_impl->lock);
    // Works on the live set and removes nothing, so ids already shielded stay shielded.
    IdSet& s = m_impl->shields;
    if (IsOnlySupportSvrPeople()) {
        AddIds(s, {505, 509});
        for (int id : {446, 170, 443, 444, 512}) cfg->UpdateIniInt(id, 0);
    }
    if (cfg->ReadIniInt(1101) != 0) cfg->UpdateIniInt(170, 0);
    if (cfg->ReadIniInt(1103) != 0) {
        cfg->UpdateIniInt(170, 0);
        cfg->UpdateIniInt(1100, 0);
    }
    // This edition bit closes whole blocks of ids, whatever the server's mode is.
    if (CVersionsMgr::GetInstance()->IsVersions(27)) {
        AddRange(s, 500, 510);
        AddRange(s, 622, 628);
        AddIds(s, {631, 641});
        AddRange(s, 651, 657);
        AddRange(s, 661, 664);
        s.insert(680);
    }
    if (cfg->ReadIniInt(1122) != 0) cfg->UpdateIniInt(446, 0);
    // Setting 441 depends on 442: when 442 is 0, 441 is forced to 0 as well.
    if (cfg->ReadIniInt(442) == 0) cfg->UpdateIniInt(441, 0);
}
