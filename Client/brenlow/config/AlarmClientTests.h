// Classes of the active-safety alarm codes (600 to 799: a begin code and its
// end code 50 above) and two customer switches of the settings.
#pragma once
#include "Client/brenlow/brenlow_api.h"

struct _tagGPSAlarmInfo;

BRENLOW_API int IsSubiaoBeginAlarmClient(int type);
BRENLOW_API int IsSubiaoEndAlarmClient(int type);
BRENLOW_API int IsSubiaoAlarmClient(int type);
BRENLOW_API int IsSubiaoAlarmSimpleClient(int type);
// An alarm of the classes above whose text starts "SBAC=" (any case).
BRENLOW_API int IsSBUploadAlarmClient(int type, const char* text);
BRENLOW_API int IsSBUploadAlarmClient(const _tagGPSAlarmInfo& alarm);
BRENLOW_API int IsTRASKELCustom();
BRENLOW_API int IsTmpsParseWord();
