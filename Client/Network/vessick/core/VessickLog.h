// The library's log lines go through here, so the writer behind them can be
// changed in one place.
#pragma once
#include "base/LogWriter.h"

// Name carried by the library's log files.
void VessickLogSetModuleName(const char* name);

// printf-style line at the given level (MSVC format rules, type-checked).
template <class... A>
void VessickLog(int level, const char* format, const A&... args) {
    WriteLog(GetLogWriter(), level, format, args...);
}
