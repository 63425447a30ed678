// A local database manager of its own over temporary folders, fake folder
// and vehicle sources, and the sqlite3 command-line tool to look into the
// files as another program sees them.
#pragma once
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Client/brenlow/config/ConfigPlenvoINI.h"
#include "Client/brenlow/config/SvrVer.h"
#include "Client/brenlow/model/localdb/LocalDatabaseMgr.h"
#include "Client/brenlow/model/localdb/LocalDatabaseSeams.h"
#include "platform/file.h"
#include "platform/string.h"
#include "support/TempDir.h"
#include "support/U16Printers.h"

// Builds a throwaway environment for the database manager. SetUp makes folders under a temporary
// directory, moves HOME there, reloads the settings and installs the fake sources; only then may a
// test call Open to log in. Results can be checked through the manager, its raw handles, or
// Sqlite3Tool, which runs as a separate process and so sees only committed data. TearDown undoes
// the process-wide changes, since settings, version value and sources outlive a single test.
class LocalDatabaseMgrTestPeer {
public:
    static sqlite3* User(CLocalDatabaseMgr& m) { return m.HandleForTests(0); }
    static sqlite3* Address(CLocalDatabaseMgr& m) { return m.HandleForTests(1); }
    static sqlite3* App(CLocalDatabaseMgr& m) { return m.HandleForTests(2); }
};

inline std::string U8(const CString& s) { return Utf16ToUtf8(s.View()); }
inline CString W(const std::string& s) { return CString(Utf8ToUtf16(s)); }

// A path that can't be opened gives an empty string, not an error, so whether a file exists has to
// be checked separately.
inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The sqlite3 tool's output (list mode, "|" between columns) for sql.
inline std::string Sqlite3Tool(const std::string& db, const std::string& sql) {
    const std::string dir = db.substr(0, db.rfind('/'));
    const std::string in = dir + "/.tool.sql";
    const std::string out = dir + "/.tool.out";
    {
        // The inner scope closes the stream, so the SQL is on disk before the shell starts the
        // tool. Passing it in a file also keeps its quotes away from the shell.
        std::ofstream f(in, std::ios::binary);
        f << sql << "\n";
    }
    std::string cmd = "sqlite3 -batch '" + db + "' < '" + in + "' > '" + out + "' 2>&1";
    int rc = std::system(cmd.c_str());
    std::string text = ReadFile(out);
    std::remove(in.c_str());
    std::remove(out.c_str());
    // Error text is merged into the output, and the prefix makes a failure differ from the empty
    // string that a successful statement without rows returns.
    if (rc != 0) return "tool failed: " + text;
    return text;
}

struct FakeFolders : ILocalDbFolders {
    std::string user, app, appData;
    CString GetUserAppDataPath() override { return W(user); }
    CString GetAppPath() override { return W(app); }
    CString GetAppDataPath() override { return W(appData); }
};

struct FakeVehicles : ILocalDbVehicleLookup {
    std::map<std::string, int> byDevice;
    std::map<int, std::vector<int>> groups;
    // An unknown device returns false and leaves vehicleId as the caller had it.
    bool FindVehicleIdFromDev(const char* devIdno, int& vehicleId) override {
        auto it = byDevice.find(devIdno);
        if (it == byDevice.end()) return false;
        vehicleId = it->second;
        return true;
    }
    std::vector<int> GetGroupAllVehicleIds(int groupId) override {
        auto it = groups.find(groupId);
        return it == groups.end() ? std::vector<int>() : it->second;
    }
};

class LocalDbFixture : public ::testing::Test {
protected:
    void SetUp() override {
        folders.user = tmp.path() + "/user1";
        // Ends in a slash, unlike the other folders, because AppDb appends the file name without
        // one.
        folders.app = tmp.path() + "/install/";
        folders.appData = tmp.path() + "/data";
        for (const std::string& d : {folders.user, folders.app, folders.appData, tmp.path() + "/home"})
            CreateDirectoryA(d.c_str(), nullptr);
        const char* home = std::getenv("HOME");
        // Copied before setenv, which may invalidate the pointer from getenv; an unset HOME
        // becomes an empty string, as a std::string can't be built from null.
        savedHome = home ? home : "";
        setenv("HOME", (tmp.path() + "/home").c_str(), 1);
        Cfg()->Init();
        Cfg()->CheckKestroClientIni(W(folders.appData).GetString(), W(folders.app).GetString());
        CVersionsMgr::GetInstance()->SetVersionValue(0);
        SetLocalDbFolders(&folders);
        SetLocalDbVehicleLookup(&vehicles);
    }
    void TearDown() override {
        // The manager goes first, while the folder and vehicle sources are still installed.
        mgr.reset();
        SetLocalDbFolders(nullptr);
        SetLocalDbVehicleLookup(nullptr);
        SetUserSettingStore(nullptr);
        CVersionsMgr::GetInstance()->SetVersionValue(0);
        Cfg()->Init();
        setenv("HOME", savedHome.c_str(), 1);
    }
    static CConfigPlenvoINI* Cfg() { return CConfigPlenvoINI::GetInstance(); }
    CLocalDatabaseMgr& Open(CLocalDatabaseMgr::Limits limits = CLocalDatabaseMgr::Limits()) {
        // The new manager is constructed before reset destroys an earlier one, so the two briefly
        // exist together.
        mgr.reset(new CLocalDatabaseMgr(limits));
        mgr->InitLocalDatabase(1);
        return *mgr;
    }
    std::string UserDb() const { return folders.user + "/user.db"; }
    std::string AddressDb() const { return folders.appData + "/kestroAddress.db"; }
    std::string AppDb() const { return folders.app + "app.db"; }

    TempDir tmp;
    FakeFolders folders;
    FakeVehicles vehicles;
    std::unique_ptr<CLocalDatabaseMgr> mgr;
    std::string savedHome;
};
