// The geocoding manager over the map library stand-in and an address cache
// of its own: lookup order, queueing, batched writes by the worker,
// callbacks and the life cycle. Long waits are jumped with the tick offset.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "../localdb/localdb_fixture.h"
#include "Client/brenlow/model/map/GPSAddreeParseManager.h"
#include "Client/brenlow/model/map/GpsConvert.h"
#include "Client/brenlow/model/text/DisplayFormat.h"
#include "ornmere/ornmere_test.h"
#include "platform/time.h"
#include "support/ThreadNames.h"
#include "support/WaitFor.h"

namespace {

// Drives the geocoding manager with a controllable map library and a real address cache. An
// answered lookup waits on the finished list until the worker writes a batch to the cache, either
// when the list is old enough or when more than 100 answers wait; requests with a callback are
// answered directly instead. Live, pending and finished counts, together with the free count of
// the request pool exposed here, show whether records are released. The cache is keyed by the
// device's coordinates and the geocoder by the map's, so answers have to be set at converted
// positions.
class TestGeo : public CGPSAddreeParseManager {
public:
    using CGPSAddreeParseManager::AddGPSAddressParse;
    using CGPSAddreeParseManager::CGPSAddreeParseManager;
    using CGPSAddreeParseManager::m_requestPool;
};

int WorkerThreads() { return ThreadsNamed("geocode-cache"); }

// The position as the geocoder sees it (the current map's system).
void MapDegrees(int lng, int lat, double& x, double& y) {
    // Changes the parameters themselves, which are copies, so the caller's device coordinates stay
    // as they were.
    CGpsConvert::GetInstance()->GPSConvert(0, lng, lat, -1);
    x = lng / 1000000.0;
    y = lat / 1000000.0;
}

// Sets the answer where lookups made through AddGPSAddressParseEx will ask. Set at the device's
// position, it wouldn't be found.
void Answer(int lng, int lat, const char16_t* address, const char16_t* city, int result = 1) {
    double x = 0, y = 0;
    MapDegrees(lng, lat, x, y);
    MAP_TestSetAnswer(x, y, result, address, city);
}

// Positions in mainland China, so the map's system differs from the devices'.
int Lng(int i) { return 116000000 + i * 1000; }
// Neighbouring indexes lie 1000 units apart, far more than a cache cell of 4, so no two of them
// share a row.
int Lat(int i) { return 39000000 + i * 1000; }

class GeoParse : public LocalDbFixture {
protected:
    void SetUp() override {
        LocalDbFixture::SetUp();
        Open();
        MAP_TestReset();
        // The tick offset is global; an earlier jump would otherwise make a flush due too soon.
        SetTickTestOffset(0);
        // With 205 off the manager looks nothing up, and with 211 off it neither reads nor writes
        // the cache. Both start switched on.
        Set(205, 1);
        Set(211, 1);
        Set(510, 0);
        Set(511, -1);
        // Init is left to the tests, as LifeCycle needs a manager that was never opened.
        geo.reset(new TestGeo(mgr.get()));
    }
    void TearDown() override {
        // Destroying the manager stops the worker and the geocoder. Only then may the map library
        // be reset and the database, which the worker writes to, be closed.
        geo.reset();
        MAP_TestReset();
        SetTickTestOffset(0);
        LocalDbFixture::TearDown();
    }
    static void Set(int id, int v) { ASSERT_EQ(Cfg()->UpdateIniInt(id, v), 1) << id; }
    // Init, then one idle turn of the worker so its flush clock runs from now.
    void InitAndSettle() {
        ASSERT_EQ(geo->Init(), 1);
        ASSERT_EQ(geo->IsInit(), 1);
        // The tick stays 0 until the worker has started its flush clock. Tests that expect nothing
        // to be written yet rely on that start.
        ASSERT_TRUE(WaitFor([&] { return geo->LastFlushTick() != 0; }, 10000));
    }
    // Asks the database manager directly, so the result doesn't depend on setting 211 or on what
    // the geocoder knows.
    bool Cached(int i) { return !mgr->MA_FindAddress(Lng(i), Lat(i)).IsEmpty(); }
    int CachedCount(int from, int to) {
        int n = 0;
        for (int i = from; i < to; ++i) n += Cached(i) ? 1 : 0;
        return n;
    }
    // Queues and lets the stand-in answer positions [from, to).
    void AnswerMany(int from, int to) {
        for (int i = from; i < to; ++i) {
            // The answer is set before the lookup is queued, as the library may answer at once.
            Answer(Lng(i), Lat(i), (u"street " + Utf8ToUtf16(std::to_string(i))).c_str(), u"city");
            ASSERT_EQ(geo->AddGPSAddressParseEx(Lng(i), Lat(i), 0, 0), 1) << i;
        }
        // Idle means that the answers have arrived, not that they are in the cache; they may still
        // wait on the finished list.
        ASSERT_EQ(MAP_TestWaitIdle(10000), 0);
    }
    std::unique_ptr<TestGeo> geo;
};

TEST_F(GeoParse, SettingOffGivesOnlyTheCoordinateText) {
    InitAndSettle();
    // A valid cache row that must not show up below, which proves that setting 205 shuts off the
    // cache too.
    ASSERT_EQ(mgr->MA_InsertData(Lng(1), Lat(1), u"cached", u"c"), 0);
    Set(205, 0);
    CString address = u"old", city = u"old";
    // The argument after the address asks for a lookup to be queued on a miss, and the last one
    // allows the coordinate text as a fallback. With the fallback the call gives 1, without it 0
    // and an empty text.
    EXPECT_EQ(geo->GetGPSAddressEx(Lng(1), Lat(1), address, 1, 0, 1), 1);
    EXPECT_EQ(address, FormatGPSToStrEx(Lng(1), Lat(1)));
    EXPECT_EQ(geo->GetGPSAddressEx(Lng(1), Lat(1), address, 1, 0, 0), 0);
    EXPECT_EQ(address, u"");
    // The city is emptied although the call returns 1.
    EXPECT_EQ(geo->GetGPSCity(Lng(1), Lat(1), city), 1);
    EXPECT_EQ(city, u"");
    EXPECT_EQ(geo->AddGPSAddressParseEx(Lng(2), Lat(2), 0, 0), 0);
    EXPECT_EQ(MAP_TestCount("Lookup"), 0);
    EXPECT_EQ(geo->LiveRecordCount(), 0);
}

TEST_F(GeoParse, LookupOrderGeocoderThenCacheThenCoordinates) {
    InitAndSettle();
    // Position 1 known to the geocoder (after one answered lookup) and the cache.
    Answer(Lng(1), Lat(1), u"geo", u"geo city");
    // The geocoder knows a position only after it has answered a lookup for it.
    ASSERT_EQ(geo->AddGPSAddressParseEx(Lng(1), Lat(1), 0, 0), 1);
    ASSERT_EQ(MAP_TestWaitIdle(5000), 0);
    // The text differs from the geocoder's, so the first case shows which source is asked first.
    ASSERT_EQ(mgr->MA_InsertData(Lng(1), Lat(1), u"cache1", u"cc1"), 0);
    ASSERT_EQ(mgr->MA_InsertData(Lng(2), Lat(2), u"cache2", u"cc2"), 0);
    // Position 3: a row written before the current flag (not valid).
    ASSERT_EQ(mgr->MA_InsertData(Lng(3), Lat(3), u"old3", u"oc3"), 0);
    sqlite3* db = LocalDatabaseMgrTestPeer::Address(*mgr);
    std::string table;
    sqlite3_exec(
        db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE 'TableAddressMap%';",
        [](void* out, int, char** v, char**) {
            *static_cast<std::string*>(out) = v[0];
            // Returning 0 lets sqlite3_exec go on; any other value would abort the query.
            return 0;
        },
        &table, nullptr);
    ASSERT_FALSE(table.empty());
    // With this Flag the cache treats the row as missing, so position 3 has to fall through to its
    // coordinates.
    const std::string sql = "UPDATE " + table + " SET Flag = 1 WHERE Address = 'old3';";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    struct Case {
        int pos, cache;
        const char16_t* address;
        const char16_t* city;
    };
    const CString coords3 = FormatGPSToStrEx(Lng(3), Lat(3)), coords2 = FormatGPSToStrEx(Lng(2), Lat(2));
    // One case for each step of the order: geocoder, cache, then coordinates, once because the row
    // is outdated and once because the cache is off.
    for (const Case& c : std::vector<Case>{{1, 1, u"geo", u"geo city"},
                                           {2, 1, u"cache2", u"cc2"},
                                           {3, 1, coords3.GetString(), u""},
                                           {2, 0, coords2.GetString(), u""}}) {
        Set(211, c.cache);
        // The city starts as "x", so a case without a city must empty it and not just leave it.
        CString address, city = u"x";
        EXPECT_EQ(geo->GetGPSAddressCity(Lng(c.pos), Lat(c.pos), address, city, 0, 0, 1), 1) << c.pos;
        EXPECT_EQ(address, c.address) << c.pos << " cache " << c.cache;
        EXPECT_EQ(city, c.city) << c.pos << " cache " << c.cache;
        CString one;
        EXPECT_EQ(geo->GetGPSAddressEx(Lng(c.pos), Lat(c.pos), one, 0, 0, 1), 1);
        EXPECT_EQ(one, c.address) << c.pos;
        // Unlike the address there is no fallback for a city, so the result is 1 only where one is
        // known.
        EXPECT_EQ(geo->GetGPSCityEx(Lng(c.pos), Lat(c.pos), one), c.city[0] ? 1 : 0) << c.pos;
        EXPECT_EQ(one, c.city) << c.pos;
    }
    // The geocoder is asked with the converted position, the cache with the device's.
    double x = 0, y = 0;
    MapDegrees(Lng(1), Lat(1), x, y);
    CString direct;
    // The half rounds to the nearest unit. A plain cast could turn a product such as 116000999.99
    // into 116000999 and miss the position by one.
    int mx = static_cast<int>(x * 1000000.0 + (x > 0 ? 0.5 : -0.5));
    int my = static_cast<int>(y * 1000000.0 + (y > 0 ? 0.5 : -0.5));
    EXPECT_EQ(geo->GetGPSAddress(mx, my, direct), 1);
    EXPECT_EQ(direct, u"geo");
    // GetGPSAddress doesn't convert, so the device's coordinates are unknown to the geocoder.
    EXPECT_EQ(geo->GetGPSAddress(Lng(1), Lat(1), direct), 0);
    // No fallback, nothing known: 0 and empty.
    CString none = u"x";
    EXPECT_EQ(geo->GetGPSAddressEx(Lng(9), Lat(9), none, 0, 0, 0), 0);
    EXPECT_EQ(none, u"");
}

TEST_F(GeoParse, QueueingRules) {
    InitAndSettle();
    // Zero coordinates are never queued.
    EXPECT_EQ(geo->AddGPSAddressParseEx(0, Lat(1), 0, 0), 0);
    EXPECT_EQ(geo->AddGPSAddressParseEx(Lng(1), 0, 1, 0), 0);
    CString a;
    // This miss asks for queueing, but at zero coordinates; the lookup count checked below covers
    // it too.
    geo->GetGPSAddressEx(0, 0, a, 1, 0, 0);
    // A cached position with tryKnownFirst: 1, nothing queued.
    ASSERT_EQ(mgr->MA_InsertData(Lng(2), Lat(2), u"cached", u"c"), 0);
    EXPECT_EQ(geo->AddGPSAddressParseEx(Lng(2), Lat(2), 0, 1), 1);
    EXPECT_EQ(MAP_TestCount("Lookup"), 0);
    EXPECT_EQ(geo->LiveRecordCount(), 0);
    // Refused lookups free what they made.
    const size_t poolFree = geo->m_requestPool.FreeCount();
    MAP_TestRefuseLookups(1);
    // Both queues are tried, as a refusal has to free the record in either.
    EXPECT_EQ(geo->AddGPSAddressParseEx(Lng(3), Lat(3), 0, 0), 0);
    EXPECT_EQ(geo->AddGPSAddressParseEx(Lng(3), Lat(3), 1, 0), 0);
    _tagGPSAdressInfo* r = geo->m_requestPool.Get();
    r->pfnCallback = [](int, const WCHAR*, const WCHAR*, void*, int) {};
    r->nJingDu = Lng(3);
    r->nWeiDu = Lat(3);
    EXPECT_EQ(geo->AddGPSAddressParse(r), 0);
    // A refused request still belongs to the caller, who hands it back. An accepted one goes to
    // the manager, which releases it after the callback.
    geo->m_requestPool.Release(r);
    MAP_TestRefuseLookups(0);
    EXPECT_EQ(geo->LiveRecordCount(), 0);
    EXPECT_EQ(geo->PendingRequestCount(), 0u);
    // An equal count shows that each request went back to the pool.
    EXPECT_EQ(geo->m_requestPool.FreeCount(), poolFree);
    // A track lookup goes to the track queue: clearing it drops it, not the other.
    MAP_TestHold(1);
    Answer(Lng(4), Lat(4), u"four", u"c4");
    Answer(Lng(5), Lat(5), u"five", u"c5");
    // The third argument chooses the track queue. Answers are held, so both records are still
    // waiting when the track is cleared.
    ASSERT_EQ(geo->AddGPSAddressParseEx(Lng(4), Lat(4), 1, 0), 1);
    ASSERT_EQ(geo->AddGPSAddressParseEx(Lng(5), Lat(5), 0, 0), 1);
    EXPECT_EQ(geo->LiveRecordCount(), 2);
    geo->ClearTrackPoint();
    EXPECT_EQ(geo->LiveRecordCount(), 1);
    MAP_TestReleaseHeld();
    ASSERT_EQ(MAP_TestWaitIdle(5000), 0);
    EXPECT_EQ(MAP_TestCount("Callback"), 1);
    // Only position 5 was answered. Its record stays live while it waits to be written, which is
    // the 1 in the live counts below.
    EXPECT_EQ(geo->FinishedCount(), 1u);
    // A missing address with queueing asks the geocoder once more each time.
    const int before = MAP_TestCount("Lookup");
    EXPECT_EQ(geo->GetGPSAddressEx(Lng(6), Lat(6), a, 1, 0, 0), 0);
    ASSERT_EQ(MAP_TestWaitIdle(5000), 0);  // answered with 0: record freed
    EXPECT_EQ(geo->LiveRecordCount(), 1);
    EXPECT_EQ(geo->GetGPSAddressEx(Lng(6), Lat(6), a, 1, 0, 0), 0);
    ASSERT_EQ(MAP_TestWaitIdle(5000), 0);
    // A failed lookup isn't remembered, so each miss costs a lookup of its own.
    EXPECT_EQ(MAP_TestCount("Lookup"), before + 2);
    EXPECT_EQ(geo->LiveRecordCount(), 1);
}

TEST_F(GeoParse, LateAnswersOfClearedTrackPointsAreIgnored) {
    InitAndSettle();
    // The library will still deliver answers for lookups that were cleared, with the user data
    // they were queued with.
    MAP_TestLateAnswerForCleared(1);
    MAP_TestHold(1);
    for (int i = 1; i <= 3; ++i) {
        Answer(Lng(i), Lat(i), u"late", u"c");
        ASSERT_EQ(geo->AddGPSAddressParseEx(Lng(i), Lat(i), 1, 0), 1);
    }
    geo->ClearTrackPoint();
    EXPECT_EQ(geo->LiveRecordCount(), 0);
    // New records may take the freed addresses; the late answers must not find them.
    MAP_TestHold(0);
    Answer(Lng(7), Lat(7), u"seven", u"c7");
    ASSERT_EQ(geo->AddGPSAddressParseEx(Lng(7), Lat(7), 1, 0), 1);
    ASSERT_EQ(MAP_TestWaitIdle(5000), 0);
    // Only position 7 may arrive. A late answer matched to the new record would show up as a wrong
    // text or an extra answer.
    EXPECT_EQ(geo->FinishedCount(), 1u);
    EXPECT_EQ(geo->LiveRecordCount(), 1);
    SetTickTestOffset(CGPSAddreeParseManager::kFlushAgeMs + 1);
    ASSERT_TRUE(WaitFor([&] { return Cached(7); }, 5000));
    EXPECT_EQ(mgr->MA_FindAddress(Lng(7), Lat(7)), u"seven");
    // None of the cleared positions 1 to 3 may reach the cache, even after the flush.
    EXPECT_EQ(CachedCount(1, 4), 0);
}

TEST_F(GeoParse, FlushAfterThirtySecondsOrAtOneHundredAndOne) {
    // A flush takes the answers off the list, writes them, then frees them.
    auto Drained = [&] { return geo->FinishedCount() == 0 && geo->LiveRecordCount() == 0; };
    InitAndSettle();
    // Exactly 100 answers are not yet enough for a flush by number.
    AnswerMany(0, 100);
    EXPECT_EQ(geo->FinishedCount(), 100u);
    // Long enough for the worker to take some turns, so that an early write would show.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    EXPECT_EQ(CachedCount(0, 100), 0);
    SetTickTestOffset(CGPSAddreeParseManager::kFlushAgeMs + 1);
    // An empty finished list alone would be too early, as the rows may not be written yet. The
    // records are freed last, so a live count of 0 means that the rows are there.
    ASSERT_TRUE(WaitFor([&] { return Drained(); }, 5000));
    EXPECT_EQ(CachedCount(0, 100), 100);
    EXPECT_EQ(geo->LiveRecordCount(), 0);
    // The rows carry the device's coordinates, not the map's.
    EXPECT_EQ(mgr->MA_FindAddress(Lng(5), Lat(5)), u"street 5");

    // 100 waiting, the 101st makes the next turn write them all.
    AnswerMany(200, 300);
    // The offset stays where it was, so the age is counted anew from the last flush and 1.2 s
    // isn't enough.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    EXPECT_EQ(CachedCount(200, 300), 0);
    AnswerMany(300, 301);
    ASSERT_TRUE(WaitFor([&] { return Drained(); }, 5000));
    EXPECT_EQ(CachedCount(200, 301), 101);

    // Setting 211 off: answers are dropped, never written.
    Set(211, 0);
    // 101 answers make the worker take the list without another jump of the clock.
    AnswerMany(400, 501);
    ASSERT_TRUE(WaitFor([&] { return Drained(); }, 5000));
    // Switched back on only after the list has drained, so no dropped answer can still be written.
    Set(211, 1);
    EXPECT_EQ(CachedCount(400, 501), 0);
    EXPECT_EQ(geo->LiveRecordCount(), 0);
}

TEST_F(GeoParse, FinishedAnswersLeftAtFreeAreWrittenAfterTheNextInit) {
    InitAndSettle();
    AnswerMany(0, 10);
    // Free stops the worker without a last flush; the answers stay on the list and in memory for
    // the next Init.
    EXPECT_EQ(geo->Free(), 1);
    EXPECT_EQ(geo->FinishedCount(), 10u);
    EXPECT_EQ(CachedCount(0, 10), 0);
    ASSERT_EQ(geo->Init(), 1);
    SetTickTestOffset(CGPSAddreeParseManager::kFlushAgeMs + 1);
    ASSERT_TRUE(WaitFor([&] { return CachedCount(0, 10) == 10 && geo->LiveRecordCount() == 0; }, 5000));
    EXPECT_EQ(geo->LiveRecordCount(), 0);
}

struct CallbackLog {
    // Guards calls, as the callbacks may run on another thread than the test.
    std::mutex m;
    std::vector<std::pair<int, std::u16string>> calls;
    TestGeo* geo = nullptr;
};

// Stores the result with the address and the user value as one text, so "one#1" is address "one"
// for request 1.
void Record(int result, const WCHAR* address, const WCHAR*, void* user, int value) {
    auto* log = static_cast<CallbackLog*>(user);
    // Calling back into the manager from the callback must not deadlock.
    CString a;
    // If the manager held its own lock while calling back, these calls would wait for ever. The
    // log's lock is taken only after them, so it is never held inside the manager.
    log->geo->GetGPSAddressEx(Lng(value), Lat(value), a, 1, 0, 1);
    log->geo->PendingRequestCount();
    std::lock_guard<std::mutex> g(log->m);
    // A failed lookup passes an empty address and not a null one, so request 2 gives "#2".
    log->calls.emplace_back(result, std::u16string(address) + u"#" + Utf8ToUtf16(std::to_string(value)));
}

TEST_F(GeoParse, RequestCallbacksAndFreeAnswersPending) {
    InitAndSettle();
    CallbackLog log;
    log.geo = geo.get();
    const size_t poolFree = geo->m_requestPool.FreeCount();
    // Once the request is accepted the test must not touch it any more, as its callback may
    // already have run and the record gone back to the pool.
    auto request = [&](int i) {
        _tagGPSAdressInfo* r = geo->m_requestPool.Get();
        r->pfnCallback = &Record;
        r->pUserData = &log;
        r->nUserValue = i;
        r->nJingDu = Lng(i);
        r->nWeiDu = Lat(i);
        return geo->AddGPSAddressParse(r);
    };
    // Requests hand their coordinates over unconverted.
    MAP_TestSetAnswer(Lng(1) / 1e6, Lat(1) / 1e6, 1, u"one", u"c1");
    ASSERT_EQ(request(1), 1);
    ASSERT_EQ(request(2), 1);  // no answer set: result 0
    ASSERT_EQ(MAP_TestWaitIdle(5000), 0);
    {
        std::lock_guard<std::mutex> g(log.m);
        ASSERT_EQ(log.calls.size(), 2u);
        // The two answers may come in either order, so each is judged by its own text.
        for (auto& c : log.calls) EXPECT_EQ(c, c.second == u"one#1" ? std::make_pair(1, c.second)
                                                                     : std::make_pair(0, std::u16string(u"#2")));
        log.calls.clear();
    }
    EXPECT_EQ(geo->m_requestPool.FreeCount(), poolFree);

    MAP_TestHold(1);
    for (int i = 10; i < 13; ++i) ASSERT_EQ(request(i), 1);
    EXPECT_EQ(geo->PendingRequestCount(), 3u);
    // The held lookups will never be answered, so Free itself calls back each request with result
    // 0 and an empty address.
    EXPECT_EQ(geo->Free(), 1);
    EXPECT_EQ(geo->PendingRequestCount(), 0u);
    {
        std::lock_guard<std::mutex> g(log.m);
        ASSERT_EQ(log.calls.size(), 3u);
        for (auto& c : log.calls) {
            EXPECT_EQ(c.first, 0);
            EXPECT_EQ(c.second.substr(0, 1), u"#");
        }
    }
    EXPECT_EQ(geo->m_requestPool.FreeCount(), poolFree);
    // Record asks for an address with queueing, so this also covers the lookups made from inside
    // the callbacks.
    EXPECT_EQ(geo->LiveRecordCount(), 0);
}

TEST_F(GeoParse, LifeCycle) {
    EXPECT_EQ(geo->Free(), 0);  // never opened
    EXPECT_EQ(WorkerThreads(), 0);
    ASSERT_EQ(geo->Init(), 1);
    // A second Init is refused and must not open the map library again, hence the open count of 1.
    EXPECT_EQ(geo->Init(), 0);
    EXPECT_EQ(MAP_TestOpenCount(), 1);
    EXPECT_TRUE(WaitFor([] { return WorkerThreads() == 1; }, 10000));  // it names itself first
    EXPECT_EQ(geo->Free(), 1);
    EXPECT_EQ(geo->Free(), 0);
    EXPECT_EQ(MAP_TestOpenCount(), 0);
    // Checked without waiting: the worker must have ended by the time Free returns.
    EXPECT_EQ(WorkerThreads(), 0);

    // A failed open: no geocoder, every lookup refused, the cache still read.
    MAP_TestFailNextOpen();
    // Init gives 1 even though the library didn't open; only IsInit tells the difference. The
    // worker runs all the same.
    ASSERT_EQ(geo->Init(), 1);
    EXPECT_EQ(geo->IsInit(), 0);
    EXPECT_TRUE(WaitFor([] { return WorkerThreads() == 1; }, 10000));
    ASSERT_EQ(mgr->MA_InsertData(Lng(1), Lat(1), u"cached", u"cc"), 0);
    CString a, c;
    EXPECT_EQ(geo->GetGPSAddressCity(Lng(1), Lat(1), a, c, 1, 0, 1), 1);
    EXPECT_EQ(a, u"cached");
    EXPECT_EQ(geo->AddGPSAddressParseEx(Lng(2), Lat(2), 0, 0), 0);
    // Returns 0, as there is no geocoder to close, but still stops the worker.
    EXPECT_EQ(geo->Free(), 0);
    EXPECT_EQ(WorkerThreads(), 0);

    // Destroyed without Free: worker and geocoder stop first.
    ASSERT_EQ(geo->Init(), 1);
    // Keeps the lookup unanswered, so the manager is destroyed while a record is still in flight.
    MAP_TestHold(1);
    ASSERT_EQ(geo->AddGPSAddressParseEx(Lng(3), Lat(3), 0, 0), 1);
    geo.reset();
    EXPECT_EQ(WorkerThreads(), 0);
    EXPECT_EQ(MAP_TestOpenCount(), 0);
}

TEST_F(GeoParse, BoundedStress) {
    InitAndSettle();
    // Only these positions have answers; the ones shifted by 1000 below come back with result 0,
    // so both outcomes are mixed.
    for (int i = 0; i < 400; ++i) Answer(Lng(i), Lat(i), u"s", u"c");
    std::atomic<bool> stop{false};
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t)
        callers.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round)
                for (int i = t; i < 400; i += 4) {
                    CString a, c;
                    geo->GetGPSAddressCity(Lng(i), Lat(i), a, c, 1, i % 3 == 0, 1);
                    // The queue follows the parity of i. As each caller steps by 4, callers 1 and
                    // 3 use the track queue alone and the other two the normal one.
                    geo->AddGPSAddressParseEx(Lng(i + 1000), Lat(i), i % 2, 1);
                    // Only callers 0 and 2 reach multiples of 50, and they clear the track records
                    // that the other two are adding.
                    if (i % 50 == 0) geo->ClearTrackPoint();
                }
        });
    std::thread host([&] {
        while (!stop) {
            mgr->MA_ChangeMapType();
            // Jumps 10 s in every turn of about 20 ms, so the flush age is passed again and again
            // while the callers run.
            AddTickTestOffset(10000);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    // The callers finish first and the host keeps the clock running, so the worker goes on
    // flushing during the waits below.
    for (auto& th : callers) th.join();
    ASSERT_EQ(MAP_TestWaitIdle(20000), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    stop = true;
    host.join();
    EXPECT_EQ(geo->Free(), 1);
    // After Free a record may only be live because it waits on the finished list; any surplus
    // would be one that nobody frees.
    EXPECT_EQ(static_cast<size_t>(geo->LiveRecordCount()), geo->FinishedCount());
}

}  // namespace
