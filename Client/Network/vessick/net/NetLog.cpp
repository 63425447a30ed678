/*
 * Formats one message into a fixed line and writes it to the debug output.
 */
#include "NetLog.h"

#include <cstdarg>
#include <cstdio>

#include "platform/debug.h"

void NetLog(int level, const char* fmt, ...) {
    char line[512];
    int n = std::snprintf(line, sizeof line, "[net %d] ", level);
    if (n < 0) return;
    va_list ap;
    va_start(ap, fmt);
    // One byte is held back for the newline: text ends by index 510, the final zero by 511.
    std::vsnprintf(line + n, sizeof line - static_cast<size_t>(n) - 1, fmt, ap);
    va_end(ap);
    size_t len = 0;
    while (line[len]) ++len;
    if (len == 0 || line[len - 1] != '\n') {
        line[len] = '\n';
        line[len + 1] = 0;
    }
    OutputDebugStringA(line);
}
