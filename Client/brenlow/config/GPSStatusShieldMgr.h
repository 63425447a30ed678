// Which status items the status decoder leaves out: items hidden for every
// user of this installation (setting 932) and items the current user hid
// (setting 933, per user). The decoder asks from its own threads; the host
// changes the user's list from its thread.
#pragma once
#include <set>

#include "Client/brenlow/brenlow_api.h"
#include "base/ReadWriteLock.h"
#include "base/StaticObject.h"

class BRENLOW_API CGPSStatusShieldMgr : public CStaticObject<CGPSStatusShieldMgr> {
public:
    // Adds the ids of settings 932 and 933; removes nothing.
    void InitShield();
    // 0 on a server that serves people only.
    int IsShield(int item);
    // Whatever the server's mode.
    int IsAppShield(int item);
    // 0 on a server that serves people only.
    int IsUserShield(int item);
    // Replaces the user's list; a null array counts as an empty one.
    void SetUserShield(int* items, int count);

private:
    std::set<int> m_appShields;
    // The decoder's lookups share it; the two list changes take it alone.
    CReadWriteLock m_lock;
    std::set<int> m_userShields;
};

STATIC_OBJECT_DECLARE(BRENLOW_API, CGPSStatusShieldMgr);

// The status item of an alarm type code (items 200 to 342); 0 for a code
// without one.
BRENLOW_API int GetGPSStatusType(int code);
