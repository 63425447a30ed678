// The alarm-action rows both plug-ins read and write through brenlow's
// action table: the read with its fall-backs and the writes, one or many.
// Called on the host's thread; the table has no lock of its own, so the
// host must not write actions from two threads at once.
#pragma once
#include "Client/brenlow/model/localdb/AlarmLinkage.h"

namespace alarmactions {
// The values a type has when neither the vehicle nor the default row holds
// it; the other fields keep what the caller passed.
void ApplyBuiltIn(_tagAlarmBaseAction& row);
// The vehicle's row; else (VehiID set to -1) the default row; else the
// built-in values. VehiID afterwards tells where the values came from.
void Lookup(_tagAlarmBaseAction& row);
// Stores one row as passed: 0 when it stuck, else 1.
int WriteOne(const _tagAlarmBaseAction& row);
// Stores count rows as passed, more than one inside one transaction: 0 when
// every row stuck and the transaction was committed, else 1. Nothing is
// written when the transaction cannot be opened.
int WriteMany(int count, const _tagAlarmBaseAction* rows);
}  // namespace alarmactions
