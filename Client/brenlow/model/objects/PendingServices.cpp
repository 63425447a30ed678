#include "Client/brenlow/model/objects/PendingServices.h"

#include "Client/brenlow/model/text/FormatStringMgr.h"
#include "Client/brenlow/model/text/LanguageTexts.h"

namespace pendingservices {
int GetGPSAddressCity(int, int, CString&, CString&) { return 0; }
int GetGPSCityEx(int, int, CString&) { return 0; }
int IsAlarmStatus(CDevBase*) { return 0; }
int ParseIsDiskAlarm(CVehicleBase*, CString&) { return 0; }
int ParseIsNoRecord(CVehicleBase*, CString&) { return 0; }
CString FormatGpsSpeedAndDirection(CVehicleBase*) { return CString(); }
CString GetColorByIndex(int index) { return FormatStringMgr::GetColorByIndex(index); }
CString GetLanguageStr(int type) { return ::GetLanguageStr(type); }
}  // namespace pendingservices
