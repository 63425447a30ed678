#include "Client/brenlow/model/status/StatusPending.h"

#include "Client/brenlow/model/status/GPSStatusParse.h"

namespace statuspending {
int GetGPSAddressEx(int, int, CString& address, int, int, int) {
    address.Empty();
    return 0;
}
void AddGPSAddressParseEx(int, int, int, int) {}
}  // namespace statuspending

// The list builders come with the per-kind texts and the media status; until
// then they add nothing to the lists.
void CGPSStatusParse::FormatMDVRStatus2Str(CDevBase*, CString&, CString&, CString&, int, int) {}
void CGPSStatusParse::FormatMDVRStatus2StrEx(CDevBase*, CString&, CString&, CString&) {}
void CGPSStatusParse::FormatMobileStatus2Str(CDevBase*, CString&, CString&) {}
void CGPSStatusParse::GetRecordStatus(CVehicleBase*, CString&, CString&, int) {}
