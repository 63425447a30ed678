/*
 * Gives Win32-style file, folder and module calls on top of POSIX and the dynamic loader. Wide
 * forms convert their text and go through the narrow ones or share their helpers. Sharing rules
 * rest on advisory flock locks: OpenSharedFile holds a shared lock for the life of its descriptor,
 * and DeleteFileA and MoveSharedFile try for an exclusive one to learn whether someone else has
 * the file. Programs that take no such lock are not noticed.
 */
#include "platform/file.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/string.h"

namespace {

std::string Narrow(const WCHAR* s) { return s ? Utf16ToUtf8(std::u16string_view(s, WcsLen(s))) : std::string(); }

// Which loaded object holds an address: the main program has an empty name.
struct FindObject {
    // Filled in by the caller before the walk; the other fields are the callback's results.
    uintptr_t addr;
    bool found = false;
    bool isMain = false;
    std::string name;
};

int FindObjectCb(dl_phdr_info* info, size_t, void* data) {
    auto* f = static_cast<FindObject*>(data);
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const auto& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD) continue;
        // Segment addresses are relative to the load base, so dlpi_addr is added; the end is
        // exclusive, and p_memsz also covers zero-filled data that the file does not hold.
        const uintptr_t start = info->dlpi_addr + ph.p_vaddr;
        if (f->addr >= start && f->addr < start + ph.p_memsz) {
            f->found = true;
            f->name = info->dlpi_name ? info->dlpi_name : "";
            f->isMain = f->name.empty();
            return 1;
        }
    }
    return 0;
}

std::string ExePath() {
    char buf[4096];
    // readlink writes no terminator, so the text is built from the count it returns.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    return std::string(buf, static_cast<size_t>(n));
}

uint64_t ToFileTime(const timespec& ts) {
    // File times count 100 ns steps: a tv_nsec of 1500 adds 15. A time before the file-time epoch
    // would be negative and becomes 0, since the result is unsigned.
    const int64_t v = (static_cast<int64_t>(ts.tv_sec) + kFileTimeEpochDelta) * kFileTimePerSecond + ts.tv_nsec / 100;
    return v < 0 ? 0 : static_cast<uint64_t>(v);
}

DWORD Attributes(const struct stat& st) {
    if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
    DWORD a = FILE_ATTRIBUTE_ARCHIVE;
    if (!(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH))) a |= FILE_ATTRIBUTE_READONLY;
    return a;
}

// With size 4, "abc" fits and gives 3, while "abcd" is cut to "abc" and gives 4. A result equal to
// size therefore means a cut path.
DWORD CopyOut(const std::string& s, char* out, DWORD size) {
    if (!out || size == 0) return 0;
    if (s.size() < size) {
        std::memcpy(out, s.data(), s.size());
        out[s.size()] = 0;
        return static_cast<DWORD>(s.size());
    }
    std::memcpy(out, s.data(), size - 1);
    out[size - 1] = 0;
    return size;
}

}  // namespace

HMODULE GetModuleHandleFromAddress(const void* addr) {
    if (!addr) return nullptr;
    FindObject f;
    f.addr = reinterpret_cast<uintptr_t>(addr);
    dl_iterate_phdr(FindObjectCb, &f);
    if (!f.found) return nullptr;
    // RTLD_NOLOAD yields a handle just for an object that is already loaded, so this lookup loads
    // nothing new; a null name asks for the main program.
    void* h = dlopen(f.isMain ? nullptr : f.name.c_str(), RTLD_NOW | RTLD_NOLOAD);
    // The object stays loaded while its code runs; the handle does not keep
    // an extra reference.
    if (h) dlclose(h);
    return h;
}

std::string GetModuleFilePath(HMODULE module) {
    if (!module) return ExePath();
    link_map* lm = nullptr;
    if (dlinfo(module, RTLD_DI_LINKMAP, &lm) != 0 || !lm) return {};
    // The main program's link map carries an empty name, so its path is read from the process
    // link.
    if (!lm->l_name || !*lm->l_name) return ExePath();
    return GetFullPath(lm->l_name);
}

DWORD GetModuleFileNameA(HMODULE module, char* out, DWORD size) { return CopyOut(GetModuleFilePath(module), out, size); }

DWORD GetModuleFileNameW(HMODULE module, WCHAR* out, DWORD size) {
    if (!out || size == 0) return 0;
    std::u16string w = Utf8ToUtf16(GetModuleFilePath(module));
    const size_t n = w.size() < size ? w.size() : size - 1;
    std::memcpy(out, w.data(), n * sizeof(WCHAR));
    out[n] = 0;
    return w.size() < size ? static_cast<DWORD>(n) : size;
}

bool GetAppDataFolder(std::string* out) {
    if (!out) return false;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') {
        std::string s = xdg;
        while (s.size() > 1 && s.back() == '/') s.pop_back();
        *out = s;
        return true;
    }
    std::string home;
    if (const char* h = std::getenv("HOME"); h && *h) {
        home = h;
    } else {
        passwd pw;
        passwd* res = nullptr;
        char buf[4096];
        if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &res) == 0 && res && res->pw_dir) home = res->pw_dir;
    }
    if (home.empty()) return false;
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    *out = (home == "/" ? std::string() : home) + "/.local/share";
    return true;
}

std::string GetFullPath(const std::string& path) {
    std::string in = path;
    if (in.empty() || in[0] != '/') {
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd)) return path;
        in = std::string(cwd) + "/" + in;
    }
    const bool trailing = in.back() == '/';
    std::vector<std::string> parts;
    size_t i = 0;
    // For "/a/./b//../c/" the parts go a, b, back to a, then c, giving "/a/c/". A ".." at the root
    // is dropped. Symbolic links are not looked at, so the result can differ from where the kernel
    // would lead.
    while (i < in.size()) {
        size_t j = in.find('/', i);
        if (j == std::string::npos) j = in.size();
        std::string part = in.substr(i, j - i);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string out;
    for (const auto& p : parts) out += "/" + p;
    // Returning here keeps a bare root from gaining a second '/'.
    if (out.empty()) return "/";
    if (trailing) out += "/";
    return out;
}

BOOL CreateDirectoryA(const char* path, void*) { return path && *path && mkdir(path, 0777) == 0; }
BOOL CreateDirectoryW(const WCHAR* path, void* sec) { return CreateDirectoryA(Narrow(path).c_str(), sec); }

DWORD GetFileAttributesA(const char* path) {
    struct stat st;
    if (!path || !*path || stat(path, &st) != 0) return INVALID_FILE_ATTRIBUTES;
    return Attributes(st);
}
DWORD GetFileAttributesW(const WCHAR* path) { return GetFileAttributesA(Narrow(path).c_str()); }

bool IsExistingFilePath(const char* path) {
    const DWORD a = GetFileAttributesA(path);
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsExistingFolderPath(const char* path) {
    const DWORD a = GetFileAttributesA(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

BOOL DeleteFileA(const char* path) {
    if (!path || !*path) return FALSE;
    struct stat st;
    // lstat looks at the link itself, so a symbolic link is removed even when it points to a
    // folder, and its target stays.
    if (lstat(path, &st) != 0 || S_ISDIR(st.st_mode)) return FALSE;
    // Other kinds skip the lock test: opening a FIFO for reading, for one, could block.
    if (S_ISREG(st.st_mode)) {
        // Holders of OpenSharedFile keep a shared lock; an exclusive one
        // that cannot be had means the file is in use.
        int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd >= 0) {
            const bool busy = flock(fd, LOCK_EX | LOCK_NB) != 0;
            if (busy) {
                close(fd);
                return FALSE;
            }
            // The unlink happens under the exclusive lock; OpenSharedFile waits on that lock and
            // then checks the name again.
            const BOOL ok = unlink(path) == 0;
            close(fd);
            return ok;
        }
    }
    return unlink(path) == 0;
}
BOOL DeleteFileW(const WCHAR* path) { return DeleteFileA(Narrow(path).c_str()); }

BOOL MoveFileA(const char* from, const char* to) {
    if (!from || !to || !*from || !*to) return FALSE;
    // Hard link then unlink refuses an existing target atomically; folders
    // and file systems without links fall back to a checked rename.
    if (link(from, to) == 0) {
        if (unlink(from) == 0) return TRUE;
        // The old name could not be removed, so the new one is taken back and the move is undone.
        unlink(to);
        return FALSE;
    }
    if (errno == EEXIST) return FALSE;
    struct stat st;
    if (lstat(to, &st) == 0) return FALSE;
    return rename(from, to) == 0;
}
BOOL MoveFileW(const WCHAR* from, const WCHAR* to) { return MoveFileA(Narrow(from).c_str(), Narrow(to).c_str()); }

bool GetFileLastWriteTime(const char* path, FILETIME* lastWrite) {
    struct stat st;
    if (!path || !lastWrite || stat(path, &st) != 0) return false;
    *lastWrite = UInt64ToFileTime(ToFileTime(st.st_mtim));
    return true;
}

bool SetFileLastWriteTime(const char* path, const FILETIME* lastWrite) {
    if (!path || !lastWrite) return false;
    const int64_t v = static_cast<int64_t>(FileTimeToUInt64(*lastWrite));
    timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(v / kFileTimePerSecond - kFileTimeEpochDelta);
    // The remainder is in 100 ns steps: 15 becomes 1500 ns, the reverse of ToFileTime.
    times[1].tv_nsec = static_cast<long>(v % kFileTimePerSecond * 100);
    return utimensat(AT_FDCWD, path, times, 0) == 0;
}

bool GetFileSize64(const char* path, uint64_t* size) {
    struct stat st;
    if (!path || !size || stat(path, &st) != 0 || S_ISDIR(st.st_mode)) return false;
    *size = static_cast<uint64_t>(st.st_size);
    return true;
}

bool ListFolder(const std::string& folder, std::vector<FolderEntry>* out) {
    if (!out) return false;
    out->clear();
    DIR* d = opendir(folder.empty() ? "." : folder.c_str());
    if (!d) return false;
    const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    while (dirent* e = readdir(d)) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
        FolderEntry fe;
        fe.name = e->d_name;
        struct stat st;
        // stat follows links. An entry it cannot reach, such as a dangling link, is still listed,
        // with size and time zero and the kind taken from d_type.
        if (stat((base + fe.name).c_str(), &st) == 0) {
            fe.isFolder = S_ISDIR(st.st_mode);
            fe.size = fe.isFolder ? 0 : static_cast<uint64_t>(st.st_size);
            fe.lastWrite = UInt64ToFileTime(ToFileTime(st.st_mtim));
        } else {
            fe.isFolder = e->d_type == DT_DIR;
        }
        out->push_back(std::move(fe));
    }
    closedir(d);
    return true;
}

int OpenSharedFile(const char* path, bool append) {
    if (!path || !*path) return -1;
    // A round that finds the name gone or leading to another file starts over, and O_CREAT then
    // makes the file anew if needed; four such rounds give -1.
    for (int attempt = 0; attempt < 4; ++attempt) {
        int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC | (append ? O_APPEND : 0), 0666);
        if (fd < 0) return -1;
        struct stat st;
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            close(fd);
            return -1;
        }
        // A deleter holds its exclusive lock only around the unlink: wait
        // for it, then make sure the name still leads to this file.
        if (flock(fd, LOCK_SH) != 0) return fd;
        struct stat now;
        // Device and inode together identify a file. Without this check the caller could hold a
        // file that was just deleted and write where no name leads.
        if (stat(path, &now) == 0 && now.st_ino == st.st_ino && now.st_dev == st.st_dev) return fd;
        close(fd);
    }
    return -1;
}

void CloseSharedFile(int fd) {
    if (fd >= 0) close(fd);
}

// Once the exclusive lock is had, fd keeps it until closed, so an OpenSharedFile of the moved file
// waits until then.
BOOL MoveSharedFile(int fd, const char* from, const char* to) {
    // The exclusive lock is had only when no other holder shares the file.
    if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) return FALSE;
    return MoveFileA(from, to);
}
