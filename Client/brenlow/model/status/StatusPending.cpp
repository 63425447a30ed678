#include "Client/brenlow/model/status/StatusPending.h"

#include "Client/brenlow/model/map/GPSAddreeParseManager.h"
#include "Client/brenlow/model/status/GPSStatusParse.h"

namespace statuspending {
int GetGPSAddressEx(int lng, int lat, CString& address, int a, int b, int c) {
    return CGPSAddreeParseManager::GetInstance()->GetGPSAddressEx(lng, lat, address, a, b, c);
}
void AddGPSAddressParseEx(int lng, int lat, int a, int b) {
    CGPSAddreeParseManager::GetInstance()->AddGPSAddressParseEx(lng, lat, a, b);
}
void GetBaseStatusInfo(CGPSStatusParse&, CDevBase*, CString&, CString&, CString&, int, int) {}
void GetGPSStatus(CGPSStatusParse&, CString&) {}
int FormatFlowStatusEx(CGPSStatusParse&, CString&, CString&) { return 0; }
}  // namespace statuspending
