/*
 * Keeps a library's file path in a fixed buffer under a mutex and derives the INI path from it.
 * While the buffer is empty, Get asks the dynamic loader which file holds this code.
 */
#include "base/ModuleFile.h"

#include <dlfcn.h>

#include <cstdio>

namespace {
std::string FileOfThisCode() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&FileOfThisCode), &info) && info.dli_fname) return info.dli_fname;
    return {};
}
}  // namespace

void CModuleFile::Set(const char* path) {
    std::lock_guard<std::mutex> g(m_lock);
    std::snprintf(m_file, sizeof m_file, "%s", path ? path : "");
}

std::string CModuleFile::Get() const {
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (m_file[0]) return m_file;
    }
    return FileOfThisCode();
}

std::string CModuleFile::IniPath() const {
    std::string file = Get();
    size_t slash = file.rfind('/');
    std::string dir = slash == std::string::npos ? std::string("./") : file.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    size_t dot = name.rfind('.');
    // A dot at position 0 starts the name, so ".quorlin" stays whole and gives ".quorlin.ini".
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return dir + name + ".ini";
}
