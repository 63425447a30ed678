// Time-zone scope and a SYSTEMTIME maker for tests of local-time code.
#pragma once
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/wintypes.h"

// Sets TZ for the scope and restores it.
class ZoneScope {
public:
    explicit ZoneScope(const char* tz) {
        const char* old = std::getenv("TZ");
        m_had = old != nullptr;
        // Copied at once, because the setenv below may overwrite or free the text that getenv
        // points to.
        if (old) m_old = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ZoneScope() {
        // m_had tells a TZ that was unset from one that was set but empty, so each comes back as
        // it was.
        if (m_had)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        // Without this the C library could keep using the zone that it last read.
        tzset();
    }
    ZoneScope(const ZoneScope&) = delete;
    ZoneScope& operator=(const ZoneScope&) = delete;

private:
    bool m_had;
    std::string m_old;
};

// Nothing is range-checked or normalised, and wDayOfWeek stays 0 whatever the date.
inline SYSTEMTIME St(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(y);
    st.wMonth = static_cast<WORD>(mo);
    st.wDay = static_cast<WORD>(d);
    st.wHour = static_cast<WORD>(h);
    st.wMinute = static_cast<WORD>(mi);
    st.wSecond = static_cast<WORD>(s);
    st.wMilliseconds = static_cast<WORD>(ms);
    return st;
}
