/*
 * Sorts alarm codes by fixed number ranges and reads two integer settings from the configuration
 * registry. The begin and end tests feed the combined test, which gates the upload test, so a text
 * is examined only when its code lies in one of those ranges.
 */
#include "Client/brenlow/config/AlarmClientTests.h"

#include "Client/brenlow/config/ConfigPlenvoINI.h"
#include "Client/brenlow/model/records/GPSRecords.h"
#include "base/TextHelpers.h"

namespace {
bool In(int v, int lo, int hi) { return v >= lo && v <= hi; }
constexpr size_t kUploadTextOffset = 132;
}  // namespace

int IsSubiaoBeginAlarmClient(int type) {
    // The gaps count: 636 fails here and in the end test, although the simple test accepts it.
    return In(type, 600, 635) || In(type, 639, 645) || In(type, 700, 744) ? 1 : 0;
}

int IsSubiaoEndAlarmClient(int type) {
    return In(type, 650, 685) || In(type, 689, 695) || In(type, 750, 794) ? 1 : 0;
}

int IsSubiaoAlarmClient(int type) { return IsSubiaoBeginAlarmClient(type) || IsSubiaoEndAlarmClient(type) ? 1 : 0; }

int IsSubiaoAlarmSimpleClient(int type) { return In(type, 600, 799) ? 1 : 0; }

int IsSBUploadAlarmClient(int type, const char* text) {
    return IsSubiaoAlarmClient(type) && IsSBACText(text ? text : "") ? 1 : 0;
}

int IsSBUploadAlarmClient(const _tagGPSAlarmInfo& alarm) {
    // The text runs to the record's end at the latest.
    const std::string text = alarm.GetTextAt(kUploadTextOffset, _tagGPSAlarmInfo::kSize);
    return IsSBUploadAlarmClient(alarm.GetAlarmType(), text.c_str());
}

int IsTRASKELCustom() { return CConfigPlenvoINI::GetInstance()->ReadIniInt(1105); }

int IsTmpsParseWord() { return CConfigPlenvoINI::GetInstance()->ReadIniInt(491); }
