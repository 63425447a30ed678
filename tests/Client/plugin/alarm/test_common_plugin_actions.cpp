// The standard plug-in's alarm actions as the host uses them, over brenlow's
// real user.db: reads with their fall-backs, writes read back with the
// sqlite3 tool, the transaction seen in a statement trace of user.db and
// writes a trigger refuses. ctest points XDG_DATA_HOME into the build tree,
// where each test logs in as its own user.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "AlarmPluginFixture.h"
#include "Client/brenlow/config/MgrAppInfo.h"
#include "Client/brenlow/config/MgrConfig.h"
#include "Client/brenlow/model/localdb/LocalDatabaseMgr.h"
#include "PluginFleet.h"
#include "PluginHarness.h"

namespace {

namespace fs = std::filesystem;

// --- what user.db's connection runs ------------------------------------------

std::mutex g_traceLock;
// Filled by OnStatement and emptied by TakeTrace; both hold g_traceLock while they touch it.
std::vector<std::string> g_trace;

// Callback for sqlite3_trace_v2. For SQLITE_TRACE_STMT the last argument points to the SQL text,
// which is copied because the pointer belongs to SQLite.
int OnStatement(unsigned, void*, void*, void* sql) {
    const std::string text(static_cast<const char*>(sql));
    std::lock_guard<std::mutex> g(g_traceLock);
    // Keeps statements that name the linkage table or a transaction and drops the rest, so
    // unrelated work on user.db does not disturb the expected strings. A SELECT on the table is
    // kept too and shows up as '?'.
    if (text.find("TableAlarmLinkage") != std::string::npos || text.find("transaction") != std::string::npos)
        g_trace.push_back(text);
    return 0;
}

// Every connection the process opens from now on; only user.db's is traced.
int OnOpen(sqlite3* db, char**, const sqlite3_api_routines*) {
    // The name can be null, and building a std::string from a null pointer is undefined, hence the
    // empty fallback.
    const char* file = sqlite3_db_filename(db, "main");
    const std::string name = file ? file : "";
    // Compares the end of the path, as the folder differs for each test. The length check comes
    // first because size() - 7 would wrap around on a shorter name.
    if (name.size() >= 7 && name.compare(name.size() - 7, 7, "user.db") == 0)
        sqlite3_trace_v2(db, SQLITE_TRACE_STMT, OnStatement, nullptr);
    // SQLite calls this while a connection is being opened, and another result would make that
    // open fail.
    return SQLITE_OK;
}

// "B" begin, "I" insert, "C" commit, in order; the trace is emptied.
std::string TakeTrace() {
    std::lock_guard<std::mutex> g(g_traceLock);
    std::string kinds;
    for (const std::string& s : g_trace) {
        // The prefixes are case-sensitive and follow the spelling of the SQL that is run: begin
        // and commit in lower case, INSERT in upper case. Anything else becomes '?', so an
        // unexpected statement breaks the comparison instead of vanishing.
        if (s.rfind("begin", 0) == 0) kinds += 'B';
        else if (s.rfind("commit", 0) == 0) kinds += 'C';
        else if (s.rfind("INSERT", 0) == 0) kinds += 'I';
        else kinds += '?';
    }
    g_trace.clear();
    return kinds;
}

// A file that cannot be opened gives an empty string, not an error.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The sqlite3 tool's output (list mode) for sql.
std::string Tool(const std::string& db, const std::string& sql) {
    // The SQL goes through a file, so quotes inside it need no escaping for the shell. The braces
    // around the stream close it, and so flush it, before the tool reads the file.
    const std::string dir = db.substr(0, db.rfind('/'));
    { std::ofstream(dir + "/.tool.sql", std::ios::binary) << sql << "\n"; }
    const std::string cmd = "sqlite3 -batch '" + db + "' < '" + dir + "/.tool.sql' > '" + dir + "/.tool.out' 2>&1";
    const int rc = std::system(cmd.c_str());
    const std::string out = ReadAll(dir + "/.tool.out");
    // The tool's error output is in the same file. Prefixing it on failure makes the comparison
    // fail with the reason in view, even where the expected output is empty.
    return rc == 0 ? out : "tool failed: " + out;
}

// Clears the record as raw bytes before filling it, since some tests compare whole records with
// memcmp and padding would otherwise differ at random.
_tagAlarmBaseAction Row(int vehicle, int type) {
    _tagAlarmBaseAction a;
    std::memset(&a, 0, sizeof a);
    a.VehiID = vehicle;
    a.AlarmType = type;
    return a;
}

class CommonPluginActions : public AlarmPluginFixture {
protected:
    void SetUp() override {
        // The tests create and delete a user folder below this path, so they stop here unless
        // ctest has set it.
        const char* xdg = std::getenv("XDG_DATA_HOME");
        ASSERT_TRUE(xdg && *xdg) << "run through ctest, which sets XDG_DATA_HOME";
        AlarmPluginFixture::SetUp();
        Conditions(1, 1, 1);
        // Static, so the hook is registered once per process although SetUp runs for each test. An
        // auto extension acts on connections opened later, so this has to come before user.db is
        // opened.
        static const bool traced =
            sqlite3_auto_extension(reinterpret_cast<void (*)()>(&OnOpen)) == SQLITE_OK;
        ASSERT_TRUE(traced);
        // A user of this test alone, so parallel tests never share user.db.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const CString user(Utf8ToUtf16(std::string(info->name()) + "_" + std::to_string(getpid())));
        CMgrAppInfo::GetInstance()->SetLoginInfo(u"127.0.0.1", 6605, u"fleet", user.GetString(), u"", u"127.0.0.1");
        CMgrConfig::GetInstance()->Init(1);
        userFolder = Utf16ToUtf8(CMgrConfig::GetInstance()->GetUserAppDataPath().View());
        // The folder must begin with the XDG_DATA_HOME path; rfind with position 0 matches at the
        // start or not at all.
        ASSERT_EQ(userFolder.rfind(xdg, 0), 0u) << userFolder;
        userDb = userFolder + "/user.db";
        ASSERT_TRUE(CLocalDatabaseMgr::GetInstance()->IsUserDatabaseOpen());
        ASSERT_TRUE(fs::exists(userDb));

        h.reset(new PluginHarness(ZEPHTAL_COMMON_SO, {}));
        WriteIdLanguage(h->LanguagePath("english"));
        ASSERT_TRUE(h->Open());
        // Throws away what was traced during set-up, so that a test's first TakeTrace shows its
        // own statements.
        TakeTrace();
    }
    void TearDown() override {
        // The plug-in goes first, while the base fixture's state and the user folder are still
        // there.
        h.reset();
        AlarmPluginFixture::TearDown();
        // GoogleTest runs TearDown even after a fatal failure in SetUp, so the path may still be
        // empty here.
        if (!userFolder.empty()) fs::remove_all(userFolder);
    }
    // Kept out of SetUp so that BeforeInitialise can call the actions on a plug-in that is loaded
    // but not yet initialised.
    void Initialise() {
        int r[3];
        h->SetUp(u"english", r);
        ASSERT_EQ(r[2], 0);
    }
    // VehiID|AlarmType|BegTime|EndTime|Preview|Sound for every row.
    std::string Rows() {
        return Tool(userDb,
                    "SELECT VehiID, AlarmType, BegTime, EndTime, Preview_Info, AlarmSound_Info FROM TableAlarmLinkage "
                    "ORDER BY VehiID, AlarmType;");
    }
    // This and the getters below look functions up by their exported names, so a spelling such as
    // "Defult" has to stay as it is.
    PFN_PA_GetDevAction GetDev() const { return h->Fn<PFN_PA_GetDevAction>("PA_GetDevAction"); }
    PFN_PA_GetDefultAction GetDefault() const { return h->Fn<PFN_PA_GetDefultAction>("PA_GetDefultAction"); }
    PFN_PA_SetDevAction SetDev() const { return h->Fn<PFN_PA_SetDevAction>("PA_SetDevAction"); }
    PFN_PA_SetDefultAction SetDefault() const { return h->Fn<PFN_PA_SetDefultAction>("PA_SetDefultAction"); }
    PFN_PA_UpdateAction Update() const { return h->Fn<PFN_PA_UpdateAction>("PA_UpdateAction"); }

    std::unique_ptr<PluginHarness> h;
    std::string userFolder, userDb;
};

// A device read tries three sources in turn: the vehicle's own row, the default row stored under
// vehicle -1, then built-in values. VehiID in the result tells which level answered: 5 for the own
// row, -1 for the other two.
TEST_F(CommonPluginActions, ReadsFallBackToTheDefaultRowThenTheBuiltInValues) {
    Initialise();
    _tagAlarmBaseAction own = Row(5, 1);
    own.BeginSecond = 3600;
    own.EndSecond = 7200;
    own.SoundParam = 7;
    own.ActionFlags = AlarmActionFlag::Sound;
    ASSERT_EQ(Update()(&own), 0);
    _tagAlarmBaseAction def = Row(77, 1);
    def.BeginSecond = 60;
    def.EndSecond = 120;
    def.ActionFlags = AlarmActionFlag::Preview;
    // The default is stored under vehicle -1 whatever VehiID the record carries, so 77 appears
    // nowhere in the table.
    ASSERT_EQ(SetDefault()(&def), 0);
    EXPECT_EQ(def.VehiID, 77) << "the caller's record is not changed";
    // The Preview and Sound columns hold several values joined by '|', which is also the tool's
    // column separator, so they run together here. The final "1||7" is the sound flag, an empty
    // file name and parameter 7; 3600 seconds is stored as 01:00:00.
    EXPECT_EQ(Rows(), "-1|1|00:01:00|00:02:00|1|0|0|0|0|0||0\n"
                      "5|1|01:00:00|02:00:00|0|0|0|0|0|1||7\n");

    // Garbage in every byte the read does not own.
    auto garbage = [](int vehicle, int type) {
        _tagAlarmBaseAction a;
        std::memset(&a, 0x11, sizeof a);
        a.VehiID = vehicle;
        a.AlarmType = type;
        return a;
    };
    // Starts from the same garbage as the record under test, so a field not set below must come
    // back untouched. The built-in period is the whole day, 0 to 86399, the last second of 24 *
    // 3600.
    auto builtIn = [&](int type) {
        _tagAlarmBaseAction a = garbage(-1, type);
        a.ActionValid = 1;
        a.BeginSecond = 0;
        a.EndSecond = 86399;
        std::memset(a.Reserved20, 0, sizeof a.Reserved20);
        a.PreviewParam2 = 0;
        a.PreviewParam1 = 0;
        // Ends the string at its first element and leaves the rest as garbage, so the comparison
        // also fails if the read clears the whole buffer.
        a.SoundFile[0] = 0;
        a.SoundParam = 3;
        a.RecordParam2 = 30;
        a.PreviewParam3 = 30;
        a.ActionFlags = 0;
        return a;
    };
    struct Case {
        const char* what;
        bool defaultCall;
        int vehicle, type;
        int result;
        int vehicleAfter, typeAfter, begin;
        uint8_t flags;
    } cases[] = {
        {"own row", false, 5, 1, 0, 5, 1, 3600, AlarmActionFlag::Sound},
        {"own row by the end code", false, 5, 51, 0, 5, 1, 3600, AlarmActionFlag::Sound},
        {"default row", false, 6, 1, 0, -1, 1, 60, AlarmActionFlag::Preview},
        {"default row asked for", true, 5, 51, 0, -1, 1, 60, AlarmActionFlag::Preview},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        _tagAlarmBaseAction a = garbage(c.vehicle, c.type);
        // Asking by end code 51 finds the row stored under 1 and returns type 1. The default call
        // passes over vehicle 5's own row and gives the one beginning at 60.
        EXPECT_EQ((c.defaultCall ? GetDefault()(&a) : GetDev()(&a)), c.result);
        EXPECT_EQ(a.VehiID, c.vehicleAfter);
        EXPECT_EQ(a.AlarmType, c.typeAfter);
        EXPECT_EQ(a.ActionValid, 1);
        EXPECT_EQ(a.BeginSecond, c.begin);
        EXPECT_EQ(a.ActionFlags, c.flags);
    }
    for (bool defaultCall : {false, true}) {
        SCOPED_TRACE(defaultCall);
        // 53 is the end code of type 3, for which no row exists, so both calls reach the built-in
        // values and return type 3 under vehicle -1.
        _tagAlarmBaseAction a = garbage(6, 53);
        EXPECT_EQ((defaultCall ? GetDefault()(&a) : GetDev()(&a)), 0);
        const _tagAlarmBaseAction want = builtIn(3);
        EXPECT_EQ(std::memcmp(&a, &want, sizeof a), 0);
    }
    // Refused reads leave the record as it was.
    struct Refused {
        bool defaultCall;
        int type;
    } refused[] = {{true, -100}, {false, 999}, {true, 999}};
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.type);
        _tagAlarmBaseAction a = garbage(5, r.type);
        const _tagAlarmBaseAction before = a;
        EXPECT_EQ((r.defaultCall ? GetDefault()(&a) : GetDev()(&a)), 1);
        EXPECT_EQ(std::memcmp(&a, &before, sizeof a), 0);
    }
    // The two reads differ for -100: the default call refuses it above, while the device call
    // accepts it because the type is registered.
    _tagAlarmBaseAction hundred = garbage(5, -100);
    EXPECT_EQ(GetDev()(&hundred), 0) << "-100 is registered";
    EXPECT_EQ(GetDev()(nullptr), 1);
    EXPECT_EQ(GetDefault()(nullptr), 1);
}

// Unlike the reads, writes do not turn an end code into its start code: 51, 52 and 85 are stored
// under those very numbers.
TEST_F(CommonPluginActions, WritesStoreRowsAsPassed) {
    Initialise();
    _tagAlarmBaseAction three[] = {Row(7, 1), Row(7, 2), Row(7, 51)};
    three[1].BeginSecond = 1;
    EXPECT_EQ(SetDev()(3, three), 0);
    // Several rows share one transaction, while the single row below is inserted without one.
    EXPECT_EQ(TakeTrace(), "BIIIC");
    _tagAlarmBaseAction one[] = {Row(8, 52)};
    EXPECT_EQ(SetDev()(1, one), 0);
    EXPECT_EQ(TakeTrace(), "I");
    // Only the first row's type is checked; nothing written otherwise.
    _tagAlarmBaseAction unknownFirst[] = {Row(9, 999), Row(9, 1)};
    // Returns 0 although nothing is stored, so a 0 from this call does not prove that a row was
    // written.
    EXPECT_EQ(SetDev()(2, unknownFirst), 0);
    _tagAlarmBaseAction unknownSecond[] = {Row(10, 1), Row(10, 999)};
    EXPECT_EQ(SetDev()(2, unknownSecond), 0);
    EXPECT_EQ(SetDev()(0, one), 0);
    EXPECT_EQ(SetDev()(-3, one), 0);
    EXPECT_EQ(SetDev()(2, nullptr), 0);
    // Covers the five calls since the last TakeTrace. The batch for vehicle 10 accounts for all of
    // it, so the unknown first type, the counts 0 and -3 and the null pointer ran no insert.
    EXPECT_EQ(TakeTrace(), "BIIC");

    struct Single {
        const char* what;
        bool isDefault;
        int vehicle, type, result;
    } singles[] = {
        {"update, default vehicle", false, -1, 1, 1}, {"update, negative vehicle", false, -2, 1, 1},
        {"update, unknown type", false, 11, 999, 1},  {"update", false, 11, 2, 0},
        {"default, unknown type", true, 12, 999, 1},  {"default, any vehicle", true, 12, 45, 0},
        {"default by an end code", true, 12, 85, 0},
    };
    // Update refuses the negative vehicles -1 and -2, while the default call replaces the vehicle
    // and so accepts 12. Both check the type, and both take a null record as a failure.
    for (const Single& s : singles) {
        SCOPED_TRACE(s.what);
        _tagAlarmBaseAction a = Row(s.vehicle, s.type);
        EXPECT_EQ((s.isDefault ? SetDefault()(&a) : Update()(&a)), s.result);
    }
    EXPECT_EQ(Update()(nullptr), 1);
    EXPECT_EQ(SetDefault()(nullptr), 1);
    // Vehicles 9 and 12 are absent: one was refused for its first type, the other was stored as
    // -1. Type 999 is there for vehicle 10 because it came second in its batch.
    EXPECT_EQ(Tool(userDb, "SELECT VehiID, AlarmType, BegTime FROM TableAlarmLinkage ORDER BY VehiID, AlarmType;"),
              "-1|45|00:00:00\n-1|85|00:00:00\n7|1|00:00:00\n7|2|00:00:01\n7|51|00:00:00\n8|52|00:00:00\n"
              "10|1|00:00:00\n10|999|00:00:00\n11|2|00:00:00\n");
}

// Before initialisation the single-record calls return 1 and the batch call returns 0, and in
// neither case is the caller's record or the table touched.
TEST_F(CommonPluginActions, BeforeInitialise) {
    _tagAlarmBaseAction a = Row(5, 1);
    const _tagAlarmBaseAction before = a;
    EXPECT_EQ(GetDev()(&a), 1);
    EXPECT_EQ(GetDefault()(&a), 1);
    EXPECT_EQ(SetDefault()(&a), 1);
    EXPECT_EQ(Update()(&a), 1);
    _tagAlarmBaseAction rows[] = {Row(5, 1), Row(5, 2)};
    EXPECT_EQ(SetDev()(2, rows), 0);
    EXPECT_EQ(SetDev()(1, rows), 0);
    EXPECT_EQ(std::memcmp(&a, &before, sizeof a), 0);
    // Empty means that no read was tried either, since a SELECT on the table would have left a
    // '?'. Rows() does not show in the trace because the tool runs in a process of its own.
    EXPECT_EQ(TakeTrace(), "");
    EXPECT_EQ(Rows(), "");
    // The same record that was refused above is now stored and read back, so the early calls leave
    // nothing behind that blocks later ones.
    Initialise();
    EXPECT_EQ(Update()(&a), 0);
    EXPECT_EQ(GetDev()(&a), 0);
}

// RAISE(ABORT) undoes the one insert that fired the trigger and leaves an open transaction open,
// so a batch can carry on past the refused row.
TEST_F(CommonPluginActions, WriteRefusedByATriggerGivesOne) {
    Initialise();
    // Created from the tool's own connection; the empty output shows that the statement was
    // accepted.
    ASSERT_EQ(Tool(userDb, "CREATE TRIGGER refuse BEFORE INSERT ON TableAlarmLinkage WHEN NEW.AlarmType = 2 "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END;"),
              "");
    _tagAlarmBaseAction refused = Row(5, 2), taken = Row(5, 1);
    EXPECT_EQ(Update()(&refused), 1);
    EXPECT_EQ(SetDefault()(&refused), 1);
    _tagAlarmBaseAction one[] = {Row(6, 2)};
    EXPECT_EQ(SetDev()(1, one), 1);
    // The other rows of a batch still go in with the commit.
    _tagAlarmBaseAction batch[] = {Row(7, 1), Row(7, 2), Row(7, 3)};
    // One refused row makes the whole call return 1, even though rows 1 and 3 are committed.
    EXPECT_EQ(SetDev()(3, batch), 1);
    // Three single inserts, then the batch. Refused inserts are listed too, because SQLite reports
    // a statement when it starts, before the trigger stops it.
    EXPECT_EQ(TakeTrace(), "IIIBIIIC");
    EXPECT_EQ(Update()(&taken), 0);
    // No type 2 row is left for vehicles 5, 6, 7 or -1, and the accepted write for vehicle 5 shows
    // that the connection still works after the refusals.
    EXPECT_EQ(Tool(userDb, "SELECT VehiID, AlarmType FROM TableAlarmLinkage ORDER BY VehiID, AlarmType;"),
              "5|1\n7|1\n7|3\n");
}

}  // namespace
