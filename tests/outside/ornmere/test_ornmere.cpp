// The map library stand-in: datum formulas against published values, and
// the geocoder's call contract.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ornmere/ornmere_test.h"

namespace {

// Checks coordinate conversion between numbered map systems, and a geocoder that answers lookups
// later through a callback. The geocoder tests share a fixture that opens one geocoder per test
// and files each callback under the number passed with its lookup. Callbacks arrive on another
// thread, so the records are guarded by a mutex, and tests wait for the library to go idle before
// they read them. The MAP_Test calls set answers, hold lookups back and force failures, which
// makes the timing cases repeatable.
struct Pt {
    double lng;
    double lat;
};

// Starts from -1, which no test expects, so a result that was never written shows up in the
// caller's checks too. It uses EXPECT because gtest's ASSERT macros work only in functions that
// return void.
Pt Conv(int from, Pt p, int to) {
    Pt out{-1, -1};
    EXPECT_EQ(MAP_ConvertGps(from, p.lng, p.lat, to, &out.lng, &out.lat), 0) << from << "->" << to;
    return out;
}

// The expected shift is about 0.00624 degrees east and 0.00140 north. The tolerance of 1e-7 degree
// is roughly one centimetre on the ground.
TEST(OrnmereConvert, PublishedReferencePair) {
    Pt g = Conv(0, {116.4074, 39.9042}, 1);
    EXPECT_NEAR(g.lng, 116.4136423, 1e-7);
    EXPECT_NEAR(g.lat, 39.9056033, 1e-7);
}

TEST(OrnmereConvert, NoOffsetOutsideChina) {
    // Exact comparison is meant here: outside the shifted region the input must come back
    // untouched, not merely close.
    Pt g = Conv(0, {2.3522, 48.8566}, 1);
    EXPECT_EQ(g.lng, 2.3522);
    EXPECT_EQ(g.lat, 48.8566);
    Pt w = Conv(1, {2.3522, 48.8566}, 0);
    EXPECT_EQ(w.lng, 2.3522);
    EXPECT_EQ(w.lat, 48.8566);
}

TEST(OrnmereConvert, RoundTripsOverChina) {
    // The grid has 25 longitudes and 15 latitudes. Steps of 2.5 are exact in binary, so the end
    // values 134 and 53 are reached without rounding drift.
    for (double lng = 74.0; lng <= 134.0; lng += 2.5) {
        for (double lat = 18.0; lat <= 53.0; lat += 2.5) {
            Pt w{lng, lat};
            Pt back = Conv(1, Conv(0, w, 1), 0);
            EXPECT_NEAR(back.lng, lng, 1e-6) << lng << "," << lat;
            EXPECT_NEAR(back.lat, lat, 1e-6) << lng << "," << lat;
            Pt g = Conv(0, w, 1);
            Pt b = Conv(1, g, 2);
            // System 2 lies a nearly constant step from system 1; the tolerance leaves room for
            // the small part that varies with position.
            EXPECT_NEAR(b.lng - g.lng, 0.0065, 0.0005);
            EXPECT_NEAR(b.lat - g.lat, 0.006, 0.0005);
            Pt g2 = Conv(2, b, 1);
            EXPECT_NEAR(g2.lng, g.lng, 1e-6);
            EXPECT_NEAR(g2.lat, g.lat, 1e-6);
            // The other pairs run through these.
            Pt wb = Conv(0, w, 2);
            // Going from 0 to 2 directly must match 0 to 1 to 2, hence a much tighter tolerance
            // than for the inverse conversions.
            EXPECT_NEAR(wb.lng, b.lng, 1e-9);
            EXPECT_NEAR(wb.lat, b.lat, 1e-9);
            Pt bw = Conv(2, wb, 0);
            EXPECT_NEAR(bw.lng, lng, 1e-6);
            EXPECT_NEAR(bw.lat, lat, 1e-6);
        }
    }
}

TEST(OrnmereConvert, WgsSystemsAreIdentityOthersRefused) {
    // Systems 3 and 5 behave as system 0 in both directions: converting to them changes nothing,
    // and converting from them to 1 gives the reference result.
    for (int s : {3, 5}) {
        Pt p = Conv(0, {116.4074, 39.9042}, s);
        EXPECT_EQ(p.lng, 116.4074);
        EXPECT_EQ(p.lat, 39.9042);
        Pt q = Conv(s, {116.4074, 39.9042}, 1);
        EXPECT_NEAR(q.lng, 116.4136423, 1e-7);
    }
    // Each bad number is tried as target and as source. The 7 and 8 are markers that must survive,
    // since a refused conversion may not write its outputs.
    for (int bad : {4, 12, -1, 6}) {
        double x = 7;
        double y = 8;
        EXPECT_NE(MAP_ConvertGps(0, 116.4, 39.9, bad, &x, &y), 0) << bad;
        EXPECT_NE(MAP_ConvertGps(bad, 116.4, 39.9, 1, &x, &y), 0) << bad;
        EXPECT_EQ(x, 7);
        EXPECT_EQ(y, 8);
    }
    double x = 7;
    double y = 8;
    EXPECT_NE(MAP_ConvertGps(0, NAN, 39.9, 1, &x, &y), 0);
    EXPECT_EQ(x, 7);
}

// Widens byte by byte, which is correct for ASCII such as printed numbers.
std::u16string Text(const char* s) { return std::u16string(s, s + std::char_traits<char>::length(s)); }

// Gives each test a reset library and one open geocoder. A test that closes the handle itself must
// set it to 0, or TearDown would close it a second time and fail.
class OrnmereGeocoder : public ::testing::Test {
protected:
    void SetUp() override {
        MAP_TestReset();
        ASSERT_EQ(MAP_OpenGeocoder(0, 100000, 1, &handle), 0);
        ASSERT_NE(handle, 0);
        // The fixture's address goes along as the user pointer, which is how the static callback
        // finds its records.
        ASSERT_EQ(MAP_SetGeocoderCBEx(handle, this, &OrnmereGeocoder::Callback), 0);
    }
    void TearDown() override {
        if (handle) {
            EXPECT_EQ(MAP_CloseGeocoder(handle), 0);
        }
        MAP_TestReset();
    }
    static void Callback(int result, const WCHAR* address, const WCHAR* city, long param, int, void* user) {
        auto* self = static_cast<OrnmereGeocoder*>(user);
        std::lock_guard<std::mutex> lock(self->m);
        // The subscript creates the entry on first use, so an entry exists only for a lookup that
        // was answered, and a repeated callback shows as calls above 1.
        Got& g = self->got[param];
        ++g.calls;
        g.result = result;
        g.address = address ? address : u"";
        g.city = city ? city : u"";
        if (!MAP_TestOnGeocoderThread()) ++self->offThread;
    }
    // std::to_string prints six decimals, so 113.25 is sent as "113.250000".
    int Ask(double lng, double lat, long param, bool track = false) {
        std::u16string x = Text(std::to_string(lng).c_str());
        std::u16string y = Text(std::to_string(lat).c_str());
        return track ? MAP_GeocoderTrackAddress(handle, x.c_str(), y.c_str(), param)
                     : MAP_GeocoderAddress(handle, x.c_str(), y.c_str(), param);
    }
    struct Got {
        int calls = 0;
        // Starts at -1 because 0 is a real outcome, that of a lookup without an answer.
        int result = -1;
        std::u16string address;
        std::u16string city;
    };
    long handle = 0;
    std::mutex m;
    std::map<long, Got> got;
    int offThread = 0;
};

TEST_F(OrnmereGeocoder, AnswersAsSetThenKnowsThem) {
    MAP_TestSetAnswer(113.25, 22.5, 1, u"Road 1", u"City 1");
    ASSERT_EQ(Ask(113.25, 22.5, 11), 0);
    ASSERT_EQ(Ask(114.0, 23.0, 12), 0);  // no answer set: result 0
    ASSERT_EQ(MAP_TestWaitIdle(5000), 0);
    {
        std::lock_guard<std::mutex> lock(m);
        EXPECT_EQ(got[11].calls, 1);
        EXPECT_EQ(got[11].result, 1);
        EXPECT_EQ(got[11].address, u"Road 1");
        EXPECT_EQ(got[11].city, u"City 1");
        EXPECT_EQ(got[12].calls, 1);
        EXPECT_EQ(got[12].result, 0);
    }
    WCHAR buf[259];
    // The same point is asked for as "113.250000" and as "113.25", so known points are matched by
    // value and not by their text.
    EXPECT_EQ(MAP_GetCeoAddress(handle, u"113.250000", u"22.5", buf, 259), 0);
    EXPECT_EQ(std::u16string(buf), u"Road 1");
    EXPECT_EQ(MAP_GetCeoCity(handle, u"113.25", u"22.500000", buf, 259), 0);
    EXPECT_EQ(std::u16string(buf), u"City 1");
    // This point was looked up but had no answer, so there is nothing to know about it; the next
    // call fails because its text is not a number.
    EXPECT_NE(MAP_GetCeoAddress(handle, u"114", u"23", buf, 259), 0);
    EXPECT_NE(MAP_GetCeoAddress(handle, u"x", u"23", buf, 259), 0);
}

TEST_F(OrnmereGeocoder, KnownTextsStopAt258Units) {
    std::u16string longText(400, u'a');
    MAP_TestSetAnswer(100, 30, 1, longText.c_str(), u"c");
    ASSERT_EQ(Ask(100, 30, 1), 0);
    ASSERT_EQ(MAP_TestWaitIdle(5000), 0);
    WCHAR buf[300];
    // Fills the buffer with a marker so that a write past the stated size of 259 would show.
    for (WCHAR& c : buf) c = u'#';
    ASSERT_EQ(MAP_GetCeoAddress(handle, u"100", u"30", buf, 259), 0);
    // A size of 259 leaves room for 258 units and the terminator at index 258, so index 259 must
    // still hold the marker. In the same way a size of 4 yields three letters.
    EXPECT_EQ(std::u16string(buf).size(), 258u);
    EXPECT_EQ(buf[259], u'#');
    ASSERT_EQ(MAP_GetCeoAddress(handle, u"100", u"30", buf, 4), 0);
    EXPECT_EQ(std::u16string(buf), u"aaa");
}

TEST_F(OrnmereGeocoder, ThousandLookupsFromFourThreadsOneCallbackEach) {
    std::vector<std::thread> threads;
    std::atomic<int> refused{0};
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value, as the loop changes it while the threads run.
        // Each lookup number is t * 1000 + i + 1, so thread 3 ends at 3250 and no two lookups
        // share a record.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 250; ++i)
                if (Ask(100 + i * 0.01, 30 + t, t * 1000 + i + 1) != 0) ++refused;
        });
    }
    for (auto& th : threads) th.join();
    ASSERT_EQ(refused.load(), 0);
    ASSERT_EQ(MAP_TestWaitIdle(10000), 0);
    std::lock_guard<std::mutex> lock(m);
    ASSERT_EQ(got.size(), 1000u);
    for (auto& e : got) EXPECT_EQ(e.second.calls, 1) << e.first;
    EXPECT_EQ(offThread, 0);
    EXPECT_EQ(MAP_TestCount("Lookup"), 1000);
    EXPECT_EQ(MAP_TestCount("Callback"), 1000);
}

TEST_F(OrnmereGeocoder, NoCallbackAfterClose) {
    // Holding the lookups guarantees that all 50 are still pending when the geocoder closes;
    // without it some could be answered first.
    MAP_TestHold(1);
    for (int i = 1; i <= 50; ++i) ASSERT_EQ(Ask(100, 30, i), 0);
    ASSERT_EQ(MAP_CloseGeocoder(handle), 0);
    handle = 0;
    MAP_TestReleaseHeld();
    EXPECT_EQ(MAP_TestWaitIdle(5000), 0);
    std::lock_guard<std::mutex> lock(m);
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(MAP_TestOpenCount(), 0);
}

// Lookups 1 and 3 are track points and 2 is an ordinary one. Clearing must drop the track points
// and leave the ordinary lookup to be answered.
TEST_F(OrnmereGeocoder, ClearedTrackPointsGetNoCallback) {
    MAP_TestHold(1);
    ASSERT_EQ(Ask(100, 30, 1, true), 0);
    ASSERT_EQ(Ask(100, 30, 2, false), 0);
    ASSERT_EQ(Ask(100, 30, 3, true), 0);
    EXPECT_EQ(MAP_ClearTrackPoint(handle), 0);
    MAP_TestReleaseHeld();
    ASSERT_EQ(MAP_TestWaitIdle(5000), 0);
    std::lock_guard<std::mutex> lock(m);
    EXPECT_EQ(got.size(), 1u);
    EXPECT_EQ(got[2].calls, 1);
}

TEST_F(OrnmereGeocoder, LateAnswerForClearedTrackPointWhenAsked) {
    MAP_TestSetAnswer(100, 30, 1, u"a", u"c");
    MAP_TestHold(1);
    ASSERT_EQ(Ask(100, 30, 1, true), 0);
    // With this switch on, a cleared track point still gets its callback, the opposite of the
    // default that the test above relies on.
    MAP_TestLateAnswerForCleared(1);
    EXPECT_EQ(MAP_ClearTrackPoint(handle), 0);
    MAP_TestReleaseHeld();
    ASSERT_EQ(MAP_TestWaitIdle(5000), 0);
    std::lock_guard<std::mutex> lock(m);
    EXPECT_EQ(got[1].calls, 1);
}

TEST_F(OrnmereGeocoder, HeldLookupsFailWithResultZero) {
    MAP_TestSetAnswer(100, 30, 1, u"a", u"c");
    MAP_TestHold(1);
    ASSERT_EQ(Ask(100, 30, 5), 0);
    EXPECT_EQ(MAP_TestWaitIdle(5000), 0);  // held ones do not count
    {
        std::lock_guard<std::mutex> lock(m);
        EXPECT_TRUE(got.empty());
    }
    // The answer set above has result 1, but a lookup failed this way must report 0 and still make
    // its one callback.
    MAP_TestFailHeld();
    ASSERT_EQ(MAP_TestWaitIdle(5000), 0);
    std::lock_guard<std::mutex> lock(m);
    EXPECT_EQ(got[5].calls, 1);
    EXPECT_EQ(got[5].result, 0);
}

TEST_F(OrnmereGeocoder, RefusedAndFailedOpen) {
    // Three lookups are refused in turn: by the switch, for text that is not a number, and for an
    // unknown handle. A refused lookup returns nonzero and must never reach the callback.
    MAP_TestRefuseLookups(1);
    EXPECT_NE(Ask(100, 30, 1), 0);
    MAP_TestRefuseLookups(0);
    EXPECT_NE(MAP_GeocoderAddress(handle, u"abc", u"30", 2), 0);
    EXPECT_NE(MAP_GeocoderAddress(handle + 100, u"100", u"30", 3), 0);
    ASSERT_EQ(MAP_TestWaitIdle(5000), 0);
    {
        std::lock_guard<std::mutex> lock(m);
        EXPECT_TRUE(got.empty());
    }
    MAP_TestFailNextOpen();
    // The 77 shows that a failed open writes 0 to the handle. The forced failure covers one open,
    // so the next attempt succeeds.
    long h = 77;
    EXPECT_NE(MAP_OpenGeocoder(0, 100000, 1, &h), 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(MAP_OpenGeocoder(0, 100000, 1, &h), 0);
    EXPECT_NE(h, 0);
    EXPECT_EQ(MAP_CloseGeocoder(h), 0);
    EXPECT_NE(MAP_CloseGeocoder(h), 0);
}

// Global because this callback is registered with a null user pointer and has no other way to
// reach the handle.
long g_selfHandle = 0;
std::atomic<int> g_selfCalls{0};
void CloseFromCallback(int, const WCHAR*, const WCHAR*, long, int, void*) {
    ++g_selfCalls;
    EXPECT_EQ(MAP_CloseGeocoder(g_selfHandle), 0);
}

TEST(OrnmereGeocoderClose, FromItsOwnCallback) {
    MAP_TestReset();
    ASSERT_EQ(MAP_OpenGeocoder(0, 100000, 1, &g_selfHandle), 0);
    ASSERT_EQ(MAP_SetGeocoderCBEx(g_selfHandle, nullptr, &CloseFromCallback), 0);
    // Both lookups are held so that the second is still pending when the callback of the first
    // closes the geocoder. That leaves exactly one call to count.
    MAP_TestHold(1);
    ASSERT_EQ(MAP_GeocoderAddress(g_selfHandle, u"100", u"30", 1), 0);
    ASSERT_EQ(MAP_GeocoderAddress(g_selfHandle, u"100", u"30", 2), 0);
    MAP_TestReleaseHeld();
    // The close happens inside the callback on another thread, so the test polls for it, for about
    // five seconds at the least before it gives up.
    for (int i = 0; i < 5000 && MAP_TestOpenCount() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(MAP_TestOpenCount(), 0);
    EXPECT_EQ(MAP_TestWaitIdle(5000), 0);
    EXPECT_EQ(g_selfCalls.load(), 1);
}

}  // namespace
