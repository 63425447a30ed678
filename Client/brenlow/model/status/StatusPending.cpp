/*
 * Passes the parser's address questions and lookup requests unchanged to the single geocoding
 * manager, so that callers depend on this small interface and not on the manager's own header.
 */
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
