// The status parser's predicates, field texts and temperatures over records
// made by the test builder, and the builder itself against hand-made bytes.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Client/brenlow/config/ConfigPlenvoINI.h"
#include "Client/brenlow/model/objects/PendingServices.h"
#include "Client/brenlow/model/status/GPSStatusParse.h"
#include "Client/brenlow/model/text/DisplayFormat.h"
#include "model_support/TestAlarmText.h"
#include "model_support/TestDecodeFleet.h"
#include "model_support/TestFleet.h"
#include "model_support/TestGpsRecord.h"
#include "model_support/TestLanguage.h"
#include "model_support/TestLanguageIds.h"
#include "model_support/TestOverrides.h"
#include "support/U16Printers.h"

namespace {

CString L(int id) { return TestLanguage::L(id); }

std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    // The unsigned type matters: with a signed char, a byte such as 0xef would turn negative and
    // index before the digits.
    for (unsigned char c : bytes) {
        s += digits[c >> 4];
        s += digits[c & 15];
    }
    return s;
}

// The settings registry is filled before any override reads it.
struct ConfigReady {
    ConfigReady() { CConfigPlenvoINI::GetInstance()->Init(); }
};

// Base of the parser tests. m_config is declared first and so built first, which the overrides
// after it and those inside the tests rely on.
class StatusParse : public ::testing::Test {
protected:
    ConfigReady m_config;
    TestLanguage m_lang{ModelLanguageIds()};
    ScopedServer m_server{0, 0};
    ScopedEdition m_edition{0};
    ScopedCheckMode m_check{0};
};

// A fix at a real position, stopped with ACC on.
GpsRecordBuilder Fix() {
    GpsRecordBuilder b;
    // Longitude comes first, then latitude, both in millionths of a degree: 114057000 is shown as
    // 114.057000.
    b.StatusBit(1, 0).Position(114057000, 22543000);
    return b;
}

TEST_F(StatusParse, NullRecordAnswersAsEmpty) {
    // The cast gives the null a record pointer type, so that the constructor taking a pointer is
    // chosen.
    CGPSStatusParse p(static_cast<const _tagGPSVehicleGps*>(nullptr));
    EXPECT_EQ(p.IsValidGPS(), 0);
    EXPECT_EQ(p.FormatGpsTime(), CString());
    EXPECT_EQ(p.FormatGPSToStr(), L(20085));
    EXPECT_EQ(p.IsLongGPS(), 0);
    EXPECT_EQ(p.GetDriverID(), 0);
    EXPECT_EQ(p.FormatRecvTime(), CString());
    // The answers are taken while the table is built; the loop below just compares them, with the
    // name to tell a failure apart.
    const struct {
        const char* name;
        int value;
    } predicates[] = {
        {"IsValidLastGPS", p.IsValidLastGPS()},     {"RegetValidStatus", p.RegetValidStatus()},
        {"IsVersion1", p.IsVersion1()},             {"IsStopAndAccOn", p.IsStopAndAccOn()},
        {"IsStopAndAccOff", p.IsStopAndAccOff()},   {"IsVideoLost", p.IsVideoLost(nullptr)},
        {"IsVideo1078Lost", p.IsVideo1078Lost()},   {"IsVideo1078Mask", p.IsVideo1078Mask()},
        {"IsVideo1078DiskError", p.IsVideo1078DiskError()},
        {"IsVideo1078OtherAlarm", p.IsVideo1078OtherAlarm()},
        {"IsStateIOStatus", p.IsStateIOStatus()},   {"IsAlarmStatus", p.IsAlarmStatus(nullptr)},
    };
    for (const auto& c : predicates) EXPECT_EQ(c.value, 0) << c.name;
    // Network type 0 of an empty record is the toll network.
    EXPECT_EQ(p.IsTollNetwork(), 1);
    EXPECT_EQ(p.GetLang(), CString());
    EXPECT_EQ(p.GetLat(), CString());
}

TEST_F(StatusParse, PositionValidityAndCoordinates) {
    // Fix bit with longitude 0: not a valid position, but the latitude shows.
    _tagGPSVehicleGps noLng = GpsRecordBuilder().StatusBit(1, 0).Position(0, 22500000).Short();
    CGPSStatusParse a(noLng);
    EXPECT_EQ(a.IsValidGPS(), 0);
    EXPECT_EQ(a.GetLat(), CString(u"22.500000"));
    EXPECT_EQ(a.FormatGPSToStr(), L(20085));

    // A last-known position with a fix: no current fix, coordinates given.
    _tagGPSVehicleGps last = Fix().StatusBit(2, 18).Short();
    CGPSStatusParse b(last);
    EXPECT_EQ(b.IsValidGPS(), 1);
    EXPECT_EQ(b.IsValidLastGPS(), 1);
    EXPECT_EQ(b.RegetValidStatus(), 0);
    EXPECT_EQ(b.FormatGPSToStr(), L(20085));
    EXPECT_EQ(b.GetLang(), CString(u"114.057000"));
    EXPECT_EQ(b.GetLat(), CString(u"22.543000"));

    // Last-known bit alone, no fix: still formats the coordinates.
    _tagGPSVehicleGps lastOnly = GpsRecordBuilder().StatusBit(2, 18).Position(0, -1000000).Short();
    EXPECT_EQ(CGPSStatusParse(lastOnly).GetLang(), CString(u"0.000000"));
    EXPECT_EQ(CGPSStatusParse(lastOnly).GetLatType(), L(19801));

    _tagGPSVehicleGps fix = Fix().Short();
    CGPSStatusParse c(fix);
    EXPECT_EQ(c.RegetValidStatus(), 1);
    // Latitude comes first in this text, the reverse of the order Position takes.
    EXPECT_EQ(c.FormatGPSToStr(), CString(u"22.543000, 114.057000"));
    EXPECT_EQ(c.GetLangType(), L(19803));
    EXPECT_EQ(c.GetLatType(), L(19802));
    EXPECT_EQ(c.FormatGPSToStrEx(), FormatGPSToStrEx(114057000, 22543000));
    // No address cache yet: the coordinates stand in.
    EXPECT_EQ(c.GetAddressStr(), FormatGPSToStrEx(114057000, 22543000));
}

TEST_F(StatusParse, SpeedZeroWithoutFixShowsZeroUnlessCheckMode) {
    // The heading of 90 must not show: without a fix the direction is replaced by text 19984.
    _tagGPSVehicleGps rec = GpsRecordBuilder().Heading(90).Short();
    EXPECT_EQ(CGPSStatusParse(rec).FormatGpsSpeedAndDirection(), CString(u"0(") + L(19984) + u")");
    {
        // The same record as above; check mode alone turns the bare "0" into the formatted zero
        // speed. The block ends the override before the next case.
        ScopedCheckMode check(1);
        EXPECT_EQ(CGPSStatusParse(rec).FormatGpsSpeedAndDirection(),
                  FormatSpeedToString(0.0f) + u"(" + L(19984) + u")");
    }
    // A moving record without a fix shows its speed.
    _tagGPSVehicleGps moving = GpsRecordBuilder().Speed(655).Short();
    EXPECT_EQ(CGPSStatusParse(moving).FormatGpsSpeedAndDirection(),
              FormatSpeedToString(65.5f) + u"(" + L(19984) + u")");
    // With a fix the direction text replaces the missing-direction text.
    _tagGPSVehicleGps fix = Fix().Heading(90).Short();
    EXPECT_EQ(CGPSStatusParse(fix).FormatGpsSpeedAndDirection(),
              FormatSpeedToString(0.0f) + u"(" + FormatGpsDirection(90) + u")");
}

TEST_F(StatusParse, StopAndAccTruthTable) {
    // IsStopAndAccOn needs a current fix, the stop bit and the ACC bit. A people-only server or
    // setting 1101 moves that case to the ACC-off answer. Layout bit 7 makes both answers 0, but
    // with ACC off it changes nothing.
    const struct {
        bool fix, last, stop, acc, people, s1101, bit7;
        int on, off;
    } rows[] = {
        {true, false, true, true, false, false, false, 1, 0},
        {true, false, true, true, false, false, true, 0, 0},   // stop-duration form
        {true, false, true, false, false, false, false, 0, 1}, // ACC off
        {true, false, true, true, true, false, false, 0, 1},   // people-only server
        {true, false, true, true, false, true, false, 0, 1},   // setting 1101
        {true, false, true, false, false, false, true, 0, 1},
        {true, false, false, true, false, false, false, 0, 0}, // moving
        {true, false, false, false, false, false, false, 0, 0},
        {false, false, true, false, false, false, false, 0, 0}, // no fix
        {true, true, true, false, false, false, false, 0, 0},   // last known
        {true, true, true, true, false, false, false, 0, 0},
    };
    int i = 0;
    for (const auto& r : rows) {
        GpsRecordBuilder b;
        // The third argument is the value of the bit, so each row states all of its bits, the
        // clear ones too.
        b.StatusBit(1, 0, r.fix).StatusBit(2, 18, r.last).StatusBit(1, 13, r.stop).StatusBit(1, 1, r.acc);
        b.Position(114057000, 22543000).LayoutBit(7, r.bit7);
        // Both overrides end with the pass through the loop, so no row sees the values of the one
        // before.
        ScopedServer server(0, r.people ? 1001 : 0);
        ScopedSetting setting(1101, r.s1101 ? 1 : 0);
        _tagGPSVehicleGps rec = b.Short();
        CGPSStatusParse p(rec);
        EXPECT_EQ(p.IsStopAndAccOn(), r.on) << "row " << i;
        EXPECT_EQ(p.IsStopAndAccOff(), r.off) << "row " << i;
        ++i;
    }
}

TEST_F(StatusParse, FormBitsChooseTheLongRecord) {
    // The form is a two-bit value and 2 alone means long; 3 shows that testing just its upper bit
    // would not do.
    const struct {
        uint32_t form;
        int isLong;
    } rows[] = {{2, 1}, {3, 0}, {1, 0}, {0, 0}};
    for (const auto& r : rows) {
        // The extension is filled for each form, so an answer of 0 or an empty text comes from the
        // form and not from missing data.
        _tagGPSVehicleLongGps rec =
            Fix().Form(r.form).RecvTime(2026, 12, 28, 1, 2, 3).DriverId(4711).Long();
        CGPSStatusParse p(rec.Gps);
        EXPECT_EQ(p.IsLongGPS(), r.isLong) << r.form;
        EXPECT_EQ(p.GetDriverID(), r.isLong ? 4711 : 0) << r.form;
        EXPECT_EQ(p.FormatRecvTime(), r.isLong ? CString(u"2026-12-28 01:02:03") : CString()) << r.form;
    }
}

TEST_F(StatusParse, ShortOnlyParserNeverReadsTheExtension) {
    // The GPS inside an alarm claims the long form; what follows it is the
    // alarm's own fields, not an extension.
    _tagGPSAlarmInfo alarm;
    // The filler is not zero, so reading past the GPS part would give a driver id or a time
    // instead of passing for empty.
    std::memset(static_cast<void*>(&alarm), 0x5A, sizeof alarm);
    const std::string bytes = Fix().Form(2).ShortBytes();
    std::memcpy(static_cast<void*>(&alarm.Gps), bytes.data(), bytes.size());
    // The length tells the parser that just the short record may be read. It wins over the form
    // bits, which claim the long form here.
    CGPSStatusParse inAlarm(&alarm.Gps, sizeof alarm.Gps);
    EXPECT_EQ(inAlarm.IsLongGPS(), 0);
    EXPECT_EQ(inAlarm.GetDriverID(), 0);
    EXPECT_EQ(inAlarm.FormatRecvTime(), CString());
    EXPECT_EQ(inAlarm.IsValidGPS(), 1);

    // A bare 72-byte buffer: the sanitized build catches any read past it.
    std::unique_ptr<uint8_t[]> bare(new uint8_t[72]);
    std::memcpy(bare.get(), bytes.data(), 72);
    const auto* rec = reinterpret_cast<const _tagGPSVehicleGps*>(bare.get());
    CGPSStatusParse p(rec, 72);
    EXPECT_EQ(p.IsLongGPS(), 0);
    EXPECT_EQ(p.GetDriverID(), 0);
    EXPECT_EQ(p.FormatRecvTime(), CString());
    EXPECT_EQ(p.FormatGPSToStr(), CString(u"22.543000, 114.057000"));
    CString status, alarms, detail;
    // The results are not compared: the two calls are here to walk the longer formatting paths
    // over the bare buffer, with a null device.
    p.FormatStatus2String(nullptr, status, alarms, detail, 0, 0);
    p.FormatDevStatus2Str(nullptr, status, alarms, detail);

    // Fewer than 72 bytes: nothing of them is read.
    CGPSStatusParse tooShort(rec, 71);
    EXPECT_EQ(tooShort.IsValidGPS(), 0);
    EXPECT_EQ(tooShort.FormatGpsTime(), CString());
    // A null record is empty whatever length comes with it; 144 would be a whole long record.
    EXPECT_EQ(CGPSStatusParse(nullptr, 144).IsLongGPS(), 0);

    // A whole long record with the length given reads its extension.
    _tagGPSVehicleLongGps whole = Fix().Form(2).DriverId(9).Long();
    EXPECT_EQ(CGPSStatusParse(&whole.Gps, sizeof whole).GetDriverID(), 9);
}

TEST_F(StatusParse, VideoLostByChannelCount) {
    CVehicleBase* v = MakeVehicle(DevSpec{"D1"});
    const struct {
        // Channel n is bit n-1 of word 3. With 4 channels bit 3 counts and bit 4 does not, and
        // more than 8 channels still use bits 0 to 7.
        int channels;
        unsigned bit;
        int lost;
    } rows[] = {
        {4, 3, 1}, {4, 4, 0}, {8, 4, 1}, {8, 7, 1}, {12, 7, 1},
        {12, 8, 0},  // bit 8 is a recording flag, not channel 9
        {0, 0, 0},
    };
    for (const auto& r : rows) {
        VehicleInfoSpec spec;
        spec.chnCount = r.channels;
        // The one vehicle takes a new channel count in each row, so the count of the row before
        // does not matter.
        ApplyVehicleInfo(v, spec);
        _tagGPSVehicleGps rec = GpsRecordBuilder().StatusBit(3, r.bit).Short();
        EXPECT_EQ(CGPSStatusParse(rec).IsVideoLost(v), r.lost) << r.channels << " channels, bit " << r.bit;
    }
    // Without a vehicle there is no channel count, so even a set bit 0 is not reported.
    EXPECT_EQ(CGPSStatusParse(GpsRecordBuilder().StatusBit(3, 0).Short()).IsVideoLost(nullptr), 0);
    CFactory::GetInstance()->DeleteVehicleObject(v);
}

TEST_F(StatusParse, IoStatusByVersionAndSetting) {
    // Without version 1 the rows take bits 20 to 27 of word 1 and bits 16 to 27 of word 3 as IO.
    // Version 1 starts at bit 22 of word 1 and leaves word 3 out. With setting 435 off the answer
    // is 0 in both.
    const struct {
        bool v1;
        int word;
        unsigned bit;
        int setting, io;
    } rows[] = {
        {false, 1, 20, 0, 0}, {false, 1, 20, 1, 1}, {false, 1, 27, 1, 1}, {false, 3, 16, 1, 1},
        {false, 3, 27, 1, 1}, {false, 3, 28, 1, 0}, {false, 1, 19, 1, 0}, {true, 1, 20, 1, 0},
        {true, 1, 22, 1, 1},  {true, 1, 27, 1, 1},  {true, 3, 16, 1, 0},  {true, 1, 22, 0, 0},
    };
    for (const auto& r : rows) {
        ScopedSetting s(435, r.setting);
        GpsRecordBuilder b;
        if (r.v1) b.StatusBit(2, 12);
        b.StatusBit(r.word, r.bit);
        _tagGPSVehicleGps rec = b.Short();
        CGPSStatusParse p(rec);
        EXPECT_EQ(p.IsVersion1(), r.v1 ? 1 : 0);
        EXPECT_EQ(p.IsStateIOStatus(), r.io) << "v1 " << r.v1 << " word " << r.word << " bit " << r.bit;
    }
    // Version bits 11 are not version 1.
    EXPECT_EQ(CGPSStatusParse(GpsRecordBuilder().StatusBit(2, 12).StatusBit(2, 13).Short()).IsVersion1(), 0);
}

TEST_F(StatusParse, TollNetworkAndVideoAlarmBits) {
    // Types 0 and 3 are toll networks, 1 and 15 are not.
    const struct {
        uint32_t type;
        int toll;
    } rows[] = {{0, 1}, {1, 0}, {3, 1}, {15, 0}};
    for (const auto& r : rows)
        EXPECT_EQ(CGPSStatusParse(GpsRecordBuilder().Network(r.type).Short()).IsTollNetwork(), r.toll) << r.type;
    // Bits 1 and 3 are set with their neighbours clear, so each of the four questions has to read
    // its own bit.
    _tagGPSVehicleGps rec = GpsRecordBuilder().StatusBit(2, 1).StatusBit(2, 3).Short();
    CGPSStatusParse p(rec);
    EXPECT_EQ(p.IsVideo1078Lost(), 0);
    EXPECT_EQ(p.IsVideo1078Mask(), 1);
    EXPECT_EQ(p.IsVideo1078DiskError(), 0);
    EXPECT_EQ(p.IsVideo1078OtherAlarm(), 1);
}

TEST_F(StatusParse, FieldTexts) {
    // The raw values are scaled on the way out: speed 1234 is 123.4, recorder speed 600 is 60.0
    // and mileage 123456 is 123.456. The height is signed and shown as it is.
    _tagGPSVehicleGps rec = GpsRecordBuilder()
                                .Time(2026, 12, 27, 23, 59, 30)
                                .Speed(1234)
                                .Fuel(5)
                                .Mileage(123456)
                                .Heading(270)
                                .RecorderSpeed(600)
                                .Height(-12)
                                .Satellites(9)
                                .SubType(2)
                                .Passengers(17)
                                .Short();
    CGPSStatusParse p(rec);
    EXPECT_EQ(p.FormatGpsTime(), CString(u"2026-12-27 23:59:30"));
    EXPECT_EQ(p.FormatHeight2String(), CString(u"-12 (m)"));
    EXPECT_EQ(p.FormatSatellites2String(), CString(u"9"));
    EXPECT_EQ(p.FormaCountPeopeleString(), CString(u"17"));
    EXPECT_EQ(p.FormatSpeed2String(), FormatSpeedToString(123.4f));
    EXPECT_EQ(p.GetRecorderSpeed(), FormatSpeedToString(60.0f));
    EXPECT_EQ(p.FormatLiCheng2String(), FormatLiCheng2String(123.456, 1));
    unsigned int fuel = 5;
    EXPECT_EQ(p.FormatYouliang2String(1), FormatYouliang2String(fuel, 1));
    // This one gives the direction of the record even without a fix, unlike FormatDirection2String
    // below.
    EXPECT_EQ(p.GetGpsDirection(), GetGpsDirection(270));
    // No fix: the direction is not known.
    EXPECT_EQ(p.FormatDirection2String(), L(19984));
    // Sub-types 1 and 3 carry no passenger count.
    EXPECT_EQ(CGPSStatusParse(GpsRecordBuilder().SubType(1).Passengers(3).Short()).FormaCountPeopeleString(),
              CString());
    EXPECT_EQ(CGPSStatusParse(GpsRecordBuilder().SubType(0).Passengers(3).Short()).FormaCountPeopeleString(),
              CString(u"3"));
    // Month 0 is no time.
    EXPECT_EQ(CGPSStatusParse(GpsRecordBuilder().TimeRaw(26).Short()).FormatGpsTime(), CString());
}

// Adds a vehicle with eight sensors and six names, so sensors 7 and 8 have to fall back to a
// made-up name, text 39600 and their number. The fixture above has no SetUp of its own to call.
class Temperatures : public StatusParse {
protected:
    void SetUp() override {
        m_vehicle = MakeVehicle(DevSpec{"D1"});
        VehicleInfoSpec spec;
        spec.sensorCount = 8;
        spec.sensorNames = {u"T1", u"T2", u"T3", u"T4", u"T5", u"T6"};
        spec.sensorTypes = {0, 0, 0, 0, 0, 0};
        ApplyVehicleInfo(m_vehicle, spec);
    }
    void TearDown() override { CFactory::GetInstance()->DeleteVehicleObject(m_vehicle); }
    static GpsRecordBuilder Sensors(uint32_t subType) {
        GpsRecordBuilder b;
        // Values are tenths of a degree: 215 is 21.5 and -50 is -5.0. The -7 below is there for
        // the sign, which has to survive a whole part of 0: -0.7.
        b.Temperature(1, 215).Temperature(2, -50).Temperature(3, 0).Temperature(4, 1000);
        b.SubType(subType).Temperature56(-123, -7);
        return b;
    }
    CVehicleBase* m_vehicle = nullptr;
};

TEST_F(Temperatures, SubTypeZeroListsFourSensors) {
    // Sensors 5 and 6 are filled here as well and the vehicle has eight sensors; sub-type 0 still
    // ends the list at four.
    _tagGPSVehicleGps rec = Sensors(0).Short();
    // Text already in the status is kept, and the list is joined to it with a comma.
    CString status = u"X";
    CGPSStatusParse(rec).FormatTemperatureInfo(m_vehicle, status);
    EXPECT_EQ(status, CString(u"X, T1:21.5\u2103 T2:-5.0\u2103 T3:0.0\u2103 T4:100.0\u2103"));
}

TEST_F(Temperatures, SubTypeTwoListsEightWithinTheRecord) {
    // The record alone on the heap: nothing may be read past its 72 bytes.
    const std::string bytes = Sensors(2).ShortBytes();
    std::unique_ptr<uint8_t[]> bare(new uint8_t[72]);
    std::memcpy(bare.get(), bytes.data(), 72);
    CGPSStatusParse p(reinterpret_cast<const _tagGPSVehicleGps*>(bare.get()), 72);
    CString status;
    p.FormatTemperatureInfo(m_vehicle, status);
    EXPECT_EQ(status, CString(u"T1:21.5\u2103 T2:-5.0\u2103 T3:0.0\u2103 T4:100.0\u2103 T5:-12.3\u2103 "
                              u"T6:-0.7\u2103 ") +
                          L(39600) + u"7: " + L(39600) + u"8:");
    CString name, value;
    // The index is 0-based: 7 is sensor 8. It has a name but no value.
    p.FormatTemperatureStr(m_vehicle, 7, name, value);
    EXPECT_EQ(name, L(39600) + u"8");
    EXPECT_EQ(value, CString());
    // Sensors 5 and 6 have values only on sub-type 2.
    _tagGPSVehicleGps sub0 = Sensors(0).Short();
    CGPSStatusParse(sub0).FormatTemperatureStr(m_vehicle, 4, name, value);
    EXPECT_EQ(name, CString(u"T5"));
    EXPECT_EQ(value, CString());
}

TEST_F(Temperatures, ShieldsBusWordAndNullVehicle) {
    _tagGPSVehicleGps rec = Sensors(2).Short();
    {
        // Items 79 and 83 hide sensors 2 and 6. T5 is checked as well, to show that its neighbours
        // stay.
        ScopedStatusShields shields({79, 83});
        CString status;
        CGPSStatusParse(rec).FormatTemperatureInfo(m_vehicle, status);
        EXPECT_EQ(status.Find(u"T2:"), -1) << status;
        EXPECT_EQ(status.Find(u"T6:"), -1) << status;
        EXPECT_NE(status.Find(u"T5:-12.3"), -1) << status;
    }
    {
        // With setting 1112 on, sensor 4 keeps its name but gives no value, although the record
        // holds 1000 for it. Sensor 3 is not affected.
        ScopedSetting busWord(1112, 1);
        CString name, value;
        CGPSStatusParse(rec).FormatTemperatureStr(m_vehicle, 3, name, value);
        EXPECT_EQ(name, CString(u"T4"));
        EXPECT_EQ(value, CString());
        CGPSStatusParse(rec).FormatTemperatureStr(m_vehicle, 2, name, value);
        EXPECT_EQ(value, CString(u"0.0\u2103"));
    }
    // Filled beforehand because the two calls differ on a null vehicle: FormatTemperatureStr
    // empties name and value, FormatTemperatureInfo leaves the status as it was.
    CString name = u"n", value = u"v", status = u"S";
    CGPSStatusParse(rec).FormatTemperatureStr(nullptr, 0, name, value);
    EXPECT_EQ(name, CString());
    EXPECT_EQ(value, CString());
    CGPSStatusParse(rec).FormatTemperatureInfo(nullptr, status);
    EXPECT_EQ(status, CString(u"S"));
}

// Checks the builder against fixed bytes, since the other tests trust it to place each field. A
// wrong offset in both builder and parser could cancel out there, but not here.
TEST(GpsRecordBuilderTest, GoldenShortAndLongRecords) {
    GpsRecordBuilder b;
    b.Idno("DEV-42")
        .Time(2026, 12, 27, 23, 59, 30)
        .Speed(1234)
        .Fuel(5)
        .Mileage(0x01020304)
        .Heading(270)
        .Network(3)
        .RecorderSpeed(600)
        .StatusBit(1, 0)
        .StatusBit(1, 13)
        .Position(114057000, 22543000)
        .Height(-12)
        .Satellites(9)
        .LayoutBit(7)
        .SubType(2)
        .Passengers(17)
        .Temperature56(-123, -7);
    EXPECT_EQ(Hex(b.ShortBytes()),
              "1aefbb7bd2440100040302010e315802012000000000000000000000000000000000000000000000"
              "285fcc0698fa5701f4ff89200000000000000000000000000000001185fff9ff");
    // State follows the form bits: the same builder gives a short state here and a long one after
    // Form(2).
    _GPSVehicleState shortState = b.State();
    EXPECT_EQ(shortState.GetDevIDNO(), "DEV-42");
    EXPECT_FALSE(shortState.IsLongForm());

    b.Form(2)
        .RecvTime(2026, 12, 28, 0, 0, 5)
        .ExtMaskBit(4)
        .ExtMaskBit(12)
        .Road(2, 80)
        .TyreWord(0, 0x1234)
        .TyreWord(13, 0xFFFF)
        .DriverId(987654);
    const std::string longBytes = b.LongBytes();
    // Bytes 12 to 15 hold the form in the top two bits of their last byte: 02 in the short record
    // becomes 82 with form 2, and the rest stays.
    EXPECT_EQ(Hex(longBytes.substr(12, 4)), "0e315882");
    // The extension starts at byte 72 and is 72 bytes long. It ends with the driver id, low byte
    // first: 987654 is 0x000F1206 and reads 06120f00.
    EXPECT_EQ(Hex(longBytes.substr(72)),
              "1a730014101000000000000000000000000000000000000000000000000000000000000250001234"
              "000000000000000000000000000000000000000000000000ffff000006120f00");
    _GPSVehicleState longState = b.State();
    EXPECT_TRUE(longState.IsLongForm());
    EXPECT_EQ(longState.Gps.GetDriverId(), 987654);
    // The byte form of the tyre block shares the offsets.
    GpsRecordBuilder t;
    t.TyreByte(27, 0xFF).TyreByte(0, 7);
    // The tyre block starts at byte 110, so byte 27 lies at 137, the second half of word 13 above.
    EXPECT_EQ(Hex(t.LongBytes().substr(110, 1)), "07");
    EXPECT_EQ(Hex(t.LongBytes().substr(137, 1)), "ff");
}

// The vehicle's own questions go to the parser over its stored record.
TEST_F(StatusParse, VehicleQuestionsUseTheParser) {
    // The vehicle has no record with a fix, so the speed text is the bare zero with the
    // missing-direction text.
    CVehicleBase* v = MakeVehicle(DevSpec{"D1"});
    EXPECT_EQ(pendingservices::FormatGpsSpeedAndDirection(v), CString(u"0(") + L(19984) + u")");
    CString text;
    EXPECT_EQ(pendingservices::ParseIsNoRecord(v, text), 0);
    EXPECT_EQ(pendingservices::IsAlarmStatus(nullptr), 0);
    EXPECT_EQ(pendingservices::FormatGpsSpeedAndDirection(nullptr), CString());
    CFactory::GetInstance()->DeleteVehicleObject(v);
}

// A vehicle handed to the registry keeps what the decoders read of it, and
// the lookup by device id finds it.
TEST_F(StatusParse, RegisteredDecodeVehicle) {
    DecodeVehicleSpec spec;
    DevSpec dev{"DX1"};
    dev.id = 901;
    dev.protocol = 2;
    spec.base = {90, "VX", 0, {dev}};
    spec.info.chnCount = 4;
    spec.info.sensorCount = 2;
    spec.info.sensorNames = {u"Cold", u"Warm"};
    // A negative number of days, to show that the sign survives the way through the registry.
    spec.feeDays = -3;
    spec.stateEx.u32(0, 0x2);
    HandOverDecodeFleet({spec}, {});
    CVehicleFunc found = CVehicleBaseMgr::GetInstance()->FindVechicleFromDevID(901);
    // An ASSERT, because the lines below use the vehicle and would fail on an empty handle.
    ASSERT_TRUE(found.IsValid());
    CVehicleBase* v = found.GetData();
    EXPECT_EQ(v->GetDevInfoClient()->cFeeDays, -3);
    _tagGPSVehicleStateExDataAlarm ex;
    v->GetGPSVehicleStateExData(&ex);
    EXPECT_EQ(ex.Data[0], 0x2);
    // Bit 3 of word 3 is channel 4, the last that a count of 4 allows.
    _tagGPSVehicleGps rec = GpsRecordBuilder().Temperature(1, -15).Temperature(2, 40).StatusBit(3, 3).Short();
    CString status;
    CGPSStatusParse(rec).FormatTemperatureInfo(v, status);
    EXPECT_EQ(status, CString(u"Cold:-1.5\u2103 Warm:4.0\u2103"));
    EXPECT_EQ(CGPSStatusParse(rec).IsVideoLost(v), 1);
    // The handle is dropped before the registry frees the vehicle it refers to.
    found = nullptr;
    CVehicleBaseMgr::GetInstance()->FreeDevInfo();
}

TEST(OverrideFixtures, UserAndAlarmMasksComeBack) {
    {
        ScopedUser user(false, "5,9");
        EXPECT_EQ(CUserPrivilegeManger::GetInstance()->IsAdmin(), 0);
        EXPECT_EQ(CUserPrivilegeManger::GetInstance()->IsPrivilege(9), 1);
        EXPECT_EQ(CUserPrivilegeManger::GetInstance()->IsPrivilege(6), 0);
    }
    EXPECT_EQ(CUserPrivilegeManger::GetInstance()->IsAdmin(), 1);
    {
        // The edition is a bit mask: 1 << 11 answers for version 11.
        ScopedEdition edition(1 << 11);
        EXPECT_EQ(CVersionsMgr::GetInstance()->IsVersions(11), 1);
    }
    EXPECT_EQ(CVersionsMgr::GetInstance()->IsVersions(11), 0);
}

TEST(AlarmTextFixture, AnswersByCodeExceptTheSilentOnes) {
    {
        // Code 7 is listed as silent and gets an empty text. After the block code 5 is empty too,
        // because no host answers any more.
        ScopedAlarmText texts({7});
        EXPECT_EQ(FormatAlarmString(0, 5, 0), CString(u"A5"));
        EXPECT_EQ(FormatAlarmString(0, 7, 0), CString());
    }
    EXPECT_EQ(FormatAlarmString(0, 5, 0), CString());
}

}  // namespace
