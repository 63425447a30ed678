// The long GPS record, the device state and the alarm records. Header-only
// and free of brenlow dependencies, like the short record.
//
// Received buffers are copied in through the Read() functions, which check
// the length against the form the record's own bits claim; nothing here casts
// an outside buffer to a struct.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <string>
#include <vector>

#include "Client/brenlow/model/records/GPSVehicleGps.h"

#pragma pack(push, 1)

// The 72-byte record (record-form bits at binary 10) and a 72-byte extension.
struct _tagGPSVehicleLongGps {
    _tagGPSVehicleGps Gps;    //   0
    _tagGPSTime RecvTime;     //  72  time the server received the record
    uint8_t ExtMask[4];       //  76  which extension fields are present
    uint8_t ValueA[2];        //  80  int16 (language 62058), mask bit 0
    uint8_t TwoFlags;         //  82  bits 0-1, mask bit 1
    uint8_t Reserved83;       //  83
    uint8_t Flags15[4];       //  84  bits 0-14, mask bit 2
    uint8_t Ad0[2];           //  88  mask bit 3
    uint8_t Ad1[2];           //  90  mask bit 3
    uint8_t AdasLevel1[2];    //  92  mask bit 5
    uint8_t AdasLevel2[2];    //  94  mask bit 5
    uint8_t DsmLevel1[2];     //  96  mask bit 6
    uint8_t DsmLevel2[2];     //  98  mask bit 6
    uint8_t SafetyByte1;      // 100  bits 0-2 (mask 7), bit 3 (mask 10)
    uint8_t SafetyByte2;      // 101  bits 0-6 (mask 8), bit 7 (mask 10)
    uint8_t ExtSpeed[2];      // 102  km/h, mask bit 11
    uint8_t Reserved104;      // 104
    uint8_t SafetyByte3;      // 105  bit 3 alarm 637; bits 4-7 (mask 9)
    uint8_t Reserved106;      // 106
    uint8_t RoadType;         // 107  mask bit 12
    uint8_t RoadSpeedLimit;   // 108  km/h, mask bit 12
    uint8_t Reserved109;      // 109
    uint8_t Tyre[28];         // 110  mask bit 4
    uint8_t Reserved138[2];   // 138
    uint8_t DriverId[4];      // 140  int32; 0 when none

    static constexpr size_t kSize = 144;

    // Extension mask bits.
    enum : unsigned {
        EXT_VALUE_A = 0,
        EXT_TWO_FLAGS = 1,
        EXT_FLAGS15 = 2,
        EXT_AD = 3,
        EXT_TYRE = 4,
        EXT_ADAS = 5,
        EXT_DSM = 6,
        EXT_SAFETY1 = 7,
        EXT_SAFETY2 = 8,
        EXT_SAFETY3 = 9,
        EXT_SAFETY_HIGH_BITS = 10,
        EXT_SPEED = 11,
        EXT_ROAD = 12,
    };
    static constexpr int kTyreWords = 14;
    static constexpr int kTyreBytes = 28;

    // Copies a long record; refused (false) when the buffer is shorter than
    // 144 bytes or its record-form bits do not mark the long form.
    static bool Read(const void* data, size_t len, _tagGPSVehicleLongGps* out) {
        if (!data || !out || len < kSize) return false;
        _tagGPSVehicleGps head;
        if (!_tagGPSVehicleGps::Read(data, len, &head) || !head.IsLongForm()) return false;
        std::memcpy(out, data, kSize);
        return true;
    }
    const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(this); }
    uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(this); }
    bool IsLongForm() const { return Gps.IsLongForm(); }

    uint32_t GetExtMask() const { return rec::LoadLe32(ExtMask); }
    void SetExtMask(uint32_t v) { rec::StoreLe32(ExtMask, v); }
    bool HasExt(unsigned bit) const { return bit < 32 && rec::Bit(GetExtMask(), bit); }

    int16_t GetValueA() const { return rec::LoadLeI16(ValueA); }
    uint32_t GetTwoFlags() const { return rec::Bits(TwoFlags, 0, 2); }
    uint32_t GetFlags15() const { return rec::Bits(rec::LoadLe32(Flags15), 0, 15); }
    uint16_t GetAd0() const { return rec::LoadLe16(Ad0); }
    uint16_t GetAd1() const { return rec::LoadLe16(Ad1); }
    uint16_t GetAdasLevel1() const { return rec::LoadLe16(AdasLevel1); }
    uint16_t GetAdasLevel2() const { return rec::LoadLe16(AdasLevel2); }
    uint16_t GetDsmLevel1() const { return rec::LoadLe16(DsmLevel1); }
    uint16_t GetDsmLevel2() const { return rec::LoadLe16(DsmLevel2); }
    uint32_t GetSafety1Low() const { return rec::Bits(SafetyByte1, 0, 3); }
    bool GetSafety1Bit3() const { return rec::Bit(SafetyByte1, 3); }
    uint32_t GetSafety2Low() const { return rec::Bits(SafetyByte2, 0, 7); }
    bool GetSafety2Bit7() const { return rec::Bit(SafetyByte2, 7); }
    uint16_t GetExtSpeed() const { return rec::LoadLe16(ExtSpeed); }
    bool IsSafety3Alarm637() const { return rec::Bit(SafetyByte3, 3); }
    uint32_t GetSafety3Bits45() const { return rec::Bits(SafetyByte3, 4, 2); }
    uint32_t GetSafety3Bits67() const { return rec::Bits(SafetyByte3, 6, 2); }
    uint8_t GetRoadType() const { return RoadType; }
    uint8_t GetRoadSpeedLimit() const { return RoadSpeedLimit; }
    // Tyre pressure i = 0..13 in the word form (big-endian); 0xFFFF = none.
    uint16_t GetTyreWord(int i) const {
        return (i >= 0 && i < kTyreWords) ? rec::LoadBe16(Tyre + 2 * i) : uint16_t(0xFFFF);
    }
    // Tyre value i = 0..27 in the byte form; 0xFF = none.
    uint8_t GetTyreByte(int i) const { return (i >= 0 && i < kTyreBytes) ? Tyre[i] : uint8_t(0xFF); }
    int32_t GetDriverId() const { return rec::LoadLeI32(DriverId); }
    void SetDriverId(int32_t v) { rec::StoreLe32(DriverId, static_cast<uint32_t>(v)); }
};

// The handles return the stored record under this name; a reader tells the
// short form from the long one by the record-form bits at offset 12.
typedef _tagGPSVehicleLongGps _tagGPSVehicleGpsNew;

// Device state: a 32-byte IDNO followed by the short (104 bytes in all) or
// the long record (176). This struct holds either; after a short form the
// extension is zero.
struct _GPSVehicleState {
    char DevIDNO[32];            //  0  zero-terminated, at most 31 characters
    _tagGPSVehicleLongGps Gps;   // 32

    static constexpr size_t kIdnoSize = 32;
    static constexpr size_t kShortSize = 104;
    static constexpr size_t kLongSize = 176;

    // Size the state at `data` claims by the record-form bits of the word at
    // offset 44: 176 or 104; 0 when not even that word is there.
    static size_t ClaimedSize(const void* data, size_t len) {
        if (!data || len < 48) return 0;
        const uint32_t dir = rec::LoadLe32(static_cast<const uint8_t*>(data) + 44);
        return rec::Bits(dir, 30, 2) == 2 ? kLongSize : kShortSize;
    }
    // Copies one state from the start of a buffer. Refused (false, out
    // untouched) when the buffer is shorter than the claimed form.
    static bool Read(const void* data, size_t len, _GPSVehicleState* out, size_t* used = nullptr) {
        const size_t need = ClaimedSize(data, len);
        if (!out || need == 0 || len < need) return false;
        std::memset(out, 0, sizeof(*out));
        std::memcpy(out, data, need);
        if (used) *used = need;
        return true;
    }
    // Splits a packed array of states, stepping 104 or 176 bytes by each
    // state's own form. Appends every whole state; false when bytes were
    // left over that do not make a whole state.
    static bool Split(const void* data, size_t len, std::vector<_GPSVehicleState>& out) {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        if (!p) return len == 0;
        size_t pos = 0;
        while (pos < len) {
            _GPSVehicleState st;
            size_t used = 0;
            if (!Read(p + pos, len - pos, &st, &used)) return false;
            out.push_back(st);
            pos += used;
        }
        return true;
    }

    const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(this); }
    bool IsLongForm() const { return Gps.IsLongForm(); }
    // Byte length of the form this state holds: 104 or 176.
    size_t Size() const { return IsLongForm() ? kLongSize : kShortSize; }
    const _tagGPSVehicleGps& GetGps() const { return Gps.Gps; }
    _tagGPSVehicleGps& GetGps() { return Gps.Gps; }

    // The IDNO, bounded by its field whether terminated or not.
    std::string GetDevIDNO() const { return std::string(DevIDNO, rec::FieldLen(DevIDNO, kIdnoSize)); }
    void SetDevIDNO(const char* idno) {
        rec::StoreField(reinterpret_cast<uint8_t*>(DevIDNO), kIdnoSize, idno, rec::TextLen(idno, kIdnoSize));
    }
};

// One alarm as the servers send it.
struct _tagGPSAlarmInfo {
    char Guid[36];               //   0  zero-terminated
    _tagGPSVehicleGps Gps;       //  36
    _tagGPSTime AlarmTime;       // 108
    uint8_t AlarmType[2];        // 112  int16 start or end code
    uint8_t Info[2];             // 114  int16 sub-type or detail code
    uint8_t Param[4][4];         // 116  int32 parameters 0-3
    char Text1[256];             // 132
    uint8_t SecondCode[4];       // 388  int32
    _tagGPSTime SecondTime;      // 392
    char Text2[256];             // 396
    uint8_t Reserved652[3];      // 652
    uint8_t AreaFlag;            // 655  bit 0: name areas by id
    uint8_t Reserved656[60];     // 656

    static constexpr size_t kSize = 716;
    static constexpr size_t kGuidSize = 36;
    static constexpr size_t kTextSize = 256;

    static bool Read(const void* data, size_t len, _tagGPSAlarmInfo* out) {
        if (!data || !out || len < kSize) return false;
        std::memcpy(out, data, kSize);
        return true;
    }
    const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(this); }
    uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(this); }

    int16_t GetAlarmType() const { return rec::LoadLeI16(AlarmType); }
    void SetAlarmType(int16_t v) { rec::StoreLe16(AlarmType, static_cast<uint16_t>(v)); }
    int16_t GetInfo() const { return rec::LoadLeI16(Info); }
    void SetInfo(int16_t v) { rec::StoreLe16(Info, static_cast<uint16_t>(v)); }
    // Parameter n = 0..3; 0 for other n.
    int32_t GetParam(int n) const { return (n >= 0 && n < 4) ? rec::LoadLeI32(Param[n]) : 0; }
    void SetParam(int n, int32_t v) {
        if (n >= 0 && n < 4) rec::StoreLe32(Param[n], static_cast<uint32_t>(v));
    }
    // Parameter 1 read in halves (120, 122) and parameters 1 and 2 read as
    // single bytes (120-123, 124-127).
    uint16_t GetParam1Low16() const { return rec::LoadLe16(Param[1]); }
    uint16_t GetParam1High16() const { return rec::LoadLe16(Param[1] + 2); }
    uint8_t GetParamByte(int n, int i) const { return (n >= 0 && n < 4 && i >= 0 && i < 4) ? Param[n][i] : 0; }
    int32_t GetSecondCode() const { return rec::LoadLeI32(SecondCode); }
    void SetSecondCode(int32_t v) { rec::StoreLe32(SecondCode, static_cast<uint32_t>(v)); }
    // The second code as the web links read it: int16.
    int16_t GetSecondCode16() const { return rec::LoadLeI16(SecondCode); }
    bool IsAreaById() const { return rec::Bit(AreaFlag, 0); }

    // Narrow texts, each bounded by its field whether terminated or not.
    std::string GetGuid() const { return std::string(Guid, rec::FieldLen(Guid, kGuidSize)); }
    std::string GetText1() const { return std::string(Text1, rec::FieldLen(Text1, kTextSize)); }
    std::string GetText2() const { return std::string(Text2, rec::FieldLen(Text2, kTextSize)); }
    // A text of `width` bytes at a record offset, cut at the record's end
    // (supervision alarms split the text area differently).
    std::string GetTextAt(size_t offset, size_t width) const {
        if (offset >= kSize) return std::string();
        if (width > kSize - offset) width = kSize - offset;
        const char* p = reinterpret_cast<const char*>(Bytes()) + offset;
        return std::string(p, rec::FieldLen(p, width));
    }
    void SetGuid(const char* s) { rec::StoreField(reinterpret_cast<uint8_t*>(Guid), kGuidSize, s, rec::TextLen(s, kGuidSize)); }
    void SetText1(const char* s) { rec::StoreField(reinterpret_cast<uint8_t*>(Text1), kTextSize, s, rec::TextLen(s, kTextSize)); }
    void SetText2(const char* s) { rec::StoreField(reinterpret_cast<uint8_t*>(Text2), kTextSize, s, rec::TextLen(s, kTextSize)); }
};

// A 32-byte device IDNO followed by the alarm; the alarm type is at 144.
struct _GPSVehicleAlarm {
    char DevIDNO[32];            //  0
    _tagGPSAlarmInfo Alarm;      // 32

    static constexpr size_t kIdnoSize = 32;
    static constexpr size_t kSize = 748;

    // A delivery shorter than 748 bytes is refused.
    static bool Read(const void* data, size_t len, _GPSVehicleAlarm* out) {
        if (!data || !out || len < kSize) return false;
        std::memcpy(out, data, kSize);
        return true;
    }
    const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(this); }
    std::string GetDevIDNO() const { return std::string(DevIDNO, rec::FieldLen(DevIDNO, kIdnoSize)); }
    void SetDevIDNO(const char* idno) {
        rec::StoreField(reinterpret_cast<uint8_t*>(DevIDNO), kIdnoSize, idno, rec::TextLen(idno, kIdnoSize));
    }
};

#pragma pack(pop)

static_assert(sizeof(_tagGPSVehicleLongGps) == 144, "_tagGPSVehicleLongGps is 144 bytes");
static_assert(offsetof(_tagGPSVehicleLongGps, RecvTime) == 72, "receive time at 72");
static_assert(offsetof(_tagGPSVehicleLongGps, ExtMask) == 76, "extension mask at 76");
static_assert(offsetof(_tagGPSVehicleLongGps, ValueA) == 80, "value A at 80");
static_assert(offsetof(_tagGPSVehicleLongGps, TwoFlags) == 82, "two flags at 82");
static_assert(offsetof(_tagGPSVehicleLongGps, Flags15) == 84, "flags at 84");
static_assert(offsetof(_tagGPSVehicleLongGps, Ad0) == 88, "AD0 at 88");
static_assert(offsetof(_tagGPSVehicleLongGps, Ad1) == 90, "AD1 at 90");
static_assert(offsetof(_tagGPSVehicleLongGps, AdasLevel1) == 92, "ADAS level 1 at 92");
static_assert(offsetof(_tagGPSVehicleLongGps, AdasLevel2) == 94, "ADAS level 2 at 94");
static_assert(offsetof(_tagGPSVehicleLongGps, DsmLevel1) == 96, "DSM level 1 at 96");
static_assert(offsetof(_tagGPSVehicleLongGps, DsmLevel2) == 98, "DSM level 2 at 98");
static_assert(offsetof(_tagGPSVehicleLongGps, SafetyByte1) == 100, "safety byte 1 at 100");
static_assert(offsetof(_tagGPSVehicleLongGps, SafetyByte2) == 101, "safety byte 2 at 101");
static_assert(offsetof(_tagGPSVehicleLongGps, ExtSpeed) == 102, "extended speed at 102");
static_assert(offsetof(_tagGPSVehicleLongGps, SafetyByte3) == 105, "safety byte 3 at 105");
static_assert(offsetof(_tagGPSVehicleLongGps, RoadType) == 107, "road type at 107");
static_assert(offsetof(_tagGPSVehicleLongGps, RoadSpeedLimit) == 108, "road limit at 108");
static_assert(offsetof(_tagGPSVehicleLongGps, Tyre) == 110, "tyre block at 110");
static_assert(offsetof(_tagGPSVehicleLongGps, DriverId) == 140, "driver id at 140");

static_assert(sizeof(_GPSVehicleState) == _GPSVehicleState::kLongSize, "a state holds the long form");
static_assert(offsetof(_GPSVehicleState, Gps) == 32, "record after the 32-byte IDNO");
static_assert(_GPSVehicleState::kShortSize == 32 + sizeof(_tagGPSVehicleGps), "short state is 104 bytes");

static_assert(sizeof(_tagGPSAlarmInfo) == 716, "_tagGPSAlarmInfo is 716 bytes");
static_assert(offsetof(_tagGPSAlarmInfo, Gps) == 36, "GPS record at 36");
static_assert(offsetof(_tagGPSAlarmInfo, AlarmTime) == 108, "alarm time at 108");
static_assert(offsetof(_tagGPSAlarmInfo, AlarmType) == 112, "alarm type at 112");
static_assert(offsetof(_tagGPSAlarmInfo, Info) == 114, "info at 114");
static_assert(offsetof(_tagGPSAlarmInfo, Param) == 116, "parameters at 116");
static_assert(offsetof(_tagGPSAlarmInfo, Text1) == 132, "text 1 at 132");
static_assert(offsetof(_tagGPSAlarmInfo, SecondCode) == 388, "second code at 388");
static_assert(offsetof(_tagGPSAlarmInfo, SecondTime) == 392, "second time at 392");
static_assert(offsetof(_tagGPSAlarmInfo, Text2) == 396, "text 2 at 396");
static_assert(offsetof(_tagGPSAlarmInfo, AreaFlag) == 655, "area flag at 655");

static_assert(sizeof(_GPSVehicleAlarm) == 748, "_GPSVehicleAlarm is 748 bytes");
static_assert(offsetof(_GPSVehicleAlarm, Alarm) == 32, "alarm after the 32-byte IDNO");
static_assert(offsetof(_GPSVehicleAlarm, Alarm) + offsetof(_tagGPSAlarmInfo, AlarmType) == 144,
              "alarm type at 144 of the prefixed form");

// Copied with their byte length.
static_assert(std::is_trivially_copyable_v<_tagGPSVehicleLongGps>, "_tagGPSVehicleLongGps is plain data");
static_assert(std::is_trivially_copyable_v<_GPSVehicleState>, "_GPSVehicleState is plain data");
static_assert(std::is_trivially_copyable_v<_tagGPSAlarmInfo>, "_tagGPSAlarmInfo is plain data");
static_assert(std::is_trivially_copyable_v<_GPSVehicleAlarm>, "_GPSVehicleAlarm is plain data");
