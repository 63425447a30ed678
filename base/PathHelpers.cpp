/*
 * Derives folders, names and INI paths from the files of the loaded modules, and creates or tests
 * folders and files. Paths stay UTF-8 std::string while they are taken apart; CopyPath then puts
 * them, cut to size, into a caller's buffer or the cache. The cached getters share g_cache without
 * a lock, so their first calls must be over before other threads use them. Later changes to the
 * INI or to the module argument do not alter a cached result.
 */
#include "base/PathHelpers.h"

#include <cstring>
#include <string>

#include "base/TcharText.h"
#include "platform/file.h"
#include "platform/ini.h"
#include "platform/string.h"

namespace {

using tstring = std::basic_string<TCHAR>;

tstring ToT(const std::string& utf8) {
#ifdef UNICODE
    return Utf8ToUtf16(utf8);
#else
    return utf8;
#endif
}

// Copies into a MAX_PATH buffer, cut to MAX_PATH-1 characters (a cut never
// splits a character).
DWORD CopyPath(const tstring& s, LPTSTR out) {
    if (!out) return 0;
    size_t n = s.size() < MAX_PATH ? s.size() : MAX_PATH - 1;
#ifdef UNICODE
    // s[n] is the first unit left out. If it is a low surrogate, its high half would end the copy,
    // so that goes too; the narrow build steps back over UTF-8 continuation bytes likewise.
    if (n < s.size() && n > 0 && s[n] >= 0xDC00 && s[n] <= 0xDFFF) --n;
#else
    while (n < s.size() && n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
#endif
    std::memcpy(out, s.data(), n * sizeof(TCHAR));
    out[n] = 0;
    return static_cast<DWORD>(n);
}

// Keeps the slash, so a file name can be appended directly: "/opt/app/x.so" gives "/opt/app/".
// Without a slash the result is empty.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string FileOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string WithoutExtension(const std::string& name) {
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// Filled on first use during library start-up, before worker threads exist.
// Constant-initialised, so other files' static objects may ask for them while
// the library loads; plain arrays, so exit destroys nothing that threads may
// still read.
struct Cache {
    TCHAR exeBaseName[MAX_PATH] = {};
    // A separate flag, since an empty name is a possible result and must not cause another lookup.
    bool exeBaseNameSet = false;
    HMODULE selfModule = nullptr;
    // Index 0 holds the name with its extension, index 1 without.
    TCHAR selfName[2][MAX_PATH] = {};
    bool selfNameSet = false;
    TCHAR appPath[MAX_PATH] = {};
    bool appPathSet = false;
};

Cache g_cache;

Cache& C() { return g_cache; }

}  // namespace

LPCTSTR GetExeBaseName() {
    if (!C().exeBaseNameSet) {
        CopyPath(ToT(WithoutExtension(FileOf(GetModuleFilePath(nullptr)))), C().exeBaseName);
        C().exeBaseNameSet = true;
    }
    return C().exeBaseName;
}

HMODULE GetSelfModuleHandle() {
    if (!C().selfModule) {
        // Its address lies inside the binary this code is linked into, which is how the module is
        // found.
        static const char kInsideThisLibrary = 0;
        C().selfModule = GetModuleHandleFromAddress(&kInsideThisLibrary);
    }
    return C().selfModule;
}

DWORD GetModuleDir(HMODULE module, LPTSTR out) {
    if (!out) return 0;
    // Emptied first, so a caller that ignores the 0 still reads a terminated string.
    out[0] = 0;
    const std::string path = GetModuleFilePath(module);
    if (path.empty()) return 0;
    return CopyPath(ToT(FolderOf(path)), out);
}

LPCTSTR GetSelfModuleFileName(HMODULE module, BOOL withoutExtension) {
    if (!C().selfNameSet) {
        const std::string name = FileOf(GetModuleFilePath(module ? module : GetSelfModuleHandle()));
        CopyPath(ToT(name), C().selfName[0]);
        CopyPath(ToT(WithoutExtension(name)), C().selfName[1]);
        C().selfNameSet = true;
    }
    return C().selfName[withoutExtension ? 1 : 0];
}

LPCTSTR GetAppInstallPath() {
    if (C().appPathSet) return C().appPath;
    std::string result;
    const std::string libDir = FolderOf(GetModuleFilePath(GetSelfModuleHandle()));
    if (!libDir.empty()) {
        const std::string ini = libDir + "AppPath.INI";
        // A missing file or key reads as 0 and leaves the choice to the executable's folder below.
        if (GetPrivateProfileIntA("APPPATH", "SRC_TYPE", 0, ini.c_str()) != 0) {
            char append[MAX_PATH];
            GetPrivateProfileStringA("APPPATH", "APPEND", "", append, MAX_PATH, ini.c_str());
            std::string tail = append;
            // Files written for Windows separate folders with '\'.
            for (char& c : tail)
                if (c == '\\') c = '/';
            result = tail.empty() ? libDir : GetFullPath(libDir + tail);
        }
    }
    if (result.empty()) result = FolderOf(GetModuleFilePath(nullptr));
    CopyPath(ToT(result), C().appPath);
    C().appPathSet = true;
    return C().appPath;
}

BOOL GetAppDataDir(LPTSTR out) {
    if (!out) return FALSE;
    out[0] = 0;
    std::string dir;
    if (!GetAppDataFolder(&dir)) return FALSE;
    CopyPath(ToT(dir), out);
    return TRUE;
}

int CreateDirectoryTree(LPCTSTR path) {
    const std::string p = TcharToUtf8(path);
    if (p.empty()) return 0;
    // Any existing entry ends the recursion, a plain file as well.
    if (GetFileAttributesA(p.c_str()) != INVALID_FILE_ATTRIBUTES) return 1;
    const size_t slash = p.rfind('/');
    // Parents come first: with only "/a" present, "/a/b/c" recurses to "/a/b", creates it, then
    // creates "c". The slash > 0 test stops at the root.
    if (slash != std::string::npos && slash > 0) CreateDirectoryTree(ToT(p.substr(0, slash)).c_str());
    CreateDirectoryA(p.c_str(), nullptr);
    return 0;
}

int CreateDirectoryRecursive(LPCTSTR path) { return CreateDirectoryTree(path); }

BOOL IsExistingFile(LPCTSTR path) { return IsExistingFilePath(TcharToUtf8(path).c_str()) ? TRUE : FALSE; }

#ifndef UNICODE
void MakeModuleIniPath(HMODULE module, LPSTR out, BOOL fromModuleFolder) {
    if (!out) return;
    std::string folder;
    if (fromModuleFolder) {
        char dir[MAX_PATH];
        GetModuleDir(module, dir);
        folder = dir;
    } else {
        folder = GetAppInstallPath();
    }
    // The module chooses only the folder; the name comes from the cached library name.
    CopyPath(folder + GetSelfModuleFileName(nullptr, TRUE) + ".ini", out);
}

void GetModuleIniPath(HMODULE module, LPSTR out) {
    // Null is replaced here because GetModuleDir would take it as the executable.
    MakeModuleIniPath(module ? module : GetSelfModuleHandle(), out, TRUE);
}
#endif
