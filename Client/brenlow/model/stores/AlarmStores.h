// Three small stores the status decoder and the alarm plug-ins share: when
// each vehicle's IO alarm state was last seen, the user's alarm names, and
// the enabled active-safety alarm types. Each has one lock.
#pragma once
#include <atomic>
#include <map>
#include <set>

#include "Client/brenlow/brenlow_api.h"
#include "Client/brenlow/model/records/GPSTime.h"
#include "base/MutexLock.h"
#include "base/StaticObject.h"
#include "platform/cstring.h"
#include "platform/time.h"

class BRENLOW_API CTegrinAbnormalIO : public CStaticObject<CTegrinAbnormalIO> {
public:
    CTegrinAbnormalIO();
    virtual ~CTegrinAbnormalIO();
    CTegrinAbnormalIO(const CTegrinAbnormalIO&) = delete;
    CTegrinAbnormalIO& operator=(const CTegrinAbnormalIO&) = delete;

    void UpdateAlarmStatus(unsigned vehicleId, unsigned ioIndex, _tagGPSTime time);
    // 1 when settings 921 and 922 are on and the IO was last seen more than
    // 922 hours ago (local time); 0 when never seen.
    int IsAlarmStatusAbnormal(unsigned vehicleId, unsigned ioIndex);
    SYSTEMTIME GetUpdateTime();
    void SetUpdateTime(const SYSTEMTIME& st);

protected:
    // The low 28 bits of the vehicle id, the IO index in the top 4.
    static uint32_t GetAlarmStatus(unsigned vehicleId, unsigned ioIndex) {
        return (vehicleId & 0x0FFFFFFFu) | (ioIndex << 28);
    }

private:
    struct FLEET_HIDDEN Private {
        CMutexLock lock;
        std::map<uint32_t, _tagGPSTime> times;
    };
    SYSTEMTIME m_updateTime{};
    Private* m_private;
};

class BRENLOW_API CAlarmCustomNameMgr : public CStaticObject<CAlarmCustomNameMgr> {
public:
    CAlarmCustomNameMgr();
    virtual ~CAlarmCustomNameMgr();
    CAlarmCustomNameMgr(const CAlarmCustomNameMgr&) = delete;
    CAlarmCustomNameMgr& operator=(const CAlarmCustomNameMgr&) = delete;

    // A type that has a name keeps it; a null name counts as empty.
    void InsertArmName(int alarmType, const WCHAR* name);
    void DeleteArmName(int alarmType);
    int IsCustomAlarm(int alarmType);
    CString FormatArmName(int alarmType);

private:
    struct FLEET_HIDDEN Private {
        CMutexLock lock;
        std::map<int, CString> names;
    };
    Private* m_private;
};

class BRENLOW_API CSafetyAlarmEnableMgr : public CStaticObject<CSafetyAlarmEnableMgr> {
public:
    CSafetyAlarmEnableMgr();
    virtual ~CSafetyAlarmEnableMgr();
    CSafetyAlarmEnableMgr(const CSafetyAlarmEnableMgr&) = delete;
    CSafetyAlarmEnableMgr& operator=(const CSafetyAlarmEnableMgr&) = delete;

    // Comma-separated alarm types; "-1" alone lifts the filter. Sets the
    // support flag.
    void SetListAlarmShield(const char* list);
    // 1 with no filter, else 1 for a listed type. Any thread.
    int IsEnable(int alarmType);
    void SetSupportEnable(int on);
    int IsSupportAiEnable();

private:
    // Lives as long as the library: the status decoder may be inside
    // IsEnable on any thread while the host switches lists.
    struct FLEET_HIDDEN Private {
        CMutexLock lock;
        bool filter = false;
        std::set<int> types;
    };
    Private* m_private;
    std::atomic<int> m_supportEnable{0};
};

STATIC_OBJECT_DECLARE(BRENLOW_API, CTegrinAbnormalIO);
STATIC_OBJECT_DECLARE(BRENLOW_API, CAlarmCustomNameMgr);
STATIC_OBJECT_DECLARE(BRENLOW_API, CSafetyAlarmEnableMgr);
