// The library's one rotating log. A line is written when its level is at
// least LEVEL from the first existing of "LOG(<library file>).INI" beside the
// library, "LOG(<program>).INI" and "LOG.INI" in the application path
// ([LOG] LEVEL default 2, SIZE in MiB default 5, re-read every minute).
// Files go to "Log/" below the application path, named after the program,
// the library and the times of their first and last line; a file above
// 1 MiB is closed and renamed, and opening a new one trims the folder to
// SIZE by deleting the oldest files.
//
// The wide build formats wide text and writes it in the ANSI code page; the
// narrow build writes its text as it is. Never log a password, a key or the
// secret part of a session text.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "base/MutexLock.h"
#include "platform/format.h"
#include "platform/time.h"
#include "platform/wintypes.h"

class CLogWriter {
public:
    // Characters of the message, converted and line buffers.
    static constexpr int kBufferChars = 10240;
    // A file above this many bytes is closed and renamed.
    static constexpr uint32_t kMaxFileBytes = 0x100000;
    static constexpr DWORD kConfigReadMs = 60000;

    CLogWriter();
    ~CLogWriter();
    CLogWriter(const CLogWriter&) = delete;
    CLogWriter& operator=(const CLogWriter&) = delete;

    // Re-reads the INI when a minute has passed since the last read; then
    // level >= LEVEL. Always 0 once writing is switched off.
    BOOL IsLevelEnabled(int level);
    void LoadConfig();
#ifndef UNICODE
    // Replaces the module name in file names (at most 259 characters).
    void SetModuleName(const char* name);
#endif
    // The plug-ins keep their log object but write nothing: no file is
    // opened and the folder is never cleaned.
    void DisableWriting();

    // Writes one line (the message cut to the buffer) under the lock.
    void WriteLine(const TCHAR* message, size_t length);
    void CloseFile();

    CMutexLock& GetLock() { return m_lock; }
    // The message buffer for WriteLog; use under the lock only.
    std::basic_string<TCHAR>& MessageBuffer() { return m_message; }

    int GetLevel() const { return m_level.load(); }
    int GetSizeMiB() const { return m_sizeMiB.load(); }
    // UTF-8 paths; the file name is empty while no file is open.
    std::string GetIniPath();
    std::string GetLogFolder() const { return m_logFolder; }
    std::string GetCurrentFileName();

private:
    bool OpenFile();
    std::string BuildFileName(const SYSTEMTIME& lastLine) const;

    CMutexLock m_lock;
    std::mutex m_configLock;  // the INI path only
    std::string m_iniPath;
    std::atomic<int> m_level{2};
    std::atomic<int> m_sizeMiB{5};
    std::atomic<DWORD> m_lastConfigTick{0};
    std::atomic<bool> m_writing{true};

    std::string m_logFolder;   // ends with '/'
    std::string m_moduleName;  // UTF-8
    std::string m_exeName;     // UTF-8
    std::string m_fileName;
    SYSTEMTIME m_openTime{};
    SYSTEMTIME m_lastLineTime{};
    uint32_t m_bytesWritten = 0;
    int m_fd = -1;
    bool m_cleanup = true;

    std::basic_string<TCHAR> m_message;
    std::string m_converted;
    std::string m_line;
};

// The library's one log writer; null once a dlclose has destroyed it (at exit
// it stays, its file closed).
CLogWriter* GetLogWriter();

// Formats (printf with MSVC's rules, type-checked) and writes a line when
// the level is enabled. Returns 1 when written or attempted, 0 filtered.
template <class... A>
int WriteLog(CLogWriter* log, int level, const TCHAR* format, const A&... args) {
    if (!log || !log->IsLevelEnabled(level)) return 0;
    CAutoLock guard(&log->GetLock());
    auto& msg = log->MessageBuffer();
    msg.clear();
    if (format) FormatAppend(msg, format, args...);
    log->WriteLine(msg.data(), msg.size());
    return 1;
}

// One file of the log folder, as the cleanup sees it.
struct LogFileRecord {
    std::string path;
    WORD dosDate = 0;  // of the last-write time in local time
    WORD dosTime = 0;
    uint64_t size = 0;
};
// Every entry of the folder that is not a folder, oldest first (equal times
// keep their listing order); sizes are measured for 1000 ms at most, after
// which *timedOut is set and the rest count 0. Returns the measured total.
uint64_t CollectLogFiles(const std::string& folder, std::vector<LogFileRecord>* files, bool* timedOut);
// Deletes oldest first while the total is at least the cap (or always, when
// the scan timed out), for at most 3000 ms; files that cannot be deleted
// (such as another library's open log) are skipped.
void DeleteOldestLogFiles(const std::vector<LogFileRecord>& files, uint64_t total, bool timedOut, int sizeMiB);
void CleanLogFolder(const std::string& folder, int sizeMiB);

// "%02X " for each byte that fits, at most (bufferSize - 3) / 3 of them,
// then a terminating zero where there is room; nothing at all for a size of
// 0 or less. Returns the characters written before the zero.
int FormatHexDump(char* buffer, int bufferSize, const void* data, int dataLength);

#ifndef UNICODE
// Text (at most 10236 characters, none for a null format), two blanks when
// there is text, and the hex dump of the data in the rest of 10176 bytes,
// written as one line.
template <class... A>
int WriteLogData(CLogWriter* log, int level, const void* data, int dataLength, const char* format,
                 const A&... args) {
    if (!log || !log->IsLevelEnabled(level)) return 0;
    CAutoLock guard(&log->GetLock());
    auto& msg = log->MessageBuffer();
    msg.clear();
    if (format) {
        FormatAppend(msg, format, args...);
        if (msg.size() > 10236) msg.resize(10236);
        if (!msg.empty()) msg += "  ";
    }
    const int used = static_cast<int>(msg.size());
    const int room = 10176 - used;
    if (data && room > 0) {
        const size_t at = msg.size();
        msg.resize(at + static_cast<size_t>(room));
        const int n = FormatHexDump(&msg[at], room, data, dataLength);
        msg.resize(at + static_cast<size_t>(n));
    }
    log->WriteLine(msg.data(), msg.size());
    return 1;
}

void DebugTraceText(const std::string& text);
// At most 510 characters and a line feed to the debug output, whatever the
// level.
template <class... A>
void DebugTrace(const char* format, const A&... args) {
    if (!format) return;
    std::string s;
    FormatAppend(s, format, args...);
    DebugTraceText(s);
}
#endif
