// What the tool-tips ask of the per-kind status lists; until those land
// they answer empty (and the driver text comes back as it was given).
#pragma once
#include "platform/cstring.h"

class CDevBase;
class CGPSStatusParse;
class CVehicleBase;

namespace tipspending {
void GetVehicleGpsStatus(CGPSStatusParse& p, CVehicleBase* vehicle, CDevBase* device, int track, CString& status,
                         CString& alarms, CString& detail);
void FormatOnlineStatus(CGPSStatusParse& p, CString& text, int online);
CString GetDriverInfoEx(CGPSStatusParse& p, CDevBase* device, CString& text);
CString GetPositionStatus(CGPSStatusParse& p);
}  // namespace tipspending
