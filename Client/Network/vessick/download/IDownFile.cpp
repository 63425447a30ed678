/*
 * Stores a remote recording in a local file and resumes a partial copy. StartDownFile opens the
 * file, puts the record and the present size into the request block and starts the link. Received
 * pieces then go through OnRecvData to WritePiece, which turns the remote offset into a local
 * position, and OnReconnect renews the resume offset. m_fileSize follows the end of the local data
 * throughout.
 */
#include "download/IDownFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/ByteOrder.h"
#include "net/NetLog.h"
#include "platform/string.h"
#include "platform/time.h"
#include "search/SearchRecord.h"

namespace {

// Writes all of [data, data + length) at pos; false on a short write.
bool WriteAt(int fd, const void* data, size_t length, int64_t pos) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (length > 0) {
        const ssize_t n = pwrite(fd, p, length, static_cast<off_t>(pos));
        if (n < 0 && errno == EINTR) continue;
        // Zero counts as a failure too, since retrying without progress could loop forever.
        if (n <= 0) return false;
        p += n;
        pos += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

bool WriteZeros(int fd, int64_t from, int64_t count) {
    static const uint8_t zeros[65536] = {};
    while (count > 0) {
        const size_t n = count < static_cast<int64_t>(sizeof zeros) ? static_cast<size_t>(count) : sizeof zeros;
        if (!WriteAt(fd, zeros, n, from)) return false;
        from += static_cast<int64_t>(n);
        count -= static_cast<int64_t>(n);
    }
    return true;
}

// A closed descriptor or a failed fstat gives 0, which means resuming from the start.
int64_t FileSize(int fd) {
    struct stat st;
    return fd >= 0 && fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
}

}  // namespace

// Text lengths keep the fields apart: 31 characters from byte 300 end at 330, so the zeroed byte
// 331 still ends the text before nChn at 332.
void WriteDownFileBlock(uint8_t* block, const _tagGPSFile& file, uint32_t resume) {
    CopyBoundedText(reinterpret_cast<char*>(block + 36), file.szFile, 215);
    WriteLE32(block + 276, file.nOffsetBase);
    WriteLE32(block + 292, file.nBegTime);
    WriteLE32(block + 296, file.nEndTime);
    CopyBoundedText(reinterpret_cast<char*>(block + 300), file.szDevIDNO, 31);
    WriteLE32(block + 332, file.nChn);
    WriteLE32(block + 336, file.nFileLen);
    WriteLE32(block + 340, file.nFileType);
    WriteLE32(block + 344, file.nLocation);
    WriteLE32(block + 348, file.nSvrWord);
    WriteLE32(block + 352, 0);
    WriteLE32(block + kDownFileResumeAt, resume);
}

CIDownFile::CIDownFile(int value)
    : m_fd(-1), m_nOffsetBase(0), m_bWriteToFile(0), m_bProgressSent(false), m_lastProgress(0), m_nValue(value),
      m_fileSize(0), m_bWriteFailed(false) {
    Parser().SetBufferSize(kFrameBufferSize);
}

// Stops the worker while this class's overrides and members still exist; in a base destructor they
// would be gone.
CIDownFile::~CIDownFile() { StopDownFile(); }

int CIDownFile::SetRealServer(const char* address, int port) {
    m_server.Set(address, port);
    return 0;
}

int CIDownFile::StartDownFile(const _tagGPSFile& file, const std::string& path) {
    if (IsRunning()) return 1;
    // A link that ended without StopDownFile can leave its file open; closing it here keeps the
    // descriptor from being lost.
    CloseFile();
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        NetLog(NET_LOG_WARN, "CIDownFile: the local file does not open (errno %d)", errno);
        return 1;
    }
    m_fd = fd;
    m_path = path;
    m_fileSize = FileSize(fd);
    m_bWriteToFile = 1;
    m_bWriteFailed = false;
    // Lets the first piece report progress at once, whatever the tick.
    m_bProgressSent = false;
    m_nOffsetBase = file.nOffsetBase;
    // Clears what an earlier request left in the block from byte 36 on.
    std::memset(RequestBlock() + 36, 0, kLinkRequestBlockSize - 36);
    char idno[32];
    CopyBoundedText(idno, file.szDevIDNO, 31);
    SetDevice(idno, kRequestKind);
    WriteDownFileBlock(RequestBlock(), file, static_cast<uint32_t>(m_fileSize));
    if (!Start()) {
        // Also removes the file again if it is empty, as when open has just created it.
        CloseFile();
        return 1;
    }
    return 0;
}

// The path must be non-null and end in a zero unit, which the loop searches for.
int CIDownFile::StartDownFileW(const _tagGPSFile& file, const WCHAR* path) {
    size_t n = 0;
    while (path[n]) ++n;
    return StartDownFile(file, Utf16ToUtf8(std::u16string_view(path, n)));
}

int CIDownFile::StopDownFile() {
    Stop();
    CloseFile();
    return 0;
}

void CIDownFile::CloseFile() {
    if (m_fd < 0) return;
    struct stat st;
    // The regular-file test matters because a device can also report size 0 and must not be
    // unlinked.
    const bool empty = fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0;
    close(m_fd);
    m_fd = -1;
    if (empty) unlink(m_path.c_str());
}

void CIDownFile::OnReconnect() {
    // Taken from the file itself, so the new request continues after the bytes really there: 5000
    // on disk asks from 5000.
    m_fileSize = FileSize(m_fd);
    WriteLE32(RequestBlock() + kDownFileResumeAt, static_cast<uint32_t>(m_fileSize));
}

void CIDownFile::Fail(const char* why) {
    NetLog(NET_LOG_WARN, "CIDownFile: %s", why);
    // The exchange returns the old value, so each failure is logged but only the first posts a
    // message. The flag holds until the next StartDownFile.
    if (m_bWriteFailed.exchange(true)) return;
    PostMsg(LINK_MSG_FAILED, kWriteFailedCode);
}

void CIDownFile::OnRecvData(const char* subHeader, const char* payload, int payloadLength) {
    const auto* sub = reinterpret_cast<const uint8_t*>(subHeader);
    // The sub-header carries the remote offset in bytes 0 to 3 and, in bytes 4 to 7, a value that
    // must be 2 here.
    if (ReadLE32(sub + 4) != 2 || payloadLength < 0 || !m_bWriteToFile || m_fd < 0) return;
    WritePiece(static_cast<int64_t>(ReadLE32(sub)), payload, static_cast<size_t>(payloadLength));
}

void CIDownFile::WritePiece(int64_t remote, const char* data, size_t length) {
    // With an offset base of 1000, remote 1500 is local 500; if the file has 300 bytes, 200 zeros
    // are written first.
    const int64_t p = remote - static_cast<int64_t>(m_nOffsetBase);
    if (p < 0) return Fail("a piece before the file's offset base dropped");
    if (p > m_fileSize) {
        // A gap of exactly kMaxGapBytes is still filled.
        if (p - m_fileSize > kMaxGapBytes) return Fail("a piece too far past the end of the file dropped");
        if (!WriteZeros(m_fd, m_fileSize, p - m_fileSize)) return Fail("the gap before a piece was not written");
        m_fileSize = p;
    }
    if (!WriteAt(m_fd, data, length, p)) {
        // Part of the piece may have reached the disk, so the size is read again instead of
        // assumed.
        m_fileSize = FileSize(m_fd);
        return Fail("a piece was not written");
    }
    const int64_t end = p + static_cast<int64_t>(length);
    // A resent piece inside the file leaves the size as it is.
    if (end > m_fileSize) m_fileSize = end;
    // After a failure later pieces are still written, but no progress is reported.
    if (m_bWriteFailed) return;
    const DWORD now = GetTickCount();
    // The unsigned difference survives a wrap of the tick counter.
    if (m_bProgressSent && now - m_lastProgress < kProgressMs) return;
    m_bProgressSent = true;
    m_lastProgress = now;
    // Reports the end of this piece, which can lie below the file size when old bytes are resent.
    PostMsg(kProgressKind, static_cast<int>(end));
}
