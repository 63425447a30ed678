// What the parser asks of the geocoding manager and of the base list.
#pragma once
#include "platform/cstring.h"

class CGPSStatusParse;
class CDevBase;

namespace statuspending {
// Known address of a position; empty when nobody knows it.
int GetGPSAddressEx(int lng, int lat, CString& address, int a, int b, int c);
// Queues an address lookup of a position.
void AddGPSAddressParseEx(int lng, int lat, int a, int b);
// The base list and its GPS and flow entries; until they come they add
// nothing and find no flow alarm.
void GetBaseStatusInfo(CGPSStatusParse& parser, CDevBase* device, CString& status, CString& alarms,
                       CString& detail, int flag, int stopAtFirst);
void GetGPSStatus(CGPSStatusParse& parser, CString& status);
int FormatFlowStatusEx(CGPSStatusParse& parser, CString& status, CString& alarms);
}  // namespace statuspending
