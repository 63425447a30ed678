// The per-vehicle alarm actions (what the client does when an alarm of a
// type arrives) in the table TableAlarmLinkage of the per-user database,
// one row a vehicle and alarm type; vehicle -1 holds the default row.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Client/brenlow/model/localdb/LocalDatabaseBase.h"

#pragma pack(push, 1)
// 112 bytes, little-endian, shared by layout with the host and the plug-ins.
struct _tagAlarmBaseAction {
    int32_t VehiID;  // -1: the default row
    int32_t AlarmType;
    int32_t ActionValid;  // 1 once LAL_FindData found the row
    int32_t BeginSecond;  // daily window, seconds after midnight
    int32_t EndSecond;
    uint8_t Reserved20[4];
    int32_t PreviewParam2;
    int8_t PreviewParam1;
    char SoundFile[32];  // ANSI code page, at most 31 bytes and a zero
    uint8_t Padding61[3];
    int32_t SoundParam;
    int16_t RecordParam2;
    uint8_t Padding70[2];
    int16_t PreviewParam3;
    uint8_t Padding74[2];
    int32_t SnapshotParam1;
    int16_t SnapshotParam3;
    int16_t SnapshotParam2;
    uint8_t ActionFlags;  // AlarmActionFlag bits
    uint8_t Padding85[3];
    int32_t RecordParam1;
    uint8_t Reserved92[20];
};
#pragma pack(pop)
static_assert(sizeof(_tagAlarmBaseAction) == 112, "_tagAlarmBaseAction is 112 bytes");
static_assert(offsetof(_tagAlarmBaseAction, AlarmType) == 4 && offsetof(_tagAlarmBaseAction, ActionValid) == 8 &&
                  offsetof(_tagAlarmBaseAction, BeginSecond) == 12 && offsetof(_tagAlarmBaseAction, EndSecond) == 16,
              "_tagAlarmBaseAction");
static_assert(offsetof(_tagAlarmBaseAction, Reserved20) == 20 && offsetof(_tagAlarmBaseAction, PreviewParam2) == 24 &&
                  offsetof(_tagAlarmBaseAction, PreviewParam1) == 28 && offsetof(_tagAlarmBaseAction, SoundFile) == 29,
              "_tagAlarmBaseAction");
static_assert(offsetof(_tagAlarmBaseAction, Padding61) == 61 && offsetof(_tagAlarmBaseAction, SoundParam) == 64 &&
                  offsetof(_tagAlarmBaseAction, RecordParam2) == 68 && offsetof(_tagAlarmBaseAction, Padding70) == 70,
              "_tagAlarmBaseAction");
static_assert(offsetof(_tagAlarmBaseAction, PreviewParam3) == 72 && offsetof(_tagAlarmBaseAction, Padding74) == 74 &&
                  offsetof(_tagAlarmBaseAction, SnapshotParam1) == 76 &&
                  offsetof(_tagAlarmBaseAction, SnapshotParam3) == 80,
              "_tagAlarmBaseAction");
static_assert(offsetof(_tagAlarmBaseAction, SnapshotParam2) == 82 && offsetof(_tagAlarmBaseAction, ActionFlags) == 84 &&
                  offsetof(_tagAlarmBaseAction, Padding85) == 85 && offsetof(_tagAlarmBaseAction, RecordParam1) == 88 &&
                  offsetof(_tagAlarmBaseAction, Reserved92) == 92,
              "_tagAlarmBaseAction");

struct AlarmActionFlag {
    enum : uint8_t {
        Preview = 0x01,
        Sound = 0x02,
        OtherA = 0x04,
        OtherB = 0x08,
        Record = 0x10,
        PreviewOption = 0x20,
        Snapshot = 0x40,
        OtherC = 0x80,
    };
};

class CLocalDatabaseAlarmLinkage : public CLocalDatabaseBase {
public:
    CLocalDatabaseAlarmLinkage() : CLocalDatabaseBase(u"TableAlarmLinkage") {}
    int CreateTable() override;
    int InsertData(const _tagAlarmBaseAction& action);
    // 0 and the record filled when exactly one row matches; else 1 (or the
    // code of a failed query) and the record as it was.
    int FindData(_tagAlarmBaseAction& action);
    int DeleteData(const _tagAlarmBaseAction& action);
    int Begin() { return ExecSql(u"begin transaction;", 0); }
    int Commit() { return ExecSql(u"commit transaction;", 0); }
};

// The seeded default rows: these alarm types, vehicle -1.
constexpr int kSeededAlarmTypes[] = {11, 49, 151, 203};
