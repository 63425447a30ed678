// What the status-list benchmarks share: the host's alarm-text callback and
// a language file naming every id of the ranges the lists use.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "base/Language.h"
#include "platform/cstring.h"

namespace statusbench {

inline CString HostText(int, int code, int) {
    CString s;
    s.Format(u"alarm %d", code);
    return s;
}

// A language file naming every id of the ranges the lists use, written
// at once (the table caches found texts; a missing one is read again).
struct LanguageFile {
    std::string dir, path;
    ~LanguageFile() {
        if (!path.empty()) std::remove(path.c_str());
        if (!dir.empty()) rmdir(dir.c_str());
    }
};

inline void InstallLanguage() {
    static LanguageFile file;
    char dir[] = "/tmp/bench_status_XXXXXX";
    if (!mkdtemp(dir)) return;
    file.dir = dir;
    file.path = file.dir + "/lang.ini";
    std::ofstream out(file.path);
    out << "[STRING]\n";
    const int ranges[][2] = {{10000, 11100}, {16100, 16200}, {19800, 20100}, {27100, 27200}, {30000, 33200},
                             {35200, 35300}, {39000, 40100}, {50000, 50010}, {60000, 60010}, {62000, 63200},
                             {68000, 68100}, {69100, 69110}, {80000, 80100}, {82300, 82320}, {84100, 84320},
                             {85000, 85010}};
    for (const auto& r : ranges)
        for (int id = r[0]; id <= r[1]; ++id) out << id << "=text " << id << "\n";
    out.close();
    const std::u16string wide(file.path.begin(), file.path.end());
    GetLanguageInstance()->SetFile(wide.c_str());
}

}  // namespace statusbench

