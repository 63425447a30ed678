// A library's own file, as its load hook found it, and the INI file named
// after it: the library's folder, its base name and ".ini"
// ("libquorlin.so": "libquorlin.ini"). Read on every call, so a test may
// point it elsewhere.
#pragma once
#include <limits.h>

#include <mutex>
#include <string>

class CModuleFile {
public:
    // constexpr: an object at namespace scope is constant-initialised, so a
    // load hook that runs before the library's dynamic initialisers may set it.
    constexpr CModuleFile() = default;
    CModuleFile(const CModuleFile&) = delete;
    CModuleFile& operator=(const CModuleFile&) = delete;

    // Null or "" forgets the file set.
    void Set(const char* path);
    // The file set; without one the file that holds this code.
    std::string Get() const;
    // Without a folder: "./". The extension is what follows the last '.'
    // of the name, unless that dot starts it.
    std::string IniPath() const;

private:
    mutable std::mutex m_lock;
    char m_file[PATH_MAX] = {};
};
