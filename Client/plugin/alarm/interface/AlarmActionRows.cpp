/*
 * Reads alarm actions from the local database with two fall-backs and writes them back. Lookup
 * works in the caller's row and reaches ApplyBuiltIn only after its finds have failed.
 */
#include "AlarmActionRows.h"

#include "Client/brenlow/model/localdb/LocalDatabaseMgr.h"

namespace alarmactions {
namespace {
constexpr int32_t kDefaultVehicle = -1;
// 24 x 3600 - 1, so the built-in range covers the whole day.
constexpr int32_t kLastSecondOfDay = 86399;
constexpr int32_t kSoundRepeat = 3;
constexpr int16_t kSeconds = 30;
}  // namespace

void ApplyBuiltIn(_tagAlarmBaseAction& row) {
    row.ActionValid = 1;
    row.BeginSecond = 0;
    row.EndSecond = kLastSecondOfDay;
    for (uint8_t& b : row.Reserved20) b = 0;
    row.PreviewParam2 = 0;
    row.PreviewParam1 = 0;
    row.SoundFile[0] = 0;
    row.SoundParam = kSoundRepeat;
    row.RecordParam2 = kSeconds;
    row.PreviewParam3 = kSeconds;
    row.ActionFlags = 0;
}

void Lookup(_tagAlarmBaseAction& row) {
    CLocalDatabaseMgr* db = CLocalDatabaseMgr::GetInstance();
    if (db->LAL_FindData(row) == 0) return;
    // A row that already asks for the default vehicle skips the second find, which would only
    // repeat the first.
    if (row.VehiID != kDefaultVehicle) {
        row.VehiID = kDefaultVehicle;
        if (db->LAL_FindData(row) == 0) return;
    }
    ApplyBuiltIn(row);
}

int WriteOne(const _tagAlarmBaseAction& row) {
    return CLocalDatabaseMgr::GetInstance()->LAL_InsertData(row) == 0 ? 0 : 1;
}

int WriteMany(int count, const _tagAlarmBaseAction* rows) {
    if (count < 1 || !rows) return 0;
    CLocalDatabaseMgr* db = CLocalDatabaseMgr::GetInstance();
    const bool batch = count > 1;
    if (batch && db->LAL_Begin() != 0) return 1;
    int failed = 0;
    // A failed insert does not stop the loop: the remaining rows are still tried and the
    // transaction still committed, so a result of 1 can leave some rows stored.
    for (int i = 0; i < count; ++i)
        if (db->LAL_InsertData(rows[i]) != 0) failed = 1;
    if (batch && db->LAL_Commit() != 0) failed = 1;
    return failed;
}
}  // namespace alarmactions
