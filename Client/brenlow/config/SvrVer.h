// What the client talks to (server version and work mode, set by the host
// after the login) and what it may be (the edition masks of "Versions.ini").
#pragma once
#include <atomic>
#include <cstdint>

#include "Client/brenlow/brenlow_api.h"
#include "base/StaticObject.h"
#include "platform/cstring.h"

class BRENLOW_API CSvrVer : public CStaticObject<CSvrVer> {
public:
    void SetSvrVer(int version) { m_version.store(version, std::memory_order_relaxed); }
    int GetSvrVer() const { return m_version.load(std::memory_order_relaxed); }
    void SetSvrMode(int mode) { m_mode.store(mode, std::memory_order_relaxed); }
    int GetSvrMode() const { return m_mode.load(std::memory_order_relaxed); }
    void SetDriverSwipe(int on) { m_driverSwipe.store(on, std::memory_order_relaxed); }
    int IsDriverSwipe() const { return m_driverSwipe.load(std::memory_order_relaxed); }

    bool IsSvrVerV6() const { return !IsSvrVer(2); }
    bool IsSvrVerV7() const { return IsSvrVer(2); }
    bool IsSvrModeVehicle() const { return GetSvrMode() == 0; }
    bool IsSvrModePolice() const { return GetSvrMode() == 1001; }
    bool IsSvrModeVehiAndPoli() const { return GetSvrMode() == 1002; }

    // Tests only: back to the load-time state, the IsCheckMode answer forgotten.
    FLEET_HIDDEN void TestReset();

private:
    FLEET_HIDDEN bool IsSvrVer(int version) const { return GetSvrVer() == version; }
    std::atomic<int> m_version{0};
    std::atomic<int> m_mode{0};          // 0 vehicles, 1001 people, 1002 both
    std::atomic<int> m_driverSwipe{0};
};

STATIC_OBJECT_DECLARE(BRENLOW_API, CSvrVer);

BRENLOW_API int IsSvrVerV6();
BRENLOW_API int IsSvrVerV7();
BRENLOW_API int IsSupportDriverSwipe();
BRENLOW_API int IsSupportSvrNormal();
BRENLOW_API int IsSupportSvrPeople();
BRENLOW_API int IsOnlySupportSvrPeople();
// Setting 901, read on the first call and kept for the process.
BRENLOW_API int IsCheckMode();

class BRENLOW_API CVersionsMgr : public CStaticObject<CVersionsMgr> {
public:
    CVersionsMgr();
    virtual ~CVersionsMgr();

    // The bit is taken modulo 32 (-1 is bit 31).
    int IsVersions(int bit) const;
    int IsSubVersions(int bit) const;
    int IsVersions(int bit, int subBit) const;
    // Change one bit and write the whole mask to the file at once.
    void SetVersions(int bit, int on);
    void SetSubVersions(int bit, int on);
    // Replace a whole mask in memory only.
    void SetVersionValue(int mask) { m_versions.store(mask, std::memory_order_relaxed); }
    void SetSubVersionValue(int mask) { m_subVersions.store(mask, std::memory_order_relaxed); }
    void SaveVersionToFile();

    // Tests only: re-read the masks from "Versions.ini" in appFolder (ending
    // in '/'); null: the application path.
    FLEET_HIDDEN void TestReload(const WCHAR* appFolder);

private:
    FLEET_HIDDEN void Load(const WCHAR* appFolder);
    FLEET_HIDDEN void WriteMask(const WCHAR* section, int mask);
    CString m_path;
    std::atomic<int> m_versions{0};
    std::atomic<int> m_subVersions{0};
};

STATIC_OBJECT_DECLARE(BRENLOW_API, CVersionsMgr);
