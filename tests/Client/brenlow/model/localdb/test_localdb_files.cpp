// The three database files: what each holds after the login, when each is
// opened, and that no value ever becomes statement text.
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "localdb_fixture.h"

namespace {

// Runs the manager against real files and checks them from outside with the sqlite3 tool. The
// constants and helpers here give the expected table texts; SQLite keeps a table's definition as
// it was written, so even spacing and spelling must match what the manager runs. The tests go
// through logins that open nothing, fail, repeat or change the user, check that values are bound,
// and end with threads using the address tables while the map type changes. The insert calls
// return 0 for success, whereas US_SetSetting returns 1.
const char* kClientImageSql =
    "CREATE TABLE TableClientImage ([ID] INTEGER PRIMARY KEY AUTOINCREMENT, [VehiID] INT, [Channel] INT, "
    "[MediaType] INT, [Union_Type] INT, [AlarmInfo] INT, [Time] DATETIME, [Path] TEXT UNIQUE ON CONFLICT REPLACE, "
    "[NOTE] TEXT)";
// Expected in the user database only when an app.db was there to open.
const char* kAdminRegionSelSql =
    "CREATE TABLE AdminRegion_Sel ([ID] INT NOT NULL ON CONFLICT REPLACE UNIQUE ON CONFLICT REPLACE, [SelID] TEXT )";
// The unique key spans vehicle, type and alarm info, and a conflict replaces the old row, so
// saving the same action twice leaves one row.
const char* kAlarmLinkageSql =
    "CREATE TABLE TableAlarmLinkage ([ID] INTEGER PRIMARY KEY AUTOINCREMENT, [VehiID] INT NOT NULL, [AlarmType] "
    "INT(2) NOT NULL, [AlarmInfo] INT(2) NOT NULL, [BegTime] TIME NOT NULL, [EndTime] TIME NOT NULL, [Preview_Info] "
    "TEXT, [AlarmSound_Info] TEXT, [Snapshot_Info] TEXT, [Record_Info] TEXT, [Other_Info] TEXT, "
    "UNIQUE([VehiID],[AlarmType],[AlarmInfo]) ON CONFLICT REPLACE )";
const char* kServerImageSql =
    "CREATE TABLE TableServerImage ([ID] INTEGER PRIMARY KEY AUTOINCREMENT, [VehiID] INT, [Channel] INT, "
    "[FileType] INT, [AlarmInfo] INT, [Time] DATETIME, [Path] TEXT UNIQUE ON CONFLICT REPLACE )";
// TableSetting and TableCommonText share this shape, in which writing an existing key replaces its
// row. The empty constraint name is part of the text to match.
std::string KeyValueSql(const std::string& name) {
    return "CREATE TABLE " + name +
           " ([Key] CHAR(64) NOT NULL ON CONFLICT REPLACE, [Value] TEXT, CONSTRAINT [] PRIMARY KEY ([Key]) ON "
           "CONFLICT REPLACE)";
}
// The column name Lable is part of the compared text and has to stay spelled this way.
const char* kHistorySql =
    "CREATE TABLE TableJTSendTextHistory ([ID] INTEGER PRIMARY KEY ON CONFLICT REPLACE AUTOINCREMENT, [Lable] INT, "
    "[Text] TEXT, [DevIDNO] TEXT, [Success] TEXT, [Fail] TEXT, [Time] DATETIME)";
// A conflict is ignored here, not replaced: a plain insert for a coordinate pair already present
// keeps the first address.
std::string AddressSql(const std::string& name) {
    return "CREATE TABLE " + name +
           " ([JingDu] INT, [WeiDu] INT, [Address] TEXT, [City] TEXT, [Flag] INT, UNIQUE([JingDu], [WeiDu]) ON "
           "CONFLICT IGNORE)";
}
// This index comes on top of the automatic one from the table's UNIQUE clause, which Schema
// filters out by its sqlite_ name.
std::string IndexSql(const std::string& name) {
    return "CREATE UNIQUE INDEX [JWD_" + name + "] ON [" + name + "] ([JingDu], [WeiDu])";
}

// "type|name|sql" lines of the schema, SQLite's own objects left out.
std::string Schema(const std::string& db) {
    return Sqlite3Tool(db,
                       "SELECT type, name, sql FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY name;");
}

// A failed ASSERT here ends only this helper, not the test that called it.
void MakeAppDb(const std::string& path) {
    ASSERT_EQ(Sqlite3Tool(path, "CREATE TABLE AdminRegion_Province (ID INT, Name1 TEXT);"
                                "INSERT INTO AdminRegion_Province VALUES (1, 'p');"),
              "");
}

class LocalDbFiles : public LocalDbFixture {};

TEST_F(LocalDbFiles, SchemasWithAndWithoutCommonTexts) {
    const std::pair<bool, bool> cases[] = {{false, true}, {true, true}, {true, false}};
    for (const auto& [edition27, withApp] : cases) {
        SCOPED_TRACE(std::to_string(edition27) + std::to_string(withApp));
        TempDir t;
        folders.user = t.path();
        folders.appData = t.path();
        folders.app = t.path() + "/";
        if (withApp) MakeAppDb(AppDb());
        const std::string appBefore = ReadFile(AppDb());
        // Setting 431 gives the last number of the address table's name and 511 the one before it,
        // so this leads to TableAddressMap_0_2.
        Cfg()->UpdateIniInt(431, 2);
        // Bit 27 of the version value adds TableCommonText and TableJTSendTextHistory to the user
        // database.
        CVersionsMgr::GetInstance()->SetVersionValue(edition27 ? 1 << 27 : 0);
        Open();
        ASSERT_EQ(LocalDatabaseMgrTestPeer::App(*mgr) != nullptr, withApp);
        // Closes the databases before the files are examined and before t is destroyed at the end
        // of the pass.
        mgr.reset();

        std::string user = withApp ? std::string("table|AdminRegion_Sel|") + kAdminRegionSelSql + "\n" : "";
        user += std::string("table|TableAlarmLinkage|") + kAlarmLinkageSql + "\n";
        user += std::string("table|TableClientImage|") + kClientImageSql + "\n";
        if (edition27) user += "table|TableCommonText|" + KeyValueSql("TableCommonText") + "\n";
        if (edition27) user += std::string("table|TableJTSendTextHistory|") + kHistorySql + "\n";
        user += std::string("table|TableServerImage|") + kServerImageSql + "\n";
        user += "table|TableSetting|" + KeyValueSql("TableSetting") + "\n";
        EXPECT_EQ(Schema(UserDb()), user);
        EXPECT_EQ(Schema(AddressDb()), "index|JWD_TableAddressMap_0_2|" + IndexSql("TableAddressMap_0_2") +
                                           "\ntable|TableAddressMap_0_2|" + AddressSql("TableAddressMap_0_2") + "\n");
        EXPECT_EQ(Sqlite3Tool(UserDb(), "PRAGMA integrity_check;"), "ok\n");
        EXPECT_EQ(Sqlite3Tool(AddressDb(), "PRAGMA integrity_check;"), "ok\n");
        EXPECT_EQ(Sqlite3Tool(UserDb(), "PRAGMA encoding;"), "UTF-8\n");
        EXPECT_EQ(ReadFile(AppDb()), appBefore);
        // Without an app.db both reads of it give an empty string, so this check is what shows
        // that the manager did not create one.
        EXPECT_EQ(IsExistingFilePath(AppDb().c_str()), withApp);
    }
}

TEST_F(LocalDbFiles, NoLoginOpensNothingAndEveryFamilyFails) {
    CLocalDatabaseMgr m;
    m.InitLocalDatabase(0);
    EXPECT_FALSE(IsExistingFilePath(UserDb().c_str()));
    EXPECT_FALSE(IsExistingFilePath(AddressDb().c_str()));
    EXPECT_FALSE(m.IsUserDatabaseOpen());
    _tagCaptureImage_S image{};
    EXPECT_EQ(m.CI_InsertData(image), 1);
    EXPECT_EQ(m.CI_UpdateData(u"a", u"b"), 1);
    EXPECT_EQ(m.CI_DeleteData(u"a"), 1);
    _tagCaptureImage_S* rows = nullptr;
    int count = -7;
    EXPECT_EQ(m.CI_SearchData(u"0||-1|2|2024-01-01|0|86399|0", &rows, count), 1);
    EXPECT_EQ(rows, nullptr);
    // The device is known, so the failure of SI_InsertData comes from the closed database and not
    // from the vehicle lookup.
    vehicles.byDevice["D1"] = 1;
    _tagGPSFile file{};
    std::strcpy(file.szDevIDNO, "D1");
    EXPECT_EQ(m.SI_InsertData(file, u"p"), 1);
    EXPECT_EQ(m.US_GetSetting(u"k", u"def"), u"def");
    EXPECT_EQ(m.US_GetSetting(u"k", nullptr), u"");
    // Failure is 0 here, the reverse of the insert and delete calls around it.
    EXPECT_EQ(m.US_SetSetting(u"k", u"v"), 0);
    EXPECT_EQ(m.US_GetWndCtrlData(u"w", 1, 2), u"");
    EXPECT_EQ(m.CT_GetCount(), 1);
    // A failed read must leave the caller's text alone; the address below is checked the same way.
    CString text = u"keep";
    EXPECT_EQ(m.CT_GetText(1, text), 1);
    EXPECT_EQ(text, u"keep");
    EXPECT_EQ(m.CT_SetText(1, u"x"), 1);
    _tagQueryJTSendTextTask_S task{};
    EXPECT_EQ(m.JTST_InsertData(task), 1);
    _tagQueryJTSendTextTask_S* list = nullptr;
    EXPECT_EQ(m.JTST_GetAllData(&list, count), 1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(m.MA_InsertData(1, 2, u"a", u"c"), 1);
    CString address = u"a0";
    CString city = u"c0";
    EXPECT_EQ(m.MA_FindAddressCity(1, 2, address, city), 1);
    EXPECT_EQ(address, u"a0");
    EXPECT_EQ(m.MA_FindAddress(1, 2), u"");
    EXPECT_EQ(m.MA_FindCity(1, 2), u"");
}

TEST_F(LocalDbFiles, SecondInitOpensNothingAgainAndMapTypeChangeKeepsOldTable) {
    Open();
    // Kept to show that a second login with unchanged folders reuses the open connections.
    sqlite3* user = LocalDatabaseMgrTestPeer::User(*mgr);
    sqlite3* address = LocalDatabaseMgrTestPeer::Address(*mgr);
    ASSERT_NE(user, nullptr);
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(LocalDatabaseMgrTestPeer::App(*mgr), nullptr);  // no app.db: never created
    EXPECT_FALSE(IsExistingFilePath(AppDb().c_str()));
    ASSERT_EQ(mgr->MA_InsertData(100, 200, u"old", u"c"), 0);
    mgr->InitLocalDatabase(1);
    EXPECT_EQ(LocalDatabaseMgrTestPeer::User(*mgr), user);
    EXPECT_EQ(LocalDatabaseMgrTestPeer::Address(*mgr), address);
    EXPECT_EQ(mgr->MA_FindAddress(100, 200), u"old");

    // With 511 at 9, MA_ChangeMapType moves on to TableAddressMap_9_0. The row in
    // TableAddressMap_0_0 stays on disk but no longer answers lookups.
    Cfg()->UpdateIniInt(511, 9);
    EXPECT_EQ(mgr->MA_ChangeMapType(), 1);
    EXPECT_EQ(mgr->MA_FindAddress(100, 200), u"");
    ASSERT_EQ(mgr->MA_InsertData(100, 200, u"new", u"c"), 0);
    EXPECT_EQ(Sqlite3Tool(AddressDb(), "SELECT Address FROM TableAddressMap_9_0; SELECT Address FROM TableAddressMap_0_0;"),
              "new\nold\n");
}

TEST_F(LocalDbFiles, UnopenableFolderLeavesTablesUnattached) {
    std::ofstream(tmp.path() + "/plain") << "x";
    folders.user = tmp.path() + "/plain/user";  // under a file: never a folder
    folders.appData = tmp.path() + "/plain/data";
    Open();
    EXPECT_EQ(LocalDatabaseMgrTestPeer::User(*mgr), nullptr);
    EXPECT_EQ(LocalDatabaseMgrTestPeer::Address(*mgr), nullptr);
    EXPECT_FALSE(mgr->IsUserDatabaseOpen());
    EXPECT_EQ(mgr->US_SetSetting(u"k", u"v"), 0);
    EXPECT_EQ(mgr->MA_InsertData(1, 1, u"a", u"b"), 1);
    // The next login tries again.
    folders.user = tmp.path() + "/user1";
    folders.appData = tmp.path() + "/data";
    // The failed login does not block a later one: the same manager now opens both files, and the
    // calls that failed above succeed.
    mgr->InitLocalDatabase(1);
    EXPECT_EQ(mgr->US_SetSetting(u"k", u"v"), 1);
    EXPECT_EQ(mgr->MA_InsertData(1, 1, u"a", u"b"), 0);
}

TEST_F(LocalDbFiles, UnusableUserDatabaseLeavesTablesUnattached) {
    // The file opens, but no table can be made in it.
    std::ofstream(UserDb(), std::ios::binary) << std::string(4096, 'x');
    Open();
    // SQLite reads the file header only when a statement needs it, so opening succeeds and a
    // handle exists. IsUserDatabaseOpen therefore has to tell whether the tables are usable, not
    // whether there is a handle.
    EXPECT_NE(LocalDatabaseMgrTestPeer::User(*mgr), nullptr);
    EXPECT_FALSE(mgr->IsUserDatabaseOpen());
    EXPECT_EQ(mgr->US_SetSetting(u"k", u"v"), 0);
    _tagCaptureImage_S image{};
    EXPECT_EQ(mgr->CI_InsertData(image), 1);
}

TEST_F(LocalDbFiles, SecondUserGetsOwnDatabase) {
    Open();
    ASSERT_EQ(mgr->US_SetSetting(u"who", u"first"), 1);
    folders.user = tmp.path() + "/user2";
    CreateDirectoryA(folders.user.c_str(), nullptr);
    // A changed user folder makes the manager switch files, where a repeated login with the same
    // folder keeps its connection. UserDb() follows folders.user and now names the second file.
    mgr->InitLocalDatabase(1);
    EXPECT_TRUE(mgr->IsUserDatabaseOpen());
    EXPECT_EQ(mgr->US_GetSetting(u"who", u"none"), u"none");
    ASSERT_EQ(mgr->US_SetSetting(u"who", u"second"), 1);
    EXPECT_EQ(Sqlite3Tool(tmp.path() + "/user1/user.db", "SELECT Value FROM TableSetting;"), "first\n");
    EXPECT_EQ(Sqlite3Tool(UserDb(), "SELECT Value FROM TableSetting;"), "second\n");
}

TEST_F(LocalDbFiles, RegistrySettingReadsStoredRowOnceOpen) {
    // The row is in the file before the manager exists, so 1106 can change from 0 to 1 merely
    // because the login makes the stored setting readable.
    ASSERT_EQ(Sqlite3Tool(UserDb(), KeyValueSql("TableSetting") +
                                        "; INSERT INTO TableSetting VALUES ('TRASKELAlarmLinkFinish', '1');"),
              "");
    mgr.reset(new CLocalDatabaseMgr());
    EXPECT_EQ(Cfg()->ReadIniInt(1106), 0);  // not open yet: the default
    mgr->InitLocalDatabase(1);
    EXPECT_EQ(GetUserSettingStore() != nullptr, true);
    EXPECT_EQ(Cfg()->ReadIniInt(1106), 1);
    // Destroying the manager also takes its setting store away, so the settings are not left
    // pointing at a deleted object.
    mgr.reset();
    EXPECT_EQ(GetUserSettingStore(), nullptr);
}

// Every statement text the connection prepares.
int Trace(unsigned, void* ctx, void*, void* x) {
    static_cast<std::vector<std::string>*>(ctx)->push_back(static_cast<const char*>(x));
    return 0;
}

TEST_F(LocalDbFiles, ValuesAreBoundNeverStatementText) {
    // Without bit 27 the tables behind CT_SetText and JTST_InsertData would not be made.
    CVersionsMgr::GetInstance()->SetVersionValue(1 << 27);
    Open();
    std::vector<std::string> statements;
    sqlite3_trace_v2(LocalDatabaseMgrTestPeer::User(*mgr), SQLITE_TRACE_STMT, Trace, &statements);
    sqlite3_trace_v2(LocalDatabaseMgrTestPeer::Address(*mgr), SQLITE_TRACE_STMT, Trace, &statements);

    // Quotes, Chinese text and characters that take two UTF-16 units go in together, so the round
    // trip covers encoding as well as binding.
    const CString path = u"/pics/o'brien \"x\" 车辆\U0001F697.jpg";
    const CString note = u"note-marker 备注 \U00020000";
    // Spliced into a statement, this key would end the string literal and drop TableSetting.
    // Bound, it is plain data, and the table still has its one row at the end.
    const CString key = u"x'); DROP TABLE TableSetting;--";
    const CString text = u"text-marker 文本 \U0001D11E";
    const CString address = u"address-marker 地址'; --";
    const CString city = u"city-marker 城市";

    _tagCaptureImage_S image{};
    image.Time.Set(2024, 5, 1, 10, 0, 0);
    // No terminator is copied; the zero-initialised record supplies it, so the text must be
    // shorter than the field.
    std::copy(path.GetString(), path.GetString() + path.GetLength(), image.szPath);
    std::copy(note.GetString(), note.GetString() + note.GetLength(), image.szNote);
    ASSERT_EQ(mgr->CI_InsertData(image), 0);
    ASSERT_EQ(mgr->CI_UpdateData(path, note + u"2"), 0);
    ASSERT_EQ(mgr->US_SetSetting(key, text), 1);
    ASSERT_EQ(mgr->CT_SetText(3, text), 0);
    _tagQueryJTSendTextTask_S task{};
    task.strText = text;
    task.strDevIDNO = key;
    ASSERT_EQ(mgr->JTST_InsertData(task), 0);
    ASSERT_EQ(mgr->MA_InsertData(1000, 2000, address, city), 0);

    EXPECT_EQ(mgr->US_GetSetting(key, nullptr), text);
    CString ct;
    EXPECT_EQ(mgr->CT_GetText(3, ct), 0);
    EXPECT_EQ(ct, text);
    EXPECT_EQ(mgr->MA_FindAddress(1000, 2000), address);
    EXPECT_EQ(mgr->MA_FindCity(1000, 2000), city);
    _tagQueryJTSendTextTask_S* list = nullptr;
    int count = 0;
    mgr->JTST_GetAllData(&list, count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(list[0].strText, text);
    EXPECT_EQ(list[0].strDevIDNO, key);
    _tagCaptureImage_S* rows = nullptr;
    mgr->CI_SearchData(u"0||-1|2|2024-05-01|0|86399|0", &rows, count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(CString(rows[0].szPath), path);
    EXPECT_EQ(CString(rows[0].szNote), note + u"2");
    // The rows that CI_SearchData hands out are the caller's to free.
    BRENLOW_Release(rows);
    ASSERT_EQ(mgr->CI_DeleteData(path), 0);
    EXPECT_EQ(Sqlite3Tool(UserDb(), "SELECT COUNT(*) FROM TableClientImage;"), "0\n");
    EXPECT_EQ(Sqlite3Tool(UserDb(), "SELECT COUNT(*) FROM TableSetting;"), "1\n");

    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(statements.empty());
    for (const CString& v : {path, note, key, text, address, city})
        for (const std::string& s : statements) {
            EXPECT_EQ(s.find(U8(v)), std::string::npos) << s;
            // A value whose quotes had been escaped would no longer match as a whole, but its
            // marker word would still show up.
            EXPECT_EQ(s.find("marker"), std::string::npos) << s;
            EXPECT_EQ(s.find("o'brien"), std::string::npos) << s;
        }
    // The callback holds a pointer to the local list while the connections stay open until
    // TearDown, so it has to be removed before the list is destroyed.
    sqlite3_trace_v2(LocalDatabaseMgrTestPeer::User(*mgr), 0, nullptr, nullptr);
    sqlite3_trace_v2(LocalDatabaseMgrTestPeer::Address(*mgr), 0, nullptr, nullptr);
}

}  // namespace

namespace {

// The geocoding worker writes while the host changes the map type: the
// worker never meets a deleted table (the sanitized build would see it).
TEST_F(LocalDbFiles, AddressWritesDuringMapTypeChanges) {
    Open();
    std::atomic<bool> stop{false};
    std::atomic<int> written{0};
    std::thread worker([&] {
        for (int i = 0; !stop.load(); ++i)
        {
            // The first coordinate differs on each pass, so no insert meets a pair that is already
            // stored.
            if (mgr->MA_InsertData(i * 4, 0, u"a", u"c") == 0) ++written;
            std::this_thread::yield();
        }
    });
    auto wrote = [&](int n) {
        // Gives up after 5000 sleeps of at least a millisecond each, so a stuck worker can't hang
        // the wait.
        for (int i = 0; i < 5000 && written.load() < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    // Without this wait all ten changes could be over before the worker has written once.
    wrote(1);
    for (int i = 0; i < 10; ++i) {
        Cfg()->UpdateIniInt(511, i % 2 ? 9 : 3);
        mgr->MA_ChangeMapType();
    }
    // Lets the worker write once more, so that the table chosen last is used too.
    wrote(written.load() + 1);
    stop = true;
    worker.join();
    EXPECT_GT(written.load(), 0);
    EXPECT_EQ(Sqlite3Tool(AddressDb(), "PRAGMA integrity_check;"), "ok\n");
}

// Lookups run side by side on connections of their own; a lookup begun
// after a map-type change must read the new type's table, never a
// connection prepared for the old one.
TEST_F(LocalDbFiles, LookupsOnManyThreadsFollowMapTypeChanges) {
    Cfg()->UpdateIniInt(511, 3);
    Open();
    ASSERT_EQ(mgr->MA_InsertData(400, 800, u"three", u"c3"), 0);
    Cfg()->UpdateIniInt(511, 9);
    mgr->MA_ChangeMapType();
    // The same coordinates hold a different answer in each table, which tells a reader which table
    // served it.
    ASSERT_EQ(mgr->MA_InsertData(400, 800, u"nine", u"c9"), 0);
    std::atomic<int> type{9};
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0}, found{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 6; ++t)
        readers.emplace_back([&] {
            while (!stop.load()) {
                const int before = type.load();
                CString address, city;
                const int rc = mgr->MA_FindAddressCity(400, 800, address, city);
                const int after = type.load();
                if (rc == 0) ++found;
                // A lookup is judged only if type had the same non-zero value before and after it.
                if (before == 0 || before != after) continue;  // a change ran meanwhile
                const CString expected = before == 3 ? u"three" : u"nine";
                if (rc != 0 || address != expected || city != (before == 3 ? u"c3" : u"c9")) ++wrong;
            }
        });
    for (int i = 0; i < 20; ++i) {
        const int next = i % 2 ? 9 : 3;
        type = 0;  // changing: any answer of either table is fine
        Cfg()->UpdateIniInt(511, next);
        mgr->MA_ChangeMapType();
        // Published only after MA_ChangeMapType has returned, so a lookup that starts after seeing
        // it must use the new table. Set any earlier, it would make answers from the old table
        // count as wrong.
        type = next;
        // Keeps clear of the pair 400, 800 that the readers look up; the largest first coordinate
        // here is 19 * 4 = 76.
        ASSERT_EQ(mgr->MA_InsertData(i * 4, 4, u"w", u"c"), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    stop = true;
    for (auto& r : readers) r.join();
    EXPECT_EQ(wrong.load(), 0);
    // Zero wrong answers would mean little if no lookup had ever found the row.
    EXPECT_GT(found.load(), 0);
}

}  // namespace
