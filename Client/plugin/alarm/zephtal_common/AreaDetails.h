// Detail formatters of the marker and area rows, the driver identity and the
// driver card; the dispatcher's table names them.
#pragma once
#include <string>

#include "AlarmDetails.h"

namespace zcommon {
// The area text of a name (UTF-8 bytes), an area id, a kind and a label id
// (0: none), as the area rows share it.
CString AreaText(const _tagGPSAlarmInfo& alarm, const std::string& name, int32_t area, int32_t kind, int label);

CString MarkerNamed(DetailAlarm& d);      // 27, 28, 33, 34
CString MarkerSpeeds(DetailAlarm& d);     // 29 to 32
CString AreaSpeedPair(DetailAlarm& d);    // 221, 300, 301, 309, 310
CString AreaById(DetailAlarm& d);         // 232 to 234
CString AreaDirection(DetailAlarm& d);    // 302, 303
CString AreaInOut(DetailAlarm& d);        // 308
CString AreaOnly(DetailAlarm& d);         // 333
CString DriverIdentity(DetailAlarm& d);   // 116
CString DriverCard(DetailAlarm& d);       // 443
}  // namespace zcommon
