/*
 * Formats the UTC date line and filters text on its way into an HTTP request, so that control
 * characters in it cannot break a line.
 */
#include "HttpDate.h"

#include <cstdio>

// English names whatever the process locale is.
static const char* const kDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string GetHttpDateLineAt(std::time_t utc) {
    std::tm tm{};
    // The range checks guard the two name tables. A time that cannot be converted gives an empty
    // string, not a partial line.
    if (!gmtime_r(&utc, &tm) || tm.tm_wday < 0 || tm.tm_wday > 6 || tm.tm_mon < 0 || tm.tm_mon > 11) return "";
    char line[64];
    std::snprintf(line, sizeof line, "Date: %s, %s %02d %04d %02d:%02d:%02d GMT\r\n", kDays[tm.tm_wday],
                  kMonths[tm.tm_mon], tm.tm_mday, tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return line;
}

std::string GetHttpDateLine() { return GetHttpDateLineAt(std::time(nullptr)); }

void AppendRequestTargetText(std::string& out, const char* text) {
    if (!text) return;
    static const char kHex[] = "0123456789ABCDEF";
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        // A blank becomes "%20", a line feed "%0A". '%' itself passes unchanged, so text that is
        // already encoded is not encoded twice.
        if (*p <= 0x20 || *p == 0x7F) {
            out += '%';
            out += kHex[*p >> 4];
            out += kHex[*p & 15];
        } else {
            out += static_cast<char>(*p);
        }
    }
}

void AppendHostText(std::string& out, const std::string& host) {
    // The cast matters where char is signed: bytes from 0x80 up would compare as negative and be
    // dropped.
    for (const char c : host)
        if (static_cast<unsigned char>(c) > 0x20 && c != 0x7F) out += c;
}
