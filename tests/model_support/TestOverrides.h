// Scoped overrides of what the decoders read, through the real services and
// their test hooks; each puts the old state back when it goes out of scope.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Client/brenlow/config/ConfigPlenvoINI.h"
#include "Client/brenlow/config/DeviceUserAlarmShield.h"
#include "Client/brenlow/config/GPSStatusShieldMgr.h"
#include "Client/brenlow/config/SvrVer.h"
#include "Client/brenlow/config/UserPrivilegeManger.h"

// One setting by id.
class ScopedSetting {
public:
    ScopedSetting(int id, int value) : m_id(id), m_old(CConfigPlenvoINI::GetInstance()->ReadIniInt(id)) {
        EXPECT_EQ(CConfigPlenvoINI::GetInstance()->UpdateIniInt(id, value), 1) << "setting " << id;
    }
    ~ScopedSetting() { CConfigPlenvoINI::GetInstance()->UpdateIniInt(m_id, m_old); }
    ScopedSetting(const ScopedSetting&) = delete;
    ScopedSetting& operator=(const ScopedSetting&) = delete;

private:
    int m_id, m_old;
};

// Server version (2 is V7) and mode (0 vehicles, 1001 people, 1002 both).
class ScopedServer {
public:
    ScopedServer(int version, int mode)
        : m_version(CSvrVer::GetInstance()->GetSvrVer()), m_mode(CSvrVer::GetInstance()->GetSvrMode()) {
        CSvrVer::GetInstance()->SetSvrVer(version);
        CSvrVer::GetInstance()->SetSvrMode(mode);
    }
    ~ScopedServer() {
        CSvrVer::GetInstance()->SetSvrVer(m_version);
        CSvrVer::GetInstance()->SetSvrMode(m_mode);
    }
    ScopedServer(const ScopedServer&) = delete;
    ScopedServer& operator=(const ScopedServer&) = delete;

private:
    int m_version, m_mode;
};

// Check mode is read once and kept: the override sets its setting and makes
// the next call read it again, and does the same on the way out.
class ScopedCheckMode {
public:
    explicit ScopedCheckMode(int on) : m_setting(901, on) { Forget(); }
    ~ScopedCheckMode() { Forget(); }

private:
    static void Forget() {
        CSvrVer* s = CSvrVer::GetInstance();
        const int version = s->GetSvrVer(), mode = s->GetSvrMode(), swipe = s->IsDriverSwipe();
        s->TestReset();
        s->SetSvrVer(version);
        s->SetSvrMode(mode);
        s->SetDriverSwipe(swipe);
    }
    ScopedSetting m_setting;
};

// The whole edition mask, in memory only.
class ScopedEdition {
public:
    explicit ScopedEdition(int mask) : m_old(0) {
        for (int bit = 0; bit < 32; ++bit)
            if (CVersionsMgr::GetInstance()->IsVersions(bit)) m_old |= static_cast<int>(1u << bit);
        CVersionsMgr::GetInstance()->SetVersionValue(mask);
    }
    ~ScopedEdition() { CVersionsMgr::GetInstance()->SetVersionValue(m_old); }
    ScopedEdition(const ScopedEdition&) = delete;
    ScopedEdition& operator=(const ScopedEdition&) = delete;

private:
    int m_old;
};

// The user's shielded status items; an empty list after.
class ScopedStatusShields {
public:
    explicit ScopedStatusShields(std::vector<int> items) : m_items(std::move(items)) {
        CGPSStatusShieldMgr::GetInstance()->SetUserShield(m_items.data(), static_cast<int>(m_items.size()));
    }
    ~ScopedStatusShields() { CGPSStatusShieldMgr::GetInstance()->SetUserShield(nullptr, 0); }
    ScopedStatusShields(const ScopedStatusShields&) = delete;
    ScopedStatusShields& operator=(const ScopedStatusShields&) = delete;

private:
    std::vector<int> m_items;
};

// The user's masked alarm types; none after.
class ScopedAlarmMasks {
public:
    explicit ScopedAlarmMasks(std::vector<int> types) : m_types(std::move(types)) {
        CVMgrDeviceUserAlarmShield::GetInstance()->SetListAlarmShield(m_types.data(), static_cast<int>(m_types.size()));
    }
    ~ScopedAlarmMasks() { CVMgrDeviceUserAlarmShield::GetInstance()->SetListAlarmShield(nullptr, 0); }
    ScopedAlarmMasks(const ScopedAlarmMasks&) = delete;
    ScopedAlarmMasks& operator=(const ScopedAlarmMasks&) = delete;

private:
    std::vector<int> m_types;
};

// A restricted user with the given privilege ids ("1,5,9"), or the
// administrator; an administrator without privileges after (the state of
// a fresh process).
class ScopedUser {
public:
    explicit ScopedUser(bool admin, const std::string& privileges = std::string()) { Set(admin ? 0 : 1, privileges); }
    ~ScopedUser() { Set(0, std::string()); }
    ScopedUser(const ScopedUser&) = delete;
    ScopedUser& operator=(const ScopedUser&) = delete;

private:
    static void Set(int32_t restricted, const std::string& privileges) {
        std::vector<char> info(UserPrivilegeInfo::kText + privileges.size() + 1, 0);
        std::memcpy(info.data() + UserPrivilegeInfo::kRestricted, &restricted, sizeof restricted);
        std::memcpy(info.data() + UserPrivilegeInfo::kText, privileges.data(), privileges.size());
        CUserPrivilegeManger::GetInstance()->SetUserPrivilege(info.data());
    }
};
