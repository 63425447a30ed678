/*
 * Keeps three independent tables, each behind its own lock, allocated in the constructor and freed
 * in the destructor. Readers copy their answer out before the lock is released, so no caller holds
 * a reference into a table. The overdue check joins a stored time with two settings and the local
 * clock.
 */
#include "Client/brenlow/model/stores/AlarmStores.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "Client/brenlow/config/ConfigPlenvoINI.h"

CTegrinAbnormalIO::CTegrinAbnormalIO() : m_private(new Private) {}
CTegrinAbnormalIO::~CTegrinAbnormalIO() { delete m_private; }

void CTegrinAbnormalIO::UpdateAlarmStatus(unsigned vehicleId, unsigned ioIndex, _tagGPSTime time) {
    CAutoLock lock(&m_private->lock);
    m_private->times[GetAlarmStatus(vehicleId, ioIndex)] = time;
}

int CTegrinAbnormalIO::IsAlarmStatusAbnormal(unsigned vehicleId, unsigned ioIndex) {
    CConfigPlenvoINI* cfg = CConfigPlenvoINI::GetInstance();
    if (cfg->ReadIniInt(921) == 0) return 0;
    const int hours = cfg->ReadIniInt(922);
    if (hours == 0) return 0;
    _tagGPSTime seen;
    {
        // Only the copy is made under the lock; the calendar conversion and the clock call below
        // run without it.
        CAutoLock lock(&m_private->lock);
        auto it = m_private->times.find(GetAlarmStatus(vehicleId, ioIndex));
        if (it == m_private->times.end()) return 0;
        seen = it->second;
    }
    SYSTEMTIME then{};
    then.wYear = static_cast<WORD>(seen.GetYear());
    then.wMonth = static_cast<WORD>(seen.GetMonth());
    then.wDay = static_cast<WORD>(seen.GetDay());
    then.wHour = static_cast<WORD>(seen.GetHour());
    then.wMinute = static_cast<WORD>(seen.GetMinute());
    then.wSecond = static_cast<WORD>(seen.GetSecond());
    SYSTEMTIME now;
    GetLocalTime(&now);
    FILETIME ftThen, ftNow;
    // A stored word that is no calendar time cannot be judged.
    if (!SystemTimeToFileTime(&then, &ftThen) || !SystemTimeToFileTime(&now, &ftNow)) return 0;
    // File times count units of 100 ns, hence the division by 10000000. The signed casts let a
    // stored time in the future come out negative, which counts as not overdue.
    const int64_t seconds =
        (static_cast<int64_t>(FileTimeToUInt64(ftNow)) - static_cast<int64_t>(FileTimeToUInt64(ftThen))) /
        10000000;
    // With 2 hours set the limit is 7200 seconds: 7200 still gives 0 and 7201 gives 1.
    return seconds > static_cast<int64_t>(hours) * 3600 ? 1 : 0;
}

SYSTEMTIME CTegrinAbnormalIO::GetUpdateTime() {
    CAutoLock lock(&m_private->lock);
    return m_updateTime;
}

void CTegrinAbnormalIO::SetUpdateTime(const SYSTEMTIME& st) {
    CAutoLock lock(&m_private->lock);
    m_updateTime = st;
}

CAlarmCustomNameMgr::CAlarmCustomNameMgr() : m_private(new Private) {}
CAlarmCustomNameMgr::~CAlarmCustomNameMgr() { delete m_private; }

void CAlarmCustomNameMgr::InsertArmName(int alarmType, const WCHAR* name) {
    CAutoLock lock(&m_private->lock);
    // emplace leaves an existing entry alone, so a rename needs DeleteArmName first.
    m_private->names.emplace(alarmType, CString(name ? name : u""));
}

void CAlarmCustomNameMgr::DeleteArmName(int alarmType) {
    CAutoLock lock(&m_private->lock);
    m_private->names.erase(alarmType);
}

int CAlarmCustomNameMgr::IsCustomAlarm(int alarmType) {
    CAutoLock lock(&m_private->lock);
    return m_private->names.count(alarmType) ? 1 : 0;
}

CString CAlarmCustomNameMgr::FormatArmName(int alarmType) {
    CAutoLock lock(&m_private->lock);
    auto it = m_private->names.find(alarmType);
    // A stored empty name looks the same as no name here; IsCustomAlarm tells them apart.
    return it == m_private->names.end() ? CString() : it->second;
}

CSafetyAlarmEnableMgr::CSafetyAlarmEnableMgr() : m_private(new Private) {}
CSafetyAlarmEnableMgr::~CSafetyAlarmEnableMgr() { delete m_private; }

void CSafetyAlarmEnableMgr::SetListAlarmShield(const char* list) {
    m_supportEnable.store(1, std::memory_order_relaxed);
    std::set<int> types;
    const std::string text = list ? list : "";
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        const std::string piece = text.substr(start, end - start);
        if (!piece.empty()) types.insert(std::atoi(piece.c_str()));
        start = end + 1;
    }
    // Only a lone -1 lifts the filter: "-1,5" keeps it with both numbers listed, and a null or
    // empty list leaves it on with no type enabled.
    const bool noFilter = types.size() == 1 && *types.begin() == -1;
    // The list is parsed before locking, so IsEnable waits only for the swap and sees filter and
    // types change together.
    CAutoLock lock(&m_private->lock);
    m_private->filter = !noFilter;
    if (noFilter) types.clear();
    m_private->types.swap(types);
}

int CSafetyAlarmEnableMgr::IsEnable(int alarmType) {
    CAutoLock lock(&m_private->lock);
    if (!m_private->filter) return 1;
    return m_private->types.count(alarmType) ? 1 : 0;
}

void CSafetyAlarmEnableMgr::SetSupportEnable(int on) { m_supportEnable.store(on, std::memory_order_relaxed); }
int CSafetyAlarmEnableMgr::IsSupportAiEnable() { return m_supportEnable.load(std::memory_order_relaxed); }
