// Display texts that name a vehicle: alarm kinds of a record file, channel
// lists, device and channel names, and the download folder of a file.
#pragma once
#include "Client/Network/vessick/vessick_api.h"
#include "Client/brenlow/brenlow_api.h"
#include "platform/cstring.h"

class CVehicleBase;

// File type 0 or 1 only; form 1 reads alarm as a kind mask (IO names only
// with a vehicle), any other form as an alarm type.
BRENLOW_API CString GetFileTypeEx(CVehicleBase* vehicle, int fileType, int alarm, int form);
// The vehicle's names of the masked channels, joined with ",".
BRENLOW_API CString GetChannelString(int devId, int channelMask);
// 1 and both texts filled when a vehicle has the device; else 0, untouched.
BRENLOW_API int GetDevAndChnName(const WCHAR* devIdno, int channel, CString& devText, CString& channelName);
// root + "<name>(<IDNO>)/<yyyy>-<mm>-<dd>/", created with its parents. The
// name and IDNO come from the server, so neither can leave that one folder.
BRENLOW_API CString GetDownFilePath(const WCHAR* root, const _tagGPSFile* file);

namespace display {
// A server text made safe as one folder name: "/", "\" and control
// characters become "-", and "." or ".." becomes "-".
CString FolderNamePart(const CString& text);
}  // namespace display
