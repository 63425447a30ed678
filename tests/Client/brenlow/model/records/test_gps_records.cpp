// GPS, state and alarm records read from golden byte images built here,
// field by field at the documented offsets.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Client/brenlow/model/records/GPSRecords.h"
#include "RecordImage.h"

namespace {

// Lays out GPS, state and alarm records byte by byte and checks that the accessors find their
// bits, that short and long forms are told apart, and that buffers too small for the record they
// claim are refused. PackTime makes a time word: year since 2000 in bits 0-5, month from 6, day
// from 10, hour from 15, minute from 20, second from 26. It masks nothing, so an oversized value
// would spill into the next field. FillShortGps writes a 72-byte GPS block, used alone, in a state
// or in an alarm. Marking it long means overwriting the word at base + 12 afterwards, never
// before.
uint32_t PackTime(uint32_t y, uint32_t mo, uint32_t d, uint32_t h, uint32_t mi, uint32_t s) {
    return y | (mo << 6) | (d << 10) | (h << 15) | (mi << 20) | (s << 26);
}

// A short GPS record image at `base` inside `img`.
void FillShortGps(Image& img, size_t base) {
    img.u32(base + 0, PackTime(19, 1, 17, 23, 59, 58));
    // Speed has the low 14 bits and fuel the 18 above. 0x2ABCD needs all 18, so a narrower mask
    // would lose its top bit.
    img.u32(base + 4, 1234u | (0x2ABCDu << 14));              // speed, fuel
    img.u32(base + 8, 987654321u);                            // mileage
    // Heading is in bits 0-8, network type in 12-15, recorder speed in 16-29, and the form in the
    // top two. The 5 in bits 9-11 and the full recorder speed would show in a neighbour that was
    // read too wide.
    img.u32(base + 12, 359u | (0x5u << 9) | (9u << 12) | (0x3FFFu << 16));  // short form
    img.u32(base + 16, 0x80000003u);                          // valid, ACC, no disk state
    // 0x1000 marks version 1 and 0x40000 the last position.
    img.u32(base + 20, 0x00041000u);                          // version 1, last position
    img.u32(base + 24, 0xC0000000u);
    img.u32(base + 28, 0x12345678u);
    // Temperatures are signed tenths of a degree.
    img.u16(base + 32, uint16_t(-125));                       // -12.5 degrees
    img.u16(base + 34, 300);
    img.u16(base + 36, uint16_t(-1));
    img.u16(base + 38, 0x7FFF);
    img.u32(base + 40, uint32_t(-73985000));                  // west
    img.u32(base + 44, 40748000u);
    img.u16(base + 48, uint16_t(-30));
    // The sub-type starts at bit 12 and decides what the bytes from 56 on mean.
    img.u16(base + 50, 0x2007);                               // 7 satellites, sub-type 2
    img.u32(base + 52, 3600u);
    // Four small fields: disk 3 state from bit 0 and type from 3, disk 4 state from 6 and type
    // from 9. In sub-types 1 and 3 these two bytes are a video loss mask instead.
    img.u16(base + 56, uint16_t(2 | (3 << 3) | (5 << 6) | (1 << 9)));
    img.u8(base + 67, 44);
    img.u16(base + 68, uint16_t(-401));
    img.u16(base + 70, 250);
}

TEST(GPSTime, UnpacksFieldsAndTellsNoTime) {
    _tagGPSTime t{};
    Image img(4);
    img.u32(0, PackTime(19, 1, 17, 0, 0, 0));
    std::memcpy(&t, img.data(), 4);
    EXPECT_EQ(t.GetYear(), 2019);
    EXPECT_EQ(t.GetMonth(), 1);
    EXPECT_EQ(t.GetDay(), 17);
    // Midnight is a real time: hour, minute and second may be zero without making the word "no
    // time".
    EXPECT_EQ(t.GetHour(), 0);
    EXPECT_FALSE(t.IsNoTime());

    // A zero year or a zero month is enough for "no time", whatever the other fields hold. 63 is
    // the largest year that fits six bits.
    struct { uint32_t word; bool none; } cases[] = {
        {0, true},
        {PackTime(19, 0, 17, 1, 2, 3), true},   // month 0 with a year
        {PackTime(0, 5, 17, 1, 2, 3), true},    // year field 0
        {PackTime(63, 12, 31, 23, 59, 59), false},
    };
    for (const auto& c : cases) {
        t.SetWord(c.word);
        EXPECT_EQ(t.IsNoTime(), c.none) << std::hex << c.word;
    }

    // Set takes the full year and stores 2063 as 63.
    t.Set(2063, 12, 31, 23, 59, 59);
    EXPECT_EQ(t.GetWord(), PackTime(63, 12, 31, 23, 59, 59));
}

TEST(GPSVehicleGps, GoldenShortRecordThroughAccessors) {
    Image img(72);
    FillShortGps(img, 0);
    _tagGPSVehicleGps g;
    // ASSERT, because the accessor checks below mean nothing if the record was not read.
    ASSERT_TRUE(_tagGPSVehicleGps::Read(img.data(), img.size(), &g));

    EXPECT_EQ(g.Time.GetYear(), 2019);
    EXPECT_EQ(g.Time.GetMinute(), 59);
    EXPECT_EQ(g.Time.GetSecond(), 58);
    EXPECT_EQ(g.GetSpeed(), 1234u);
    EXPECT_EQ(g.GetFuel(), 0x2ABCDu);
    EXPECT_EQ(g.GetMileage(), 987654321u);
    EXPECT_EQ(g.GetHeading(), 359u);
    EXPECT_EQ(g.GetNetworkType(), 9u);
    EXPECT_EQ(g.GetRecorderSpeed(), 0x3FFFu);
    EXPECT_FALSE(g.IsLongForm());
    EXPECT_EQ(g.GetStatus1(), 0x80000003u);
    EXPECT_EQ(g.GetStatus4(), 0x12345678u);
    EXPECT_TRUE(g.IsPositionValid());
    EXPECT_TRUE(g.IsAccOn());
    EXPECT_TRUE(g.HasNoDiskState());
    EXPECT_TRUE(g.IsVersion1());
    EXPECT_TRUE(g.IsLastPosition());
    EXPECT_TRUE(g.StatusBit(3, gpsbits::S3_ALARM_151));
    EXPECT_TRUE(g.StatusBit(3, gpsbits::S3_STATE_20049));
    EXPECT_EQ(g.GetTemperature(1), -125);
    EXPECT_EQ(g.GetTemperature(2), 300);
    EXPECT_EQ(g.GetTemperature(3), -1);
    EXPECT_EQ(g.GetTemperature(4), 0x7FFF);
    // Temperatures 5 and 6 are stored apart, at 68 and 70, and have their own accessors; this one
    // serves 1 to 4.
    EXPECT_EQ(g.GetTemperature(5), 0);                 // out of range
    EXPECT_EQ(g.GetLongitude(), -73985000);
    EXPECT_EQ(g.GetLatitude(), 40748000);
    EXPECT_EQ(g.GetHeight(), -30);
    EXPECT_EQ(g.GetSatellites(), 7u);
    EXPECT_EQ(g.GetSubType(), 2u);
    EXPECT_EQ(g.GetStopDuration(), 3600u);
    EXPECT_EQ(g.GetDisk3State(), 2u);
    EXPECT_EQ(g.GetDisk3Type(), 3u);
    EXPECT_EQ(g.GetDisk4State(), 5u);
    EXPECT_EQ(g.GetDisk4Type(), 1u);
    EXPECT_EQ(g.GetPassengerCount(), 44);
    EXPECT_EQ(g.GetTemperature5(), -401);
    EXPECT_EQ(g.GetTemperature6(), 250);

    // Written back, the record is byte for byte the image.
    EXPECT_EQ(std::memcmp(g.Bytes(), img.data(), 72), 0);
    // One byte short of the 72 is refused.
    EXPECT_FALSE(_tagGPSVehicleGps::Read(img.data(), 71, &g));
}

TEST(GPSVehicleGps, StatusWordBitsAndIoInputs) {
    _tagGPSVehicleGps g{};
    // IO input n: bit 19+n of word 1 (1-8), bit n+7 of word 3 (9-16).
    for (int n = 1; n <= 16; ++n) {
        // One input at a time, with the other word cleared. Input 1 is bit 20 and input 8 bit 27
        // of word 1; input 9 is bit 16 and input 16 bit 23 of word 3.
        g.SetStatus1(n <= 8 ? (1u << (19 + n)) : 0u);
        g.SetStatus3(n > 8 ? (1u << (n + 7)) : 0u);
        // Asks for all 16 inputs on each pass, so an input that answered to another one's bit
        // would be caught.
        for (int m = 1; m <= 16; ++m) EXPECT_EQ(g.IsIoInput(m), m == n) << n << " " << m;
    }
    // Inputs are numbered from 1 to 16; numbers outside give false.
    EXPECT_FALSE(g.IsIoInput(0));
    EXPECT_FALSE(g.IsIoInput(17));

    // Disk 1 state starts at bit 8, so 0x300 gives 3. Bits 10 to 12 carry disk 2, its state and
    // its presence. Signal level is bits 28 to 30, so 0x7 in the top digit gives 7, while bit 31
    // in the last case adds nothing to it. That case also shows that disk 1 state 1 without a disk
    // 2 still counts as having no disk state.
    struct { uint32_t s1; uint32_t disk1, disk2; bool disk2Present, noDisk; uint32_t signal; } s1cases[] = {
        {0, 0, 0, false, true, 0},
        {0x00000300u, 3, 0, false, false, 0},
        {0x70001C00u, 0, 3, true, false, 7},
        {0x80000100u, 1, 0, false, true, 0},
    };
    for (const auto& c : s1cases) {
        g.SetStatus1(c.s1);
        EXPECT_EQ(g.GetDisk1State(), c.disk1) << std::hex << c.s1;
        EXPECT_EQ(g.GetDisk2State(), c.disk2) << std::hex << c.s1;
        EXPECT_EQ(g.HasDisk2(), c.disk2Present) << std::hex << c.s1;
        EXPECT_EQ(g.HasNoDiskState(), c.noDisk) << std::hex << c.s1;
        EXPECT_EQ(g.GetSignalLevel(), c.signal) << std::hex << c.s1;
    }

    // Only 0x1000 under the mask 0x3000 is version 1.
    struct { uint32_t s2; bool v1; } vcases[] = {{0x1000, true}, {0x3000, false}, {0x2000, false}, {0xFFFFCFFFu | 0x1000u, true}};
    // The last value, 0xFFFFDFFF, has each bit set but bit 13, so bits outside the mask must not
    // matter.
    for (const auto& c : vcases) {
        g.SetStatus2(c.s2);
        EXPECT_EQ(g.IsVersion1(), c.v1) << std::hex << c.s2;
    }

    // The low byte 0x01 is video loss on channel 1. The next byte 0xA5 is 1010 0101, recording on
    // channels 1, 3, 6 and 8.
    g.SetStatus3(0x0000A501u);
    EXPECT_TRUE(g.IsChannelVideoLost(1));
    EXPECT_FALSE(g.IsChannelVideoLost(2));
    EXPECT_TRUE(g.IsChannelRecording(1));
    EXPECT_TRUE(g.IsChannelRecording(3));
    EXPECT_TRUE(g.IsChannelRecording(8));
    EXPECT_FALSE(g.IsChannelRecording(9));
    g.SetStatus3(1u << 25);
    EXPECT_TRUE(g.IsV1DoorOpen(5));
    EXPECT_FALSE(g.IsV1DoorOpen(4));
}

TEST(GPSVehicleGps, RecordFormOnlyBinary10IsLong) {
    struct { uint32_t top; bool longForm; } cases[] = {{0, false}, {1, false}, {2, true}, {3, false}};
    for (const auto& c : cases) {
        Image img(176);
        // The GPS block of a state starts at 32, after the device IDNO, and the form is in the top
        // two bits of its word at 12.
        img.u32(32 + 12, (c.top << 30) | 90u);
        _tagGPSVehicleGps g;
        ASSERT_TRUE(_tagGPSVehicleGps::Read(img.b.data() + 32, 72, &g));
        EXPECT_EQ(g.IsLongForm(), c.longForm) << c.top;
        EXPECT_EQ(g.GetHeading(), 90u);
        // The size comes from the form bits alone: 32 + 72 = 104 for short, 32 + 144 = 176 for
        // long. The image has 176 bytes, so either claim fits.
        EXPECT_EQ(_GPSVehicleState::ClaimedSize(img.data(), img.size()), c.longForm ? 176u : 104u) << c.top;
    }
}

TEST(GPSVehicleGps, AlternativeBlockLayouts) {
    Image img(72);
    // Sensor word at 36 (low half) and 38 (high half).
    const uint32_t sensorWord = 123456u | (1u << 18) | (1u << 21) | (77u << 22);
    // The sensor word covers the bytes that otherwise hold temperatures 3 and 4. Its value has the
    // low 18 bits (123456 is below 262144), single-bit alarms and flags follow, and the percentage
    // starts at bit 22.
    img.u16(36, uint16_t(sensorWord & 0xFFFF));
    img.u16(38, uint16_t(sensorWord >> 16));
    // Bit 8 of the layout word at 50 says that 36 to 39 hold a sensor word.
    img.u16(50, uint16_t(1u << 8));
    // Control form at 52.
    img.u16(52, uint16_t(1 | (5 << 1)));
    // The reasons are the low 11 bits; bit 15 is set to show that it is left out of them.
    img.u16(54, 0x07FF | 0x8000);
    _tagGPSVehicleGps g;
    ASSERT_TRUE(_tagGPSVehicleGps::Read(img.data(), img.size(), &g));
    EXPECT_TRUE(g.IsSensorWordForm());
    EXPECT_EQ(g.GetSensorWord(), sensorWord);
    EXPECT_EQ(g.GetSensorWordValue(), 123456u);
    EXPECT_TRUE(g.IsSensorWordAlarm333());
    EXPECT_FALSE(g.IsSensorWordAlarm332());
    EXPECT_FALSE(g.IsSensorWordFlagA());
    EXPECT_TRUE(g.IsSensorWordFlagB());
    EXPECT_EQ(g.GetSensorWordPercent(), 77u);
    EXPECT_TRUE(g.IsControlOn());
    EXPECT_EQ(g.GetControlType(), 5u);
    EXPECT_EQ(g.GetControlReasons(), 0x7FFu);
    // The bus status word is the high half read on its own.
    EXPECT_EQ(g.GetBusStatusWord(), uint16_t(sensorWord >> 16));

    // Long-standby form and load form.
    Image ls(72);
    ls.u8(32, 85);
    ls.u8(33, 2);
    ls.u16(34, 460);
    ls.u16(36, 0x1234);
    ls.u16(38, 0xBEEF);
    // Bits 10 and 11 choose the long-standby and load forms. Bit 7 makes the alarm bits 4 to 6
    // count, and of these bit 5 is alarm 412.
    ls.u16(50, uint16_t((1u << 10) | (1u << 11) | (1u << 7) | (1u << 5)));
    // 2 is bit 1 alone: alarm 199 without alarm 198.
    ls.u16(52, 2);
    ls.u16(54, 1234);
    // g is reused; a successful Read replaces what the sensor word image left in it.
    ASSERT_TRUE(_tagGPSVehicleGps::Read(ls.data(), ls.size(), &g));
    EXPECT_TRUE(g.IsLongStandbyForm());
    EXPECT_EQ(g.GetBatteryLevel(), 85);
    EXPECT_EQ(g.GetReportMode(), 2);
    EXPECT_EQ(g.GetMcc(), 460);
    EXPECT_EQ(g.GetLac(), 0x1234);
    EXPECT_EQ(g.GetCellId(), 0xBEEF);
    EXPECT_TRUE(g.IsLoadValueForm());
    EXPECT_FALSE(g.IsLoadAlarm198());
    EXPECT_TRUE(g.IsLoadAlarm199());
    EXPECT_EQ(g.GetLoadValue(), 1234);
    EXPECT_TRUE(g.IsLayoutAlarm(412));
    EXPECT_FALSE(g.IsLayoutAlarm(411));
    // Without bit 7 the alarm bits 4-6 do not count.
    g.SetLayoutWord(uint16_t(1u << 5));
    EXPECT_FALSE(g.IsLayoutAlarm(412));

    // Bus word of setting 1112: load state and doors.
    Image bus(72);
    // Load state is in bits 0-1 and the doors follow: door 1 at bit 2, door 5 at bit 6.
    bus.u16(38, uint16_t(3 | (1 << 2) | (1 << 6)));
    ASSERT_TRUE(_tagGPSVehicleGps::Read(bus.data(), bus.size(), &g));
    EXPECT_EQ(g.GetBusLoadState(), 3u);
    EXPECT_TRUE(g.IsBusDoorOpen(1));
    EXPECT_FALSE(g.IsBusDoorOpen(2));
    EXPECT_TRUE(g.IsBusDoorOpen(5));
}

TEST(GPSVehicleGps, SubTypeBlocks) {
    Image v(72);  // sub-type 1
    // The bytes from 56 on are read according to the sub-type, so the accessors ending in 1 belong
    // to this image and those ending in 3 to the next.
    v.u16(50, uint16_t(1u << 12));
    v.u32(56, 0x80000001u);
    v.u32(60, 0x00010002u);
    v.u16(64, 3);
    v.u16(66, uint16_t(-2));
    // 200 has the top bit set: this value is unsigned, unlike the type before it.
    v.u8(68, 200);
    _tagGPSVehicleGps g;
    ASSERT_TRUE(_tagGPSVehicleGps::Read(v.data(), v.size(), &g));
    EXPECT_EQ(g.GetSubType(), 1u);
    EXPECT_EQ(g.GetVideoLostMask1(), 0x80000001u);
    EXPECT_EQ(g.GetVideoMaskingMask1(), 0x00010002u);
    EXPECT_EQ(g.GetStorageFault1(), 3);
    EXPECT_EQ(g.GetAbnormalDriveType1(), -2);
    EXPECT_EQ(g.GetAbnormalDriveValue1(), 200);

    Image s(72);  // sub-type 3
    s.u16(50, uint16_t(3u << 12));
    s.u16(56, 0x00F0);
    s.u8(58, 88);
    // Duration has the low seven bits. The top bit is the second state of a lane event and must
    // not turn 25 into 153.
    s.u8(59, 0x80 | 25);
    s.u16(60, 0x0102);
    s.u8(62, 9);
    s.u16(64, 0x0003);
    // Level 1 in seven bits, level 2 in the next seven, state in the top two: 5 + 0x2080 + 0x8000
    // = 0xA085.
    s.u16(66, uint16_t(0x05 | (0x41 << 7) | (2u << 14)));
    // Two five-bit levels, then bit 10 for alarm 637, then the value from bit 11. 0x1F fills its
    // field, right beside the alarm bit.
    s.u16(68, uint16_t(0x11 | (0x1F << 5) | (1 << 10) | (0xB << 11)));
    s.u8(70, 0x02);
    // Alarm 633 is bit 0, 634 bit 1 and so on: 0x05 raises 633 and 635.
    s.u8(71, 0x05);
    ASSERT_TRUE(_tagGPSVehicleGps::Read(s.data(), s.size(), &g));
    EXPECT_EQ(g.GetSubType(), 3u);
    EXPECT_EQ(g.GetVideoLostMask3(), 0x00F0);
    EXPECT_EQ(g.GetAdasEventSpeed(), 88);
    EXPECT_EQ(g.GetAdasEventDuration(), 25u);
    EXPECT_TRUE(g.GetLaneEventSecondState());
    EXPECT_EQ(g.GetVideoMaskingMask3(), 0x0102);
    EXPECT_EQ(g.GetAdasEventValue(), 9);
    EXPECT_EQ(g.GetStorageFault3(), 3);
    EXPECT_EQ(g.GetAdasLevel1Bits(), 0x05u);
    EXPECT_EQ(g.GetAdasLevel2Bits(), 0x41u);
    EXPECT_EQ(g.GetAdasState(), 2u);
    EXPECT_EQ(g.GetDsmLevel1Bits(), 0x11u);
    EXPECT_EQ(g.GetDsmLevel2Bits(), 0x1Fu);
    EXPECT_TRUE(g.IsDsmAlarm637());
    EXPECT_EQ(g.GetDsmValue(), 0xBu);
    EXPECT_FALSE(g.IsSubAlarm641());
    EXPECT_TRUE(g.IsSubAlarm642());
    EXPECT_TRUE(g.IsSubAlarm63x(633));
    EXPECT_FALSE(g.IsSubAlarm63x(634));
    EXPECT_TRUE(g.IsSubAlarm63x(635));
    EXPECT_FALSE(g.IsSubAlarm63x(636));
}

TEST(GPSVehicleLongGps, GoldenExtension) {
    Image img(144);
    FillShortGps(img, 0);
    // Replaces the word written by FillShortGps: the top bits 10 mark the long form and the
    // heading becomes 45.
    img.u32(12, (2u << 30) | 45u);
    img.u32(72, PackTime(26, 12, 27, 15, 0, 1));
    // Bits 0 to 12 are set, so extension 13 is the first one reported absent.
    img.u32(76, 0x1FFFu);
    img.u16(80, uint16_t(-7));
    img.u8(82, 0x03);
    img.u32(84, 0xFFFF8001u);
    img.u16(88, 4095);
    img.u16(90, 17);
    img.u16(92, 0x0101);
    img.u16(94, 0x0202);
    img.u16(96, 0x0303);
    img.u16(98, 0x0404);
    // 0x0D is 1101: the low three bits give 5 and bit 3 is set. 0x85 in the next byte also has 5
    // in its low bits, with bit 7 set.
    img.u8(100, 0x0D);
    img.u8(101, 0x85);
    img.u16(102, 130);
    // 0xB8 is 1011 1000: bit 3 is alarm 637, bits 4-5 give 3 and bits 6-7 give 2.
    img.u8(105, 0xB8);
    img.u8(107, 4);
    img.u8(108, 80);
    // Tyre words are stored high byte first, unlike the other numbers, so they are written with
    // u8; Image::u16 would put 0x30 first.
    img.u8(110, 0x02);        // tyre word 0 big-endian = 0x0230
    img.u8(111, 0x30);
    img.u8(112, 0xFF);        // tyre word 1 = no value
    img.u8(113, 0xFF);
    img.u32(140, 900001u);

    _tagGPSVehicleLongGps lg;
    ASSERT_TRUE(_tagGPSVehicleLongGps::Read(img.data(), img.size(), &lg));
    EXPECT_TRUE(lg.IsLongForm());
    EXPECT_EQ(lg.Gps.GetHeading(), 45u);
    EXPECT_EQ(lg.Gps.GetLongitude(), -73985000);
    EXPECT_EQ(lg.RecvTime.GetYear(), 2026);
    EXPECT_EQ(lg.RecvTime.GetSecond(), 1);
    EXPECT_TRUE(lg.HasExt(_tagGPSVehicleLongGps::EXT_ROAD));
    EXPECT_FALSE(lg.HasExt(13));
    EXPECT_EQ(lg.GetValueA(), -7);
    EXPECT_EQ(lg.GetTwoFlags(), 3u);
    EXPECT_EQ(lg.GetFlags15(), 0x0001u);  // bits above 14 are not part of it
    EXPECT_EQ(lg.GetAd0(), 4095);
    EXPECT_EQ(lg.GetAd1(), 17);
    EXPECT_EQ(lg.GetAdasLevel1(), 0x0101);
    EXPECT_EQ(lg.GetAdasLevel2(), 0x0202);
    EXPECT_EQ(lg.GetDsmLevel1(), 0x0303);
    EXPECT_EQ(lg.GetDsmLevel2(), 0x0404);
    EXPECT_EQ(lg.GetSafety1Low(), 5u);
    EXPECT_TRUE(lg.GetSafety1Bit3());
    EXPECT_EQ(lg.GetSafety2Low(), 5u);
    EXPECT_TRUE(lg.GetSafety2Bit7());
    EXPECT_EQ(lg.GetExtSpeed(), 130);
    EXPECT_TRUE(lg.IsSafety3Alarm637());
    EXPECT_EQ(lg.GetSafety3Bits45(), 3u);
    EXPECT_EQ(lg.GetSafety3Bits67(), 2u);
    EXPECT_EQ(lg.GetRoadType(), 4);
    EXPECT_EQ(lg.GetRoadSpeedLimit(), 80);
    EXPECT_EQ(lg.GetTyreWord(0), 0x0230);
    EXPECT_EQ(lg.GetTyreWord(1), 0xFFFF);
    EXPECT_EQ(lg.GetTyreByte(0), 0x02);
    EXPECT_EQ(lg.GetTyreByte(2), 0xFF);
    // An index out of range answers the same 0xFFFF as a tyre stored without a value, so a caller
    // cannot tell the two apart.
    EXPECT_EQ(lg.GetTyreWord(14), 0xFFFF);  // beyond the block: no value
    EXPECT_EQ(lg.GetTyreByte(28), 0xFF);
    EXPECT_EQ(lg.GetDriverId(), 900001);

    // Too short, or a record not marked long, is refused.
    EXPECT_FALSE(_tagGPSVehicleLongGps::Read(img.data(), 143, &lg));
    // Form 3 is not long either: the exact pattern 2 is required, not just the top bit.
    img.u32(12, (3u << 30) | 45u);
    EXPECT_FALSE(_tagGPSVehicleLongGps::Read(img.data(), img.size(), &lg));
}

// A packed buffer: a short state, then a long one.
Image TwoStates() {
    // 32 + 72 bytes for the short state and 32 + 144 for the long one.
    Image img(104 + 176);
    img.text(0, "DEV-SHORT", 9);
    FillShortGps(img, 32);
    img.text(104, "DEV-LONG-0123456789-0123456789-X", 32);  // unterminated IDNO
    FillShortGps(img, 104 + 32);
    // After FillShortGps, which writes a short-form word here.
    img.u32(104 + 32 + 12, (2u << 30) | 7u);
    img.u32(104 + 32 + 140, 42u);
    return img;
}

TEST(GPSVehicleState, SplitsShortThenLong) {
    Image img = TwoStates();
    std::vector<_GPSVehicleState> states;
    // Nothing between the states gives a length. Each state's own form bits say where the next one
    // starts, here at 104.
    ASSERT_TRUE(_GPSVehicleState::Split(img.data(), img.size(), states));
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[0].GetDevIDNO(), "DEV-SHORT");
    EXPECT_FALSE(states[0].IsLongForm());
    EXPECT_EQ(states[0].Size(), 104u);
    EXPECT_EQ(states[0].GetGps().GetLatitude(), 40748000);
    EXPECT_EQ(states[0].Gps.GetDriverId(), 0);  // no extension in a short state
    EXPECT_EQ(states[1].GetDevIDNO(), "DEV-LONG-0123456789-0123456789-X");
    EXPECT_EQ(states[1].GetDevIDNO().size(), 32u);  // bounded by its field
    EXPECT_TRUE(states[1].IsLongForm());
    EXPECT_EQ(states[1].Size(), 176u);
    EXPECT_EQ(states[1].GetGps().GetHeading(), 7u);
    EXPECT_EQ(states[1].Gps.GetDriverId(), 42);
    // The whole second state matches its source bytes, including the IDNO without a terminator.
    EXPECT_EQ(std::memcmp(states[1].Bytes(), img.b.data() + 104, 176), 0);
}

TEST(GPSVehicleState, ShortBufferClaimingLongFormIsRefused) {
    Image img = TwoStates();
    const uint8_t* longState = img.b.data() + 104;
    _GPSVehicleState st;
    // A pattern that is not in the image, so a refused Read that had written to st would be
    // noticed.
    std::memset(&st, 0xAB, sizeof st);
    // 104 bytes of a state that claims the long form.
    EXPECT_FALSE(_GPSVehicleState::Read(longState, 104, &st));
    // One byte short of what the form bits claim.
    EXPECT_FALSE(_GPSVehicleState::Read(longState, 175, &st));
    EXPECT_EQ(st.DevIDNO[0], char(0xAB));  // untouched
    // The form word lies at 32 + 12 = 44, so 40 bytes do not even reach it; the size has to be
    // checked before the form is looked at.
    EXPECT_FALSE(_GPSVehicleState::Read(longState, 40, &st));
    EXPECT_FALSE(_GPSVehicleState::Read(nullptr, 176, &st));
    size_t used = 0;
    // The optional last argument receives the number of bytes taken.
    EXPECT_TRUE(_GPSVehicleState::Read(longState, 176, &st, &used));
    EXPECT_EQ(used, 176u);

    // A packed array whose last state is cut short keeps the whole ones.
    std::vector<_GPSVehicleState> states;
    // 175 of the 176 bytes of the second state are left. Split returns false, yet the first state
    // is in the list, so a false result does not mean an empty one.
    EXPECT_FALSE(_GPSVehicleState::Split(img.data(), img.size() - 1, states));
    EXPECT_EQ(states.size(), 1u);
    EXPECT_FALSE(_GPSVehicleState::Split(nullptr, 104, states));
    // A null buffer leaves the list as it was, neither cleared nor extended.
    EXPECT_EQ(states.size(), 1u);
}

TEST(GPSVehicleAlarm, GoldenAlarmAndBoundedTexts) {
    Image img(748);
    img.text(0, "ALARM-DEV", 9);
    // The alarm record follows the 32-byte device IDNO: 32 + 716 = 748. Offsets written as a + n
    // are those of the record without the prefix.
    const size_t a = 32;
    std::string guid(36, 'g');                 // fills its field: no terminator
    // The GPS block starts right after the 36 bytes, so an unbounded read would continue into its
    // time word.
    img.text(a + 0, guid.data(), guid.size());
    FillShortGps(img, a + 36);
    img.u32(a + 108, PackTime(20, 2, 29, 12, 30, 0));
    img.u16(a + 112, uint16_t(-12345));
    img.u16(a + 114, 3);
    // Four parameters from 116 on, four bytes each. The first is all ones and must read as -1.
    img.u32(a + 116, 0xFFFFFFFFu);
    img.u32(a + 120, 0x04030201u);
    img.u32(a + 124, 0x00000605u);
    img.u32(a + 128, 77u);
    // 132 + 256 = 388, where the second code begins with the byte 0x02.
    std::string text1(256, 'x');               // unterminated, 256 bytes
    img.text(a + 132, text1.data(), text1.size());
    // The 16-bit reading keeps the low half, 0x8002, which is negative as int16_t, while the full
    // code stays positive.
    img.u32(a + 388, 0x00018002u);
    img.u32(a + 392, 0);
    // The count of 7 takes in the terminator.
    img.text(a + 396, "second", 7);
    img.u8(a + 655, 1);
    // 700 + 16 = 716: the text runs up to the last byte of the record without a terminator.
    img.text(a + 700, "zzzzzzzzzzzzzzzz", 16);

    _GPSVehicleAlarm al;
    ASSERT_TRUE(_GPSVehicleAlarm::Read(img.data(), img.size(), &al));
    EXPECT_EQ(al.GetDevIDNO(), "ALARM-DEV");
    // The alarm type lies at 144 of the prefixed form.
    EXPECT_EQ(int16_t(img.b[144] | (img.b[145] << 8)), al.Alarm.GetAlarmType());
    EXPECT_EQ(al.Alarm.GetAlarmType(), -12345);
    EXPECT_EQ(al.Alarm.GetInfo(), 3);
    EXPECT_EQ(al.Alarm.GetParam(0), -1);
    EXPECT_EQ(al.Alarm.GetParam(3), 77);
    EXPECT_EQ(al.Alarm.GetParam(4), 0);
    EXPECT_EQ(al.Alarm.GetParam1Low16(), 0x0201);
    EXPECT_EQ(al.Alarm.GetParam1High16(), 0x0403);
    EXPECT_EQ(al.Alarm.GetParamByte(1, 3), 0x04);
    EXPECT_EQ(al.Alarm.GetParamByte(2, 1), 0x06);
    EXPECT_EQ(al.Alarm.AlarmTime.GetDay(), 29);
    EXPECT_TRUE(al.Alarm.SecondTime.IsNoTime());
    EXPECT_EQ(al.Alarm.GetSecondCode(), 0x00018002);
    EXPECT_EQ(al.Alarm.GetSecondCode16(), int16_t(0x8002));
    EXPECT_EQ(al.Alarm.Gps.GetLongitude(), -73985000);
    EXPECT_TRUE(al.Alarm.IsAreaById());
    EXPECT_EQ(al.Alarm.GetGuid(), guid);
    EXPECT_EQ(al.Alarm.GetText1(), text1);     // 256 bytes, not run into 388
    EXPECT_EQ(al.Alarm.GetText2(), "second");
    // GetTextAt stops at the given length, at a zero or at the end of the record, whichever comes
    // first. An offset at the end gives an empty text.
    EXPECT_EQ(al.Alarm.GetTextAt(132, 100), std::string(100, 'x'));
    EXPECT_EQ(al.Alarm.GetTextAt(700, 100), std::string(16, 'z'));  // cut at the record end
    EXPECT_EQ(al.Alarm.GetTextAt(716, 10), "");

    _tagGPSAlarmInfo info;
    // The same alarm read without its device IDNO prefix.
    ASSERT_TRUE(_tagGPSAlarmInfo::Read(img.b.data() + 32, 716, &info));
    EXPECT_EQ(info.GetAlarmType(), -12345);
    EXPECT_FALSE(_tagGPSAlarmInfo::Read(img.b.data() + 32, 715, &info));
    EXPECT_FALSE(_GPSVehicleAlarm::Read(img.data(), 747, &al));
}

TEST(GPSRecords, TextSettersKeepFieldsTerminated) {
    _GPSVehicleState st{};
    const std::string longIdno(40, 'A');
    // Setting is stricter than reading: 31 characters are kept so that the last byte stays zero,
    // while a received IDNO may use all 32.
    st.SetDevIDNO(longIdno.c_str());
    EXPECT_EQ(st.GetDevIDNO(), std::string(31, 'A'));
    EXPECT_EQ(st.DevIDNO[31], 0);
    _tagGPSAlarmInfo info{};
    const std::string longText(300, 'b');
    info.SetText1(longText.c_str());
    // Text 1 has 256 bytes, so 255 characters and the terminator fit.
    EXPECT_EQ(info.GetText1(), std::string(255, 'b'));
    EXPECT_EQ(info.SecondCode[0], 0);  // nothing spilled into the next field
}

}  // namespace
