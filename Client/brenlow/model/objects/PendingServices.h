// What the vehicle asks of the status parser, the geocoding cache and the
// code texts. The parser's questions go to the parser over a copy of the
// stored record.
#pragma once
#include "platform/cstring.h"

class CVehicleBase;
class CDevBase;

namespace pendingservices {
// Geocoding (the geocoding manager): 1 with the texts when the position is known.
int GetGPSAddressCity(int lng, int lat, CString& address, CString& city);
int GetGPSCityEx(int lng, int lat, CString& city);
// Status parser over a device's stored record.
int IsAlarmStatus(CDevBase* device);
int ParseIsDiskAlarm(CVehicleBase* vehicle, CString& text);
int ParseIsNoRecord(CVehicleBase* vehicle, CString& text);
CString FormatGpsSpeedAndDirection(CVehicleBase* vehicle);
// Code texts.
CString GetColorByIndex(int index);
CString GetLanguageStr(int id);
}  // namespace pendingservices
