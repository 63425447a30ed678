// The text of the library's open log file ("" when no file is open).
#pragma once
#include <fstream>
#include <sstream>
#include <string>

#include "base/LogWriter.h"

inline std::string CurrentLogText() {
    CLogWriter* log = GetLogWriter();
    if (!log) return {};
    const std::string file = log->GetCurrentFileName();
    if (file.empty()) return {};
    std::ifstream in(file.find('/') == std::string::npos ? log->GetLogFolder() + file : file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
