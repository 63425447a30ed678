// A server-image insert costs about the same in an empty table as in one at
// its limit of a million rows (where every insert also trims the oldest):
// no insert scans the table.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "Client/brenlow/model/localdb/LocalDatabaseMgr.h"
#include "Client/brenlow/model/localdb/LocalDatabaseSeams.h"
#include "platform/file.h"
#include "platform/string.h"

namespace {

struct Folders : ILocalDbFolders {
    std::string dir;
    CString GetUserAppDataPath() override { return CString(Utf8ToUtf16(dir)); }
    // This one ends with a slash, unlike the two data folders.
    CString GetAppPath() override { return CString(Utf8ToUtf16(dir + "/")); }
    CString GetAppDataPath() override { return CString(Utf8ToUtf16(dir)); }
};

struct Vehicles : ILocalDbVehicleLookup {
    bool FindVehicleIdFromDev(const char*, int& id) override {
        // Every device maps to vehicle 1, the same ID the prefilled rows carry.
        id = 1;
        return true;
    }
    std::vector<int> GetGroupAllVehicleIds(int) override { return {}; }
};

std::string MakeDir() {
    // An array rather than a pointer to a literal, because mkdtemp writes the final name into it.
    char pattern[] = "/tmp/bench_localdb_XXXXXX";
    const char* d = mkdtemp(pattern);
    return d ? d : "";
}

// A user.db whose server-image table already holds rows rows.
void Prefill(const std::string& dir, int rows) {
    sqlite3* db = nullptr;
    sqlite3_open((dir + "/user.db").c_str(), &db);
    // The recursive query counts x from 1 to rows and inserts them all in one statement, so in a
    // single transaction. Each path is different, as the UNIQUE column would otherwise replace
    // earlier rows.
    std::string sql =
        "CREATE TABLE TableServerImage ([ID] INTEGER PRIMARY KEY AUTOINCREMENT, [VehiID] INT, [Channel] INT, "
        "[FileType] INT, [AlarmInfo] INT, [Time] DATETIME, [Path] TEXT UNIQUE ON CONFLICT REPLACE );"
        "INSERT INTO TableServerImage (VehiID, Channel, FileType, AlarmInfo, Time, Path) "
        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < " +
        std::to_string(rows) + ") SELECT 1, 0, 0, 0, '2024-01-01 00:00:00', '/old/' || x FROM c;";
    // The recursion yields x = 1 whatever the limit, so for 0 rows it must be skipped. The table
    // isn't created here then either.
    if (rows > 0) sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

void InsertInto(benchmark::State& state, int rows) {
    Folders folders;
    folders.dir = MakeDir();
    Vehicles vehicles;
    // Runs before the manager exists, so the manager finds the rows in place when it opens the
    // folder.
    Prefill(folders.dir, rows);
    SetLocalDbFolders(&folders);
    SetLocalDbVehicleLookup(&vehicles);
    {
        // The inner block destroys the manager before the folder and lookup pointers are cleared
        // and the directory is deleted.
        auto mgr = std::make_unique<CLocalDatabaseMgr>();
        mgr->InitLocalDatabase(1);
        _tagGPSFile file;
        std::memset(&file, 0, sizeof file);
        std::strcpy(file.szDevIDNO, "D1");
        file.nYear = 2024;
        file.nMonth = 1;
        file.nDay = 1;
        long n = 0;
        for (auto _ : state) {
            // The counter gives each insert a new path, and the prefix differs from the '/old/'
            // rows, so every insert adds a row and none replaces one.
            std::u16string path = u"/new/" + Utf8ToUtf16(std::to_string(n++));
            if (mgr->SI_InsertData(file, path.c_str()) != 0) {
                state.SkipWithError("insert failed");
                break;
            }
        }
    }
    SetLocalDbFolders(nullptr);
    SetLocalDbVehicleLookup(nullptr);
    SetUserSettingStore(nullptr);
    std::system(("rm -rf '" + folders.dir + "'").c_str());
}

void BM_ServerImageInsertEmpty(benchmark::State& state) { InsertInto(state, 0); }
// Filling the million rows happens before the timed loop and isn't part of the reported time per
// insert.
void BM_ServerImageInsertMillion(benchmark::State& state) { InsertInto(state, 1000000); }

BENCHMARK(BM_ServerImageInsertEmpty)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ServerImageInsertMillion)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
