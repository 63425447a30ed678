#include "api/QuorlinGlobal.h"

#include <dlfcn.h>
#include <limits.h>

#include <atomic>
#include <cstdio>
#include <mutex>

namespace {
// Constant-initialised: the load hook may run before dynamic initialisers.
std::atomic<int> g_recntCount{2};
std::mutex g_moduleLock;
char g_moduleFile[PATH_MAX];

std::string FileOfThisCode() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&FileOfThisCode), &info) && info.dli_fname) return info.dli_fname;
    return {};
}
}  // namespace

int GetRecntCount() { return g_recntCount.load(); }

int SetRecntCount(int count) {
    int kept = count;
    if (kept <= 0) kept = 1;
    if (kept >= 10) kept = 10;
    g_recntCount.store(kept);
    return count;
}

void SetQuorlinModuleFile(const char* path) {
    std::lock_guard<std::mutex> g(g_moduleLock);
    std::snprintf(g_moduleFile, sizeof g_moduleFile, "%s", path ? path : "");
}

std::string GetQuorlinModuleFile() {
    {
        std::lock_guard<std::mutex> g(g_moduleLock);
        if (g_moduleFile[0]) return g_moduleFile;
    }
    return FileOfThisCode();
}

std::string GetQuorlinIniPath() {
    std::string file = GetQuorlinModuleFile();
    size_t slash = file.rfind('/');
    std::string dir = slash == std::string::npos ? std::string("./") : file.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return dir + name + ".ini";
}

int CheckHandle(void** out, void* object) {
    if (!object || !out) return 1;
    *out = object;
    return 0;
}

int CloseQuorlinObject(CQuorlinObject* object) {
    if (!object) return 1;
    delete object;
    return 0;
}
