/*
 * Checks the Win32-style file, folder and module-path calls of the platform layer against a real
 * Linux file system. Tests that need files make a TempDir, fill it through Touch or the calls
 * under test, and then ask the same API what is there. The shared-file tests depend on the order
 * of opens and closes, because a held file can be deleted or moved only under certain counts of
 * open descriptors. The last tests read process state instead: the working directory, environment
 * variables and loaded modules, with EnvGuard putting changed variables back.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/file.h"
#include "platform/string.h"
#include "support/TempDir.h"

namespace {
// Replaces whatever the file held. The stream closes when the function returns, so the bytes are
// visible to the next call in the test.
void Touch(const std::string& path, const std::string& bytes = "x") {
    std::ofstream f(path, std::ios::binary);
    f << bytes;
}

// readlink writes no terminating zero, so the string is built from the returned length. A failure
// gives an empty string.
std::string SelfExe() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// Restores an environment variable at the end of the scope.
struct EnvGuard {
    std::string name;
    // Kept apart from old so that a variable set to an empty text is not confused with one that
    // was unset.
    bool had;
    std::string old;
    explicit EnvGuard(const char* n) : name(n) {
        const char* v = std::getenv(n);
        had = v != nullptr;
        if (v) old = v;
    }
    ~EnvGuard() {
        if (had)
            setenv(name.c_str(), old.c_str(), 1);
        else
            unsetenv(name.c_str());
    }
};
}  // namespace

TEST(File, FileTestsSayNoForAFolder) {
    TempDir dir;
    Touch(dir.file("f.txt"));
    EXPECT_TRUE(IsExistingFilePath(dir.file("f.txt").c_str()));
    EXPECT_FALSE(IsExistingFilePath(dir.path().c_str()));
    EXPECT_FALSE(IsExistingFilePath(dir.file("none").c_str()));
    EXPECT_FALSE(IsExistingFilePath(""));
    EXPECT_FALSE(IsExistingFilePath(nullptr));
    EXPECT_TRUE(IsExistingFolderPath(dir.path().c_str()));
    EXPECT_FALSE(IsExistingFolderPath(dir.file("f.txt").c_str()));
    EXPECT_EQ(GetFileAttributesA(dir.file("none").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(GetFileAttributesA(dir.path().c_str()) & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_FALSE(GetFileAttributesA(dir.file("f.txt").c_str()) & FILE_ATTRIBUTE_DIRECTORY);
}

TEST(File, CreateDirectoryNeedsParentAndRefusesExisting) {
    TempDir dir;
    // The parent "a" does not exist yet, and the call creates one level only. The same parent is
    // made on the next line.
    EXPECT_FALSE(CreateDirectoryA(dir.file("a/b").c_str(), nullptr));
    EXPECT_TRUE(CreateDirectoryA(dir.file("a").c_str(), nullptr));
    EXPECT_FALSE(CreateDirectoryA(dir.file("a").c_str(), nullptr));
    // Created through the UTF-16 call and looked up through the UTF-8 one, so both must arrive at
    // the same name on disk.
    const std::u16string wide = Utf8ToUtf16(dir.file("a/北京"));
    EXPECT_TRUE(CreateDirectoryW(wide.c_str(), nullptr));
    EXPECT_TRUE(IsExistingFolderPath(dir.file("a/北京").c_str()));
}

TEST(File, DeleteRefusesFoldersAndFilesHeldOpen) {
    TempDir dir;
    const std::string f = dir.file("held.log");
    int fd = OpenSharedFile(f.c_str());
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(IsExistingFilePath(f.c_str()));
    // Unlike a plain unlink on Linux, which succeeds on an open file, this call must refuse while
    // a descriptor from OpenSharedFile is open.
    EXPECT_FALSE(DeleteFileA(f.c_str()));
    EXPECT_TRUE(IsExistingFilePath(f.c_str()));
    // A second holder shares the file.
    int fd2 = OpenSharedFile(f.c_str());
    EXPECT_GE(fd2, 0);
    CloseSharedFile(fd2);
    CloseSharedFile(fd);
    EXPECT_TRUE(DeleteFileA(f.c_str()));
    EXPECT_FALSE(IsExistingFilePath(f.c_str()));
    EXPECT_FALSE(DeleteFileA(f.c_str()));
    EXPECT_FALSE(DeleteFileA(dir.path().c_str()));
    EXPECT_EQ(OpenSharedFile(dir.path().c_str()), -1);
    EXPECT_EQ(OpenSharedFile(dir.file("no/such").c_str()), -1);
}

TEST(File, MoveOfASharedFileWaitsForTheLastHolder) {
    TempDir dir;
    const std::string f = dir.file("open.log"), to = dir.file("closed.log");
    int fd = OpenSharedFile(f.c_str());
    int fd2 = OpenSharedFile(f.c_str());
    ASSERT_GE(fd, 0);
    ASSERT_GE(fd2, 0);
    // Two descriptors hold the file, so the move is refused even though the caller passes one of
    // them. Once fd2 is closed, fd is the last holder and the same move succeeds without closing
    // it first.
    EXPECT_FALSE(MoveSharedFile(fd2, f.c_str(), to.c_str()));
    CloseSharedFile(fd2);
    EXPECT_TRUE(IsExistingFilePath(f.c_str()));
    EXPECT_FALSE(IsExistingFilePath(to.c_str()));
    EXPECT_TRUE(MoveSharedFile(fd, f.c_str(), to.c_str()));
    EXPECT_FALSE(IsExistingFilePath(f.c_str()));
    EXPECT_TRUE(IsExistingFilePath(to.c_str()));
    // Held while renamed: an opener of the old name gets a new file.
    int fd3 = OpenSharedFile(f.c_str());
    ASSERT_GE(fd3, 0);
    EXPECT_TRUE(IsExistingFilePath(f.c_str()));
    CloseSharedFile(fd3);
    CloseSharedFile(fd);
    EXPECT_FALSE(MoveSharedFile(-1, f.c_str(), to.c_str()));
}

TEST(File, SharedAppendsNeverOverwriteEachOther) {
    TempDir dir;
    const std::string f = dir.file("two.log");
    Touch(f, "0");
    // With true, writes must go to the current end of file. The file starts as "0", so if each
    // descriptor kept its own offset, "b" would land on top of "a" at offset 1. Appending gives
    // "0abc", four bytes.
    int a = OpenSharedFile(f.c_str(), true);
    int b = OpenSharedFile(f.c_str(), true);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    // Both holders start with the same end of file.
    EXPECT_EQ(write(a, "a", 1), 1);
    EXPECT_EQ(write(b, "b", 1), 1);
    EXPECT_EQ(write(a, "c", 1), 1);
    CloseSharedFile(b);
    char buf[8] = {};
    // Reads from offset 0 whatever the descriptor's position is. The zeroed buffer supplies the
    // terminator that the string comparison needs.
    EXPECT_EQ(pread(a, buf, sizeof buf, 0), 4);
    EXPECT_STREQ(buf, "0abc");
    CloseSharedFile(a);
}

TEST(File, OpenSharedFileKeepsContents) {
    TempDir dir;
    const std::string f = dir.file("keep.txt");
    Touch(f, "hello");
    int fd = OpenSharedFile(f.c_str());
    ASSERT_GE(fd, 0);
    char buf[8] = {};
    EXPECT_EQ(read(fd, buf, sizeof buf), 5);
    EXPECT_STREQ(buf, "hello");
    CloseSharedFile(fd);
}

TEST(File, MoveRefusesAnExistingTarget) {
    TempDir dir;
    Touch(dir.file("a"), "A");
    Touch(dir.file("b"), "B");
    EXPECT_FALSE(MoveFileA(dir.file("a").c_str(), dir.file("b").c_str()));
    uint64_t size = 0;
    EXPECT_TRUE(IsExistingFilePath(dir.file("a").c_str()));
    EXPECT_TRUE(MoveFileA(dir.file("a").c_str(), dir.file("c").c_str()));
    EXPECT_FALSE(IsExistingFilePath(dir.file("a").c_str()));
    EXPECT_TRUE(GetFileSize64(dir.file("c").c_str(), &size));
    EXPECT_EQ(size, 1u);
    EXPECT_FALSE(MoveFileA(dir.file("none").c_str(), dir.file("d").c_str()));
}

TEST(File, LastWriteTimeRoundTripAndListing) {
    TempDir dir;
    Touch(dir.file("f1"), "12345");
    ASSERT_TRUE(CreateDirectoryA(dir.file("sub").c_str(), nullptr));
    // The third field is the weekday, left at 0 although 15 June 2021 was a Tuesday, so the
    // conversion has to work from the date alone. Milliseconds are 0, so the round trip needs no
    // finer resolution than a second.
    SYSTEMTIME st{2021, 6, 0, 15, 8, 30, 12, 0};
    FILETIME ft, back;
    ASSERT_TRUE(SystemTimeToFileTime(&st, &ft));
    ASSERT_TRUE(SetFileLastWriteTime(dir.file("f1").c_str(), &ft));
    ASSERT_TRUE(GetFileLastWriteTime(dir.file("f1").c_str(), &back));
    EXPECT_EQ(FileTimeToUInt64(back), FileTimeToUInt64(ft));

    std::vector<FolderEntry> list;
    ASSERT_TRUE(ListFolder(dir.path(), &list));
    ASSERT_EQ(list.size(), 2u);
    // Sorted by name so that the checks below do not depend on the order in which the folder is
    // listed.
    std::sort(list.begin(), list.end(), [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    EXPECT_EQ(list[0].name, "f1");
    EXPECT_FALSE(list[0].isFolder);
    EXPECT_EQ(list[0].size, 5u);
    EXPECT_EQ(FileTimeToUInt64(list[0].lastWrite), FileTimeToUInt64(ft));
    EXPECT_EQ(list[1].name, "sub");
    EXPECT_TRUE(list[1].isFolder);
    EXPECT_FALSE(ListFolder(dir.file("none"), &list));
}

TEST(File, FullPathResolvesDotsByText) {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    const std::string here = cwd;
    struct {
        std::string in, out;
    } cases[] = {
        {"/a/b/../c/./d/", "/a/c/d/"},
        {"/a//b", "/a/b"},
        {"/..", "/"},
        {"/a/b/../../../x", "/x"},
        {"rel/x", here + "/rel/x"},
        {"./", here + "/"},
    };
    // The paths need not exist. In "/a/b/../../../x" the first two ".." remove b and a, the third
    // stays at the root, and the result is "/x". A trailing slash survives, and a relative path is
    // put behind the working directory.
    for (const auto& c : cases) EXPECT_EQ(GetFullPath(c.in), c.out) << c.in;
}

TEST(File, AppDataFolderFromXdgOrHome) {
    // Both guards must exist before the first setenv, since they record the values to restore.
    EnvGuard xdg("XDG_DATA_HOME"), home("HOME");
    std::string out;
    // The trailing slash is there to be dropped from the result.
    setenv("XDG_DATA_HOME", "/tmp/xdg-data/", 1);
    EXPECT_TRUE(GetAppDataFolder(&out));
    EXPECT_EQ(out, "/tmp/xdg-data");
    // A relative XDG_DATA_HOME is ignored, as the XDG rules say.
    setenv("XDG_DATA_HOME", "relative", 1);
    setenv("HOME", "/home/someone", 1);
    EXPECT_TRUE(GetAppDataFolder(&out));
    EXPECT_EQ(out, "/home/someone/.local/share");
    unsetenv("XDG_DATA_HOME");
    EXPECT_TRUE(GetAppDataFolder(&out));
    EXPECT_EQ(out, "/home/someone/.local/share");
}

TEST(File, ModulePathsFromAddresses) {
    // Code of the platform library, of this program, and nothing at all.
    HMODULE lib = GetModuleHandleFromAddress(reinterpret_cast<const void*>(&GetFullPath));
    ASSERT_NE(lib, nullptr);
    const std::string libPath = GetModuleFilePath(lib);
    EXPECT_EQ(libPath.substr(libPath.rfind('/') + 1), "libwinport.so");
    EXPECT_EQ(libPath[0], '/');

    // A static variable lies in the program's own image, so its address leads to a module. The
    // address of a stack variable would not.
    static int inThisProgram = 0;
    HMODULE exe = GetModuleHandleFromAddress(&inThisProgram);
    ASSERT_NE(exe, nullptr);
    EXPECT_EQ(GetModuleFilePath(exe), SelfExe());
    EXPECT_EQ(GetModuleFilePath(nullptr), SelfExe());
    EXPECT_EQ(GetModuleHandleFromAddress(nullptr), nullptr);

    char small[5];
    // Five characters hold four of the path and the terminator. A cut path returns the buffer
    // size, 5, rather than the four characters copied.
    EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), 5u);
    EXPECT_EQ(std::string(small), SelfExe().substr(0, 4));
    WCHAR wide[4096];
    // The count leaves out the terminator, so it can serve directly as the string's length.
    const DWORD n = GetModuleFileNameW(lib, wide, 4096);
    EXPECT_EQ(Utf16ToUtf8(std::u16string(wide, n)), libPath);
}
