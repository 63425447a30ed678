// The record-file search's records: the _tagGPSFile handed to the host (its
// layout asserted here; playback and download read it too), the result
// record the servers send, and the request blocks and bodies the two
// searches send. Pure functions over bytes, so tests and fuzzing need no
// socket.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "vessick_api.h"

static_assert(sizeof(_tagGPSFile) == 488, "_tagGPSFile is 488 bytes");
static_assert(offsetof(_tagGPSFile, nWord216) == 216 && offsetof(_tagGPSFile, bHasExtra) == 223, "_tagGPSFile");
static_assert(offsetof(_tagGPSFile, nByte225) == 225 && offsetof(_tagGPSFile, nDownSpeed) == 226, "_tagGPSFile");
static_assert(offsetof(_tagGPSFile, nWord228) == 228 && offsetof(_tagGPSFile, nPlayByte230) == 230, "_tagGPSFile");
static_assert(offsetof(_tagGPSFile, nWord232) == 232 && offsetof(_tagGPSFile, nPlayByte240) == 240, "_tagGPSFile");
static_assert(offsetof(_tagGPSFile, nByte243) == 243 && offsetof(_tagGPSFile, nOffsetBase) == 244, "_tagGPSFile");
static_assert(offsetof(_tagGPSFile, nAlarmInfo) == 252 && offsetof(_tagGPSFile, nYear) == 256, "_tagGPSFile");
static_assert(offsetof(_tagGPSFile, nBegTime) == 268 && offsetof(_tagGPSFile, szDevIDNO) == 276, "_tagGPSFile");
static_assert(offsetof(_tagGPSFile, nChn) == 308 && offsetof(_tagGPSFile, nFileLen) == 312, "_tagGPSFile");
static_assert(offsetof(_tagGPSFile, nLocation) == 320 && offsetof(_tagGPSFile, nSvrWord) == 324, "_tagGPSFile");
static_assert(offsetof(_tagGPSFile, szExtra) == 328, "_tagGPSFile");
static_assert(sizeof(SearchFileMoreParam) == 92, "SearchFileMoreParam is 92 bytes");
static_assert(offsetof(SearchFileMoreParam, nValueA) == 36 && offsetof(SearchFileMoreParam, nValueC) == 44,
              "SearchFileMoreParam");
static_assert(offsetof(SearchFileMoreParam, nByte56) == 56, "SearchFileMoreParam");

constexpr size_t kSearchRecordSize = 316;
constexpr size_t kSearchRecordExtraSize = 476;  // with the extra text at 316

// Request kinds of the date search's block.
constexpr uint32_t kDateSearchPlain = 2;
constexpr uint32_t kDateSearchEx = 7;
constexpr uint32_t kDateSearchMoreEx = 8;

// Result kinds in the word at 4 of a result packet's sub-header.
constexpr uint32_t kDateResultKind = 1;
constexpr uint32_t kDirResultKindA = 8;
constexpr uint32_t kDirResultKindB = 2;

struct SearchDay {
    int year = 0;
    int month = 0;
    int day = 0;
};

// A date-search result into *out (zeroed first): false, and *out untouched,
// when fewer than 316 bytes are given. The year byte: 0 takes the search's
// date, 1-49 2000 + byte with the record's month and day, 50 or more the
// search's year with the record's month and day. sizeInKB shifts the size
// right by 10 bits. An empty IDNO becomes the search's. Location kind 1.
bool MapDateSearchRecord(const uint8_t* rec, size_t length, const char* searchIdno, const SearchDay& day,
                         bool sizeInKB, _tagGPSFile* out);
// A directory-search result: year 2000 + byte; a record of 476 bytes or more
// also gives the extra text and sets bHasExtra.
bool MapDirSearchRecord(const uint8_t* rec, size_t length, const char* searchIdno, _tagGPSFile* out);
// The date search's delivery key "%s;%d": the file name (at most 215
// characters) and the byte at 247. The record holds 316 bytes.
std::string DateSearchKey(const uint8_t* rec);

// Date-search request blocks, written into the 624-byte block behind the
// kind and IDNO (bytes 36 on; the caller zeroed them).
void WriteDateSearchPlain(uint8_t* block, int year, int month, int day, int valueA, int valueB, int begSecond,
                          int endSecond, int locationCode);
void WriteDateSearchEx(uint8_t* block, int begYear, int begMonth, int begDay, int begSecond, int endYear,
                       int endMonth, int endDay, int endSecond, int valueA, int valueB, int locationCode);
void WriteDateSearchMoreEx(uint8_t* block, const SearchFileMoreParam& param);

// Directory-search bodies (behind the "#" header of main 4).
constexpr size_t kDirBodyPlainSize = 280;
constexpr size_t kDirBodyMoreExSize = 160;
constexpr size_t kDirBodyAlarmSize = 220;
constexpr size_t kDirBodyMaxSize = kDirBodyPlainSize;
struct DirSearchSpan {
    int begYear, begMonth, begDay, begSecond;
    int endYear, endMonth, endDay, endSecond;
};
void WriteDirBodyEx(uint8_t* body, const char* idno, const DirSearchSpan& span, int valueA, int valueB, int valueC,
                    int companyId, int locationCode, const char* label);
void WriteDirBodyMoreEx(uint8_t* body, const char* idno, const SearchFileMoreParam& param, int companyId,
                        int locationCode);
void WriteDirBodyAlarm(uint8_t* body, const char* idno, int value1, const char* alarmText, int value3, int value4,
                       int value5, int companyId, int locationCode);

// Search kinds of the directory search's sub-command table.
enum DirSearchKind { kDirSearchPlainEx = 0, kDirSearchMoreEx = 1, kDirSearchAlarm = 2 };
constexpr int kDirSubUnknown = 0xFFFF;
// The request sub command for search type (2 or 4), location code and kind;
// 0xFFFF for any other combination.
int DirSearchSubCommand(int searchType, int locationCode, int kind);
// The reply sub awaited: request + 1, not cut to 16 bits, so 0xFFFF awaits
// 0x10000, which no reply carries.
inline int DirSearchReplySub(int requestSub) { return requestSub + 1; }

// Copies at most max characters of src (null: none) into dst and ends it.
void CopyBoundedText(char* dst, const char* src, size_t max);
