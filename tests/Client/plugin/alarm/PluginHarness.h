// An alarm plug-in loaded as the host loads it: copied into a temporary
// folder beside a "language" folder of fixture files, opened after brenlow
// (which the test links) with RTLD_NOW | RTLD_LOCAL, bound by name, and set
// up in the host's order: module, language file, initialise.
#pragma once
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "Client/plugin/alarm/interface/AlarmPluginApi.h"
#include "platform/cstring.h"
#include "platform/ini.h"
#include "platform/string.h"
#include "support/TempDir.h"

// Language files by name, each a map of id to text.
using LanguageFiles = std::map<std::string, std::map<int, std::u16string>>;

class PluginHarness {
public:
    PluginHarness(const std::string& soPath, const LanguageFiles& languages) {
        namespace fs = std::filesystem;
        m_file = m_dir.file(fs::path(soPath).filename().string());
        fs::copy_file(soPath, m_file);
        fs::create_directories(m_dir.file("language"));
        for (const auto& file : languages) {
            const CString path(Utf8ToUtf16(LanguagePath(file.first)));
            for (const auto& kv : file.second) {
                CString key;
                key.Format(u"%d", kv.first);
                EXPECT_TRUE(WritePrivateProfileStringW(u"STRING", key.GetString(), kv.second.c_str(), path.GetString()));
            }
        }
    }
    ~PluginHarness() {
        if (m_lib) dlclose(m_lib);
    }
    PluginHarness(const PluginHarness&) = delete;
    PluginHarness& operator=(const PluginHarness&) = delete;

    // Opens the copy; false (with the loader's message) when it fails.
    bool Open() {
        m_lib = dlopen(m_file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!m_lib) ADD_FAILURE() << dlerror();
        return m_lib != nullptr;
    }
    void* Symbol(const char* name) const { return m_lib ? dlsym(m_lib, name) : nullptr; }
    template <class F>
    F Fn(const char* name) const {
        F f = reinterpret_cast<F>(Symbol(name));
        EXPECT_NE(f, nullptr) << name;
        return f;
    }
    // The host's order; the results of the three calls.
    void SetUp(const char16_t* language, int* results = nullptr) {
        const int a = Fn<PFN_PA_SetModule>("PA_SetModule")(reinterpret_cast<HMODULE>(m_lib));
        const int b = Fn<PFN_PA_SetLangPath>("PA_SetLangPath")(language);
        const int c = Fn<PFN_PA_Initialize>("PA_Initialize")();
        if (results) {
            results[0] = a;
            results[1] = b;
            results[2] = c;
        }
    }
    // The names the copy defines for the loader (nm -D).
    std::set<std::string> ExportedNames() const {
        std::set<std::string> names;
        FILE* nm = popen(("nm -D --defined-only '" + m_file + "'").c_str(), "r");
        if (!nm) return names;
        char line[512];
        while (fgets(line, sizeof line, nm)) {
            // "<address> <kind> <name>": the name is the last word.
            std::istringstream words(line);
            std::string word, last;
            while (words >> word) last = word;
            if (!last.empty()) names.insert(last);
        }
        EXPECT_EQ(pclose(nm), 0);
        return names;
    }
    std::string LanguagePath(const std::string& name) const { return m_dir.file("language/" + name); }
    const std::string& Folder() const { return m_dir.path(); }
    const std::string& File() const { return m_file; }
    void* Handle() const { return m_lib; }

private:
    TempDir m_dir;
    std::string m_file;
    void* m_lib = nullptr;
};
