/*
 * Lays out the request bodies of the directory queries byte by byte and takes the track query's
 * answers apart. Each builder sizes a zeroed vector and then writes its fields at fixed offsets,
 * so skipped fields and the tails of short texts go out as zeros. Builders that take arrays check
 * them before any size is computed from a count. On the answer side the frame kind picks the path:
 * single points and the records of a zipped entry end in the same point conversion, and results
 * leave through the CTrackSink. Nothing is kept between calls.
 */
#include "query/QueryPacket.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "base/ByteOrder.h"
#include "base/LogWriter.h"
#include "dirsvr/ZipEntry.h"
#include "net/NetLog.h"

namespace {

// Applies to each array by itself, not to the whole body: 2097152 IDNOs of 32 bytes just pass, one
// more is refused.
constexpr size_t kFilterMaxBytes = 64u << 20;

// The struct is copied as it lies in memory, and the callers' offsets leave 16 bytes for it. Null
// writes the zeros itself, so this does not depend on a zeroed buffer.
void PutTime(uint8_t* p, const SYSTEMTIME* t) {
    if (t) std::memcpy(p, t, sizeof(SYSTEMTIME));
    else std::memset(p, 0, sizeof(SYSTEMTIME));
}

// count entries of size bytes; false for a negative count, a missing array
// or a size past the cap.
bool CheckArray(const void* p, int count, size_t size) {
    if (count < 0) return false;
    if (count > 0 && !p) return false;
    // Widened before multiplying: 134217728 entries of 32 bytes are 2^32, which would wrap to 0 in
    // 32 bits and pass the cap.
    return static_cast<uint64_t>(count) * size <= kFilterMaxBytes;
}

// Assign clears old contents too, so a reused vector leaks no earlier bytes into the gaps the
// builders leave. Running out of memory becomes false, like a refused parameter.
bool Resize(std::vector<uint8_t>* out, size_t n) {
    try {
        out->assign(n, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void PutIds(uint8_t* p, const uint32_t* ids, int count) {
    for (int i = 0; i < count; ++i) WriteLE32(p + 4u * static_cast<size_t>(i), ids[i]);
}

// Each slot of 32 bytes as at most 31 characters.
void PutIdnoTexts(uint8_t* p, const char* idnos, int count) {
    for (int i = 0; i < count; ++i) {
        const size_t at = kQueryIdnoSize * static_cast<size_t>(i);
        const char* slot = idnos + at;
        // Bytes behind a slot's terminator are not sent, and the 32nd byte stays zero from Resize,
        // so each sent text is terminated.
        std::memcpy(p + at, slot, strnlen(slot, kQueryIdnoSize - 1));
    }
}

}  // namespace

// Needs 48 writable bytes at p. The meaning of first and second is the caller's: the alarm body
// puts devices and filters there, the FTP body its value and then the devices.
void PutQueryBlock(uint8_t* p, uint32_t first, uint32_t second, const SYSTEMTIME* begin, const SYSTEMTIME* end,
                   uint32_t open1, uint32_t open2) {
    WriteLE32(p, first);
    WriteLE32(p + 4, second);
    PutTime(p + 8, begin);
    PutTime(p + 24, end);
    WriteLE32(p + 40, open1);
    WriteLE32(p + 44, open2);
}

void PutText(uint8_t* field, const char* text, size_t maxChars) {
    if (!text) return;
    std::memcpy(field, text, strnlen(text, maxChars));
}

// The filters come before the IDNOs, although the device count is the first word. With 2 devices
// and 3 filters of 8 bytes, the filters start at 48, the IDNOs at 72, and the body is 136 bytes.
bool BuildAlarmBody(std::vector<uint8_t>* out, const char* idnos, int devices, const void* filters, int filterCount,
                    size_t filterSize, QueryTimes t, uint32_t open1, uint32_t open2) {
    if (!CheckArray(idnos, devices, kQueryIdnoSize) || !CheckArray(filters, filterCount, filterSize)) return false;
    const size_t filterBytes = filterSize * static_cast<size_t>(filterCount);
    const size_t idnoBytes = kQueryIdnoSize * static_cast<size_t>(devices);
    if (!Resize(out, kQueryBlockSize + filterBytes + idnoBytes)) return false;
    uint8_t* p = out->data();
    PutQueryBlock(p, static_cast<uint32_t>(devices), static_cast<uint32_t>(filterCount), t.begin, t.end, open1, open2);
    // A null array is allowed with a count of 0, and memcpy must not get a null pointer even for
    // zero bytes.
    if (filterBytes) std::memcpy(p + kQueryBlockSize, filters, filterBytes);
    if (idnoBytes) std::memcpy(p + kQueryBlockSize + filterBytes, idnos, idnoBytes);
    return true;
}

bool BuildUsrLogBody(std::vector<uint8_t>* out, const uint32_t* ids, int count, QueryTimes t, uint32_t open1,
                     uint32_t open2) {
    // CheckArray has to stay first: a negative count must be refused before the cast to size_t.
    if (!CheckArray(ids, count, 4) || !Resize(out, kQueryBlockSize + 4u * static_cast<size_t>(count))) return false;
    PutQueryBlock(out->data(), static_cast<uint32_t>(count), 0, t.begin, t.end, open1, open2);
    PutIds(out->data() + kQueryBlockSize, ids, count);
    return true;
}

bool BuildCustomBody(std::vector<uint8_t>* out, const uint32_t* ids, int count, uint32_t value, const char* text,
                     const char* type) {
    // A result of 1024 means no terminator within the field, so 1023 characters is the longest
    // text taken. The text is refused rather than cut, unlike type, which is cut to 3.
    if (!text || strnlen(text, kCustomTextSize) >= kCustomTextSize) return false;
    if (!CheckArray(ids, count, 4) || !Resize(out, kCustomBodyHead + 4u * static_cast<size_t>(count))) return false;
    uint8_t* p = out->data();
    PutText(p, type, 3);
    WriteLE32(p + 4, value);
    PutText(p + 8, text, kCustomTextSize - 1);
    WriteLE32(p + 8 + kCustomTextSize, static_cast<uint32_t>(count));
    PutIds(p + kCustomBodyHead, ids, count);
    return true;
}

// The text takes 256 bytes from 8, which puts the times at 264 and 280 and the IDNOs at 304. A
// text over 255 characters is cut.
bool BuildDloadTaskBody(std::vector<uint8_t>* out, const char* idnos, int devices, uint32_t value, const char* text,
                        QueryTimes t, uint32_t open1, uint32_t open2) {
    if (!CheckArray(idnos, devices, kQueryIdnoSize) ||
        !Resize(out, kDloadTaskHead + kQueryIdnoSize * static_cast<size_t>(devices)))
        return false;
    uint8_t* p = out->data();
    WriteLE32(p, static_cast<uint32_t>(devices));
    WriteLE32(p + 4, value);
    PutText(p + 8, text, 255);
    PutTime(p + 264, t.begin);
    PutTime(p + 280, t.end);
    WriteLE32(p + 296, open1);
    WriteLE32(p + 300, open2);
    PutIdnoTexts(p + kDloadTaskHead, idnos, devices);
    return true;
}

bool BuildCheckPostBody(std::vector<uint8_t>* out, uint32_t value, QueryTimes t, uint32_t open1, uint32_t open2) {
    if (!Resize(out, kQueryBlockSize)) return false;
    PutQueryBlock(out->data(), value, 0, t.begin, t.end, open1, open2);
    return true;
}

// Value first, then the device count: the reverse of BuildTransPortBody. The IDNO slots are also
// copied whole here, not cut at their terminators.
bool BuildFtpTaskBody(std::vector<uint8_t>* out, uint32_t value, const char* idnos, int devices, QueryTimes t,
                      uint32_t open1, uint32_t open2) {
    if (!CheckArray(idnos, devices, kQueryIdnoSize) ||
        !Resize(out, kQueryBlockSize + kQueryIdnoSize * static_cast<size_t>(devices)))
        return false;
    PutQueryBlock(out->data(), value, static_cast<uint32_t>(devices), t.begin, t.end, open1, open2);
    if (devices) std::memcpy(out->data() + kQueryBlockSize, idnos, kQueryIdnoSize * static_cast<size_t>(devices));
    return true;
}

bool BuildTransPortBody(std::vector<uint8_t>* out, const char* idnos, int devices, uint32_t value, QueryTimes t,
                        uint32_t open1, uint32_t open2) {
    if (!CheckArray(idnos, devices, kQueryIdnoSize) ||
        !Resize(out, kQueryBlockSize + kQueryIdnoSize * static_cast<size_t>(devices)))
        return false;
    PutQueryBlock(out->data(), static_cast<uint32_t>(devices), value, t.begin, t.end, open1, open2);
    PutIdnoTexts(out->data() + kQueryBlockSize, idnos, devices);
    return true;
}

bool BuildTrackBody(std::vector<uint8_t>* out, const char* idno, QueryTimes t, uint32_t a, uint32_t b, uint32_t c,
                    uint32_t vehicleId) {
    if (!Resize(out, kTrackBody)) return false;
    uint8_t* p = out->data();
    PutText(p, idno, kQueryIdnoSize - 1);
    PutTime(p + 32, t.begin);
    PutTime(p + 48, t.end);
    WriteLE32(p + 64, a);
    WriteLE32(p + 68, b);
    WriteLE32(p + 72, c);
    WriteLE16(p + 76, 4);
    WriteLE16(p + 78, 3);
    WriteLE32(p + 80, vehicleId);
    return true;
}

bool BuildTrackInFenceBody(std::vector<uint8_t>* out, const uint32_t* ids, int count, QueryTimes t, uint32_t a,
                           uint32_t b, uint32_t c, const char* text1, const char* text2) {
    // CheckArray alone would accept a count of 0, with or without an array, so both are tested
    // here.
    if (!ids || count < 1 || !CheckArray(ids, count, 4) ||
        !Resize(out, kTrackInFenceHead + 4u * static_cast<size_t>(count)))
        return false;
    uint8_t* p = out->data();
    WriteLE32(p, static_cast<uint32_t>(count));
    PutTime(p + 4, t.begin);
    PutTime(p + 20, t.end);
    WriteLE32(p + 36, a);
    WriteLE32(p + 40, b);
    WriteLE32(p + 44, c);
    PutText(p + 48, text1, 255);
    // The second text ends at 560; the 32 bytes from there to the ids at 592 stay zero.
    PutText(p + 304, text2, 255);
    PutIds(p + kTrackInFenceHead, ids, count);
    return true;
}

// Only the top two bits count: 0x80000000 gives 2 and so 176 bytes, 0xC0000000 gives 3 and so 104.
// The result can exceed available, so callers must compare before reading the record.
size_t TrackStateSize(const uint8_t* p, size_t available) {
    if (available < kQueryBlockSize) return 0;
    return (ReadLE32(p + kTrackStateFormAt) >> 30) == 2 ? kTrackStateLong : kTrackStateShort;
}

// The IDNO goes to 36 and the rest to 72: a 104-byte record fills 72 to 143 and leaves zeros after
// it. Anything past 712 record bytes is cut.
bool MakeTrackPoint(const uint8_t* record, size_t length, uint8_t point[kTrackPointSize]) {
    if (length < kQueryIdnoSize) return false;
    std::memset(point, 0, kTrackPointSize);
    std::memcpy(point + kTrackPointIdnoAt, record, kQueryIdnoSize);
    size_t gps = length - kQueryIdnoSize;
    if (gps > kTrackPointGpsMax) gps = kTrackPointGpsMax;
    std::memcpy(point + kTrackPointGpsAt, record + kQueryIdnoSize, gps);
    return true;
}

static void HandlePoint(const uint8_t* record, size_t length, CTrackSink* sink) {
    uint8_t point[kTrackPointSize];
    if (!MakeTrackPoint(record, length, point)) {
        NetLog(NET_LOG_WARN, "CIVehiTrack: track record of %zu bytes without its IDNO dropped", length);
        return;
    }
    // The point lives on this stack frame, so the sink must copy what it wants to keep.
    sink->OnPoint(point);
}

bool WalkTrackEntry(const uint8_t* data, size_t length, CTrackSink* sink) {
    size_t at = 0;
    while (at < length) {
        const size_t n = TrackStateSize(data + at, length - at);
        // A size of 0 would never advance the loop. An entry of 250 bytes gives two 104-byte
        // points, then fails on the 42 left; an empty entry succeeds.
        if (n == 0 || n > length - at) {
            NetLog(NET_LOG_WARN, "CIVehiTrack: zipped track cut %zu bytes into a record", length - at);
            return false;
        }
        HandlePoint(data + at, n, sink);
        at += n;
    }
    return true;
}

// Dropped frames return true as well, so one malformed record does not end the query; false is
// kept for a zipped answer that is incomplete.
bool HandleTrackFrame(uint32_t kind, const uint8_t* body, size_t length, CTrackSink* sink) {
    switch (kind) {
    case kTrackKindState: {
        const size_t n = TrackStateSize(body, length);
        // Passing this guarantees at least 104 bytes, which covers the read at 80 below. The sink
        // then gets the full frame length, which may exceed n.
        if (n == 0 || length < n) {
            NetLog(NET_LOG_WARN, "CIVehiTrack: state record of %zu bytes short of its form dropped", length);
            return true;
        }
        DebugTrace("CIVehiTrack::DoDownPack llicheng:%d", static_cast<int>(ReadLE32(body + 80)));
        sink->OnState(body, length);
        return true;
    }
    case kTrackKindPoint:
        HandlePoint(body, length, sink);
        return true;
    case kTrackKindZipped: {
        uint8_t* entry = nullptr;
        size_t entryLength = 0;
        if (!UnzipEntryFromMemory(body, length, "Track", &entry, &entryLength, kMaxDirReplyBytes)) {
            NetLog(NET_LOG_WARN, "CIVehiTrack: zipped track of %zu bytes could not be unpacked", length);
            return false;
        }
        // The result is held so that the entry can be freed on both outcomes; the points handed
        // out were copies.
        const bool whole = WalkTrackEntry(entry, entryLength, sink);
        std::free(entry);
        return whole;
    }
    case kTrackKindCount:
    case kTrackKindDevCount:
        // OnCount is given no length, so 4 bytes is all a sink may rely on.
        if (length < 4) {
            NetLog(NET_LOG_WARN, "CIVehiTrack: count frame of %zu bytes dropped", length);
            return true;
        }
        sink->OnCount(kind, body);
        return true;
    default:
        return true;
    }
}
