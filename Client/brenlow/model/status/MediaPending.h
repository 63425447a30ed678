// What the media status asks of the alarm insertion rule, which lands with
// the alarm analysis. Until then nothing is inserted; tests stand a rule in.
#pragma once
#include "platform/cstring.h"
#include "platform/export.h"

namespace mediapending {
using InsertFn = void (*)(int code, CString& status, CString& alarms, const CString& item, int force);
// The insertion rule of the parser for an alarm item under `code`, without
// a suffix.
void InsertAlarmStatus(int code, CString& status, CString& alarms, const CString& item, int force);
// Null restores "nothing inserted".
FLEET_HIDDEN void SetInsertForTest(InsertFn fn);
}  // namespace mediapending
