// What the video, active-safety and long-record builders hand to the alarm
// insertion rule (the user masks, the status-item shields, the separators).
// Until that rule is here these add nothing to either list; a test may set
// an observer that takes the calls instead.
#pragma once
#include "platform/cstring.h"

namespace statusrule {
// The host's text of `code` followed by `detail`.
void AddAlarmStatus(CString& status, CString& alarms, int code, const CString& detail, int suffix);
// `item` as the text of `code`.
void InsertAlarmStatusEx(int code, CString& status, CString& alarms, const CString& item, int force, int suffix);

struct Observer {
    void (*add)(CString& status, CString& alarms, int code, const CString& detail, int suffix);
    void (*insert)(int code, CString& status, CString& alarms, const CString& item, int force, int suffix);
};
// Tests only; null puts the empty answer back.
void SetObserver(const Observer* observer);
}  // namespace statusrule
