/*
 * Keeps an upload's path in the host's form beside the UTF-8 text that opens it, and derives what
 * the uploads need from the file: a descriptor, its size, its MD5 text and its name. Both path
 * forms end in one UTF-8 string, so there is a single way to open a file. The reads here give
 * their own offset, which leaves the descriptor's position alone. Names pass through UTF-16 before
 * they become ANSI characters, and GetPackageInfo runs the whole chain for one package.
 */
#include "upload/UploadPath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "dirsvr/TcpRequest.h"
#include "md5/MD5Digest.h"
#include "platform/string.h"

namespace {
// Gives the index just past the last separator, so substr from it is the name: 2 for "a/b.bin",
// and 0, the whole text, when there is none.
size_t LastSeparator(std::u16string_view s) {
    for (size_t i = s.size(); i > 0; --i)
        if (s[i - 1] == u'\\' || s[i - 1] == u'/') return i;
    return 0;
}

// Counts no further than cap + 1, so a result above cap means too long without reading the rest.
size_t WideLength(const WCHAR* s, size_t cap) {
    size_t n = 0;
    while (n <= cap && s[n]) ++n;
    return n;
}
}  // namespace

bool CUploadPath::SetNarrow(const char* path) {
    Clear();
    // The path was cleared first, so a refusal leaves none: 259 bytes pass, 260 do not.
    if (!path || strnlen(path, kNarrowMax + 1) > kNarrowMax) return false;
    m_narrow = path;
    m_utf8 = m_narrow;
    m_kept = true;
    return true;
}

bool CUploadPath::SetWide(const WCHAR* path) {
    Clear();
    // Set before the checks, so IsWide is true even after a wide path was refused.
    m_wide = true;
    if (!path) return false;
    const size_t n = WideLength(path, kWideMax);
    if (n > kWideMax) return false;
    m_widePath.assign(path, n);
    m_utf8 = Utf16ToUtf8(m_widePath);
    m_kept = true;
    return true;
}

void CUploadPath::Clear() {
    m_kept = false;
    m_wide = false;
    m_narrow.clear();
    m_widePath.clear();
    m_utf8.clear();
}

std::u16string CUploadPath::FileName() const {
    if (!m_kept) return {};
    return m_wide ? WideFileName(m_widePath.c_str()) : NarrowFileName(m_narrow.c_str());
}

int OpenUploadFile(const std::string& utf8, int* error) {
    *error = 0;
    if (utf8.empty()) {
        *error = ENOENT;
        return -1;
    }
    // O_NONBLOCK keeps open from waiting for a writer on a named pipe; the file type check below
    // then turns the pipe away.
    const int fd = open(utf8.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        *error = errno;
        return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        close(fd);
        return -1;
    }
    return fd;
}

uint64_t UploadFileSize(int fd) {
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || st.st_size < 0) return 0;
    return static_cast<uint64_t>(st.st_size);
}

std::string UploadFileMd5(int fd) {
    CMD5Digest md5;
    std::vector<uint8_t> buf(65536);
    off_t at = 0;
    for (;;) {
        const ssize_t n = pread(fd, buf.data(), buf.size(), at);
        // A signal interrupted the read before any byte came; the same offset is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        md5.Update(buf.data(), static_cast<size_t>(n));
        at += n;
    }
    return md5.HexDigest();
}

AnsiChars ToAnsiChars(std::u16string_view text) {
    AnsiChars out;
    for (size_t i = 0; i < text.size(); ++i) {
        size_t n = 1;
        // A surrogate pair is one character.
        if (text[i] >= 0xD800 && text[i] < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000)
            n = 2;
        std::string c = Utf16ToAnsi(text.substr(i, n));
        // A character that converts to nothing still takes one element.
        if (c.empty()) c = "?";
        out.push_back(std::move(c));
        // Skips the low half of a pair; the loop's own step covers the other unit.
        i += n - 1;
    }
    return out;
}

std::u16string NarrowFileName(const char* path) {
    if (!path) return {};
    // Copied so the "\" turns into "/" without touching the host's text.
    std::vector<char> copy(path, path + std::strlen(path) + 1);
    // In UTF-8 neither byte occurs inside a longer character, so working byte by byte cannot split
    // one.
    ReplaceChar(copy.data(), '\\', '/');
    const char* slash = std::strrchr(copy.data(), '/');
    return Utf8ToUtf16(slash ? slash + 1 : copy.data());
}

std::u16string WideFileName(const WCHAR* path) {
    if (!path) return {};
    const std::u16string_view s(path, WcsLen(path));
    return std::u16string(s.substr(LastSeparator(s)));
}

void GetPackageInfo(const std::string& utf8Path, const std::u16string& fileName, DevUpgradeFileInfo* info) {
    int error = 0;
    const int fd = OpenUploadFile(utf8Path, &error);
    uint8_t head[kPackageHeadSize];
    size_t got = 0;
    // pread may give less than asked, so it repeats until the head is full or the file ends; got
    // tells the classifier how many bytes are valid.
    while (fd >= 0 && got < sizeof head) {
        const ssize_t n = pread(fd, head + got, sizeof head - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    const uint64_t size = UploadFileSize(fd);
    if (fd >= 0) close(fd);
    // Runs for a file that did not open as well, with got 0, the opened flag false and size 0.
    ClassifyPackage(head, got, fd >= 0, size, ToAnsiChars(fileName), info);
}
