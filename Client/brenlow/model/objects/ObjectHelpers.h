// Small pieces the model objects share: language texts, settings and the
// lost-time arithmetic.
#pragma once
#include "Client/brenlow/config/ConfigPlenvoINI.h"
#include "Client/brenlow/model/records/GPSTime.h"
#include "platform/cstring.h"

namespace objhelp {
// The text of a language id; empty when missing.
CString Text(int id);
inline int Setting(int id) { return CConfigPlenvoINI::GetInstance()->ReadIniInt(id); }
inline int FromBool(bool b) { return b ? 1 : 0; }
// Seconds from a record time to now (0 for a future time or one that
// names no local time, at most INT32_MAX) into seconds; 1 when minutes is
// non-zero and that is more than minutes.
int LostSeconds(const _tagGPSTime& time, int& seconds, int minutes);
}  // namespace objhelp
