// The German locale, built into a temporary folder, made the process locale
// for the scope: its decimal point is a comma. The C locale and LOCPATH come
// back at the end of the scope.
#pragma once
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/TempDir.h"

class DecimalCommaLocale {
public:
    DecimalCommaLocale() {
        const std::string cmd = "localedef -i de_DE -f UTF-8 '" + m_dir.path() + "/de_DE.UTF-8' >/dev/null 2>&1";
        m_built = std::system(cmd.c_str()) == 0;
        const char* oldPath = std::getenv("LOCPATH");
        m_hadPath = oldPath != nullptr;
        if (oldPath) m_savedPath = oldPath;
        setenv("LOCPATH", m_dir.path().c_str(), 1);
        m_set = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
        char probe[32];
        std::snprintf(probe, sizeof probe, "%.2f", 1.5);
        m_probe = probe;
    }
    ~DecimalCommaLocale() { Restore(); }
    DecimalCommaLocale(const DecimalCommaLocale&) = delete;
    DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;

    // localedef ran (package locales) and the locale was set.
    bool built() const { return m_built; }
    bool set() const { return m_set; }
    // "%.2f" of 1.5 under the locale: "1,50" when it has a decimal comma.
    const std::string& probe() const { return m_probe; }
    // The C locale and the old LOCPATH again (also at the end of the scope).
    void Restore() {
        if (m_restored) return;
        m_restored = true;
        std::setlocale(LC_ALL, "C");
        if (m_hadPath)
            setenv("LOCPATH", m_savedPath.c_str(), 1);
        else
            unsetenv("LOCPATH");
    }

private:
    TempDir m_dir;
    bool m_built = false;
    bool m_set = false;
    bool m_hadPath = false;
    bool m_restored = false;
    std::string m_savedPath;
    std::string m_probe;
};
