/*
 * Translates between the search structures and their fixed byte layouts, and picks the command
 * number of a directory search. The date writers fill a block from byte 36 on and rely on the
 * caller to have cleared it and set its front; the directory writers clear their body themselves
 * and start it with the IDNO. The mappers turn a result record into a zeroed file entry, sharing
 * MapCommon and then adding what differs between the two searches. Nothing is kept between calls,
 * and the writers do not check the buffer size, so the caller must provide the room.
 */
#include "search/SearchRecord.h"

#include <cstdio>
#include <cstring>

#include "base/ByteOrder.h"

// Needs max + 1 bytes at dst, as the zero goes behind the text. A null src gives an empty text,
// and bytes behind the zero are left as they were.
void CopyBoundedText(char* dst, const char* src, size_t max) {
    size_t n = 0;
    if (src)
        while (n < max && src[n]) ++n;
    std::memcpy(dst, src ? src : "", n);
    dst[n] = 0;
}

namespace {

// These limits count characters without the zero, so the targets need 216, 32 and 128 bytes.
constexpr size_t kNameMax = 215;
constexpr size_t kIdnoMax = 31;
constexpr size_t kExtraMax = 127;

// Text of a fixed field: up to its terminator or max characters.
void CopyField(char* dst, const uint8_t* field, size_t max) {
    size_t n = 0;
    while (n < max && field[n]) ++n;
    std::memcpy(dst, field, n);
    dst[n] = 0;
}

// The fields both searches take from a result record.
void MapCommon(const uint8_t* r, const char* searchIdno, _tagGPSFile* f) {
    // The numbers in the field names are not record offsets: nByte225 comes from byte 223 and
    // nByte242 from byte 238.
    CopyField(f->szFile, r, kNameMax);
    f->nWord216 = ReadLE32(r + 216);
    f->nByte225 = r[223];
    f->nByte227 = r[225];
    f->nWord228 = ReadLE16(r + 226);
    f->nByte242 = r[238];
    f->nByte243 = r[239];
    f->nWord248 = ReadLE32(r + 248);
    f->nAlarmInfo = ReadLE32(r + 252);
    // The year is left to the callers, because the two searches read byte 244 differently.
    f->nMonth = r[245];
    f->nDay = r[246];
    f->nBegTime = ReadLE32(r + 256);
    f->nEndTime = ReadLE32(r + 260);
    // A record without an IDNO of its own gets the one that was searched for.
    if (r[264])
        CopyField(f->szDevIDNO, r + 264, kIdnoMax);
    else
        CopyBoundedText(f->szDevIDNO, searchIdno, kIdnoMax);
    f->nChn = ReadLE32(r + 296);
    f->nFileLen = ReadLE32(r + 300);
    f->nFileType = ReadLE32(r + 304);
    f->nLocation = ReadLE32(r + 308);
    f->nSvrWord = ReadLE32(r + 312);
}

void PutU32(uint8_t* p, int v) { WriteLE32(p, static_cast<uint32_t>(v)); }
void PutU16(uint8_t* p, int v) { WriteLE16(p, static_cast<uint16_t>(v)); }

// SYSTEMTIME in wire order: year, month, day of week (0), day, hour,
// minute, second, milliseconds (0).
void PutSystemTime(uint8_t* p, int year, int month, int day, int second) {
    // Splits the second of the day: 45296 gives 12:34:56. 86399 is the last value that stays
    // within the day.
    const uint32_t s = static_cast<uint32_t>(second);
    PutU16(p, year);
    PutU16(p + 2, month);
    PutU16(p + 4, 0);
    PutU16(p + 6, day);
    PutU16(p + 8, static_cast<int>(s / 3600));
    PutU16(p + 10, static_cast<int>(s / 60 % 60));
    PutU16(p + 12, static_cast<int>(s % 60));
    PutU16(p + 14, 0);
}

void PutIdno(uint8_t* body, const char* idno) {
    // Clears the whole field so that no old bytes follow a short IDNO.
    std::memset(body, 0, 32);
    CopyBoundedText(reinterpret_cast<char*>(body), idno, kIdnoMax);
}

}  // namespace

bool MapDateSearchRecord(const uint8_t* rec, size_t length, const char* searchIdno, const SearchDay& day,
                         bool sizeInKB, _tagGPSFile* out) {
    if (!rec || length < kSearchRecordSize) return false;
    std::memset(out, 0, sizeof *out);
    MapCommon(rec, searchIdno, out);
    out->nWord232 = ReadLE32(rec + 228);
    out->nWord236 = ReadLE32(rec + 232);
    out->nPlayByte240 = rec[236];
    out->nPlayByte241 = rec[237];
    out->nPlayByte230 = rec[247];
    // A value of 24 gives 2024 with the record's month and day. 0 means no date, so the search day
    // replaces all three parts; from 50 up only the year comes from the search day.
    const uint8_t y = rec[244];
    if (y == 0) {
        out->nYear = static_cast<uint32_t>(day.year);
        out->nMonth = static_cast<uint32_t>(day.month);
        out->nDay = static_cast<uint32_t>(day.day);
    } else if (y < 50) {
        out->nYear = 2000u + y;
    } else {
        out->nYear = static_cast<uint32_t>(day.year);
    }
    // Bytes to KB, rounded down: 1048576 becomes 1024, and anything below 1024 becomes 0.
    if (sizeInKB) out->nFileLen >>= 10;
    // Replaces the location MapCommon read from the record.
    out->nLocation = 1;
    return true;
}

bool MapDirSearchRecord(const uint8_t* rec, size_t length, const char* searchIdno, _tagGPSFile* out) {
    if (!rec || length < kSearchRecordSize) return false;
    std::memset(out, 0, sizeof *out);
    MapCommon(rec, searchIdno, out);
    out->nOffsetBase = ReadLE32(rec + 240);
    // No fallback to a search day here: a byte of 0 gives 2000.
    out->nYear = 2000u + rec[244];
    // The text behind the record is read only when the payload is long enough to hold it.
    // bHasExtra tells an empty text from an absent one.
    if (length >= kSearchRecordExtraSize) {
        CopyField(out->szExtra, rec + kSearchRecordSize, kExtraMax);
        out->bHasExtra = 1;
    }
    return true;
}

// Two records are the same file only when both name and byte 247 agree, as in "a.dat;3". The
// longest key takes 215 characters, the semicolon, three digits and the zero, which fits.
std::string DateSearchKey(const uint8_t* rec) {
    char name[kNameMax + 1];
    CopyField(name, rec, kNameMax);
    char key[kNameMax + 16];
    std::snprintf(key, sizeof key, "%s;%d", name, static_cast<int>(rec[247]));
    return key;
}

void WriteDateSearchPlain(uint8_t* b, int year, int month, int day, int valueA, int valueB, int begSecond,
                          int endSecond, int locationCode) {
    PutU32(b + 36, valueB);
    PutU32(b + 40, year);
    PutU32(b + 44, month);
    PutU32(b + 48, day);
    // Only the low 16 bits travel, here and for the location code: 70000 would arrive as 4464.
    PutU16(b + 52, valueA);
    PutU16(b + 54, locationCode);
    PutU32(b + 56, begSecond);
    PutU32(b + 60, endSecond);
}

void WriteDateSearchEx(uint8_t* b, int begYear, int begMonth, int begDay, int begSecond, int endYear, int endMonth,
                       int endDay, int endSecond, int valueA, int valueB, int locationCode) {
    PutU32(b + 36, valueB);
    PutU32(b + 40, begYear);
    PutU32(b + 44, begMonth);
    PutU32(b + 48, begDay);
    // The seconds sit beside their dates in this layout, which moves valueA and the location code
    // from 52 and 54 to 72 and 74.
    PutU32(b + 52, begSecond);
    PutU32(b + 56, endYear);
    PutU32(b + 60, endMonth);
    PutU32(b + 64, endDay);
    PutU32(b + 68, endSecond);
    PutU16(b + 72, valueA);
    PutU16(b + 74, locationCode);
}

// The structure's memory is the wire form, so a change to its members, their order or packing
// changes the request. The search's own location code is not written here.
void WriteDateSearchMoreEx(uint8_t* b, const SearchFileMoreParam& p) { std::memcpy(b + 36, &p, sizeof p); }

void WriteDirBodyEx(uint8_t* body, const char* idno, const DirSearchSpan& s, int valueA, int valueB, int valueC,
                    int companyId, int locationCode, const char* label) {
    std::memset(body, 0, kDirBodyPlainSize);
    PutIdno(body, idno);
    PutU32(body + 32, valueB);
    PutU32(body + 36, valueA);
    PutSystemTime(body + 40, s.begYear, s.begMonth, s.begDay, s.begSecond);
    PutSystemTime(body + 56, s.endYear, s.endMonth, s.endDay, s.endSecond);
    PutU32(body + 72, valueC);
    PutU32(body + 80, companyId);
    body[84] = static_cast<uint8_t>(locationCode);
    // Set in this body only; the other two leave it 0.
    body[85] = 1;
    CopyBoundedText(reinterpret_cast<char*>(body + 88), label, 127);
}

void WriteDirBodyMoreEx(uint8_t* body, const char* idno, const SearchFileMoreParam& p, int companyId,
                        int locationCode) {
    std::memset(body, 0, kDirBodyMoreExSize);
    PutIdno(body, idno);
    WriteLE32(body + 32, p.nValueB);
    PutU32(body + 36, p.nValueA);
    PutSystemTime(body + 40, static_cast<int>(p.nBegYear), static_cast<int>(p.nBegMon), static_cast<int>(p.nBegDay),
                  static_cast<int>(p.nBegSecond));
    PutSystemTime(body + 56, static_cast<int>(p.nEndYear), static_cast<int>(p.nEndMon), static_cast<int>(p.nEndDay),
                  static_cast<int>(p.nEndSecond));
    WriteLE32(body + 72, p.nValueC);
    PutU32(body + 80, companyId);
    body[84] = static_cast<uint8_t>(locationCode);
    // From here on these values take the place that the label has in the plain body.
    WriteLE32(body + 88, p.nWord48);
    WriteLE32(body + 92, p.nWord52);
    body[96] = p.nByte56;
    body[97] = p.nByte57;
    body[98] = p.nByte58;
}

void WriteDirBodyAlarm(uint8_t* body, const char* idno, int value1, const char* alarmText, int value3, int value4,
                       int value5, int companyId, int locationCode) {
    // Bytes 32 to 79, where the other bodies carry values and times, stay zero in an alarm search.
    std::memset(body, 0, kDirBodyAlarmSize);
    PutIdno(body, idno);
    PutU32(body + 80, companyId);
    body[84] = static_cast<uint8_t>(locationCode);
    PutU32(body + 88, value1);
    PutU32(body + 92, value3);
    PutU32(body + 96, value4);
    PutU32(body + 100, value5);
    // At most 35 characters, so the zero lies at byte 139 at the latest.
    CopyBoundedText(reinterpret_cast<char*>(body + 104), alarmText, 35);
}

// Looks up the row of type and location code, then the column of the kind: type 4 with code 1
// gives 16 for a plain or MoreEx search and 44 for an alarm search. A pair without a row, or
// another kind, gives kDirSubUnknown.
int DirSearchSubCommand(int searchType, int locationCode, int kind) {
    static const struct {
        int type, code, plainEx, moreEx, alarm;
    } kRows[] = {
        {4, 2, 5, 5, 44},  {4, 1, 16, 16, 44}, {4, 5, 40, 40, 44},
        {2, 2, 9, 38, 44}, {2, 1, 7, 7, 44},   {2, 5, 42, 42, 44},
    };
    for (const auto& r : kRows) {
        if (r.type != searchType || r.code != locationCode) continue;
        switch (kind) {
        case kDirSearchPlainEx: return r.plainEx;
        case kDirSearchMoreEx: return r.moreEx;
        case kDirSearchAlarm: return r.alarm;
        default: return kDirSubUnknown;
        }
    }
    return kDirSubUnknown;
}
