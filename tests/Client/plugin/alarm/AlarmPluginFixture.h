// Settings, server mode and shields for the alarm plug-in tests, through
// brenlow's own instances (the ones the plug-ins read).
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Client/brenlow/config/DeviceUserAlarmShield.h"
#include "Client/brenlow/config/LangMgr.h"
#include "Client/brenlow/model/stores/AlarmStores.h"
#include "Client/brenlow/config/ConfigPlenvoINI.h"
#include "Client/brenlow/config/SvrVer.h"
#include "platform/file.h"
#include "platform/ini.h"
#include "platform/string.h"
#include "support/TempDir.h"

class LangMgrTestPeer {
public:
    static void SetAppPath(CLangMgr& m, const CString& path) { m.m_appPathOverride = path; }
};

// brenlow's registry over temporary install and application-data folders,
// through its exported interface only (the plug-in tests load the shared
// library).
class AlarmPluginFixture : public ::testing::Test {
protected:
    void SetUp() override {
        install = tmp.path() + "/install/";
        appData = tmp.path() + "/data";
        for (const std::string& d : {install, appData}) CreateDirectoryA(d.c_str(), nullptr);
        Cfg()->Init();
        Cfg()->CheckKestroClientIni(CString(Utf8ToUtf16(appData)).GetString(),
                                    CString(Utf8ToUtf16(install)).GetString());
    }
    static CConfigPlenvoINI* Cfg() { return CConfigPlenvoINI::GetInstance(); }

    enum { kVehicleOnly = 0, kPeopleOnly = 1001, kVehicleAndPeople = 1002 };
    // The conditions of the standard registry; every one on by default.
    void Conditions(int s1127, int s1123, int s1103, int mode = kVehicleAndPeople) {
        Cfg()->WriteIniInt(1127, s1127);
        Cfg()->WriteIniInt(1123, s1123);
        Cfg()->WriteIniInt(1103, s1103);
        ASSERT_EQ(Cfg()->ReadIniInt(1127), s1127);
        ASSERT_EQ(Cfg()->ReadIniInt(1123), s1123);
        ASSERT_EQ(Cfg()->ReadIniInt(1103), s1103);
        CSvrVer::GetInstance()->SetSvrMode(mode);
    }
    // Hides types as the user's black list does.
    void Hide(const char16_t* list) {
        hidden = CString(list);
        ShieldLists(list, u"");
    }
    // The shield only adds to what it hid; a white list of the same types
    // shows them again, so later tests in this process see them.
    void ShieldLists(const char16_t* black, const char16_t* white) {
        const CString app(Utf8ToUtf16(install + "app.ini"));
        ASSERT_TRUE(WritePrivateProfileStringW(u"Alarm", u"Whitelist", white, app.GetString()));
        // A read-only setting: the host's installer writes it.
        ASSERT_TRUE(WritePrivateProfileStringW(u"Alarm", u"Blacklist", black, app.GetString()));
        Cfg()->Init();
        Cfg()->CheckKestroClientIni(CString(Utf8ToUtf16(appData)).GetString(),
                                    CString(Utf8ToUtf16(install)).GetString());
        CVMgrDeviceUserAlarmShield::GetInstance()->InitLocalShield();
    }
    void TearDown() override {
        CAlarmCustomNameMgr* names = CAlarmCustomNameMgr::GetInstance();
        for (int t : customised) names->DeleteArmName(t);
        if (!hidden.IsEmpty()) ShieldLists(u"", hidden.GetString());
        CSvrVer::GetInstance()->SetSvrMode(0);
        Cfg()->Init();
    }
    // brenlow's own language table (not the plug-in's), over a folder of
    // this test, with these texts by id.
    void BrenlowTexts(const std::vector<std::pair<const char16_t*, const char16_t*>>& texts) {
        const std::string app = tmp.path() + "/app/";
        CreateDirectoryA(app.c_str(), nullptr);
        CreateDirectoryA((app + "Language").c_str(), nullptr);
        const CString file(Utf8ToUtf16(app + "Language/english"));
        for (const auto& kv : texts)
            ASSERT_TRUE(WritePrivateProfileStringW(u"STRING", kv.first, kv.second, file.GetString()));
        CLangMgr* langs = CLangMgr::GetInstance();
        langs->CheckLanguageIni(CString(Utf8ToUtf16(appData)).GetString(), CString(Utf8ToUtf16(install)).GetString());
        LangMgrTestPeer::SetAppPath(*langs, CString(Utf8ToUtf16(app)));
        langs->Init();
    }
    void Custom(int type, const char16_t* name) {
        CAlarmCustomNameMgr::GetInstance()->InsertArmName(type, name);
        customised.push_back(type);
    }
    std::vector<int> customised;
    CString hidden;
    TempDir tmp;
    std::string install, appData;
};
