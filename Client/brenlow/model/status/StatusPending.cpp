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
}  // namespace statuspending

// The list builders come with the per-kind texts; until then they add
// nothing to the lists.
void CGPSStatusParse::FormatMDVRStatus2Str(CDevBase*, CString&, CString&, CString&, int, int) {}
void CGPSStatusParse::FormatMDVRStatus2StrEx(CDevBase*, CString&, CString&, CString&) {}
void CGPSStatusParse::FormatMobileStatus2Str(CDevBase*, CString&, CString&) {}
