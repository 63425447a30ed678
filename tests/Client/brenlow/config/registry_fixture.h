// Shared by the registry tests: private access to a registry of its own,
// a fake per-user database, fake host profile callbacks, INI helpers.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Client/brenlow/config/ConfigPlenvoINI.h"
#include "Client/brenlow/config/HostCallbackTable.h"
#include "Client/brenlow/config/UserSettingStore.h"
#include "platform/file.h"
#include "platform/ini.h"
#include "platform/string.h"
#include "support/TempDir.h"

// Gives registry tests a CConfigPlenvoINI of their own over temporary folders, with in-memory
// fakes for the per-user database and the host's profile store. The peer reaches the registry's
// private parts, and the fixture makes the folders, creates the registry and hands it the two
// paths before a test runs. HOME, the setting store and the profile fake's contents belong to the
// whole process, so SetUp and TearDown set, clear or restore them. The profile callbacks are not
// installed by SetUp, only removed by TearDown.
class ConfigRegistryTestPeer {
public:
    // Calls new directly because make_unique would construct the object from outside this class,
    // where its access does not reach.
    static std::unique_ptr<CConfigPlenvoINI> Make() { return std::unique_ptr<CConfigPlenvoINI>(new CConfigPlenvoINI()); }
    static std::vector<int> MainIds(const CConfigPlenvoINI& r) { return Ids(r.m_main); }
    static std::vector<int> IndexedIds(const CConfigPlenvoINI& r) { return Ids(r.m_indexed); }
    // The reference points into the registry, so it is good only as long as r lives.
    static const CString& Path(const CConfigPlenvoINI& r, EConfigIni f) { return r.m_paths[f]; }

private:
    template <class M>
    static std::vector<int> Ids(const M& m) {
        std::vector<int> ids;
        for (const auto& kv : m) ids.push_back(kv.first);
        return ids;
    }
};

inline std::string U8(const CString& s) { return Utf16ToUtf8(s.View()); }
// A null text becomes a visible mark, so the fakes can log a null argument without reading through
// it.
inline std::string U8(const WCHAR* s) { return s ? Utf16ToUtf8(std::u16string_view(s)) : std::string("<null>"); }
inline CString W(const std::string& s) { return CString(Utf8ToUtf16(s)); }

// The text an INI file holds for a key, or nullopt when the key is missing.
inline std::optional<std::string> IniValue(const std::string& file, const std::string& section,
                                           const std::string& key) {
    // Starts with a control character, so no ordinary value equals it. A key with an empty value
    // therefore gives an empty string, and only a missing key gives nullopt.
    static const char kMissing[] = "\x01missing";
    std::vector<char> buf(70000);
    GetPrivateProfileStringA(section.c_str(), key.c_str(), kMissing, buf.data(), static_cast<DWORD>(buf.size()),
                             file.c_str());
    std::string v(buf.data());
    if (v == kMissing) return std::nullopt;
    return v;
}

inline void IniPut(const std::string& file, const std::string& section, const std::string& key,
                   const std::string& value) {
    // A failed ASSERT leaves only this helper. The calling test goes on, with the failure
    // recorded.
    ASSERT_TRUE(WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), file.c_str()));
}

// The per-user database as the registry sees it.
class FakeUserStore : public IUserSettingStore {
public:
    // Closed unless a test opens it. Reads then give the caller's default, and writes give 0 and
    // change nothing.
    bool open = false;
    std::map<std::u16string, std::u16string> rows;
    std::vector<std::string> log;  // "get NAME", "set NAME=VALUE", "del NAME"

    bool IsUserDatabaseOpen() override { return open; }
    CString US_GetSetting(const WCHAR* name, const WCHAR* defaultText) override {
        // Logged before the open check, so a read of a closed database still shows in the log. A
        // refused write does not.
        log.push_back("get " + U8(name));
        if (!open) return CString(defaultText);
        auto it = rows.find(name);
        return it == rows.end() ? CString(defaultText) : CString(it->second);
    }
    int US_SetSetting(const WCHAR* name, const WCHAR* value) override {
        if (!open) return 0;
        // A null value removes the row, while an empty text is stored as a value.
        if (value) {
            log.push_back("set " + U8(name) + "=" + U8(value));
            rows[name] = value;
        } else {
            log.push_back("del " + U8(name));
            rows.erase(name);
        }
        return 1;
    }
};

// The host's profile store.
struct FakeHostProfile {
    // Static because the callbacks are plain functions with no object to keep state in. The
    // contents outlive a test, so SetUp clears them.
    static std::map<std::u16string, std::u16string>& Values() {
        static std::map<std::u16string, std::u16string> v;
        return v;
    }
    static std::vector<std::string>& Log() {
        static std::vector<std::string> l;
        return l;
    }
    static CString Get(const WCHAR* section, const WCHAR* key, const WCHAR* def) {
        Log().push_back("get " + U8(section) + "/" + U8(key) + " def=" + U8(def));
        // Section and key are joined with a slash, so a test that fills Values must use the same
        // form.
        auto it = Values().find(std::u16string(section) + u"/" + key);
        return it == Values().end() ? CString(def) : CString(it->second);
    }
    static int Write(const WCHAR* section, const WCHAR* key, const WCHAR* value) {
        Log().push_back("write " + U8(section) + "/" + U8(key) + "=" + U8(value));
        std::u16string k = std::u16string(section) + u"/" + key;
        if (value)
            Values()[k] = value;
        else
            Values().erase(k);
        // 7 is neither 0 nor 1, so a caller that turned the result into a plain yes or no would be
        // noticed.
        return 7;  // handed back unchanged
    }
};

// A registry of its own over a temporary install folder and application-data
// folder; HOME points into the temporary folder.
class RegistryFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The install path ends in a slash and the data path does not. ConfigIni and AppIni depend
        // on that difference when they add their file names.
        install = tmp.path() + "/install/";
        appData = tmp.path() + "/data";
        home = tmp.path() + "/home";
        // Parents come before their children, because CreateDirectoryA makes only the last folder
        // of a path.
        for (const std::string& d : {install, appData, home, install + "Map", install + "Theme",
                                     install + "Theme/Common"})
            CreateDirectoryA(d.c_str(), nullptr);
        const char* oldHome = std::getenv("HOME");
        // Remembers whether HOME was set at all, so TearDown can tell an unset variable from an
        // empty one.
        hadHome = oldHome != nullptr;
        savedHome = oldHome ? oldHome : "";
        // Set before the registry is made, so whatever it looks up through HOME lands in the
        // temporary folder.
        setenv("HOME", home.c_str(), 1);
        reg = ConfigRegistryTestPeer::Make();
        reg->CheckKestroClientIni(W(appData).GetString(), W(install).GetString());
        SetUserSettingStore(&db);
        FakeHostProfile::Values().clear();
        FakeHostProfile::Log().clear();
    }
    void TearDown() override {
        // The store is a member of this fixture, so the process must let go of its address before
        // it is destroyed.
        SetUserSettingStore(nullptr);
        SetRegistryCB(nullptr, nullptr);
        if (hadHome)
            setenv("HOME", savedHome.c_str(), 1);
        else
            unsetenv("HOME");
    }
    std::string ConfigIni() const { return appData + "/config.ini"; }
    std::string AppIni() const { return install + "app.ini"; }

    // A fresh registry over the same files, as after a restart.
    std::unique_ptr<CConfigPlenvoINI> Restart() {
        // Only what reached the files carries over, so this shows whether a setting was really
        // saved. The first registry stays alive beside it.
        auto r = ConfigRegistryTestPeer::Make();
        r->CheckKestroClientIni(W(appData).GetString(), W(install).GetString());
        return r;
    }

    // Declared first and so destroyed last: the registry is gone before the folder object it reads
    // from.
    TempDir tmp;
    // A row of the test's own table, stored in file (CONFIG_INI_NONE: none).
    static CConfigInfo Row(const CConfigPlenvoINI& r, uint32_t flags, const char* section, const char* key, const char* defaultText,
                    int defaultInt = 0, EConfigIni file = CONFIG_INI_CONFIG, int minimum = 0, int maximum = 0) {
        CConfigInfo info;
        info.flags = flags;
        info.section = W(section);
        info.key = W(key);
        info.value = W(defaultText);
        info.defaultInt = defaultInt;
        // Points at the path kept inside r, so the row must not outlive that registry.
        info.file = file == CONFIG_INI_NONE ? nullptr : &ConfigRegistryTestPeer::Path(r, file);
        info.minimum = minimum;
        info.maximum = maximum;
        return info;
    }

    std::string install, appData, home, savedHome;
    bool hadHome = false;
    FakeUserStore db;
    std::unique_ptr<CConfigPlenvoINI> reg;
};
