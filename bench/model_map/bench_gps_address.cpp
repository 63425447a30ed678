// Address lookups answered from a cache of a million rows cost little more
// than the bare prepared SELECT of the same row on the same file, from one
// thread and from eight; and the time to write 10,000 answers in one flush.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Client/brenlow/config/ConfigPlenvoINI.h"
#include "Client/brenlow/model/localdb/LocalDatabaseMgr.h"
#include "Client/brenlow/model/localdb/LocalDatabaseSeams.h"
#include "Client/brenlow/model/map/GPSAddreeParseManager.h"
#include "platform/string.h"

// The manager's friend, for the address file's handle.
class LocalDatabaseMgrTestPeer {
public:
    static sqlite3* Address(CLocalDatabaseMgr& m) { return m.HandleForTests(1); }
};

namespace {

// The rows form a 1000 by 1000 grid, kSide being the length of one row of it. The number i runs
// from 0 to 999,999, and each i has a position of its own, so a lookup can name the exact row it
// expects.
constexpr int kRows = 1000000;
constexpr int kSide = 1000;

int Lng(int i) { return 116000000 + (i % kSide) * 4; }
int Lat(int i) { return 39000000 + (i / kSide) * 4; }

struct Folders : ILocalDbFolders {
    std::string dir;
    CString GetUserAppDataPath() override { return CString(Utf8ToUtf16(dir)); }
    CString GetAppPath() override { return CString(Utf8ToUtf16(dir + "/")); }
    CString GetAppDataPath() override { return CString(Utf8ToUtf16(dir)); }
};

// One cache of a million rows for every benchmark of the run.
struct Cache {
    Folders folders;
    std::unique_ptr<CLocalDatabaseMgr> db;
    // Built on db's raw pointer, so it has to go before db does; being declared after db gives
    // that order.
    std::unique_ptr<CGPSAddreeParseManager> geo;
    std::string file;
    std::string table;

    Cache() {
        char pattern[] = "/tmp/bench_gps_address_XXXXXX";
        // mkdtemp writes the final name over the X's, so the pattern must be a writable array and
        // not a pointer to a literal.
        const char* d = mkdtemp(pattern);
        folders.dir = d ? d : "/tmp";
        setenv("HOME", folders.dir.c_str(), 1);
        CConfigPlenvoINI::GetInstance()->Init();
        CConfigPlenvoINI::GetInstance()->UpdateIniInt(205, 1);
        CConfigPlenvoINI::GetInstance()->UpdateIniInt(211, 1);
        // The folders are installed before the manager is created and its database opened, and
        // only their address is handed over, so they live in the Cache object itself.
        SetLocalDbFolders(&folders);
        db.reset(new CLocalDatabaseMgr());
        db->InitLocalDatabase(1);
        geo.reset(new CGPSAddreeParseManager(db.get()));
        // BM_BarePreparedSelect opens this path on its own connections; it has to name the file
        // the manager opened, or the two sides would read different data.
        file = folders.dir + "/kestroAddress.db";
        sqlite3* h = LocalDatabaseMgrTestPeer::Address(*db);
        // Only the start of the table's name is known here, so the full name is read from the
        // schema. The callback returns 0 to go on, so with several matches the last one stays.
        sqlite3_exec(
            h, "SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE 'TableAddressMap%';",
            [](void* out, int, char** v, char**) {
                *static_cast<std::string*>(out) = v[0];
                return 0;
            },
            &table, nullptr);
        // The recursive part counts x from 0 and stops at kRows - 1. Row x = 2005 becomes
        // 116000020, 39000008, 'street 2005', 'city 205'. As a single statement, the fill does not
        // commit once per row.
        const std::string fill = "INSERT INTO " + table +
                                 " (JingDu, WeiDu, Address, City, Flag) WITH RECURSIVE c(x) AS (SELECT 0 UNION ALL "
                                 "SELECT x + 1 FROM c WHERE x < " +
                                 std::to_string(kRows - 1) + ") SELECT 116000000 + (x % " + std::to_string(kSide) +
                                 ") * 4, 39000000 + (x / " + std::to_string(kSide) +
                                 ") * 4, 'street ' || x, 'city ' || (x % 300), 20180808 FROM c;";
        sqlite3_exec(h, fill.c_str(), nullptr, nullptr, nullptr);
    }
    ~Cache() {
        geo.reset();
        db.reset();
        SetLocalDbFolders(nullptr);
        SetUserSettingStore(nullptr);
        std::system(("rm -rf '" + folders.dir + "'").c_str());
    }
};

Cache* g_cache = nullptr;

// Kept to the end (benchmarks share it), its folder removed at exit.
Cache& TheCache() {
    if (!g_cache) {
        g_cache = new Cache();
        // The lambda captures nothing and reads g_cache when the process exits, which works
        // because the Cache object is not deleted.
        std::atexit([] { std::system(("rm -rf '" + g_cache->folders.dir + "'").c_str()); });
    }
    return *g_cache;
}

// A linear congruential step, wrapping at 32 bits. The low bits of such a generator repeat
// quickly, so the lowest eight are dropped; the 24 bits left reach 16,777,215, enough for % kRows
// to hit each row.
uint32_t Next(uint32_t& s) {
    s = s * 1664525u + 1013904223u;
    return s >> 8;
}

void BM_GetGPSAddressCity(benchmark::State& state) {
    Cache& c = TheCache();
    // Each thread gets its own repeatable sequence. The three lookup benchmarks seed alike, so
    // they ask for the same rows in the same order and their times can be set side by side.
    uint32_t seed = 12345u + static_cast<uint32_t>(state.thread_index());
    for (auto _ : state) {
        const int i = static_cast<int>(Next(seed) % kRows);
        CString address, city;
        if (!c.geo->GetGPSAddressCity(Lng(i), Lat(i), address, city, 0, 0, 0)) {
            state.SkipWithError("row not found");
            // SkipWithError does not leave the loop by itself, so the break is needed.
            break;
        }
        benchmark::DoNotOptimize(address);
    }
}

// The cache's own lookup, without the manager around it.
void BM_CacheFindAddressCity(benchmark::State& state) {
    Cache& c = TheCache();
    uint32_t seed = 12345u + static_cast<uint32_t>(state.thread_index());
    for (auto _ : state) {
        const int i = static_cast<int>(Next(seed) % kRows);
        CString address, city;
        // Here 0 means found, the reverse of the manager's boolean result above.
        if (c.db->MA_FindAddressCity(Lng(i), Lat(i), address, city) != 0) {
            state.SkipWithError("row not found");
            break;
        }
        benchmark::DoNotOptimize(address);
    }
}

// The same row by one prepared statement on a connection of the thread's own.
void BM_BarePreparedSelect(benchmark::State& state) {
    Cache& c = TheCache();
    sqlite3* h = nullptr;
    // Opened without the create flag, so TheCache() must have made the file first. Opening and
    // preparing stay outside the timed loop.
    sqlite3_open_v2(c.file.c_str(), &h, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr);
    sqlite3_stmt* q = nullptr;
    const std::string sql = "SELECT Address, City, Flag FROM " + c.table + " WHERE JingDu=? AND WeiDu=?";
    sqlite3_prepare_v2(h, sql.c_str(), -1, &q, nullptr);
    uint32_t seed = 12345u + static_cast<uint32_t>(state.thread_index());
    for (auto _ : state) {
        const int i = static_cast<int>(Next(seed) % kRows);
        // A statement that has returned a row must be reset before it takes new bindings. Reset
        // keeps the old values, but both are overwritten at once.
        sqlite3_reset(q);
        sqlite3_bind_int(q, 1, Lng(i));
        sqlite3_bind_int(q, 2, Lat(i));
        if (sqlite3_step(q) != SQLITE_ROW) {
            state.SkipWithError("row not found");
            break;
        }
        // The column pointers hold only until q is next stepped or reset, so both strings are
        // built within the pass.
        CString address(reinterpret_cast<const char16_t*>(sqlite3_column_text16(q, 0)));
        CString city(reinterpret_cast<const char16_t*>(sqlite3_column_text16(q, 1)));
        benchmark::DoNotOptimize(sqlite3_column_int(q, 2));
        benchmark::DoNotOptimize(address);
    }
    // The statement goes first: sqlite3_close refuses to close a connection that still has one
    // open.
    sqlite3_finalize(q);
    sqlite3_close(h);
}

// One flush: the batch write the worker makes of 10,000 answers.
void BM_Flush10000Answers(benchmark::State& state) {
    Cache& c = TheCache();
    // Sized once and not grown afterwards, so the pointers collected in items stay valid.
    std::vector<_tagGPSAddressInfoEx_S> records(10000);
    std::vector<_tagGPSAddressInfoEx_S*> items;
    for (int i = 0; i < 10000; ++i) {
        // Positions from 100000000 to 100039996 lie outside the filled grid, so no flushed answer
        // replaces a row the lookups expect.
        records[i].nJingDu = 100000000 + i * 4;
        records[i].nWeiDu = 20000000;
        records[i].strAddress = u"flushed street";
        records[i].strCity = u"flushed city";
        items.push_back(&records[i]);
    }
    for (auto _ : state) {
        if (c.db->MA_BetchInsert(items.data(), static_cast<int>(items.size())) != 0) {
            state.SkipWithError("batch insert failed");
            break;
        }
    }
}

// Wall time is used so that time threads spend waiting for each other counts; CPU time would leave
// it out.
BENCHMARK(BM_GetGPSAddressCity)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_CacheFindAddressCity)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_BarePreparedSelect)->Threads(1)->Threads(8)->UseRealTime();
// Registered last, so in a full run the lookups are timed before the flush writes. The iteration
// count is fixed at three, each sending the same 10,000 positions.
BENCHMARK(BM_Flush10000Answers)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
