// The library's own INI file: named after the library, beside it, section
// [CONFIG]. Read on every use; the library never writes it.
#pragma once
#include <string>

// File of the loaded library (set by the load hook); the INI path derives
// from it. Without one the file that holds this code is used.
void SetVessickModuleFile(const char* path);
std::string GetVessickModuleFile();
// Folder of the library, its base name and ".ini".
std::string GetVessickIniPath();

// [CONFIG] integer, read now.
int VessickIniInt(const char* key, int defaultValue);

// The keys of [CONFIG] with their defaults.
int IniRealPlayStreamEnable();     // "RealPlayStreamEnable", 0
int IniRealPlayStreamType();       // "RealPlayStreamType", 1
int IniPlaybackDelayMinSecond();   // "PlaybackDelayMinSecond", 10000
int IniRecSearchMBSize();          // "RecSearchMBSize", 0
// The stream type an own live-view task uses: the configured one when
// "RealPlayStreamEnable" is non-zero, else the caller's.
int IniLiveStreamType(int requested);
