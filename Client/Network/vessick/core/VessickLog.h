// The library's log lines go through here, so the writer behind them can be
// changed in one place.
#pragma once

// Name carried by the library's log output.
void VessickLogSetModuleName(const char* name);
// printf-style line at the given level.
void VessickLog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
