/*
 * Unpacks one entry of a zip image already in memory by giving minizip file callbacks that read
 * from a MemFile. Both public functions take the same path: OpenEntry finds the entry and checks
 * its declared size, the caller makes room for that size plus one byte, and ReadEntry unpacks into
 * it. The MemFile and the image must outlive the minizip handle, since the callbacks read through
 * them. ReadEntry closes the handle on success and on failure, so a path that never reaches it has
 * to close the handle itself.
 */
#include "dirsvr/ZipEntry.h"

#include <unzip.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "net/NetLog.h"

namespace {

// A read-only file over the caller's bytes for minizip.
struct MemFile {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

voidpf ZCALLBACK MemOpen(voidpf opaque, const void*, int mode) {
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) return nullptr;
    auto* f = static_cast<MemFile*>(opaque);
    f->pos = 0;
    return f;
}

uLong ZCALLBACK MemRead(voidpf, voidpf stream, void* buf, uLong size) {
    auto* f = static_cast<MemFile*>(stream);
    const size_t left = f->size - f->pos;
    // A read near the end is cut short, not refused: with size 100 and pos 90, a request for 20
    // bytes gives 10. The subtraction above cannot wrap, because MemSeek never lets pos pass size.
    const size_t n = size < left ? size : left;
    if (n) std::memcpy(buf, f->data + f->pos, n);
    f->pos += n;
    return static_cast<uLong>(n);
}

uLong ZCALLBACK MemWrite(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK MemTell(voidpf, voidpf stream) { return static_cast<MemFile*>(stream)->pos; }

long ZCALLBACK MemSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto* f = static_cast<MemFile*>(stream);
    uint64_t base;
    switch (origin) {
        case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
        case ZLIB_FILEFUNC_SEEK_CUR: base = f->pos; break;
        case ZLIB_FILEFUNC_SEEK_END: base = f->size; break;
        default: return -1;
    }
    // The offset is tested alone first; after that both terms are at most size, so their sum
    // cannot wrap in 64 bits. The offset is unsigned, so from the end only 0 is accepted.
    if (offset > f->size || base + offset > f->size) return -1;
    f->pos = static_cast<size_t>(base + offset);
    return 0;
}

int ZCALLBACK MemClose(voidpf, voidpf) { return 0; }
int ZCALLBACK MemError(voidpf, voidpf) { return 0; }

// Opens the image and the entry; returns the handle with the entry open and
// its declared size, or null.
unzFile OpenEntry(MemFile* mem, const char* name, size_t maxBytes, size_t* size) {
    zlib_filefunc64_def io;
    io.zopen64_file = MemOpen;
    io.zread_file = MemRead;
    io.zwrite_file = MemWrite;
    io.ztell64_file = MemTell;
    io.zseek64_file = MemSeek;
    io.zclose_file = MemClose;
    io.zerror_file = MemError;
    io.opaque = mem;
    unzFile uf = unzOpen2_64("memory", &io);
    if (!uf) {
        NetLog(NET_LOG_WARN, "zip image of %zu bytes is not readable", mem->size);
        return nullptr;
    }
    unz_file_info64 info;
    if (unzLocateFile(uf, name, 1) != UNZ_OK ||
        unzGetCurrentFileInfo64(uf, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
        NetLog(NET_LOG_WARN, "zip entry \"%s\" not found", name);
        unzClose(uf);
        return nullptr;
    }
    // The declared size is checked here, before the callers allocate by it; ReadEntry later holds
    // the data to the same figure.
    if (info.uncompressed_size > maxBytes) {
        NetLog(NET_LOG_ERROR, "zip entry \"%s\" declares %llu bytes, over the limit; refused", name,
               static_cast<unsigned long long>(info.uncompressed_size));
        unzClose(uf);
        return nullptr;
    }
    if (unzOpenCurrentFile(uf) != UNZ_OK) {
        NetLog(NET_LOG_WARN, "zip entry \"%s\" cannot be opened", name);
        unzClose(uf);
        return nullptr;
    }
    *size = static_cast<size_t>(info.uncompressed_size);
    return uf;
}

// Unpacks the open entry into dst (room for size + 1): true when exactly
// size bytes came out and the CRC matched. Closes the handle.
bool ReadEntry(unzFile uf, uint8_t* dst, size_t size, const char* name) {
    size_t got = 0;
    bool ok = true;
    // The loop goes on at got == size to ask for one more byte, which tells a clean end from data
    // longer than declared. For size 10 it asks for 11, gets 10, asks for 1 and gets 0; an 11th
    // byte would make got 11 and fail the test below.
    while (got <= size) {
        const size_t room = size + 1 - got;
        const unsigned ask = room > (1u << 30) ? (1u << 30) : static_cast<unsigned>(room);
        int n = unzReadCurrentFile(uf, dst + got, ask);
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    if (got != size) ok = false;  // more (the spare byte filled) or fewer than declared
    const int closed = unzCloseCurrentFile(uf);
    if (ok && closed != UNZ_OK) ok = false;  // CRC error
    unzClose(uf);
    if (!ok) NetLog(NET_LOG_WARN, "zip entry \"%s\" failed to unpack", name);
    return ok;
}

}  // namespace

int UnzipEntryFromMemory(const void* zip, size_t zipLength, const char* name, uint8_t** out, size_t* outLength,
                         size_t maxBytes) {
    if (out) *out = nullptr;
    if (outLength) *outLength = 0;
    if (!zip || zipLength == 0 || !name || !out || !outLength) return 0;
    MemFile mem{static_cast<const uint8_t*>(zip), zipLength, 0};
    size_t size = 0;
    unzFile uf = OpenEntry(&mem, name, maxBytes, &size);
    if (!uf) return 0;
    auto* buf = static_cast<uint8_t*>(std::malloc(size + 1));
    if (!buf) {
        unzCloseCurrentFile(uf);
        unzClose(uf);
        return 0;
    }
    if (!ReadEntry(uf, buf, size, name)) {
        std::free(buf);
        return 0;
    }
    *out = buf;
    *outLength = size;
    return 1;
}

int UnzipEntryAppend(const void* zip, size_t zipLength, const char* name, std::vector<uint8_t>& vec,
                     size_t maxBytes) {
    if (!zip || zipLength == 0 || !name) return 0;
    MemFile mem{static_cast<const uint8_t*>(zip), zipLength, 0};
    size_t size = 0;
    unzFile uf = OpenEntry(&mem, name, maxBytes, &size);
    if (!uf) return 0;
    const size_t old = vec.size();
    try {
        // The spare byte is for ReadEntry's probe past the declared end. The resize may move the
        // storage, so the target pointer is taken after it.
        vec.resize(old + size + 1);
    } catch (const std::bad_alloc&) {
        unzCloseCurrentFile(uf);
        unzClose(uf);
        return 0;
    }
    const bool ok = ReadEntry(uf, vec.data() + old, size, name);
    // Drops the spare byte, or everything added. With 12 bytes before and an entry of 960, the
    // vector grows to 973 and ends at 972, or at 12 on failure.
    vec.resize(ok ? old + size : old);
    return ok ? 1 : 0;
}
