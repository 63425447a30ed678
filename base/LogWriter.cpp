/*
 * Writes timestamped lines to a log file and keeps the log folder within a size limit. One writer
 * is made while the library loads, and an unload hook either deletes it or, at process exit, only
 * disables it. WriteLine opens the file on demand and closes it once it passes a byte limit;
 * opening may first prune old files, and closing renames the file after its last line's time.
 * Level and size limit come from an INI file that IsLevelEnabled rereads at intervals.
 */
#include "base/LogWriter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/PathHelpers.h"
#include "base/TcharText.h"
#include "base/TimeHelpers.h"
#include "platform/debug.h"
#include "platform/file.h"
#include "platform/ini.h"
#include "platform/process.h"
#include "platform/string.h"

namespace {

// Set when the writer is gone, so late callers at unload get no object.
std::atomic<bool> g_writerGone{false};

// Date 10, blanks 3, time 8, blanks 3: 24 characters.
constexpr size_t kPrefixLen = 24;  // "YYYY-MM-DD   HH:MM:SS   "

#ifdef UNICODE
// The longest start of the message whose ANSI form fits in limit bytes
// (never splitting a surrogate pair), converted.
std::string ConvertCut(const char16_t* msg, size_t length, size_t limit) {
    std::string all = Utf16ToAnsi(std::u16string_view(msg, length));
    if (all.size() <= limit) return all;
    // A prefix's byte length is known only after converting it, so the cut is found by bisection;
    // best holds the conversion of the first lo units.
    size_t lo = 0, hi = length;  // lo fits, hi does not
    std::string best;
    while (hi - lo > 1) {
        size_t mid = lo + (hi - lo) / 2;
        std::string s = Utf16ToAnsi(std::u16string_view(msg, mid));
        if (s.size() <= limit) {
            lo = mid;
            best.swap(s);
        } else {
            hi = mid;
        }
    }
    // A cut right after a high surrogate would keep half a pair, so that unit is dropped and the
    // text converted again.
    if (lo > 0 && msg[lo - 1] >= 0xD800 && msg[lo - 1] <= 0xDBFF) best = Utf16ToAnsi(std::u16string_view(msg, lo - 1));
    return best;
}
#endif

}  // namespace

CLogWriter* GetLogWriter() {
    // On the heap: exit must not destroy it under threads that still log.
    static CLogWriter* const s_writer = [] {
        WatchProcessExit();
        return new CLogWriter;
    }();
    return g_writerGone.load() ? nullptr : s_writer;
}

// Built while the library loads, before worker threads exist.
static CLogWriter* const g_builtAtLoad = GetLogWriter();

// Runs after the library's own unload hook, which may still log. A dlclose
// closes the file and frees the writer. At exit other threads may still be
// writing: the file is closed for good under the writer's lock (their later
// lines are dropped) and the writer is left to the operating system.
__attribute__((destructor(200))) static void UnloadLogWriter() {
    CLogWriter* writer = GetLogWriter();
    if (!writer) return;
    if (IsProcessExiting()) {
        writer->DisableWriting();
        return;
    }
    g_writerGone = true;
    delete writer;
}

CLogWriter::CLogWriter() {
    m_logFolder = TcharToUtf8(GetAppInstallPath()) + "Log/";
    m_moduleName = TcharToUtf8(GetSelfModuleFileName(nullptr, TRUE));
    m_exeName = TcharToUtf8(GetExeBaseName());
    m_message.reserve(kBufferChars);
    m_line.reserve(kBufferChars);
    LoadConfig();
    m_lastConfigTick = GetTickCount();
}

CLogWriter::~CLogWriter() {
    g_writerGone = true;
    CAutoLock guard(&m_lock);
    CloseFile();
}

BOOL CLogWriter::IsLevelEnabled(int level) {
    if (!m_writing.load()) return FALSE;
    DWORD last = m_lastConfigTick.load();
    // Of several threads that find the interval over, the exchange lets one reload; the others go
    // on with the level in force.
    if (IsTickElapsed(last, kConfigReadMs) && m_lastConfigTick.compare_exchange_strong(last, GetTickCount()))
        LoadConfig();
    return level >= m_level.load();
}

void CLogWriter::LoadConfig() {
    const std::string libDir = [] {
        TCHAR dir[MAX_PATH];
        GetModuleDir(GetSelfModuleHandle(), dir);
        return TcharToUtf8(dir);
    }();
    const std::string app = TcharToUtf8(GetAppInstallPath());
    const std::string candidates[] = {
        libDir + "LOG(" + TcharToUtf8(GetSelfModuleFileName(nullptr, FALSE)) + ").INI",
        app + "LOG(" + TcharToUtf8(GetExeBaseName()) + ").INI",
        app + "LOG.INI",
    };
    // The first existing file wins, from the module's own to the general LOG.INI. With none
    // present the last path stays, and the reads below yield their defaults, level 2 and size 5.
    std::string ini = candidates[2];
    for (const auto& c : candidates) {
        if (IsExistingFilePath(c.c_str())) {
            ini = c;
            break;
        }
    }
    const int level = static_cast<int>(GetPrivateProfileIntA("LOG", "LEVEL", 2, ini.c_str()));
    int size = static_cast<int>(GetPrivateProfileIntA("LOG", "SIZE", 5, ini.c_str()));
    // Values outside 6 to 1024 fall back to 5: both 3 and 2000 give 5.
    if (size < 6 || size > 1024) size = 5;
    {
        std::lock_guard<std::mutex> g(m_configLock);
        m_iniPath = ini;
    }
    m_level = level;
    m_sizeMiB = size;
}

std::string CLogWriter::GetIniPath() {
    std::lock_guard<std::mutex> g(m_configLock);
    return m_iniPath;
}

std::string CLogWriter::GetCurrentFileName() {
    CAutoLock guard(&m_lock);
    return m_fd >= 0 ? m_fileName : std::string();
}

#ifndef UNICODE
void CLogWriter::SetModuleName(const char* name) {
    if (!name) return;
    CAutoLock guard(&m_lock);
    std::string s = name;
    if (s.size() > MAX_PATH - 1) s.resize(MAX_PATH - 1);
    m_moduleName = s;
}
#endif

void CLogWriter::DisableWriting() {
    // Cleared before the lock is taken, so a WriteLine that starts after the close returns at its
    // first check and cannot reopen the file.
    m_writing = false;
    CAutoLock guard(&m_lock);
    m_cleanup = false;
    CloseFile();
}

// The first time is the opening, the second is last: a file opened at 08:00:00 with its last line
// at 09:30:05 carries 08-00-00 and then 09-30-05.
std::string CLogWriter::BuildFileName(const SYSTEMTIME& last) const {
    char times[96];
    std::snprintf(times, sizeof times, "----%4d-%02d-%02d %02d-%02d-%02d----%4d-%02d-%02d %02d-%02d-%02d.log",
                  m_openTime.wYear, m_openTime.wMonth, m_openTime.wDay, m_openTime.wHour, m_openTime.wMinute,
                  m_openTime.wSecond, last.wYear, last.wMonth, last.wDay, last.wHour, last.wMinute, last.wSecond);
    return m_logFolder + m_exeName + "----" + m_moduleName + times;
}

bool CLogWriter::OpenFile() {
    if (!m_writing.load()) return false;
    // Pruning precedes the open, so it cannot remove the file this call is about to create.
    if (m_cleanup) CleanLogFolder(m_logFolder, m_sizeMiB.load());
    GetLocalTime(&m_openTime);
    m_lastLineTime = m_openTime;
    m_fileName = BuildFileName(m_openTime);
#ifdef UNICODE
    CreateDirectoryRecursive(Utf8ToUtf16(m_logFolder).c_str());
#else
    CreateDirectoryRecursive(m_logFolder.c_str());
#endif
    // Another process may write the same file (the same names in the same
    // second): a seek to the end then a write would overwrite its lines.
    m_fd = OpenSharedFile(m_fileName.c_str(), true);
    if (m_fd < 0) return false;
    struct stat st;
    // The file may already hold another writer's lines; their bytes count towards the size limit
    // too.
    m_bytesWritten = fstat(m_fd, &st) == 0 ? static_cast<uint32_t>(std::min<off_t>(st.st_size, 0xFFFFFFFF)) : 0;
    return true;
}

void CLogWriter::CloseFile() {
    if (m_fd < 0) return;
    const std::string renamed = BuildFileName(m_lastLineTime);
    // A failed rename leaves the file under its open-time name. A writer of
    // another process that opened the same name keeps it: the last to close
    // renames it.
    if (renamed != m_fileName) MoveSharedFile(m_fd, m_fileName.c_str(), renamed.c_str());
    CloseSharedFile(m_fd);
    m_fd = -1;
    m_bytesWritten = 0;
}

// Takes no lock itself although it changes m_fd, m_line and the times, so callers must hold
// m_lock.
void CLogWriter::WriteLine(const TCHAR* message, size_t length) {
    if (!m_writing.load()) return;
    if (m_fd < 0 && !OpenFile()) return;
    // Must follow OpenFile, which resets this time to the opening time; CloseFile later builds the
    // final name from it.
    GetLocalTime(&m_lastLineTime);
    char prefix[64];
    std::snprintf(prefix, sizeof prefix, "%04d-%02d-%02d   %02d:%02d:%02d   ", m_lastLineTime.wYear,
                  m_lastLineTime.wMonth, m_lastLineTime.wDay, m_lastLineTime.wHour, m_lastLineTime.wMinute,
                  m_lastLineTime.wSecond);
    // The line with its "\r\n" fits the line buffer, terminator included.
    const size_t room = kBufferChars - 1 - kPrefixLen - 2;
    if (length > kBufferChars - 1) length = kBufferChars - 1;
    m_line.assign(prefix, kPrefixLen);
#ifdef UNICODE
    m_converted = ConvertCut(message, length, room);
    m_line += m_converted;
#else
    m_line.append(message, std::min(length, room));
#endif
    m_line += "\r\n";
    size_t done = 0;
    // write may accept only part of the line, so the rest is sent again. An interrupted call is
    // retried; any other failure drops the remainder.
    while (done < m_line.size()) {
        ssize_t n = write(m_fd, m_line.data() + done, m_line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    m_bytesWritten += static_cast<uint32_t>(done);
    // Checked after the write, so a line is not split between files; the next line opens a new
    // one.
    if (m_bytesWritten > kMaxFileBytes) CloseFile();
}

uint64_t CollectLogFiles(const std::string& folder, std::vector<LogFileRecord>* files, bool* timedOut) {
    files->clear();
    *timedOut = false;
    std::vector<FolderEntry> entries;
    if (!ListFolder(folder, &entries)) return 0;
    const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    const DWORD start = GetTickCount();
    uint64_t total = 0;
    for (const auto& e : entries) {
        // Every entry that is not a folder counts, whatever its name, so unrelated files kept here
        // can be deleted as well.
        if (e.isFolder) continue;
        LogFileRecord r;
        r.path = base + e.name;
        FILETIME local;
        // A time that cannot be converted becomes 0, which sorts the file as the oldest and so
        // first for deletion.
        if (!FileTimeToLocalFileTime(&e.lastWrite, &local) || !FileTimeToDosDateTime(&local, &r.dosDate, &r.dosTime))
            r.dosDate = r.dosTime = 0;
        // After a second no more sizes are read and the total stays partial, but the remaining
        // files are still listed for the sort by age.
        if (!*timedOut && IsTickElapsed(start, 1000)) *timedOut = true;
        if (!*timedOut) {
            uint64_t size = 0;
            if (GetFileSize64(r.path.c_str(), &size)) r.size = size;
            total += r.size;
        }
        files->push_back(std::move(r));
    }
    // Packed DOS dates and times compare in time order as plain numbers; files with equal stamps
    // keep their listing order.
    std::stable_sort(files->begin(), files->end(), [](const LogFileRecord& a, const LogFileRecord& b) {
        return a.dosDate != b.dosDate ? a.dosDate < b.dosDate : a.dosTime < b.dosTime;
    });
    return total;
}

// Deletes from the front of the list, which must be sorted oldest first, until the total is below
// the cap. With a cap of 5 MiB and files of 2, 3 and 2 MiB, removing the first leaves exactly 5,
// which is not below, so the second goes too. After a timeout the total is unreliable, and only
// the end of the list or the 3 seconds stop the loop.
void DeleteOldestLogFiles(const std::vector<LogFileRecord>& files, uint64_t total, bool timedOut, int sizeMiB) {
    const uint64_t cap = static_cast<uint64_t>(sizeMiB > 0 ? sizeMiB : 0) * 1048576u;
    if (total < cap && !timedOut) return;
    const DWORD start = GetTickCount();
    for (const auto& f : files) {
        if (DeleteFileA(f.path.c_str())) {
            // The subtraction is capped at total, as an unsigned value would otherwise wrap to a
            // huge one.
            total -= std::min(total, f.size);
            if (!timedOut && total < cap) break;
        }
        if (IsTickElapsed(start, 3000)) break;
    }
}

void CleanLogFolder(const std::string& folder, int sizeMiB) {
    std::vector<LogFileRecord> files;
    bool timedOut = false;
    const uint64_t total = CollectLogFiles(folder, &files, &timedOut);
    DeleteOldestLogFiles(files, total, timedOut, sizeMiB);
}

// Each byte takes three characters, and data that does not fit is cut. A buffer of 10 gives (10 -
// 3) / 3 = 2 bytes, so AB CD yields "AB CD " with the terminator at index 6 and a result of 6.
// Null data yields an empty string.
int FormatHexDump(char* buffer, int bufferSize, const void* data, int dataLength) {
    if (!buffer || bufferSize <= 0) return 0;
    int count = (bufferSize - 3) / 3;
    if (count < 0) count = 0;
    if (!data || dataLength < 0) dataLength = 0;
    if (count > dataLength) count = dataLength;
    static const char kHex[] = "0123456789ABCDEF";
    const auto* p = static_cast<const unsigned char*>(data);
    for (int i = 0; i < count; ++i) {
        buffer[3 * i] = kHex[p[i] >> 4];
        buffer[3 * i + 1] = kHex[p[i] & 0xF];
        buffer[3 * i + 2] = ' ';
    }
    buffer[3 * count] = 0;
    return 3 * count;
}

#ifndef UNICODE
void DebugTraceText(const std::string& text) {
    // Longer text is cut to 510 characters, which makes at most 511 with the newline.
    std::string s = text.substr(0, 510);
    s += '\n';
    OutputDebugStringA(s.c_str());
}
#endif
