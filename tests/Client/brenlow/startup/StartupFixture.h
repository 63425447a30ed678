// Temporary install and application-data folders for the folder and
// branding tests: XDG_DATA_HOME points into the temporary folder and the
// load-time objects are re-run over it.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "Client/brenlow/config/ConfigPlenvoINI.h"
#include "Client/brenlow/config/MgrAppInfo.h"
#include "Client/brenlow/config/MgrConfig.h"
#include "Client/brenlow/config/PathManager.h"
#include "platform/file.h"
#include "platform/ini.h"
#include "platform/string.h"
#include "support/TempDir.h"

// Gives startup tests an install folder and an XDG_DATA_HOME inside a temporary folder, with
// helpers to write, read and list what lies there. SetUp redirects the variable first and then
// reloads the configuration, application info and path singletons over the install folder, so they
// work from the temporary paths. TearDown restores the variable alone; the next SetUp reloads the
// singletons again. The peer class reads a path straight from the registry's array.
class ConfigRegistryTestPeer {
public:
    static const CString& Path(const CConfigPlenvoINI& r, EConfigIni f) { return r.m_paths[f]; }
};
// A path text of the library's registry.
inline CString ConfigRegistryPath(EConfigIni f = CONFIG_INI_CONFIG) {
    return ConfigRegistryTestPeer::Path(*CConfigPlenvoINI::GetInstance(), f);
}

inline std::string U8(const CString& s) { return Utf16ToUtf8(s.View()); }
inline CString W(const std::string& s) { return CString(Utf8ToUtf16(s)); }

inline bool IsDir(const std::string& p) { return IsExistingFolderPath(p.c_str()); }
inline bool IsFile(const std::string& p) { return IsExistingFilePath(p.c_str()); }

inline void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}
inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::string IniText(const std::string& file, const char* section, const char* key) {
    // A missing key and an empty value both give an empty string, and a value longer than the
    // buffer is cut.
    char buf[512] = {};
    GetPrivateProfileStringA(section, key, "", buf, sizeof buf, file.c_str());
    return buf;
}

// Every path below root (folders end with '/'), relative to it.
inline void ListTree(const std::string& root, const std::string& rel, std::vector<std::string>* out) {
    std::vector<FolderEntry> entries;
    // A folder that cannot be listed adds nothing and is not reported.
    if (!ListFolder(root + "/" + rel, &entries)) return;
    for (const FolderEntry& e : entries) {
        // With rel "a" and a folder entry "b" this gives "a/b": it is stored as "a/b/" and then
        // listed with "a/b" as the new rel.
        const std::string r = rel.empty() ? e.name : rel + "/" + e.name;
        out->push_back(e.isFolder ? r + "/" : r);
        if (e.isFolder) ListTree(root, r, out);
    }
}

class StartupFixture : public ::testing::Test {
protected:
    void SetUp() override {
        install = tmp.path() + "/install/";
        xdg = tmp.path() + "/xdg";
        appData = xdg + "/kestrov6";
        CreateDirectoryA(install.c_str(), nullptr);
        CreateDirectoryA(xdg.c_str(), nullptr);
        const char* old = std::getenv("XDG_DATA_HOME");
        // Kept apart from the text, so that a variable that was unset can be told from one set to
        // an empty string.
        hadXdg = old != nullptr;
        // Copied before setenv runs, which may invalidate the pointer that getenv returned.
        savedXdg = old ? old : "";
        setenv("XDG_DATA_HOME", xdg.c_str(), 1);
        CMgrConfig::GetInstance()->TestReload(W(install).GetString());
        CMgrAppInfo::GetInstance()->TestReload(W(install).GetString());
        g_PathManager.TestReload(W(install).GetString());
    }
    void TearDown() override {
        if (hadXdg)
            setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }
    void Login(const char16_t* user, const char16_t* server) {
        CMgrAppInfo::GetInstance()->SetLoginInfo(u"127.0.0.1", 6605, u"co", user, u"pw", server);
    }
    std::vector<std::string> Tree(const std::string& root) const {
        std::vector<std::string> out;
        ListTree(root, "", &out);
        // Sorted so that expected lists do not depend on the order in which the folder is read.
        std::sort(out.begin(), out.end());
        return out;
    }

    TempDir tmp;
    std::string install, xdg, appData, savedXdg;
    bool hadXdg = false;
};
