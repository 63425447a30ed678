// Wire and host records of remote playback: the record-file entry a task
// keeps (the first 328 bytes of _tagGPSFile), the play set, the two request
// bodies, the VOD frame header, the record information and the decoder
// stream head built from it. Pure functions over bytes: every reader takes
// the length it may read and refuses what is short.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "vessick_api.h"

constexpr size_t kPlaybackEntrySize = 328;
constexpr size_t kPlaybackSetSize = 5364;
constexpr size_t kPlaybackMaxFiles = 16;
constexpr size_t kPlaybackRequestSize = 624;
constexpr size_t kMultiFileRequestSize = 1364;
constexpr size_t kMultiFileNamesSize = 1280;  // 1279 characters
constexpr size_t kVodHeaderSize = 24;
constexpr size_t kRecordInfoSize = 120;
constexpr size_t kPlaybackHeadSize = 284;

static_assert(sizeof(PlaybackFileSet) == kPlaybackSetSize, "PlaybackFileSet is 5364 bytes");
static_assert(offsetof(PlaybackFileSet, nChannel) == 5248, "PlaybackFileSet channels at 5248");
static_assert(offsetof(PlaybackFileSet, nFileCount) == 5312, "PlaybackFileSet count at 5312");
static_assert(offsetof(PlaybackFileSet, nBegMs) == 5316 && offsetof(PlaybackFileSet, nEndMs) == 5320,
              "PlaybackFileSet offsets at 5316 and 5320");
static_assert(offsetof(PlaybackFileSet, nPlayMode) == 5324 && offsetof(PlaybackFileSet, nRate) == 5328,
              "PlaybackFileSet mode and rate at 5324 and 5328");
static_assert(sizeof(_tagGPSFile) == 488, "_tagGPSFile is 488 bytes");

// The fields of one entry (kPlaybackEntrySize bytes) the task reads.
class PlaybackEntry {
public:
    explicit PlaybackEntry(const uint8_t* bytes) : m_p(bytes) {}
    std::string FileName() const;  // at most 215 characters
    int8_t DownSpeed() const { return static_cast<int8_t>(m_p[226]); }
    uint8_t Byte230() const { return m_p[230]; }
    uint8_t Byte240() const { return m_p[240]; }
    uint8_t Byte241() const { return m_p[241]; }
    uint32_t Year() const;
    uint32_t Month() const;
    uint32_t Day() const;
    uint32_t BegSecond() const;
    uint32_t EndSecond() const;
    std::string DevIDNO() const;  // at most 31 characters
    uint32_t Location() const;
    uint32_t SvrWord() const;

private:
    const uint8_t* m_p;
};

// The request fields that do not come from the first file.
struct PlaybackRequestFields {
    uint32_t mediaType = 5;
    uint32_t channel = 0;  // or the channel mask << 16
    int32_t beginMs = 0;
    int32_t endMs = 0;
    uint32_t playMode = 0;
    uint32_t rate = 0;
};
// The 624-byte PlaybackRequest at out.
void WritePlaybackRequest(uint8_t* out, const uint8_t* firstEntry, const PlaybackRequestFields& f);
// The 1364-byte MultiFilePlaybackRequest at out; joinedNames at most 1279
// characters (cut there), channels[count] low bytes, count at most 16.
void WriteMultiFileRequest(uint8_t* out, const uint8_t* firstEntry, const PlaybackRequestFields& f,
                           const std::string& joinedNames, const uint32_t* channels, size_t count);

struct VodFrame {
    uint32_t channel = 0;
    uint32_t subType = 0;
    uint32_t dataLength = 0;
    uint64_t stamp = 0;
    const uint8_t* subHeader = nullptr;  // the 16 bytes from the sub type on
    const uint8_t* data = nullptr;
};
// False when the body is shorter than the header or its data length passes
// the body.
bool ReadVodFrame(const uint8_t* body, size_t bodyLength, VodFrame* out);

// Fields of the record information (kRecordInfoSize bytes).
struct RecordInfo {
    uint32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    uint64_t startStamp = 0;  // 0 already replaced by 1
    uint32_t deviceType = 0;
};
RecordInfo ReadRecordInfo(const uint8_t* info);
// The 284-byte decoder stream head built from the information.
void BuildPlaybackHead(const uint8_t* info, uint8_t* head);

// Seconds since 1970-01-01 of a calendar time, without any time zone.
int64_t CalendarSeconds(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute, int64_t second);
struct CalendarDate {
    int64_t year, month, day, secondOfDay;
};
CalendarDate DateOfSeconds(int64_t seconds);
