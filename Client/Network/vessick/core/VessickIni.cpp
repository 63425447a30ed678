/*
 * Reads the library's settings from an INI file whose path is derived from the stored module file
 * on each read. The named getters fix a key and its default, and all go through VessickIniInt.
 */
#include "VessickIni.h"

#include "base/ModuleFile.h"
#include "platform/ini.h"

namespace {
// Constant-initialised: the load hook may run before this file's dynamic
// initialisers.
CModuleFile g_moduleFile;
}  // namespace

void SetVessickModuleFile(const char* path) { g_moduleFile.Set(path); }

std::string GetVessickModuleFile() { return g_moduleFile.Get(); }

std::string GetVessickIniPath() { return g_moduleFile.IniPath(); }

int VessickIniInt(const char* key, int defaultValue) {
    std::string path = GetVessickIniPath();
    // The Windows-style call returns an unsigned value; the cast gives negative numbers their sign
    // back.
    return static_cast<int>(GetPrivateProfileIntA("CONFIG", key, defaultValue, path.c_str()));
}

int IniRealPlayStreamEnable() { return VessickIniInt("RealPlayStreamEnable", 0); }
int IniRealPlayStreamType() { return VessickIniInt("RealPlayStreamType", 1); }
int IniPlaybackDelayMinSecond() { return VessickIniInt("PlaybackDelayMinSecond", 10000); }
int IniRecSearchMBSize() { return VessickIniInt("RecSearchMBSize", 0); }

// With the enable key at 1 and the type key at 0, a request for 1 yields 0.
int IniLiveStreamType(int requested) {
    return IniRealPlayStreamEnable() != 0 ? IniRealPlayStreamType() : requested;
}
