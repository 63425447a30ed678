// What both alarm plug-ins do alike around their own tables: the language
// file beside the plug-in, the device of an alarm's device id, and bounded
// copies into the host's buffers.
#pragma once
#include "Client/brenlow/model/objects/DevFunc.h"
#include "platform/cstring.h"
#include "platform/wintypes.h"

namespace alarmframe {
// At most cap - 1 characters of the text and a zero; cap is above 0.
void CopyBounded(WCHAR* dst, int cap, const CString& text);

// Points the calling plug-in's language table at "<its folder>/language/
// <fileName>", or at ".../language/english" when that is missing, a folder or
// null. 1 when no module handle is set or the plug-in's own file name cannot
// be read; else 0 (the table keeps its file when the new one cannot be
// opened).
int SetPluginLangPath(HMODULE module, const WCHAR* fileName);

// The main device of the vehicle that owns the device id, or an empty
// handle.
CDevFunc AlarmDevice(int devId);
}  // namespace alarmframe
