// The storage-fault text of the status parser, asked for alarm type 10 with
// parameter 2 at 6. The parser has no such text yet, so this answers empty
// and the alarm keeps its registry name; once it has, this returns
// CGPSStatusParse(&gps, sizeof gps).GetVideo1078DiskError().
#include "CommonPlugin.h"

namespace zcommon {
CString DiskErrorText(const _tagGPSVehicleGps&) { return CString(); }
}  // namespace zcommon
