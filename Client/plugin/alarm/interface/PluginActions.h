// The alarm actions as both plug-ins read and write them in brenlow's
// alarm-action table: a vehicle's own row, else the default row (vehicle
// -1), else the built-in values.
#pragma once
#include "Client/brenlow/model/localdb/AlarmLinkage.h"

// The built-in values over the record; the fields they do not name keep the
// caller's values.
void SetBuiltInAction(_tagAlarmBaseAction& row);

// The vehicle's row for (VehiID, AlarmType), else the default row (VehiID
// then reads -1), else the built-in values (VehiID -1 too).
void FindActionWithFallback(_tagAlarmBaseAction& row);

// Stores count consecutive rows unchanged, in one transaction when there is
// more than one. 0 when every step succeeded; else 1 (a refused transaction
// start writes nothing).
int WriteActionRows(int count, const _tagAlarmBaseAction* rows);
