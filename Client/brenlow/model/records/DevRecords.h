// The server's vehicle, group and vehicle-device relation records and the
// two small records kept beside them. Wire records: byte arrays in wire
// order (little-endian), read through the accessors; every text accessor is
// bounded by its field, terminated or not. Header-only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <string>

#include "Client/brenlow/model/records/RecordBytes.h"

#pragma pack(push, 1)

// Group record, 104 bytes.
struct _tagGPSDEVGroup {
    uint8_t ID[4];             //  0
    char Name[32];             //  4  first part
    uint8_t ParentID[4];       // 36
    char NameCont[48];         // 40  continuation (current servers)
    uint8_t Level[4];          // 88  2 = company
    uint8_t Unused92[12];      // 92

    // Read copies this many bytes over the whole struct, so it must equal sizeof. The asserts at
    // the end of the header hold the size to the literal 104, and a layout change has to update
    // both.
    static constexpr size_t kSize = 104;
    // Only a minimum length is checked: a longer buffer is accepted and its first 104 bytes are
    // taken. On false `out` is left untouched, and as the struct has no constructor, a local one
    // then still holds indeterminate bytes, so test the result before using it.
    static bool Read(const void* data, size_t len, _tagGPSDEVGroup* out) {
        if (!data || !out || len < kSize) return false;
        std::memcpy(out, data, kSize);
        return true;
    }
    int32_t GetID() const { return rec::LoadLeI32(ID); }
    int32_t GetParentID() const { return rec::LoadLeI32(ParentID); }
    int32_t GetLevel() const { return rec::LoadLeI32(Level); }
    // The cast to unsigned keeps the bit pattern, so a negative id survives the round trip: -1 is
    // stored as FF FF FF FF and GetID gives -1 back.
    void SetID(int32_t v) { rec::StoreLe32(ID, static_cast<uint32_t>(v)); }
    void SetParentID(int32_t v) { rec::StoreLe32(ParentID, static_cast<uint32_t>(v)); }
    void SetLevel(int32_t v) { rec::StoreLe32(Level, static_cast<uint32_t>(v)); }
    std::string GetName() const { return std::string(Name, rec::FieldLen(Name, sizeof Name)); }
    // The two name parts come back as raw bytes and are not joined here. If the cut after byte 32
    // falls inside a multi-byte character, decoding each part alone would break that character, so
    // join the bytes first and convert afterwards. Together they hold at most 32 + 48 = 80 bytes.
    std::string GetNameCont() const { return std::string(NameCont, rec::FieldLen(NameCont, sizeof NameCont)); }
};

// Vehicle record, 856 bytes (record kind 1 layout).
struct _tagGPSDevInfo {
    uint8_t ID[4];             //   0
    char Name[32];             //   4  vehicle IDNO, first part
    char Name2[32];            //  36  second name (old-level, non-V7 servers)
    char TextT0[16];           //  68
    uint8_t Kind[4];           //  84  1 vehicle; 16 and 256 other layouts
    uint8_t Unused88[4];       //  88
    uint8_t GroupID[4];        //  92
    uint8_t Unused96[8];       //  96
    uint8_t ChnCount;          // 104
    uint8_t IconType;          // 105  counted from 1
    char NameCont[94];         // 106  continuation; old level: full name
    uint8_t Unused200[16];     // 200
    uint8_t FeeCheck;          // 216  1 = enabled
    uint8_t ServiceMonths;     // 217
    uint8_t FeeMonths;         // 218
    // Signed, unlike the month counts beside it: byte FF reads as -1, not 255.
    int8_t FeeDays;            // 219
    uint8_t PayStartTime[4];   // 220  int32 seconds since 1970
    uint8_t UseStatus;         // 224
    uint8_t Unused225[5];      // 225
    uint8_t ShortA[2];         // 230  int16
    uint8_t IoInCount;         // 232
    uint8_t SensorCount;       // 233
    uint8_t ColorIndex;        // 234
    uint8_t Unused235;         // 235
    // Sixteen rows of 16 bytes run from 236 to 491. Rows 12-15 have two readers: GetChnName(12)
    // and GetIoInName(8) return the same 16 bytes at 428. The record has no flag here that says
    // which meaning holds, and writing one name overwrites the other.
    char ChnName[16][16];      // 236  channel names 1-16 (13-16 shared with IO names 9-12)
    char IoInName[8][16];      // 492  IO-input names 1-8
    char SensorName[4][16];    // 620  sensor names 1-4
    char Text[7][16];          // 684  texts T1-T7
    uint8_t Unused796[20];     // 796
    int8_t SensorType[6];      // 816
    uint8_t Unused822[2];      // 822
    char SensorName56[2][16];  // 824  sensor names 5-6

    static constexpr size_t kSize = 856;
    static constexpr int kKindVehicle = 1;
    static constexpr int kMaxChnNames = 16;
    // Eight names in IoInName plus the four borrowed from ChnName. The client record has 16 slots,
    // so a copy loop over all of those gets empty strings for 12-15.
    static constexpr int kMaxIoInNames = 12;
    static constexpr int kMaxSensorNames = 6;
    static constexpr int kTexts = 7;

    // Length is the only test made on the content. Kind is not looked at, and since other kinds
    // use another layout, a caller should compare GetKind() with kKindVehicle before relying on
    // the remaining fields.
    static bool Read(const void* data, size_t len, _tagGPSDevInfo* out) {
        if (!data || !out || len < kSize) return false;
        std::memcpy(out, data, kSize);
        return true;
    }
    // Gives access by raw record offset. This works because the struct is packed and made of
    // byte-sized members, so an offset in the record is the same offset in memory.
    const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(this); }
    uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(this); }

    int32_t GetID() const { return rec::LoadLeI32(ID); }
    int32_t GetKind() const { return rec::LoadLeI32(Kind); }
    int32_t GetGroupID() const { return rec::LoadLeI32(GroupID); }
    int32_t GetPayStartTime() const { return rec::LoadLeI32(PayStartTime); }
    // Sign-extended from two bytes: FE FF reads as -2.
    int16_t GetShortA() const { return rec::LoadLeI16(ShortA); }
    void SetID(int32_t v) { rec::StoreLe32(ID, static_cast<uint32_t>(v)); }
    void SetKind(int32_t v) { rec::StoreLe32(Kind, static_cast<uint32_t>(v)); }
    void SetGroupID(int32_t v) { rec::StoreLe32(GroupID, static_cast<uint32_t>(v)); }
    void SetPayStartTime(int32_t v) { rec::StoreLe32(PayStartTime, static_cast<uint32_t>(v)); }
    void SetShortA(int16_t v) { rec::StoreLe16(ShortA, static_cast<uint16_t>(v)); }

    // Raw bytes of a text field, bounded by its width.
    static std::string Field(const char* f, size_t width) { return std::string(f, rec::FieldLen(f, width)); }
    std::string GetName() const { return Field(Name, sizeof Name); }
    std::string GetName2() const { return Field(Name2, sizeof Name2); }
    std::string GetTextT0() const { return Field(TextT0, sizeof TextT0); }
    // Whether these bytes continue Name or are the full name by themselves depends on the server
    // level, which the accessor does not know. Joined with Name they can reach 32 + 94 = 126
    // bytes, more than the 95 that SetLongText keeps.
    std::string GetNameCont() const { return Field(NameCont, sizeof NameCont); }
    // Channel name i = 0..15.
    std::string GetChnName(int i) const {
        // The index is tested before the row is touched, so a bad index gives an empty string. A
        // caller cannot tell that from a name that is empty in the record.
        return (i >= 0 && i < kMaxChnNames) ? Field(ChnName[i], 16) : std::string();
    }
    // IO-input name i = 0..11: 0-7 at 492, 8-11 at 428 (the area of channel
    // names 13-16).
    std::string GetIoInName(int i) const {
        if (i >= 0 && i < 8) return Field(IoInName[i], 16);
        // Index 9 gives ChnName[13], which starts at 236 + 13 * 16 = 444. Letting the index run on
        // through IoInName instead would land in the sensor names, which begin at 620, right after
        // its eighth row.
        if (i >= 8 && i < kMaxIoInNames) return Field(ChnName[12 + (i - 8)], 16);
        return std::string();
    }
    // Sensor name i = 0..5: 0-3 at 620, 4 and 5 at 824 and 840.
    std::string GetSensorName(int i) const {
        if (i >= 0 && i < 4) return Field(SensorName[i], 16);
        // The six names are not contiguous. SensorName ends at 684, where the texts start, so
        // index 4 must switch arrays; running on would return text T1 as a sensor name.
        if (i >= 4 && i < kMaxSensorNames) return Field(SensorName56[i - 4], 16);
        return std::string();
    }
    // Text T(i+1), i = 0..6.
    std::string GetText(int i) const { return (i >= 0 && i < kTexts) ? Field(Text[i], 16) : std::string(); }
    // Widened from a signed byte, so FF comes back as -1. An index outside 0-5 gives 0, the same
    // as a stored 0.
    int GetSensorType(int i) const { return (i >= 0 && i < 6) ? SensorType[i] : 0; }
};

// Vehicle-device relation record, 960 bytes (one per device).
struct _tagGPSVehiDevRelation {
    uint8_t DevID[4];          //   0
    char VehiIDNO[32];         //   4  first part
    char DevIDNO[32];          //  36
    char TextR1[16];           //  68  UTF-8
    char ChnList[40];          //  84  "1,2,3" (UTF-8)
    char IoInList[40];         // 124
    char IoOutList[40];        // 164
    char TextR5[40];           // 204  UTF-8
    uint8_t Capability[4];     // 244
    uint8_t DevType[4];        // 248  3 = DVS kind
    uint8_t DevIntA[4];        // 252
    uint8_t MainDev;           // 256
    uint8_t Protocol;          // 257
    uint8_t DevByteA;          // 258
    uint8_t DiskType;          // 259
    uint8_t FactoryType;       // 260
    uint8_t FactoryDevType;    // 261
    uint8_t Unused262[2];      // 262
    uint8_t Online[4];         // 264  non-zero = online
    // Filler that carries the layout from 268 to 900. A field carved out of it must shorten it by
    // the same number of bytes, or the IDNO continuation and all that follows will shift.
    uint8_t Unused268[632];    // 268
    // With the 32 bytes at offset 4 this makes at most 84 bytes, so the joined vehicle IDNO fits
    // the 95 usable bytes of the client buffer.
    char VehiIDNOCont[52];     // 900  vehicle IDNO continuation
    uint8_t ProtocolVersion;   // 952
    uint8_t ExtProtocol;       // 953
    uint8_t LoginType;         // 954
    uint8_t DevByteB;          // 955
    // Bits count channels from 0: bytes 05 00 load as 0x0005, which marks channels 0 and 2. Two
    // bytes leave room for 16 channels.
    uint8_t ChnClosedMask[2];  // 956  bit n = channel n
    uint8_t ChnPtzClosedMask[2];  // 958

    static constexpr size_t kSize = 960;
    // The same contract as the other Read functions: at least 960 bytes, surplus ignored, `out`
    // unchanged on false. One call takes one relation, so a caller with several must advance by
    // kSize itself.
    static bool Read(const void* data, size_t len, _tagGPSVehiDevRelation* out) {
        if (!data || !out || len < kSize) return false;
        std::memcpy(out, data, kSize);
        return true;
    }
    const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(this); }

    int32_t GetDevID() const { return rec::LoadLeI32(DevID); }
    int32_t GetCapability() const { return rec::LoadLeI32(Capability); }
    int32_t GetDevType() const { return rec::LoadLeI32(DevType); }
    int32_t GetDevIntA() const { return rec::LoadLeI32(DevIntA); }
    // Returned as stored, not reduced to 0 or 1, so test it against zero and not for equality with
    // 1.
    int32_t GetOnline() const { return rec::LoadLeI32(Online); }
    uint16_t GetChnClosedMask() const { return rec::LoadLe16(ChnClosedMask); }
    uint16_t GetChnPtzClosedMask() const { return rec::LoadLe16(ChnPtzClosedMask); }
    void SetDevID(int32_t v) { rec::StoreLe32(DevID, static_cast<uint32_t>(v)); }
    void SetCapability(int32_t v) { rec::StoreLe32(Capability, static_cast<uint32_t>(v)); }
    void SetDevType(int32_t v) { rec::StoreLe32(DevType, static_cast<uint32_t>(v)); }
    void SetDevIntA(int32_t v) { rec::StoreLe32(DevIntA, static_cast<uint32_t>(v)); }
    void SetOnline(int32_t v) { rec::StoreLe32(Online, static_cast<uint32_t>(v)); }
    void SetChnClosedMask(uint16_t v) { rec::StoreLe16(ChnClosedMask, v); }
    void SetChnPtzClosedMask(uint16_t v) { rec::StoreLe16(ChnPtzClosedMask, v); }

    // The length is passed explicitly because a full field has no zero byte. Building the string
    // from the pointer alone would run into the next field: a 32-byte VehiIDNO would come back
    // with DevIDNO attached.
    static std::string Field(const char* f, size_t width) { return std::string(f, rec::FieldLen(f, width)); }
    std::string GetVehiIDNO() const { return Field(VehiIDNO, sizeof VehiIDNO); }
    std::string GetVehiIDNOCont() const { return Field(VehiIDNOCont, sizeof VehiIDNOCont); }
    std::string GetDevIDNO() const { return Field(DevIDNO, sizeof DevIDNO); }
    std::string GetTextR1() const { return Field(TextR1, sizeof TextR1); }
    std::string GetChnList() const { return Field(ChnList, sizeof ChnList); }
    std::string GetIoInList() const { return Field(IoInList, sizeof IoInList); }
    std::string GetIoOutList() const { return Field(IoOutList, sizeof IoOutList); }
    std::string GetTextR5() const { return Field(TextR5, sizeof TextR5); }
};

// One device IDNO: at most 31 bytes, byte 32 always zero. Arrays of it are
// handed out from BrenlowAllocArray (calloc) and freed with BRENLOW_Release,
// which calls free(): never array new, whose delete[] the release would not
// match.
struct _tagGPSDeviceIDNO {
    char szDevIDNO[32];

    static constexpr size_t kSize = 32;
    // Leaves the same all-zero bytes that calloc gives, so an array element that never went
    // through this constructor is also a valid empty IDNO.
    _tagGPSDeviceIDNO() { std::memset(szDevIDNO, 0, sizeof szDevIDNO); }
    // Copies at most 31 bytes of `idno` (up to its zero byte or `len`).
    void Set(const char* idno, size_t len = static_cast<size_t>(-1)) {
        size_t n = 0;
        // A null pointer leaves n at 0, which stores an empty IDNO.
        if (idno)
            while (n < len && n < kSize - 1 && idno[n]) ++n;
        // With the default `len` the zero byte or the 31-byte limit ends the count: a 40-character
        // IDNO gives n = 31, so its tail is dropped and the last byte stays zero. The length test
        // comes before idno[n], so nothing at or beyond `len` is read.
        rec::StoreField(reinterpret_cast<uint8_t*>(szDevIDNO), kSize, idno, n);
    }
    std::string Get() const { return std::string(szDevIDNO, rec::FieldLen(szDevIDNO, kSize)); }
};

// Extended state and alarm data a vehicle keeps and hands back whole;
// 65 little-endian int32 words.
struct _tagGPSVehicleStateExDataAlarm {
    uint8_t Data[260];

    static constexpr size_t kSize = 260;
    // Presence flags (offset 0).
    enum : unsigned {
        // These are bit numbers for HasBlock, not masks: EX_ROUTE = 2 selects the bit with value
        // 4.
        EX_OVERSPEED = 0,
        EX_AREA = 1,
        EX_ROUTE = 2,
        EX_LINE_DEVIATION = 5,
        EX_UPGRADE = 6,
    };
    // Field offsets read by the alarm details.
    enum : size_t {
        // Byte offsets into Data, not word indexes: OFF_AREA_ID = 24 is the seventh int32. They
        // can be handed to GetInt and SetInt as they are.
        OFF_FLAGS = 0,
        OFF_OVERSPEED_POS_TYPE = 4,
        OFF_OVERSPEED_POS_ID = 8,
        OFF_AREA_POS_TYPE = 20,
        OFF_AREA_ID = 24,
        OFF_AREA_DIRECTION = 28,
        OFF_ROUTE_SECTION_ID = 36,
        OFF_ROUTE_DRIVE_TIME = 40,
        OFF_ROUTE_RESULT = 44,
        OFF_LINE_DEVIATION = 84,
        OFF_UPGRADE_RESULT = 100,
        OFF_UPGRADE_VALUE = 104,
    };

    // With all flags clear, HasBlock answers false for each block until Read or SetInt fills the
    // data.
    _tagGPSVehicleStateExDataAlarm() { std::memset(Data, 0, sizeof Data); }
    static bool Read(const void* data, size_t len, _tagGPSVehicleStateExDataAlarm* out) {
        if (!data || !out || len < kSize) return false;
        std::memcpy(out->Data, data, kSize);
        return true;
    }
    // The int32 at `offset`; 0 when it does not lie inside the record.
    int32_t GetInt(size_t offset) const { return (offset <= kSize - 4) ? rec::LoadLeI32(Data + offset) : 0; }
    void SetInt(size_t offset, int32_t v) {
        // The last offset that fits is 256. The limit is subtracted from kSize rather than added
        // to `offset`, as a sum could wrap round for a huge offset and pass the test. A write
        // outside the record is dropped without a signal.
        if (offset <= kSize - 4) rec::StoreLe32(Data + offset, static_cast<uint32_t>(v));
    }
    // GetInt does not consult the flags, so ask here before reading a block's fields; otherwise an
    // absent block is read as if its bytes had meaning. SetInt on a field likewise leaves the flag
    // as it was.
    bool HasBlock(unsigned bit) const { return bit < 32 && rec::Bit(static_cast<uint32_t>(GetInt(OFF_FLAGS)), bit); }
};

#pragma pack(pop)

// If a struct became smaller than its kSize, the memcpy in Read would write past `out`; if larger,
// the tail would stay unset. The offset checks below catch fields that move while the total stays
// the same.
static_assert(sizeof(_tagGPSDEVGroup) == 104, "_tagGPSDEVGroup is 104 bytes");
static_assert(offsetof(_tagGPSDEVGroup, Name) == 4, "group name at 4");
static_assert(offsetof(_tagGPSDEVGroup, ParentID) == 36, "parent id at 36");
static_assert(offsetof(_tagGPSDEVGroup, NameCont) == 40, "name continuation at 40");
static_assert(offsetof(_tagGPSDEVGroup, Level) == 88, "level at 88");

static_assert(sizeof(_tagGPSDevInfo) == 856, "_tagGPSDevInfo is 856 bytes");
static_assert(offsetof(_tagGPSDevInfo, Name) == 4, "name at 4");
static_assert(offsetof(_tagGPSDevInfo, Name2) == 36, "second name at 36");
static_assert(offsetof(_tagGPSDevInfo, TextT0) == 68, "T0 at 68");
static_assert(offsetof(_tagGPSDevInfo, Kind) == 84, "kind at 84");
static_assert(offsetof(_tagGPSDevInfo, GroupID) == 92, "group id at 92");
static_assert(offsetof(_tagGPSDevInfo, ChnCount) == 104, "channel count at 104");
static_assert(offsetof(_tagGPSDevInfo, IconType) == 105, "icon type at 105");
static_assert(offsetof(_tagGPSDevInfo, NameCont) == 106, "name continuation at 106");
static_assert(offsetof(_tagGPSDevInfo, FeeCheck) == 216, "fee check at 216");
static_assert(offsetof(_tagGPSDevInfo, ServiceMonths) == 217, "service months at 217");
static_assert(offsetof(_tagGPSDevInfo, FeeMonths) == 218, "fee months at 218");
static_assert(offsetof(_tagGPSDevInfo, FeeDays) == 219, "fee days at 219");
static_assert(offsetof(_tagGPSDevInfo, PayStartTime) == 220, "pay start at 220");
static_assert(offsetof(_tagGPSDevInfo, UseStatus) == 224, "use status at 224");
static_assert(offsetof(_tagGPSDevInfo, ShortA) == 230, "short A at 230");
static_assert(offsetof(_tagGPSDevInfo, IoInCount) == 232, "IO count at 232");
static_assert(offsetof(_tagGPSDevInfo, SensorCount) == 233, "sensor count at 233");
static_assert(offsetof(_tagGPSDevInfo, ColorIndex) == 234, "colour at 234");
static_assert(offsetof(_tagGPSDevInfo, ChnName) == 236, "channel names at 236");
// Guards the shared rows that GetIoInName reaches through ChnName: 236 + 12 * 16 = 428.
static_assert(offsetof(_tagGPSDevInfo, ChnName) + 12 * 16 == 428, "IO names 9-12 at 428");
static_assert(offsetof(_tagGPSDevInfo, IoInName) == 492, "IO names at 492");
static_assert(offsetof(_tagGPSDevInfo, SensorName) == 620, "sensor names at 620");
static_assert(offsetof(_tagGPSDevInfo, Text) == 684, "texts at 684");
static_assert(offsetof(_tagGPSDevInfo, SensorType) == 816, "sensor types at 816");
static_assert(offsetof(_tagGPSDevInfo, SensorName56) == 824, "sensor names 5-6 at 824");

static_assert(sizeof(_tagGPSVehiDevRelation) == 960, "_tagGPSVehiDevRelation is 960 bytes");
static_assert(offsetof(_tagGPSVehiDevRelation, VehiIDNO) == 4, "vehicle IDNO at 4");
static_assert(offsetof(_tagGPSVehiDevRelation, DevIDNO) == 36, "device IDNO at 36");
static_assert(offsetof(_tagGPSVehiDevRelation, TextR1) == 68, "R1 at 68");
static_assert(offsetof(_tagGPSVehiDevRelation, ChnList) == 84, "channel list at 84");
static_assert(offsetof(_tagGPSVehiDevRelation, IoInList) == 124, "IO-input list at 124");
static_assert(offsetof(_tagGPSVehiDevRelation, IoOutList) == 164, "IO-output list at 164");
static_assert(offsetof(_tagGPSVehiDevRelation, TextR5) == 204, "R5 at 204");
static_assert(offsetof(_tagGPSVehiDevRelation, Capability) == 244, "capability at 244");
static_assert(offsetof(_tagGPSVehiDevRelation, DevType) == 248, "device type at 248");
static_assert(offsetof(_tagGPSVehiDevRelation, DevIntA) == 252, "device int A at 252");
static_assert(offsetof(_tagGPSVehiDevRelation, MainDev) == 256, "main flag at 256");
static_assert(offsetof(_tagGPSVehiDevRelation, FactoryDevType) == 261, "factory device type at 261");
static_assert(offsetof(_tagGPSVehiDevRelation, Online) == 264, "online at 264");
// Depends on the length of Unused268: 268 + 632 = 900.
static_assert(offsetof(_tagGPSVehiDevRelation, VehiIDNOCont) == 900, "IDNO continuation at 900");
static_assert(offsetof(_tagGPSVehiDevRelation, ProtocolVersion) == 952, "protocol version at 952");
static_assert(offsetof(_tagGPSVehiDevRelation, DevByteB) == 955, "device byte B at 955");
static_assert(offsetof(_tagGPSVehiDevRelation, ChnClosedMask) == 956, "closed mask at 956");
static_assert(offsetof(_tagGPSVehiDevRelation, ChnPtzClosedMask) == 958, "PTZ mask at 958");

// Also the stride of an IDNO array, so element i starts at byte 32 * i.
static_assert(sizeof(_tagGPSDeviceIDNO) == 32, "_tagGPSDeviceIDNO is 32 bytes");
static_assert(sizeof(_tagGPSVehicleStateExDataAlarm) == 260, "state-ex data is 260 bytes");

// Copied with their byte length.
static_assert(std::is_trivially_copyable_v<_tagGPSDEVGroup>, "_tagGPSDEVGroup is plain data");
// Read fills the records with memcpy, which the language allows only for trivially copyable types.
// A std::string member or a virtual function would stop the build here.
static_assert(std::is_trivially_copyable_v<_tagGPSDevInfo>, "_tagGPSDevInfo is plain data");
static_assert(std::is_trivially_copyable_v<_tagGPSVehiDevRelation>, "_tagGPSVehiDevRelation is plain data");
// The constructor that zeroes the text does not spoil this property; a user-written copy
// constructor or destructor would.
static_assert(std::is_trivially_copyable_v<_tagGPSDeviceIDNO>, "_tagGPSDeviceIDNO is plain data");
static_assert(std::is_trivially_copyable_v<_tagGPSVehicleStateExDataAlarm>, "_tagGPSVehicleStateExDataAlarm is plain data");
