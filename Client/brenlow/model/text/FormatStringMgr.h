// Display texts of single codes and measured values of the platform's
// records: active-safety details, record and file kinds, plate colours,
// supervision-alarm codes, device-control kinds and map-marker types.
// Stateless but for the marker-type names, which are read once on the first
// call and then kept. An empty result means there is nothing to show.
#pragma once
#include <cstddef>

#include "Client/brenlow/brenlow_api.h"
#include "Client/brenlow/model/text/CodeTextTable.h"
#include "platform/cstring.h"

namespace FormatStringMgr {
// Active-safety and driver-monitoring details.
BRENLOW_API CString FormatSBRoadFlagData(int v);
BRENLOW_API CString FormatSBFrontVehiSpeed(int v);
// v in tenths of a second.
BRENLOW_API CString FormatSBFrontVehiDistince(int v);
BRENLOW_API CString FormatSBDeviationType(int v);
BRENLOW_API CString FormatSBRoadFlagType(int v);
BRENLOW_API CString FormatSBFatigueDegree(int v);
BRENLOW_API CString FormatSBBatteryPower(int v);
BRENLOW_API CString FormatSBTirePos(int v);
// Bits 0 to 7 only.
BRENLOW_API CString FormatSBTireAlarmType(int v);
BRENLOW_API CString FormatSBTirePressure(int v);
BRENLOW_API CString FormatSBTireTemperature(int v);
BRENLOW_API CString FormatSBDriverIdentificationType(int v);
// v in hundredths of a percent.
BRENLOW_API CString FormatSBSimilscore(int v);
BRENLOW_API CString FormatCloseEyeTime(int v);
BRENLOW_API CString FormatYawnNum(int v);
BRENLOW_API CString FormatConsecutiveNum(int v);
BRENLOW_API CString FormatDriverBlood(int v);
BRENLOW_API CString FormatDriverHeart(int v);
BRENLOW_API CString FormatTlCoverStatus(int v);
BRENLOW_API CString FormatChuanTimeThreshold(int v);
// kind > 2 is a speed; otherwise v is in hundredths of a G.
BRENLOW_API CString FormatChuanAlramThreshold1(int v, int kind);
BRENLOW_API CString FormatChuanAlramThreshold2(int v, int kind);
// speed in tenths of km/h; bits 0 and 1 of which add the limit texts; n unused.
BRENLOW_API CString FormatSbOverSpeed(int speed, int which, int limit, int n);
BRENLOW_API CString FormatRoadType(int v);

// Record, file and direction texts.
BRENLOW_API CString FormatRecFormat(int v);
BRENLOW_API CString GetCurrRecFormat();
BRENLOW_API CString GetRunDir(int v);
BRENLOW_API CString GetAutoStation(int v);
BRENLOW_API CString GetRecTypeStr(int v);
BRENLOW_API CString GetGpsFileTypeStr(int v);
BRENLOW_API CString GetNetWorkStatus(int v);
// The remainder of v by 7 takes the sign of v; a negative one shows nothing.
BRENLOW_API CString FormatWeekString(int v);

// Plate colours and supervision-alarm texts.
BRENLOW_API CString GetColorByIndex(int v);
// The plate colour of the vehicle holding this device; empty when none does.
BRENLOW_API CString GetColorByDevIDNO(const char* devIdno);
BRENLOW_API CString GetWarnSrc(int v);
BRENLOW_API CString GetWarnType(int v);
BRENLOW_API CString GetWarnClass(int v);

// Device-control and video texts.
BRENLOW_API CString GetDevCtrlTypeStr(int type, int v);
BRENLOW_API CString GetEnableVideoReason(int v);

// Map-marker types 1 to 12. The names are read on the first call, with the
// zone wording of setting 1103 as it is then, and kept until unload.
BRENLOW_API CString GetMarkerTypeName(int type);
}  // namespace FormatStringMgr

namespace formattext {
// Every code family of the formatters above.
const CodeTextFamily* Families(size_t& count);
}  // namespace formattext
