/*
 * Sends upload requests and files over data links, with a fixed-layout block describing each
 * request. Constructors and setters fill the block; StartUpload opens the file and starts the
 * sending, ReadData supplies the chunks, DoReconnect moves the read position and OnRecvData stores
 * the server's answers for the getters. m_fileLock guards the path, descriptor and position,
 * m_resultLock the received records. Setters that rewrite the block refuse while IsHeld() is true.
 * CULUpgradeDevice and CULDevUploadFile fill a request block without reading a file.
 */
#include "upload/Upload.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "base/ByteOrder.h"
#include "base/LogWriter.h"

namespace {
// The fields adjoin: 4 + 32 = 36, 36 + 4 = 40, and the text at 40 with its 260 bytes ends at 300,
// where the upgrade info begins. Resizing one shifts those after it.
constexpr size_t kIdnoAt = 4;
constexpr size_t kIdnoSize = 32;
constexpr size_t kValueAt = 36;
constexpr size_t kContentAt = 40;
constexpr size_t kTextSize = 260;

// Upgrade request (kind 2).
constexpr size_t kUpgradeInfoAt = 300;
// Device upload file (kind 5).
constexpr size_t kUploadValueAAt = 368;
constexpr size_t kUploadNameAt = 372;
constexpr size_t kUploadNameSize = 32;
// File to the server (kind 6).
constexpr size_t kMd5NameAt = 40;
constexpr size_t kMd5NameSize = 128;
// Follows from the sizes: 40 + 128 = 168, then 168 + 4 = 172 and 172 + 64 = 236.
constexpr size_t kMd5SizeAt = 168;
constexpr size_t kMd5TextAt = 172;
constexpr size_t kMd5TextSize = 64;
constexpr size_t kMd5ValueAt = 236;

// Copies at most field - 1 bytes and neither clears the field nor writes a terminator, so the
// field must be zero beforehand. A null text leaves it as it is.
void PutText(uint8_t* at, const char* text, size_t field) {
    if (text) std::memcpy(at, text, strnlen(text, field - 1));
}

// Cut to the field and terminated; a null output is skipped.
void GetText(char* out, const char* field, size_t size) {
    if (!out) return;
    const size_t n = strnlen(field, size - 1);
    std::memcpy(out, field, n);
    out[n] = 0;
}

// ReadData divides by this length, so an empty file counts as one byte.
uint32_t FileLength(uint32_t length) { return length ? length : 1; }

// What an open takes from the file at either form of its path.
struct FileFacts {
    bool opened = false;
    uint32_t size = 0;
    std::string md5;
    std::u16string name;
};

// Takes a snapshot through a path and descriptor of its own, so the object's upload state is
// untouched; a wide path wins over a narrow one. StartUpload opens the file again, so a later
// change to the file does not show in the size or MD5 taken here. If the open fails, the defaults
// come back: not opened, size 0, empty texts.
FileFacts ReadFileFacts(const char* path, const WCHAR* widePath, bool withMd5) {
    CUploadPath p;
    if (widePath)
        p.SetWide(widePath);
    else
        p.SetNarrow(path);
    FileFacts f;
    int error = 0;
    const int fd = OpenUploadFile(p.OpenName(), &error);
    if (fd < 0) return f;
    f.opened = true;
    f.size = static_cast<uint32_t>(UploadFileSize(fd));
    if (withMd5) f.md5 = UploadFileMd5(fd);
    close(fd);
    f.name = p.FileName();
    return f;
}
}  // namespace

void SetBlockIdno(uint8_t* block, const char* idno) {
    // Cleared first because a block can get a second IDNO, and a shorter one would otherwise keep
    // the tail of the longer.
    std::memset(block + kIdnoAt, 0, kIdnoSize);
    PutText(block + kIdnoAt, idno, kIdnoSize);
}

// Replaces the kind as well as the content from byte 40; the IDNO at 4 and the value at 36
// survive. bytes must not be null, which ChangeUpgradeFileOf checks.
void SetBlockChangedUpgrade(uint8_t* block, const uint8_t* bytes) {
    WriteLE32(block, UPLOAD_CHANGED_UPGRADE);
    std::memcpy(block + kContentAt, bytes, kChangedUpgradeSize);
}

CULFile::CULFile(uint32_t kind) { WriteLE32(Block(), kind); }

CULFile::~CULFile() {
    // The worker calls this object's operations: it ends first.
    Stop();
    CloseFile();
    // The record holds the FTP password. A plain memset on an object about to vanish could be
    // optimized away; explicit_bzero is not.
    explicit_bzero(&m_ftp, sizeof m_ftp);
}

void CULFile::SetPath(const char* path, uint32_t length) {
    std::lock_guard<std::mutex> g(m_fileLock);
    if (!m_path.SetNarrow(path)) WriteLog(GetLogWriter(), 4, "CULFile: path refused (longer than its field)");
    m_length = FileLength(length);
}

void CULFile::SetPathW(const WCHAR* path, uint32_t length) {
    std::lock_guard<std::mutex> g(m_fileLock);
    if (!m_path.SetWide(path)) WriteLog(GetLogWriter(), 4, "CULFile: wide path refused (longer than its field)");
    m_length = FileLength(length);
}

void CULFile::SetEitherPath(const char* path, const WCHAR* widePath, uint32_t length) {
    if (widePath)
        SetPathW(widePath, length);
    else
        SetPath(path, length);
}

bool CULFile::IsFileOpen() {
    std::lock_guard<std::mutex> g(m_fileLock);
    return m_fd >= 0;
}

void CULFile::CloseFile() {
    std::lock_guard<std::mutex> g(m_fileLock);
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
}

// Returns 1 if the file is already open, cannot be opened or the sending does not start. A new
// start reads from the beginning again.
int CULFile::StartUpload() {
    {
        std::lock_guard<std::mutex> g(m_fileLock);
        if (m_fd >= 0) return 1;
        int error = 0;
        m_fd = OpenUploadFile(m_path.OpenName(), &error);
        m_pos = 0;
        m_atEnd = false;
        WriteLog(GetLogWriter(), 1, "StartUpload %08X, error:%d, length:%d",
                 static_cast<unsigned>(m_fd < 0 ? 0 : m_fd), error, static_cast<int>(m_length.load()));
        if (m_fd < 0) return 1;
    }
    // Runs after the file lock is released, since ReadData and CloseFile take that lock
    // themselves. Closing on failure matters: a descriptor left open would make the next start
    // return 1.
    if (StartSend() == 0) return 0;
    CloseFile();
    return 1;
}

int CULFile::StopUpload() {
    if (!IsFileOpen()) return 1;
    // The worker reads the file: it ends (or, from its own callback, is
    // told to) before the file closes; it takes the file lock for each read.
    Stop();
    CloseFile();
    return 0;
}

int CULFile::SetDevIDNO(const char* idno) {
    if (IsHeld()) return 1;
    SetBlockIdno(Block(), idno);
    return 0;
}

// Sets where the next ReadData begins. For a file of 1000 bytes, offset 1000 is accepted and the
// next read finds nothing, while 1001 or -1 sets m_atEnd. The return is 0 in each case, even with
// no file open.
int CULFile::DoReconnect(int offset) {
    std::lock_guard<std::mutex> g(m_fileLock);
    if (m_fd < 0) return 0;
    const uint64_t size = UploadFileSize(m_fd);
    if (offset < 0 || static_cast<uint64_t>(offset) > size) {
        // Nothing of the file lies there: only the end frame goes.
        WriteLog(GetLogWriter(), 4, "CULFile: resume offset %d outside the file (%llu bytes)", offset,
                 static_cast<unsigned long long>(size));
        m_atEnd = true;
        return 0;
    }
    m_pos = offset;
    m_atEnd = false;
    return 0;
}

// Returns 1 with a chunk, or 0 when nothing more comes: file closed, end reached, no room in the
// buffer or a read error. On entry *length is the buffer's size, on return the bytes read.
int CULFile::ReadData(void* buffer, int* length, int* tag, int* offset) {
    int64_t at = 0;
    ssize_t n = 0;
    {
        std::lock_guard<std::mutex> g(m_fileLock);
        if (m_fd < 0 || m_atEnd || *length <= 0) return 0;
        at = m_pos;
        do {
            // Reads at an explicit position, so m_pos alone decides the place and an interrupted
            // call can simply be repeated.
            n = pread(m_fd, buffer, static_cast<size_t>(*length), static_cast<off_t>(at));
        } while (n < 0 && errno == EINTR);
        if (n < 0) WriteLog(GetLogWriter(), 4, "CULFile: read failed at %lld (%d)", static_cast<long long>(at), errno);
        if (n <= 0) return 0;
        m_pos = at + n;
    }
    *tag = 0;
    *offset = static_cast<int>(static_cast<uint32_t>(at));
    *length = static_cast<int>(n);
    // Progress before each chunk: from 0, never 100 for a file of its length.
    const double percent = static_cast<double>(at) * 100.0 / static_cast<double>(m_length.load());
    // Sent after the lock is released, so a callback may call StopUpload, which takes it. For 1000
    // bytes read in chunks of 400 the values are 0, 40 and 80. If the length was given too small
    // the percentage passes 100, and the cap keeps the conversion within int.
    CBMsg(SEND_MSG_PROGRESS, percent < static_cast<double>(INT_MAX) ? static_cast<int>(percent) : INT_MAX);
    return 1;
}

// Accepts frames longer than their record and uses the leading part; shorter ones are dropped
// whole. The result is stored before HandleResultFrame runs, and the lock is released by then, so
// the getters can be called from there without a deadlock. An FTP frame is just stored.
void CULFile::OnRecvData(int type, const char* body, int length) {
    if (type == kTypeUploadResult) {
        if (length < static_cast<int>(sizeof(UploadResult))) {
            WriteLog(GetLogWriter(), 4, "CULFile: result frame of %d bytes dropped", length);
            return;
        }
        {
            std::lock_guard<std::mutex> g(m_resultLock);
            std::memcpy(&m_result, body, sizeof m_result);
        }
        // The record leads with the result word, as the shorter result
        // frame does: message 2 or 1, and the link is finished.
        HandleResultFrame(kTypeResult, body, 4);
    } else if (type == kTypeFtpInfo) {
        if (length < static_cast<int>(sizeof(FtpServerInfo))) {
            WriteLog(GetLogWriter(), 4, "CULFile: FTP frame of %d bytes dropped", length);
            return;
        }
        std::lock_guard<std::mutex> g(m_resultLock);
        std::memcpy(&m_ftp, body, sizeof m_ftp);
    }
}

// A name buffer must have room for sizeof m_result.destName bytes, as GetText may fill the whole
// size including the terminator.
void CULFile::GetDestFileName(int* value, char* name) {
    if (value) *value = static_cast<int>(ReadLE32(ServerRecord().value));
    std::lock_guard<std::mutex> g(m_resultLock);
    GetText(name, m_result.destName, sizeof m_result.destName);
}

void CULFile::GetDestFileID(int* id) {
    std::lock_guard<std::mutex> g(m_resultLock);
    if (id) *id = static_cast<int>(ReadLE32(m_result.destId));
}

// Null outputs are skipped one by one. The single lock over the copies keeps address, port and
// login from the same frame; each text buffer needs the full size of its field.
void CULFile::GetDestFileFtpInfo(char* address, int* port, char* user, char* password, char* path) {
    std::lock_guard<std::mutex> g(m_resultLock);
    GetText(address, m_ftp.address, sizeof m_ftp.address);
    if (port) *port = static_cast<int>(ReadLE32(m_ftp.port));
    GetText(user, m_ftp.user, sizeof m_ftp.user);
    GetText(password, m_ftp.password, sizeof m_ftp.password);
    GetText(path, m_ftp.path, sizeof m_ftp.path);
}

CULDevUpgradeFile::CULDevUpgradeFile(const void* info) : CULFile(UPLOAD_DEV_UPGRADE_FILE) {
    if (info) std::memcpy(Block() + kContentAt, info, sizeof(DevUpgradeFileInfo));
}

int CULDevUpgradeFile::ChangeUpgradeFile(const uint8_t* bytes) {
    if (IsHeld()) return 1;
    SetBlockChangedUpgrade(Block(), bytes);
    return 0;
}

// The path is set even when the file could not be read; the block then carries size 0, and
// StartUpload makes its own attempt to open it.
CULDevParamFile::CULDevParamFile(const char* path, const WCHAR* widePath) : CULFile(UPLOAD_DEV_PARAM_FILE) {
    const FileFacts f = ReadFileFacts(path, widePath, false);
    WriteLE32(Block() + kContentAt, f.size);
    SetEitherPath(path, widePath, f.size);
}

CULFile2SvrMD5::CULFile2SvrMD5(const char* path, const WCHAR* widePath, int value) : CULFile(UPLOAD_FILE_MD5) {
    const FileFacts f = ReadFileFacts(path, widePath, true);
    if (!f.opened) return;  // nothing set: the start fails
    uint8_t* b = Block();
    // The name is cut to 127 bytes between characters, so a multibyte one is not split.
    const std::string name = JoinAnsiChars(ToAnsiChars(f.name), kMd5NameSize - 1);
    std::memcpy(b + kMd5NameAt, name.data(), name.size());
    WriteLE32(b + kMd5SizeAt, f.size);
    std::memcpy(b + kMd5TextAt, f.md5.data(), std::min(f.md5.size(), kMd5TextSize - 1));
    WriteLE32(b + kMd5ValueAt, static_cast<uint32_t>(value));
    SetEitherPath(path, widePath, f.size);
}

CULFile2SvrMD5Ex::CULFile2SvrMD5Ex(uint32_t kind) : CULFile(kind) {}

// m_info keeps the host's record as given, while the copy in the block gets the measured size and
// MD5 in place of the host's. A file that does not open still returns 0: the block then keeps the
// host's own values and the path stays unchanged.
int CULFile2SvrMD5Ex::SetFileInfoMD5Ex(const char* path, const WCHAR* widePath, const void* info) {
    if (IsHeld()) return 1;
    if (info)
        std::memcpy(m_info, info, sizeof m_info);
    else
        std::memset(m_info, 0, sizeof m_info);
    uint8_t* copy = Block() + kContentAt;
    std::memcpy(copy, m_info, sizeof m_info);
    const FileFacts f = ReadFileFacts(path, widePath, true);
    if (!f.opened) return 0;
    WriteLE32(copy + kFileInfoSizeAt, f.size);
    // Clears the host's text first, so a shorter MD5 text leaves no remains of it.
    std::memset(copy + kFileInfoMd5At, 0, kFileInfoMd5Size);
    std::memcpy(copy + kFileInfoMd5At, f.md5.data(), std::min(f.md5.size(), kFileInfoMd5Size - 1));
    SetEitherPath(path, widePath, f.size);
    return 0;
}

// The text at 40 is cut to 259 bytes, so it cannot run into the info at 300.
CULUpgradeDevice::CULUpgradeDevice(const char* idno, const void* info, int value, const char* text) {
    uint8_t* b = RequestBlock();
    WriteLE32(b, UPLOAD_UPGRADE_DEVICE);
    SetBlockIdno(b, idno);
    WriteLE32(b + kValueAt, static_cast<uint32_t>(value));
    PutText(b + kContentAt, text, kTextSize);
    if (info) std::memcpy(b + kUpgradeInfoAt, info, sizeof(DevUpgradeFileInfo));
}

// Ends the sending while this class's part of the object still exists.
CULUpgradeDevice::~CULUpgradeDevice() { Stop(); }

int CULUpgradeDevice::ChangeUpgradeFile(const uint8_t* bytes) {
    if (IsHeld()) return 1;
    SetBlockChangedUpgrade(RequestBlock(), bytes);
    return 0;
}

// valueB goes to the common value field at 36 and valueA to 368, right before the name, which is
// cut to 31 bytes.
CULDevUploadFile::CULDevUploadFile(const char* idno, int valueA, const char* name, int valueB, const char* text) {
    uint8_t* b = RequestBlock();
    WriteLE32(b, UPLOAD_DEV_UPLOAD_FILE);
    SetBlockIdno(b, idno);
    WriteLE32(b + kValueAt, static_cast<uint32_t>(valueB));
    PutText(b + kContentAt, text, kTextSize);
    WriteLE32(b + kUploadValueAAt, static_cast<uint32_t>(valueA));
    if (name && *name) PutText(b + kUploadNameAt, name, kUploadNameSize);
}

CULDevUploadFile::~CULDevUploadFile() { Stop(); }

// Picks the two link types whose upgrade content can be replaced. A null link fails both casts, so
// it returns 1 as do other types, null bytes and a held link.
int ChangeUpgradeFileOf(CIDataSend* link, const uint8_t* bytes) {
    if (!bytes) return 1;
    if (auto* file = dynamic_cast<CULDevUpgradeFile*>(link)) return file->ChangeUpgradeFile(bytes);
    if (auto* dev = dynamic_cast<CULUpgradeDevice*>(link)) return dev->ChangeUpgradeFile(bytes);
    return 1;
}
