// Bodies of the download entry points; the exported QUORLIN_ names only
// forward here. Every call that takes a handle looks it up once in the
// handle table: null, -1, closed, forged and unknown handles, and handles
// of another family, give the failure value without a dereference.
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

// Setters of the server-table downloads: 1 for a handle that is no
// download of their type, else 0 unless said otherwise.
int DownSetMapFormat(void* handle, int value);
int DownSetUserInfoMask(void* handle, int mask);
// 1 also for a length below 0, no data for a length above 0, or no memory.
int DownSetTransData(void* handle, const void* data, int length);
// 1 also when the body is missing.
int DownSetOflFileInfo(void* handle, int a, int b, int c, int d, int e);
int DownSetOflQueryInfo(void* handle, const char* text, const void* first16, const void* second16);
int DownSetOflTaskInfo(void* handle, const char* idno, int value);
int DownSetDriveStatusText(void* handle, int on);
// Sets the request for count IDNOs and starts: the start's result, or 1
// for a bad count.
int DownStartGetDevIP(void* handle, const char* idnos, int count);
// 0 when stored; 1 for a bad handle or count or no memory.
int DownSetRemindIds(void* handle, const int* ids, int count);

// Opens that take the request's values: 0, or 1 (*out unchanged).
int DownOpenUserList(void** out, int value, bool withCompanies);
int DownOpenRemind(void** out, int type, const void* range);
int DownOpenOnline(void** out, const char* text, int value);
int DownOpenDriverFace(void** out, int value, const char* idno);
int DownOpenAlarmCustomName(void** out, const char* language);
int DownOpenRiskScore(void** out, const int* ids, int count);

// The command-like group: made from the caller's data, the callback
// registered, started; 0 once made (whatever the start gave), 1 with no
// object for bad arguments (counts below 0, missing lists or records).
int DownAddMapLine(const void* line, void* user, FUNDataCB fn, void** out);
int DownAddMapMarker(const char* t1, const char* t2, const char* t3, void* user, FUNDataCB fn, void** out);
int DownSetOilResistance(const void* records, int count, bool older, void* user, FUNDataCB fn, void** out);
int DownSetSnapshotPlans(const void* plans, int count, void* user, FUNDataCB fn, void** out);
int DownSetFence(const void* fence, const char* idnos, int count, void* user, FUNDataCB fn, void** out);
int DownDelFences(const int* ids, int count, void* user, FUNDataCB fn, void** out);
int DownSetOflTask(const void* task, void* user, FUNDataCB fn, void** out);
int DownSetMulOflTask(const char* idnos, int count, int first, int second, void* user, FUNDataCB fn, void** out);
int DownCopyOflTask(const char* idnos, int value, int count, const char* name, void* user, FUNDataCB fn, void** out);
int DownDelOflTask(const char* idnos, int count, void* user, FUNDataCB fn, void** out);
int DownAddDloadTasks(const void* tasks, int count, void* user, FUNDataCB fn, void** out);
int DownDelDloadTasks(const int* ids, int count, void* user, FUNDataCB fn, void** out);
int DownBatchData(void* user, FUNDataConfigCB fn, void** out);
