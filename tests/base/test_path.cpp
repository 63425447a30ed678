/*
 * Checks the path helpers against a temporary folder, the environment and the running program's
 * own path. Test data is kept as UTF-8: T converts it to the build's TCHAR text for a call, and U
 * converts results back, so the same cases serve the UNICODE and the narrow build.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "base/PathHelpers.h"
#include "platform/file.h"
#include "platform/string.h"
#include "support/TempDir.h"

namespace {
using tstring = std::basic_string<TCHAR>;

tstring T(const std::string& utf8) {
#ifdef UNICODE
    return Utf8ToUtf16(utf8);
#else
    return utf8;
#endif
}

std::string U(const TCHAR* s) {
#ifdef UNICODE
    return Utf16ToUtf8(std::u16string_view(s, WcsLen(s)));
#else
    return s;
#endif
}

// Gets the program path straight from the kernel, independent of the helpers under test. readlink
// adds no terminator, so the string is built from the returned length; failure gives an empty
// string.
std::string SelfExe() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}
}  // namespace

TEST(PathHelpers, CreateDirectoryTreeMakesEveryMissingParent) {
    TempDir dir;
    // Result 0 means that the folder was made and 1 that it was there already. Order matters: the
    // second row repeats the first to get 1, and "a/b/d" finds its parents present.
    struct {
        std::string path;  // below the temporary folder
        int result;
        std::string mustExist;
    } cases[] = {
        {"a/b/c", 0, "a/b/c"},
        {"a/b/c", 1, "a/b/c"},
        {"x/y/", 0, "x/y"},
        {"a/b/d", 0, "a/b/d"},
        {"北京/上海", 0, "北京/上海"},
    };
    for (const auto& c : cases) {
        const tstring p = T(dir.file(c.path));
        EXPECT_EQ(CreateDirectoryTree(p.c_str()), c.result) << c.path;
        EXPECT_TRUE(IsExistingFolderPath(dir.file(c.mustExist).c_str())) << c.path;
    }
    std::ofstream(dir.file("file.txt")) << "x";
    // An existing file at the path also counts as 1 here, while 0 is failure, so these results
    // don't read like those of CreateDirectoryTree.
    EXPECT_EQ(CreateDirectoryRecursive(T(dir.file("file.txt")).c_str()), 1);
    // Below a file nothing can be made.
    EXPECT_EQ(CreateDirectoryRecursive(T(dir.file("file.txt/sub")).c_str()), 0);
    EXPECT_FALSE(IsExistingFolderPath(dir.file("file.txt/sub").c_str()));
}

TEST(PathHelpers, IsExistingFileSaysNoForFolders) {
    TempDir dir;
    std::ofstream(dir.file("f.ini")) << "[s]";
    EXPECT_TRUE(IsExistingFile(T(dir.file("f.ini")).c_str()));
    EXPECT_FALSE(IsExistingFile(T(dir.path()).c_str()));
    EXPECT_FALSE(IsExistingFile(T(dir.file("none")).c_str()));
    EXPECT_FALSE(IsExistingFile(nullptr));
}

TEST(PathHelpers, AppDataDirIsNotCreatedAndIsCutToMaxPath) {
    TempDir dir;
    const char* old = std::getenv("XDG_DATA_HOME");
    // Copied before setenv, which may invalidate the pointer that getenv returned.
    const std::string saved = old ? old : "";
    const std::string data = dir.file("data");
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    TCHAR out[MAX_PATH];
    EXPECT_TRUE(GetAppDataDir(out));
    EXPECT_EQ(U(out), data);
    EXPECT_FALSE(IsExistingFolderPath(data.c_str()));
    const std::string longPath = "/" + std::string(400, 'p');
    setenv("XDG_DATA_HOME", longPath.c_str(), 1);
    EXPECT_TRUE(GetAppDataDir(out));
    // The 401-character path is cut to MAX_PATH - 1, leaving room for the terminator, and the call
    // still reports success.
    EXPECT_EQ(U(out), longPath.substr(0, MAX_PATH - 1));
    // The checks above are EXPECTs, so a failure still reaches this restore and later tests see
    // the original environment.
    if (old)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

TEST(PathHelpers, NamesOfTheProgramHoldingTheBase) {
    const std::string exe = SelfExe();
    const std::string folder = exe.substr(0, exe.rfind('/') + 1);
    const std::string file = exe.substr(exe.rfind('/') + 1);
    EXPECT_EQ(U(GetExeBaseName()), file.substr(0, file.rfind('.') == std::string::npos ? file.size() : file.rfind('.')));
    TCHAR dirOut[MAX_PATH];
    // The returned length includes the trailing slash but not the terminator.
    EXPECT_EQ(GetModuleDir(nullptr, dirOut), folder.size());
    EXPECT_EQ(U(dirOut), folder);
    // Here the base is linked into the program itself.
    EXPECT_NE(GetSelfModuleHandle(), nullptr);
    EXPECT_EQ(U(GetSelfModuleFileName(nullptr, FALSE)), file);
    EXPECT_EQ(U(GetAppInstallPath()), folder);
    EXPECT_EQ(U(GetAppInstallPath()).back(), '/');
}
