#include "VessickLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/debug.h"

namespace {
// Written once by the load hook before any other thread exists.
char g_moduleName[260] = "vessick";
}  // namespace

void VessickLogSetModuleName(const char* name) {
    if (!name) return;
    snprintf(g_moduleName, sizeof g_moduleName, "%s", name);
}

void VessickLog(int level, const char* format, ...) {
    if (!format) return;
    char text[1024];
    int n = snprintf(text, sizeof text, "%s[%d] ", g_moduleName, level);
    if (n < 0 || n >= static_cast<int>(sizeof text)) return;
    va_list ap;
    va_start(ap, format);
    vsnprintf(text + n, sizeof text - n, format, ap);
    va_end(ap);
    size_t len = strlen(text);
    if (len + 1 < sizeof text) {
        text[len] = '\n';
        text[len + 1] = 0;
    }
    OutputDebugStringA(text);
}
