/*
 * Maps the Windows loader calls onto dlopen, dlclose and dlsym, and lets decorated export names
 * resolve through a process-wide alias table guarded by one mutex. Registration files a library's
 * names under the path dladdr reports for one of its addresses. A lookup tries the name as given,
 * then finds the path whose handle equals the caller's and looks up the plain name there.
 */
#include "platform/module.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <string>

namespace {
std::mutex g_aliasLock;
// Library file name -> (Windows name -> plain name).
std::map<std::string, std::map<std::string, std::string>>& Aliases() {
    // Allocated once and never deleted, so no exit-time destructor can take the map from a late
    // caller. Callers hold g_aliasLock.
    static auto* m = new std::map<std::string, std::map<std::string, std::string>>;
    return *m;
}

std::string LibraryFileOf(const void* addr) {
    Dl_info info{};
    if (!addr || !dladdr(addr, &info) || !info.dli_fname) return {};
    return info.dli_fname;
}
}  // namespace

void RegisterExportAliases(const void* addr, const ExportAlias* table, size_t count) {
    std::string lib = LibraryFileOf(addr);
    std::lock_guard<std::mutex> g(g_aliasLock);
    auto& m = Aliases()[lib];
    for (size_t i = 0; i < count; ++i)
        if (table[i].windowsName && table[i].plainName) m[table[i].windowsName] = table[i].plainName;
}

HMODULE LoadLibraryA(const char* path) { return path ? dlopen(path, RTLD_NOW | RTLD_LOCAL) : nullptr; }

BOOL FreeLibrary(HMODULE m) { return m && dlclose(m) == 0; }

void* GetProcAddress(HMODULE module, const char* name) {
    if (!module || !name) return nullptr;
    if (void* p = dlsym(module, name)) return p;
    // The decorated forms live in the alias table of the library the handle names.
    std::string plain;
    {
        std::lock_guard<std::mutex> g(g_aliasLock);
        for (auto& [lib, m] : Aliases()) {
            auto it = m.find(name);
            if (it == m.end()) continue;
            // RTLD_NOLOAD gives a handle only for a library already loaded, but still takes a
            // reference, which the dlclose below returns.
            void* h = dlopen(lib.c_str(), RTLD_NOW | RTLD_NOLOAD);
            if (!h) continue;
            bool same = (h == module);
            dlclose(h);
            if (same) {
                plain = it->second;
                break;
            }
        }
    }
    return plain.empty() ? nullptr : dlsym(module, plain.c_str());
}
