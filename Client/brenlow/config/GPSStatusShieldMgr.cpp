#include "Client/brenlow/config/GPSStatusShieldMgr.h"

#include <vector>

#include "Client/brenlow/config/ConfigPlenvoINI.h"
#include "Client/brenlow/config/SvrVer.h"
#include "base/TextHelpers.h"

namespace {

void AddSplit(std::set<int>& set, const CString& text) {
    std::vector<int> ids;
    SplitToIntVector(text.GetString(), u',', ids);
    set.insert(ids.begin(), ids.end());
}

// A run of alarm codes onto a run of items of the same length.
struct StatusRun {
    int firstCode, lastCode, firstItem;
};

constexpr StatusRun kStatusRuns[] = {
    {-100, -100, 220}, {2, 2, 278},       {4, 5, 223},       {8, 8, 297},       {10, 10, 200},
    {11, 11, 203},     {14, 14, 289},     {19, 26, 204},     {39, 40, 201},     {41, 44, 212},
    {49, 49, 280},     {151, 151, 306},   {198, 199, 221},   {200, 200, 279},   {201, 204, 281},
    {205, 206, 262},   {207, 210, 285},   {211, 217, 290},   {218, 219, 298},   {244, 244, 225},
    {245, 245, 227},   {246, 247, 260},   {248, 248, 226},   {300, 301, 264},   {302, 302, 310},
    {303, 303, 266},   {304, 306, 268},   {307, 307, 300},   {308, 308, 311},   {309, 311, 301},
    {314, 314, 267},   {326, 327, 304},   {332, 333, 312},   {411, 413, 307},   {428, 430, 275},
    {431, 432, 258},   {433, 433, 271},   {600, 613, 228},   {618, 627, 242},   {633, 635, 253},
    {637, 637, 252},   {639, 640, 333},   {641, 642, 256},   {712, 714, 272},   {715, 716, 325},
    {717, 718, 335},   {720, 726, 314},   {728, 733, 327},   {734, 739, 337},   {740, 743, 321},
};

}  // namespace

void CGPSStatusShieldMgr::InitShield() {
    CConfigPlenvoINI* cfg = CConfigPlenvoINI::GetInstance();
    // Read before the lock: the registry's lock is never taken inside it.
    const CString app = cfg->ReadIniStr(932);
    const CString user = cfg->ReadIniStr(933);
    CExclusiveLock guard(m_lock);
    AddSplit(m_appShields, app);
    AddSplit(m_userShields, user);
}

int CGPSStatusShieldMgr::IsShield(int item) {
    if (IsOnlySupportSvrPeople()) return 0;
    CSharedLock guard(m_lock);
    return m_appShields.count(item) || m_userShields.count(item) ? 1 : 0;
}

int CGPSStatusShieldMgr::IsAppShield(int item) {
    CSharedLock guard(m_lock);
    return m_appShields.count(item) ? 1 : 0;
}

int CGPSStatusShieldMgr::IsUserShield(int item) {
    if (IsOnlySupportSvrPeople()) return 0;
    CSharedLock guard(m_lock);
    return m_userShields.count(item) ? 1 : 0;
}

void CGPSStatusShieldMgr::SetUserShield(int* items, int count) {
    std::set<int> shields;
    if (items != nullptr)
        for (int i = 0; i < count; ++i) shields.insert(items[i]);
    CExclusiveLock guard(m_lock);
    m_userShields.swap(shields);
}

int GetGPSStatusType(int code) {
    for (const StatusRun& r : kStatusRuns)
        if (code >= r.firstCode && code <= r.lastCode) return r.firstItem + (code - r.firstCode);
    return 0;
}
