/*
 * Forwards questions to the geocoding manager, the status parser and the text tables, and hands
 * their answers back unchanged. The parser questions share one path: a null object answers 0 or an
 * empty string; otherwise the stored record is copied into a local state and a temporary parser
 * reads it there.
 */
#include "Client/brenlow/model/objects/PendingServices.h"

#include "Client/brenlow/model/map/GPSAddreeParseManager.h"
#include "Client/brenlow/model/objects/DevBase.h"
#include "Client/brenlow/model/objects/VehicleBase.h"
#include "Client/brenlow/model/status/GPSStatusParse.h"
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
// The parser views a copy: the device's stored record may be replaced by
// another thread while the lists are built.
int IsAlarmStatus(CDevBase* device) {
    if (!device) return 0;
    _GPSVehicleState st;
    device->CopyVehiRunning(&st);
    return CGPSStatusParse(st.GetGps()).IsAlarmStatus(device);
}
int ParseIsDiskAlarm(CVehicleBase* vehicle, CString& text) {
    if (!vehicle) return 0;
    _GPSVehicleState st;
    // With several devices this may be a selected device's record instead of the vehicle's own;
    // choice and copy happen under one hold of the device-list lock.
    vehicle->CopyVehiRunning(&st);
    return CGPSStatusParse(st.GetGps()).ParseIsDiskAlarm(vehicle, text);
}
int ParseIsNoRecord(CVehicleBase* vehicle, CString& text) {
    if (!vehicle) return 0;
    _GPSVehicleState st;
    vehicle->CopyVehiRunning(&st);
    return CGPSStatusParse(st.GetGps()).ParseIsNoRecord(vehicle, text);
}
CString FormatGpsSpeedAndDirection(CVehicleBase* vehicle) {
    if (!vehicle) return CString();
    _GPSVehicleState st;
    vehicle->CopyVehiRunning(&st);
    return CGPSStatusParse(st.GetGps()).FormatGpsSpeedAndDirection();
}
CString GetColorByIndex(int index) { return FormatStringMgr::GetColorByIndex(index); }
// The leading :: reaches the global function; without it the name would find this one and recurse
// without end.
CString GetLanguageStr(int type) { return ::GetLanguageStr(type); }
}  // namespace pendingservices
