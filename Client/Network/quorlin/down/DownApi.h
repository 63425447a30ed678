// Bodies of the download entry points; the exported QUORLIN_ names only
// forward here. Every call that takes a handle looks it up once through
// CQuorlinRef: null, -1, closed and unknown handles, and handles of
// another family, give the failure value without a dereference.
#pragma once
#include "down/DownTypes.h"
#include "quorlin_api.h"

int DownSetDataCB(void* handle, void* user, FUNDataCB fn);
int DownSetDataExCB(void* handle, void* user, FUNDataExCB fn);
int DownSetDataConfigCB(void* handle, void* user, FUNDataConfigCB fn);
int DownStart(void* handle);
int DownStop(void* handle);
// Stop, then the shared close; the close's result.
int DownRelease(void* handle);

// A download of the type into *out: 0, or 1 (*out unchanged).
int DownOpen(void** out, const CDownType& type);
// The device list of the logged-in server's kind: the JT/T 808 list for
// server version 2, else the older one.
int DownOpenDevList(void** out);
// Both 0 always; each acts only on a device list of its own kind.
int DownSetCharEx(void* handle, int value);
int DownSetStringMode(void* handle, int mode);
// The state request for count IDNOs, 32 bytes apart: 0, or 1 for a handle
// that is no state download, a negative count, no IDNOs or no memory.
int DownSetStatusDevice(void* handle, const char* idnos, int count);
