// The transport code's log line. One place to point at the library's log
// writer; for now it goes to the debug output.
#pragma once

enum { NET_LOG_DEBUG = 1, NET_LOG_INFO = 2, NET_LOG_WARN = 3, NET_LOG_ERROR = 4 };

void NetLog(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
