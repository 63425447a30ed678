// One user map object as the server sends it (672 bytes, little-endian).
// Bytes without an accessor are carried unchanged.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Client/brenlow/model/records/RecordBytes.h"

#pragma pack(push, 1)
// Each member is a byte array, so Remark can sit at 574 and MapType at 640 without alignment
// padding, and numbers pass through the accessors, which keep them little-endian in memory. The
// widths must go on adding up to 672: 564 before Reserved2, then 10 + 66 + 2 + 30.
struct _tagGPSMapMarker {
    uint8_t Id[4];           //   0
    uint8_t Type[4];         //   4  1 point, 4 line; 2, 3, 10, -3 other kinds
    uint8_t Kind[4];         //   8
    uint8_t Reserved1[8];    //  12
    char Name[32];           //  20  zero-terminated
    // Piece i here and piece i of Lat make one point, so a change to one list needs the same
    // change in the other.
    char Lng[256];           //  52  degree list, "," separated
    char Lat[256];           // 308  the same
    uint8_t Reserved2[10];   // 564
    char Remark[66];         // 574  zero-terminated
    uint8_t MapType[2];      // 640  uint16: the map type the lists belong to
    uint8_t Reserved3[30];   // 642

    static constexpr size_t kSize = 672;
    // Counts the terminating zero too, which leaves 255 characters for the list text.
    static constexpr size_t kListSize = 256;

    int32_t GetId() const { return rec::LoadLeI32(Id); }
    void SetId(int32_t v) { rec::StoreLe32(Id, static_cast<uint32_t>(v)); }
    int32_t GetType() const { return rec::LoadLeI32(Type); }
    void SetType(int32_t v) { rec::StoreLe32(Type, static_cast<uint32_t>(v)); }
    int32_t GetKind() const { return rec::LoadLeI32(Kind); }
    void SetKind(int32_t v) { rec::StoreLe32(Kind, static_cast<uint32_t>(v)); }
    // Unsigned, so a stored -1 reads back as 65535.
    uint16_t GetMapType() const { return rec::LoadLe16(MapType); }
    void SetMapType(uint16_t v) { rec::StoreLe16(MapType, v); }
};
#pragma pack(pop)

static_assert(sizeof(_tagGPSMapMarker) == 672, "marker record is 672 bytes");
static_assert(offsetof(_tagGPSMapMarker, Id) == 0, "id at 0");
static_assert(offsetof(_tagGPSMapMarker, Type) == 4, "type at 4");
static_assert(offsetof(_tagGPSMapMarker, Kind) == 8, "kind at 8");
static_assert(offsetof(_tagGPSMapMarker, Name) == 20, "name at 20");
static_assert(offsetof(_tagGPSMapMarker, Lng) == 52, "longitude list at 52");
static_assert(offsetof(_tagGPSMapMarker, Lat) == 308, "latitude list at 308");
static_assert(offsetof(_tagGPSMapMarker, Remark) == 574, "remark at 574");
static_assert(offsetof(_tagGPSMapMarker, MapType) == 640, "map type at 640");
