// A GPS record builder for decoding tests: a 176-byte device-state image (a
// 32-byte IDNO, then the record) written field by field at offsets of its
// own, never through the record accessors, so a misread offset cannot pass
// on both sides. Offsets below are of the record (the state adds 32).
#pragma once
#include <cstdint>
#include <cstring>
#include <string>

#include "Client/brenlow/model/records/GPSRecords.h"
#include "tests/Client/brenlow/model/records/RecordImage.h"

// Setters return the builder so calls can be chained, and they write straight into one image.
// Several share bytes, since the record reuses blocks for different layouts; the later call wins.
// Setting a value does not set the form, layout or sub-type bits that tell a decoder how to read
// it, so a test sets those itself.
class GpsRecordBuilder {
public:
    static constexpr size_t kIdno = 32;

    // 176 bytes are the 32-byte IDNO plus the 144-byte long record; the short form uses the first
    // 104.
    GpsRecordBuilder() : m_img(176) {}

    // --- header fields -------------------------------------------------
    GpsRecordBuilder& Idno(const std::string& s) { m_img.text(0, s.substr(0, 31)); return *this; }
    // Parts are not masked, so they must be in range, with years 2000 to 2063. A month of 16 would
    // spill over and read as day 1.
    static uint32_t TimeWord(int y, int mo, int d, int h, int mi, int s) {
        return uint32_t(y - 2000) | uint32_t(mo) << 6 | uint32_t(d) << 10 | uint32_t(h) << 15 | uint32_t(mi) << 20 |
               uint32_t(s) << 26;
    }
    GpsRecordBuilder& Time(int y, int mo, int d, int h, int mi, int s) { return U32(0, TimeWord(y, mo, d, h, mi, s)); }
    // Takes the word unchanged, for times such as 0 or fields out of range.
    GpsRecordBuilder& TimeRaw(uint32_t w) { return U32(0, w); }
    // 0.1 km/h in bits 0-13, fuel in bits 14-31.
    GpsRecordBuilder& Speed(uint32_t tenths) { return Field(4, 0, 14, tenths); }
    // Shares its word with the speed. Field keeps the other bits, so the two may be set in either
    // order.
    GpsRecordBuilder& Fuel(uint32_t v) { return Field(4, 14, 18, v); }
    GpsRecordBuilder& Mileage(uint32_t metres) { return U32(8, metres); }
    GpsRecordBuilder& Heading(uint32_t deg) { return Field(12, 0, 9, deg); }
    GpsRecordBuilder& Network(uint32_t type) { return Field(12, 12, 4, type); }
    GpsRecordBuilder& RecorderSpeed(uint32_t tenths) { return Field(12, 16, 14, tenths); }
    // Top two bits of the direction word: 2 long, anything else short.
    GpsRecordBuilder& Form(uint32_t bits) { return Field(12, 30, 2, bits); }

    // --- status words 1 to 4, bits by number ---------------------------
    GpsRecordBuilder& StatusBit(int word, unsigned bit, bool on = true) {
        // Words 1 to 4 start at offsets 16, 20, 24 and 28, so word 2 gives 16 + 4 * 1 = 20.
        return Field(16 + 4 * size_t(word - 1), bit, 1, on ? 1 : 0);
    }
    // Replaces the whole word, so bits set earlier with StatusBit are lost; call this one first.
    GpsRecordBuilder& StatusWord(int word, uint32_t w) { return U32(16 + 4 * size_t(word - 1), w); }

    // --- sensor block (32-39) in its four layouts ----------------------
    // Sensor n = 1..4, tenths of a degree.
    GpsRecordBuilder& Temperature(int n, int16_t tenths) { return U16(32 + 2 * size_t(n - 1), uint16_t(tenths)); }
    // Covers the same bytes as temperature 4.
    GpsRecordBuilder& BusStatusWord(uint16_t w) { return U16(38, w); }
    // Covers the bytes of temperatures 3 and 4, and so the bus status word too.
    GpsRecordBuilder& SensorWord(uint32_t w) { return U32(36, w); }
    // Fills the whole sensor block, replacing whatever the other three layouts wrote there.
    GpsRecordBuilder& LongStandby(uint8_t battery, uint8_t mode, uint16_t mcc, uint16_t lac, uint16_t cell) {
        U8(32, battery);
        U8(33, mode);
        U16(34, mcc);
        U16(36, lac);
        return U16(38, cell);
    }

    // --- position ------------------------------------------------------
    GpsRecordBuilder& Position(int32_t lng, int32_t lat) { U32(40, uint32_t(lng)); return U32(44, uint32_t(lat)); }
    GpsRecordBuilder& Height(int16_t m) { return U16(48, uint16_t(m)); }
    GpsRecordBuilder& Satellites(uint32_t n) { return Field(50, 0, 4, n); }
    // Layout bits 4 to 11 of the word at 50.
    GpsRecordBuilder& LayoutBit(unsigned bit, bool on = true) { return Field(50, bit, 1, on ? 1 : 0); }
    // Tells which layout the block at 56 has. The setters for that block leave it alone.
    GpsRecordBuilder& SubType(uint32_t t) { return Field(50, 12, 4, t); }

    // --- state block (52-55) in its three layouts ----------------------
    GpsRecordBuilder& StopDuration(uint32_t seconds) { return U32(52, seconds); }
    GpsRecordBuilder& Control(bool on, uint32_t type, uint16_t reasons) {
        // The flag is bit 0 and the type takes bits 1 to 3: on with type 3 gives 1 + 6 = 7.
        U16(52, uint16_t((on ? 1 : 0) | (type & 7) << 1));
        return U16(54, reasons);
    }
    GpsRecordBuilder& LoadValue(bool alarm198, bool alarm199, uint16_t tenths) {
        U16(52, uint16_t((alarm198 ? 1 : 0) | (alarm199 ? 2 : 0)));
        return U16(54, tenths);
    }

    // --- sub-type block (56-71) ----------------------------------------
    GpsRecordBuilder& Passengers(uint8_t n) { return U8(67, n); }
    // Sub-type 1.
    GpsRecordBuilder& VideoAlarms1(uint32_t lost, uint32_t masking, uint16_t storage, uint16_t driveType,
                                   uint8_t driveValue) {
        U32(56, lost);
        U32(60, masking);
        U16(64, storage);
        U16(66, driveType);
        return U8(68, driveValue);
    }
    // Sub-type 2.
    GpsRecordBuilder& Disks34(uint16_t w) { return U16(56, w); }
    // These four bytes also hold the DSM word and bytes 70 and 71 of sub-type 3, so a record can
    // carry just one of the two sets.
    GpsRecordBuilder& Temperature56(int16_t t5, int16_t t6) { U16(68, uint16_t(t5)); return U16(70, uint16_t(t6)); }
    // Sub-type 3.
    GpsRecordBuilder& VideoLost3(uint16_t mask) { return U16(56, mask); }
    GpsRecordBuilder& AdasEvent(uint8_t speed, uint8_t duration, bool laneSecond, uint8_t value) {
        U8(58, speed);
        // The duration keeps 7 bits because bit 7 holds the lane flag: 5 with the flag set is
        // stored as 0x85.
        U8(59, uint8_t((duration & 0x7F) | (laneSecond ? 0x80 : 0)));
        // Bytes 60 and 61 are skipped, as they belong to VideoMasking3.
        return U8(62, value);
    }
    GpsRecordBuilder& VideoMasking3(uint16_t mask) { return U16(60, mask); }
    GpsRecordBuilder& Storage3(uint16_t bits) { return U16(64, bits); }
    GpsRecordBuilder& AdasWord(uint16_t w) { return U16(66, w); }
    GpsRecordBuilder& DsmWord(uint16_t w) { return U16(68, w); }
    GpsRecordBuilder& Byte70(uint8_t v) { return U8(70, v); }
    GpsRecordBuilder& Byte71(uint8_t v) { return U8(71, v); }

    // --- long extension (72-143) ---------------------------------------
    GpsRecordBuilder& RecvTime(int y, int mo, int d, int h, int mi, int s) { return U32(72, TimeWord(y, mo, d, h, mi, s)); }
    // Sets only the mask bit; the extension's value setters do not touch it, so a value can be
    // tested with its bit off.
    GpsRecordBuilder& ExtMaskBit(unsigned bit, bool on = true) { return Field(76, bit, 1, on ? 1 : 0); }
    GpsRecordBuilder& ValueA(int16_t v) { return U16(80, uint16_t(v)); }
    GpsRecordBuilder& TwoFlags(uint8_t v) { return U8(82, v); }
    GpsRecordBuilder& Flags15(uint32_t v) { return U32(84, v); }
    GpsRecordBuilder& Ad(uint16_t ad0, uint16_t ad1) { U16(88, ad0); return U16(90, ad1); }
    GpsRecordBuilder& Adas(uint16_t l1, uint16_t l2) { U16(92, l1); return U16(94, l2); }
    GpsRecordBuilder& Dsm(uint16_t l1, uint16_t l2) { U16(96, l1); return U16(98, l2); }
    GpsRecordBuilder& SafetyBytes(uint8_t b100, uint8_t b101, uint8_t b105) {
        U8(100, b100);
        U8(101, b101);
        return U8(105, b105);
    }
    GpsRecordBuilder& ExtSpeed(uint16_t kmh) { return U16(102, kmh); }
    GpsRecordBuilder& Road(uint8_t type, uint8_t limit) { U8(107, type); return U8(108, limit); }
    // Word form: tyre i = 0..13, big-endian.
    GpsRecordBuilder& TyreWord(int i, uint16_t v) {
        // Written byte by byte because U16 stores the low byte first, as the rest of the record
        // needs. Fourteen words fill bytes 110 to 137, the same 28 that TyreByte uses.
        U8(110 + 2 * size_t(i), uint8_t(v >> 8));
        return U8(111 + 2 * size_t(i), uint8_t(v & 0xFF));
    }
    // Byte form: tyre i = 0..27.
    GpsRecordBuilder& TyreByte(int i, uint8_t v) { return U8(110 + size_t(i), v); }
    GpsRecordBuilder& DriverId(int32_t id) { return U32(140, uint32_t(id)); }

    // --- results -------------------------------------------------------
    // The record bytes: 72 of the short form, 144 of the long.
    std::string ShortBytes() const { return std::string(reinterpret_cast<const char*>(m_img.b.data()) + kIdno, 72); }
    // The explicit length keeps zero bytes, which would otherwise end the string early.
    std::string LongBytes() const { return std::string(reinterpret_cast<const char*>(m_img.b.data()) + kIdno, 144); }
    // Copies the short record whatever the form bits say; only State looks at them.
    _tagGPSVehicleGps Short() const {
        _tagGPSVehicleGps g;
        std::memcpy(static_cast<void*>(&g), m_img.b.data() + kIdno, sizeof g);
        return g;
    }
    _tagGPSVehicleLongGps Long() const {
        _tagGPSVehicleLongGps g;
        std::memcpy(static_cast<void*>(&g), m_img.b.data() + kIdno, sizeof g);
        return g;
    }
    // The state as received: 104 bytes unless the form bits say long.
    _GPSVehicleState State() const {
        _GPSVehicleState st;
        std::memset(static_cast<void*>(&st), 0, sizeof st);
        // Byte 15 is the top byte of the direction word, so its upper two bits are the form:
        // Form(2) makes it 0x80 or more but below 0xC0, which shifts down to 2. Any other form
        // copies 32 + 72 = 104 bytes and leaves the rest of the state zero.
        const size_t n = (m_img.b[kIdno + 15] >> 6) == 2 ? 176 : 104;
        std::memcpy(static_cast<void*>(&st), m_img.b.data(), n);
        return st;
    }
    const std::vector<uint8_t>& Image176() const { return m_img.b; }

private:
    GpsRecordBuilder& U8(size_t off, uint8_t v) { m_img.u8(kIdno + off, v); return *this; }
    GpsRecordBuilder& U16(size_t off, uint16_t v) { m_img.u16(kIdno + off, v); return *this; }
    GpsRecordBuilder& U32(size_t off, uint32_t v) { m_img.u32(kIdno + off, v); return *this; }
    uint32_t Load(size_t off, size_t width) const {
        uint32_t w = 0;
        // Builds the value from bytes, lowest first, so it does not depend on the host's byte
        // order; at() throws if an offset leaves the image.
        for (size_t i = 0; i < width; ++i) w |= uint32_t(m_img.b.at(kIdno + off + i)) << (8 * i);
        return w;
    }
    // Sets `count` bits from `lo` of the little-endian word at `off` (a
    // 16-bit word for offset 50, 32 bits elsewhere).
    GpsRecordBuilder& Field(size_t off, unsigned lo, unsigned count, uint32_t v) {
        const size_t width = off == 50 ? 2 : 4;
        // A shift by 32 is undefined for a 32-bit value, so a full-width field gets its mask
        // directly.
        const uint32_t mask = (count >= 32 ? 0xFFFFFFFFu : ((1u << count) - 1u)) << lo;
        // Clears the field before setting it, so a repeated call replaces the old value, and cuts
        // bits that don't fit. Speed 605 and then fuel 3 gives 605 + 3 * 16384 = 49757.
        const uint32_t w = (Load(off, width) & ~mask) | ((v << lo) & mask);
        for (size_t i = 0; i < width; ++i) m_img.u8(kIdno + off + i, uint8_t((w >> (8 * i)) & 0xFF));
        return *this;
    }

    Image m_img;
};
