#include "Client/brenlow/model/objects/PendingServices.h"

#include "Client/brenlow/model/map/GPSAddreeParseManager.h"
#include "Client/brenlow/model/text/FormatStringMgr.h"
#include "Client/brenlow/model/text/LanguageTexts.h"

namespace pendingservices {
// Queued when missing, no track, no coordinate text.
int GetGPSAddressCity(int lng, int lat, CString& address, CString& city) {
    return CGPSAddreeParseManager::GetInstance()->GetGPSAddressCity(lng, lat, address, city, 1, 0, 0);
}
int GetGPSCityEx(int lng, int lat, CString& city) {
    return CGPSAddreeParseManager::GetInstance()->GetGPSCityEx(lng, lat, city);
}
int IsAlarmStatus(CDevBase*) { return 0; }
int ParseIsDiskAlarm(CVehicleBase*, CString&) { return 0; }
int ParseIsNoRecord(CVehicleBase*, CString&) { return 0; }
CString FormatGpsSpeedAndDirection(CVehicleBase*) { return CString(); }
CString GetColorByIndex(int index) { return FormatStringMgr::GetColorByIndex(index); }
CString GetLanguageStr(int type) { return ::GetLanguageStr(type); }
}  // namespace pendingservices
