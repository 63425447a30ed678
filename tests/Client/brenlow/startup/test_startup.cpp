// brenlow's start-up end to end, in the host's order: folders, registry,
// languages, host callbacks, login information; a login to the simulated
// directory server on 127.0.0.1; then the per-user step on the test's own
// thread, as a host does on login message 0.

#include "Client/Network/quorlin/quorlin_api.h"
#include "Client/brenlow/config/ConfigPlenvoINI.h"
#include "Client/brenlow/config/HostCallbackTable.h"
#include "Client/brenlow/config/LangMgr.h"
#include "Client/brenlow/config/MgrLogo.h"
#include "Client/brenlow/config/SvrVer.h"
#include "Client/brenlow/config/UserSettingStore.h"
#include "StartupFixture.h"
#include "base/Language.h"
#include "base/PathHelpers.h"
#include "platform/ini.h"
#include "support/LoginMessages.h"
#include "tools/sim/SimDirLogin.h"

// Writes the install folder into the language manager's override member, so that its Init works on
// the Lang.ini and Language files the fixture wrote.
class LangMgrTestPeer {
public:
    static void SetAppPath(CLangMgr& m, const CString& path) { m.m_appPathOverride = path; }
};

namespace {

// The plain text is handed over in SetLoginInfo and the digest in the login call. The test ends by
// searching the written files for both, so neither may occur in a fixture file.
constexpr char kPassword[] = "Pl41nSecretPw";
constexpr char kPasswordMd5[] = "7d7f695b2731d1982c762c35c25d569c";  // as the host hands it on

// The per-user database: closed until the per-user step opens it.
class OpeningStore : public IUserSettingStore {
public:
    bool IsUserDatabaseOpen() override { return open; }
    // A closed database gives the caller's default, an open one gives 55 for TrackEventHeight.
    // Setting 281 therefore reads 38 before the per-user step and 55 after it.
    CString US_GetSetting(const WCHAR* name, const WCHAR* def) override {
        if (!open) return CString(def);
        if (std::u16string(name) == u"TrackEventHeight") return CString(u"55");
        return CString(def);
    }
    int US_SetSetting(const WCHAR*, const WCHAR*) override { return open ? 1 : 0; }
    void InitLocalDatabase(int login) override {
        // Calls with 0 are recorded too, so the test can check the exact sequence {0, 1} as well
        // as the opening.
        inits.push_back(login);
        if (login) {
            open = true;
            // Notes the user folder at the moment of opening. If the database were opened before
            // Init(1) switched folders, this would hold the application-data folder instead of
            // "u1_demo".
            folderAtOpen = U8(CMgrConfig::GetInstance()->GetUserAppDataPath());
        }
    }
    bool open = false;
    std::vector<int> inits;
    std::string folderAtOpen;
};

// Answers for one key and passes the default back for the others, so a 3 read through the registry
// can only have come through this callback.
CString HostGet(const WCHAR* section, const WCHAR* key, const WCHAR* def) {
    if (std::u16string(section) == u"Account" && std::u16string(key) == u"Version") return CString(u"3");
    return CString(def);
}
int HostWrite(const WCHAR*, const WCHAR*, const WCHAR*) { return 1; }

class StartupTest : public StartupFixture {
protected:
    void SetUp() override {
        // The base set-up comes first because the lines below use its install and appData paths.
        StartupFixture::SetUp();
        ASSERT_TRUE(sim.ok());
        sim.AddAccount("co", "u1", kPasswordMd5);
        // The seed for config.ini. Its comment line lets the test see that the registry copies the
        // text unchanged.
        WriteFile(install + "config.ini.bak", "[CONFIG]\r\n; seeded\r\n");
        // The file numbers start at 0, so CUR_LANG=1, written below in the application-data
        // folder, selects FILE1, english.ini.
        WriteFile(install + "Lang.ini", "[CONFIG]\r\nCOUNT=2\r\n[FILE_NAME]\r\nFILE0=chinese.ini\r\nFILE1=english.ini\r\n");
        CreateDirectoryA((install + "Language").c_str(), nullptr);
        WriteFile(install + "Language/chinese.ini", "[STRING]\r\n1001=zh-text\r\n");
        WriteFile(install + "Language/english.ini", "[STRING]\r\n1001=en-text\r\n");
        WriteFile(install + "Versions.ini", "[VERSIONS]\r\nClient=0\r\n");
        WriteFile(install + "logo.ini", "[NAME]\r\nNAME=\r\n[LOGO]\r\nLEFTRIGHT=1\r\n");
        CreateDirectoryA(appData.c_str(), nullptr);
        WriteFile(appData + "/Lang.ini", "[LANGUAGE]\r\nCUR_LANG=1\r\n");
        CVersionsMgr::GetInstance()->TestReload(W(install).GetString());
        LangMgrTestPeer::SetAppPath(*CLangMgr::GetInstance(), W(install));
        SetUserSettingStore(&store);
    }
    void TearDown() override {
        // Logout, removal of the callback and shutdown come before the fixture's members are
        // destroyed, because the callback was registered with the address of messages. The store
        // is unregistered for the same reason.
        QUORLIN_LogoutDirSvr();
        QUORLIN_RegLoginMsg(nullptr, nullptr);
        QUORLIN_UnInitialize();
        SetUserSettingStore(nullptr);
        SetRegistryCB(nullptr, nullptr);
        StartupFixture::TearDown();
    }

    sim::DirLoginServer sim;
    OpeningStore store;
    LoginMessages messages;
};

bool AnyFileHolds(const std::string& root, const std::string& needle, std::string* where) {
    std::vector<std::string> paths;
    ListTree(root, "", &paths);
    for (const std::string& p : paths) {
        // ListTree marks directories with a trailing slash; they have no content to search.
        if (p.back() == '/') continue;
        if (ReadFile(root + "/" + p).find(needle) != std::string::npos) {
            *where = root + "/" + p;
            return true;
        }
    }
    return false;
}

TEST_F(StartupTest, FromLoadToTheLoggedInUsersFolders) {
    CConfigPlenvoINI* reg = CConfigPlenvoINI::GetInstance();
    CMgrConfig* cfg = CMgrConfig::GetInstance();

    // Init(0) has to be first: the registry then places its config.ini in the application-data
    // folder that this step settles.
    cfg->Init(0);
    reg->Init();
    CLangMgr::GetInstance()->Init();
    SetRegistryCB(&HostGet, &HostWrite);
    // The server name given here, "demo", later forms the folder "u1_demo" together with the user
    // name; the login call further down doesn't carry it.
    CMgrAppInfo::GetInstance()->SetLoginInfo(u"127.0.0.1", sim.port(), u"co", u"u1", W(kPassword).GetString(),
                                             u"demo");

    // What the start-up before the login gives.
    EXPECT_EQ(ReadFile(appData + "/config.ini"), "[CONFIG]\r\n; seeded\r\n");
    EXPECT_EQ(reg->ReadIniInt(431), 1);
    EXPECT_EQ(U8(GetLanguageInstance()->GetString(1001)), "en-text");
    EXPECT_EQ(U8(reg->ReadIniStr(10000)), appData + "/config.ini");
    EXPECT_EQ(U8(reg->ReadIniStr(10005)), install + "app.ini");
    EXPECT_EQ(reg->ReadIniInt(420), 3) << "a host-profile setting through the callbacks";
    EXPECT_EQ(reg->ReadIniInt(281), 38) << "the database is closed: the default";
    EXPECT_EQ(store.inits, std::vector<int>{0});

    ASSERT_EQ(QUORLIN_Initialize(0), 0);
    QUORLIN_RegLoginMsg(&messages, &LoginMessages::Callback);
    ASSERT_EQ(QUORLIN_LoginDirSvrMD5("127.0.0.1", sim.port(), "co", "u1", kPasswordMd5, 0), 0);
    // A result of 0 from the login call is not yet a login. The outcome arrives through the
    // callback, so the per-user step waits for message 0.
    ASSERT_TRUE(messages.WaitFor(0)) << "login message 0";
    cfg->Init(1);

    const std::string user = appData + "/u1_demo";
    EXPECT_EQ(store.inits, (std::vector<int>{0, 1}));
    EXPECT_EQ(store.folderAtOpen, user) << "the databases open in the new per-user folder";
    EXPECT_EQ(U8(reg->ReadIniStr(10006)), user + "/TreeInfo/TreeInfo.ini");
    // The second argument picks the section: index 2 writes to ADDITIONAL_2 in the per-user
    // TreeInfo.ini.
    ASSERT_EQ(reg->WriteIniStrEx(360, 2, W("V7")), 1);
    EXPECT_EQ(IniText(user + "/TreeInfo/TreeInfo.ini", "ADDITIONAL_2", "VehiID"), "V7");
    EXPECT_EQ(ReadFile(user + "/logo.ini"), ReadFile(install + "logo.ini"));
    EXPECT_EQ(U8(CConfigSystemName::GetInstance()->GetConfigPath()), user + "/logo.ini");
    EXPECT_EQ(reg->ReadIniInt(281), 55) << "the stored value once the database is open";

    // No file the client wrote, logs included, holds the password.
    reg->SaveINIToFile(nullptr);
    // Saving and logging out before the search means that whatever these two steps write is
    // searched as well.
    QUORLIN_LogoutDirSvr();
    std::string where;
    // The log folder hangs on the program's real install path, not on the temporary install
    // folder, so it is searched as a second root.
    const std::string logs = U8(CString(GetAppInstallPath())) + "Log";
    for (const std::string& root : {tmp.path(), logs}) {
        EXPECT_FALSE(AnyFileHolds(root, kPassword, &where)) << where;
        EXPECT_FALSE(AnyFileHolds(root, kPasswordMd5, &where)) << where;
    }
}

}  // namespace
