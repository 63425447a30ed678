/*
 * Reads fall through a vehicle row, the default row and fixed values, all written into the
 * caller's record, so the caller needs no separate buffer. Writes go through the same database
 * object, with the transaction calls skipped for a single row.
 */
#include "PluginActions.h"

#include "Client/brenlow/model/localdb/LocalDatabaseMgr.h"

void SetBuiltInAction(_tagAlarmBaseAction& row) {
    row.ActionValid = 1;
    row.BeginSecond = 0;
    // The last second of a day, 24 * 3600 - 1, so with BeginSecond 0 the action covers the whole
    // day.
    row.EndSecond = 86399;
    for (uint8_t& b : row.Reserved20) b = 0;
    row.PreviewParam2 = 0;
    row.PreviewParam1 = 0;
    row.SoundFile[0] = 0;
    row.SoundParam = 3;
    row.RecordParam2 = 30;
    row.PreviewParam3 = 30;
    row.ActionFlags = 0;
}

void FindActionWithFallback(_tagAlarmBaseAction& row) {
    CLocalDatabaseMgr* db = CLocalDatabaseMgr::GetInstance();
    if (db->LAL_FindData(row) == 0) return;
    if (row.VehiID != -1) {
        row.VehiID = -1;
        if (db->LAL_FindData(row) == 0) return;
    }
    SetBuiltInAction(row);
}

int WriteActionRows(int count, const _tagAlarmBaseAction* rows) {
    if (count < 1 || !rows) return 0;
    CLocalDatabaseMgr* db = CLocalDatabaseMgr::GetInstance();
    const bool batch = count > 1;
    if (batch && db->LAL_Begin() != 0) return 1;
    int failed = 0;
    for (int i = 0; i < count; ++i)
        if (db->LAL_InsertData(rows[i]) != 0) failed = 1;
    // A failed insert neither ends the loop nor skips the commit.
    if (batch && db->LAL_Commit() != 0) failed = 1;
    return failed;
}
