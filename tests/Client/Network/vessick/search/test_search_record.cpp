// The search's records without sockets: result mapping of both searches,
// the delivery key, the sub-command table and the texts' bounds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "search/SearchRecord.h"
#include "tools/sim/SimSearch.h"

namespace {

// Many values are built from the offset in the field's name, so swapped or shifted fields show in
// the checks. The word at 216 has four different bytes and shows the byte order.
sim::FoundFile File() {
    sim::FoundFile f;
    f.name = "ch1_20190507.264";
    f.w216 = 0x01020304;
    f.b223 = 0x23;
    f.b225 = 0x25;
    f.w226 = 0x2226;
    f.w228 = 0x2280;
    f.w232 = 0x2320;
    f.b236 = 0x36;
    f.b237 = 0x37;
    f.b238 = 0x38;
    f.b239 = 0x39;
    f.w240 = 0x2400;
    f.year = 19;
    f.month = 5;
    f.day = 7;
    f.b247 = 3;
    f.w248 = 0x2480;
    f.alarm = 0x2520;
    f.begSecond = 3600;
    f.endSecond = 7200;
    f.idno = "REC-IDNO";
    f.channel = 2;
    f.size = 10485760;
    f.type = 1;
    f.location = 4;
    f.w312 = 0x3120;
    return f;
}

// Differs from the date in File() in year, month and day, so a result shows which of the two it
// was taken from.
const SearchDay kDay{2021, 11, 30};

_tagGPSFile MapDate(const sim::FoundFile& f, bool kb = false) {
    // The record is turned into bytes first, so the mapping is tested on offsets and lengths as
    // they arrive in a frame.
    const sim::Bytes b = sim::EncodeFoundFile(f);
    _tagGPSFile out;
    EXPECT_TRUE(MapDateSearchRecord(b.data(), b.size(), "SEARCH-ID", kDay, kb, &out));
    return out;
}

_tagGPSFile MapDir(const sim::FoundFile& f) {
    const sim::Bytes b = sim::EncodeFoundFile(f);
    _tagGPSFile out;
    EXPECT_TRUE(MapDirSearchRecord(b.data(), b.size(), "SEARCH-ID", &out));
    return out;
}

}  // namespace

TEST(SearchRecord, DateSearchFillsEveryFieldItTakes) {
    const _tagGPSFile g = MapDate(File());
    const auto* raw = reinterpret_cast<const uint8_t*>(&g);
    EXPECT_STREQ("ch1_20190507.264", g.szFile);
    EXPECT_EQ(0x01020304u, g.nWord216);
    EXPECT_EQ(0, g.bHasExtra);
    EXPECT_EQ(0x23, g.nByte225);
    EXPECT_EQ(0x25, g.nByte227);
    EXPECT_EQ(0x2226, g.nWord228);
    EXPECT_EQ(3, g.nPlayByte230);
    EXPECT_EQ(0x2280u, g.nWord232);
    EXPECT_EQ(0x2320u, g.nWord236);
    EXPECT_EQ(0x36, g.nPlayByte240);
    EXPECT_EQ(0x37, g.nPlayByte241);
    EXPECT_EQ(0x38, g.nByte242);
    EXPECT_EQ(0x39, g.nByte243);
    EXPECT_EQ(0u, g.nOffsetBase);  // directory search only
    EXPECT_EQ(0x2480u, g.nWord248);
    EXPECT_EQ(0x2520u, g.nAlarmInfo);
    EXPECT_EQ(3600u, g.nBegTime);
    EXPECT_EQ(7200u, g.nEndTime);
    EXPECT_STREQ("REC-IDNO", g.szDevIDNO);
    EXPECT_EQ(2u, g.nChn);
    EXPECT_EQ(10485760u, g.nFileLen);
    EXPECT_EQ(1u, g.nFileType);
    EXPECT_EQ(1u, g.nLocation);  // always 1, whatever the record says
    EXPECT_EQ(0x3120u, g.nSvrWord);
    // No field of the record feeds these bytes, so they must be zero and not hold leftovers.
    for (int off : {220, 221, 222, 224, 226, 231}) EXPECT_EQ(0, raw[off]) << off;
    EXPECT_EQ(0, g.szExtra[0]);
}

TEST(SearchRecord, DirSearchTakesItsOwnFields) {
    sim::FoundFile f = File();
    // The same record as in the date test. Its b247, w228, w232, b236 and b237 are filled but must
    // not reach the file, while w240 and the record's own location now do.
    const _tagGPSFile g = MapDir(f);
    EXPECT_EQ(0x2400u, g.nOffsetBase);
    EXPECT_EQ(0, g.nPlayByte230);
    EXPECT_EQ(0u, g.nWord232);
    EXPECT_EQ(0u, g.nWord236);
    EXPECT_EQ(0, g.nPlayByte240);
    EXPECT_EQ(0, g.nPlayByte241);
    EXPECT_EQ(4u, g.nLocation);
    EXPECT_EQ(0x38, g.nByte242);
    EXPECT_EQ(0x3120u, g.nSvrWord);
}

TEST(SearchRecord, Dates) {
    // In a date search byte 49 gives 2049, but 50 and 60 take the year of the search and keep the
    // record's month and day. Year byte 0 drops the whole date, even with a valid month and day. A
    // directory search adds 2000 to the byte in each of its rows, 0 included.
    const struct {
        bool dir;
        uint8_t year, month, day;
        uint32_t wantYear, wantMonth, wantDay;
    } cases[] = {
        {false, 19, 5, 7, 2019, 5, 7},    {false, 0, 5, 7, 2021, 11, 30}, {false, 49, 5, 7, 2049, 5, 7},
        {false, 50, 5, 7, 2021, 5, 7},    {false, 60, 5, 7, 2021, 5, 7},  {true, 0, 5, 7, 2000, 5, 7},
        {true, 60, 5, 7, 2060, 5, 7},     {true, 19, 12, 31, 2019, 12, 31},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dir << " " << int(c.year));
        sim::FoundFile f = File();
        f.year = c.year;
        f.month = c.month;
        f.day = c.day;
        const _tagGPSFile g = c.dir ? MapDir(f) : MapDate(f);
        EXPECT_EQ(c.wantYear, g.nYear);
        EXPECT_EQ(c.wantMonth, g.nMonth);
        EXPECT_EQ(c.wantDay, g.nDay);
    }
}

TEST(SearchRecord, SizeInKilobytesWhenConfigured) {
    // 10485760 / 1024 = 10240.
    EXPECT_EQ(10240u, MapDate(File(), true).nFileLen);
    EXPECT_EQ(10485760u, MapDate(File(), false).nFileLen);
}

TEST(SearchRecord, EmptyIdnoTakesTheSearchsOne) {
    sim::FoundFile f = File();
    f.idno = "";
    EXPECT_STREQ("SEARCH-ID", MapDate(f).szDevIDNO);
    EXPECT_STREQ("SEARCH-ID", MapDir(f).szDevIDNO);
}

TEST(SearchRecord, ExtraTextOnlyFromTheLongRecord) {
    sim::FoundFile f = File();
    f.withExtra = true;
    f.extra = "extra text";
    _tagGPSFile g = MapDir(f);
    EXPECT_EQ(1, g.bHasExtra);
    EXPECT_STREQ("extra text", g.szExtra);
    // The date search never takes it.
    g = MapDate(f);
    EXPECT_EQ(0, g.bHasExtra);
    EXPECT_EQ(0, g.szExtra[0]);
    // A body cut between 316 and 476 bytes holds no extra text.
    sim::Bytes b = sim::EncodeFoundFile(f);
    // One byte short of the long form. The record is still accepted, but its extra text is dropped
    // as a whole and not cut.
    b.resize(kSearchRecordExtraSize - 1);
    ASSERT_TRUE(MapDirSearchRecord(b.data(), b.size(), "X", &g));
    EXPECT_EQ(0, g.bHasExtra);
    EXPECT_EQ(0, g.szExtra[0]);
}

TEST(SearchRecord, ShortRecordIsRefused) {
    const sim::Bytes b = sim::EncodeFoundFile(File());
    _tagGPSFile g;
    // The fill shows whether a refused call wrote to the output: the first byte must stay 0x5A.
    std::memset(&g, 0x5A, sizeof g);
    EXPECT_FALSE(MapDateSearchRecord(b.data(), kSearchRecordSize - 1, "X", kDay, false, &g));
    EXPECT_FALSE(MapDirSearchRecord(b.data(), kSearchRecordSize - 1, "X", &g));
    EXPECT_EQ(0x5A, g.szFile[0]);
}

TEST(SearchRecord, UnterminatedTextsAreCutAndTerminated) {
    sim::FoundFile f = File();
    // These texts fill their fields to the last byte, so a copy that looks for a terminating zero
    // would run into the next field. The name keeps 215 of 216 characters and the id 31 of 32. The
    // extra text has less room in the file than in the record and keeps 127 of 160.
    f.name = std::string(216, 'n');
    f.idno = std::string(32, 'i');
    f.withExtra = true;
    f.extra = std::string(160, 'x');
    const _tagGPSFile g = MapDir(f);
    EXPECT_EQ(std::string(215, 'n'), g.szFile);
    EXPECT_EQ(std::string(31, 'i'), g.szDevIDNO);
    EXPECT_EQ(std::string(127, 'x'), g.szExtra);
    const sim::Bytes b = sim::EncodeFoundFile(f);
    // The key is made from the raw record with the same limit on the name, then a semicolon and
    // the b247 value. The call takes no length, so the caller must already hold a full record.
    EXPECT_EQ(std::string(215, 'n') + ";3", DateSearchKey(b.data()));
}

TEST(SearchRecord, SubCommandTable) {
    // type, code, plain/Ex, MoreEx, alarm
    const int rows[][5] = {
        {4, 2, 5, 5, 44}, {4, 1, 16, 16, 44}, {4, 5, 40, 40, 44},
        {2, 2, 9, 38, 44}, {2, 1, 7, 7, 44}, {2, 5, 42, 42, 44},
    };
    for (const auto& r : rows)
        for (int kind = 0; kind < 3; ++kind) {
            // The kind picks the column behind type and code: kind 1 in the row of type 2 and code
            // 2 must give 38.
            EXPECT_EQ(r[2 + kind], DirSearchSubCommand(r[0], r[1], kind)) << r[0] << "/" << r[1] << "/" << kind;
            // A reply is numbered one above its request, so 5 is answered by 6.
            EXPECT_EQ(r[2 + kind] + 1, DirSearchReplySub(DirSearchSubCommand(r[0], r[1], kind)));
        }
    for (int code : {0, 3, 4, 6, 255, -1}) EXPECT_EQ(0xFFFF, DirSearchSubCommand(2, code, 0)) << code;
    // Type 1 is the date search, which has no sub command in this table, even with a code that
    // types 2 and 4 know.
    EXPECT_EQ(0xFFFF, DirSearchSubCommand(1, 2, 0));
    EXPECT_EQ(0x10000, DirSearchReplySub(0xFFFF));  // no 16-bit reply sub matches it
}
