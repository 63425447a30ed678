// Stand-in for the outside library talvane: the TALVANE_ calls the libraries make.
//
// In-process, no network: a subscription records the server, session and
// devices it is given, and delivers the records a test injects
// (talvane_test.h) on a thread of its own, only between StartWork and
// StopWork. Handles are ids, never addresses; an unknown handle gets 1.
#pragma once
#include <cstdint>

#include "platform/export.h"
#include "platform/wintypes.h"

#define TALVANE_API extern "C" FLEET_EXPORT

// One element of a subscription's device list: the device IDNO (at most 31
// characters and a zero) and a value.
struct SubsDevItem {
    char idno[32];
    uint32_t value;
};
static_assert(sizeof(SubsDevItem) == 36, "device item is 36 bytes");

// One delivery: (a, record, length, d, user); the record is valid only
// during the call.
typedef void (*FUNSubsDataCB)(int a, const void* data, int length, int d, void* user);

// Starts the subscription client; the argument is the caller's mode (1).
// Returns 0.
TALVANE_API int TALVANE_Initialize(int mode);
// Ends every subscription (their delivery threads joined); returns 0 (also
// when it was never started).
TALVANE_API int TALVANE_UnInitialize();
// The session text the subscriptions put into their requests (at most 39
// characters are kept; null clears it). Returns 0.
TALVANE_API int TALVANE_SetSession(const char* session);

// Opens a subscription of a kind (3 alarms, 2 running states): 0 with a
// non-zero *handle, 1 for a null out-pointer.
TALVANE_API int TALVANE_OpenSubscribe(void** handle, int kind);
// The server the subscription talks to (address cut to 79 characters).
TALVANE_API int TALVANE_SetSubsServer(void* handle, const char* address, unsigned short port);
// Every record goes to fn with user as its last argument.
TALVANE_API int TALVANE_SetSubsDataCB(void* handle, void* user, FUNSubsDataCB fn);
// count zeroed items owned by the subscription, for the caller to fill; the
// array lives until the next call or the close. 1 for a count below 1.
TALVANE_API int TALVANE_CreateDevInfo(void* handle, SubsDevItem** items, int count);
// The subscription follows exactly these devices (none for null and 0);
// the items are copied, the array stays with the layer.
TALVANE_API int TALVANE_SetSubsDevice(void* handle, const SubsDevItem* items, int count);
// Deliveries start; 1 when already started.
TALVANE_API int TALVANE_StartWork(void* handle);
// Deliveries stop; returns once none runs (from inside a delivery it only
// asks). 1 when not started.
TALVANE_API int TALVANE_StopWork(void* handle);
// Stops and ends the subscription: no delivery after it returns.
TALVANE_API int TALVANE_CloseSubscribe(void* handle);
