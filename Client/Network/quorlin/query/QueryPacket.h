// The byte work of the directory queries, free of sockets and threads:
// request bodies (everything after the 48-byte "#" header) and the walk
// over the track query's answers, which come from the network.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/time.h"

constexpr uint8_t kQueryMain = 4;
constexpr size_t kQueryBlockSize = 48;
constexpr size_t kQueryIdnoSize = 32;
constexpr size_t kCustomTextSize = 1024;
constexpr size_t kCustomBodyHead = 1036;
constexpr size_t kDloadTaskHead = 304;
constexpr size_t kTrackBody = 84;
constexpr size_t kTrackInFenceHead = 592;

// Track answers: a state record is 104 bytes, or 176 when bits 30-31 of the
// u32 at 44 read binary 10; a point is built from one for the host.
constexpr size_t kTrackStateShort = 104;
constexpr size_t kTrackStateLong = 176;
constexpr size_t kTrackStateFormAt = 44;
constexpr size_t kTrackPointSize = 752;
constexpr size_t kTrackPointIdnoAt = 36;
constexpr size_t kTrackPointGpsAt = 72;
constexpr size_t kTrackPointGpsMax = kTrackPointSize - kTrackPointGpsAt;  // 680

// Frame kinds of the track answers.
enum : uint32_t {
    kTrackKindState = 6,
    kTrackKindCount = 19,
    kTrackKindDevCount = 28,
    kTrackKindPoint = 34,
    kTrackKindZipped = 35,
};

// The 48-byte head of most bodies; null times are sent as zeros.
void PutQueryBlock(uint8_t* p, uint32_t first, uint32_t second, const SYSTEMTIME* begin, const SYSTEMTIME* end,
                   uint32_t open1, uint32_t open2);
// At most maxChars characters of text (none for null), zeros after; the
// field is maxChars + 1 bytes or more and was zeroed.
void PutText(uint8_t* field, const char* text, size_t maxChars);

struct QueryTimes {
    const SYSTEMTIME* begin;
    const SYSTEMTIME* end;
};

// The bodies; a count below 0 or a missing array for a positive count gives
// false (nothing is sent then).
bool BuildAlarmBody(std::vector<uint8_t>* out, const char* idnos, int devices, const void* filters, int filterCount,
                    size_t filterSize, QueryTimes t, uint32_t open1, uint32_t open2);
bool BuildUsrLogBody(std::vector<uint8_t>* out, const uint32_t* ids, int count, QueryTimes t, uint32_t open1,
                     uint32_t open2);
// Refuses a null text or one of 1024 characters or more.
bool BuildCustomBody(std::vector<uint8_t>* out, const uint32_t* ids, int count, uint32_t value, const char* text,
                     const char* type);
bool BuildDloadTaskBody(std::vector<uint8_t>* out, const char* idnos, int devices, uint32_t value, const char* text,
                        QueryTimes t, uint32_t open1, uint32_t open2);
bool BuildCheckPostBody(std::vector<uint8_t>* out, uint32_t value, QueryTimes t, uint32_t open1, uint32_t open2);
bool BuildFtpTaskBody(std::vector<uint8_t>* out, uint32_t value, const char* idnos, int devices, QueryTimes t,
                      uint32_t open1, uint32_t open2);
bool BuildTransPortBody(std::vector<uint8_t>* out, const char* idnos, int devices, uint32_t value, QueryTimes t,
                        uint32_t open1, uint32_t open2);
bool BuildTrackBody(std::vector<uint8_t>* out, const char* idno, QueryTimes t, uint32_t a, uint32_t b, uint32_t c,
                    uint32_t vehicleId);
// Refuses null ids or a count below 1.
bool BuildTrackInFenceBody(std::vector<uint8_t>* out, const uint32_t* ids, int count, QueryTimes t, uint32_t a,
                           uint32_t b, uint32_t c, const char* text1, const char* text2);

// The length of the state record at p by its form, or 0 when its first 48
// bytes are not all there.
size_t TrackStateSize(const uint8_t* p, size_t available);
// A point from one state record (its 32-byte IDNO, then at most 680 bytes);
// false for a record shorter than its IDNO.
bool MakeTrackPoint(const uint8_t* record, size_t length, uint8_t point[kTrackPointSize]);

// What the track answers hand out, for the query and the fuzz target alike.
class CTrackSink {
public:
    virtual ~CTrackSink() = default;
    virtual void OnState(const uint8_t* record, size_t length) = 0;   // kind 6, whole
    virtual void OnPoint(const uint8_t* point) = 0;                   // kinds 34 and 35
    virtual void OnCount(uint32_t kind, const uint8_t* body) = 0;     // 19 and 28, 4 bytes or more
};

// One type-16 answer of the track query. False only when a zipped image
// could not be unpacked or its records ran past the entry; its whole
// records were handed out first.
bool HandleTrackFrame(uint32_t kind, const uint8_t* body, size_t length, CTrackSink* sink);
// The records of an unpacked "Track" entry, in order, through the point
// path; false when the last record runs past the entry.
bool WalkTrackEntry(const uint8_t* data, size_t length, CTrackSink* sink);
