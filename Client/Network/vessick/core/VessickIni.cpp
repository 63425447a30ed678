#include "VessickIni.h"

#include <dlfcn.h>
#include <limits.h>

#include <cstdio>
#include <mutex>

#include "platform/ini.h"

namespace {
// Constant-initialised: the load hook may run before this file's dynamic
// initialisers.
std::mutex g_moduleLock;
char g_moduleFile[PATH_MAX];

std::string FileOfThisCode() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&FileOfThisCode), &info) && info.dli_fname) return info.dli_fname;
    return {};
}
}  // namespace

void SetVessickModuleFile(const char* path) {
    std::lock_guard<std::mutex> g(g_moduleLock);
    snprintf(g_moduleFile, sizeof g_moduleFile, "%s", path ? path : "");
}

std::string GetVessickModuleFile() {
    {
        std::lock_guard<std::mutex> g(g_moduleLock);
        if (g_moduleFile[0]) return g_moduleFile;
    }
    return FileOfThisCode();
}

std::string GetVessickIniPath() {
    std::string file = GetVessickModuleFile();
    size_t slash = file.rfind('/');
    std::string dir = slash == std::string::npos ? std::string("./") : file.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    // Base name: everything before the last '.' ("libvessick.so": "libvessick"),
    // as the base library's module INI path has it.
    size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return dir + name + ".ini";
}

int VessickIniInt(const char* key, int defaultValue) {
    std::string path = GetVessickIniPath();
    return static_cast<int>(GetPrivateProfileIntA("CONFIG", key, defaultValue, path.c_str()));
}

int IniRealPlayStreamEnable() { return VessickIniInt("RealPlayStreamEnable", 0); }
int IniRealPlayStreamType() { return VessickIniInt("RealPlayStreamType", 1); }
int IniPlaybackDelayMinSecond() { return VessickIniInt("PlaybackDelayMinSecond", 10000); }
int IniRecSearchMBSize() { return VessickIniInt("RecSearchMBSize", 0); }

int IniLiveStreamType(int requested) {
    return IniRealPlayStreamEnable() != 0 ? IniRealPlayStreamType() : requested;
}
