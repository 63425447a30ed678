// The operations of each table: row limits, the image search, the setting,
// text and history tables, and the address cache's cells.
#include <algorithm>
#include <cstring>

#include "localdb_fixture.h"

namespace {

// Runs the table operations of the database manager on real database files and checks them either
// through the manager's own reads or with the sqlite3 tool, which shows the stored rows
// themselves. Each test calls Open first, and where a test sets the version value it does so
// before Open. Image builds the capture records that CI_InsertData stores, while Paths and Search
// turn the kept or found rows into short strings to compare. Return codes differ by table: the
// setting calls give 1 on success, the insert and text calls give 0.
class LocalDbTables : public LocalDbFixture {
protected:
    // Five rows are enough to reach the image limits with a handful of inserts; the other limits
    // keep their defaults.
    static CLocalDatabaseMgr::Limits Five() {
        CLocalDatabaseMgr::Limits l;
        l.clientImages = 5;
        l.serverImages = 5;
        return l;
    }
    static _tagCaptureImage_S Image(const CString& path, int vehicle = 1, int channel = 0, int media = 0,
                                    int unionType = 0, const char* time = "2024-05-01 10:00:00") {
        _tagCaptureImage_S image;
        // Clears padding and the tail of szPath as well. SearchCases compares whole records with
        // memcmp, and the path copied below brings no terminator of its own, so it has to be
        // shorter than the field.
        std::memset(&image, 0, sizeof image);
        image.nVehiID = vehicle;
        image.nChannel = channel;
        image.nMediaType = media;
        image.nUnionType = unionType;
        image.nAlarmInfo = 77;
        int y, mo, d, h, mi, s;
        std::sscanf(time, "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s);
        image.Time.Set(y, mo, d, h, mi, s);
        std::copy(path.GetString(), path.GetString() + path.GetLength(), image.szPath);
        return image;
    }
    // The inner SELECT sorts before group_concat joins, so the string lists the rows from oldest
    // to newest ID. The tool ends its output with a newline, which the expected texts include.
    std::string Paths(const char* table) {
        return Sqlite3Tool(UserDb(), std::string("SELECT group_concat(Path, ',') FROM (SELECT Path FROM ") + table +
                                         " ORDER BY ID);");
    }
    // The paths CI_SearchData gives for a query, in order; "-" for untouched outputs.
    std::string Search(const CString& query) {
        // The fixture's own address is non-null and can't be a result array, so it shows whether
        // the search wrote to the pointer at all.
        _tagCaptureImage_S* rows = reinterpret_cast<_tagCaptureImage_S*>(this);  // sentinel
        int count = -9;
        EXPECT_EQ(mgr->CI_SearchData(query, &rows, count), 1);
        // A query that is refused must leave both outputs alone, although the call still returns
        // 1.
        if (count == -9) return rows == reinterpret_cast<_tagCaptureImage_S*>(this) ? "-" : "rows without count";
        // A search without matches sets the count to 0 but must not touch the pointer, so there is
        // nothing to release.
        if (count == 0) return rows == reinterpret_cast<_tagCaptureImage_S*>(this) ? "" : "rows without a row";
        std::string out;
        for (int i = 0; i < count; ++i) out += (i ? "," : "") + U8(CString(rows[i].szPath));
        BRENLOW_Release(rows);
        return out;
    }
};

TEST_F(LocalDbTables, RowLimitKeepsNewestByRankAcrossGaps) {
    Open(Five());
    for (int i = 1; i <= 5; ++i) ASSERT_EQ(mgr->CI_InsertData(Image(W("p" + std::to_string(i)))), 0);
    // Replacing p3 moves it to ID 6 and leaves a gap at 3.
    ASSERT_EQ(mgr->CI_InsertData(Image(u"p3")), 0);
    // The replaced row is deleted and added anew, hence ID 6 for p3 and no ID 3.
    EXPECT_EQ(Sqlite3Tool(UserDb(), "SELECT group_concat(ID, ',') FROM (SELECT ID FROM TableClientImage ORDER BY ID);"), "1,2,4,5,6\n");
    // p6 gets ID 7 and makes six rows, so p1 alone must go. Deleting by ID distance, everything up
    // to 7 - 5 = 2, would also take p2 and leave four rows.
    ASSERT_EQ(mgr->CI_InsertData(Image(u"p6")), 0);
    EXPECT_EQ(Paths("TableClientImage"), "p2,p4,p5,p3,p6\n");
    ASSERT_EQ(mgr->CI_InsertData(Image(u"p7")), 0);
    EXPECT_EQ(Paths("TableClientImage"), "p4,p5,p3,p6,p7\n");
    // A restart counts the table once and goes on.
    Open(Five());
    ASSERT_EQ(mgr->CI_InsertData(Image(u"p8")), 0);
    EXPECT_EQ(Paths("TableClientImage"), "p5,p3,p6,p7,p8\n");
}

TEST_F(LocalDbTables, ServerImagesNeedAVehicleAndKeepTheirLimit) {
    Open(Five());
    _tagGPSFile file{};
    // Nothing ends the ID inside the field, so the insert has to bound its read by the field size.
    // No vehicle matches, and the call gives 1 without storing a row.
    std::memset(file.szDevIDNO, 'Z', sizeof file.szDevIDNO);  // no terminator
    file.nYear = 2024;
    file.nMonth = 5;
    file.nDay = 1;
    // Seconds since midnight: 3661 is 1 h, 1 min and 1 s, stored below as 01:01:01.
    file.nBegTime = 3661;
    file.nChn = 2;
    file.nFileType = 1;
    file.nAlarmInfo = 9;
    EXPECT_EQ(mgr->SI_InsertData(file, u"s0"), 1);
    EXPECT_EQ(Sqlite3Tool(UserDb(), "SELECT COUNT(*) FROM TableServerImage;"), "0\n");
    std::strcpy(file.szDevIDNO, "D1");
    vehicles.byDevice["D1"] = 42;
    for (int i = 1; i <= 7; ++i) ASSERT_EQ(mgr->SI_InsertData(file, W("s" + std::to_string(i))), 0);
    EXPECT_EQ(Paths("TableServerImage"), "s3,s4,s5,s6,s7\n");
    // All the rows come from the same file record and differ just in path, so it doesn't matter
    // which one LIMIT 1 returns.
    EXPECT_EQ(Sqlite3Tool(UserDb(), "SELECT VehiID, Channel, FileType, AlarmInfo, Time FROM TableServerImage LIMIT 1;"),
              "42|2|1|9|2024-05-01 01:01:01\n");
}

TEST_F(LocalDbTables, HistoryKeepsTwoHundredAndListsOldestHundred) {
    // This bit opens the text history; CommonTextsNeedTheirEdition shows the inserts failing
    // without it.
    CVersionsMgr::GetInstance()->SetVersionValue(1 << 27);
    Open();
    for (int i = 1; i <= 250; ++i) {
        _tagQueryJTSendTextTask_S task{};
        task.nLable = i;
        // SYSTEMTIME holds the day of the week before the day: 3 is wDayOfWeek and 1 is wDay.
        // Neither the weekday nor the 400 ms is stored, so both read back as 0.
        task.Time = SYSTEMTIME{2024, 5, 3, 1, 10, 20, 30, 400};
        task.strText = u"t";
        ASSERT_EQ(mgr->JTST_InsertData(task), 0);
    }
    // 250 inserts less the 200 kept drop IDs 1 to 50.
    EXPECT_EQ(Sqlite3Tool(UserDb(), "SELECT COUNT(*), MIN(ID) FROM TableJTSendTextHistory;"), "200|51\n");
    _tagQueryJTSendTextTask_S* list = nullptr;
    int count = 0;
    EXPECT_EQ(mgr->JTST_GetAllData(&list, count), 1);
    ASSERT_EQ(count, 100);
    // The list starts at the oldest kept row, so it covers labels 51 to 150 and not the latest
    // hundred.
    for (int i = 0; i < 100; ++i) EXPECT_EQ(list[i].nLable, 51 + i);
    EXPECT_EQ(list[0].Time.wYear, 2024);
    EXPECT_EQ(list[0].Time.wMonth, 5);
    EXPECT_EQ(list[0].Time.wDay, 1);
    EXPECT_EQ(list[0].Time.wHour, 10);
    EXPECT_EQ(list[0].Time.wMinute, 20);
    EXPECT_EQ(list[0].Time.wSecond, 30);
    EXPECT_EQ(list[0].Time.wDayOfWeek, 0);
    EXPECT_EQ(list[0].Time.wMilliseconds, 0);
    _tagQueryJTSendTextTask_S* again = nullptr;
    int count2 = 0;
    // A second read gives the same hundred: reading neither removes rows nor moves on to the next
    // ones.
    mgr->JTST_GetAllData(&again, count2);
    ASSERT_EQ(count2, 100);
    EXPECT_EQ(again[0].nLable, 51);
    EXPECT_EQ(again[99].nLable, 150);
}

TEST_F(LocalDbTables, SearchCases) {
    Open();
    vehicles.byDevice["D1"] = 10;
    vehicles.byDevice["D2"] = 20;
    vehicles.groups[7] = {10};
    ASSERT_EQ(mgr->CI_InsertData(Image(u"a", 10, 0, 0, 0, "2024-05-01 10:00:00")), 0);
    ASSERT_EQ(mgr->CI_InsertData(Image(u"b", 10, 2, 0, -1, "2024-05-01 12:00:00")), 0);
    ASSERT_EQ(mgr->CI_InsertData(Image(u"c", 20, 2, 0, 5, "2024-05-01 23:59:59")), 0);
    ASSERT_EQ(mgr->CI_InsertData(Image(u"d", 20, 1, 1, 0, "2024-05-01 11:00:00")), 0);  // not a snapshot
    // Midnight belongs to the next day, while c at 23:59:59, second 86399, still belongs to 1 May.
    ASSERT_EQ(mgr->CI_InsertData(Image(u"e", 30, 3, 0, 5, "2024-05-02 00:00:00")), 0);
    struct Case {
        // Fields in order: group, device, channel, type mode, date, first and last second of the
        // day, union type. Group 0 means no group, and channels -1 and 98 both mean any channel.
        // Mode 0 takes union types 0 and -1, mode 1 takes the type in the last field, or any if
        // that is 0, and mode 2 ignores the type. As 16 bits, 65541 is 65541 - 65536 = 5.
        const char16_t* query;
        const char* paths;
    } cases[] = {
        {u"7||-1|2|2024-05-01|0|86399|0", "a,b"},
        {u"7|D2|-1|2|2024-05-01|0|86399|0", "a,b"},  // the group wins over the device
        {u"8||-1|2|2024-05-01|0|86399|0", ""},       // a group without vehicles
        {u"0|D2|98|2|2024-05-01|0|86399|0", "c"},
        {u"0|UNKNOWN|-1|2|2024-05-01|0|86399|0", "a,b,c"},  // every vehicle's rows
        {u"0||2|2|2024-05-01|0|86399|0", "b,c"},
        {u"0||98|2|2024-05-01|0|86399|0", "a,b,c"},
        {u"0||-1|0|2024-05-01|0|86399|0", "a,b"},
        {u"0||-1|1|2024-05-01|0|86399|5", "c"},
        {u"0||-1|1|2024-05-01|0|86399|65541", "c"},  // taken as 16 bits
        {u"0||-1|1|2024-05-01|0|86399|0", "a,b,c"},
        {u"0||-1|2|2024-05-01|36000|43200|0", "a,b"},  // both edges belong
        {u"0||-1|2|2024-05-01|36001|43199|0", ""},
        {u"0||-1|2|2024-05-02|0|86399|0", "e"},
        {u"0||-1|2|2024-05-01|0|86399|0|extra", "a,b,c"},
        {u"0||-1|2|2024-05-01|0|86399", "-"},  // seven fields
        {u"", "-"},
    };
    for (const Case& c : cases) EXPECT_EQ(Search(c.query), c.paths) << U8(CString(c.query));

    _tagCaptureImage_S* rows = nullptr;
    int count = 0;
    mgr->CI_SearchData(u"0|D2|2|2|2024-05-01|0|86399|0", &rows, count);
    ASSERT_EQ(count, 1);
    _tagCaptureImage_S want = Image(u"c", 20, 2, 0, 5, "2024-05-01 23:59:59");
    // Compares each byte, so fields the search doesn't filter by, such as nAlarmInfo, must survive
    // the round trip too.
    EXPECT_EQ(std::memcmp(&rows[0], &want, sizeof want), 0);
    BRENLOW_Release(rows);
}

TEST_F(LocalDbTables, SettingsAndTexts) {
    CVersionsMgr::GetInstance()->SetVersionValue(1 << 27);
    Open();
    EXPECT_EQ(mgr->US_GetSetting(u"missing", nullptr), u"");
    EXPECT_EQ(mgr->US_GetSetting(u"missing", u"d"), u"d");
    EXPECT_EQ(mgr->US_SetSetting(u"k", u"v1"), 1);
    EXPECT_EQ(mgr->US_SetSetting(u"k", u"v2"), 1);
    EXPECT_EQ(mgr->US_GetSetting(u"k", nullptr), u"v2");
    // A null value deletes the row rather than storing an empty text: the table dump below no
    // longer shows k.
    EXPECT_EQ(mgr->US_SetSetting(u"k", nullptr), 1);
    EXPECT_EQ(mgr->US_GetSetting(u"k", u"gone"), u"gone");
    // Name and both numbers are joined by underscores into one key of the setting table, so 3, -1
    // and 3, 1 stay apart.
    EXPECT_EQ(mgr->US_SetWndCtrlData(u"List", 3, -1, u"w"), 1);
    EXPECT_EQ(mgr->US_GetWndCtrlData(u"List", 3, -1), u"w");
    EXPECT_EQ(mgr->US_GetWndCtrlData(u"List", 3, 1), u"");
    EXPECT_EQ(Sqlite3Tool(UserDb(), "SELECT Key, Value FROM TableSetting;"), "List_3_-1|w\n");

    EXPECT_EQ(mgr->CT_GetCount(), 0);
    EXPECT_EQ(mgr->CT_SetText(1, u"one"), 0);
    EXPECT_EQ(mgr->CT_SetText(2, u"two"), 0);
    // The same ID replaces the text, so the count stays at 2.
    EXPECT_EQ(mgr->CT_SetText(1, u"uno"), 0);
    EXPECT_EQ(mgr->CT_GetCount(), 2);
    CString text = u"keep";
    EXPECT_EQ(mgr->CT_GetText(1, text), 0);
    EXPECT_EQ(text, u"uno");
    EXPECT_EQ(mgr->CT_SetText(1, nullptr), 0);
    text = u"keep";
    // A miss returns 1 and leaves the caller's text as it was.
    EXPECT_EQ(mgr->CT_GetText(1, text), 1);
    EXPECT_EQ(text, u"keep");
    EXPECT_EQ(mgr->CT_GetCount(), 1);
}

TEST_F(LocalDbTables, CommonTextsNeedTheirEdition) {
    Open();
    // The version bit isn't set here. The 1 is the refusal code and not a number of texts, so a
    // result of 1 alone doesn't prove that a text is stored.
    EXPECT_EQ(mgr->CT_GetCount(), 1);
    EXPECT_EQ(mgr->CT_SetText(1, u"x"), 1);
    _tagQueryJTSendTextTask_S task{};
    EXPECT_EQ(mgr->JTST_InsertData(task), 1);
}

TEST_F(LocalDbTables, AddressCells) {
    Open();
    // Coordinates are cut towards zero to a multiple of 4: 7 and 5 both become 4, -5 becomes -4
    // and -3 becomes 0. Lookups are cut the same way, so 6, 4 finds the row written for 5, 5.
    ASSERT_EQ(mgr->MA_InsertData(7, 7, u"seven", u"c7"), 0);
    ASSERT_EQ(mgr->MA_InsertData(5, 5, u"five", u"c5"), 0);  // same cell: replaces
    ASSERT_EQ(mgr->MA_InsertData(-5, -3, u"neg", u"cn"), 0);
    EXPECT_EQ(Sqlite3Tool(AddressDb(), "SELECT JingDu, WeiDu, Address, Flag FROM TableAddressMap_0_0 ORDER BY JingDu;"),
              "-4|0|neg|20180808\n4|4|five|20180808\n");
    CString address, city;
    EXPECT_EQ(mgr->MA_FindAddressCity(6, 4, address, city), 0);
    EXPECT_EQ(address, u"five");
    EXPECT_EQ(city, u"c5");
    EXPECT_EQ(mgr->MA_FindAddress(-7, -1), u"neg");
    EXPECT_EQ(mgr->MA_FindCity(-4, 3), u"cn");

    // A row with a lower Flag counts as missing: the combined lookup returns 1 and keeps the
    // caller's texts, while the single ones return empty texts.
    ASSERT_EQ(Sqlite3Tool(AddressDb(), "UPDATE TableAddressMap_0_0 SET Flag=20180807 WHERE JingDu=4;"), "");
    address = u"a0";
    city = u"c0";
    EXPECT_EQ(mgr->MA_FindAddressCity(4, 4, address, city), 1);
    EXPECT_EQ(address, u"a0");
    EXPECT_EQ(city, u"c0");
    EXPECT_EQ(mgr->MA_FindAddress(4, 4), u"");
    EXPECT_EQ(mgr->MA_FindCity(4, 4), u"");

    // Two records of one cell and a known cell in one batch.
    _tagGPSAddressInfoEx_S r1{100, 100, u"first", u"x"};
    // 101 and 103 are both cut to 100, the cell of r1, so the later record of the batch wins.
    _tagGPSAddressInfoEx_S r2{101, 103, u"second", u"x"};
    _tagGPSAddressInfoEx_S r3{-5, -3, u"renamed", u"x"};
    _tagGPSAddressInfoEx_S* batch[] = {&r1, &r2, &r3};
    EXPECT_EQ(mgr->MA_BetchInsert(batch, 3), 0);
    EXPECT_EQ(mgr->MA_FindAddress(100, 100), u"second");
    EXPECT_EQ(mgr->MA_FindAddress(-5, -3), u"renamed");
    // An empty batch is reported as 1, not as a success.
    EXPECT_EQ(mgr->MA_BetchInsert(batch, 0), 1);
}

TEST_F(LocalDbTables, LargeBatchIsStoredWhole) {
    Open();
    // Sized once before pointers to its elements are taken; growing it later would leave them
    // dangling.
    std::vector<_tagGPSAddressInfoEx_S> records(60000);
    std::vector<_tagGPSAddressInfoEx_S*> items;
    for (int i = 0; i < 60000; ++i) {
        // Steps of 4 give each record a cell of its own, so any record lost between parts of the
        // batch shows in the count.
        records[i].nJingDu = i * 4;
        records[i].nWeiDu = 8;
        records[i].strAddress = u"a";
        items.push_back(&records[i]);
    }
    EXPECT_EQ(mgr->MA_BetchInsert(items.data(), static_cast<int>(items.size())), 0);
    EXPECT_EQ(Sqlite3Tool(AddressDb(), "SELECT COUNT(*) FROM TableAddressMap_0_0;"), "60000\n");
    EXPECT_EQ(mgr->MA_FindAddress(59999 * 4, 8), u"a");
}

}  // namespace
