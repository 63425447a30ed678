// Position data carried in the user-data blocks of recorded streams: one
// parser that turns a device's block, whatever layout its device writes,
// into the common records the playback GPS callback gets. Pure function
// over bytes; it reads only within the length it is given.
#pragma once
#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
// The position record handed to the playback GPS callback.
struct StreamGpsRecord {
    uint32_t nValid;      // 1 for a valid fix
    int32_t nStatus;      // the block's status value (1 for the magic and 72-byte forms)
    uint16_t nDirection;  // degrees
    uint16_t nSpeed;      // speed x 100
    double dLongitude;    // degrees, negative for west
    double dLatitude;     // degrees, negative for south
    uint8_t reserved[16];
};
// Four values of a device's value block.
struct StreamValueRecord {
    uint16_t nValue[4];
    uint8_t reserved[16];
};
#pragma pack(pop)
static_assert(sizeof(StreamGpsRecord) == 44, "StreamGpsRecord is 44 bytes");
static_assert(offsetof(StreamGpsRecord, nDirection) == 8 && offsetof(StreamGpsRecord, nSpeed) == 10,
              "StreamGpsRecord");
static_assert(offsetof(StreamGpsRecord, dLongitude) == 12 && offsetof(StreamGpsRecord, dLatitude) == 20,
              "StreamGpsRecord doubles at 12 and 20");
static_assert(sizeof(StreamValueRecord) == 24, "StreamValueRecord is 24 bytes");

// Output: u16 flags at 0 (bit 0 a StreamGpsRecord follows, bit 1 a
// StreamValueRecord, after the GPS record when both), u16 0, the records
// from byte 4.
constexpr size_t kStreamGpsOutSize = 1024;
constexpr uint16_t kStreamGpsHasGps = 0x01;
constexpr uint16_t kStreamGpsHasValue = 0x02;
constexpr uint32_t kStreamGpsMagic = 0x11223344;

// Fills out (kStreamGpsOutSize bytes) and *outLength (4, plus 44 for a GPS
// record and 24 for a value record). Null data or a length of 0 or less
// gives length 4 and flags 0. deviceType comes from the file's record
// information and picks the layout with the block's length and first words.
void ParseStreamGps(int deviceType, const uint8_t* data, int length, uint8_t* out, int* outLength);

// An axis in degrees from whole degrees, whole minutes and the fraction
// field: degrees + t x 0.0000001, t = minutes / 60 x 10^7 + fraction / 3600
// truncated toward zero and taken as an unsigned 32-bit number.
double StreamGpsAxis(int degrees, int minutes, int64_t fraction);
