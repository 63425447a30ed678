/*
 * Answers the tool-tip questions without touching the parser or the output texts: strings passed
 * in keep their contents.
 */
#include "Client/brenlow/model/status/TipsPending.h"

namespace tipspending {
void GetVehicleGpsStatus(CGPSStatusParse&, CVehicleBase*, CDevBase*, int, CString&, CString&, CString&) {}
void FormatOnlineStatus(CGPSStatusParse&, CString&, int) {}
CString GetDriverInfoEx(CGPSStatusParse&, CDevBase*, CString& text) { return text; }
CString GetPositionStatus(CGPSStatusParse&) { return CString(); }
}  // namespace tipspending
