// CGpsConvert over the map library stand-in: map types, integer and record
// conversions, comma lists and markers.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "model_support/TestRegistryFleet.h"
#include "Client/brenlow/config/ConfigPlenvoINI.h"
#include "Client/brenlow/model/map/GpsConvert.h"
#include "Client/brenlow/model/map/GpsConvertTestHook.h"
#include "base/TextHelpers.h"
#include "ornmere/ornmere.h"
#include "support/DecimalCommaLocale.h"
#include "support/U16Printers.h"

namespace {

// ASSERT_EQ leaves only this helper when it fails, so a setting that is not stored marks the test
// as failed but the caller's next lines still run.
void SetSetting(int id, int value) { ASSERT_EQ(CConfigPlenvoINI::GetInstance()->UpdateIniInt(id, value), 1) << id; }

CGpsConvert* Conv() { return CGpsConvert::GetInstance(); }

// The bare formula's result in millionths, truncated toward zero.
void Expected(int from, int to, int lng, int lat, int& outLng, int& outLat) {
    // The inputs are whole millionths of a degree, so 116407400 goes to the formula as 116.4074.
    // If the formula refuses, the ASSERT returns early and the two outputs keep the caller's
    // values.
    double x = 0;
    double y = 0;
    ASSERT_EQ(MAP_ConvertGps(from, lng / 1000000.0, lat / 1000000.0, to, &x, &y), 0);
    outLng = static_cast<int>(x * 1000000.0);
    outLat = static_cast<int>(y * 1000000.0);
}

// The configuration and the lookup hook outlive a single test, so the fixture sets 510 and 511
// before each one and takes the hook out afterwards.
class GpsConvert : public ::testing::Test {
protected:
    void SetUp() override {
        CConfigPlenvoINI::GetInstance()->Init();
        SetSetting(510, 0);
        SetSetting(511, -1);
    }
    // A hook left in place would answer for the registry in a later test, and the registry test
    // needs the real answer.
    void TearDown() override { GpsConvertSetDvsLookup(nullptr); }
};

TEST_F(GpsConvert, MapTypes) {
    // Type 3 gives system 2 and type 13 gives system 5. The other types tried give 1, among them
    // 7, which the comparisons below do not use.
    EXPECT_EQ(Conv()->MapType2MapGPSType(3), 2);
    EXPECT_EQ(Conv()->MapType2MapGPSType(13), 5);
    for (int t : {0, 9, 12, 7}) EXPECT_EQ(Conv()->MapType2MapGPSType(t), 1) << t;
    // Types are compared by their system, not their number: 0 and 12 both give 1 and so match,
    // while 3 and 13 give 2 and 5.
    EXPECT_EQ(Conv()->CompareMapType(0, 12), 1);
    EXPECT_EQ(Conv()->CompareMapType(3, 13), 0);
    EXPECT_EQ(Conv()->CompareMapType(3, 3), 1);
    // On either side, -1 matches whatever type stands on the other.
    for (int t : {0, 3, 9, 12, 13}) {
        EXPECT_EQ(Conv()->CompareMapType(-1, t), 1);
        EXPECT_EQ(Conv()->CompareMapType(t, -1), 1);
    }
    SetSetting(510, 3);
    EXPECT_EQ(Conv()->GetCurMapType(), 3);
    EXPECT_EQ(Conv()->GetCurMapGPSType(), 2);
    EXPECT_EQ(Conv()->CompareDefautlMapType(), 1);  // 511 at -1
    SetSetting(511, 13);
    // 510 still holds 3, so this compares systems 2 and 5.
    EXPECT_EQ(Conv()->CompareDefautlMapType(), 0);
    SetSetting(511, 3);
    EXPECT_EQ(Conv()->CompareDefautlMapType(), 1);
}

TEST_F(GpsConvert, IntConvertTruncatesTowardZero) {
    struct Case {
        int from, to, lng, lat;
    };
    for (const Case& c : std::vector<Case>{{0, 1, 116407400, 39904200},
                                           {0, 2, 121473700, 31230400},
                                           {2, 0, 113264400, 23129100},
                                           {0, 1, -2352200, -48856600},
                                           {2, 0, -3000000, -4000000}}) {
        // Convert writes its results over its arguments, so it works on copies and the case keeps
        // the input for the formula and the failure message.
        int lng = c.lng;
        int lat = c.lat;
        double x = 0;
        double y = 0;
        ASSERT_EQ(MAP_ConvertGps(c.from, c.lng / 1000000.0, c.lat / 1000000.0, c.to, &x, &y), 0);
        ASSERT_EQ(Conv()->Convert(c.from, c.to, lng, lat), 0);
        EXPECT_EQ(lng, static_cast<int>(std::trunc(x * 1000000.0))) << c.lng;
        EXPECT_EQ(lat, static_cast<int>(std::trunc(y * 1000000.0))) << c.lat;
    }
    // Negative results go toward zero, not down: BD-09 back from a point
    // just south-west of the origin.
    int lng = -1;
    int lat = -1;
    double x = 0;
    double y = 0;
    ASSERT_EQ(MAP_ConvertGps(2, -0.000001, -0.000001, 1, &x, &y), 0);
    ASSERT_EQ(Conv()->Convert(2, 1, lng, lat), 0);
    EXPECT_EQ(lng, static_cast<int>(std::trunc(x * 1000000.0)));
    EXPECT_LT(x, 0);
    // For a negative number trunc and ceil agree: -6.7 gives -6 with both, where floor would give
    // -7.
    EXPECT_EQ(lng, static_cast<int>(std::ceil(x * 1000000.0)));  // not floor

    lng = 116407400;
    lat = 39904200;
    // An unknown target (12) or source (4) gives a non-zero result, and both coordinates stay as
    // they were.
    EXPECT_NE(Conv()->Convert(0, 12, lng, lat), 0);
    EXPECT_NE(Conv()->Convert(4, 1, lng, lat), 0);
    EXPECT_EQ(lng, 116407400);
    EXPECT_EQ(lat, 39904200);
}

TEST_F(GpsConvert, RecordFollowsSetting510AndGeocoderType) {
    _tagGPSVehicleGps gps{};
    gps.SetLongitude(116407400);
    gps.SetLatitude(39904200);
    SetSetting(510, 3);   // BD-09
    SetSetting(511, 13);  // WGS-84: identity
    _tagGPSVehicleGps a = gps;
    // GPSConvert takes its target from 510, here type 3 and so system 2, while GPSConvertEx takes
    // it from 511. The two settings differ so that a mix-up would show.
    Conv()->GPSConvert(0, &a);
    int lng = 0;
    int lat = 0;
    Expected(0, 2, 116407400, 39904200, lng, lat);
    EXPECT_EQ(a.GetLongitude(), lng);
    EXPECT_EQ(a.GetLatitude(), lat);
    _tagGPSVehicleGps b = gps;
    Conv()->GPSConvertEx(0, &b);
    EXPECT_EQ(std::memcmp(&b, &gps, sizeof gps), 0);
    SetSetting(511, 0);  // GCJ-02
    // The identity conversion left b equal to the original record, so it can be converted again
    // without resetting it.
    Conv()->GPSConvertEx(0, &b);
    Expected(0, 1, 116407400, 39904200, lng, lat);
    EXPECT_EQ(b.GetLongitude(), lng);
    EXPECT_EQ(b.GetLatitude(), lat);
    _tagGPSVehicleGps c = gps;
    // A type passed as the third argument wins over 510: type 13 leaves the record alone although
    // 510 still says 3.
    Conv()->GPSConvert(0, &c, 13);
    EXPECT_EQ(std::memcmp(&c, &gps, sizeof gps), 0);
    int x = 116407400;
    int y = 39904200;
    // A type of -1 falls back to 510, so the result is that of system 2, the same as for the
    // record form.
    Conv()->GPSConvert(0, x, y, -1);
    Expected(0, 2, 116407400, 39904200, lng, lat);
    EXPECT_EQ(x, lng);
    EXPECT_EQ(y, lat);
}

int g_lastAsked = 0;
std::string g_askedIdno;
// Stands in for the registry's answer: 1 lets the record be converted, 0 leaves it alone. The id
// is kept so that the test can see what the converter asked about.
int DvsOnly(const char* idno) {
    ++g_lastAsked;
    g_askedIdno = idno ? idno : "";
    return std::strcmp(idno, "DVS1") == 0 ? 1 : 0;
}

TEST_F(GpsConvert, IdnoFormsConvertOnlyDvsDevices) {
    _tagGPSVehicleGps gps{};
    gps.SetLongitude(116407400);
    gps.SetLatitude(39904200);
    _tagGPSVehicleGps r = gps;
    char dvs[] = "DVS1";
    char other[] = "MDVR1";
    // The registry has no device: nothing converts.
    Conv()->GPSConvert(dvs, &r);
    EXPECT_EQ(std::memcmp(&r, &gps, sizeof gps), 0);
    GpsConvertSetDvsLookup(&DvsOnly);
    // The lookup answers 0 for this id, so both forms must leave the whole record as it was. The
    // recorded id shows that the hook was really consulted.
    Conv()->GPSConvert(other, &r);
    Conv()->GPSConvertEx(other, &r);
    EXPECT_EQ(std::memcmp(&r, &gps, sizeof gps), 0);
    EXPECT_EQ(g_askedIdno, "MDVR1");
    Conv()->GPSConvert(dvs, &r);
    int lng = 0;
    int lat = 0;
    // 510 is 0 from SetUp, so the target is system 1.
    Expected(0, 1, 116407400, 39904200, lng, lat);
    EXPECT_EQ(r.GetLongitude(), lng);
    EXPECT_EQ(r.GetLatitude(), lat);
    SetSetting(511, 3);
    // The record already holds converted values. Without the reset the second conversion would
    // start from those and miss the expected numbers.
    r = gps;
    Conv()->GPSConvertEx(dvs, &r);
    Expected(0, 2, 116407400, 39904200, lng, lat);
    EXPECT_EQ(r.GetLongitude(), lng);
}

// The same through the registry itself: only its DVS device converts.
TEST_F(GpsConvert, RegistryAnswersWhichDeviceIsDvs) {
    // Both devices hang on the same vehicle and differ in type: 3 is the one that converts, 1 is
    // not.
    DevSpec dvs{"RDVS"}, mdvr{"RMDVR"};
    dvs.id = 901;
    dvs.type = 3;
    mdvr.id = 902;
    mdvr.type = 1;
    HandOver({{9, "CAR9", 0, {dvs, mdvr}}}, {});
    _tagGPSVehicleGps gps{};
    gps.SetLongitude(116407400);
    gps.SetLatitude(39904200);
    _tagGPSVehicleGps r = gps;
    char other[] = "RMDVR";
    char unknown[] = "RNONE";
    Conv()->GPSConvert(other, &r);
    Conv()->GPSConvert(unknown, &r);
    // A device of another type and an id the registry does not know end the same way, with no byte
    // changed.
    EXPECT_EQ(std::memcmp(&r, &gps, sizeof gps), 0);
    char mine[] = "RDVS";
    Conv()->GPSConvert(mine, &r);
    int lng = 0;
    int lat = 0;
    Expected(0, 1, 116407400, 39904200, lng, lat);
    EXPECT_EQ(r.GetLongitude(), lng);
    EXPECT_EQ(r.GetLatitude(), lat);
    // The registry is shared by the whole process, and the test with the hook starts by expecting
    // it to hold no device.
    CVehicleBaseMgr::GetInstance()->FreeDevInfo();
}

// Returns both output lists together so that one comparison covers them. The result code must be 0
// even where points are dropped.
std::pair<std::string, std::string> Lists(int from, const char* lngs, const char* lats, int to) {
    CStringSTL a;
    CStringSTL b;
    EXPECT_EQ(Conv()->ConvertStrSTL(from, lngs, lats, to, a, b), 0);
    return {a.GetString(), b.GetString()};
}

TEST_F(GpsConvert, ConvertStrSTLEqualSystems) {
    // With equal systems and equally long lists the texts come back as given, empty pieces
    // included.
    EXPECT_EQ(Lists(1, "1,,3", "4,5,", 1), std::make_pair(std::string("1,,3"), std::string("4,5,")));
    // Lists of unequal length go pair by pair: 1/4 and 3/6 stay, the empty piece against 5 is
    // dropped, and 7 has no partner.
    EXPECT_EQ(Lists(1, "1,,3,7", "4,5,6", 1), std::make_pair(std::string("1,3"), std::string("4,6")));
    // Only 1/4 has text on both sides. The empty piece against 5 goes, and 3 and 7 find no
    // latitude.
    EXPECT_EQ(Lists(1, "1,,3,7", "4,5,", 1), std::make_pair(std::string("1"), std::string("4")));
    EXPECT_EQ(Lists(1, "", "", 1), std::make_pair(std::string(), std::string()));
}

// 113.25 with the conversion doing nothing (outside China, WGS systems).
TEST_F(GpsConvert, ConvertStrSTLNumberTexts) {
    // Latitudes of -60 and -61.5 lie outside China, so only the number format shows: a whole
    // number gains ".0" and 113.25 is not padded.
    EXPECT_EQ(Lists(0, "113.25,113", "-60,-61.5", 1), std::make_pair(std::string("113.25,113.0"), std::string("-60.0,-61.5")));
    // Unequal lengths keep the pairs with both pieces; a refused point is
    // dropped from both lists.
    EXPECT_EQ(Lists(0, "113.25,,2", "-60,1", 1), std::make_pair(std::string("113.25"), std::string("-60.0")));
    // The nan point is refused and leaves both lists, and the point after it is still converted.
    EXPECT_EQ(Lists(0, "113.25,nan,5", "-60,1,-70", 1), std::make_pair(std::string("113.25,5.0"), std::string("-60.0,-70.0")));
    // With an unknown source system each point is refused, which gives two empty lists but still
    // the result 0 that Lists checks.
    EXPECT_EQ(Lists(12, "113.25", "-60", 1), std::make_pair(std::string(), std::string()));
    auto p = Lists(0, "116.4074", "39.9042", 1);
    EXPECT_EQ(p.first, "116.413642");
    EXPECT_EQ(p.second, "39.905603");
    CString a;
    CString b;
    EXPECT_EQ(Conv()->ConvertStr(0, "113.25,113", "-60,-61.5", 1, a, b), 0);
    EXPECT_EQ(a, u"113.25,113.0");
    EXPECT_EQ(b, u"-60.0,-61.5");
}

// The comma also separates the pieces of a list, so a number written as "113,250000" would read
// back as two. Parsing and formatting must therefore ignore the C locale.
TEST_F(GpsConvert, ConvertStrSTLUnderDecimalCommaLocale) {
    DecimalCommaLocale locale;
    ASSERT_TRUE(locale.built()) << "localedef (package locales) is needed";
    ASSERT_TRUE(locale.set());
    auto plain = Lists(0, "113.25,113", "-60,-61.5", 1);
    auto china = Lists(0, "116.4074", "39.9042", 1);
    _tagGPSMapMarker m{};
    std::strcpy(m.Lng, "113.25");
    std::strcpy(m.Lat, "-60.5");
    m.SetMapType(13);
    Conv()->MarkerConvert(&m);
    // The results are taken under the test locale and compared after it is restored, so the checks
    // themselves run under the usual one.
    locale.Restore();
    // Without this probe the test would also pass under a locale with a decimal point and prove
    // nothing.
    ASSERT_EQ(locale.probe(), "1,50") << "the test locale must use a decimal comma";
    EXPECT_EQ(plain, std::make_pair(std::string("113.25,113.0"), std::string("-60.0,-61.5")));
    EXPECT_EQ(china.first, "116.413642");
    EXPECT_STREQ(m.Lng, "113.250000");
    EXPECT_STREQ(m.Lat, "-60.500000");
}

// Each byte gets a pattern (1, 8, 15 and so on, wrapping at 256), so a stray write outside the
// lists is seen. The lists are cleared first because memcpy brings no terminator, so each text
// must be shorter than its 256-byte field.
_tagGPSMapMarker Marker(uint16_t mapType, const std::string& lngs, const std::string& lats) {
    _tagGPSMapMarker m;
    for (size_t i = 0; i < sizeof m; ++i) reinterpret_cast<uint8_t*>(&m)[i] = static_cast<uint8_t>(i * 7 + 1);
    std::memset(m.Lng, 0, sizeof m.Lng);
    std::memset(m.Lat, 0, sizeof m.Lat);
    std::memcpy(m.Lng, lngs.data(), lngs.size());
    std::memcpy(m.Lat, lats.data(), lats.size());
    m.SetMapType(mapType);
    return m;
}

// Every byte outside the two lists stays.
void ExpectOthersKept(const _tagGPSMapMarker& a, const _tagGPSMapMarker& b) {
    // The two lists fill bytes 52 to 563, twice 256. The 52 bytes before them and the 108 after
    // them must match.
    EXPECT_EQ(std::memcmp(&a, &b, 52), 0);
    EXPECT_EQ(std::memcmp(reinterpret_cast<const uint8_t*>(&a) + 564, reinterpret_cast<const uint8_t*>(&b) + 564,
                          672 - 564),
              0);
}

TEST_F(GpsConvert, MarkerSixDecimalsFromItsSystem) {
    SetSetting(510, 0);  // GCJ-02
    _tagGPSMapMarker m = Marker(13, "113.25,-2", "-60,-3");
    _tagGPSMapMarker before = m;
    Conv()->MarkerConvert(&m);
    // The points themselves do not move, yet the marker form rewrites them with six decimals,
    // where ConvertStr would give "113.25".
    EXPECT_STREQ(m.Lng, "113.250000,-2.000000");
    EXPECT_STREQ(m.Lat, "-60.000000,-3.000000");
    ExpectOthersKept(m, before);
    EXPECT_EQ(m.GetMapType(), 13);

    // Map type 9 is system 3 (WGS-84): converted to GCJ-02.
    _tagGPSMapMarker w = Marker(9, "116.4074", "39.9042");
    Conv()->MarkerConvert(&w);
    EXPECT_STREQ(w.Lng, "116.413642");
    EXPECT_STREQ(w.Lat, "39.905603");
    // The map type is not updated, so the record still says 9 although its points are now GCJ-02.
    // Converting the same record again would shift them a second time.
    EXPECT_EQ(w.GetMapType(), 9);

    // Map type 0 is the current system already.
    _tagGPSMapMarker g = Marker(0, "116.4074", "39.9042");
    _tagGPSMapMarker g0 = g;
    Conv()->MarkerConvert(&g);
    // With nothing to convert the text is not reformatted either: "116.4074" is not padded to six
    // decimals.
    EXPECT_EQ(std::memcmp(&g, &g0, sizeof g), 0);
}

TEST_F(GpsConvert, RefusedMarkerKeptByteForByte) {
    _tagGPSMapMarker m = Marker(12, "116.4074,1", "39.9042,2");
    _tagGPSMapMarker before = m;
    Conv()->MarkerConvert(&m);
    // ConvertStrSTL answers refused points with empty lists, but a marker keeps its old texts, so
    // its position is not lost.
    EXPECT_EQ(std::memcmp(&m, &before, sizeof m), 0);
}

size_t Pieces(const char* s) {
    std::vector<std::string> v;
    SplitToStringVector(s, ',', v);
    return v.size();
}

TEST_F(GpsConvert, LongMarkerListsStopAtAWholePair) {
    std::string lngs;
    std::string lats;
    for (int i = 0; i < 40; ++i) {
        // The longitudes run from -100 to -139, four characters each, which with 39 commas makes
        // 199. The input fits its field, and only the added decimals make it too long.
        lngs += (i ? "," : "") + std::to_string(-100 - i);
        lats += (i ? "," : "") + std::to_string(-1 - i);
    }
    ASSERT_LT(lngs.size(), 255u);
    _tagGPSMapMarker m = Marker(13, lngs, lats);
    _tagGPSMapMarker before = m;
    Conv()->MarkerConvert(&m);
    // strnlen stops at the end of the field, so a missing terminator fails the checks below
    // instead of reading into the next field.
    size_t lngLen = strnlen(m.Lng, sizeof m.Lng);
    size_t latLen = strnlen(m.Lat, sizeof m.Lat);
    ASSERT_LT(lngLen, 256u);
    ASSERT_LT(latLen, 256u);
    // "-1nn.000000" is 11 characters plus a comma: 21 whole points fit.
    EXPECT_EQ(Pieces(m.Lng), Pieces(m.Lat));
    // 21 longitudes take 21 * 11 + 20 = 251 characters and a 22nd would need 263. The latitudes
    // would still fit 22 points in 232, so the fuller list decides for both.
    EXPECT_EQ(Pieces(m.Lng), 21u);
    EXPECT_EQ(std::string(m.Lng).substr(0, 23), "-100.000000,-101.000000");
    // The last character is a decimal, so the list ends neither in a comma nor in a bare sign or
    // point.
    EXPECT_EQ(std::string(m.Lng).back(), '0');
    ExpectOthersKept(m, before);
}

}  // namespace
