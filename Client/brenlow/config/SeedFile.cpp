/*
 * Copies a template through a 16 KB buffer into a target that must not exist yet, and removes that
 * target if a later step fails.
 */
#include "Client/brenlow/config/SeedFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/string.h"

namespace {

std::string Narrow(const CString& s) { return Utf16ToUtf8(s.View()); }

bool WriteAll(int fd, const char* p, size_t n) {
    // A write may take fewer bytes than asked, so the loop goes on from where the last one
    // stopped.
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

}  // namespace

bool SeedFileExclusive(const CString& from, const CString& to) {
    if (from.IsEmpty() || to.IsEmpty()) return false;
    const std::string src = Narrow(from), dst = Narrow(to);
    const int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    // O_EXCL joins the existence test and the creation in one step; on failure the target belongs
    // to someone else and is not unlinked.
    const int out = ::open(dst.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    char buf[16384];
    for (;;) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        if (!WriteAll(out, buf, static_cast<size_t>(n))) {
            ok = false;
            break;
        }
    }
    ::close(in);
    // Closing can report a delayed write error, so it counts as part of the copy.
    if (::close(out) != 0) ok = false;
    if (!ok) ::unlink(dst.c_str());
    return ok;
}
