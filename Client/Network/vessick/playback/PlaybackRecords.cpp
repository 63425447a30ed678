/*
 * Converts the raw bytes of remote playback to values and back. ReadFirst gathers what both
 * request writers need from the first file's entry, read through PlaybackEntry, and each writer
 * lays it out at its own fixed offsets together with the caller's fields. Received VOD bodies are
 * split in place by ReadVodFrame, while one block of record information feeds both ReadRecordInfo
 * and BuildPlaybackHead. CalendarSeconds and DateOfSeconds are inverse conversions on a day count.
 * Nothing is kept between calls, and apart from ReadVodFrame the byte functions take no buffer
 * length, so the caller must supply full-sized buffers.
 */
#include "PlaybackRecords.h"

#include <cstring>

#include "net/ByteOrder.h"

namespace {
uint64_t ReadLE64(const uint8_t* p) { return ReadLE32(p) | (static_cast<uint64_t>(ReadLE32(p + 4)) << 32); }

// The text ends at the first zero byte or after max bytes, so a field filled to its last byte
// needs no terminator.
std::string FieldText(const uint8_t* p, size_t max) {
    const void* z = memchr(p, 0, max);
    size_t n = z ? static_cast<size_t>(static_cast<const uint8_t*>(z) - p) : max;
    return std::string(reinterpret_cast<const char*>(p), n);
}

// Writes no terminator itself: both callers zero the whole body first, and at least the last byte
// of the field is left untouched. With width 32, a 40-character string is cut to 31.
void PutText(uint8_t* out, size_t width, const std::string& s) {
    memcpy(out, s.data(), s.size() < width ? s.size() : width - 1);
}

// The fields both request forms take from the first file.
struct FirstFile {
    std::string id;
    uint32_t location, word;
    uint8_t b240, b241, b230, year, month, day;
    uint32_t begSecond;
};
FirstFile ReadFirst(const uint8_t* entry) {
    PlaybackEntry e(entry);
    FirstFile f;
    f.id = e.DevIDNO();
    f.location = e.Location();
    f.word = e.SvrWord();
    f.b240 = e.Byte240();
    f.b241 = e.Byte241();
    f.b230 = e.Byte230();
    // For 2024 the sum is 2072, and the cast keeps 2072 - 2048 = 24.
    f.year = static_cast<uint8_t>(e.Year() + 48);  // the low byte of year - 2000
    f.month = static_cast<uint8_t>(e.Month());
    f.day = static_cast<uint8_t>(e.Day());
    f.begSecond = e.BegSecond();
    return f;
}
}  // namespace

std::string PlaybackEntry::FileName() const { return FieldText(m_p, 215); }
uint32_t PlaybackEntry::Year() const { return ReadLE32(m_p + 256); }
uint32_t PlaybackEntry::Month() const { return ReadLE32(m_p + 260); }
uint32_t PlaybackEntry::Day() const { return ReadLE32(m_p + 264); }
uint32_t PlaybackEntry::BegSecond() const { return ReadLE32(m_p + 268); }
uint32_t PlaybackEntry::EndSecond() const { return ReadLE32(m_p + 272); }
std::string PlaybackEntry::DevIDNO() const { return FieldText(m_p + 276, 31); }
uint32_t PlaybackEntry::Location() const { return ReadLE32(m_p + 320); }
uint32_t PlaybackEntry::SvrWord() const { return ReadLE32(m_p + 324); }

void WritePlaybackRequest(uint8_t* out, const uint8_t* firstEntry, const PlaybackRequestFields& f) {
    // Must come before the other writes: it supplies the text terminators and the zeros of the
    // bytes not written below, such as 44 to 47 and everything from 332 on.
    memset(out, 0, kPlaybackRequestSize);
    const FirstFile ff = ReadFirst(firstEntry);
    WriteLE32(out, f.mediaType);
    PutText(out + 4, 32, ff.id);
    WriteLE32(out + 36, ff.location);
    WriteLE32(out + 40, ff.word);
    WriteLE32(out + 48, f.channel);
    WriteLE32(out + 52, static_cast<uint32_t>(f.beginMs));
    WriteLE32(out + 56, static_cast<uint32_t>(f.endMs));
    // Only mode 3 sets this word; the mode itself also goes out as a byte at 323.
    WriteLE32(out + 60, f.playMode == 3 ? 1 : 0);
    PutText(out + 64, 256, PlaybackEntry(firstEntry).FileName());
    out[320] = ff.b240;
    out[321] = ff.b241;
    out[322] = ff.b230;
    out[323] = static_cast<uint8_t>(f.playMode);
    out[324] = ff.year;
    out[325] = ff.month;
    out[326] = ff.day;
    out[327] = static_cast<uint8_t>(f.rate);
    WriteLE32(out + 328, ff.begSecond);
}

void WriteMultiFileRequest(uint8_t* out, const uint8_t* firstEntry, const PlaybackRequestFields& f,
                           const std::string& joinedNames, const uint32_t* channels, size_t count) {
    memset(out, 0, kMultiFileRequestSize);
    const FirstFile ff = ReadFirst(firstEntry);
    WriteLE32(out, f.mediaType);
    PutText(out + 4, 32, ff.id);
    WriteLE32(out + 36, ff.location);
    WriteLE32(out + 40, ff.word);
    // From here on the offsets differ from the single-file request: there is no channel word, so
    // the times move up to 44 and 48 and the byte fields start at 52.
    WriteLE32(out + 44, static_cast<uint32_t>(f.beginMs));
    WriteLE32(out + 48, static_cast<uint32_t>(f.endMs));
    out[52] = ff.b240;
    out[53] = ff.b241;
    out[54] = ff.b230;
    out[55] = ff.year;
    out[56] = ff.month;
    out[57] = ff.day;
    out[58] = static_cast<uint8_t>(f.playMode);
    out[59] = static_cast<uint8_t>(f.rate);
    WriteLE32(out + 60, ff.begSecond);
    PutText(out + 68, kMultiFileNamesSize, joinedNames);
    // One byte per file directly after the names (68 + 1280 = 1348). Sixteen of them end exactly
    // at 1364, so the limit on i also keeps the loop inside the body.
    for (size_t i = 0; i < count && i < kPlaybackMaxFiles; ++i) out[1348 + i] = static_cast<uint8_t>(channels[i]);
}

bool ReadVodFrame(const uint8_t* body, size_t bodyLength, VodFrame* out) {
    if (!body || bodyLength < kVodHeaderSize) return false;
    const uint32_t length = ReadLE32(body + 12);
    // Subtracting on this side cannot wrap, because the header size was checked first, whereas
    // adding to a huge length could. A body of 100 bytes allows at most 76 data bytes.
    if (length > bodyLength - kVodHeaderSize) return false;
    out->channel = ReadLE32(body);
    out->subType = ReadLE32(body + 8);
    out->dataLength = length;
    out->stamp = ReadLE64(body + 16);
    // Both pointers refer into body, nothing is copied, so the frame is usable only as long as the
    // caller keeps that buffer. On a false return out is left unchanged.
    out->subHeader = body + 8;
    out->data = body + kVodHeaderSize;
    return true;
}

RecordInfo ReadRecordInfo(const uint8_t* info) {
    RecordInfo r;
    r.year = ReadLE32(info);
    r.month = ReadLE32(info + 4);
    r.day = ReadLE32(info + 8);
    r.hour = ReadLE32(info + 12);
    r.minute = ReadLE32(info + 16);
    r.second = ReadLE32(info + 20);
    r.startStamp = ReadLE64(info + 24);
    if (r.startStamp == 0) r.startStamp = 1;
    r.deviceType = ReadLE32(info + 52);
    return r;
}

// Moves selected words of the information to the places the head has for them; info is read up to
// byte 60, and head bytes not written here stay zero.
void BuildPlaybackHead(const uint8_t* info, uint8_t* head) {
    memset(head, 0, kPlaybackHeadSize);
    WriteLE32(head, 0x40000001u);
    WriteLE32(head + 4, ReadLE32(info + 56));
    WriteLE32(head + 8, ReadLE32(info + 36));
    WriteLE32(head + 16, ReadLE32(info + 40));
    WriteLE32(head + 20, ReadLE32(info + 44));
    WriteLE32(head + 24, ReadLE32(info + 48));
    head[100] = info[60];
}

int64_t CalendarSeconds(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute, int64_t second) {
    // Days from 1970-01-01 of the proleptic Gregorian calendar.
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yoe = year - era * 400;
    // Day within the March-based year: 1 January gives (153 * 10 + 2) / 5 = 306. For 1970-01-01
    // the era is 4, yoe 369 and doe 135080, and 584388 + 135080 - 719468 is day 0.
    const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const int64_t days = era * 146097 + doe - 719468;
    return days * 86400 + hour * 3600 + minute * 60 + second;
}

CalendarDate DateOfSeconds(int64_t seconds) {
    int64_t days = seconds / 86400;
    int64_t rest = seconds % 86400;
    // Division truncates toward zero, so times before 1970 need a step down: -1 becomes day -1
    // with 86399 seconds, which is 1969-12-31.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t doe = days - era * 146097;
    // The corrections take out the leap days before dividing by 365, so the last day of a leap
    // year does not spill into the next one.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp + (mp < 10 ? 3 : -9);
    // January and February were counted with the previous March-based year, so they get one year
    // added back.
    return CalendarDate{yoe + era * 400 + (m <= 2), m, d, rest};
}
