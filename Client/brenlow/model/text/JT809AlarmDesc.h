// The alarm-list text of a superior-platform message: an alarm record of
// type 113 whose sub-type (21 to 33) names the kind of message. The servers
// pack several values into the two narrow text fields, cut by "|" and ";".
// No state; the registry lookups take the registry's locks, so any thread
// may call it.
#pragma once
#include "Client/brenlow/brenlow_api.h"
#include "Client/brenlow/model/records/GPSRecords.h"
#include "platform/cstring.h"

// Empty for a null alarm, another alarm type or a sub-type outside 21..33.
BRENLOW_API CString GetJT809AlarmDesc(_GPSVehicleAlarm* alarm);
