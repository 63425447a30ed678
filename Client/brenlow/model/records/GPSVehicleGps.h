// The short (72-byte) GPS and status record of one device. Header-only and
// free of brenlow dependencies: the base library's GPS tests use it too.
//
// All fields are byte arrays in wire order (little-endian); read and write
// them through the accessors. Copy a received record in with Read(), which
// refuses a buffer shorter than the record.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Client/brenlow/model/records/GPSTime.h"
#include "Client/brenlow/model/records/RecordBytes.h"

// Bit numbers of the four status words, the direction word and the layout
// word (offset 50) that the decoders test by name.
namespace gpsbits {
// Status word 1 (offset 16).
enum : unsigned {
    S1_POSITION_VALID = 0,
    S1_ACC_ON = 1,
    S1_ALARM_326 = 2,
    S1_ALARM_327 = 3,
    S1_EQUIPMENT_A = 5,   // language 63003
    S1_EQUIPMENT_B = 6,   // language 63004
    S1_DISK1_STATE_LO = 8,  // 2 bits
    S1_SIGNAL_LO = 10,      // 3 bits
    S1_STOPPED = 13,
    S1_ALARM_11 = 14,
    S1_GPS_STATE = 15,
    S1_ALARM_11_ALT = 16,
    S1_DETAIL_MARKER = 17,
    S1_STATE_63184 = 18,
    S1_IO_IN1 = 20,         // input n at bit 19+n, n = 1..8
    S1_V1_ALARM_431 = 26,
    S1_V1_ALARM_432 = 27,
    S1_DISK2_PRESENT = 28,
    S1_DISK2_STATE_LO = 29, // 2 bits
    S1_NO_DISK_STATE = 31,
};
// Status word 2 (offset 20).
enum : unsigned {
    S2_VIDEO_LOST = 0,
    S2_VIDEO_MASKING = 1,
    S2_STORAGE_FAULT = 2,
    S2_OTHER_VIDEO_ALARM = 3,   // code 244
    S2_ABNORMAL_DRIVING = 4,    // code 248
    S2_ALARM_245 = 5,
    S2_ALARM_246 = 6,
    S2_ALARM_247 = 7,
    S2_FLOW_STATE_A = 8,        // language 31041
    S2_FLOW_ALARM_A = 9,        // language 31042
    S2_FLOW_STATE_B = 10,       // language 31043
    S2_FLOW_ALARM_B = 11,       // language 31044
    S2_VERSION_LO = 12,         // 2 bits
    S2_RECORDING_MONITORED = 14,
    S2_ALARM_205 = 15,
    S2_ALARM_206 = 16,
    S2_LAST_POSITION = 18,
    S2_V1_STATE = 19,
    S2_EQUIP_RUN = 20,
    S2_EQUIP_ENCRYPTION = 21,
    S2_EQUIP_OIL_CIRCUIT = 22,
    S2_EQUIP_ELECTRIC_CIRCUIT = 23,
    S2_EQUIP_DOOR_LOCK = 24,
    S2_ALARM_300 = 25,
    S2_ALARM_301 = 26,
    S2_ALARM_302 = 27,
    S2_ALARM_303 = 28,
    S2_ALARM_304 = 29,          // 314 when status word 1 bit 17 is set
    S2_ALARM_305 = 30,
    S2_ALARM_306 = 31,
};
// Status word 3 (offset 24).
enum : unsigned {
    S3_VIDEO_LOST_CH1 = 0,      // channels 1-8 at bits 0-7
    S3_RECORDING_CH1 = 8,       // channels 1-8 at bits 8-15
    S3_IO_IN9 = 16,             // input n at bit n+7, n = 9..16
    S3_IO_EXTRA_LO = 24,        // bits 24-27
    S3_V1_ALARM_433 = 16,
    S3_V1_ALARM_712 = 17,
    S3_V1_ALARM_713 = 18,
    S3_V1_ALARM_714 = 19,
    S3_V1_STATE = 20,
    S3_V1_DOOR1 = 21,           // doors 1-5 at bits 21-25
    S3_V1_EQUIPMENT_LO = 26,    // bits 26-29
    S3_ALARM_151 = 30,
    S3_STATE_20049 = 31,
};
// Layout word (offset 50).
enum : unsigned {
    L_SATELLITES_LO = 0,        // 4 bits
    L_ALARM_411 = 4,
    L_ALARM_412 = 5,
    L_ALARM_413 = 6,
    L_STOP_DURATION_FORM = 7,
    L_SENSOR_WORD_FORM = 8,
    L_CONTROL_FORM = 9,
    L_LONG_STANDBY_FORM = 10,
    L_LOAD_VALUE_FORM = 11,
    L_SUBTYPE_LO = 12,          // 4 bits
};
}  // namespace gpsbits

#pragma pack(push, 1)
struct _tagGPSVehicleGps {
    _tagGPSTime Time;         //  0
    uint8_t SpeedFuel[4];     //  4  bits 0-13 speed (0.1 km/h), 14-31 fuel
    uint8_t Mileage[4];       //  8  metres
    uint8_t Direction[4];     // 12  heading, network, recorder speed, form
    uint8_t Status[4][4];     // 16  status words 1 to 4
    uint8_t Sensor[8];        // 32  sensor block
    uint8_t Longitude[4];     // 40  int32, millionths of a degree, east +
    uint8_t Latitude[4];      // 44  int32, millionths of a degree, north +
    uint8_t Height[2];        // 48  int16, metres
    uint8_t Layout[2];        // 50  satellites and layout word
    uint8_t State[4];         // 52  state block
    uint8_t SubBlock[16];     // 56  sub-type block

    static constexpr size_t kSize = 72;

    // Copies a record out of a received buffer; false (out untouched) when
    // the buffer is null or shorter than the record.
    static bool Read(const void* data, size_t len, _tagGPSVehicleGps* out) {
        if (!data || !out || len < kSize) return false;
        std::memcpy(out, data, kSize);
        return true;
    }
    const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(this); }
    uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(this); }

    // --- speed, fuel, mileage --------------------------------------------
    uint32_t GetSpeedFuelWord() const { return rec::LoadLe32(SpeedFuel); }
    void SetSpeedFuelWord(uint32_t w) { rec::StoreLe32(SpeedFuel, w); }
    // GPS speed in 0.1 km/h.
    uint32_t GetSpeed() const { return rec::Bits(GetSpeedFuelWord(), 0, 14); }
    // 18-bit fuel value.
    uint32_t GetFuel() const { return rec::Bits(GetSpeedFuelWord(), 14, 18); }
    void SetSpeed(uint32_t v) { SetSpeedFuelWord(rec::WithBits(GetSpeedFuelWord(), 0, 14, v)); }
    void SetFuel(uint32_t v) { SetSpeedFuelWord(rec::WithBits(GetSpeedFuelWord(), 14, 18, v)); }
    uint32_t GetMileage() const { return rec::LoadLe32(Mileage); }
    void SetMileage(uint32_t v) { rec::StoreLe32(Mileage, v); }

    // --- direction word --------------------------------------------------
    uint32_t GetDirectionWord() const { return rec::LoadLe32(Direction); }
    void SetDirectionWord(uint32_t w) { rec::StoreLe32(Direction, w); }
    uint32_t GetHeading() const { return rec::Bits(GetDirectionWord(), 0, 9); }
    uint32_t GetNetworkType() const { return rec::Bits(GetDirectionWord(), 12, 4); }
    // Recorder (tachograph) speed in 0.1 km/h.
    uint32_t GetRecorderSpeed() const { return rec::Bits(GetDirectionWord(), 16, 14); }
    uint32_t GetRecordForm() const { return rec::Bits(GetDirectionWord(), 30, 2); }
    // Only binary 10 marks the long (144-byte) form.
    bool IsLongForm() const { return GetRecordForm() == 2; }
    void SetHeading(uint32_t v) { SetDirectionWord(rec::WithBits(GetDirectionWord(), 0, 9, v)); }
    void SetNetworkType(uint32_t v) { SetDirectionWord(rec::WithBits(GetDirectionWord(), 12, 4, v)); }
    void SetRecorderSpeed(uint32_t v) { SetDirectionWord(rec::WithBits(GetDirectionWord(), 16, 14, v)); }
    void SetRecordForm(uint32_t v) { SetDirectionWord(rec::WithBits(GetDirectionWord(), 30, 2, v)); }

    // --- status words ----------------------------------------------------
    // n = 1..4; 0 for any other n.
    uint32_t GetStatusWord(int n) const {
        return (n >= 1 && n <= 4) ? rec::LoadLe32(Status[n - 1]) : 0u;
    }
    void SetStatusWord(int n, uint32_t w) {
        if (n >= 1 && n <= 4) rec::StoreLe32(Status[n - 1], w);
    }
    uint32_t GetStatus1() const { return GetStatusWord(1); }
    uint32_t GetStatus2() const { return GetStatusWord(2); }
    uint32_t GetStatus3() const { return GetStatusWord(3); }
    uint32_t GetStatus4() const { return GetStatusWord(4); }
    void SetStatus1(uint32_t w) { SetStatusWord(1, w); }
    void SetStatus2(uint32_t w) { SetStatusWord(2, w); }
    void SetStatus3(uint32_t w) { SetStatusWord(3, w); }
    void SetStatus4(uint32_t w) { SetStatusWord(4, w); }
    bool StatusBit(int word, unsigned bit) const { return bit < 32 && rec::Bit(GetStatusWord(word), bit); }

    bool IsPositionValid() const { return rec::Bit(GetStatus1(), gpsbits::S1_POSITION_VALID); }
    bool IsAccOn() const { return rec::Bit(GetStatus1(), gpsbits::S1_ACC_ON); }
    bool IsStopped() const { return rec::Bit(GetStatus1(), gpsbits::S1_STOPPED); }
    uint32_t GetDisk1State() const { return rec::Bits(GetStatus1(), gpsbits::S1_DISK1_STATE_LO, 2); }
    uint32_t GetDisk2State() const { return rec::Bits(GetStatus1(), gpsbits::S1_DISK2_STATE_LO, 2); }
    bool HasDisk2() const { return rec::Bit(GetStatus1(), gpsbits::S1_DISK2_PRESENT); }
    // Bit 31 set, or the whole word 0: the record carries no disk state.
    bool HasNoDiskState() const {
        const uint32_t w = GetStatus1();
        return w == 0 || rec::Bit(w, gpsbits::S1_NO_DISK_STATE);
    }
    // 3G signal level 0..7.
    uint32_t GetSignalLevel() const { return rec::Bits(GetStatus1(), gpsbits::S1_SIGNAL_LO, 3); }
    // IO input n = 1..16 (1-8 in status word 1, 9-16 in status word 3).
    bool IsIoInput(int n) const {
        if (n >= 1 && n <= 8) return rec::Bit(GetStatus1(), static_cast<unsigned>(19 + n));
        if (n >= 9 && n <= 16) return rec::Bit(GetStatus3(), static_cast<unsigned>(n + 7));
        return false;
    }
    uint32_t GetRecordVersion() const { return rec::Bits(GetStatus2(), gpsbits::S2_VERSION_LO, 2); }
    // Version-1 record: status word 2 masked with 0x3000 equals 0x1000.
    bool IsVersion1() const { return (GetStatus2() & 0x3000u) == 0x1000u; }
    bool IsLastPosition() const { return rec::Bit(GetStatus2(), gpsbits::S2_LAST_POSITION); }
    bool IsRecordingMonitored() const { return rec::Bit(GetStatus2(), gpsbits::S2_RECORDING_MONITORED); }
    // Channel n = 1..8 of status word 3.
    bool IsChannelVideoLost(int n) const {
        return n >= 1 && n <= 8 && rec::Bit(GetStatus3(), static_cast<unsigned>(n - 1));
    }
    bool IsChannelRecording(int n) const {
        return n >= 1 && n <= 8 && rec::Bit(GetStatus3(), static_cast<unsigned>(n + 7));
    }
    uint32_t GetIoExtraBits() const { return rec::Bits(GetStatus3(), gpsbits::S3_IO_EXTRA_LO, 4); }
    // Version-1 door n = 1..5 open.
    bool IsV1DoorOpen(int n) const {
        return n >= 1 && n <= 5 && rec::Bit(GetStatus3(), static_cast<unsigned>(20 + n));
    }
    uint32_t GetV1EquipmentBits() const { return rec::Bits(GetStatus3(), gpsbits::S3_V1_EQUIPMENT_LO, 4); }

    // --- sensor block (32-39) --------------------------------------------
    // Temperature of sensor n = 1..4, tenths of a degree; 0 for other n.
    int16_t GetTemperature(int n) const {
        return (n >= 1 && n <= 4) ? rec::LoadLeI16(Sensor + 2 * (n - 1)) : int16_t(0);
    }
    void SetTemperature(int n, int16_t v) {
        if (n >= 1 && n <= 4) rec::StoreLe16(Sensor + 2 * (n - 1), static_cast<uint16_t>(v));
    }
    // Bus status word at 38 (when setting 1112 is on).
    uint16_t GetBusStatusWord() const { return rec::LoadLe16(Sensor + 6); }
    uint32_t GetBusLoadState() const { return rec::Bits(GetBusStatusWord(), 0, 2); }
    bool IsBusDoorOpen(int n) const {
        return n >= 1 && n <= 5 && rec::Bit(GetBusStatusWord(), static_cast<unsigned>(1 + n));
    }
    // Sensor word at 36 (layout bit 8): low half at 36, high half at 38.
    uint32_t GetSensorWord() const { return rec::LoadLe32(Sensor + 4); }
    void SetSensorWord(uint32_t w) { rec::StoreLe32(Sensor + 4, w); }
    uint32_t GetSensorWordValue() const { return rec::Bits(GetSensorWord(), 0, 18); }
    bool IsSensorWordAlarm333() const { return rec::Bit(GetSensorWord(), 18); }
    bool IsSensorWordAlarm332() const { return rec::Bit(GetSensorWord(), 19); }
    bool IsSensorWordFlagA() const { return rec::Bit(GetSensorWord(), 20); }
    bool IsSensorWordFlagB() const { return rec::Bit(GetSensorWord(), 21); }
    uint32_t GetSensorWordPercent() const { return rec::Bits(GetSensorWord(), 22, 7); }
    // Long-standby form (layout bit 10).
    uint8_t GetBatteryLevel() const { return Sensor[0]; }
    uint8_t GetReportMode() const { return Sensor[1]; }
    uint16_t GetMcc() const { return rec::LoadLe16(Sensor + 2); }
    uint16_t GetLac() const { return rec::LoadLe16(Sensor + 4); }
    uint16_t GetCellId() const { return rec::LoadLe16(Sensor + 6); }

    // --- position --------------------------------------------------------
    int32_t GetLongitude() const { return rec::LoadLeI32(Longitude); }
    int32_t GetLatitude() const { return rec::LoadLeI32(Latitude); }
    void SetLongitude(int32_t v) { rec::StoreLe32(Longitude, static_cast<uint32_t>(v)); }
    void SetLatitude(int32_t v) { rec::StoreLe32(Latitude, static_cast<uint32_t>(v)); }
    int16_t GetHeight() const { return rec::LoadLeI16(Height); }
    void SetHeight(int16_t v) { rec::StoreLe16(Height, static_cast<uint16_t>(v)); }

    // --- layout word (50) ------------------------------------------------
    uint16_t GetLayoutWord() const { return rec::LoadLe16(Layout); }
    void SetLayoutWord(uint16_t w) { rec::StoreLe16(Layout, w); }
    bool LayoutBit(unsigned bit) const { return bit < 16 && rec::Bit(GetLayoutWord(), bit); }
    uint32_t GetSatellites() const { return rec::Bits(GetLayoutWord(), 0, 4); }
    bool IsStopDurationForm() const { return LayoutBit(gpsbits::L_STOP_DURATION_FORM); }
    bool IsSensorWordForm() const { return LayoutBit(gpsbits::L_SENSOR_WORD_FORM); }
    bool IsControlForm() const { return LayoutBit(gpsbits::L_CONTROL_FORM); }
    bool IsLongStandbyForm() const { return LayoutBit(gpsbits::L_LONG_STANDBY_FORM); }
    bool IsLoadValueForm() const { return LayoutBit(gpsbits::L_LOAD_VALUE_FORM); }
    // Alarms 411, 412, 413 (bits 4-6) count only with bit 7 set.
    bool IsLayoutAlarm(int code) const {
        if (code < 411 || code > 413 || !IsStopDurationForm()) return false;
        return LayoutBit(static_cast<unsigned>(4 + code - 411));
    }
    uint32_t GetSubType() const { return rec::Bits(GetLayoutWord(), gpsbits::L_SUBTYPE_LO, 4); }

    // --- state block (52-55) ---------------------------------------------
    uint32_t GetStateWord() const { return rec::LoadLe32(State); }
    void SetStateWord(uint32_t w) { rec::StoreLe32(State, w); }
    // Default form: stop duration in seconds (also the active-safety bits).
    uint32_t GetStopDuration() const { return GetStateWord(); }
    // Control form (layout bit 9).
    uint16_t GetControlWord() const { return rec::LoadLe16(State); }
    bool IsControlOn() const { return rec::Bit(GetControlWord(), 0); }
    uint32_t GetControlType() const { return rec::Bits(GetControlWord(), 1, 3); }
    uint32_t GetControlReasons() const { return rec::Bits(rec::LoadLe16(State + 2), 0, 11); }
    // Load-value form (layout bit 11).
    bool IsLoadAlarm198() const { return rec::Bit(rec::LoadLe16(State), 0); }
    bool IsLoadAlarm199() const { return rec::Bit(rec::LoadLe16(State), 1); }
    // Load value in tenths.
    uint16_t GetLoadValue() const { return rec::LoadLe16(State + 2); }

    // --- sub-type block (56-71), offsets below are of the record ---------
    uint8_t SubU8(size_t offset) const { return (offset >= 56 && offset < 72) ? SubBlock[offset - 56] : 0; }
    uint16_t SubU16(size_t offset) const {
        return (offset >= 56 && offset + 2 <= 72) ? rec::LoadLe16(SubBlock + (offset - 56)) : 0;
    }
    uint32_t SubU32(size_t offset) const {
        return (offset >= 56 && offset + 4 <= 72) ? rec::LoadLe32(SubBlock + (offset - 56)) : 0;
    }
    // Sub-types 0 and 2.
    uint8_t GetPassengerCount() const { return SubU8(67); }
    // Sub-type 1.
    uint32_t GetVideoLostMask1() const { return SubU32(56); }
    uint32_t GetVideoMaskingMask1() const { return SubU32(60); }
    int16_t GetStorageFault1() const { return static_cast<int16_t>(SubU16(64)); }
    int16_t GetAbnormalDriveType1() const { return static_cast<int16_t>(SubU16(66)); }
    uint8_t GetAbnormalDriveValue1() const { return SubU8(68); }
    // Sub-type 2.
    uint16_t GetDisk34Word() const { return SubU16(56); }
    uint32_t GetDisk3State() const { return rec::Bits(GetDisk34Word(), 0, 3); }
    uint32_t GetDisk3Type() const { return rec::Bits(GetDisk34Word(), 3, 3); }
    uint32_t GetDisk4State() const { return rec::Bits(GetDisk34Word(), 6, 3); }
    uint32_t GetDisk4Type() const { return rec::Bits(GetDisk34Word(), 9, 3); }
    int16_t GetTemperature5() const { return static_cast<int16_t>(SubU16(68)); }
    int16_t GetTemperature6() const { return static_cast<int16_t>(SubU16(70)); }
    // Sub-type 3.
    uint16_t GetVideoLostMask3() const { return SubU16(56); }
    uint8_t GetAdasEventSpeed() const { return SubU8(58); }
    uint32_t GetAdasEventDuration() const { return rec::Bits(SubU8(59), 0, 7); }
    bool GetLaneEventSecondState() const { return rec::Bit(SubU8(59), 7); }
    uint16_t GetVideoMaskingMask3() const { return SubU16(60); }
    uint8_t GetAdasEventValue() const { return SubU8(62); }
    uint16_t GetStorageFault3() const { return SubU16(64); }
    uint16_t GetAdasAlarmWord() const { return SubU16(66); }
    uint32_t GetAdasLevel1Bits() const { return rec::Bits(GetAdasAlarmWord(), 0, 7); }
    uint32_t GetAdasLevel2Bits() const { return rec::Bits(GetAdasAlarmWord(), 7, 7); }
    uint32_t GetAdasState() const { return rec::Bits(GetAdasAlarmWord(), 14, 2); }
    uint16_t GetDsmAlarmWord() const { return SubU16(68); }
    uint32_t GetDsmLevel1Bits() const { return rec::Bits(GetDsmAlarmWord(), 0, 5); }
    uint32_t GetDsmLevel2Bits() const { return rec::Bits(GetDsmAlarmWord(), 5, 5); }
    bool IsDsmAlarm637() const { return rec::Bit(GetDsmAlarmWord(), 10); }
    uint32_t GetDsmValue() const { return rec::Bits(GetDsmAlarmWord(), 11, 4); }
    bool IsSubAlarm641() const { return rec::Bit(SubU8(70), 0); }
    bool IsSubAlarm642() const { return rec::Bit(SubU8(70), 1); }
    // Alarms 633, 634, 635: bits 0-2 of byte 71.
    bool IsSubAlarm63x(int code) const {
        return code >= 633 && code <= 635 && rec::Bit(SubU8(71), static_cast<unsigned>(code - 633));
    }
};
#pragma pack(pop)

static_assert(sizeof(_tagGPSVehicleGps) == 72, "_tagGPSVehicleGps is 72 bytes");
static_assert(alignof(_tagGPSVehicleGps) == 1, "_tagGPSVehicleGps is byte-aligned");
static_assert(offsetof(_tagGPSVehicleGps, Time) == 0, "time at 0");
static_assert(offsetof(_tagGPSVehicleGps, SpeedFuel) == 4, "speed at 4");
static_assert(offsetof(_tagGPSVehicleGps, Mileage) == 8, "mileage at 8");
static_assert(offsetof(_tagGPSVehicleGps, Direction) == 12, "direction at 12");
static_assert(offsetof(_tagGPSVehicleGps, Status) == 16, "status words at 16");
static_assert(offsetof(_tagGPSVehicleGps, Sensor) == 32, "sensor block at 32");
static_assert(offsetof(_tagGPSVehicleGps, Longitude) == 40, "longitude at 40");
static_assert(offsetof(_tagGPSVehicleGps, Latitude) == 44, "latitude at 44");
static_assert(offsetof(_tagGPSVehicleGps, Height) == 48, "height at 48");
static_assert(offsetof(_tagGPSVehicleGps, Layout) == 50, "layout word at 50");
static_assert(offsetof(_tagGPSVehicleGps, State) == 52, "state block at 52");
static_assert(offsetof(_tagGPSVehicleGps, SubBlock) == 56, "sub-type block at 56");

// Copied with their byte length.
static_assert(std::is_trivially_copyable_v<_tagGPSTime>, "_tagGPSTime is plain data");
static_assert(std::is_trivially_copyable_v<_tagGPSVehicleGps>, "_tagGPSVehicleGps is plain data");
