/*
 * Copies the narrow and the wide base library into temporary folders, loads the copies and checks
 * the paths and names that each one reports. Placement comes first: a row's AppPath.INI is written
 * beside the library, then LoadedCopy copies the file, opens it and looks up its functions by
 * name. The expected values come from the folder the copy was put in or from the path of the
 * running executable. ok() has to be checked before a query, as the query methods pass the handle
 * on unchecked.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/file.h"
#include "support/TempDir.h"

namespace {

// The copies find the platform library already loaded by this program.
std::string SelfDir() {
    const std::string exe = GetModuleFilePath(nullptr);
    // The slash is kept, so "/a/b/tests" gives "/a/b/". With no slash, npos + 1 wraps to 0 and the
    // result is empty.
    return exe.substr(0, exe.rfind('/') + 1);
}

// A copy of a base library loaded from a folder of its own.
class LoadedCopy {
public:
    LoadedCopy(const std::string& source, const std::string& folder, const std::string& name) {
        std::filesystem::create_directories(folder);
        m_path = folder + "/" + name;
        std::filesystem::copy_file(source, m_path, std::filesystem::copy_options::overwrite_existing);
        // RTLD_LOCAL keeps the symbols of this copy out of the global scope, so two copies loaded
        // together do not answer for each other.
        m_handle = dlopen(m_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    ~LoadedCopy() {
        if (m_handle) dlclose(m_handle);
    }
    bool ok() const { return m_handle != nullptr; }
    std::string Text(const char* fn) const {
        // The text is copied into a std::string while the library is still loaded. A missing
        // symbol gives a marker that fails the comparison readably instead of a call through null.
        auto f = reinterpret_cast<const char* (*)()>(dlsym(m_handle, fn));
        return f ? f() : "<missing>";
    }
    std::string FileName(int withoutExtension) const {
        auto f = reinterpret_cast<const char* (*)(int)>(dlsym(m_handle, "BaseLib_SelfFileName"));
        return f ? f(withoutExtension) : "<missing>";
    }
    int IsWide() const {
        auto f = reinterpret_cast<int (*)()>(dlsym(m_handle, "BaseLib_IsWide"));
        return f ? f() : -1;
    }

private:
    std::string m_path;
    void* m_handle = nullptr;
};

}  // namespace

TEST(AppPath, IniBesideTheLibraryRedirectsTheApplicationPath) {
    struct {
        const char* what;
        const char* ini;  // nullptr: no AppPath.INI
        std::string expectBelowRoot;  // "" means the executable's folder
    } cases[] = {
        {"append goes up and over", "[APPPATH]\r\nSRC_TYPE=1\r\nAPPEND=../Data/\r\n", "App/Data/"},
        {"append written with backslashes", "[APPPATH]\r\nSRC_TYPE=1\r\nAPPEND=..\\Data\\\r\n", "App/Data/"},
        {"append goes down", "[apppath]\nsrc_type=2\nappend=Sub/\n", "App/Bin/Sub/"},
        {"no append: the library's folder", "[APPPATH]\r\nSRC_TYPE=1\r\n", "App/Bin/"},
        {"empty append: the library's folder", "[APPPATH]\r\nSRC_TYPE=1\r\nAPPEND=\r\n", "App/Bin/"},
        {"source type 0: the executable's folder", "[APPPATH]\r\nSRC_TYPE=0\r\nAPPEND=../Data/\r\n", ""},
        {"no INI: the executable's folder", nullptr, ""},
    };
    for (const char* lib : {BASELIB_NARROW, BASELIB_WIDE}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " " + lib);
            // Declared before the copy, so the library is closed before root is destroyed.
            TempDir root;
            const std::string bin = root.file("App/Bin");
            std::filesystem::create_directories(bin);
            if (c.ini) std::ofstream(bin + "/AppPath.INI", std::ios::binary) << c.ini;
            LoadedCopy copy(lib, bin, "libpaths.so");
            ASSERT_TRUE(copy.ok()) << dlerror();
            // With bin at App/Bin, "../Data/" resolves to App/Data/ below the root, with the dots
            // already folded away.
            const std::string expect = c.expectBelowRoot.empty() ? SelfDir() : root.file(c.expectBelowRoot);
            EXPECT_EQ(copy.Text("BaseLib_AppInstallPath"), expect);
            // The redirection moves only the application path; the library's own folder stays the
            // same in each row.
            EXPECT_EQ(copy.Text("BaseLib_SelfDir"), bin + "/");
        }
    }
}

TEST(AppPath, EachCopyKnowsItsOwnNameAndIni) {
    TempDir root;
    LoadedCopy narrow(BASELIB_NARROW, root.file("n"), "libquiet.so");
    LoadedCopy wide(BASELIB_WIDE, root.file("w"), "libwide.so");
    ASSERT_TRUE(narrow.ok());
    ASSERT_TRUE(wide.ok());
    EXPECT_EQ(narrow.IsWide(), 0);
    EXPECT_EQ(wide.IsWide(), 1);
    EXPECT_EQ(narrow.FileName(0), "libquiet.so");
    EXPECT_EQ(narrow.FileName(1), "libquiet");
    EXPECT_EQ(wide.FileName(0), "libwide.so");
    EXPECT_EQ(wide.FileName(1), "libwide");
    // The INI name follows the name of the copy: n/libquiet.so leads to n/libquiet.ini.
    EXPECT_EQ(narrow.Text("BaseLib_ModuleIniPath"), root.file("n/libquiet.ini"));
    const std::string exe = GetModuleFilePath(nullptr);
    const std::string exeName = exe.substr(exe.rfind('/') + 1);
    EXPECT_EQ(narrow.Text("BaseLib_ExeBaseName"), exeName);
    EXPECT_EQ(wide.Text("BaseLib_ExeBaseName"), exeName);
}
