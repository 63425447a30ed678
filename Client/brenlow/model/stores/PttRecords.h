// The push-to-talk group and member records the network client downloads
// and the host hands over. Byte arrays in wire order (little-endian) with
// accessors; the texts are read up to their first zero or the field's end,
// so a field without a zero is never read past.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "Client/brenlow/model/records/RecordBytes.h"

#pragma pack(push, 1)
struct _tagVornPttGroupInfo {
    uint8_t GroupId[4];     //   0  key of the group
    char Name[64];          //   4  UTF-8
    uint8_t Reserved1[4];   //  68
    int8_t Kind;            //  72  2: temporary group
    uint8_t Reserved2[3];   //  73
    uint8_t CreatorId[4];   //  76  temporary group: member id of its creator
    uint8_t Reserved3[64];  //  80

    static constexpr size_t kSize = 144;
    static constexpr size_t kNameSize = 64;
    static constexpr int kKindTemporary = 2;

    int GetGroupId() const { return rec::LoadLeI32(GroupId); }
    void SetGroupId(int id) { rec::StoreLe32(GroupId, static_cast<uint32_t>(id)); }
    int GetKind() const { return Kind; }
    void SetKind(int kind) { Kind = static_cast<int8_t>(kind); }
    int GetCreatorId() const { return rec::LoadLeI32(CreatorId); }
    void SetCreatorId(int id) { rec::StoreLe32(CreatorId, static_cast<uint32_t>(id)); }
    // The name's bytes (UTF-8), without a terminating zero.
    std::string GetNameBytes() const { return std::string(Name, rec::FieldLen(Name, kNameSize)); }
    // At most 63 bytes, then zeros.
    void SetName(const char* utf8) {
        rec::StoreField(reinterpret_cast<uint8_t*>(Name), kNameSize, utf8, rec::TextLen(utf8, kNameSize));
    }
};

struct _tagVornPttGroupMember {
    uint8_t GroupId[4];     //   0  group the member belongs to
    uint8_t MemberId[4];    //   4  key within the group
    char DevIdno[64];       //   8  narrow
    char Name[64];          //  72  UTF-8, shown when no vehicle name is found
    uint8_t Mark;           // 136  non-zero: this group is the member's current one
    uint8_t Reserved1;      // 137
    uint8_t Kind;           // 138  4: a vehicle; else a dispatch device
    uint8_t Reserved2[9];   // 139

    static constexpr size_t kSize = 148;
    static constexpr size_t kTextSize = 64;
    static constexpr int kKindVehicle = 4;

    int GetGroupId() const { return rec::LoadLeI32(GroupId); }
    void SetGroupId(int id) { rec::StoreLe32(GroupId, static_cast<uint32_t>(id)); }
    int GetMemberId() const { return rec::LoadLeI32(MemberId); }
    void SetMemberId(int id) { rec::StoreLe32(MemberId, static_cast<uint32_t>(id)); }
    std::string GetDevIdno() const { return std::string(DevIdno, rec::FieldLen(DevIdno, kTextSize)); }
    void SetDevIdno(const char* idno) {
        rec::StoreField(reinterpret_cast<uint8_t*>(DevIdno), kTextSize, idno, rec::TextLen(idno, kTextSize));
    }
    std::string GetNameBytes() const { return std::string(Name, rec::FieldLen(Name, kTextSize)); }
    void SetName(const char* utf8) {
        rec::StoreField(reinterpret_cast<uint8_t*>(Name), kTextSize, utf8, rec::TextLen(utf8, kTextSize));
    }
    int GetMark() const { return Mark; }
    void SetMark(int mark) { Mark = static_cast<uint8_t>(mark); }
    int GetKind() const { return Kind; }
    void SetKind(int kind) { Kind = static_cast<uint8_t>(kind); }
};
#pragma pack(pop)

static_assert(sizeof(_tagVornPttGroupInfo) == _tagVornPttGroupInfo::kSize, "group record is 144 bytes");
static_assert(offsetof(_tagVornPttGroupInfo, Name) == 4, "group name at 4");
static_assert(offsetof(_tagVornPttGroupInfo, Kind) == 72, "group kind at 72");
static_assert(offsetof(_tagVornPttGroupInfo, CreatorId) == 76, "creator at 76");
static_assert(sizeof(_tagVornPttGroupMember) == _tagVornPttGroupMember::kSize, "member record is 148 bytes");
static_assert(offsetof(_tagVornPttGroupMember, MemberId) == 4, "member id at 4");
static_assert(offsetof(_tagVornPttGroupMember, DevIdno) == 8, "IDNO at 8");
static_assert(offsetof(_tagVornPttGroupMember, Name) == 72, "member name at 72");
static_assert(offsetof(_tagVornPttGroupMember, Mark) == 136, "current-group mark at 136");
static_assert(offsetof(_tagVornPttGroupMember, Kind) == 138, "member kind at 138");
