// The logged-in user's privileges and the client's feature shields, by
// integer id. The host sets the privileges after each login and the local
// shields once the settings and editions are loaded; the layout manager and
// the status decoder ask from their threads.
//
// Lock order: this manager's lock is taken before the registry's lock (the
// server shields read and update settings while it is held), never the
// other way round.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Client/brenlow/brenlow_api.h"
#include "base/StaticObject.h"
#include "platform/export.h"

// What the host passes to SetUserPrivilege:
//   offset 0  int32  restricted flag (0: administrator)
//   offset 4  zero-terminated text in the ANSI code page: comma-separated ids
struct UserPrivilegeInfo {
    static constexpr size_t kRestricted = 0;
    static constexpr size_t kText = 4;
};

class BRENLOW_API CUserPrivilegeManger : public CStaticObject<CUserPrivilegeManger> {
public:
    CUserPrivilegeManger();
    virtual ~CUserPrivilegeManger();
    CUserPrivilegeManger(const CUserPrivilegeManger&) = delete;
    CUserPrivilegeManger& operator=(const CUserPrivilegeManger&) = delete;

    // Null: nothing changes. Replaces the privileges, then adds the server
    // shields, all under the lock.
    void SetUserPrivilege(void* info);
    int IsPrivilege(int id);
    int IsAdmin();
    int IsPrivilegeShield(int id);
    // A null array counts as an empty one; the restricted flag stays.
    void SetPrivilege(int* ids, int count);
    // count is always set; *ids gets an array freed by BRENLOW_Release only
    // for a non-empty set and a non-null ids.
    void GetPrivilege(int** ids, int& count);
    // InitLocalShield, then the given ids added (a null array adds none).
    void SetShieldPrivilege(int* ids, int count);
    void GetShieldPrivilege(int** ids, int& count);
    // Rebuilds the shields from the settings and the edition; the server
    // shields are gone until the next SetUserPrivilege.
    void InitLocalShield();
    // Adds the shields of the server's mode and edition, and forces some
    // settings off in memory.
    void InitServerShield();

private:
    struct FLEET_HIDDEN Impl;
    Impl* m_impl;
};

STATIC_OBJECT_DECLARE(BRENLOW_API, CUserPrivilegeManger);
