// System name and logo over fixture "logo.ini" files in temporary install,
// per-user and theme folders.
#include <optional>

#include "Client/brenlow/config/MgrLogo.h"
#include "Client/brenlow/model/text/WebUrlMgr.h"
#include "StartupFixture.h"
#include "platform/ini.h"

namespace {

// Makes the per-user folder by hand, with no login, and leaves it to the tests to pass it to the
// object under test.
class SystemNameTest : public StartupFixture {
protected:
    void SetUp() override {
        StartupFixture::SetUp();
        user = tmp.path() + "/user";
        CreateDirectoryA(user.c_str(), nullptr);
    }
    std::string InstallIni() const { return install + "logo.ini"; }
    std::string UserIni() const { return user + "/logo.ini"; }
    std::string user;
};

// No name leaves out the whole [NAME] section, which is a different case from an empty "NAME="
// line. The define name is a second NAME key that falls under [LOGO], because that section is the
// last one opened.
std::string Ini(const std::optional<std::string>& name, int leftRight, const char* defineName = nullptr) {
    std::string s;
    if (name) s += "[NAME]\r\nNAME=" + *name + "\r\n";
    s += "[LOGO]\r\nLEFTRIGHT=" + std::to_string(leftRight) + "\r\n";
    if (defineName) s += std::string("NAME=") + defineName + "\r\n";
    return s;
}

TEST_F(SystemNameTest, NameAndPlacementTable) {
    // The install file carries placement 3 and the per-user file 5, so the expected showRect also
    // tells which of the two files was used.
    const struct Case {
        const char* what;
        std::optional<std::string> installName;  // nullopt: no install file
        std::optional<std::string> userName;     // nullopt: no per-user file (a seed may come)
        const char* text;
        int update;
        int showRect;
    } cases[] = {
        {"install name set wins, its placement too", std::string("Fixed"), std::string("Server"), "Fixed", 0, 3},
        {"install name empty: the per-user file", std::string(""), std::string("Server"), "Server", 1, 5},
        {"install file without [NAME]", std::nullopt, std::string("Server"), "Server", 1, 5},
        {"no files at all", std::nullopt, std::nullopt, "", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Files left from the row before would change the result; an old per-user file would, for
        // one, keep the seed from being copied.
        DeleteFileA(InstallIni().c_str());
        DeleteFileA(UserIni().c_str());
        // The install file is also written when just a user name is given. Row three therefore has
        // an install file with [LOGO] but no [NAME], and only the last row has none.
        if (c.installName || c.userName) WriteFile(InstallIni(), Ini(c.installName, 3, "Defined"));
        if (c.userName) WriteFile(UserIni(), Ini(c.userName, 5));
        // A new object for each row, so no path or name is carried over.
        CConfigSystemName n;
        n.CheckKestroClientIni(W(user).GetString(), W(install).GetString());
        EXPECT_EQ(U8(n.GetConfigPath()), UserIni());
        EXPECT_EQ(U8(n.GetLogoText()), c.text);
        EXPECT_EQ(n.IsUpdateLogoText(), c.update);
        EXPECT_EQ(n.GetLogoShowRect(), c.showRect);
        // The per-user text is written without a define name, yet "Defined" is expected beside it:
        // this value comes from the install file even where the per-user name wins.
        EXPECT_EQ(U8(n.GetDefineLogoText()), c.installName || c.userName ? "Defined" : "");
        // Update is 1 where the per-user file decides. There the new placement must reach that
        // file, so it is read back with the profile API and not just through the object. In the
        // row without files, the write is also what creates the file.
        if (c.update) {
            n.SetLogoShowRect(2);
            EXPECT_EQ(n.GetLogoShowRect(), 2);
            char buf[16] = {};
            GetPrivateProfileStringA("LOGO", "LEFTRIGHT", "", buf, sizeof buf, UserIni().c_str());
            EXPECT_STREQ(buf, "2");
        }
    }
}

TEST_F(SystemNameTest, TheSeedIsCopiedOnceAndAnExistingFileIsKept) {
    // The trailing comment line would be lost if the keys were rewritten one by one, so it shows
    // that the seed is copied as a whole.
    const std::string seed = Ini(std::string(""), 1, "Defined") + "; install copy\r\n";
    WriteFile(InstallIni(), seed);
    CConfigSystemName n;
    n.CheckKestroClientIni(W(user).GetString(), W(install).GetString());
    EXPECT_EQ(ReadFile(UserIni()), seed);

    // Bare line feeds and a hand-written comment make any rewriting of the user's file visible in
    // the byte comparison. The name "Mine" can win because the install name is empty.
    const std::string mine = "[NAME]\nNAME=Mine\n; hand edited\n";
    WriteFile(UserIni(), mine);
    n.CheckKestroClientIni(W(user).GetString(), W(install).GetString());
    EXPECT_EQ(ReadFile(UserIni()), mine);
    EXPECT_EQ(U8(n.GetLogoText()), "Mine");
}

TEST_F(SystemNameTest, BeforeTheLoginThePerUserReadsGiveTheDefaults) {
    // The 4 is there to be noticed: CheckKestroClientIni hasn't run on this object, so the
    // placement has to stay 0 and not pick up the install file's value.
    WriteFile(InstallIni(), Ini(std::string(""), 4));
    CConfigSystemName n;
    EXPECT_TRUE(n.GetConfigPath().IsEmpty());
    EXPECT_EQ(U8(n.GetLogoText()), "");
    EXPECT_EQ(n.GetLogoShowRect(), 0);
    n.SetLogoShowRect(9);  // nowhere to write
    EXPECT_EQ(n.GetLogoShowRect(), 0);
}

TEST_F(SystemNameTest, LogoLevels) {
    const std::string theme = install + "Theme/Logo/";
    // Creates both missing levels, Theme/ and Logo/, which a single CreateDirectoryA call would
    // not do.
    CheckKestroConfigPath(W(theme).GetString());
    // Without Init there is no folder to put in front, so the fallback is the bare file name,
    // still with level 3.
    CMgrLogo before;
    EXPECT_EQ(U8(before.GetLogoFilePath()), "svrlogo.png");
    EXPECT_EQ(before.GetLevel(), 3);

    CMgrLogo logo;
    // The level is a result of GetLogoFilePath and stays 0 until that has been called, so the
    // checks below ask for the path first and the level second.
    EXPECT_EQ(logo.GetLevel(), 0);
    logo.Init(W(user));
    const std::string folder = user + "/logo/";
    EXPECT_TRUE(IsDir(folder));
    EXPECT_EQ(U8(logo.GetLogoFloderPath()), folder);
    EXPECT_EQ(U8(logo.GetDefineLogoPath()), folder + "logo.png");
    EXPECT_EQ(U8(logo.GetTmpLogoFile()), folder + "svrlogo.png.tmp");
    EXPECT_EQ(U8(logo.GetLocalLogoPath()), theme + "logo_ex.png");

    // The choice runs from the weakest source to the strongest: the server logo (3) is returned
    // even though no such file exists, the theme's logo_ex.png (2) beats it once written, and the
    // per-user logo.png (1) beats both.
    EXPECT_EQ(U8(logo.GetLogoFilePath()), folder + "svrlogo.png");
    EXPECT_EQ(logo.GetLevel(), 3);
    WriteFile(theme + "logo_ex.png", "png");
    EXPECT_EQ(U8(logo.GetLogoFilePath()), theme + "logo_ex.png");
    EXPECT_EQ(logo.GetLevel(), 2);
    WriteFile(folder + "logo.png", "png");
    EXPECT_EQ(U8(logo.GetLogoFilePath()), folder + "logo.png");
    EXPECT_EQ(logo.GetLevel(), 1);

    // Copies take all four members.
    CMgrLogo copy(logo);
    // GetLogoFilePath isn't called on the copy, so a level of 1 can only have been copied; a newly
    // made object has 0.
    EXPECT_EQ(copy.GetLevel(), 1);
    EXPECT_EQ(U8(copy.GetTmpLogoFile()), folder + "svrlogo.png.tmp");
    CMgrLogo assigned;
    assigned = logo;
    EXPECT_EQ(assigned.GetLevel(), 1);
    EXPECT_EQ(U8(assigned.GetLogoFloderPath()), folder);
    EXPECT_EQ(U8(assigned.GetDefineLogoPath()), folder + "logo.png");

    // The theme placement lives in the theme's own "logo.ini".
    EXPECT_EQ(logo.GetLogoShowRect(), 0);
    logo.SetLogoShowRect(7);
    EXPECT_EQ(logo.GetLogoShowRect(), 7);
    EXPECT_TRUE(IsFile(theme + "logo.ini"));
}

TEST_F(SystemNameTest, ServerAddressesOverHttpAndHttps) {
    Login(u"u1", u"demo");
    for (int https = 0; https < 2; ++https) {
        _tagGPSAppInfo info{};
        info.SetWebPort(8080);
        // The flag changes the scheme alone; host, port and path stay the same. SetAppInfo must
        // follow it, since the addresses are built from the stored record and not from this local
        // one.
        info.SetHttps(static_cast<int8_t>(https));
        CMgrAppInfo::GetInstance()->SetAppInfo(info);
        const std::string base = std::string(https ? "https" : "http") + "://127.0.0.1:8080/";
        EXPECT_EQ(U8(CConfigSystemName::GetInstance()->GetSvrConfigURL()), base + "product/kestrov6/install/logo.ini");
        EXPECT_EQ(U8(CMgrLogo::GetInstance()->GetSvrLogoURL()), base + "product/kestrov6/install/logo.png");
        // Two classes build the logo address on their own, and both must give the same text.
        EXPECT_EQ(U8(CWebUrlMgr().GetSvrLogoURL()), base + "product/kestrov6/install/logo.png");
    }
}

}  // namespace
