// The client's folders: load state, the two start-up steps, hostile login
// texts, and the file helpers.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "Client/brenlow/config/ConfigPlenvoINI.h"
#include "StartupFixture.h"

namespace {

using MgrConfigTest = StartupFixture;

// Runs on a fresh load with no login, so the user folder is still the application-data folder
// itself and both getters must agree before and after Init(0).
TEST_F(MgrConfigTest, LoadStateCreatesNothingAndInitZeroMakesTheApplicationDataFolder) {
    CMgrConfig* c = CMgrConfig::GetInstance();
    EXPECT_EQ(U8(c->GetAppPath()), install);
    EXPECT_EQ(U8(c->GetAppDataPath()), appData);
    EXPECT_EQ(U8(c->GetUserAppDataPath()), appData);
    const std::string temp = U8(c->GetTempPathW());
    ASSERT_FALSE(temp.empty());
    EXPECT_EQ(temp.back(), '/');
    // Before Init(1) these getters answer with an empty string, and asking creates nothing. The
    // IsDir check after the loop covers that: had a getter made a folder, appData would already be
    // there.
    for (const CString& s : {c->GetPreviewPath(), c->GetArmActionPath(), c->GetAlarmWavPath(), c->GetDevUserInfoPath(),
                             c->GetMarkerPicturFolder(), c->GetAlarmPicturePath(), c->GetLocalTrackPath(),
                             c->GetPttAccPath(), c->GetPttLogPath()})
        EXPECT_TRUE(s.IsEmpty()) << U8(s);
    EXPECT_FALSE(IsDir(appData));

    c->Init(0);
    EXPECT_TRUE(IsDir(appData));
    EXPECT_EQ(U8(c->GetUserAppDataPath()), appData);
    EXPECT_TRUE(c->GetPreviewPath().IsEmpty());
    // Init(0) makes the folder and leaves it empty. The registry path below is therefore just a
    // computed name, with no config.ini behind it yet.
    EXPECT_EQ(Tree(appData), std::vector<std::string>{});
    EXPECT_EQ(U8(ConfigRegistryPath()), appData + "/config.ini");
}

TEST_F(MgrConfigTest, LoginFoldersAndWhatInitOneMakes) {
    CMgrConfig* c = CMgrConfig::GetInstance();
    c->Init(0);
    // The login has to come before Init(1), because the per-user folder name is built from its two
    // texts: user "u1" and server "demo" give "u1_demo".
    Login(u"u1", u"demo");
    c->Init(1);
    const std::string user = appData + "/u1_demo";
    EXPECT_EQ(U8(c->GetUserAppDataPath()), user);
    // Only the per-user, logo and tree folders exist until a getter asks,
    // beside the local databases the login opened.
    EXPECT_EQ(Tree(appData), (std::vector<std::string>{"kestroAddress.db", "u1_demo/", "u1_demo/TreeInfo/",
                                                       "u1_demo/logo/", "u1_demo/user.db"}));
    EXPECT_EQ(Tree(install), std::vector<std::string>{});

    // Pointers to members let one loop check all the getters. Two rows break the pattern: AlarmWav
    // lies in the install folder, and the track folder lies under GPSData with the server first,
    // "demo-u1" instead of "u1_demo".
    const struct {
        CString (CMgrConfig::*get)();
        std::string want;
    } folders[] = {
        {&CMgrConfig::GetPreviewPath, user + "/Preview/"},
        {&CMgrConfig::GetArmActionPath, user + "/AlarmAction/"},
        {&CMgrConfig::GetAlarmWavPath, install + "AlarmWav/"},
        {&CMgrConfig::GetDevUserInfoPath, user + "/DevUserInfo/"},
        {&CMgrConfig::GetMarkerPicturFolder, user + "/MarkerPicture/"},
        {&CMgrConfig::GetAlarmPicturePath, user + "/AlarmPicture/"},
        {&CMgrConfig::GetLocalTrackPath, appData + "/GPSData/demo-u1/"},
        {&CMgrConfig::GetPttAccPath, user + "/AudioFile/"},
        {&CMgrConfig::GetPttLogPath, user + "/Ptt_Log/"},
    };
    for (const auto& f : folders) {
        // The order of these three checks matters: the folder is missing, the getter is called,
        // the folder is there. It shows that the getter itself makes the folder, not Init(1).
        EXPECT_FALSE(IsDir(f.want)) << f.want;
        EXPECT_EQ(U8((c->*f.get)()), f.want);
        EXPECT_TRUE(IsDir(f.want)) << f.want;
    }
    EXPECT_EQ(U8(ConfigRegistryPath(CONFIG_INI_TREEINFO)), user + "/TreeInfo/TreeInfo.ini");

    // A second login as another user recomputes every per-user folder.
    Login(u"u2", u"other");
    // Init(1) runs again without a new Init(0) or a reload, so values kept from the first user
    // would show up here as "u1_demo".
    c->Init(1);
    EXPECT_EQ(U8(c->GetUserAppDataPath()), appData + "/u2_other");
    EXPECT_EQ(U8(c->GetPreviewPath()), appData + "/u2_other/Preview/");
    EXPECT_EQ(U8(c->GetLocalTrackPath()), appData + "/GPSData/other-u2/");
    EXPECT_EQ(U8(ConfigRegistryPath(CONFIG_INI_TREEINFO)), appData + "/u2_other/TreeInfo/TreeInfo.ini");
}

// Whatever the user or server text, every folder stays a direct child of
// the application-data folder or of its GPSData folder.
TEST_F(MgrConfigTest, HostileLoginTextsStayInsideTheApplicationDataFolder) {
    // Separators, control characters and the percent sign become %XX, byte by byte in UTF-8, so
    // U+0085 gives the two escapes %C2%85 while the printable Chinese name stays as it is.
    // Escaping % itself as %25 keeps a typed "%2F" apart from an escaped slash. ".." may stay,
    // because the name is joined with "_" or "-" and the folder becomes ".._demo", an ordinary
    // name. The split literals end the hex escape before the letter b.
    const struct {
        const char16_t* text;
        const char* escaped;
    } cases[] = {
        {u"../x", "..%2Fx"},   {u"a/../../b", "a%2F..%2F..%2Fb"}, {u"..", ".."}, {u"a\\b", "a%5Cb"},
        {u"%2F", "%252F"},     {u"a\x01" u"b", "a%01b"},          {u"a\nb", "a%0Ab"}, {u"a\x85" u"b", "a%C2%85b"},
        {u"u1", "u1"},         {u"\u5f20\u4e09", "\xe5\xbc\xa0\xe4\xb8\x89"},
    };
    CMgrConfig* c = CMgrConfig::GetInstance();
    c->Init(0);
    for (const auto& k : cases) {
        // Both positions are tried because the two folder names join the texts in opposite orders:
        // "user_server" for the user folder and "server-user" under GPSData.
        for (int asServer = 0; asServer < 2; ++asServer) {
            SCOPED_TRACE(std::string(k.escaped) + (asServer ? " as server" : " as user"));
            if (asServer)
                Login(u"u1", k.text);
            else
                Login(k.text, u"demo");
            // The folders are computed here, so each login in the loop needs its own Init(1)
            // before the getters are read.
            c->Init(1);
            const std::string user = asServer ? "u1" : k.escaped, server = asServer ? k.escaped : "demo";
            EXPECT_EQ(U8(c->GetUserAppDataPath()), appData + "/" + user + "_" + server);
            EXPECT_EQ(U8(c->GetLocalTrackPath()), appData + "/GPSData/" + server + "-" + user + "/");
        }
    }
    // Everything that was made is one level below the two folders.
    for (const std::string& p : Tree(appData)) {
        // Cutting the 8 characters of "GPSData/" puts both kinds of folder on one footing:
        // "GPSData/demo-u1/" becomes "demo-u1/", and "GPSData/" itself becomes an empty string.
        const std::string rel = p.rfind("GPSData/", 0) == 0 ? p.substr(8) : p;
        const size_t slash = rel.find('/');
        // Directories are listed with a trailing slash, so "demo-u1/" has its first slash at the
        // end and counts as a direct child. "u1_demo/TreeInfo/" goes on with "TreeInfo/" and must
        // match one of the known names below, whereas an unescaped slash in a login text would
        // leave an unknown remainder.
        if (slash == std::string::npos || slash + 1 == rel.size()) continue;  // a child itself
        const std::string below = rel.substr(slash + 1);
        EXPECT_TRUE(below == "TreeInfo/" || below == "logo/" || below == "user.db" || below.rfind("TreeInfo/", 0) == 0)
            << p;
    }
    // Nothing outside the application-data folder.
    for (const std::string& p : Tree(tmp.path()))
        EXPECT_TRUE(p == "install/" || p == "xdg/" || p.rfind("xdg/kestrov6/", 0) == 0) << p;
    // "a/b" and "a%2Fb" never share a folder.
    EXPECT_NE(U8(EscapeFolderPart(u"a/b")), U8(EscapeFolderPart(u"a%2Fb")));
}

// The return value tells whether the path exists, and a folder counts as existing with length 0.
TEST_F(MgrConfigTest, IsFileEixtOnMissingFolderEmptyAndHugeFiles) {
    // The length starts at 77 so that a written 0 can be told from a variable the call left alone;
    // it is set again before the next cases for the same reason.
    uint32_t length = 77;
    EXPECT_EQ(IsFileEixt(W(tmp.file("missing")).GetString(), length), 0);
    EXPECT_EQ(length, 0u);
    length = 77;
    EXPECT_EQ(IsFileEixt(W(tmp.path()).GetString(), length), 1);
    EXPECT_EQ(length, 0u);
    WriteFile(tmp.file("empty"), "");
    length = 77;
    EXPECT_EQ(IsFileEixt(W(tmp.file("empty")).GetString(), length), 1);
    EXPECT_EQ(length, 0u);
    WriteFile(tmp.file("small"), "12345");
    EXPECT_EQ(IsFileEixt(W(tmp.file("small")).GetString(), length), 1);
    EXPECT_EQ(length, 5u);
    // A sparse file of 5 000 000 000 bytes: the low 32 bits of its length.
    const int fd = ::open(tmp.file("huge").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    // ftruncate extends the file without writing data, so the test gets a length above 4 GiB at
    // almost no disk cost.
    ASSERT_EQ(::ftruncate(fd, 5000000000LL), 0);
    ::close(fd);
    EXPECT_EQ(IsFileEixt(W(tmp.file("huge")).GetString(), length), 1);
    // 5000000000 - 4294967296 = 705032704, so a caller can't tell this file from one of about 705
    // MB by the length alone.
    EXPECT_EQ(length, 705032704u);
    EXPECT_EQ(IsFileEixt(nullptr, length), 0);
}

// The result describes the state before the call: 0 can also mean that the folder has just been
// created.
TEST_F(MgrConfigTest, CheckKestroConfigPathTellsWhetherTheFolderWasThere) {
    EXPECT_EQ(CheckKestroConfigPath(W(tmp.path()).GetString()), 1);
    const std::string deep = tmp.path() + "/one/two/";
    // The first call reports 0 and makes both levels, "one" and "two"; the same call three lines
    // down then reports 1.
    EXPECT_EQ(CheckKestroConfigPath(W(deep).GetString()), 0);
    EXPECT_TRUE(IsDir(tmp.path() + "/one"));
    EXPECT_TRUE(IsDir(deep));
    EXPECT_EQ(CheckKestroConfigPath(W(deep).GetString()), 1);
    EXPECT_EQ(CheckKestroConfigPath(u""), 0);
}

TEST_F(MgrConfigTest, TempFileNamesAreNewEmptyFiles) {
    const std::string folder = tmp.path() + "/t/";
    CreateDirectoryA(folder.c_str(), nullptr);
    setenv("TMPDIR", folder.c_str(), 1);
    CMgrConfig* c = CMgrConfig::GetInstance();
    // The temporary folder is taken from TMPDIR during the reload, so the variable must be set
    // before this call. It can be removed right after, and the getter below still gives the
    // folder.
    c->TestReload(W(install).GetString());
    unsetenv("TMPDIR");
    EXPECT_EQ(U8(c->GetTempPathW()), folder);
    const std::string a = U8(c->GetTempFileNameW(u"snapshot")), b = U8(c->GetTempFileNameW(u"snapshot"));
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    EXPECT_NE(a, b);
    for (const std::string& f : {a, b}) {
        // Just the first three characters of the prefix are used, so "snapshot" gives names that
        // begin with "sna".
        EXPECT_EQ(f.rfind(folder + "sna", 0), 0u) << f;
        EXPECT_TRUE(IsFile(f)) << f;
        EXPECT_EQ(ReadFile(f), "");
        // 259 characters is the Windows MAX_PATH of 260 less the terminating null.
        EXPECT_LE(f.size(), 259u);
    }
    EXPECT_EQ(Tree(tmp.path() + "/t").size(), 2u);

    // A folder whose names would pass the limit gives no name.
    const std::string longFolder = tmp.path() + "/" + std::string(240, 'd') + "/";
    // A single name of 240 letters stays under the usual 255-byte limit for one path component, so
    // the folder can be made; it is the full path with a file name added that grows too long.
    CreateDirectoryA(longFolder.c_str(), nullptr);
    setenv("TMPDIR", longFolder.c_str(), 1);
    c->TestReload(W(install).GetString());
    unsetenv("TMPDIR");
    EXPECT_TRUE(c->GetTempFileNameW(u"x").IsEmpty());
    // A missing temporary folder gives no name either.
    setenv("TMPDIR", (tmp.path() + "/gone/").c_str(), 1);
    c->TestReload(W(install).GetString());
    unsetenv("TMPDIR");
    EXPECT_TRUE(c->GetTempFileNameW(u"x").IsEmpty());
}

}  // namespace
